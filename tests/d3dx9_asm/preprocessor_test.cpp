// The preprocessor in front of the assembler: macros, conditionals, includes, line numbers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "assembler.h"

namespace {

// Include files from a map, remembering what was asked.
class MapIncludes final : public d3dxasm::IncludeOpener {
 public:
  // Keys are the names exactly as an #include asks for them; each value is the text handed back
  // for that name.
  std::map<std::string, std::string> files;
  // Each Open call appends one entry, including calls for names that are not in the map, so a test
  // can check both the form and the order of the requests.
  std::vector<std::string> requests;
  bool Open(bool isSystem, const std::string& name, const std::string&, const void*,
            std::string* pText, std::string* pDisplayName, const void** pData) override {
    // A leading "<" or "\"" records whether the directive used the angle-bracket or the quoted
    // form, so "<sys.inc" and "\"sys.inc" stay distinct.
    requests.push_back((isSystem ? "<" : "\"") + name);
    auto it = files.find(name);
    // An unknown name returns false, which the tests expect to surface as error X1506 at the line
    // of the #include.
    if (it == files.end()) return false;
    *pText = it->second;
    *pDisplayName = name;
    *pData = &it->second;
    // pData points at the string stored in the map, so it stays valid only while that entry is
    // kept.
    return true;
  }
};

// What reaches the assembler is under test here, not whether the device would take the program
// (many of these read undeclared inputs), so the device's validation is skipped.
d3dxasm::AssemblyResult Preprocessed(const std::string& src, const d3dxasm::MacroList& macros = {},
                            d3dxasm::IncludeOpener* includes = nullptr) {
  // "memory" is the name that messages give the top-level source, as in "memory(7): error ...".
  return d3dxasm::AssembleSource(src, "memory", macros, includes, d3dxasm::kFlagSkipValidation);
}

// The same program written plainly; a preprocessed source must produce exactly these tokens.
std::vector<uint32_t> Plain(const std::string& src) {
  // Plain uses EXPECT rather than ASSERT because an ASSERT cannot return from a function that
  // returns a value.
  d3dxasm::AssemblyResult r = Preprocessed(src);
  EXPECT_TRUE(r.succeeded) << r.messages;
  return r.tokens;
}

TEST(Preprocessor, ObjectAndFunctionMacrosExpand) {
  // Traced expansion: MADD(OUT, v0, c[BASE], CONST(5)) becomes "mad r1, v0, c[4], c5", with ##
  // pasting c and 5 into c5. TEX pastes oT and 1 into oT1.
  auto r = Preprocessed(
      "#define OUT r1\n"
      "#define MADD(d, a, b, c) mad d, a, b, c\n"
      "#define BASE 4\n"
      "#define CONST(n) c ## n\n"
      "#define TEX oT ## 1\n"
      "vs_1_1\n"
      "MADD(OUT, v0, c[BASE], CONST(5))\n"
      "mov oPos, OUT\n"
      "mov TEX, v0\n");
  ASSERT_TRUE(r.succeeded) << r.messages;
  EXPECT_EQ(r.tokens, Plain("vs_1_1\nmad r1, v0, c4, c5\nmov oPos, r1\nmov oT1, v0\n"));
}

// The same source is checked against four caller macro sets, each selecting a different branch.
TEST(Preprocessor, CallerMacrosAndConditionals) {
  const std::string src =
      "vs_1_1\n"
      "#if defined(FOG) && LEVEL * 2 > 5\n"
      "mov oFog, v0.x\n"
      "#elif LEVEL == 1\n"
      "mov oD0, v0\n"
      "#else\n"
      "mov oD1, v0\n"
      "#endif\n"
      "#ifndef FOG\n"
      "mov oT0, v0\n"
      "#endif\n";
  // With FOG defined and LEVEL 3, 3 * 2 = 6 > 5, so the first branch is taken. The #ifndef FOG
  // block drops out.
  EXPECT_EQ(Preprocessed(src, {{"FOG", ""}, {"LEVEL", "3"}}).tokens,
            Plain("vs_1_1\nmov oFog, v0.x\n"));
  // With FOG undefined, the && fails and LEVEL == 1 selects oD0. The #ifndef block also adds oT0.
  EXPECT_EQ(Preprocessed(src, {{"LEVEL", "1"}}).tokens, Plain("vs_1_1\nmov oD0, v0\nmov oT0, v0\n"));
  // The hex literal 0x1 equals 1, so 1 * 2 = 2 fails the first test and the #elif selects oD0.
  EXPECT_EQ(Preprocessed(src, {{"FOG", ""}, {"LEVEL", "0x1"}}).tokens,
            Plain("vs_1_1\nmov oD0, v0\n"));
  EXPECT_EQ(Preprocessed(src, {{"FOG", ""}}).tokens, Plain("vs_1_1\nmov oD1, v0\n"));  // LEVEL -> 0
}

TEST(Preprocessor, UndefAndNestedInactiveRegions) {
  // The #error sits in a nested #if inside an inactive #ifdef. It must never fire, yet its
  // #if/#endif must still pair up so that the #else matches the #ifdef.
  auto r = Preprocessed(
      "#define A\n"
      "#undef A\n"
      "vs_1_1\n"
      "#ifdef A\n"
      "#if 1\n"
      "#error never\n"
      "#endif\n"
      "#else\n"
      "mov oPos, v0\n"
      "#endif\n");
  ASSERT_TRUE(r.succeeded) << r.messages;
  EXPECT_EQ(r.tokens, Plain("vs_1_1\nmov oPos, v0\n"));
}

TEST(Preprocessor, LineNumbersSurviveCommentsContinuationsAndIncludes) {
  MapIncludes inc;
  inc.files["common.inc"] = "mov r0, v0\nbad r0\n";
  auto r = Preprocessed(
      "vs_1_1\n"
      "/* two\n"
      "   lines */\n"
      "mov r0, \\\n"
      "  v0\n"
      "#include \"common.inc\"\n"
      "nope\n",
      {}, &inc);
  EXPECT_FALSE(r.succeeded);
  EXPECT_EQ(r.messages,
            "common.inc(2): error X5003: unknown instruction 'bad'\n"
            "memory(7): error X5003: unknown instruction 'nope'\n");
  EXPECT_EQ(inc.requests, std::vector<std::string>{"\"common.inc"});
}

TEST(Preprocessor, IncludeFormsAndFailures) {
  MapIncludes inc;
  inc.files["sys.inc"] = "mov oPos, v0\n";
  auto ok = Preprocessed("vs_1_1\n#include <sys.inc>\n", {}, &inc);
  ASSERT_TRUE(ok.succeeded) << ok.messages;
  EXPECT_EQ(inc.requests.back(), "<sys.inc");
  inc.files["self.inc"] = "#include \"self.inc\"\n";
  // self.inc includes itself, so the include must be stopped with error X1507 rather than repeated
  // without end.
  auto loop = Preprocessed("vs_1_1\n#include \"self.inc\"\n", {}, &inc);
  EXPECT_NE(loop.messages.find("error X1507"), std::string::npos) << loop.messages;
  auto missing = Preprocessed("vs_1_1\n#include \"gone.inc\"\n", {}, &inc);
  // A missing file is reported at the #include line of the file that asked for it.
  EXPECT_EQ(missing.messages, "memory(2): error X1506: cannot open include file 'gone.inc'\n");
}

struct DirectiveError {
  const char* name;
  const char* source;
  const char* expected;
};

// Each case gives a source and only the start of the first expected message. The rest of the text
// is not compared.
const DirectiveError kDirectiveErrors[] = {
    {"unterminated_if", "#if 1\nvs_1_1\n", "memory(1): error X1504:"},
    {"stray_endif", "vs_1_1\n#endif\n", "memory(2): error X1503:"},
    {"else_after_else", "#if 0\n#else\n#else\n#endif\nvs_1_1\n", "memory(3): error X1503:"},
    {"unknown_directive", "vs_1_1\n#frobnicate\n", "memory(2): error X1501:"},
    {"user_error", "vs_1_1\n#error stop here\n", "memory(2): error X1508: #error stop here"},
    {"bad_expression", "#if 1 +\n#endif\nvs_1_1\n", "memory(1): error X1505:"},
    {"division_by_zero", "#if 1 / 0\n#endif\nvs_1_1\n", "memory(1): error X1505:"},
    {"define_without_name", "#define\nvs_1_1\n", "memory(1): error X1502:"},
    {"unterminated_comment", "vs_1_1\n/* open\n", "memory(2): error X1509:"},
    {"macro_argument_count", "#define F(a, b) a\nvs_1_1\nmov r0, F(v0)\n",
     "memory(3): error X1511:"},
};

class DirectiveErrorTest : public ::testing::TestWithParam<DirectiveError> {};

TEST_P(DirectiveErrorTest, Reported) {
  const DirectiveError& c = GetParam();
  auto r = Preprocessed(c.source);
  EXPECT_FALSE(r.succeeded);
  // rfind(prefix, 0) == 0 holds only when messages begins with the expected text.
  EXPECT_EQ(r.messages.rfind(c.expected, 0), 0u) << r.messages;
}

// The name generator turns each case's name into the test's suffix, so those names must be unique
// and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, DirectiveErrorTest, ::testing::ValuesIn(kDirectiveErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Preprocessor, RedefinitionWarnsButSucceeds) {
  // The second definition replaces the first, so R becomes r1, and the redefinition is only a
  // warning.
  auto r = Preprocessed("#define R r0\n#define R r1\nvs_1_1\nmov R, v0\n");
  ASSERT_TRUE(r.succeeded);
  EXPECT_EQ(r.messages, "memory(2): warning X1519: macro 'R' redefined\n");
  EXPECT_EQ(r.tokens, Plain("vs_1_1\nmov r1, v0\n"));
}

// Self-reference stops, and exponential expansion is cut off with an error instead of eating
// memory.
TEST(Preprocessor, RecursiveAndExplosiveMacrosAreBounded) {
  // X expands to X once and then stops, so the leftover name reaches the assembler as a register,
  // which is reported in lowercase as 'x'.
  auto self = Preprocessed("#define X X\nvs_1_1\nmov X, v0\n");
  EXPECT_FALSE(self.succeeded);
  EXPECT_NE(self.messages.find("memory(3): error X5006: invalid register 'x'"), std::string::npos)
      << self.messages;
  // Each A_i expands to two copies of A_(i-1), so A40 would become 2^40 copies of r0. The
  // expansion limit must report error X1510 first.
  std::string bomb = "#define A0 r0\n";
  for (int i = 1; i <= 40; ++i)
    bomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
            std::to_string(i - 1) + "\n";
  bomb += "vs_1_1\nmov A40, v0\n";
  auto r = Preprocessed(bomb);
  EXPECT_FALSE(r.succeeded);
  EXPECT_NE(r.messages.find("error X1510"), std::string::npos) << r.messages;
}

// Deeply nested #if expressions are refused, not recursed into until the stack runs out.
TEST(Preprocessor, DeepExpressionsAreRefused) {
  const int kDepth = 100000;
  for (const std::string& expr : {std::string(kDepth, '(') + "1" + std::string(kDepth, ')'),
                                  std::string(kDepth, '!') + "0",
                                  [] {
                                    std::string e;
                                    for (int i = 0; i < kDepth; ++i) e += "1?";
                                    // "1?1?…1" followed by 100000 colons forms 100000 nested
                                    // conditional expressions.
                                    return e + "1" + std::string(kDepth, ':') ;
                                  }()}) {
    auto r = Preprocessed("#if " + expr + "\n#endif\nvs_1_1\n");
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.messages.rfind("memory(1): error X1505:", 0), 0u);
  }
}

}  // namespace
