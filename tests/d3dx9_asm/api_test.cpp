// D3DXAssembleShader and D3DXAssembleShaderFromFile: buffers, results, include handlers, files.
#include <d3dx9shader.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_files.h"

namespace {

// The code expected when the file-name pointer is null; compared against in
// IncludeHandlerOpensTheMainFile.
constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x8876086C);

std::string Text(ID3DXBuffer* b) {
  // Copies exactly GetBufferSize bytes, so a terminating NUL in the buffer stays in the string.
  // That is why expected messages end in '\0'.
  return std::string(static_cast<const char*>(b->GetBufferPointer()), b->GetBufferSize());
}

std::vector<DWORD> Tokens(ID3DXBuffer* b) {
  // Integer division drops any trailing partial DWORD; only whole tokens are copied.
  std::vector<DWORD> t(b->GetBufferSize() / sizeof(DWORD));
  std::memcpy(t.data(), b->GetBufferPointer(), t.size() * sizeof(DWORD));
  return t;
}

TEST(AssembleShader, SuccessGivesTokensAndNoMessages) {
  const char src[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
  ID3DXBuffer* code = nullptr;
  // A non-null sentinel, so the later null check proves the call wrote null rather than leaving
  // the pointer alone.
  ID3DXBuffer* msgs = reinterpret_cast<ID3DXBuffer*>(1);  // must be overwritten
  ASSERT_EQ(D3DXAssembleShader(src, sizeof src - 1, nullptr, nullptr, 0, &code, &msgs), S_OK);
  EXPECT_EQ(msgs, nullptr);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(Tokens(code), (std::vector<DWORD>{0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                               0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF}));
  // A release count of 0 shows that the caller received the only reference.
  EXPECT_EQ(code->Release(), 0u);
}

TEST(AssembleShader, FailureGivesZeroTerminatedMessagesAndNoCode) {
  const char src[] = "ps_2_0\nmov oC0, r0\nfoo\n";
  ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
  ID3DXBuffer* msgs = nullptr;
  EXPECT_EQ(D3DXAssembleShader(src, sizeof src - 1, nullptr, nullptr, 0, &code, &msgs),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(msgs, nullptr);
  std::string text = Text(msgs);
  EXPECT_EQ(text, std::string("memory(3): error X5003: unknown instruction 'foo'\n") + '\0');
  msgs->Release();
}

TEST(AssembleShader, WarningsComeWithSuccess) {
  const char src[] = "#define A 1\n#define A 2\nvs_1_1\ndcl_position v0\nmov oPos, v0\n";
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* msgs = nullptr;
  ASSERT_EQ(D3DXAssembleShader(src, sizeof src - 1, nullptr, nullptr, 0, &code, &msgs), S_OK);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(msgs, nullptr);
  EXPECT_NE(Text(msgs).find("memory(2): warning X1519"), std::string::npos);
  code->Release();
  msgs->Release();
}

TEST(AssembleShader, LengthLimitsTheSourceAndNullOutputsAreAllowed) {
  // Only the first line counts: the rest lies past SrcDataLen.
  const char src[] = "vs_1_1\nthis is not assembly";
  // A length of 7 covers exactly "vs_1_1\n", so the invalid second line is never seen. The full
  // length includes it and fails.
  EXPECT_EQ(D3DXAssembleShader(src, 7, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(D3DXAssembleShader(src, sizeof src - 1, nullptr, nullptr, 0, nullptr, nullptr),
            D3DXERR_INVALIDDATA);
  ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
  // A null source with zero length fails and still clears the code pointer, even when no message
  // buffer is requested.
  EXPECT_EQ(D3DXAssembleShader(nullptr, 0, nullptr, nullptr, 0, &code, nullptr),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
}

TEST(AssembleShader, DefinesReachTheSource) {
  const char src[] = "vs_1_1\ndcl_position INPUT\nmov oPos, INPUT\n";
  // The array ends with the {nullptr, nullptr} entry. UNUSED has a null definition and must be
  // accepted.
  D3DXMACRO defines[] = {{"INPUT", "v3"}, {"UNUSED", nullptr}, {nullptr, nullptr}};
  ID3DXBuffer* code = nullptr;
  ASSERT_EQ(D3DXAssembleShader(src, sizeof src - 1, defines, nullptr, 0, &code, nullptr), S_OK);
  // The same program as the first test with v3 in place of v0, so word 6 must differ from the
  // 0x90E40000 expected there.
  EXPECT_EQ(Tokens(code)[6], 0x90E40003u);
  code->Release();
}

// Serves two files; the nested one must be opened with its parent's data, and every Open must
// be matched by one Close.
class TwoFileInclude final : public ID3DXInclude {
 public:
  // outer includes inner, so a single #include of outer.inc triggers two Opens.
  std::string outer = "#include \"inner.inc\"\nmov oD0, v1\n";
  std::string inner = "mov oPos, v0\n";
  std::vector<const void*> parents;
  int opens = 0, closes = 0;
  HRESULT STDMETHODCALLTYPE Open(D3DXINCLUDE_TYPE, LPCSTR name, LPCVOID parent, LPCVOID* data,
                                 UINT* bytes) override {
    // Only these two names are served; any other name gets E_FAIL.
    const std::string* file = std::string(name) == "outer.inc"   ? &outer
                              : std::string(name) == "inner.inc" ? &inner
                                                                 : nullptr;
    if (!file) return E_FAIL;
    parents.push_back(parent);
    ++opens;
    *data = file->data();
    *bytes = static_cast<UINT>(file->size());
    return S_OK;
  }
  // Counts calls without checking which data is closed; the test only compares the totals.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID) override {
    ++closes;
    return S_OK;
  }
};

TEST(AssembleShader, IncludeHandlerGetsParentDataAndClosesEveryFile) {
  TwoFileInclude handler;
  const char src[] = "vs_1_1\ndcl_position v0\ndcl_color v1\n#include \"outer.inc\"\n";
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* msgs = nullptr;
  ASSERT_EQ(D3DXAssembleShader(src, sizeof src - 1, nullptr, &handler, 0, &code, &msgs), S_OK);
  // Inner's mov comes before outer's mov oD0, because the nested include expands at its position
  // inside outer.
  EXPECT_EQ(Tokens(code), (std::vector<DWORD>{0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
                                               0x0000001F, 0x8000000A, 0x900F0001,
                                               0x00000001, 0xC00F0000, 0x90E40000,
                                               0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF}));
  ASSERT_EQ(handler.parents.size(), 2u);
  // The top-level include comes from memory source, so its parent is null. inner's parent is the
  // exact pointer handed out for outer.
  EXPECT_EQ(handler.parents[0], nullptr);
  EXPECT_EQ(handler.parents[1], handler.outer.data());
  EXPECT_EQ(handler.closes, handler.opens);
  code->Release();
}

class AssembleFromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name combines the random seed and the test name, so concurrent runs and different tests
    // use separate directories. TearDown removes each one.
    dir_ = std::filesystem::temp_directory_path() /
           ("d3dx9_asm_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path p = dir_ / name;
    // Binary mode keeps the newlines exactly as written, so line numbers in messages match.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path dir_;
};

TEST_F(AssembleFromFile, IncludesBesideTheFileAndNamesFilesInMessages) {
  Write("light.inc", "mov oD0, v1\nbroken\n");
  std::string path = Write("main.vsh", "vs_1_1\n#include \"light.inc\"\nmov oPos, v0\n");
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* msgs = nullptr;
  EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &msgs),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(msgs, nullptr);
  // The include is found beside the main file, and the message uses its path in generic form with
  // forward slashes.
  std::string includePath = (dir_ / "light.inc").generic_string();
  EXPECT_EQ(Text(msgs), includePath + "(2): error X5003: unknown instruction 'broken'\n" + '\0');
  msgs->Release();
}

TEST_F(AssembleFromFile, MissingFileFailsWithAMessage) {
  std::string path = (dir_ / "absent.vsh").string();
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* msgs = nullptr;
  EXPECT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &msgs),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(code, nullptr);
  ASSERT_NE(msgs, nullptr);
  EXPECT_EQ(Text(msgs).rfind(path + "(1): error", 0), 0u);
  msgs->Release();
}

// Where the program cannot write error.txt its launcher sets TESSALOON_SHADER_MESSAGES=stderr:
// the messages of a failed assembly (source errors, a file that cannot be read) are then printed
// too, and never those of a success or without the variable.
TEST_F(AssembleFromFile, FailureMessagesGoToStderrWhenAsked) {
  std::string broken = Write("broken.vsh", "vs_1_1\nbogus r0\n");
  std::string fine =
      Write("fine.vsh", "#define A 1\n#define A 2\nvs_1_1\ndcl_position v0\nmov oPos, v0\n");
  std::string absent = (dir_ / "absent.vsh").string();
  struct Case {
    std::string file;
    const char* variable;  // nullptr: unset
    std::string printed;   // expected on stderr
  } cases[] = {
      {broken, "stderr", broken + "(2): error X5003: unknown instruction 'bogus'\n"},
      {absent, "stderr", absent + "(1): error X"},
      {fine, "stderr", ""},
      {broken, nullptr, ""},
      {broken, "file", ""},
  };
  // Each case sets or clears the variable before the call, so earlier cases do not leak into later
  // ones.
  for (const Case& c : cases) {
    if (c.variable)
      setenv("TESSALOON_SHADER_MESSAGES", c.variable, 1);
    else
      unsetenv("TESSALOON_SHADER_MESSAGES");
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* msgs = nullptr;
    testing::internal::CaptureStderr();
    HRESULT hr = D3DXAssembleShaderFromFileA(c.file.c_str(), nullptr, nullptr, 0, &code, &msgs);
    std::string printed = testing::internal::GetCapturedStderr();
    if (c.printed.empty())
      EXPECT_EQ(printed, "") << c.file;
    else
      EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
    EXPECT_EQ(SUCCEEDED(hr), c.file == fine);
    if (msgs) {
      if (!c.printed.empty()) {
        // When something was printed, the message buffer must equal it plus the NUL, so the text
        // was printed exactly once.
        EXPECT_EQ(Text(msgs), printed + '\0') << "the same text, once";
      }
      msgs->Release();
    }
    if (code) code->Release();
  }
  // Cleared at the end so that later tests run without the variable.
  unsetenv("TESSALOON_SHADER_MESSAGES");
}

TEST_F(AssembleFromFile, WideNameReachesTheSameFile) {
  std::string path = Write("w.psh", "ps_1_1\nmov r0, v0\n");
  // Widens byte by byte, which matches the narrow path only when the path is ASCII.
  std::wstring wide(path.begin(), path.end());
  ID3DXBuffer* code = nullptr;
  ASSERT_EQ(D3DXAssembleShaderFromFileW(wide.c_str(), nullptr, nullptr, 0, &code, nullptr), S_OK);
  EXPECT_EQ(Tokens(code).front(), 0xFFFF0101u);
  code->Release();
}

// With an include handler the main file comes from the handler too, not from disk: the name
// needs no file behind it, and the handler's text wins over a file of the same name.
TEST_F(AssembleFromFile, IncludeHandlerOpensTheMainFile) {
  TwoFileInclude handler;
  handler.outer = "vs_1_1\ndcl_position v0\ndcl_color v1\n#include \"inner.inc\"\nmov oD0, v1\n";
  // The disk file holds text that would fail to assemble, so success for the bare name shows that
  // its content came from the handler.
  const std::string onDisk = Write("outer.inc", "this file must not be read\n");
  // First the bare name the handler knows, then the full path, which exists on disk but is unknown
  // to the handler.
  for (const std::string& name : {std::string("outer.inc"), onDisk}) {
    SCOPED_TRACE(name);
    handler.parents.clear();
    handler.opens = handler.closes = 0;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* msgs = nullptr;
    const HRESULT hr = D3DXAssembleShaderFromFileA(name.c_str(), nullptr, &handler, 0, &code, &msgs);
    if (name == onDisk) {
      // The handler knows no file by the full path, so it fails, although the file exists.
      EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
      EXPECT_EQ(code, nullptr);
      ASSERT_NE(msgs, nullptr);
      EXPECT_EQ(Text(msgs).rfind(name + "(1): error", 0), 0u) << Text(msgs);
      msgs->Release();
      continue;
    }
    ASSERT_EQ(hr, S_OK) << (msgs ? Text(msgs) : std::string());
    // 14 tokens, the same program that IncludeHandlerGetsParentDataAndClosesEveryFile assembles
    // from its memory source.
    EXPECT_EQ(Tokens(code).size(), 14u);
    ASSERT_EQ(handler.parents.size(), 2u);
    EXPECT_EQ(handler.parents[0], nullptr);  // the main file has no parent
    EXPECT_EQ(handler.closes, handler.opens);
    code->Release();
  }
  // A null file name is rejected with kInvalidCall even when a handler is given.
  EXPECT_EQ(D3DXAssembleShaderFromFileA(nullptr, nullptr, &handler, 0, nullptr, nullptr),
            kInvalidCall);
}

// The demo's own shaders, as the program loads them.
TEST(DemoShaders, BothAssemble) {
  struct {
    const char* file;
    DWORD versionPrefix;
  } shaders[] = {{TESSALOON_MEDIA_DIR "/tessaloon_shader.vsh", 0xFFFE0000},
                 {TESSALOON_MEDIA_DIR "/tessaloon_shader.psh", 0xFFFF0000}};
  for (const auto& s : shaders) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* msgs = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(s.file, nullptr, nullptr, 0, &code, &msgs);
    ASSERT_EQ(hr, S_OK) << (msgs ? Text(msgs) : std::string());
    std::vector<DWORD> t = Tokens(code);
    // Only the high half of the first token is compared, so any version of the expected shader
    // kind passes.
    EXPECT_EQ(t.front() & 0xFFFF0000u, s.versionPrefix) << s.file;
    // Every expected stream in this file ends with this word.
    EXPECT_EQ(t.back(), 0x0000FFFFu) << s.file;
    code->Release();
    if (msgs) msgs->Release();
  }
}

// A source file or #include that is not a regular file of sane size fails at once with its
// message: no waiting on a FIFO, no endless read of /dev/zero, no exception out of the call.
TEST(AssembleShaderFromFile, HostileSourcesAndIncludesFailWithAMessage) {
  hostile::HostileFiles files;
  for (const hostile::HostileFile& file : files.Files()) {
    SCOPED_TRACE(file.what);
    // The source itself, and a source beside it that includes it by its relative name.
    const std::string includer = file.path + ".psh";
    // Written beside the hostile file and naming it only by its file name, so the include is
    // resolved relative to the includer.
    std::ofstream(includer) << "ps_1_1\n#include \"" << std::filesystem::path(file.path).filename().string()
                            << "\"\nmov r0, v0\n";
    struct Outcome {
      HRESULT result;
      bool saysWhy;  // the message names the failure
      bool noCode;
    };
    struct Results {
      Outcome source, include;
    };
    bool ran = false;
    const Results r = hostile::ReadAs(
        file,
        [&] {
          auto assemble = [](const std::string& path, const char* why) {
            ID3DXBuffer* code = nullptr;
            ID3DXBuffer* msgs = nullptr;
            Outcome o{D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &code, &msgs), false,
                      code == nullptr};
            // saysWhy needs the message buffer to exist and to contain the reason phrase for that
            // path.
            o.saysWhy = msgs && Text(msgs).find(why) != std::string::npos;
            if (code) code->Release();
            if (msgs) msgs->Release();
            return o;
          };
          return Results{assemble(file.path, "cannot open source file"),
                         assemble(includer, "cannot open include file")};
        },
        &ran);
    // Without this, an unrun lambda would leave r unchecked against the real calls.
    ASSERT_TRUE(ran);
    for (const Outcome& o : {r.source, r.include}) {
      EXPECT_EQ(o.result, D3DXERR_INVALIDDATA);
      EXPECT_TRUE(o.saysWhy);
      EXPECT_TRUE(o.noCode);
    }
  }
}

}  // namespace
