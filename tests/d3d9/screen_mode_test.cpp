// The display mode the device reports is the running window system's screen: the headless
// backend's virtual screen as the launcher's --screen option sets it, and the default 1920 x 1080
// while no window system runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <d3d9.h>
#include <launcher.h>
#include <win32_system.h>
#include <window_surface.h>

namespace {

D3DDISPLAYMODE AdapterMode() {
  D3DDISPLAYMODE mode{};
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  EXPECT_NE(d3d, nullptr);
  if (!d3d) return mode;
  EXPECT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  d3d->Release();
  return mode;
}

TEST(ScreenMode, TheHeadlessScreenOptionReachesTheAdapterDisplayMode) {
  const struct {
    std::vector<std::string> args;
    UINT width, height;
  } cases[] = {
      {{"--backend=headless", "--screen=800x500"}, 800, 500},
      {{"--backend=headless", "--screen=3000x40"}, 3000, 40},
      {{"--backend=headless"}, 1920, 1080},  // the headless default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    launcher::Options options;
    std::string error;
    ASSERT_TRUE(launcher::ParseOptions(c.args, &options, &error)) << error;
    int exitCode = 0;
    ASSERT_TRUE(win32::StartWindowSystem(options.system, &error, &exitCode)) << error;
    int width = 0, height = 0;
    EXPECT_TRUE(win32::GetScreenSize(&width, &height));
    EXPECT_EQ(width, static_cast<int>(c.width));
    const D3DDISPLAYMODE mode = AdapterMode();
    EXPECT_EQ(mode.Width, c.width);
    EXPECT_EQ(mode.Height, c.height);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    win32::StopWindowSystem();
  }
}

TEST(ScreenMode, WithNoWindowSystemTheDefaultScreenIsReportedAndNoneIsStarted) {
  win32::StopWindowSystem();
  int width = -1, height = -1;
  EXPECT_FALSE(win32::GetScreenSize(&width, &height));
  EXPECT_EQ(width, -1);  // nothing written
  const D3DDISPLAYMODE mode = AdapterMode();
  EXPECT_EQ(mode.Width, 1920u);
  EXPECT_EQ(mode.Height, 1080u);
  EXPECT_FALSE(win32::GetScreenSize(&width, &height));  // asking did not start one
}

}  // namespace
