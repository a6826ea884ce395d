// The frame-rate readout: a report about once a second, and the summary's count, time, mean and
// 1 % low rates, on frame times chosen so that every figure is known.
#include <gtest/gtest.h>

#include <vector>

#include "frame_rate.h"

namespace {

using win32::core::FrameRateMeter;

// Presents frames `interval` seconds apart from `t` on, collecting the reports; `t` ends where the
// next frame would be.
std::vector<double> Present(FrameRateMeter& meter, double& t, int frames, double interval) {
  std::vector<double> reports;
  for (int i = 0; i < frames; ++i) {
    if (auto rate = meter.FramePresented(t)) reports.push_back(*rate);
    t += interval;
  }
  return reports;
}

TEST(FrameRate, ReportsOnceASecondWithTheRateOfThatSecond) {
  FrameRateMeter meter;
  double t = 100.0;
  // 50 fps for 2.5 s, then 10 fps for 2 s.
  std::vector<double> fast = Present(meter, t, 125, 0.02);
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_NEAR(fast[0], 50.0, 0.5);
  EXPECT_NEAR(fast[1], 50.0, 0.5);
  std::vector<double> slow = Present(meter, t, 20, 0.1);
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_LT(slow[0], 40.0) << "the second spanning the change mixes both rates";
  EXPECT_NEAR(slow[1], 10.0, 0.5);
}

TEST(FrameRate, NoReportWithinTheFirstSecond) {
  FrameRateMeter meter;
  double t = 0.0;
  EXPECT_TRUE(Present(meter, t, 30, 0.01).empty());
}

TEST(FrameRate, SummaryHasCountTimeMeanAndOnePercentLow) {
  FrameRateMeter meter;
  double t = 5.0;
  // 991 frames: 990 intervals, of which 980 of 10 ms and 10 of 50 ms (each batch's first frame
  // still follows the previous batch's interval). The slowest 1 % are the ten 50 ms intervals:
  // 20 fps; the mean is 990 intervals over 10.3 s.
  Present(meter, t, 491, 0.01);
  Present(meter, t, 10, 0.05);
  Present(meter, t, 490, 0.01);
  EXPECT_EQ(meter.Frames(), 991u);
  EXPECT_NEAR(meter.Seconds(), 10.3, 1e-6);
  EXPECT_NEAR(meter.MeanRate(), 990.0 / 10.3, 1e-3);
  EXPECT_NEAR(meter.OnePercentLowRate(), 20.0, 0.01);
  EXPECT_EQ(meter.Summary(), "991 frames in 10.30 s: mean 96.1 fps, 1% low 20.0 fps");
}

TEST(FrameRate, OnePercentLowTakesPartOfAFullBin) {
  FrameRateMeter meter;
  double t = 0.0;
  // 200 intervals, 4 of them 40 ms (in one bin): the slowest 1 % is two of those.
  Present(meter, t, 196, 0.005);
  Present(meter, t, 5, 0.04);
  EXPECT_NEAR(meter.OnePercentLowRate(), 25.0, 0.01);
}

TEST(FrameRate, TooFewFramesSayNoRate) {
  FrameRateMeter none;
  EXPECT_EQ(none.Summary(), "0 frames: too few for a frame rate");
  FrameRateMeter one;
  one.FramePresented(1.0);
  EXPECT_EQ(one.Summary(), "1 frame: too few for a frame rate");
  EXPECT_EQ(one.MeanRate(), 0.0);
  FrameRateMeter instant;
  instant.FramePresented(2.0);
  instant.FramePresented(2.0);
  EXPECT_EQ(instant.Summary(), "2 frames in no measurable time");
}

TEST(FrameRate, LongPausesAndClockStepsBackDoNotBreakIt) {
  FrameRateMeter meter;
  meter.FramePresented(10.0);
  meter.FramePresented(5000.0);  // far beyond the histogram's longest bin
  meter.FramePresented(4999.0);  // a clock that stepped back counts as no time
  EXPECT_EQ(meter.Frames(), 3u);
  EXPECT_NEAR(meter.Seconds(), 4990.0, 1e-9);
  EXPECT_NEAR(meter.OnePercentLowRate(), 1.0 / 4990.0, 1e-9);
}

}  // namespace
