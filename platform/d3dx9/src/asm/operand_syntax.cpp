// operand_syntax.cpp - reads the written form of operands (see operand_syntax.h).
#include "operand_syntax.h"

#include <cctype>

namespace d3dxasm {

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Only lower-case letters are recognised, so ".X" gives -1. "xyzw" and "rgba" are interchangeable:
// ".a" and ".w" both give 3.
int ComponentIndex(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

// Takes no sign. "12x" yields 12 with p left on 'x'. When the value passes a million it fails with
// p inside the digits and *pValue untouched.
bool ReadNumber(std::string_view s, size_t& p, int* pValue) {
  size_t start = p;
  long long v = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    v = v * 10 + (s[p] - '0');
    if (v > 1000000) return false;
    ++p;
  }
  *pValue = static_cast<int>(v);
  return p > start;
}

namespace {

// Reads alternating terms and '+' signs. A term is either a number, added to op.offset, or the
// single address register. "a0.x + 4" gives relLetters "a", relNumber 0, relComponents "x" and
// offset 4. "2 + 3" has no register and folds to 5. A trailing '+' is reported as incomplete, and
// a second register or a '-' is refused.
bool ParseRelative(std::string_view inner, OperandText& op, std::string* pError) {
  bool haveRegister = false;
  size_t p = 0;
  bool expectTerm = true;
  while (p < inner.size()) {
    if (IsSpace(inner[p])) {
      ++p;
      continue;
    }
    if (!expectTerm) {
      if (inner[p] != '+') {
        *pError = "relative address: only 'register + offset' is allowed";
        return false;
      }
      ++p;
      expectTerm = true;
      continue;
    }
    expectTerm = false;
    if (std::isdigit(static_cast<unsigned char>(inner[p]))) {
      int v = 0;
      if (!ReadNumber(inner, p, &v)) {
        *pError = "relative address: offset too large";
        return false;
      }
      op.offset += v;
      continue;
    }
    size_t s = p;
    while (p < inner.size() && std::isalpha(static_cast<unsigned char>(inner[p]))) ++p;
    std::string letters(inner.substr(s, p - s));
    if (letters.empty() || haveRegister) {
      *pError = "relative address: expected one address register and an offset";
      return false;
    }
    haveRegister = true;
    op.relLetters = letters;
    int n = -1;
    // relNumber stays -1 when no digits follow the letters, as in "c[a.x]".
    if (p < inner.size() && std::isdigit(static_cast<unsigned char>(inner[p])) &&
        !ReadNumber(inner, p, &n)) {
      *pError = "relative address: bad register";
      return false;
    }
    op.relNumber = n;
    if (p < inner.size() && inner[p] == '.') {
      ++p;
      while (p < inner.size() && ComponentIndex(inner[p]) >= 0) op.relComponents += inner[p++];
      // Up to four component letters are kept, so "a0.xyww" is accepted here. Only the first
      // component sets relComponent.
      if (op.relComponents.empty() || op.relComponents.size() > 4) {
        *pError = "relative address: bad component";
        return false;
      }
      op.relComponent = ComponentIndex(op.relComponents[0]);
      op.relHasComponent = true;
    }
  }
  if (expectTerm) {
    *pError = "relative address: incomplete expression";
    return false;
  }
  op.relative = haveRegister;
  // "c[5]" arrives with number -1 and becomes c5; "c2[3]" becomes c5. offset is cleared so the
  // folded value is not counted twice.
  if (!haveRegister) {  // c[5] is plain c5
    if (op.number >= 0) op.number += op.offset;
    else op.number = op.offset;
    op.offset = 0;
  }
  return true;
}

}  // namespace

// Prefixes are recognised only in the order '-', "1-", '!'. A '1' not followed by '-' is left in
// place and then fails as "register expected". Example: "1-t0.a" sets complement, letters "t",
// number 0 and components "a".
bool ParseOperand(std::string_view text, OperandText& op, std::string* pError) {
  std::string s = Trim(text);
  size_t p = 0;
  auto skipSpaces = [&]() {
    while (p < s.size() && IsSpace(s[p])) ++p;
  };
  if (p < s.size() && s[p] == '-') {
    op.negate = true;
    ++p;
    skipSpaces();
  }
  if (p < s.size() && s[p] == '1') {
    size_t q = p + 1;
    while (q < s.size() && IsSpace(s[q])) ++q;
    if (q < s.size() && s[q] == '-') {
      op.complement = true;
      p = q + 1;
      skipSpaces();
    }
  }
  if (p < s.size() && s[p] == '!') {
    op.logicalNot = true;
    ++p;
    skipSpaces();
  }
  size_t ls = p;
  while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
  op.letters = s.substr(ls, p - ls);
  if (op.letters.empty()) {
    *pError = "register expected in '" + s + "'";
    return false;
  }
  if (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) &&
      !ReadNumber(s, p, &op.number)) {
    *pError = "register number too large in '" + s + "'";
    return false;
  }
  skipSpaces();
  if (p < s.size() && s[p] == '[') {
    size_t close = s.find(']', p);
    if (close == std::string::npos) {
      *pError = "missing ']' in '" + s + "'";
      return false;
    }
    if (!ParseRelative(std::string_view(s).substr(p + 1, close - p - 1), op, pError)) return false;
    // A relative operand written without a base, such as "c[a0.x + 3]", counts from register 0 and
    // keeps 3 in offset.
    if (op.number < 0) op.number = 0;  // c[a0.x + 3] counts from c0
    p = close + 1;
  }
  // Suffixes and the component part may come in any order, but only the first '.' is taken as
  // components. "_bx2" stores "bx2". ".x1" leaves the '1' and fails, because components take
  // letters only.
  while (p < s.size()) {
    if (s[p] == '_') {
      size_t q = ++p;
      while (p < s.size() && std::isalnum(static_cast<unsigned char>(s[p]))) ++p;
      op.suffixes.push_back(s.substr(q, p - q));
    } else if (s[p] == '.' && !op.hasComponents) {
      size_t q = ++p;
      while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p]))) ++p;
      op.hasComponents = true;
      op.components = s.substr(q, p - q);
    } else {
      *pError = "unexpected '" + s.substr(p) + "' in operand '" + s + "'";
      return false;
    }
  }
  return true;
}

// Example: "r0, c[a0.x + 1], v1" gives three parts, because the comma test ignores commas nested
// in brackets or parentheses. "a,," gives "a", "" and "". An unmatched ']' drives depth below
// zero, and commas then still split.
std::vector<std::string> SplitOperands(std::string_view rest) {
  std::vector<std::string> parts;
  if (Trim(rest).empty()) return parts;
  std::string current;
  int depth = 0;
  for (char c : rest) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth <= 0) {
      parts.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(Trim(current));
  return parts;
}

}  // namespace d3dxasm
