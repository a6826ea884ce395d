// The folder the program runs in and the icon it shows: chosen from --data-dir, the working
// folder, the installed data folder beside the executable and the build's own, in that order, on
// a scratch tree laid out like a working folder, an installation and a build.
#include <launcher.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch tree under the temp folder, named with the process id so that
// test processes running at the same time never share one.
class DataFolder : public ::testing::Test {
 protected:
  // remove_all runs first so that a tree left by a run that never reached TearDown cannot add
  // folders. "work" holds Media and "empty" does not; prefix is an installation, and build, src
  // and build/stage are a build tree with a staged installation inside it.
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("data_folder_test_" + std::to_string(getpid()));
    fs::remove_all(m_root);
    for (const char* dir : {"work/Media", "empty", "prefix/share/d3d_tessaloon/Media", "src/Media",
                            "build/stage/share/d3d_tessaloon/Media"})
      fs::create_directories(m_root / dir);
    // The executables are one-byte files: they exist on disk, and the tests only pass their paths
    // to the launcher.
    for (const char* exe : {"prefix/bin/d3d_tessaloon", "build/app/d3d_tessaloon",
                            "build/stage/bin/d3d_tessaloon", "build-other/app/d3d_tessaloon",
                            "elsewhere/bin/d3d_tessaloon"})
      Touch(exe);
    // The two relative places are taken from the executable's folder, as the cases show:
    // prefix/bin plus "../share/d3d_tessaloon" gives prefix/share/d3d_tessaloon. The absolute
    // entries name the build tree, its data folder src and its icons.
    m_places = {"../share/d3d_tessaloon", "../share/icons/hicolor", Path("build"), Path("src"),
                Path("build/icons/hicolor")};
  }
  void TearDown() override { fs::remove_all(m_root); }

  // The path is joined but never resolved, so expectations that go through ".." or must match a
  // resolved result apply fs::canonical themselves.
  std::string Path(const std::string& relative) const { return (m_root / relative).string(); }
  // The parent folders are created first because the stream cannot create them.
  void Touch(const std::string& relative) const {
    fs::create_directories((m_root / relative).parent_path());
    std::ofstream(m_root / relative) << "x";
  }

  fs::path m_root;
  launcher::InstallPlaces m_places;
};

TEST_F(DataFolder, ChosenInOrderOfPreference) {
  struct Case {
    const char* working;
    std::string requested;
    const char* executable;
    const char* expected;  // relative to the scratch root; "" to stay in the working folder
    const char* reason;    // a part of the reason; "" for none at all
  } cases[] = {
      {"work", "", "prefix/bin/d3d_tessaloon", "", ""},
      {"empty", "", "prefix/bin/d3d_tessaloon", "prefix/share/d3d_tessaloon", "installed"},
      {"empty", "", "build/app/d3d_tessaloon", "src", "build"},
      // Inside the build tree, an installed layout still comes first.
      {"empty", "", "build/stage/bin/d3d_tessaloon", "build/stage/share/d3d_tessaloon", "installed"},
      // A copy outside the build tree never reads the build's files, even under a similar name.
      {"empty", "", "elsewhere/bin/d3d_tessaloon", "", "no Media folder"},
      {"empty", "", "build-other/app/d3d_tessaloon", "", "no Media folder"},
      {"empty", Path("src"), "elsewhere/bin/d3d_tessaloon", "src", "--data-dir"},
      {"empty", "../work", "prefix/bin/d3d_tessaloon", "work", "--data-dir"},
      {"work", Path("work"), "prefix/bin/d3d_tessaloon", "", ""},
      {"work", "", "", "", ""},
  };
  // The trace names the working folder, the requested folder and the executable, so a failure
  // shows which row of the table failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.working) + " | " + c.requested + " | " + c.executable);
    launcher::DataFolderChoice choice;
    std::string error;
    // An empty executable is passed as "", which the last case expects to leave the choice in the
    // working folder with no reason.
    std::string exe = *c.executable ? Path(c.executable) : "";
    ASSERT_TRUE(launcher::ChooseDataFolder(Path(c.working), c.requested, exe, m_places, &choice,
                                           &error))
        << error;
    // The choice is compared in canonical form, which also resolves a relative request such as
    // "../work" from the working folder "empty".
    std::string expected = *c.expected ? fs::canonical(m_root / c.expected).string() : "";
    EXPECT_EQ(choice.folder, expected);
    // The reason is checked only for a fragment, so its wording can change while the kind of
    // choice it names stays the same.
    if (*c.reason)
      EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
    else
      EXPECT_EQ(choice.reason, "");
  }
}

// Without install places even a build executable finds nothing, and the choice falls back to a
// working folder that has no Media; the reason must then mention --data-dir.
TEST_F(DataFolder, NoPlacesMeansTheWorkingFolderOnly) {
  launcher::DataFolderChoice choice;
  std::string error;
  ASSERT_TRUE(launcher::ChooseDataFolder(Path("empty"), "", Path("build/app/d3d_tessaloon"), {},
                                         &choice, &error));
  EXPECT_EQ(choice.folder, "");
  EXPECT_NE(choice.reason.find("--data-dir"), std::string::npos) << "the way out is named";
}

// An existing folder without Media, a missing folder and a relative request resolved from "work"
// must all be refused with the same message.
TEST_F(DataFolder, RequestedFolderWithoutMediaIsRefused) {
  for (std::string requested : {Path("empty"), Path("missing"), std::string("../empty")}) {
    launcher::DataFolderChoice choice;
    std::string error;
    EXPECT_FALSE(launcher::ChooseDataFolder(Path("work"), requested,
                                            Path("prefix/bin/d3d_tessaloon"), m_places, &choice,
                                            &error))
        << requested;
    EXPECT_NE(error.find("holds no Media folder"), std::string::npos) << error;
  }
}

// Only files named after the program are returned, with the larger size first (256x256 before
// 48x48), and other.png is left out. The installed icons come back canonical, reached through ".."
// from prefix/bin, while the build icons come back as the plain scratch path of the absolute
// place.
TEST_F(DataFolder, IconsComeFromTheInstallationOrTheBuildLargestFirst) {
  Touch("prefix/share/icons/hicolor/48x48/apps/d3d_tessaloon.png");
  Touch("prefix/share/icons/hicolor/256x256/apps/d3d_tessaloon.png");
  Touch("prefix/share/icons/hicolor/256x256/apps/other.png");
  Touch("build/icons/hicolor/32x32/apps/d3d_tessaloon.png");
  std::string icons = "share/icons/hicolor/";
  EXPECT_EQ(launcher::FindIconFiles(Path("prefix/bin/d3d_tessaloon"), m_places),
            (std::vector<std::string>{fs::canonical(m_root / "prefix" / icons).string() +
                                          "/256x256/apps/d3d_tessaloon.png",
                                      fs::canonical(m_root / "prefix" / icons).string() +
                                          "/48x48/apps/d3d_tessaloon.png"}));
  EXPECT_EQ(launcher::FindIconFiles(Path("build/app/d3d_tessaloon"), m_places),
            (std::vector<std::string>{Path("build/icons/hicolor/32x32/apps/d3d_tessaloon.png")}));
  EXPECT_TRUE(launcher::FindIconFiles(Path("elsewhere/bin/d3d_tessaloon"), m_places).empty());
}

}  // namespace
