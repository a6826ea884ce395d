// diagnostics.h - the assembler's message list.
//
// Every stage (preprocessor, parser, encoder) reports here instead of stopping, so that one run
// shows every error in the source. Messages come out one per line, in the order they were found,
// as "file(line): error Xnnnn: text" or "file(line): warning Xnnnn: text".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace d3dxasm {

// Where a line came from: the file name as the user gave it (or "memory") and its 1-based line.
struct SourceLocation {
  const std::string* file = nullptr;
  int line = 0;
};

// Message numbers, grouped by stage so that a number says where a message came from.
enum MessageCode : int {
  // Preprocessor.
  kErrUnknownDirective = 1501,
  kErrBadDirective = 1502,
  kErrUnbalancedConditional = 1503,
  kErrUnterminatedConditional = 1504,
  kErrBadExpression = 1505,
  kErrIncludeFailed = 1506,
  kErrIncludeTooDeep = 1507,
  kErrUserError = 1508,
  kErrUnterminatedComment = 1509,
  kErrMacroTooLong = 1510,
  kErrMacroArguments = 1511,
  kWarnMacroRedefined = 1519,
  // Statements and operands.
  kErrNoVersion = 5001,
  kErrBadVersion = 5002,
  kErrUnknownInstruction = 5003,
  kErrInstructionNotInVersion = 5004,
  kErrOperandCount = 5005,
  kErrBadRegister = 5006,
  kErrRegisterNotInVersion = 5007,
  kErrRegisterOutOfRange = 5008,
  kErrBadWriteMask = 5009,
  kErrBadSwizzle = 5010,
  kErrBadModifier = 5011,
  kErrBadRelative = 5012,
  kErrBadConstant = 5013,
  kErrBadDeclaration = 5014,
  kErrBadCoissue = 5015,
  kErrBadPredicate = 5016,
  kErrSyntax = 5017,
  kErrUndefinedLabel = 5018,
  kErrRegisterUse = 5019,
  kErrEmptyShader = 5020,
  kErrFlowControl = 5021,
  kErrInstructionOrder = 5022,
  // The device's validation of the finished token stream.
  kErrDeviceValidation = 5023,
};

class Diagnostics {
 public:
  void Error(SourceLocation where, int code, std::string_view text) {
    Add(where, "error", code, text);
    ++errors_;
  }
  void Warning(SourceLocation where, int code, std::string_view text) {
    Add(where, "warning", code, text);
  }
  int ErrorCount() const { return errors_; }
  bool Empty() const { return text_.empty(); }
  // All messages, each ending in a line feed.
  const std::string& Text() const { return text_; }

 private:
  // A runaway source (or a fuzzer) could produce millions of messages; past this many the rest
  // are counted but not kept, which keeps the buffer to a readable size.
  static constexpr int kMaxMessages = 1000;

  void Add(SourceLocation where, const char* kind, int code, std::string_view text) {
    if (++count_ > kMaxMessages) return;
    text_ += where.file ? *where.file : std::string("memory");
    text_ += '(' + std::to_string(where.line) + "): " + kind + " X" + std::to_string(code) + ": ";
    text_ += text;
    text_ += '\n';
  }

  std::string text_;
  int errors_ = 0;
  int count_ = 0;
};

}  // namespace d3dxasm
