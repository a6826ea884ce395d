// last_release.h - a test's end of a device: its references released last, device first.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>

// Releases `device` and then `d3d` (either may be null), expecting each release to be the last
// reference, and forgets both.
inline void ExpectLastReleases(IDirect3DDevice9*& device, IDirect3D9*& d3d) {
  if (device) {
    EXPECT_EQ(device->Release(), 0u);
  }
  if (d3d) {
    EXPECT_EQ(d3d->Release(), 0u);
  }
  device = nullptr;
  d3d = nullptr;
}
