// demo_fixture.h - the demo's renderer brought up in the test process.
//
// In: a scratch folder with Media/ (possibly altered by the test before Start). Out: the main
// window (the demo's class and window procedure, headless), the device, scene and shaders as
// InitRenderer builds them, with the working folder set to the scratch folder. TearDown releases
// everything, so each test starts from null renderer state and the initial display variables.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "demo_run.h"

namespace demo_test {

class DemoFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window and runs InitRenderer; returns its result.
  bool Start();

  // Client size of the main window.
  void ClientSize(int* pWidth, int* pHeight) const;

  ScratchDir m_dir;
  HWND m_hWnd = NULL;

 private:
  std::filesystem::path m_previousDir;
};

}  // namespace demo_test
