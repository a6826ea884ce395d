// xfile_tokenizer.cpp - text and binary X-file tokens.
//
// Text: whitespace and comments ("//" or "#" to the end of the line) are skipped; a word runs up
// to whitespace or punctuation and is a number when it parses completely as one, a name
// otherwise. Binary: each token is a 16-bit code; names, strings, integers, GUIDs and the two
// number lists carry records whose lengths are checked against the data left before use.
#include "xfile_tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace d3dx_mesh {
namespace {

// Binary token codes of the X file format.
enum BinaryToken : uint16_t {
  kTokName = 1,
  kTokString = 2,
  kTokInteger = 3,
  kTokGuid = 5,
  kTokIntegerList = 6,
  kTokFloatList = 7,
  kTokOBrace = 10,
  kTokCBrace = 11,
  kTokOParen = 12,
  kTokDot = 18,
  kTokComma = 19,
  kTokSemicolon = 20,
  kTokTemplate = 31,
  kTokFirstType = 40,  // WORD, DWORD, FLOAT, ... ARRAY: 40 to 52
  kTokLastType = 52,
};

constexpr size_t kGuidBytes = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The keyword "template", in any case, as text files may spell it.
bool IsTemplateKeyword(std::string_view word) {
  constexpr std::string_view kKeyword = "template";
  if (word.size() != kKeyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] | 0x20) != kKeyword[i]) return false;
  return true;
}

bool IsDelimiter(char c) {
  return IsSpace(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == ';' ||
         c == ',' || c == '<' || c == '>' || c == '"' || c == '#' || c == '\0';
}

// Parses word as a number: an integer when it has no fraction or exponent. False when the word is
// not a number in full.
bool ParseNumber(std::string_view word, XToken& token) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty()) return false;
  const char first = word[0];
  if (!(first == '-' || first == '.' || (first >= '0' && first <= '9'))) return false;
  const bool isFloat = word.find_first_of(".eE") != std::string_view::npos;
  const char* end = word.data() + word.size();
  if (!isFloat) {
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    token.kind = XTok::Integer;
    token.integer = value;
    token.number = double(value);
    return true;
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range) {
    // Keep the magnitude's direction: a huge value becomes infinity, a tiny one zero.
    const size_t exponent = word.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < word.size() && word[exponent + 1] == '-';
    value = tiny ? 0.0 : (word[0] == '-' ? -HUGE_VAL : HUGE_VAL);
  } else if (ec != std::errc()) {
    return false;
  }
  token.kind = XTok::Float;
  token.number = value;
  return true;
}

}  // namespace

XTokenizer::XTokenizer(const XFileBody& body)
    : in_(body.data, body.size), binary_(body.encoding == XEncoding::Binary), floatBytes_(body.floatBytes) {}

const XToken& XTokenizer::Peek() {
  if (!havePeek_) {
    peek_ = Read();
    havePeek_ = true;
  }
  return peek_;
}

XToken XTokenizer::Next() {
  if (havePeek_) {
    havePeek_ = false;
    return peek_;
  }
  return Read();
}

XToken XTokenizer::Fail(const char* reason) {
  if (error_.empty()) error_ = reason;
  XToken t;
  t.kind = XTok::Error;
  return t;
}

XToken XTokenizer::Read() {
  if (stopped_) return stop_;
  XToken t = binary_ ? ReadBinary() : ReadText();
  if (t.kind == XTok::End || t.kind == XTok::Error) {
    stopped_ = true;
    stop_ = t;
  }
  return t;
}

XToken XTokenizer::ReadText() {
  // Skip whitespace and comments.
  for (;;) {
    while (!in_.AtEnd() && IsSpace(char(in_.PeekByte()))) in_.Skip(1);
    const char c = char(in_.PeekByte());
    const bool comment = c == '#' || (c == '/' && in_.PeekByte(1) == '/');
    if (in_.AtEnd() || !comment) break;
    while (!in_.AtEnd() && in_.PeekByte() != '\n') in_.Skip(1);
  }
  XToken t;
  if (in_.AtEnd()) return t;  // End
  const char c = char(in_.PeekByte());
  switch (c) {
    case '{':
      in_.Skip(1);
      t.kind = XTok::OBrace;
      return t;
    case '}':
      in_.Skip(1);
      t.kind = XTok::CBrace;
      return t;
    case ';':
    case ',':
      in_.Skip(1);
      t.kind = XTok::Separator;
      return t;
    case '(':
    case ')':
    case '[':
    case ']':
    case '>':
      in_.Skip(1);
      t.kind = XTok::Other;
      return t;
    case '<': {
      in_.Skip(1);
      while (!in_.AtEnd() && in_.PeekByte() != '>') in_.Skip(1);
      if (in_.AtEnd()) return Fail("unterminated GUID");
      in_.Skip(1);
      t.kind = XTok::Guid;
      return t;
    }
    case '"': {
      in_.Skip(1);
      const size_t start = in_.Position();
      const uint8_t* begin = in_.Current();
      while (!in_.AtEnd() && in_.PeekByte() != '"') in_.Skip(1);
      if (in_.AtEnd()) return Fail("unterminated string");
      t.kind = XTok::String;
      t.text = std::string_view(reinterpret_cast<const char*>(begin), in_.Position() - start);
      in_.Skip(1);
      return t;
    }
    default:
      break;
  }
  const uint8_t* begin = in_.Current();
  size_t length = 0;
  while (!in_.AtEnd() && !IsDelimiter(char(in_.PeekByte())) &&
         !(in_.PeekByte() == '/' && in_.PeekByte(1) == '/')) {
    in_.Skip(1);
    ++length;
  }
  if (length == 0) return Fail("unexpected character");
  const std::string_view word(reinterpret_cast<const char*>(begin), length);
  if (ParseNumber(word, t)) return t;
  if (IsTemplateKeyword(word)) {
    t.kind = XTok::Template;
    return t;
  }
  t.kind = XTok::Name;
  t.text = word;
  return t;
}

XToken XTokenizer::ReadBinary() {
  // Loops only past empty number lists, which carry no token of their own.
  for (;;) {
    XToken t = ReadBinaryOnce();
    if (t.kind != XTok::Other || !emptyList_) return t;
    emptyList_ = false;
  }
}

XToken XTokenizer::ReadBinaryOnce() {
  XToken t;
  if (listLeft_ > 0) {
    --listLeft_;
    if (listKind_ == ListKind::Integers) {
      t.kind = XTok::Integer;
      t.integer = in_.U32();
      t.number = double(t.integer);
    } else {
      t.kind = XTok::Float;
      t.number = floatBytes_ == 8 ? in_.F64() : double(in_.F32());
    }
    return t;  // the list's length was checked against the data when it began
  }
  if (in_.AtEnd()) return t;  // End
  if (!in_.Has(2)) return Fail("truncated binary token");
  const uint16_t code = in_.U16();
  switch (code) {
    case kTokName:
    case kTokString: {
      const uint32_t count = in_.U32();
      if (in_.Failed() || !in_.Has(count)) return Fail("truncated name or string");
      t.kind = code == kTokName ? XTok::Name : XTok::String;
      t.text = in_.Bytes(count);
      if (code == kTokString) {
        // The terminator is documented as a 32-bit token; writers also use the 16-bit form.
        const uint32_t asDword = uint32_t(in_.PeekByte()) | (uint32_t(in_.PeekByte(1)) << 8) |
                                 (uint32_t(in_.PeekByte(2)) << 16) | (uint32_t(in_.PeekByte(3)) << 24);
        const uint16_t asWord = uint16_t(asDword & 0xFFFF);
        if (in_.Has(4) && (asDword == kTokSemicolon || asDword == kTokComma)) {
          in_.Skip(4);
        } else if (in_.Has(2) && (asWord == kTokSemicolon || asWord == kTokComma)) {
          in_.Skip(2);
        }
      }
      return t;
    }
    case kTokInteger:
      t.kind = XTok::Integer;
      t.integer = in_.U32();
      t.number = double(t.integer);
      if (in_.Failed()) return Fail("truncated integer");
      return t;
    case kTokGuid:
      if (!in_.Has(kGuidBytes)) return Fail("truncated GUID");
      in_.Skip(kGuidBytes);
      t.kind = XTok::Guid;
      return t;
    case kTokIntegerList:
    case kTokFloatList: {
      const uint32_t count = in_.U32();
      const size_t width = code == kTokIntegerList ? 4 : size_t(floatBytes_);
      if (in_.Failed() || count > in_.Remaining() / width) return Fail("truncated number list");
      listKind_ = code == kTokIntegerList ? ListKind::Integers : ListKind::Floats;
      listLeft_ = count;
      if (count > 0) return ReadBinaryOnce();
      emptyList_ = true;  // yields nothing: the caller reads on
      t.kind = XTok::Other;
      return t;
    }
    case kTokOBrace:
      t.kind = XTok::OBrace;
      return t;
    case kTokCBrace:
      t.kind = XTok::CBrace;
      return t;
    case kTokComma:
    case kTokSemicolon:
      t.kind = XTok::Separator;
      return t;
    case kTokTemplate:
      t.kind = XTok::Template;
      return t;
    default:
      if ((code >= kTokOParen && code <= kTokDot) || (code >= kTokFirstType && code <= kTokLastType)) {
        t.kind = XTok::Other;
        return t;
      }
      return Fail("unknown binary token");
  }
}

}  // namespace d3dx_mesh
