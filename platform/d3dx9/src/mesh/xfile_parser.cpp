// xfile_parser.cpp - the data objects of an X file, read into an XScene.
//
// The parser knows the templates a mesh needs (Frame, FrameTransformMatrix, Mesh, MeshNormals,
// MeshTextureCoords, MeshVertexColors, MeshMaterialList, Material, TextureFilename) and reads
// their members in template order; separators are skipped between values, so text and binary
// files read alike. Template names match without regard to case (exporters write
// TextureFileName as often as TextureFilename); object names used in references keep their case. Template declarations and objects of any other type are skipped whole by
// matching braces. Every count is checked against the data left and every index against its
// array before it is used.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "xfile_scene.h"
#include "xfile_tokenizer.h"

namespace d3dx_mesh {
namespace {

// Reads the tokens of an X file body into an XScene of frames and mesh records. ParseXScene resets
// the scene and runs one Parser, whose ParseFile walks the top-level tokens: template declarations
// are skipped, Frame and Mesh objects are parsed, named top-level Materials are remembered, and
// anything else is skipped whole. Each object handler reads its fixed members with ReadUInt,
// ReadCount, ReadFloat and ReadString, then hands its nested objects to ParseChildren with one
// callback per child type. A material list can use a named Material only if that Material appeared
// earlier in the file, and the first failure's reason is what the caller receives.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// For example 0.5 gives 127.5 + 0.5 = 128, 1.3 gives 255 and -0.2 gives 0; the early returns keep
// the cast from ever seeing a value outside 0..255.
uint32_t ColorChannel(float value) {
  // Rounded to the nearest of 256 levels and clamped; NaN counts as 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint32_t(value * 255.0f + 0.5f);
}

// ASCII letters compared without case.
bool SameTemplate(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so "MESHNORMALS" matches "MeshNormals" while bytes outside ASCII
    // letters must be equal as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One pass over one body: the tokenizer position, the named materials and the nesting depth are
// all state of that pass, and the scene and error string are the caller's, written in place.
class Parser {
 public:
  Parser(const XFileBody& body, XScene& scene, std::string& error) : tok_(body), scene_(scene), error_(error) {}

  // A name at top level starts an object with frame -1, meaning it has no parent frame; numbers,
  // strings or stray braces at this level end the parse with an error.
  bool ParseFile() {
    for (;;) {
      SkipSeparators();
      const XToken t = tok_.Next();
      switch (t.kind) {
        case XTok::End:
          return true;
        case XTok::Template:
          if (!SkipTemplate()) return false;
          break;
        case XTok::Name:
          if (!ParseObject(t.text, -1, true)) return false;
          break;
        default:
          return Fail("unexpected token outside any object");
      }
    }
  }

 private:
  // The body of one object, after its opening brace, up to and including its closing brace.
  using ChildHandler = std::function<bool(std::string_view type, std::string_view name)>;
  using ReferenceHandler = std::function<bool(std::string_view name)>;

  // Only the first reason is kept, so an outer caller that also fails does not hide the inner
  // cause; the tokenizer's own message is appended when it has one. Always false, so callers can
  // write return Fail(...).
  bool Fail(const std::string& reason) {
    if (error_.empty()) {
      error_ = reason;
      if (!tok_.Error().empty()) error_ += " (" + tok_.Error() + ")";
    }
    return false;
  }

  void SkipSeparators() {
    while (tok_.Peek().kind == XTok::Separator) tok_.Next();
  }

  // Whole-valued floats are accepted as well: 3.0 gives 3, while 3.5, -1 or anything above
  // 4294967295 fails.
  bool ReadUInt(uint32_t& value, const char* what) {
    SkipSeparators();
    const XToken t = tok_.Next();
    if (t.kind == XTok::Integer && t.integer >= 0 && t.integer <= int64_t(std::numeric_limits<uint32_t>::max())) {
      value = uint32_t(t.integer);
      return true;
    }
    if (t.kind == XTok::Float && t.number >= 0.0 && t.number <= 4294967295.0 && std::floor(t.number) == t.number) {
      value = uint32_t(t.number);
      return true;
    }
    return Fail(std::string("expected an unsigned integer for ") + what);
  }

  // A count that allocation will follow: it must be plausible and fit the data left.
  bool ReadCount(uint32_t& count, const char* what) {
    // Checked before the caller resizes any vector, so a stated count of, say, a billion in a
    // small file fails here instead of being allocated.
    if (!ReadUInt(count, what)) return false;
    if (count > kMaxElementCount || count > tok_.ValuesLeftBound())
      return Fail(std::string("count of ") + what + " exceeds the data in the file");
    return true;
  }

  bool ReadFloat(float& value, const char* what) {
    SkipSeparators();
    const XToken t = tok_.Next();
    // Integer tokens are read through their number field, so "1" and "1.0" give the same value;
    // the double is narrowed to float.
    if (t.kind == XTok::Integer || t.kind == XTok::Float) {
      value = float(t.number);
      return true;
    }
    return Fail(std::string("expected a number for ") + what);
  }

  bool ReadFloats(float* values, size_t count, const char* what) {
    for (size_t i = 0; i < count; ++i)
      if (!ReadFloat(values[i], what)) return false;
    return true;
  }

  bool ReadString(std::string& value, const char* what) {
    SkipSeparators();
    const XToken t = tok_.Next();
    if (t.kind != XTok::String) return Fail(std::string("expected a string for ") + what);
    // assign copies the token text, so the string owns its characters once the tokenizer moves on.
    value.assign(t.text);
    return true;
  }

  // After an object's type: an optional name, the opening brace, then the object's optional
  // GUID (some writers put the GUID before the brace; both are taken).
  bool OpenObject(std::string_view& name) {
    // The name stays empty when the object has none; ParseObject relies on that to leave unnamed
    // materials out of the table.
    name = {};
    if (tok_.Peek().kind == XTok::Name) name = tok_.Next().text;
    if (tok_.Peek().kind == XTok::Guid) tok_.Next();
    if (tok_.Next().kind != XTok::OBrace) return Fail("expected { after an object's type");
    if (tok_.Peek().kind == XTok::Guid) tok_.Next();
    return true;
  }

  // Skips to the brace that closes the current object, nested objects included.
  bool SkipBody() {
    // Starts at one because the opening brace has already been consumed; a nested "{ }" raises and
    // lowers the count, so only the matching brace ends the loop.
    int open = 1;
    for (;;) {
      const XToken t = tok_.Next();
      if (t.kind == XTok::OBrace) {
        ++open;
      } else if (t.kind == XTok::CBrace) {
        if (--open == 0) return true;
      } else if (t.kind == XTok::End || t.kind == XTok::Error) {
        return Fail("unterminated object");
      }
    }
  }

  // Template declarations are not interpreted: the parser reads members by its own fixed knowledge
  // of each type.
  bool SkipTemplate() {
    if (tok_.Next().kind != XTok::Name) return Fail("expected a template name");
    if (tok_.Next().kind != XTok::OBrace) return Fail("expected { after a template name");
    return SkipBody();
  }

  // The rest of an object after its own members: nested objects, references, then '}'.
  bool ParseChildren(const ChildHandler& onChild, const ReferenceHandler& onReference) {
    // Member values are not expected here, so a number or string at this point fails; a null
    // onChild skips nested objects and a null onReference ignores references.
    for (;;) {
      SkipSeparators();
      const XToken t = tok_.Next();
      switch (t.kind) {
        case XTok::CBrace:
          return true;
        case XTok::Name: {
          // depth_ bounds the recursion through ParseObject, ParseFrame and the child callbacks;
          // it is lowered again before any early return so a failure leaves it balanced.
          if (++depth_ > kMaxNestingDepth) return Fail("objects nested too deeply");
          std::string_view name;
          bool ok = OpenObject(name) && (onChild ? onChild(t.text, name) : SkipBody());
          --depth_;
          if (!ok) return false;
          break;
        }
        case XTok::OBrace: {
          // A reference to an object defined elsewhere: { name }, { <guid> } or { name <guid> }.
          std::string_view name;
          if (tok_.Peek().kind == XTok::Name) name = tok_.Next().text;
          if (tok_.Peek().kind == XTok::Guid) tok_.Next();
          if (tok_.Next().kind != XTok::CBrace) return Fail("malformed object reference");
          if (onReference && !onReference(name)) return false;
          break;
        }
        case XTok::End:
        case XTok::Error:
          return Fail("unterminated object");
        default:
          return Fail("unexpected data after an object's members");
      }
    }
  }

  // Used after a child's own members are read: it skips whatever the child nests and consumes the
  // child's closing brace.
  bool SkipChildren() { return ParseChildren(nullptr, nullptr); }

  // Only ParseFile passes topLevel as true, so only Materials at file level enter the named table;
  // a later Material with the same name replaces the earlier one.
  bool ParseObject(std::string_view type, int frame, bool topLevel) {
    std::string_view name;
    if (!OpenObject(name)) return false;
    if (SameTemplate(type, "Frame")) return ParseFrame(frame);
    if (SameTemplate(type, "Mesh")) return ParseMesh(frame);
    if (SameTemplate(type, "Material") && topLevel) {
      XMaterial material;
      if (!ParseMaterial(material)) return false;
      if (!name.empty()) namedMaterials_[std::string(name)] = material;
      return true;
    }
    return SkipBody();
  }

  // The frame is addressed by index rather than by reference because nested ParseFrame calls push
  // more frames and may reallocate the vector.
  bool ParseFrame(int parent) {
    const int index = int(scene_.frames.size());
    scene_.frames.push_back(XFrame{});
    scene_.frames[index].parent = parent;
    return ParseChildren(
        [&](std::string_view type, std::string_view) {
          if (SameTemplate(type, "FrameTransformMatrix")) {
            float matrix[16];
            if (!ReadFloats(matrix, 16, "a frame matrix")) return false;
            std::copy(matrix, matrix + 16, scene_.frames[index].matrix);
            return SkipChildren();
          }
          if (SameTemplate(type, "Frame")) return ParseFrame(index);
          if (SameTemplate(type, "Mesh")) return ParseMesh(index);
          return SkipBody();
        },
        nullptr);
  }

  // Reads nFaces faces of indices below limit: a corner count, then that many indices.
  bool ReadFaces(uint32_t faceCount, uint32_t limit, std::vector<uint32_t>& sizes, std::vector<uint32_t>& indices,
                 const std::vector<uint32_t>* mustMatch) {
    sizes.resize(faceCount);
    indices.clear();
    for (uint32_t f = 0; f < faceCount; ++f) {
      uint32_t corners = 0;
      // The corner count goes through ReadCount, so a corrupt count is bounded by the data left
      // before indices are pushed.
      if (!ReadCount(corners, "face corners")) return false;
      if (mustMatch && (*mustMatch)[f] != corners) return Fail("normal face does not match its mesh face");
      sizes[f] = corners;
      for (uint32_t c = 0; c < corners; ++c) {
        uint32_t index = 0;
        if (!ReadUInt(index, "a face index")) return false;
        if (index >= limit) return Fail("face index out of range");
        indices.push_back(index);
      }
    }
    return true;
  }

  // The record joins scene_.meshes only after all its children parse, so a failed mesh leaves no
  // partial entry; frame is -1 for a mesh outside any frame.
  bool ParseMesh(int frame) {
    XMeshRecord mesh;
    mesh.frame = frame;
    uint32_t vertexCount = 0, faceCount = 0;
    if (!ReadCount(vertexCount, "vertices")) return false;
    // The multiply is done in size_t so a large vertex count cannot wrap in 32 bits.
    mesh.positions.resize(size_t(vertexCount) * 3);
    if (!ReadFloats(mesh.positions.data(), mesh.positions.size(), "a vertex position")) return false;
    if (!ReadCount(faceCount, "faces")) return false;
    if (!ReadFaces(faceCount, vertexCount, mesh.faceSizes, mesh.faceIndices, nullptr)) return false;

    const bool ok = ParseChildren(
        [&](std::string_view type, std::string_view) {
          if (SameTemplate(type, "MeshNormals")) return ParseNormals(mesh);
          if (SameTemplate(type, "MeshTextureCoords")) return ParseTexCoords(mesh);
          if (SameTemplate(type, "MeshVertexColors")) return ParseVertexColors(mesh);
          if (SameTemplate(type, "MeshMaterialList")) return ParseMaterialList(mesh);
          return SkipBody();
        },
        nullptr);
    if (!ok) return false;
    scene_.meshes.push_back(std::move(mesh));
    return true;
  }

  // The normal count may differ from the vertex count; normal indices are per face corner and
  // parallel to the mesh's face indices.
  bool ParseNormals(XMeshRecord& mesh) {
    uint32_t normalCount = 0, faceCount = 0;
    if (!ReadCount(normalCount, "normals")) return false;
    mesh.normals.resize(size_t(normalCount) * 3);
    if (!ReadFloats(mesh.normals.data(), mesh.normals.size(), "a normal")) return false;
    if (!ReadCount(faceCount, "normal faces")) return false;
    if (faceCount != mesh.FaceCount()) return Fail("MeshNormals face count differs from the mesh's");
    std::vector<uint32_t> sizes;
    if (!ReadFaces(faceCount, normalCount, sizes, mesh.normalIndices, &mesh.faceSizes)) return false;
    mesh.hasNormals = true;
    return SkipChildren();
  }

  bool ParseTexCoords(XMeshRecord& mesh) {
    uint32_t count = 0;
    if (!ReadCount(count, "texture coordinates")) return false;
    if (count != mesh.VertexCount()) return Fail("texture coordinate count differs from the vertex count");
    mesh.texCoords.resize(size_t(count) * 2);
    if (!ReadFloats(mesh.texCoords.data(), mesh.texCoords.size(), "a texture coordinate")) return false;
    mesh.hasTexCoords = true;
    return SkipChildren();
  }

  bool ParseVertexColors(XMeshRecord& mesh) {
    uint32_t count = 0;
    if (!ReadCount(count, "vertex colours")) return false;
    // Vertices the list leaves out stay opaque white, and an index listed twice takes its last
    // colour; each colour is packed A8R8G8B8 from r, g, b, a.
    mesh.colors.assign(mesh.VertexCount(), kOpaqueWhite);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = 0;
      float rgba[4];
      if (!ReadUInt(index, "a vertex colour index") || !ReadFloats(rgba, 4, "a vertex colour")) return false;
      if (index >= mesh.VertexCount()) return Fail("vertex colour index out of range");
      mesh.colors[index] = (ColorChannel(rgba[3]) << 24) | (ColorChannel(rgba[0]) << 16) |
                           (ColorChannel(rgba[1]) << 8) | ColorChannel(rgba[2]);
    }
    mesh.hasColors = true;
    return SkipChildren();
  }

  // Materials come from inline Material children and from references, in the order they appear;
  // extras beyond the declared count are dropped at the resize, too few is an error.
  bool ParseMaterialList(XMeshRecord& mesh) {
    uint32_t materialCount = 0, indexCount = 0;
    if (!ReadCount(materialCount, "materials") || !ReadCount(indexCount, "material indices")) return false;
    std::vector<uint32_t> indices(indexCount);
    for (uint32_t& index : indices) {
      if (!ReadUInt(index, "a material index")) return false;
      if (index >= materialCount) return Fail("material index out of range");
    }
    std::vector<XMaterial> materials;
    const bool ok = ParseChildren(
        [&](std::string_view type, std::string_view) {
          if (!SameTemplate(type, "Material")) return SkipBody();
          materials.emplace_back();
          return ParseMaterial(materials.back());
        },
        [&](std::string_view name) {
          auto found = namedMaterials_.find(std::string(name));
          if (found == namedMaterials_.end()) return Fail("reference to an undefined material");
          materials.push_back(found->second);
          return true;
        });
    if (!ok) return false;
    if (materials.size() < materialCount) return Fail("material list holds fewer materials than it declares");
    materials.resize(materialCount);
    mesh.materials = std::move(materials);
    mesh.hasMaterials = materialCount > 0;
    // Faces beyond the listed indices take the last index given, as the format allows.
    mesh.faceMaterials.assign(mesh.FaceCount(), 0);
    // For example four faces with indices {2, 1} get 2, 1, 1, 1; with no indices at all every face
    // keeps material 0.
    for (size_t f = 0; f < mesh.FaceCount(); ++f) {
      if (f < indices.size()) {
        mesh.faceMaterials[f] = indices[f];
      } else if (!indices.empty()) {
        mesh.faceMaterials[f] = indices.back();
      }
    }
    return true;
  }

  // Eleven numbers in order: diffuse RGBA, power, specular RGB, emissive RGB; if several
  // TextureFilename children appear, the last one read is kept.
  bool ParseMaterial(XMaterial& material) {
    if (!ReadFloats(material.diffuse, 4, "a material colour") || !ReadFloat(material.power, "a material power") ||
        !ReadFloats(material.specular, 3, "a specular colour") || !ReadFloats(material.emissive, 3, "an emissive colour"))
      return false;
    return ParseChildren(
        [&](std::string_view type, std::string_view) {
          if (!SameTemplate(type, "TextureFilename")) return SkipBody();
          if (!ReadString(material.textureFilename, "a texture file name")) return false;
          material.hasTexture = true;
          return SkipChildren();
        },
        nullptr);
  }

  XTokenizer tok_;
  XScene& scene_;
  std::string& error_;
  // Keyed by the exact, case-sensitive object name.
  std::map<std::string, XMaterial> namedMaterials_;
  int depth_ = 0;
};

}  // namespace

// The scene is cleared first, so after a failure it holds only what was read before the error.
bool ParseXScene(const XFileBody& body, XScene& scene, std::string& error) {
  scene = XScene{};
  Parser parser(body, scene, error);
  return parser.ParseFile();
}

}  // namespace d3dx_mesh
