// preprocessor.h - the C-like preprocessor in front of the shader assembler.
//
// In: the source text with its display name, the caller's macros and a way to open #include
// files. Out: the logical lines that survive conditional compilation, comments (";", "//" and
// "/* */") removed and macros (object-like and function-like, with "##" pasting) expanded, each
// with the file and line it came from. Problems go to the Diagnostics; the preprocessor always
// finishes, so that the assembler can report errors in the lines that did come through.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics.h"

namespace d3dxasm {

struct SourceLine {
  std::string text;  // never empty or blank
  SourceLocation where;
};

struct PreprocessedSource {
  std::deque<std::string> fileNames;  // owns the names that SourceLocation points to
  std::vector<SourceLine> lines;
};

// Opens the files that #include names. `isSystem` is true for <name>, false for "name".
// `parentName` and `parentData` identify the including file (parentData is null for the
// top-level source, otherwise what Open returned as *pData for the parent). Returns false when
// the file cannot be had.
class IncludeOpener {
 public:
  virtual bool Open(bool isSystem, const std::string& name, const std::string& parentName,
                    const void* parentData, std::string* pText, std::string* pDisplayName,
                    const void** pData) = 0;

 protected:
  ~IncludeOpener() = default;
};

using MacroList = std::vector<std::pair<std::string, std::string>>;

// Runs the preprocessor over `text`. `includes` may be null: every #include then fails.
void Preprocess(std::string_view text, const std::string& name, const MacroList& defines,
                IncludeOpener* includes, Diagnostics& diagnostics, PreprocessedSource& out);

}  // namespace d3dxasm
