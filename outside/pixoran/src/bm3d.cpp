#include "bm3d.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

namespace pixoran {
namespace {

// Groups are cut to a power of two for the Haar transform along the stack.
constexpr int kMaxGroup = 16;
// Hard threshold in noise deviations; coefficients below it are taken as noise.
constexpr float kHardThreshold = 2.7f;
// Largest mean squared block distance of a match (in squared 8-bit levels at the usual
// noise levels): loose on the noisy picture, tight on the basic estimate.
constexpr float kMatchNoisy = 2500.f, kMatchBasic = 400.f;

// The orthonormal 2-D DCT of n x n blocks: out = C in C^T and back. Orthonormal keeps the
// noise deviation the same in every coefficient, so one threshold serves them all.
class BlockDct {
 public:
  explicit BlockDct(int n) : n_(n), c_(static_cast<std::size_t>(n) * n), tmp_(c_.size()) {
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i)
        c_[Idx(k, i)] = static_cast<float>((k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n)) *
                                           std::cos(std::numbers::pi * (2 * i + 1) * k / (2.0 * n)));
  }
  void Forward(const float* in, float* out) {
    for (int k = 0; k < n_; ++k)
      for (int j = 0; j < n_; ++j) {
        float s = 0;
        for (int i = 0; i < n_; ++i) s += c_[Idx(k, i)] * in[Idx(i, j)];
        tmp_[Idx(k, j)] = s;
      }
    for (int k = 0; k < n_; ++k)
      for (int l = 0; l < n_; ++l) {
        float s = 0;
        for (int j = 0; j < n_; ++j) s += tmp_[Idx(k, j)] * c_[Idx(l, j)];
        out[Idx(k, l)] = s;
      }
  }
  void Inverse(const float* in, float* out) {
    for (int i = 0; i < n_; ++i)
      for (int l = 0; l < n_; ++l) {
        float s = 0;
        for (int k = 0; k < n_; ++k) s += c_[Idx(k, i)] * in[Idx(k, l)];
        tmp_[Idx(i, l)] = s;
      }
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j) {
        float s = 0;
        for (int l = 0; l < n_; ++l) s += tmp_[Idx(i, l)] * c_[Idx(l, j)];
        out[Idx(i, j)] = s;
      }
  }

 private:
  std::size_t Idx(int r, int c) const { return static_cast<std::size_t>(r) * n_ + c; }
  int n_;
  std::vector<float> c_, tmp_;
};

// The orthonormal Haar transform along a stack of m blocks (m a power of two) of s
// coefficients each, coefficient by coefficient.
void HaarForward(std::vector<float>& g, int m, std::size_t s, std::vector<float>& tmp) {
  const float r = static_cast<float>(std::numbers::sqrt2 / 2);
  tmp.resize(g.size());
  for (int len = m; len > 1; len /= 2) {
    const int half = len / 2;
    for (int i = 0; i < half; ++i)
      for (std::size_t c = 0; c < s; ++c) {
        const float a = g[(2 * i) * s + c], b = g[(2 * i + 1) * s + c];
        tmp[i * s + c] = (a + b) * r;
        tmp[(half + i) * s + c] = (a - b) * r;
      }
    std::copy_n(tmp.begin(), static_cast<std::size_t>(len) * s, g.begin());
  }
}

void HaarInverse(std::vector<float>& g, int m, std::size_t s, std::vector<float>& tmp) {
  const float r = static_cast<float>(std::numbers::sqrt2 / 2);
  tmp.resize(g.size());
  for (int len = 2; len <= m; len *= 2) {
    const int half = len / 2;
    for (int i = 0; i < half; ++i)
      for (std::size_t c = 0; c < s; ++c) {
        const float a = g[i * s + c], d = g[(half + i) * s + c];
        tmp[(2 * i) * s + c] = (a + d) * r;
        tmp[(2 * i + 1) * s + c] = (a - d) * r;
      }
    std::copy_n(tmp.begin(), static_cast<std::size_t>(len) * s, g.begin());
  }
}

// Block origins along one axis: every `step`, and the last block flush with the edge so
// that every pixel lies in some reference block.
std::vector<int> Origins(int length, int n, int step) {
  std::vector<int> out;
  for (int p = 0; p + n <= length; p += step) out.push_back(p);
  if (out.empty() || out.back() != length - n) out.push_back(length - n);
  return out;
}

struct Match {
  float distance;
  int x, y;
};

// Weighted sums of the estimates of one band of rows, starting at image row `top`.
struct Accumulator {
  int top = 0;
  cv::Mat1f num, den;
};

// One thread's block matching and transforms over a guide picture.
class GroupWorker {
 public:
  GroupWorker(const cv::Mat1f& guide, int n, int half)
      : guide_(guide), n_(n), half_(half), dct_(n), blockSize_(static_cast<std::size_t>(n) * n) {}

  // The reference block and the closest blocks of the guide near it, closest first; the
  // count is cut to a power of two.
  int FindGroup(int x, int y, float tau) {
    matches_.clear();
    matches_.push_back({-1.f, x, y});  // the reference leads its own group
    const float limit = tau * static_cast<float>(n_ * n_);
    const int x0 = std::max(0, x - half_), x1 = std::min(guide_.cols - n_, x + half_);
    const int y0 = std::max(0, y - half_), y1 = std::min(guide_.rows - n_, y + half_);
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx) {
        if (cx == x && cy == y) continue;
        float ssd = 0;
        for (int r = 0; r < n_ && ssd <= limit; ++r) {
          const float* a = guide_[y + r] + x;
          const float* b = guide_[cy + r] + cx;
          for (int c = 0; c < n_; ++c) ssd += (a[c] - b[c]) * (a[c] - b[c]);
        }
        if (ssd <= limit) matches_.push_back({ssd, cx, cy});
      }
    const std::size_t keep = std::min<std::size_t>(matches_.size(), kMaxGroup);
    std::partial_sort(matches_.begin(), matches_.begin() + static_cast<std::ptrdiff_t>(keep), matches_.end(),
                      [](const Match& a, const Match& b) {
                        return a.distance != b.distance ? a.distance < b.distance
                                                        : (a.y != b.y ? a.y < b.y : a.x < b.x);
                      });
    int m = 1;
    while (m * 2 <= static_cast<int>(keep)) m *= 2;
    return m;
  }

  // The 3-D spectrum of the group's blocks taken from `from`.
  void Spectrum(const cv::Mat1f& from, int m, std::vector<float>& g) {
    g.resize(static_cast<std::size_t>(m) * blockSize_);
    block_.resize(blockSize_);
    for (int b = 0; b < m; ++b) {
      const Match& at = matches_[static_cast<std::size_t>(b)];
      for (int r = 0; r < n_; ++r) std::copy_n(from[at.y + r] + at.x, n_, block_.begin() + r * n_);
      dct_.Forward(block_.data(), g.data() + static_cast<std::size_t>(b) * blockSize_);
    }
    HaarForward(g, m, blockSize_, tmp_);
  }

  // The group's filtered spectrum back to blocks, each added where it came from with `weight`.
  void Aggregate(std::vector<float>& g, int m, float weight, Accumulator& acc) {
    HaarInverse(g, m, blockSize_, tmp_);
    block_.resize(blockSize_);
    for (int b = 0; b < m; ++b) {
      const Match& at = matches_[static_cast<std::size_t>(b)];
      dct_.Inverse(g.data() + static_cast<std::size_t>(b) * blockSize_, block_.data());
      for (int r = 0; r < n_; ++r) {
        float* num = acc.num[at.y + r - acc.top] + at.x;
        float* den = acc.den[at.y + r - acc.top] + at.x;
        const float* v = block_.data() + r * n_;
        for (int c = 0; c < n_; ++c) {
          num[c] += weight * v[c];
          den[c] += weight;
        }
      }
    }
  }

  std::vector<float> spectrum, guideSpectrum;  // scratch of the pass's group step

 private:
  const cv::Mat1f& guide_;
  int n_, half_;
  BlockDct dct_;
  std::size_t blockSize_;
  std::vector<Match> matches_;
  std::vector<float> block_, tmp_;
};

// The filtering of one reference block's group into an accumulator.
using GroupStep = std::function<void(GroupWorker&, int x, int y, Accumulator&)>;

// One pass over the reference blocks: bands of reference rows run on threads, each into an
// accumulator of its own rows, merged in band order (the result does not depend on the
// thread count); `rowDone` hears every reference row on the calling thread and may stop.
bool RunPass(const cv::Mat1f& guide, int n, int half, const std::vector<int>& xs, const std::vector<int>& ys,
             const GroupStep& step, const std::function<bool()>& rowDone, cv::Mat1f& out) {
  constexpr std::size_t kBandRows = 4;
  cv::Mat1f num(guide.size(), 0.f), den(guide.size(), 0.f);
  // As many bands at once as OpenCV would use threads (its setNumThreads counts here too).
  const auto threads = static_cast<std::size_t>(std::max(1, cv::getNumThreads()));
  for (std::size_t next = 0; next < ys.size();) {
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    for (std::size_t k = 0; k < threads && next < ys.size(); ++k, next = std::min(ys.size(), next + kBandRows))
      bands.emplace_back(next, std::min(ys.size(), next + kBandRows));
    std::vector<Accumulator> sums(bands.size());
    std::vector<std::exception_ptr> failures(bands.size());
    const auto band = [&](std::size_t k) {
      const auto [first, last] = bands[k];
      Accumulator& acc = sums[k];
      acc.top = std::max(0, ys[first] - half);
      const int bottom = std::min(guide.rows, ys[last - 1] + half + n);
      acc.num = cv::Mat1f(bottom - acc.top, guide.cols, 0.f);
      acc.den = cv::Mat1f(bottom - acc.top, guide.cols, 0.f);
      GroupWorker worker(guide, n, half);
      for (std::size_t i = first; i < last; ++i)
        for (int x : xs) step(worker, x, ys[i], acc);
    };
    // A failure (memory) on a thread is carried to the caller, not let out of the thread.
    const auto runBand = [&](std::size_t k) {
      try {
        band(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    };
    {
      // Plain threads, joined before the merge: each band writes only its own accumulator.
      std::vector<std::jthread> workers;
      for (std::size_t k = 1; k < bands.size(); ++k) workers.emplace_back(runBand, k);
      runBand(0);
    }
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (std::size_t k = 0; k < bands.size(); ++k) {
      const Accumulator& acc = sums[k];
      num.rowRange(acc.top, acc.top + acc.num.rows) += acc.num;
      den.rowRange(acc.top, acc.top + acc.den.rows) += acc.den;
      for (std::size_t i = bands[k].first; i < bands[k].second; ++i)
        if (!rowDone()) return false;
    }
  }
  cv::divide(num, den, out);
  return true;
}

}  // namespace

bool Bm3dDenoise(const cv::Mat1f& noisy, const Bm3dParams& params, const Bm3dProgress& progress, cv::Mat1f& result) {
  int n = std::clamp(params.block, 1, 32);
  while (n > 1 && (n > noisy.cols || n > noisy.rows)) n /= 2;
  if (n < 2 || !(params.sigma > 0)) {
    noisy.copyTo(result);
    return !progress || progress(100);
  }
  const int step = std::max(1, n * 3 / 8);
  const std::vector<int> xs = Origins(noisy.cols, n, step), ys = Origins(noisy.rows, n, step);
  const float sigma = params.sigma, sigma2 = sigma * sigma;
  const std::size_t rowsTotal = 2 * ys.size();
  std::size_t rowsDone = 0;
  int reported = -1;
  const auto rowDone = [&] {
    const int percent = static_cast<int>(++rowsDone * 100 / rowsTotal);
    if (percent == reported) return true;
    reported = percent;
    return !progress || progress(percent);
  };

  const int half = std::max(params.search / 2, 0);
  // Hard-threshold pass: the basic estimate.
  const float threshold = kHardThreshold * sigma;
  const GroupStep hard = [&](GroupWorker& w, int x, int y, Accumulator& acc) {
    const int m = w.FindGroup(x, y, kMatchNoisy);
    std::vector<float>& g = w.spectrum;
    w.Spectrum(noisy, m, g);
    std::size_t kept = 1;  // the group's mean (first coefficient) always stays
    for (std::size_t i = 1; i < g.size(); ++i) {
      if (std::abs(g[i]) < threshold) g[i] = 0;
      else ++kept;
    }
    // Groups that kept less noise count more.
    w.Aggregate(g, m, 1.0f / static_cast<float>(kept), acc);
  };
  cv::Mat1f basic;
  if (!RunPass(noisy, n, half, xs, ys, hard, rowDone, basic)) return false;

  // Wiener pass: matches found on the basic estimate, shrinkage from its spectrum.
  const GroupStep wiener = [&](GroupWorker& w, int x, int y, Accumulator& acc) {
    const int m = w.FindGroup(x, y, kMatchBasic);
    std::vector<float>& g = w.spectrum;
    std::vector<float>& b = w.guideSpectrum;
    w.Spectrum(basic, m, b);
    w.Spectrum(noisy, m, g);
    // The group's mean (first coefficient) passes whole: shrinking it would darken flat
    // areas, dark ones most.
    float energy = 1;
    for (std::size_t i = 1; i < g.size(); ++i) {
      const float k = b[i] * b[i] / (b[i] * b[i] + sigma2);
      g[i] *= k;
      energy += k * k;
    }
    w.Aggregate(g, m, 1.0f / energy, acc);
  };
  return RunPass(basic, n, half, xs, ys, wiener, rowDone, result);
}

}  // namespace pixoran
