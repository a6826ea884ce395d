// xfile_tokenizer.h - one token stream over both X-file encodings.
//
// In: the body of an X file (after the header, decompressed) and its encoding. Out: tokens, one
// at a time: names, strings, numbers, GUIDs, braces and separators. Text and binary files give the
// same stream, so the parser above never asks which it reads: a binary integer or float list
// comes out as one number token per element, a text "1.0;2.0;" as numbers and separators.
// Malformed input gives an Error token with a reason, never a read outside the body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_reader.h"
#include "xfile_container.h"

namespace d3dx_mesh {

enum class XTok : uint8_t {
  End,        // no more data
  Error,      // malformed input; XTokenizer::Error() says why
  Name,       // an identifier (a template or object name)
  String,     // a quoted string, without its quotes
  Integer,    // a whole number
  Float,      // a number with a fraction or exponent (text), or a float list element (binary)
  Guid,       // <...> in text, a GUID record in binary; its value is not kept
  OBrace,     // {
  CBrace,     // }
  Separator,  // ; or ,
  Template,   // the template keyword
  Other,      // any other punctuation or type keyword (only found inside templates)
};

struct XToken {
  XTok kind = XTok::End;
  std::string_view text;  // Name and String: points into the body
  int64_t integer = 0;    // Integer
  double number = 0.0;    // Integer and Float
};

class XTokenizer {
 public:
  explicit XTokenizer(const XFileBody& body);

  // The next token, consumed. After End or Error every further call returns the same kind.
  XToken Next();
  // The next token, not consumed.
  const XToken& Peek();
  const std::string& Error() const { return error_; }
  // An upper bound on the number of values still in the stream: every value takes at least one
  // byte of input. Used to reject absurd element counts before anything is allocated.
  size_t ValuesLeftBound() const { return in_.Remaining() + listLeft_; }

 private:
  XToken Read();
  XToken ReadText();
  XToken ReadBinary();
  XToken ReadBinaryOnce();
  XToken Fail(const char* reason);

  ByteReader in_;
  bool binary_;
  int floatBytes_;
  // Binary number lists are emitted one element at a time.
  enum class ListKind { None, Integers, Floats } listKind_ = ListKind::None;
  size_t listLeft_ = 0;
  bool emptyList_ = false;
  bool havePeek_ = false;
  XToken peek_;
  bool stopped_ = false;
  XToken stop_;
  std::string error_;
};

}  // namespace d3dx_mesh
