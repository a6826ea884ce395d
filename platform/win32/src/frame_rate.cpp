// frame_rate.cpp - the frame-rate meter (frame_rate.h).
#include "frame_rate.h"

#include <cmath>
#include <cstdio>

namespace win32::core {
namespace {

// Bins grow by 1 % from 1 microsecond: an interval falls in bin floor(log(t / 1 us) / log 1.01).
// 2100 bins reach past 1000 s; anything longer shares the last bin.
constexpr double kSmallestInterval = 1e-6;
constexpr double kBinGrowth = 1.01;
constexpr size_t kBinCount = 2100;
constexpr double kReportPeriod = 1.0;
constexpr double kLowFraction = 0.01;

// A 1/60 s interval (16 667 µs) lands in bin 976, since ln(16 667) / ln(1.01) is about 976.98; the
// clamp keeps any huge interval in the last bin before the index is converted to size_t.
size_t BinOf(double interval) {
  if (interval <= kSmallestInterval) return 0;
  double index = std::floor(std::log(interval / kSmallestInterval) / std::log(kBinGrowth));
  return index >= double(kBinCount - 1) ? kBinCount - 1 : size_t(index);
}

}  // namespace

FrameRateMeter::FrameRateMeter() : m_bins(kBinCount) {}

std::optional<double> FrameRateMeter::FramePresented(double seconds) {
  // The first frame only fixes the start times: there is no interval to record yet.
  if (m_frames == 0) {
    m_first = m_last = m_reportStart = seconds;
    m_frames = 1;
    return std::nullopt;
  }
  // A time earlier than the last counts as a zero interval in bin 0, and m_last keeps the later
  // time, so Seconds() never shrinks.
  double interval = seconds > m_last ? seconds - m_last : 0.0;
  Bin& bin = m_bins[BinOf(interval)];
  bin.count++;
  bin.sum += interval;
  m_last = seconds > m_last ? seconds : m_last;
  m_frames++;
  m_framesSinceReport++;
  double elapsed = m_last - m_reportStart;
  if (elapsed < kReportPeriod) return std::nullopt;
  // This counts intervals since the report's start frame: with frames every 1/60 s, the 60th
  // interval reaches 1.0 s and gives 60 / 1.0 = 60 fps.
  double rate = double(m_framesSinceReport) / elapsed;
  m_reportStart = m_last;
  m_framesSinceReport = 0;
  return rate;
}

double FrameRateMeter::MeanRate() const {
  double seconds = Seconds();
  // This also counts intervals, not frames: 61 frames spread over 1 s give 60 fps.
  return m_frames >= 2 && seconds > 0.0 ? double(m_frames - 1) / seconds : 0.0;
}

double FrameRateMeter::OnePercentLowRate() const {
  if (m_frames < 2) return 0.0;
  uint64_t intervals = m_frames - 1;
  // For example, 250 intervals want ceil(2.5) = 3 of the slowest ones.
  uint64_t wanted = uint64_t(std::ceil(double(intervals) * kLowFraction));
  if (wanted == 0) wanted = 1;
  // The slowest intervals, whole bins from the top; of the last bin needed, its mean interval.
  uint64_t taken = 0;
  double sum = 0.0;
  // The loop walks down from the slowest bin. A partly used bin contributes its mean interval
  // times the number of intervals taken from it.
  for (size_t i = m_bins.size(); i-- > 0 && taken < wanted;) {
    const Bin& bin = m_bins[i];
    if (bin.count == 0) continue;
    uint64_t use = bin.count <= wanted - taken ? bin.count : wanted - taken;
    sum += use == bin.count ? bin.sum : bin.sum * double(use) / double(bin.count);
    taken += use;
  }
  return sum > 0.0 ? double(taken) / sum : 0.0;
}

std::string FrameRateMeter::Summary() const {
  char text[160];
  if (m_frames < 2) {
    std::snprintf(text, sizeof text, "%llu frame%s: too few for a frame rate",
                  static_cast<unsigned long long>(m_frames), m_frames == 1 ? "" : "s");
  } else if (Seconds() <= 0.0) {
    std::snprintf(text, sizeof text, "%llu frames in no measurable time",
                  static_cast<unsigned long long>(m_frames));
  } else {
    std::snprintf(text, sizeof text, "%llu frames in %.2f s: mean %.1f fps, 1%% low %.1f fps",
                  static_cast<unsigned long long>(m_frames), Seconds(), MeanRate(),
                  OnePercentLowRate());
  }
  return text;
}

}  // namespace win32::core
