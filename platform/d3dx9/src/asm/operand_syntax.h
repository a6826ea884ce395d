// operand_syntax.h - the written form of one assembly operand, before any meaning is given to it.
//
// In: operand text such as "-c[a0.x + 4].xyz", "1-t0.a", "r1_bx2" or "!p0.y" (lower case).
// Out: its prefix modifiers, register letters and number, relative-address expression, "_suffix"
// modifiers and ".components", or a reason why the text is not an operand. Also the small text
// helpers the statement parser shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace d3dxasm {

struct OperandText {
  bool negate = false;
  bool complement = false;  // 1-x
  bool logicalNot = false;  // !b0, !p0
  std::string letters;
  int number = -1;  // -1: no digits were written
  bool relative = false;
  std::string relLetters;  // "a" or "al"
  int relNumber = -1;
  int relComponent = 0;      // the first component written after the address register
  bool relHasComponent = false;
  std::string relComponents;  // every component written: "x", "xyww"; empty when none
  int offset = 0;  // the constant part of a relative address
  std::vector<std::string> suffixes;
  bool hasComponents = false;
  std::string components;
};

// Parses one operand: [-] [1-] [!] letters[number] ['[' reg[.cccc] [+ n] ']'] {_suffix | .components}.
// "c[5]" is read as c5. Returns false with a message in *pError.
bool ParseOperand(std::string_view text, OperandText& op, std::string* pError);

// Splits an operand list at commas outside brackets; each part trimmed. Empty text gives none.
std::vector<std::string> SplitOperands(std::string_view rest);

// Component letter to index: x y z w, or r g b a; -1 for anything else.
int ComponentIndex(char c);

// Reads decimal digits at s[p]; false when there are none or the value passes a million (far
// beyond any register number, and safe from overflow).
bool ReadNumber(std::string_view s, size_t& p, int* pValue);

bool IsIdentChar(char c);
bool IsSpace(char c);
std::string Trim(std::string_view s);
std::string Lower(std::string_view s);

}  // namespace d3dxasm
