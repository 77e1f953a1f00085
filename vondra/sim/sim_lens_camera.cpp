/*
 * Couples a simulated lens to the camera's registers, events and picture. Lens register accesses
 * pass through to SimLens, whose motion messages land in the event list of the write in progress.
 * For each frame the motor's distance from best focus sets both the blur and the focus sample, so
 * the measure peaks where the picture is sharpest. The lens gets a sink and no controller, so no
 * producer thread runs.
 */
#include "sim/sim_lens_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vondra::sim {

namespace {

constexpr std::int32_t kStepsPerBlurSample = 40;
constexpr int kMostBlur = 24;
constexpr std::uint32_t kSampleWeight = 25000;  // the AF rectangle's pixel count, as the camera weighs it

SimLens::Config LensConfig() {
  SimLens::Config c;
  // This is 1200 steps short of best focus, where the blur is at its limit of 24 and the measure
  // is close to its floor of 500.
  c.startAt = 600;
  c.sharpness = [](std::int32_t p) { return LensFocusMeasure(p - kLensBestFocus); };
  return c;
}

// A box over every second sample of `count` samples at `stride` apart, starting at `first`.
template <typename T>
void BoxLine(T* first, std::size_t count, std::size_t stride, int radius, std::vector<std::uint32_t>& line) {
  // The samples are copied out first, since the loop below overwrites them while the window still
  // needs the old values.
  line.resize(count);
  for (std::size_t i = 0; i < count; ++i) line[i] = first[i * stride];
  const auto at = [&](std::ptrdiff_t i) {
    return line[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(count) - 1))];
  };
  const auto n = static_cast<std::ptrdiff_t>(count);
  const std::uint32_t width = 2u * static_cast<std::uint32_t>(radius) + 1;
  std::uint64_t sum = 0;
  // The sum slides, so the cost does not grow with the radius. For 10, 20, 30 at radius 1 the
  // first window is 10 + 10 + 20 = 40, stored as 13; adding 30 and dropping 10 gives 60, stored as
  // 20.
  for (std::ptrdiff_t i = -radius; i <= radius; ++i) sum += at(i);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    first[static_cast<std::size_t>(i) * stride] = static_cast<T>((sum + width / 2) / width);
    sum += at(i + radius + 1);
    sum -= at(i - radius);
  }
}

template <typename T>
void Blur(T* samples, std::uint32_t width, std::uint32_t height, int radius) {
  std::vector<std::uint32_t> line;
  // Even and odd samples are filtered apart so colours do not mix. A width of 5 splits into 3 and
  // 2 samples, and the test against the width skips the odd set of a one-sample row.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t phase = 0; phase < 2 && phase < width; ++phase)
      BoxLine(samples + std::size_t{y} * width + phase, (width - phase + 1) / 2, 2, radius, line);
  for (std::uint32_t x = 0; x < width; ++x)
    for (std::uint32_t phase = 0; phase < 2 && phase < height; ++phase)
      BoxLine(samples + std::size_t{phase} * width + x, (height - phase + 1) / 2, std::size_t{width} * 2, radius, line);
}

}  // namespace

int LensBlurRadius(std::int32_t distanceFromBest) {
  // Integer division makes the steps: 39 gives 0, 80 gives 2, and 960 or more gives 24.
  return std::min(kMostBlur, static_cast<int>(std::abs(distanceFromBest) / kStepsPerBlurSample));
}

double LensFocusMeasure(std::int32_t distanceFromBest) {
  const double x = distanceFromBest / 300.0;
  return 500.0 + 4000.0 * std::exp(-x * x);
}

void BlurSamples(FrameSamples& frame, int radius) {
  if (radius <= 0 || frame.width == 0 || frame.height == 0) return;
  const std::size_t samples = std::size_t{frame.width} * frame.height;
  // A frame with too few bytes for its size, or another sample size, is left as it is.
  if (frame.sampleBytes == 1 && frame.bytes >= samples) {
    Blur(frame.data, frame.width, frame.height, radius);
  } else if (frame.sampleBytes == 2 && frame.bytes >= samples * 2) {
    // Little-endian samples, as the host reads them on this platform.
    Blur(reinterpret_cast<std::uint16_t*>(frame.data), frame.width, frame.height, radius);
  }
}

LensCameraModel::LensCameraModel() : lens_(LensConfig()) {
  lens_.SetMessageSink([this](const std::uint8_t* m, std::size_t n) {
    if (events_) events_->emplace_back(m, m + n);
  });
}

void LensCameraModel::Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) {
  if (!IsLensRegister(reg)) return;
  // The pointer is valid only during this call, so it is cleared right after the write; the sink
  // drops messages while it is null.
  events_ = &ctx.events;
  (void)lens_.WriteReg(reg, value);
  events_ = nullptr;
}

void LensCameraModel::Reading(RegisterContext& ctx, std::uint16_t reg) {
  if (!IsLensRegister(reg)) return;
  std::uint16_t v = 0;
  (void)lens_.ReadReg(reg, &v);
  ctx.regs[reg] = v;
}

void LensCameraModel::FrameMade(RegisterContext& ctx, FrameSamples& frame) {
  // The position is read once, so the blur and the sample describe the same motor position.
  const std::int32_t distance = lens_.Position() - kLensBestFocus;
  BlurSamples(frame, LensBlurRadius(distance));
  ctx.events.push_back(SimLens::SampleMessage(LensFocusMeasure(distance), kSampleWeight, ++sequence_));
}

}  // namespace vondra::sim
