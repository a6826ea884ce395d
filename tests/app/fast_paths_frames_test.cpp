// The demo's pictures are the same bytes whichever of the device's fast paths are on and however
// many threads rasterize: the headless tour (every mode, wireframe, the tangent frames) at a
// fixed clock, run under the switch's settings, against the run with everything on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTour =
    "clock 3000\nframes 2\nscreenshot mode3.png\nkey F1\nframes 1\nscreenshot mode0.png\n"
    "key F2\nframes 1\nscreenshot mode1.png\nkey F3\nframes 1\nscreenshot mode2.png\n"
    "key F4\nkey W\nframes 1\nscreenshot wireframe.png\nkey W\nkey F5\nframes 1\nscreenshot frames.png\nclose\n";
constexpr const char* kShots[] = {"mode3.png", "mode0.png", "mode1.png", "mode2.png", "wireframe.png", "frames.png"};

struct Setting {
  const char* name;
  std::vector<std::string> env;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

// Runs the tour under `env`; the screenshots land in `<dir>/<name>/`.
void RunTour(const demo_test::ScratchDir& dir, const std::string& name, const std::vector<std::string>& env) {
  const fs::path shots = dir.Path() / name;
  fs::create_directories(shots);
  const demo_test::DemoResult result =
      demo_test::RunDemo(dir, kTour, false, env, {"--screenshot-dir=" + shots.string()});
  ASSERT_EQ(result.nExitCode, 0) << result.stderrText;
}

class FastPathFrames : public ::testing::TestWithParam<Setting> {};

TEST_P(FastPathFrames, AreTheBytesOfEveryPathOn) {
  demo_test::ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(RunTour(dir, "all", {"TESSALOON_FAST_PATHS=1", "TESSALOON_RASTER_THREADS=2"}));
  ASSERT_NO_FATAL_FAILURE(RunTour(dir, "setting", GetParam().env));
  for (const char* shot : kShots) {
    const std::string all = dir.ReadFile(std::string("all/") + shot);
    ASSERT_FALSE(all.empty()) << shot << " was not written";
    EXPECT_TRUE(dir.ReadFile(std::string("setting/") + shot) == all) << shot << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FastPathFrames,
    ::testing::Values(Setting{"GeneralPathsOneThread", {"TESSALOON_FAST_PATHS=0", "TESSALOON_RASTER_THREADS=1"}},
                      Setting{"ThreeThreads", {"TESSALOON_FAST_PATHS=1", "TESSALOON_RASTER_THREADS=3"}},
                      Setting{"NoBlocksNoOnePass", {"TESSALOON_FAST_PATHS=-raster,-shademerge"}},
                      Setting{"NoSamplerMergeBounds", {"TESSALOON_FAST_PATHS=-sampler,-merge,-bounds"}},
                      Setting{"NoVertexSetupShade", {"TESSALOON_FAST_PATHS=-vertex,-setup,-shade"}}),
    [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
