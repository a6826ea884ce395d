// The file-reading routine every D3DX reader of outside files uses: regular files are read whole;
// everything else is refused with its reason, at once, and leaves the output alone.
#include <gtest/gtest.h>

#include <fstream>

#include "hostile_files.h"
#include "read_file.h"

namespace {

using d3dx_file::ReadError;
using d3dx_file::ReadRegularFile;

constexpr uint64_t kCap = 1000;

TEST(ReadRegularFile, RefusesEveryHostileFileWithItsReason) {
  hostile::HostileFiles files(kCap + 1);
  const ReadError expected[] = {ReadError::NotRegular, ReadError::NotRegular, ReadError::NotRegular,
                                ReadError::Missing,    ReadError::CannotOpen, ReadError::TooLarge};
  ASSERT_EQ(files.Files().size(), std::size(expected));
  for (size_t i = 0; i < files.Files().size(); ++i) {
    const hostile::HostileFile& file = files.Files()[i];
    SCOPED_TRACE(file.what);
    bool ran = false;
    const ReadError error = hostile::ReadAs(
        file,
        [&] {
          std::vector<uint8_t> bytes = {1, 2, 3};
          ReadError e = ReadRegularFile(file.path.c_str(), kCap, &bytes);
          return bytes == std::vector<uint8_t>{1, 2, 3} ? e : ReadError::None;  // untouched?
        },
        &ran);
    ASSERT_TRUE(ran);
    EXPECT_EQ(error, expected[i]) << d3dx_file::Describe(error);
  }
}

TEST(ReadRegularFile, ReadsRegularFilesWholeUpToTheCap) {
  hostile::HostileFiles files;
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"empty", ""}, {"text", "vs_1_1\nmov oPos, v0\n"}, {"at the cap", std::string(kCap, '\0')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (files.Folder() / c.name).string();
    std::ofstream(path, std::ios::binary) << c.content;
    std::string text = "old";
    ASSERT_EQ(ReadRegularFile(path.c_str(), kCap, &text), ReadError::None);
    EXPECT_EQ(text, c.content);
    // Through a link, as bytes.
    const std::string link = path + ".link";
    std::filesystem::create_symlink(path, link);
    std::vector<uint8_t> bytes(5, 9);
    ASSERT_EQ(ReadRegularFile(link.c_str(), kCap, &bytes), ReadError::None);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
  }
}

TEST(ReadRegularFile, NamesThatNameNothing) {
  std::string text = "old";
  EXPECT_EQ(ReadRegularFile(nullptr, kCap, &text), ReadError::NoName);
  EXPECT_EQ(ReadRegularFile("", kCap, &text), ReadError::NoName);
  EXPECT_EQ(ReadRegularFile("/nonexistent/folder/file.x", kCap, &text), ReadError::Missing);
  EXPECT_EQ(text, "old");
}

}  // namespace
