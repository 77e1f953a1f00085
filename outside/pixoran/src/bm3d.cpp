#include "bm3d.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "cpu.h"
#include "picture_memory.h"

namespace pixoran {
namespace {

// Groups are cut to a power of two for the Haar transform along the stack.
constexpr int kMaxGroup = 16;
// Hard threshold in noise deviations; coefficients below it are taken as noise.
constexpr float kHardThreshold = 2.7f;
// Largest mean squared block distance of a match (in squared 8-bit levels at the usual
// noise levels): loose on the noisy picture, tight on the basic estimate.
constexpr float kMatchNoisy = 2500.f, kMatchBasic = 400.f;

// The kernels for the baseline processor, and for AVX2 where the processor has it.
namespace plain {
#include "bm3d_kernels.inc"
}  // namespace plain
#if defined(__x86_64__)
PIXORAN_AVX2_BEGIN
namespace wide {
#include "bm3d_kernels.inc"
}  // namespace wide
PIXORAN_AVX2_END
#endif
using plain::kEnergyLanes;

// The orthonormal 2-D DCT of n x n blocks, out = C in C^T, and back. Orthonormal keeps the
// noise deviation the same in every coefficient, so one threshold serves them all.
class BlockDct {
 public:
  // `wide`: the AVX2 kernels, which the caller has found the processor to have.
  BlockDct(int n, bool wide) : n_(n), c_(static_cast<std::size_t>(n) * n), t_(c_.size()) {
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) {
        c_[Idx(k, i)] = static_cast<float>((k == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n)) *
                                           std::cos(std::numbers::pi * (2 * i + 1) * k / (2.0 * n)));
        t_[Idx(i, k)] = c_[Idx(k, i)];
      }
    switch (n) {
      case 2: Use<2>(wide); break;
      case 4: Use<4>(wide); break;
      case 8: Use<8>(wide); break;
      case 16: Use<16>(wide); break;
      default: Use<32>(wide); break;
    }
  }
  // `in`'s rows are `stride` floats apart.
  void Forward(const float* in, std::ptrdiff_t stride, float* out) const { forward_(c_.data(), t_.data(), in, stride, out); }
  void Inverse(const float* in, float* out) const { inverse_(c_.data(), in, out); }
  // The first half of Forward over a whole strip of n rows: cols[k * width + p] is basis k
  // applied down column p. Blocks in the strip then need only FinishForward.
  void Columns(const float* in, std::ptrdiff_t stride, int width, float* cols) const {
    columns_(c_.data(), n_, in, stride, width, cols);
  }
  void FinishForward(const float* cols, int width, float* out) const { rows_(t_.data(), cols, width, out); }

 private:
  template <int N>
  void Use([[maybe_unused]] bool avx2) {
#if defined(__x86_64__)
    if (avx2) {
      forward_ = wide::ForwardDct<N>;
      inverse_ = wide::InverseDct<N>;
      rows_ = wide::BasisRows<N>;
      columns_ = wide::ColumnDct;
      return;
    }
#endif
    forward_ = plain::ForwardDct<N>;
    inverse_ = plain::InverseDct<N>;
    rows_ = plain::BasisRows<N>;
    columns_ = plain::ColumnDct;
  }
  std::size_t Idx(int r, int c) const { return static_cast<std::size_t>(r) * n_ + c; }
  int n_;
  std::vector<float> c_, t_;
  void (*forward_)(const float*, const float*, const float*, std::ptrdiff_t, float*) = nullptr;
  void (*inverse_)(const float*, const float*, float*) = nullptr;
  void (*rows_)(const float*, const float*, std::ptrdiff_t, float*) = nullptr;
  void (*columns_)(const float*, int, const float*, std::ptrdiff_t, int, float*) = nullptr;
};

// The 2-D spectra of the blocks of one strip of columns whose top rows lie in a window of
// consecutive rows of one picture, kept in a ring as the window moves down: each block is
// transformed once however many groups it joins, and a strip's ring stays in cache.
class SpectrumRows {
 public:
  // `capacity`: the most block origins across a strip.
  SpectrumRows(const cv::Mat1f& image, const BlockDct& dct, int n, int window, int capacity)
      : image_(image), dct_(dct), n_(n), window_(window), capacity_(capacity),
        blockSize_(static_cast<std::size_t>(n) * n),
        store_(static_cast<std::size_t>(window) * static_cast<std::size_t>(capacity) * blockSize_),
        cols_(static_cast<std::size_t>(n) * static_cast<std::size_t>(capacity + n - 1)) {}

  // Spectra of the blocks with origins `left` to `right` in block rows `from` to `to` ready
  // (at most `window` rows and `capacity` origins); earlier rows may go, another strip
  // starts afresh.
  void Cover(int left, int right, int from, int to) {
    if (left != left_ || right != right_ || from < lo_ || from >= hi_) {
      lo_ = hi_ = from;
      left_ = left;
      right_ = right;
    }
    const int width = right - left + n_;
    for (int r = hi_; r <= to; ++r) {
      const auto stride = static_cast<std::ptrdiff_t>(image_.step1());
      dct_.Columns(image_[r] + left, stride, width, cols_.data());
      for (int x = left; x <= right; ++x) dct_.FinishForward(cols_.data() + (x - left), width, Slot(x, r));
    }
    hi_ = std::max(hi_, to + 1);
    lo_ = std::max(lo_, hi_ - window_);
  }
  const float* At(int x, int y) { return Slot(x, y); }

  // Whether a ring stays within `budget` bytes.
  static bool Fits(int n, int window, int capacity, std::size_t budget) {
    const double bytes = double(window) * capacity * n * n * sizeof(float);
    return bytes <= double(budget);
  }

 private:
  float* Slot(int x, int y) {
    return store_.data() + (static_cast<std::size_t>(y % window_) * static_cast<std::size_t>(capacity_) +
                            static_cast<std::size_t>(x - left_)) * blockSize_;
  }
  const cv::Mat1f& image_;
  const BlockDct& dct_;
  int n_, window_, capacity_;
  std::size_t blockSize_;
  std::vector<float> store_, cols_;
  int lo_ = 0, hi_ = 0;  // block rows [lo_, hi_) are in the ring
  int left_ = -1, right_ = -1;  // the strip's block origins
};

// The kernels of one processor.
struct Kernels {
  void (*butterfly)(const float*, const float*, std::size_t, float*, float*);
  std::size_t (*hardThreshold)(float*, std::size_t, float);
  void (*wienerShrink)(const float*, float*, std::size_t, std::size_t, float, float*);
  void (*addWeighted)(const float*, int, float, float*, float*);
};

Kernels KernelsFor([[maybe_unused]] bool wide) {
#if defined(__x86_64__)
  if (wide) return {wide::Butterfly, wide::HardThreshold, wide::WienerShrink, wide::AddWeighted};
#endif
  return {plain::Butterfly, plain::HardThreshold, plain::WienerShrink, plain::AddWeighted};
}

// The orthonormal Haar transform along a stack of m blocks (m a power of two) of s
// coefficients each, coefficient by coefficient, in place: a pair's sum stays at the first
// block's place and its difference at the second's. The first level reads the blocks from
// `blocks` (which may be g's own). Thresholding and shrinkage treat every place alike but
// the first, which holds the group's mean either way.
void HaarForward(const Kernels& k, const float* const* blocks, int m, std::size_t s, float* g) {
  if (m == 1) {
    if (blocks[0] != g) std::copy_n(blocks[0], s, g);
    return;
  }
  for (int i = 0; i < m; i += 2) {
    float* sum = g + static_cast<std::size_t>(i) * s;
    k.butterfly(blocks[i], blocks[i + 1], s, sum, sum + s);
  }
  for (int h = 2; h < m; h *= 2)
    for (int i = 0; i < m; i += 2 * h) {
      float* sum = g + static_cast<std::size_t>(i) * s;
      float* difference = sum + static_cast<std::size_t>(h) * s;
      k.butterfly(sum, difference, s, sum, difference);
    }
}

// Where HaarForward leaves the coefficients that a transform packing each level's
// differences after its sums puts at block b: sums add in this order, as they always have.
std::size_t HaarPlace(int b, int m) {
  if (b == 0) return 0;
  int level = 1;
  while (level * 2 <= b) level *= 2;
  const int h = m / (2 * level);
  return static_cast<std::size_t>((2 * (b - level) + 1) * h);
}

void HaarInverse(const Kernels& k, float* g, int m, std::size_t s) {
  for (int h = m / 2; h >= 1; h /= 2)
    for (int i = 0; i < m; i += 2 * h) {
      float* first = g + static_cast<std::size_t>(i) * s;
      float* second = first + static_cast<std::size_t>(h) * s;
      k.butterfly(first, second, s, first, second);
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

// Reference rows whose estimates sum together before they join the picture's sums.
constexpr std::size_t kBandRows = 4;
// Bands one thread takes in turn, sharing the block spectra of their rows.
constexpr std::size_t kChunkBands = 12;
// Reference blocks of a row taken together: their block spectra stay in cache.
constexpr std::size_t kStripBlocks = 48;
// Most bytes of block distances held at once: a run of reference blocks that stays in cache.
constexpr std::size_t kDistanceBudget = std::size_t{256} << 10;

// Weighted sums of the estimates of one band of rows, starting at image row `top`.
struct Accumulator {
  int top = 0;
  cv::Mat1f num, den;
};

// The block edge, the search's reach either side and how the work is done.
struct Shape {
  int n, half;
  bool wide;
  std::size_t spectraBudget;
};

// One thread's block matching and transforms over a guide picture, a reference row at a time.
class GroupWorker {
 public:
  // `sources` are the pictures whose group spectra Spectrum takes, by index.
  // `capacity`: the most block origins a strip of reference blocks may group.
  GroupWorker(const cv::Mat1f& guide, const std::vector<const cv::Mat1f*>& sources, const Shape& shape,
              const std::vector<int>& xs, int capacity)
      : kernels(KernelsFor(shape.wide)), guide_(guide), sources_(sources), n_(shape.n), half_(shape.half), side_(2 * half_ + 1), xs_(xs),
        dct_(n_, shape.wide),
        blockSize_(static_cast<std::size_t>(n_) * n_), col_(static_cast<std::size_t>(guide.cols)),
        sums_(col_.size()) {
    picks_.resize(Square());
    for (int dy = -half_; dy <= half_; ++dy)
      for (int dx = -half_; dx <= half_; ++dx) offsets_.push_back({dx, dy});
    switch (n_) {
      case 2: UseDistances<2>(shape.wide); break;
      case 4: UseDistances<4>(shape.wide); break;
      case 8: UseDistances<8>(shape.wide); break;
      case 16: UseDistances<16>(shape.wide); break;
      default: UseDistances<32>(shape.wide); break;
    }
    const int window = std::min(side_, guide.rows - n_ + 1);
    for (const cv::Mat1f* source : sources)
      rings_.push_back(SpectrumRows::Fits(n_, window, capacity, shape.spectraBudget)
                           ? std::make_unique<SpectrumRows>(*source, dct_, n_, window, capacity)
                           : nullptr);
    block_.resize(blockSize_);
  }

  // Starts the reference blocks [from, to) of row `y`: the spectra of the blocks their
  // groups may take.
  void BeginRow(int y, std::size_t from, std::size_t to) {
    y_ = y;
    first_ = last_ = 0;
    end_ = to;
    const int left = std::max(0, xs_[from] - half_), right = std::min(guide_.cols - n_, xs_[to - 1] + half_);
    for (auto& ring : rings_)
      if (ring) ring->Cover(left, right, std::max(0, y - half_), std::min(guide_.rows - n_, y + half_));
  }

  // The reference block `j` of the row and the closest blocks near it, closest first; the
  // count is cut to a power of two.
  int FindGroup(std::size_t j, float tau) {
    if (j < first_ || j >= last_) Measure(j);
    const int x = xs_[j];
    best_[0] = {-1.f, x, y_};  // the reference leads its own group
    const float limit = tau * static_cast<float>(n_ * n_);
    const std::size_t run = last_ - first_;
    const float* distance = distances_.data() + (j - first_);
    // The offsets within the bound, picked without a branch, then the closest kept in order.
    const float bound = std::min(limit, bounds_[j - first_]);
    std::size_t picked = 0;
    for (std::size_t d = 0; d < Square(); ++d) {
      picks_[picked] = static_cast<int>(d);
      picked += distance[d * run] <= bound ? 1 : 0;
    }
    // The closest kept: a partial selection, then the few kept in order. A key orders by
    // distance (never negative, so its bits order as the value does), then by place in the
    // square, row by row: the order of (distance, y, x), total, so the group is the same
    // however it is found.
    keys_.resize(picked);
    for (std::size_t p = 0; p < picked; ++p) {
      const auto d = static_cast<std::uint32_t>(picks_[p]);
      keys_[p] = std::uint64_t{std::bit_cast<std::uint32_t>(distance[std::size_t{d} * run])} << 32 | d;
    }
    const std::size_t keep = std::min(picked, std::size_t{kMaxGroup} - 1);
    if (keep < picked) std::nth_element(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(keep), keys_.end());
    std::sort(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(keep));
    for (std::size_t b = 0; b < keep; ++b) {
      const auto d = static_cast<std::size_t>(keys_[b] & 0xffffffffu);
      best_[b + 1] = {std::bit_cast<float>(static_cast<std::uint32_t>(keys_[b] >> 32)), x + offsets_[d].x,
                      y_ + offsets_[d].y};
    }
    const std::size_t count = 1 + keep;
    int m = 1;
    while (m * 2 <= static_cast<int>(count)) m *= 2;
    return m;
  }

  // The 3-D spectrum of the group's blocks taken from source `s`.
  void Spectrum(std::size_t s, int m, std::vector<float>& g) {
    g.resize(static_cast<std::size_t>(m) * blockSize_);
    const cv::Mat1f& from = *sources_[s];
    const float* blocks[kMaxGroup];
    for (int b = 0; b < m; ++b) {
      const Match& at = best_[static_cast<std::size_t>(b)];
      if (rings_[s]) {
        blocks[b] = rings_[s]->At(at.x, at.y);
      } else {
        float* out = g.data() + static_cast<std::size_t>(b) * blockSize_;
        dct_.Forward(from[at.y] + at.x, static_cast<std::ptrdiff_t>(from.step1()), out);
        blocks[b] = out;
      }
    }
    HaarForward(kernels, blocks, m, blockSize_, g.data());
  }

  // The group's filtered spectrum back to blocks, each added where it came from with `weight`.
  void Aggregate(std::vector<float>& g, int m, float weight, Accumulator& acc) {
    HaarInverse(kernels, g.data(), m, blockSize_);
    for (int b = 0; b < m; ++b) {
      const Match& at = best_[static_cast<std::size_t>(b)];
      dct_.Inverse(g.data() + static_cast<std::size_t>(b) * blockSize_, block_.data());
      for (int r = 0; r < n_; ++r) {
        float* num = acc.num[at.y + r - acc.top] + at.x;
        float* den = acc.den[at.y + r - acc.top] + at.x;
        kernels.addWeighted(block_.data() + r * n_, n_, weight, num, den);
      }
    }
  }

  std::vector<float> spectrum, guideSpectrum;  // scratch of the pass's group step
  const Kernels kernels;

 private:
  template <int N>
  void UseDistances([[maybe_unused]] bool avx2) {
#if defined(__x86_64__)
    if (avx2) {
      squaredDifferences_ = wide::SquaredDifferenceColumns<N>;
      boxSums_ = wide::RunSums;
      return;
    }
#endif
    squaredDifferences_ = plain::SquaredDifferenceColumns<N>;
  }

  std::size_t Square() const { return static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_); }

  // The distances from reference blocks j.. of the row (a run that keeps the table small) to
  // every block in their search squares: column sums of squared differences down the
  // block's rows, then across its columns, for one offset at a time.
  void Measure(std::size_t j) {
    first_ = j;
    last_ = std::min(end_, j + std::max<std::size_t>(1, kDistanceBudget / (Square() * sizeof(float))));
    distances_.resize((last_ - first_) * Square());
    const int lastRow = guide_.rows - n_, lastCol = guide_.cols - n_;
    const int left = xs_[first_], right = xs_[last_ - 1] + n_;  // the run's columns
    const float far = std::numeric_limits<float>::infinity();
    float* col = col_.data();
    float* sums = sums_.data();
    for (int dy = -half_; dy <= half_; ++dy)
      for (int dx = -half_; dx <= half_; ++dx) {
        float* out = distances_.data() + static_cast<std::size_t>((dy + half_) * side_ + dx + half_) * (last_ - first_);
        const int cy = y_ + dy;
        if (cy < 0 || cy > lastRow || (dx == 0 && dy == 0)) {
          std::fill_n(out, last_ - first_, far);
          continue;
        }
        const int p0 = std::max(left, -dx), p1 = std::min(right, guide_.cols - dx);
        squaredDifferences_(guide_[y_], guide_[cy], static_cast<std::ptrdiff_t>(guide_.step1()), dx, p0, p1, col);
        boxSums_(col, n_, p0, p1 - n_ + 1, sums);
        for (std::size_t k = first_; k < last_; ++k, ++out) {
          const int x = xs_[k], cx = x + dx;
          *out = cx >= 0 && cx <= lastCol ? sums[x] : far;
        }
      }
    // Per reference, a distance at least kMaxGroup - 1 offsets reach: the least distances
    // of twice as many parts of the square, of which the (kMaxGroup - 1)th smallest. Every
    // part at or below it has an offset there, so the group lies within it.
    const std::size_t run = last_ - first_, parts = 2 * (kMaxGroup - 1);
    least_.resize(parts * run);
    for (std::size_t part = 0; part < parts; ++part) {
      float* least = least_.data() + part * run;
      std::fill_n(least, run, far);
      for (std::size_t d = part * Square() / parts; d < (part + 1) * Square() / parts; ++d) {
        const float* row = distances_.data() + d * run;
        for (std::size_t k = 0; k < run; ++k) least[k] = std::min(least[k], row[k]);
      }
    }
    bounds_.resize(run);
    float some[parts];
    for (std::size_t k = 0; k < run; ++k) {
      for (std::size_t part = 0; part < parts; ++part) some[part] = least_[part * run + k];
      std::nth_element(some, some + kMaxGroup - 2, some + parts);
      bounds_[k] = some[kMaxGroup - 2];
    }
  }

  const cv::Mat1f& guide_;
  std::vector<const cv::Mat1f*> sources_;
  int n_, half_, side_, y_ = 0;
  std::size_t first_ = 0, last_ = 0;  // the reference blocks of the row the table holds
  std::size_t end_ = 0;               // the end of the row's strip
  const std::vector<int>& xs_;
  BlockDct dct_;
  std::size_t blockSize_;
  void (*squaredDifferences_)(const float*, const float*, std::ptrdiff_t, int, int, int, float*) = nullptr;
  void (*boxSums_)(const float*, int, int, int, float*) = plain::RunSums;
  std::vector<float> bounds_, least_;     // per reference of the run (least_: per part too)
  std::vector<int> picks_;                // offsets within a reference's bound
  std::vector<cv::Point> offsets_;        // of each place in the search square
  std::vector<std::uint64_t> keys_;       // the picked offsets by distance and place
  std::vector<float> distances_, col_, sums_;  // distances_[square offset * run + j - first_]
  std::vector<std::unique_ptr<SpectrumRows>> rings_;  // null: transform blocks as matched
  Match best_[kMaxGroup];  // the group, closest first
  std::vector<float> block_;
};

// The filtering of reference block `j` of the worker's row into an accumulator.
using GroupStep = std::function<void(GroupWorker&, std::size_t j, Accumulator&)>;

// One pass over the reference blocks. Bands of kBandRows reference rows each sum into an
// accumulator of their own rows, merged in band order, so the result does not depend on the
// thread count; each thread takes kChunkBands bands in turn with one worker, whose block
// spectra the bands share. `rowDone` hears every reference row on the calling thread and
// may stop.
bool RunPass(const cv::Mat1f& guide, const std::vector<const cv::Mat1f*>& sources, const Shape& shape,
             const std::vector<int>& xs, const std::vector<int>& ys, const GroupStep& step,
             const std::function<bool()>& rowDone, cv::Mat1f& out) {
  const int n = shape.n, half = shape.half;
  cv::Mat1f num = ZeroPicture(guide.size(), CV_32F), den = ZeroPicture(guide.size(), CV_32F);
  // As many chunks at once as OpenCV would use threads (its setNumThreads counts here too).
  const auto threads = static_cast<std::size_t>(std::max(1, cv::getNumThreads()));
  const std::size_t bands = (ys.size() + kBandRows - 1) / kBandRows;
  const std::size_t chunks = (bands + kChunkBands - 1) / kChunkBands;
  std::vector<std::unique_ptr<GroupWorker>> workers(std::min(threads, chunks));
  std::vector<std::vector<Accumulator>> sums(workers.size(), std::vector<Accumulator>(kChunkBands));
  const auto bandRows = [&](std::size_t band) {
    const std::size_t first = band * kBandRows;
    return std::pair(first, std::min(ys.size(), first + kBandRows));
  };
  // Each chunk goes strip by strip, every band of the chunk in each: the strip's spectra
  // serve all its rows.
  const std::size_t strips = (xs.size() + kStripBlocks - 1) / kStripBlocks;
  int capacity = 1;
  for (std::size_t strip = 0; strip < strips; ++strip) {
    const std::size_t from = strip * kStripBlocks, to = std::min(xs.size(), from + kStripBlocks);
    capacity = std::max(capacity, std::min(guide.cols - n, xs[to - 1] + half) - std::max(0, xs[from] - half) + 1);
  }
  for (std::size_t next = 0; next < chunks;) {
    const std::size_t batch = std::min(workers.size(), chunks - next);
    std::vector<std::exception_ptr> failures(batch);
    const auto chunk = [&](std::size_t k) {
      if (!workers[k]) workers[k] = std::make_unique<GroupWorker>(guide, sources, shape, xs, capacity);
      const std::size_t bandsHere = std::min(kChunkBands, bands - std::min(bands, (next + k) * kChunkBands));
      for (std::size_t b = 0; b < bandsHere; ++b) {
        const auto [first, last] = bandRows((next + k) * kChunkBands + b);
        Accumulator& acc = sums[k][b];
        acc.top = std::max(0, ys[first] - half);
        const int bottom = std::min(guide.rows, ys[last - 1] + half + n);
        acc.num.create(bottom - acc.top, guide.cols);
        acc.den.create(bottom - acc.top, guide.cols);
        acc.num.setTo(0.f);
        acc.den.setTo(0.f);
      }
      for (std::size_t strip = 0; strip < strips; ++strip) {
        const std::size_t from = strip * kStripBlocks, to = std::min(xs.size(), from + kStripBlocks);
        for (std::size_t b = 0; b < bandsHere; ++b) {
          const auto [first, last] = bandRows((next + k) * kChunkBands + b);
          for (std::size_t i = first; i < last; ++i) {
            workers[k]->BeginRow(ys[i], from, to);
            for (std::size_t j = from; j < to; ++j) step(*workers[k], j, sums[k][b]);
          }
        }
      }
    };
    // A failure (memory) on a thread is carried to the caller, not let out of the thread.
    const auto runChunk = [&](std::size_t k) {
      try {
        chunk(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    };
    {
      // Plain threads, joined before the merge: each chunk writes only its own worker and sums.
      std::vector<std::jthread> running;
      for (std::size_t k = 1; k < batch; ++k) running.emplace_back(runChunk, k);
      runChunk(0);
    }
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (std::size_t k = 0; k < batch; ++k)
      for (std::size_t b = 0; b < kChunkBands; ++b) {
        const std::size_t band = (next + k) * kChunkBands + b;
        if (band >= bands) break;
        const Accumulator& acc = sums[k][b];
        num.rowRange(acc.top, acc.top + acc.num.rows) += acc.num;
        den.rowRange(acc.top, acc.top + acc.den.rows) += acc.den;
        const auto [first, last] = bandRows(band);
        for (std::size_t i = first; i < last; ++i)
          if (!rowDone()) return false;
      }
    next += batch;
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
  // Reference blocks half a block apart: every pixel lies in four or more of them. A closer
  // grid gains a few hundredths of a decibel for nearly twice the work.
  const int step = std::max(1, n / 2);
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

  // Offsets past the picture's extent find nothing.
  const Shape shape{n, std::clamp(params.search / 2, 0, std::max(noisy.cols, noisy.rows) - n),
                    params.wideKernels && HasAvx2(), params.spectraBudget};
  // Hard-threshold pass: the basic estimate.
  const float threshold = kHardThreshold * sigma;
  const GroupStep hard = [&](GroupWorker& w, std::size_t j, Accumulator& acc) {
    const int m = w.FindGroup(j, kMatchNoisy);
    std::vector<float>& g = w.spectrum;
    w.Spectrum(0, m, g);
    const std::size_t kept = w.kernels.hardThreshold(g.data(), g.size(), threshold);
    // Groups that kept less noise count more.
    w.Aggregate(g, m, 1.0f / static_cast<float>(kept), acc);
  };
  cv::Mat1f basic;
  basic.allocator = HugePageAllocator();
  if (!RunPass(noisy, {&noisy}, shape, xs, ys, hard, rowDone, basic)) return false;

  // Wiener pass: matches found on the basic estimate, shrinkage from its spectrum.
  const GroupStep wiener = [&](GroupWorker& w, std::size_t j, Accumulator& acc) {
    const int m = w.FindGroup(j, kMatchBasic);
    std::vector<float>& g = w.spectrum;
    std::vector<float>& b = w.guideSpectrum;
    w.Spectrum(0, m, b);
    w.Spectrum(1, m, g);
    // The group's mean (first coefficient) passes whole: shrinking it would darken flat
    // areas, dark ones most.
    float lanes[kEnergyLanes] = {};
    const std::size_t size = g.size() / static_cast<std::size_t>(m);
    for (int block = 0; block < m; ++block) {
      const std::size_t place = HaarPlace(block, m) * size;
      w.kernels.wienerShrink(b.data(), g.data(), place + (block == 0 ? 1 : 0), place + size, sigma2, lanes);
    }
    float energy = 1;
    for (const float lane : lanes) energy += lane;
    w.Aggregate(g, m, 1.0f / energy, acc);
  };
  return RunPass(basic, {&basic, &noisy}, shape, xs, ys, wiener, rowDone, result);
}

}  // namespace pixoran
