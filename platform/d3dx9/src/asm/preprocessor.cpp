// preprocessor.cpp - conditional compilation, macros and #include for shader assembly sources.
//
// A file is read as logical lines (a backslash at the end of a line joins the next one), with
// comments removed first: "/* */" may span lines, while ";" and "//" run to the end of the line,
// as the assembly language has it. Lines that start with '#' are directives; every other line in
// an active region is macro-expanded and handed on.
#include "preprocessor.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace d3dxasm {
namespace {

// Nested #include beyond this depth is almost certainly a file that includes itself.
constexpr int kMaxIncludeDepth = 32;
// Macros that expand to themselves many times over (A -> B B, B -> C C, ...) grow
// exponentially; a real shader line grows by a few hundred characters at most, so this bound on
// the growth of one line is generous.
constexpr size_t kMaxExpandedLine = 64 * 1024;
// Bounds the nesting of one macro's expansion inside another's.
constexpr int kMaxExpansionDepth = 64;
// Bounds parentheses and unary operators in #if, so that "((((...." cannot exhaust the stack.
constexpr int kMaxExpressionDepth = 256;

// Object-like macros keep functionLike false and an empty params. Macros from the caller's define
// list are stored this way with the value as body, and no token pasting is applied to them.
struct Macro {
  bool functionLike = false;
  std::vector<std::string> params;
  std::string body;
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Joins the tokens on either side of every "##" (token pasting), dropping the spaces around it.
std::string PasteTokens(const std::string& text) {
  // Works on plain text, not tokens: "r ## 0" becomes "r0", and whitespace on both sides of each
  // "##" is dropped.
  if (text.find("##") == std::string::npos) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "##") == 0) {
      while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
      i += 2;
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// One conditional block (#if ... #endif) on the stack.
struct Conditional {
  // Example for "#if 0 / #elif 1 / #else": after #if, taken and active are false. #elif makes both
  // true. #else then sees taken and leaves active false.
  bool parentActive;  // the region around the block is active
  bool taken;         // some branch of the block has been active
  bool active;        // the current branch is active
  bool sawElse;
  SourceLocation where;
};

// One instance serves the main file and every included file, so macros defined in an include
// remain defined for the rest of the source. Output lines and file names are appended to out_.
class Preprocessor {
 public:
  // The defines go into a map, so a name given twice keeps its later value.
  Preprocessor(const MacroList& defines, IncludeOpener* includes, Diagnostics& diagnostics,
               PreprocessedSource& out)
      : includes_(includes), diag_(diagnostics), out_(out) {
    for (const auto& [name, value] : defines) {
      Macro m;
      m.body = value;
      macros_[name] = m;
    }
  }

  void ProcessFile(std::string_view text, const std::string& name, const void* data, int depth);

 private:
  // One state serves a whole line's expansion; ExpandLine sets the budget from the line's own
  // length.
  struct ExpandState {
    size_t budget = kMaxExpandedLine;
    bool overflow = false;
    bool argumentError = false;
  };

  void Directive(const std::string& line, SourceLocation where, std::vector<Conditional>& stack,
                 const std::string& fileName, const void* fileData, int depth);
  void Define(const std::string& rest, SourceLocation where);
  bool EvaluateCondition(const std::string& expr, SourceLocation where);
  std::string ExpandLine(const std::string& line, SourceLocation where);
  void Expand(std::string_view text, std::set<std::string>& disabled, int depth, ExpandState& st,
              std::string& out);
  static bool Active(const std::vector<Conditional>& stack) {
    return stack.empty() || stack.back().active;
  }

  IncludeOpener* includes_;
  Diagnostics& diag_;
  PreprocessedSource& out_;
  std::map<std::string, Macro> macros_;
};

// Splits a file into logical lines without comments. Each entry: text, first physical line.
std::vector<std::pair<std::string, int>> LogicalLines(std::string_view text,
                                                      const std::string* file,
                                                      Diagnostics& diag) {
  // Each entry's number is the physical line where the logical line began. This lets messages
  // point to the first line of a continued statement.
  std::vector<std::pair<std::string, int>> lines;
  std::string current;
  int currentStart = 1;
  int line = 1;
  bool inBlock = false;
  int blockStart = 0;
  bool inLineComment = false;
  bool inString = false;
  bool continued = false;
  size_t i = 0;
  auto endLine = [&]() {
    // A backslash just before the line end continues the logical line.
    size_t e = current.size();
    while (e > 0 && (current[e - 1] == ' ' || current[e - 1] == '\t')) --e;
    if (!inBlock && e > 0 && current[e - 1] == '\\') {
      current.resize(e - 1);
      continued = true;
    } else {
      lines.emplace_back(std::move(current), currentStart);
      current.clear();
      continued = false;
    }
    inLineComment = false;
    inString = false;
    ++line;
    if (!continued) currentStart = line;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CRLF counts as one line end; a lone CR or LF also ends a line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      endLine();
      continue;
    }
    // Inside a block comment, line ends still pass through the check above. A multi-line comment
    // therefore splits the logical line, and the physical numbering stays correct.
    if (inBlock) {
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        inBlock = false;
        current += ' ';
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (inLineComment) {
      ++i;
      continue;
    }
    // Comment markers inside double quotes are kept, as in #include "a;b.h". inString is reset at
    // every line end, so an unmatched quote affects only its own line.
    if (c == '"') inString = !inString;
    if (!inString) {
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        inBlock = true;
        blockStart = line;
        i += 2;
        continue;
      }
      if ((c == '/' && i + 1 < text.size() && text[i + 1] == '/') || c == ';') {
        inLineComment = true;
        ++i;
        continue;
      }
    }
    // A NUL byte ends nothing in a text file; treat it as a space so it cannot cut a token.
    current += (c == '\0') ? ' ' : c;
    ++i;
  }
  // Text after the last line end, or a line continued into the end of the file, is still emitted.
  if (!current.empty() || continued) lines.emplace_back(std::move(current), currentStart);
  // The error points to the line where the unterminated comment opened.
  if (inBlock) diag.Error({file, blockStart}, kErrUnterminatedComment, "unterminated comment");
  return lines;
}

void Preprocessor::ProcessFile(std::string_view text, const std::string& name, const void* data,
                               int depth) {
  out_.fileNames.push_back(name);
  // Every SourceLocation made for this file's lines points at this stored name.
  const std::string* file = &out_.fileNames.back();
  // A UTF-8 byte-order mark, as some editors write, is not part of the source.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Conditional> stack;
  for (auto& [lineText, lineNo] : LogicalLines(text, file, diag_)) {
    SourceLocation where{file, lineNo};
    std::string trimmed = Trim(lineText);
    // Directives are examined even in inactive regions, because #if, #else and #endif must still
    // be matched there.
    if (!trimmed.empty() && trimmed[0] == '#') {
      Directive(trimmed, where, stack, name, data, depth);
      continue;
    }
    // Lines in inactive regions are dropped before expansion, so their macros are never expanded.
    if (!Active(stack) || trimmed.empty()) continue;
    std::string expanded = Trim(ExpandLine(trimmed, where));
    // A line that expands to nothing, such as a macro defined empty, is not passed on.
    if (!expanded.empty()) out_.lines.push_back({std::move(expanded), where});
  }
  // The stack belongs to one file, so a #if inside an include must be closed in that same include.
  // Each open block is reported at its own #if line.
  for (const Conditional& c : stack)
    diag_.Error(c.where, kErrUnterminatedConditional, "#if without #endif");
}

void Preprocessor::Directive(const std::string& line, SourceLocation where,
                             std::vector<Conditional>& stack, const std::string& fileName,
                             const void* fileData, int depth) {
  // Whitespace is allowed between '#' and the name, as in "#  define".
  size_t p = 1;
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  size_t nameStart = p;
  while (p < line.size() && IsIdentChar(line[p])) ++p;
  std::string name = line.substr(nameStart, p - nameStart);
  std::string rest = Trim(std::string_view(line).substr(p));
  bool active = Active(stack);

  // In an inactive region the condition is not evaluated, so it cannot produce errors. The block
  // is pushed with parentActive false, so none of its branches can become active.
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    bool value = false;
    if (active) {
      if (name == "if") {
        value = EvaluateCondition(rest, where);
      } else {
        size_t e = 0;
        while (e < rest.size() && IsIdentChar(rest[e])) ++e;
        if (e == 0 || !IsIdentStart(rest[0]))
          diag_.Error(where, kErrBadDirective, "#" + name + " needs a macro name");
        value = macros_.count(rest.substr(0, e)) != 0;
        if (name == "ifndef") value = !value;
      }
    }
    stack.push_back({active, active && value, active && value, false, where});
    return;
  }
  if (name == "elif" || name == "else") {
    if (stack.empty() || stack.back().sawElse) {
      diag_.Error(where, kErrUnbalancedConditional,
                  "#" + name + (stack.empty() ? " without #if" : " after #else"));
      return;
    }
    Conditional& c = stack.back();
    if (name == "else") {
      c.sawElse = true;
      c.active = c.parentActive && !c.taken;
    } else {
      // The && order means the #elif expression is evaluated only while no earlier branch was
      // taken and the parent is active. Otherwise its errors are never reported.
      c.active = c.parentActive && !c.taken && EvaluateCondition(rest, where);
    }
    c.taken = c.taken || c.active;
    return;
  }
  if (name == "endif") {
    if (stack.empty())
      diag_.Error(where, kErrUnbalancedConditional, "#endif without #if");
    else
      stack.pop_back();
    return;
  }
  // Below this point, #define, #include, #error and unknown directives in inactive regions are
  // ignored entirely, with no messages.
  if (!active) return;  // other directives count only in active regions

  if (name == "define") {
    Define(rest, where);
  } else if (name == "undef") {
    size_t e = 0;
    while (e < rest.size() && IsIdentChar(rest[e])) ++e;
    if (e == 0 || !IsIdentStart(rest[0]))
      diag_.Error(where, kErrBadDirective, "#undef needs a macro name");
    else
      macros_.erase(rest.substr(0, e));
  } else if (name == "include") {
    std::string target = rest;
    // A target that does not start with a quote or '<' is macro-expanded first, so "#include NAME"
    // works when NAME expands to a quoted file name.
    if (!target.empty() && target[0] != '"' && target[0] != '<')
      target = Trim(ExpandLine(target, where));  // #include MACRO
    bool isSystem = !target.empty() && target[0] == '<';
    char close = isSystem ? '>' : '"';
    size_t end = target.size() >= 2 ? target.find(close, 1) : std::string::npos;
    // end == 1 rejects an empty name such as "". Any text after the closing quote is ignored.
    if (target.empty() || (target[0] != '"' && target[0] != '<') || end == std::string::npos ||
        end == 1) {
      diag_.Error(where, kErrBadDirective, "#include expects \"file\" or <file>");
      return;
    }
    std::string file = target.substr(1, end - 1);
    // The main file is depth 0, so includes may nest 32 levels below it.
    if (depth + 1 > kMaxIncludeDepth) {
      diag_.Error(where, kErrIncludeTooDeep, "#include nested too deeply: '" + file + "'");
      return;
    }
    std::string text, display;
    const void* data = nullptr;
    // Without an opener, every #include fails. The parent's name and data are passed so that the
    // opener can resolve the new file relative to its includer.
    if (!includes_ ||
        !includes_->Open(isSystem, file, fileName, fileData, &text, &display, &data)) {
      diag_.Error(where, kErrIncludeFailed, "cannot open include file '" + file + "'");
      return;
    }
    // The display name the opener returns is used in messages and becomes the parent name for this
    // file's own includes.
    ProcessFile(text, display, data, depth + 1);
  } else if (name == "error") {
    diag_.Error(where, kErrUserError, "#error " + rest);
  } else if (name == "pragma" || name == "line" || name.empty()) {
    // #pragma has no meaning to the assembler; a lone '#' is a null directive.
  } else {
    diag_.Error(where, kErrUnknownDirective, "unknown preprocessor directive '#" + name + "'");
  }
}

void Preprocessor::Define(const std::string& rest, SourceLocation where) {
  size_t e = 0;
  while (e < rest.size() && IsIdentChar(rest[e])) ++e;
  if (e == 0 || !IsIdentStart(rest[0])) {
    diag_.Error(where, kErrBadDirective, "#define needs a macro name");
    return;
  }
  std::string name = rest.substr(0, e);
  Macro m;
  size_t p = e;
  // The '(' must follow the name directly. "#define F (x)" is object-like, with body "(x)". "F()"
  // declares zero parameters, and an empty name after a comma is an error.
  if (p < rest.size() && rest[p] == '(') {  // '(' right after the name: a function-like macro
    m.functionLike = true;
    ++p;
    for (;;) {
      while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
      if (p < rest.size() && rest[p] == ')' && m.params.empty()) {
        ++p;
        break;
      }
      size_t s = p;
      while (p < rest.size() && IsIdentChar(rest[p])) ++p;
      if (s == p || !IsIdentStart(rest[s])) {
        diag_.Error(where, kErrBadDirective, "bad parameter list in #define " + name);
        return;
      }
      m.params.push_back(rest.substr(s, p - s));
      while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
      if (p < rest.size() && rest[p] == ',') {
        ++p;
        continue;
      }
      if (p < rest.size() && rest[p] == ')') {
        ++p;
        break;
      }
      diag_.Error(where, kErrBadDirective, "bad parameter list in #define " + name);
      return;
    }
  }
  m.body = Trim(std::string_view(rest).substr(p));
  // Object-like bodies are pasted once, at definition. Function-like bodies are pasted after their
  // arguments are substituted.
  if (!m.functionLike) m.body = PasteTokens(m.body);
  auto it = macros_.find(name);
  // Only a different redefinition draws the warning. An identical one, or one after #undef, is
  // silent, and either way the new definition replaces the old.
  if (it != macros_.end() &&
      (it->second.body != m.body || it->second.params != m.params ||
       it->second.functionLike != m.functionLike))
    diag_.Warning(where, kWarnMacroRedefined, "macro '" + name + "' redefined");
  macros_[name] = std::move(m);
}

std::string Preprocessor::ExpandLine(const std::string& line, SourceLocation where) {
  ExpandState st;
  st.budget = line.size() + kMaxExpandedLine;  // the growth is bounded, not the line itself
  std::set<std::string> disabled;
  std::string out;
  Expand(line, disabled, 0, st, out);
  // On overflow the line becomes empty, so ProcessFile drops it. On an argument error the partial
  // output is kept, with the macro name left unexpanded.
  if (st.overflow) {
    diag_.Error(where, kErrMacroTooLong, "macro expansion too long or too deep");
    return std::string();
  }
  if (st.argumentError)
    diag_.Error(where, kErrMacroArguments, "wrong macro arguments (missing ')' or count)");
  return out;
}

// disabled holds the macros being expanded right now, which stops self-reference. "#define A A+1"
// expands A to "A+1" and stops there. depth counts nested bodies and arguments.
void Preprocessor::Expand(std::string_view text, std::set<std::string>& disabled, int depth,
                          ExpandState& st, std::string& out) {
  if (depth > kMaxExpansionDepth) {
    st.overflow = true;
    return;
  }
  size_t i = 0;
  while (i < text.size() && !st.overflow) {
    char c = text[i];
    // Number tokens are copied whole, so "1e3", "1e-3", "0x1f" and ".5" are never searched for
    // macro names. Swizzles are identifiers, though, so in "r0.x" the "x" would be replaced if a
    // macro named x existed.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      // A number (with exponent or suffix) is one token: "1e3" holds no identifier "e3".
      size_t s = i;
      ++i;
      while (i < text.size() && (IsIdentChar(text[i]) || text[i] == '.' ||
                                 ((text[i] == '+' || text[i] == '-') &&
                                  (text[i - 1] == 'e' || text[i - 1] == 'E'))))
        ++i;
      out.append(text.substr(s, i - s));
    } else if (IsIdentStart(c)) {
      size_t s = i;
      while (i < text.size() && IsIdentChar(text[i])) ++i;
      std::string id(text.substr(s, i - s));
      auto it = macros_.find(id);
      if (it == macros_.end() || disabled.count(id)) {
        out += id;
      } else if (!it->second.functionLike) {
        disabled.insert(id);
        Expand(it->second.body, disabled, depth + 1, st, out);
        disabled.erase(id);
      } else {
        // Function-like: only a name followed by '(' is a call.
        size_t p = i;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        // A function-like name not followed by '(' is copied as it is, and scanning resumes after
        // the name.
        if (p >= text.size() || text[p] != '(') {
          out += id;
          continue;
        }
        ++p;
        std::vector<std::string> args(1);
        int level = 0;
        bool closed = false;
        // Only parentheses nest here: "F(a,(b,c))" gives the arguments "a" and "(b,c)", while
        // commas inside brackets still split arguments.
        for (; p < text.size(); ++p) {
          char a = text[p];
          if (a == '(') ++level;
          if (a == ')') {
            if (level == 0) {
              closed = true;
              ++p;
              break;
            }
            --level;
          }
          if (a == ',' && level == 0)
            args.emplace_back();
          else
            args.back() += a;
        }
        const Macro& m = it->second;
        // "F()" and "F( )" pass zero arguments to a zero-parameter macro; for any other macro they
        // count as one empty argument.
        if (args.size() == 1 && Trim(args[0]).empty() && m.params.empty()) args.clear();
        // i is not advanced on error, so the argument text after the name is scanned again as
        // ordinary text.
        if (!closed || args.size() != m.params.size()) {
          st.argumentError = true;
          out += id;
          continue;
        }
        i = p;
        // Substitute each parameter, expanded in the caller's context, into the body.
        std::string body;
        const std::string& b = m.body;
        for (size_t k = 0; k < b.size();) {
          if (IsIdentStart(b[k])) {
            size_t ks = k;
            while (k < b.size() && IsIdentChar(b[k])) ++k;
            std::string word = b.substr(ks, k - ks);
            size_t n = 0;
            while (n < m.params.size() && m.params[n] != word) ++n;
            if (n < m.params.size()) {
              std::string expandedArg;
              // Each occurrence of a parameter is replaced by its argument, expanded again every
              // time. This happens before the macro's own name is disabled, so "F(F(1))" expands
              // the inner call too, and arguments next to "##" are expanded before pasting.
              Expand(Trim(args[n]), disabled, depth + 1, st, expandedArg);
              body += expandedArg;
            } else {
              body += word;
            }
          } else {
            body += b[k++];
          }
          if (body.size() > kMaxExpandedLine) {
            st.overflow = true;
            return;
          }
        }
        // The substituted and pasted body is rescanned with the macro disabled, so macros it names
        // are expanded too.
        disabled.insert(id);
        Expand(PasteTokens(body), disabled, depth + 1, st, out);
        disabled.erase(id);
      }
    } else {
      out += c;
      ++i;
    }
    // The budget check covers the output gathered so far. Its limit is the top line's length plus
    // kMaxExpandedLine.
    if (out.size() > st.budget) st.overflow = true;
  }
}

// ---- #if expressions: integers, defined(), C operators with C precedence --------------------

class ExpressionParser {
 public:
  explicit ExpressionParser(std::string_view text) : text_(text) {}

  // The whole text must be consumed, so "1 2" fails, and a function-like macro left as "F(1)"
  // fails after F counts as 0.
  bool Parse(int64_t* pValue) {
    int64_t v = Conditional();
    Skip();
    if (pos_ != text_.size()) ok_ = false;
    *pValue = v;
    return ok_;
  }

 private:
  // Counts nesting (parentheses, unary operators, ?:) on the way down; past the limit the
  // expression is refused and parsing stops.
  struct DepthGuard {
    ExpressionParser* p;
    bool ok;
    // Once the limit is passed, pos_ jumps to the end so that every pending level returns at once,
    // and ok_ makes Parse fail.
    explicit DepthGuard(ExpressionParser* parser) : p(parser), ok(++p->depth_ <= kMaxExpressionDepth) {
      if (!ok) {
        p->ok_ = false;
        p->pos_ = p->text_.size();
      }
    }
    ~DepthGuard() { --p->depth_; }
  };

  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Skip runs first, so leading spaces are passed even when the operator is not found. Example:
  // looking for "<" in "a << 2" fails, which leaves "<<" for the shift level.
  bool Accept(std::string_view op) {
    Skip();
    if (text_.substr(pos_, op.size()) != op) return false;
    // Do not take "<" out of "<<" or "<=", "&" out of "&&", and so on.
    if (op.size() == 1 && pos_ + 1 < text_.size()) {
      char n = text_[pos_ + 1];
      if ((op == "<" || op == ">") && (n == op[0] || n == '=')) return false;
      if ((op == "&" || op == "|") && n == op[0]) return false;
      if ((op == "!" || op == "=") && n == '=') return false;
    }
    pos_ += op.size();
    return true;
  }
  // "?:" is right-associative, and both branches are parsed and evaluated. Like "&&" and "||"
  // below, it does not short-circuit, so "0 ? 1/0 : 2" and "0 && 1/0" make the expression invalid.
  int64_t Conditional() {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    int64_t c = Binary(0);
    if (Accept("?")) {
      int64_t a = Conditional();
      if (!Accept(":")) ok_ = false;
      int64_t b = Conditional();
      return c ? a : b;
    }
    return c;
  }
  // Binary operators by precedence level, lowest first.
  int64_t Binary(int level) {
    // One recursion step per level, left-associative within a level: "1 - 2 - 3" is -4.
    // Comparisons and logical operators yield 0 or 1.
    static const std::vector<std::vector<std::string_view>> kLevels = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == static_cast<int>(kLevels.size())) return Unary();
    int64_t left = Binary(level + 1);
    for (;;) {
      std::string_view found;
      for (std::string_view op : kLevels[level])
        if (Accept(op)) {
          found = op;
          break;
        }
      if (found.empty()) return left;
      int64_t right = Binary(level + 1);
      // Addition, subtraction, multiplication and left shift are done on unsigned values, so they
      // wrap modulo 2^64 instead of overflowing. Shift counts are masked, so "1 << 64" is 1.
      uint64_t ul = static_cast<uint64_t>(left), ur = static_cast<uint64_t>(right);
      if (found == "||") left = left || right;
      else if (found == "&&") left = left && right;
      else if (found == "|") left = left | right;
      else if (found == "^") left = left ^ right;
      else if (found == "&") left = left & right;
      else if (found == "==") left = left == right;
      else if (found == "!=") left = left != right;
      else if (found == "<=") left = left <= right;
      else if (found == ">=") left = left >= right;
      else if (found == "<") left = left < right;
      else if (found == ">") left = left > right;
      else if (found == "<<") left = static_cast<int64_t>(ul << (ur & 63));
      else if (found == ">>") left = left >> (ur & 63);
      else if (found == "+") left = static_cast<int64_t>(ul + ur);
      else if (found == "-") left = static_cast<int64_t>(ul - ur);
      else if (found == "*") left = static_cast<int64_t>(ul * ur);
      else {
        // Dividing by zero, or INT64_MIN by -1, makes the whole #if expression invalid rather than
        // producing a value.
        if (right == 0 || (left == INT64_MIN && right == -1)) {
          ok_ = false;
          return 0;
        }
        left = found == "/" ? left / right : left % right;
      }
    }
  }
  int64_t Unary() {
    DepthGuard guard(this);
    if (!guard.ok) return 0;
    if (Accept("!")) return !Unary();
    if (Accept("~")) return ~Unary();
    // Negation also goes through unsigned arithmetic, so negating INT64_MIN wraps back to
    // INT64_MIN.
    if (Accept("-")) return static_cast<int64_t>(0 - static_cast<uint64_t>(Unary()));
    if (Accept("+")) return Unary();
    if (Accept("(")) {
      int64_t v = Conditional();
      if (!Accept(")")) ok_ = false;
      return v;
    }
    Skip();
    if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      uint64_t v = 0;
      int base = 10;
      // A leading 0 means octal, so "09" stops at '9', and the leftover digit makes Parse fail.
      // "0x" with no digits fails. Values wrap modulo 2^64, and those from 2^63 up come out
      // negative.
      if (text_[pos_] == '0' && pos_ + 1 < text_.size() &&
          (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
        base = 16;
        pos_ += 2;
      } else if (text_[pos_] == '0') {
        base = 8;
      }
      size_t digits = 0;
      while (pos_ < text_.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                            : 99;
        if (d >= base) break;
        v = v * base + d;
        ++pos_;
        ++digits;
      }
      if (base == 16 && digits == 0) ok_ = false;
      // C integer suffixes such as "u" or "UL" are skipped.
      while (pos_ < text_.size() && (text_[pos_] == 'u' || text_[pos_] == 'U' ||
                                     text_[pos_] == 'l' || text_[pos_] == 'L'))
        ++pos_;
      return static_cast<int64_t>(v);
    }
    if (pos_ < text_.size() && IsIdentStart(text_[pos_])) {
      // An identifier left after macro expansion counts as 0, as in C.
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      return 0;
    }
    ok_ = false;
    return 0;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool ok_ = true;
  int depth_ = 0;
};

// Errors leave the branch not taken. "defined" is turned into " 1 " or " 0 ", with spaces so the
// result cannot merge with a neighbouring token, and the rest is then macro-expanded.
bool Preprocessor::EvaluateCondition(const std::string& expr, SourceLocation where) {
  // Replace "defined X" and "defined(X)" before expansion, so that X itself is not expanded.
  std::string resolved;
  for (size_t i = 0; i < expr.size();) {
    if (IsIdentStart(expr[i])) {
      size_t s = i;
      while (i < expr.size() && IsIdentChar(expr[i])) ++i;
      std::string word = expr.substr(s, i - s);
      if (word != "defined") {
        resolved += word;
        continue;
      }
      size_t p = i;
      while (p < expr.size() && std::isspace(static_cast<unsigned char>(expr[p]))) ++p;
      bool paren = p < expr.size() && expr[p] == '(';
      if (paren) ++p;
      while (p < expr.size() && std::isspace(static_cast<unsigned char>(expr[p]))) ++p;
      size_t ns = p;
      while (p < expr.size() && IsIdentChar(expr[p])) ++p;
      std::string name = expr.substr(ns, p - ns);
      while (p < expr.size() && std::isspace(static_cast<unsigned char>(expr[p]))) ++p;
      // "defined" with no name, or "defined(X" without its ')', stops the evaluation with one
      // error.
      if (name.empty() || (paren && (p >= expr.size() || expr[p] != ')'))) {
        diag_.Error(where, kErrBadExpression, "bad use of 'defined' in #if");
        return false;
      }
      if (paren) ++p;
      i = p;
      resolved += macros_.count(name) ? " 1 " : " 0 ";
    } else {
      resolved += expr[i++];
    }
  }
  std::string expanded = ExpandLine(resolved, where);
  int64_t value = 0;
  // An empty expression is an error. An expansion that overflowed comes back empty, so it draws
  // this error too, after the too-long error.
  if (Trim(expanded).empty() || !ExpressionParser(expanded).Parse(&value)) {
    // Quote a long expression only in part: the message is for a reader.
    constexpr size_t kMaxQuoted = 80;
    std::string quoted = expr.size() > kMaxQuoted ? expr.substr(0, kMaxQuoted) + "..." : expr;
    diag_.Error(where, kErrBadExpression, "invalid #if expression '" + quoted + "'");
    return false;
  }
  return value != 0;
}

}  // namespace

// The main file starts at depth 0 with null data. Every output line and file name goes into out,
// and every message into diagnostics.
void Preprocess(std::string_view text, const std::string& name, const MacroList& defines,
                IncludeOpener* includes, Diagnostics& diagnostics, PreprocessedSource& out) {
  Preprocessor pp(defines, includes, diagnostics, out);
  pp.ProcessFile(text, name, nullptr, 0);
}

}  // namespace d3dxasm
