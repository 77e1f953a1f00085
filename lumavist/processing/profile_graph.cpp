/*
 * Keeps the samples of a profile with the visible part of each axis, and maps that part to pixels.
 * SetSamples and SetPlot supply the data and the rectangle; zoom, pan and wheel then move the
 * ranges, and UpdateSteps must follow each such change because the tick lists rely on its steps. A
 * step of -1 means there is nothing to tick, which also turns off the zoom queries. Pan measures
 * from the ranges BeginPan saved, so BeginPan comes first in a drag.
 */
#include "processing/profile_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumavist::processing {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  return std::llround(static_cast<long double>(a) * static_cast<long double>(b) / static_cast<long double>(c));
}

struct Stats {
  // The minimum starts high so that the first sample replaces it; a count of 0 returns these
  // starting values.
  std::uint32_t max = 0, min = std::numeric_limits<std::int32_t>::max();
  double mean = 0, deviation = 0;
};

Stats StatsOf(const std::vector<std::int32_t>& v, std::int32_t count) {
  Stats s;
  if (count <= 0) return s;
  double sum = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto u = static_cast<std::uint32_t>(v[static_cast<std::size_t>(i)]);
    s.max = std::max(s.max, u);
    s.min = std::min(s.min, u);
    sum += u;
  }
  s.mean = sum / count;
  double sq = 0;
  for (std::int32_t i = 0; i < count; ++i) sq += std::pow(v[static_cast<std::size_t>(i)] - s.mean, 2);
  // Divides by the count, not the count less one: values 2 and 4 have mean 3, squares summing to 2
  // and deviation 1.
  s.deviation = std::sqrt(sq / count);
  return s;
}

}  // namespace

std::int32_t ChooseTickStep(std::int32_t extent, std::int32_t span, int dpi) {
  if (span <= 0) return -1;
  if (dpi <= 0) dpi = 96;
  // Pixels per 100 units, brought to 96 dpi. 500 pixels for 1000 units give 50 at 96 dpi, hence
  // step 200 and ticks 100 pixels apart; at 192 dpi they give 25, again step 200.
  const std::int64_t c = static_cast<std::int64_t>(extent) * MulDivRound(100, 96, dpi) / span;
  struct Rule {
    std::int64_t upTo;
    std::int32_t step;
  };
  // The first match wins, so the limits must ascend. In each row limit times step is 10000, which
  // keeps ticks at most about 100 pixels apart at 96 dpi.
  static constexpr Rule rules[] = {{1, 10000}, {2, 5000}, {5, 2000},    {10, 1000}, {20, 500},
                                   {50, 200},  {100, 100}, {200, 50},   {500, 20},  {1000, 10},
                                   {2000, 5},  {5000, 2}};
  for (const Rule& r : rules)
    if (c <= r.upTo) return r.step;
  return 1;
}

bool ProfileGraphModel::SetSamples(const std::vector<ProfileSample>& samples, std::int32_t maximum,
                                   std::uint64_t tag) {
  if (samples.size() > static_cast<std::size_t>(kProfileGraphMaxSamples)) return false;
  const std::int32_t previousCount = count_, previousMax = maximum_;
  count_ = static_cast<std::int32_t>(samples.size());
  if (maximum != 0) maximum_ = maximum;
  // With no samples the old values and tag stay stored, so readers must go by count_ and not by
  // the size of the vectors.
  if (count_ != 0) {
    tag_ = tag;
    for (auto& v : values_) v.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const ProfileSample& s = samples[i];
      for (std::size_t c = 0; c < 3; ++c) values_[c][i] = s[c];
      // Truncated like ProfileLuminance but not capped at the maximum.
      values_[Grey][i] = static_cast<std::uint16_t>(0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]);
    }
  }
  // The new samples are already stored at this point; false only says that the ranges, and so the
  // user's zoom, were kept.
  if (count_ == previousCount && maximum_ == previousMax) return false;
  first_ = 0;
  // An empty profile gets last_ = -1, which fails first_ < last_ and so yields no steps and no
  // curve.
  last_ = lastIndex_ = count_ - 1;
  high_ = maximum_;
  UpdateSteps();
  return true;
}

std::vector<ProfileSample> ProfileGraphModel::Samples() const {
  std::vector<ProfileSample> out;
  out.reserve(static_cast<std::size_t>(count_));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i)
    out.push_back({static_cast<std::uint16_t>(values_[Red][i]), static_cast<std::uint16_t>(values_[Green][i]),
                   static_cast<std::uint16_t>(values_[Blue][i])});
  return out;
}

bool ProfileGraphModel::IsColour() const {
  for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i)
    if (values_[Red][i] != values_[Green][i] || values_[Red][i] != values_[Blue][i]) return true;
  return false;
}

void ProfileGraphModel::SetPlot(const PlotRect& plot, int dpi) {
  plot_ = plot;
  dpi_ = dpi > 0 ? dpi : 96;
  UpdateSteps();
}

void ProfileGraphModel::UpdateSteps() {
  // A single sample has no span to divide, so it gets no steps. Both steps are set together:
  // either both are positive or both are -1.
  if (plot_.Width() > 4 && plot_.Height() > 4 && first_ < last_ && low_ < high_) {
    stepX_ = ChooseTickStep(plot_.Width(), last_ - first_, dpi_);
    stepY_ = ChooseTickStep(plot_.Height(), high_ - low_, dpi_);
  } else {
    stepX_ = stepY_ = -1;
  }
}

// Fits the wanted ends to the axis and tells whether they differ from the current ones; without
// `store` it is only a test.
bool ProfileGraphModel::ZoomEnds(bool horizontal, std::int32_t lo, std::int32_t hi, bool store) {
  const std::int32_t bound = horizontal ? lastIndex_ : maximum_;
  // The span never drops below a hundredth of the full range: widened around its centre.
  const std::int32_t d = bound / 100;
  if (std::abs(hi - lo) < d) {
    // An odd shortfall goes to the high end, so the span is never below d.
    const std::int32_t shortfall = d - std::abs(hi - lo), k = shortfall / 2;
    // With bound 1000 the least span is 10: 500 to 503 lacks 7, so 3 go below and 4 above, giving
    // 497 to 507.
    lo -= k;
    hi += shortfall - k;
  }
  // Past an end the range is shifted, not cut, so it keeps its span: -3 to 7 becomes 0 to 10.
  if (lo < 0) {
    hi += -lo;
    lo = 0;
  }
  if (hi > bound) {
    lo -= hi - bound;
    hi = bound;
  }
  std::int32_t& a = horizontal ? first_ : low_;
  std::int32_t& b = horizontal ? last_ : high_;
  const bool changed = lo != a || hi != b;
  if (store) {
    a = lo;
    b = hi;
    UpdateSteps();
  }
  return changed;
}

bool ProfileGraphModel::ZoomIn(bool horizontal) {
  const std::int32_t a = horizontal ? first_ : low_, b = horizontal ? last_ : high_;
  const std::int32_t m = (a + b) / 2;
  // Each end moves a quarter of the way to the middle: 0 to 400 becomes 50 to 350. For 0 to 6 both
  // moves truncate to 0 and the ends stay.
  const std::int32_t a2 = a + (m - a) / 4, b2 = b - (b - m) / 4;
  const std::int32_t lo = std::min(a2, b2), hi = std::max(a2, b2);
  // Tested before storing, since the least span in ZoomEnds may push the ends back to where they
  // were.
  if (!ZoomEnds(horizontal, lo, hi, false)) return false;
  ZoomEnds(horizontal, lo, hi, true);
  return true;
}

void ProfileGraphModel::ZoomOut(bool horizontal) {
  const std::int32_t a = horizontal ? first_ : low_, b = horizontal ? last_ : high_;
  const std::int32_t bound = horizontal ? lastIndex_ : maximum_;
  // The sample axis grows by a quarter of its span in all, the value axis by half. With bound
  // 1000, 100 to 500 becomes 50 to 550 on the sample axis and 0 to 600 on the value axis.
  std::int32_t e = horizontal ? (b - a) / 4 : (b - a) / 2;
  if ((b - a) + e > bound) e = bound - (b - a);
  // At least 1 on each side, so a span too short for the division above can still grow.
  const std::int32_t h = std::max(e, 2) / 2;
  std::int32_t lo = std::max(a - h, 0), hi = std::min(b + h, bound);
  if (lo > hi) std::swap(lo, hi);
  ZoomEnds(horizontal, lo, hi, true);
}

bool ProfileGraphModel::CanZoomIn(bool horizontal) const {
  if (lastIndex_ <= 0 || stepX_ <= 0 || stepY_ <= 0) return false;
  // Runs the real zoom on a copy, so the answer agrees with ZoomIn while this model stays
  // unchanged.
  ProfileGraphModel probe = *this;
  return probe.ZoomIn(horizontal);
}

bool ProfileGraphModel::CanZoomOut(bool horizontal) const {
  if (stepX_ <= 0 || stepY_ <= 0) return false;
  return horizontal ? (first_ > 0 || last_ < lastIndex_) : (low_ > 0 || high_ < maximum_);
}

void ProfileGraphModel::ResetZoom() {
  first_ = 0;
  last_ = lastIndex_;
  low_ = 0;
  high_ = maximum_;
  UpdateSteps();
}

// The order first, last, low, high must match the unpacking in Pan.
void ProfileGraphModel::BeginPan() { panStart_ = {first_, last_, low_, high_}; }

void ProfileGraphModel::Pan(int dx, int dy) {
  if ((dx == 0 && dy == 0) || plot_.Width() <= 0 || plot_.Height() <= 0) return;
  const auto [first, last, low, high] = panStart_;
  // dx is the whole distance since the press, so rounding does not add up over many moves. In a
  // plot 400 pixels wide showing a span of 200, 40 pixels are 20 samples; the product is 64-bit to
  // avoid overflow.
  const std::int32_t sampleShift = static_cast<std::int32_t>(static_cast<std::int64_t>(dx) * (last - first) / plot_.Width());
  const std::int32_t valueShift = static_cast<std::int32_t>(static_cast<std::int64_t>(dy) * (high - low) / plot_.Height());
  // The end that may hit its bound is limited first and the other set from it: 100 to 300 shifted
  // by 120 becomes 0 to 200.
  if (sampleShift > 0) {
    first_ = std::max(first - sampleShift, 0);
    last_ = first_ + (last - first);
  } else if (sampleShift < 0) {
    last_ = std::min(last - sampleShift, lastIndex_);
    first_ = last_ - (last - first);
  }
  if (valueShift > 0) {
    high_ = std::min(high + valueShift, maximum_);
    low_ = high_ - (high - low);
  } else if (valueShift < 0) {
    low_ = std::max(low + valueShift, 0);
    high_ = low_ + (high - low);
  }
  UpdateSteps();
}

void ProfileGraphModel::Wheel(int delta) {
  if (delta == 0) return;
  // Only the sign of delta counts, not its size. A view of 50 to 150 moves by 10, to 60 to 160 for
  // a positive delta.
  const std::int32_t w = high_ - low_, s = w / 10;
  if (delta > 0) {
    high_ = std::min(high_ + s, maximum_);
    low_ = std::max(high_ - w, 0);
  } else {
    low_ = std::max(low_ - s, 0);
    high_ = std::min(low_ + w, maximum_);
  }
  UpdateSteps();
}

bool ProfileGraphModel::Drawable() const {
  return count_ > 0 && first_ >= 0 && first_ < last_ && low_ < high_ && plot_.Width() > 0 && plot_.Height() > 0;
}

std::vector<GraphTick> ProfileGraphModel::SampleTicks() const {
  std::vector<GraphTick> ticks;
  if (stepX_ <= 0 || stepY_ <= 0 || first_ >= last_) return ticks;
  // Starts at the multiple of the step at or below first_, which may lie left of the plot and is
  // then skipped. With first_ 130 and step 50, 100 is passed over and 150 comes next.
  for (std::int64_t t = (first_ / stepX_) * static_cast<std::int64_t>(stepX_);; t += stepX_) {
    const int x = plot_.left + static_cast<int>(MulDivRound(t - first_, plot_.Width(), last_ - first_));
    if (x < plot_.left) continue;
    if (x > plot_.right) break;
    ticks.push_back({x, static_cast<std::uint32_t>(t)});
  }
  return ticks;
}

std::vector<GraphTick> ProfileGraphModel::ValueTicks() const {
  std::vector<GraphTick> ticks;
  if (stepX_ <= 0 || stepY_ <= 0 || low_ >= high_) return ticks;
  for (std::int64_t t = (low_ / stepY_) * static_cast<std::int64_t>(stepY_);; t += stepY_) {
    // Pixel rows grow downward, so larger values are subtracted from the bottom and the loop ends
    // above the top.
    const int y = plot_.bottom - static_cast<int>(MulDivRound(t - low_, plot_.Height(), high_ - low_));
    if (y > plot_.bottom) continue;
    if (y < plot_.top) break;
    ticks.push_back({y, static_cast<std::uint32_t>(t)});
  }
  return ticks;
}

std::vector<PlotPoint> ProfileGraphModel::Curve(Channel c) const {
  std::vector<PlotPoint> points;
  // last_ is inclusive and used as an index, so it must lie below count_.
  if (!Drawable() || last_ >= count_) return points;
  const std::vector<std::int32_t>& v = values_[c];
  const std::int64_t w = plot_.Width(), h = plot_.Height(), span = last_ - first_, range = high_ - low_;
  const auto y = [&](std::int32_t i) {
    // A value outside low_ to high_ gives a point outside the plot; the caller has to clip. With
    // range 0 to 250 and height 200, value 125 lies 100 pixels above the bottom.
    return plot_.bottom - static_cast<int>((v[static_cast<std::size_t>(i)] - low_) * h / range);
  };
  points.reserve(static_cast<std::size_t>(span + 1));
  points.push_back({plot_.left, y(first_)});
  for (std::int32_t i = first_ + 1; i <= last_; ++i)
    points.push_back({plot_.left + static_cast<int>(w * (i - first_) / span), y(i)});
  return points;
}

std::string ProfileGraphModel::StatisticsLine(const std::array<std::string, 4>& labels) const {
  if (count_ <= 0) return {};
  // snprintf cuts a longer line at 511 characters, so long labels cost the last figures.
  char text[512];
  if (!IsColour()) {
    const Stats g = StatsOf(values_[Grey], count_);
    std::snprintf(text, sizeof text, "%s: %u; %s: %u; %s: %.2f; %s: %.2f", labels[0].c_str(), g.max,
                  labels[1].c_str(), g.min, labels[2].c_str(), g.mean, labels[3].c_str(), g.deviation);
    return text;
  }
  // Indexed by Channel, so each label is followed by red, green, blue and grey in that order.
  std::array<Stats, 4> s;
  for (std::size_t c = 0; c < 4; ++c) s[c] = StatsOf(values_[c], count_);
  std::snprintf(text, sizeof text,
                "%s: %u, %u, %u, %u; %s: %u, %u, %u, %u; %s: %.2f, %.2f, %.2f, %.2f; %s: %.2f, %.2f, %.2f, %.2f",
                labels[0].c_str(), s[0].max, s[1].max, s[2].max, s[3].max, labels[1].c_str(), s[0].min, s[1].min,
                s[2].min, s[3].min, labels[2].c_str(), s[0].mean, s[1].mean, s[2].mean, s[3].mean, labels[3].c_str(),
                s[0].deviation, s[1].deviation, s[2].deviation, s[3].deviation);
  return text;
}

}  // namespace lumavist::processing
