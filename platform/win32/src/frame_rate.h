// frame_rate.h - the frame-rate readout: frames presented, reported once a second and summed up.
//
// In: the time of every presented frame, from a steady clock. Out: the rate over each second or
// so, and a summary: frames, seconds from the first frame to the last, the mean rate over that
// time, and the "1 % low" rate, the rate of the slowest 1 % of frame intervals taken together.
// Intervals are kept in a histogram of fine logarithmic bins, so memory stays the same however
// long the program runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win32::core {

class FrameRateMeter {
 public:
  FrameRateMeter();

  // A frame was presented at `seconds`. Returns the rate since the last report once a second or
  // more has passed since it (since the first frame, for the first report).
  std::optional<double> FramePresented(double seconds);

  uint64_t Frames() const { return m_frames; }
  double Seconds() const { return m_frames ? m_last - m_first : 0.0; }
  // Intervals per second over Seconds(); 0 with fewer than two frames.
  double MeanRate() const;
  // The rate over the slowest 1 % of intervals (at least one); 0 with fewer than two frames.
  double OnePercentLowRate() const;

  // "N frames in S s: mean M fps, 1% low L fps", or what there is of it.
  std::string Summary() const;

 private:
  struct Bin {
    uint64_t count = 0;
    double sum = 0.0;  // seconds
  };
  std::vector<Bin> m_bins;
  uint64_t m_frames = 0;
  double m_first = 0.0;
  double m_last = 0.0;
  double m_reportStart = 0.0;
  uint64_t m_framesSinceReport = 0;
};

}  // namespace win32::core
