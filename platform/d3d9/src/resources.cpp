// resources.cpp - reference counts of device children, buffer locks, texture levels and their
// decoded copies, surfaces and vertex declarations.
#include "resources.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "device.h"
#include "formats.h"
#include "test_failures.h"

namespace d3d9sw {

// Relies on the implicit derived-to-base conversion, so code holding only a Device* gets the COM
// interface pointer without a cast.
IDirect3DDevice9* DeviceInterface(Device* device) { return device; }

// Every child takes one reference on its device at birth, and children that count for reset also
// raise the device's live count of default-pool objects. A null kind leaves logName empty, so the
// object gets no number in the call log until something names it later (Surface::Name).
ChildCore::ChildCore(Device* device, const char* kind, bool countsForReset)
    : device_(device), countsForReset_(countsForReset) {
  if (kind) logName = device->NextName(kind);
  device->AddRef();
  if (countsForReset_) device->ChangeLiveDefault(+1);
}

ChildCore::~ChildCore() = default;

// Returns the new public count. Going from 0 to 1 takes back the device reference and the
// live-default count that PublicRelease gave up when the count last reached zero, so the two stay
// paired across revivals.
ULONG ChildCore::PublicAddRef() {
  ULONG before = publicRefs_.fetch_add(1);
  if (before == 0) {  // revived through a getter while only a binding held it
    device_->AddRef();
    if (countsForReset_) device_->ChangeLiveDefault(+1);
  }
  return before + 1;
}

// Example: with two public references this returns 1 and leaves the device alone. With one it
// returns the live-default count and the device reference, but the object itself lives on while
// internal references (bindings) hold it.
ULONG ChildCore::PublicRelease() {
  ULONG before = publicRefs_.load();
  if (before == 0) return 0;  // released once too often: ignore rather than corrupt
  publicRefs_.fetch_sub(1);
  if (before > 1) return before - 1;
  if (countsForReset_) device_->ChangeLiveDefault(-1);
  // Releasing the device may unbind (and so free) this object: hold it until we are done.
  InternalAddRef();
  device_->Release();
  // publicRefs_ is already 0 here, so this release deletes the object only if the device's release
  // left no internal reference.
  InternalRelease();
  return 0;
}

void ChildCore::InternalRelease() {
  // fetch_sub returns the old value, so 1 means this call dropped the last internal reference. The
  // object is deleted only when no public reference is left either.
  if (internalRefs_.fetch_sub(1) == 1 && publicRefs_.load() == 0) delete this;
}

// ---------------------------------------------------------------------------------------------
// Buffers

namespace {
// Gives the method name under which a test failure can be queued. if constexpr settles the choice
// at compile time, so each instantiation carries only its own pair of names.
template <class Iface>
const char* BufferMethod(bool lock) {
  if constexpr (std::is_same_v<Iface, IDirect3DVertexBuffer9>)
    return lock ? "IDirect3DVertexBuffer9::Lock" : "IDirect3DVertexBuffer9::Unlock";
  else
    return lock ? "IDirect3DIndexBuffer9::Lock" : "IDirect3DIndexBuffer9::Unlock";
}
}  // namespace

template <class Iface>
HRESULT BufferObject<Iface>::Lock(UINT offset, UINT size, void** ppbData, DWORD flags) {
  if (!ppbData) return D3DERR_INVALIDCALL;
  // A failure queued for this method makes Lock fail the same way a bad range does: the out
  // pointer is cleared and D3DERR_INVALIDCALL is returned.
  if (TakeTestFailure(BufferMethod<Iface>(true))) {
    *ppbData = nullptr;
    return D3DERR_INVALIDCALL;
  }
  (void)flags;  // DISCARD / NOOVERWRITE / READONLY change nothing: draws read the bytes at once
  // A size of 0 checks only the offset. Widening to 64 bits keeps offset + size from wrapping.
  // Example with 100 bytes: offset 96 and size 8 gives 104 > 100 and fails, while offset 100 and
  // size 0 passes and returns a pointer to the end.
  if (offset > bytes_.size() || (size && (uint64_t)offset + size > bytes_.size())) {
    *ppbData = nullptr;
    return D3DERR_INVALIDCALL;
  }
  // Locks nest: each Lock adds one and each Unlock takes one back. The pointer goes straight into
  // bytes_, so writes need no copy at unlock.
  ++lockCount_;
  *ppbData = bytes_.data() + offset;
  return D3D_OK;
}

template <class Iface>
HRESULT BufferObject<Iface>::Unlock() {
  // An Unlock without a matching Lock fails. The count drops before the test failure is consulted,
  // so an injected failure still ends the lock.
  if (lockCount_ == 0) return D3DERR_INVALIDCALL;
  --lockCount_;
  return TakeTestFailure(BufferMethod<Iface>(false)) ? D3DERR_INVALIDCALL : D3D_OK;
}

// Explicit instantiations, because the members of this template are defined in this file and not
// in the header.
template class BufferObject<IDirect3DVertexBuffer9>;
template class BufferObject<IDirect3DIndexBuffer9>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage(), Pool(), Length(), fvf_};
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = {format_, D3DRTYPE_INDEXBUFFER, Usage(), Pool(), Length()};
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures

TextureStore::TextureStore(Device* device, bool cube, UINT w, UINT h, UINT levels, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool)
    : device_(device), faces_(cube ? 6 : 1), levelCount_(levels), usage_(usage), format_(format),
      pool_(pool), data_(std::make_shared<TextureData>()) {
  data_->cube = cube;
  data_->levelCount = (int)levels;
  data_->signedChannels = SignedChannels(format);
  // Levels are stored face by face, at index face * levels + l. This is the layout that
  // TextureData::Level and every levels_ lookup assume.
  for (int face = 0; face < faces_; ++face) {
    for (UINT l = 0; l < levels; ++l) {
      Level level;
      // Each level halves the size, but never below 1. Example: w = 256 at l = 3 gives 32, and w =
      // 4 at l = 3 gives 0, which is clamped to 1.
      level.width = std::max<int>(1, (int)(w >> l));
      level.height = std::max<int>(1, (int)(h >> l));
      level.pitch = FormatPitch(format, level.width);
      level.bytes.assign((size_t)level.pitch * FormatRows(format, level.height), 0);
      TexelLevel texels;
      texels.width = level.width;
      texels.height = level.height;
      texels.texels.resize((size_t)level.width * level.height);
      // The zero-filled bytes are decoded at once, so the sampler's copy matches the bytes before
      // the first lock.
      DecodeLevel(format, level.bytes.data(), level.pitch, level.width, level.height,
                  texels.texels.data());
      levels_.push_back(std::move(level));
      data_->levels.push_back(std::move(texels));
    }
  }
}

HRESULT TextureStore::LockRect(int face, UINT levelIndex, D3DLOCKED_RECT* pLocked,
                               const RECT* pRect, DWORD flags) {
  // face is not checked here. CubeTexture rejects faces above 5 before calling, and Texture always
  // passes 0.
  if (!pLocked || levelIndex >= levelCount_) return D3DERR_INVALIDCALL;
  // Textures in the default pool live in "video memory": only dynamic ones can be locked.
  if (pool_ == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  Level& level = levels_[face * levelCount_ + levelIndex];
  // Only one lock per level at a time; a second LockRect before UnlockRect fails.
  if (level.locked) return D3DERR_INVALIDCALL;
  RECT r = {0, 0, level.width, level.height};
  if (pRect) {
    r = *pRect;
    if (r.left < 0 || r.top < 0 || r.right > level.width || r.bottom > level.height ||
        r.left >= r.right || r.top >= r.bottom)
      return D3DERR_INVALIDCALL;
    // Compressed formats lock whole 4 x 4 blocks.
    if (DescribeFormat(format_).compressed && ((r.left | r.top) & 3)) return D3DERR_INVALIDCALL;
  }
  (void)flags;
  device_->FlushRendering();  // recorded draws may still read this level
  FormatInfo info = DescribeFormat(format_);
  // For compressed formats the pitch covers one row of 4 x 4 blocks. Example: top 8, left 12 gives
  // block row 2 and block column 3, so the offset is 2 * pitch + 3 * info.bytes. For a 4-byte
  // format, top 2, left 3 gives 2 * pitch + 12.
  size_t offset = info.compressed
                      ? (size_t)(r.top / 4) * level.pitch + (size_t)(r.left / 4) * info.bytes
                      : (size_t)r.top * level.pitch + (size_t)r.left * info.bytes;
  level.locked = true;
  pLocked->Pitch = level.pitch;
  pLocked->pBits = level.bytes.data() + offset;
  return D3D_OK;
}

HRESULT TextureStore::UnlockRect(int face, UINT levelIndex) {
  if (levelIndex >= levelCount_) return D3DERR_INVALIDCALL;
  Level& level = levels_[face * levelCount_ + levelIndex];
  if (!level.locked) return D3DERR_INVALIDCALL;
  level.locked = false;
  TexelLevel& texels = data_->levels[face * levelCount_ + levelIndex];
  // The whole level is decoded again, not just the locked rectangle. Writes made through the
  // locked pointer reach the sampler only at this point.
  DecodeLevel(format_, level.bytes.data(), level.pitch, level.width, level.height,
              texels.texels.data());
  return D3D_OK;
}

// Copies in the opposite direction, from texels to bytes. It runs only for the two 32-bit formats
// whose bytes are the 0xAARRGGBB words themselves. The size check also requires the pitch to be
// exactly width * 4; for every other format the bytes are left unchanged.
void TextureStore::TexelsWritten(int face, UINT levelIndex) {
  Level& level = levels_[face * levelCount_ + levelIndex];
  const std::vector<uint32_t>& texels = data_->levels[face * levelCount_ + levelIndex].texels;
  if ((format_ == D3DFMT_A8R8G8B8 || format_ == D3DFMT_X8R8G8B8) &&
      level.bytes.size() == texels.size() * 4)
    std::memcpy(level.bytes.data(), texels.data(), level.bytes.size());
}

HRESULT TextureStore::LevelDesc(UINT levelIndex, D3DSURFACE_DESC* pDesc) const {
  if (!pDesc || levelIndex >= levelCount_) return D3DERR_INVALIDCALL;
  // Reads face 0, since every face of a given level has the same size.
  const Level& level = levels_[levelIndex];
  *pDesc = {format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, (UINT)level.width,
            (UINT)level.height};
  return D3D_OK;
}

HRESULT TextureStore::UpdateFrom(const TextureStore& source) {
  if (&source == this || source.pool_ != D3DPOOL_SYSTEMMEM || pool_ != D3DPOOL_DEFAULT ||
      source.format_ != format_ || source.faces_ != faces_)
    return D3DERR_INVALIDCALL;
  // Example: a source chain 256, 128, 64, 32 and a destination whose top level is 64 gives first =
  // 2. The destination may then have at most 2 levels.
  UINT first = 0;  // the source level whose size is this store's top level
  while (first < source.levelCount_ && (source.levels_[first].width != levels_[0].width ||
                                        source.levels_[first].height != levels_[0].height))
    ++first;
  if (first == source.levelCount_ || source.levelCount_ - first < levelCount_)
    return D3DERR_INVALIDCALL;
  // Locks are checked before anything is copied, so a failure leaves every level as it was.
  for (const Level& level : levels_)
    if (level.locked) return D3DERR_INVALIDCALL;
  device_->FlushRendering();  // recorded draws may still read these levels
  for (int face = 0; face < faces_; ++face) {
    for (UINT l = 0; l < levelCount_; ++l) {
      const size_t at = face * levelCount_ + l;
      Level& level = levels_[at];
      // The formats and level sizes match, so the source bytes, pitch included, fit this level
      // unchanged. Decoding follows so the sampler sees the new contents.
      level.bytes = source.levels_[face * source.levelCount_ + first + l].bytes;
      DecodeLevel(format_, level.bytes.data(), level.pitch, level.width, level.height,
                  data_->levels[at].texels.data());
    }
  }
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** ppSurface) {
  if (!ppSurface || level >= store_.LevelCount()) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  store_.LevelDesc(level, &desc);
  *ppSurface = new Surface(OwnerDevice(), static_cast<IDirect3DTexture9*>(this), &store_, 0, level,
                           desc);
  return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                       IDirect3DSurface9** ppSurface) {
  // Casting face to DWORD makes out-of-range enum values, negative ones included, compare as large
  // and fail.
  if (!ppSurface || (DWORD)face > 5 || level >= store_.LevelCount()) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  store_.LevelDesc(level, &desc);
  *ppSurface = new Surface(OwnerDevice(), static_cast<IDirect3DCubeTexture9*>(this), &store_,
                           (int)face, level, desc);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

Surface::Surface(Device* device, IUnknown* container, TextureStore* store, int face, UINT level,
                 const D3DSURFACE_DESC& desc)
    : Resource(device, "surf", D3DPOOL_SYSTEMMEM, D3DRTYPE_SURFACE), container_(container),
      store_(store), face_(face), level_(level), desc_(desc) {
  // A texture-level view keeps its texture alive; the destructor gives this reference back.
  if (container_) container_->AddRef();
}

Surface::Surface(Device* device, std::shared_ptr<SurfaceImage> image, const D3DSURFACE_DESC& desc,
                 bool lockable, bool named)
    : Resource(device, named ? "surf" : nullptr, desc.Pool, D3DRTYPE_SURFACE), desc_(desc),
      image_(std::move(image)), lockable_(lockable) {}

Surface::~Surface() {
  if (container_) container_->Release();
}

void Surface::Name() {
  // Numbers the surface only once; later calls see logName set and do nothing.
  if (logName.empty()) logName = OwnerDevice()->NextName("surf");
}

std::vector<uint32_t>* Surface::HomeColor() {
  if (store_) return &store_->Texels(face_, level_);
  // Standalone surfaces with depthMax 0 are colour surfaces and give their words; depth images
  // give null.
  return image_ && image_->depthMax == 0 ? &image_->color : nullptr;
}

void Surface::ColorWritten() {
  if (store_) store_->TexelsWritten(face_, level_);
}

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer) {
  if (!ppContainer) return D3DERR_INVALIDCALL;
  // A texture view answers through its texture. A standalone surface treats the device as its
  // container, but only for the device and IUnknown interfaces.
  if (container_) return container_->QueryInterface(riid, ppContainer);
  if (riid == IID_IDirect3DDevice9 || riid == IID_IUnknown) {
    return OwnerDevice()->QueryInterface(riid, ppContainer);
  }
  *ppContainer = nullptr;
  return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = desc_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLocked, const RECT* pRect, DWORD flags) {
  // Texture views follow TextureStore::LockRect's rules: default-pool textures must be dynamic,
  // and only one lock per level is allowed.
  if (store_) return store_->LockRect(face_, level_, pLocked, pRect, flags);
  // Standalone colour surfaces made lockable hand out their words; depth surfaces never.
  if (!pLocked || !lockable_ || IsDepth() || locked_) return D3DERR_INVALIDCALL;
  RECT r = {0, 0, image_->width, image_->height};
  if (pRect) {
    r = *pRect;
    if (r.left < 0 || r.top < 0 || r.right > image_->width || r.bottom > image_->height ||
        r.left >= r.right || r.top >= r.bottom)
      return D3DERR_INVALIDCALL;
  }
  (void)flags;
  // The pointer comes from the device and not from image_->color, because while the surface is
  // bound its vectors are lent to the renderer.
  uint32_t* pixels = OwnerDevice()->ColorPixels(this);
  locked_ = true;
  pLocked->Pitch = image_->width * 4;
  // Pitch is in bytes, but the offset is counted in 32-bit words. Example: width 640, top 2, left
  // 3 gives word 2 * 640 + 3 = 1283.
  pLocked->pBits = pixels + (size_t)r.top * image_->width + r.left;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (store_) return store_->UnlockRect(face_, level_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // Tells the device the pixels may have changed, so it can pick up what was written through the
  // lock.
  OwnerDevice()->ColorUnlocked(this);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Vertex declarations

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pCount) {
  if (!pCount) return D3DERR_INVALIDCALL;
  // One extra for the D3DDECL_END marker: 3 elements report 4.
  UINT count = (UINT)elements_.size() + 1;
  // A null pElement asks only for the count, so a caller can size its array and then call again.
  // The array it passes must hold count entries.
  if (pElement) {
    std::copy(elements_.begin(), elements_.end(), pElement);
    pElement[count - 1] = D3DDECL_END();
  }
  *pCount = count;
  return D3D_OK;
}

}  // namespace d3d9sw
