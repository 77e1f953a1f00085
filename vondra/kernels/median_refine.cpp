// The demosaic refinement run: the plain form with sorted medians, and the vector form,
// which sorts what does not depend on the chain along the row in lanes.
#include "kernels/median_refine.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/median_refine.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "kernels/store_pixels-inl.h"

#ifndef VONDRA_KERNELS_MEDIAN_REFINE_RULES
#define VONDRA_KERNELS_MEDIAN_REFINE_RULES
namespace vondra::kernels::refine {

inline std::int32_t Clamp(std::int32_t v, std::int32_t maxv) { return v < 0 ? 0 : (v > maxv ? maxv : v); }

template <int N>
std::int32_t MiddlePair(std::int32_t (&v)[N]) {
  std::sort(v, v + N);
  return (v[N / 2 - 1] + v[N / 2]) / 2;
}

template <typename T>
void RunPlain(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
              std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  const T* rows[3] = {up, row, down};
  for (std::int32_t x = x0; x < x1; ++x) {
    T* px = row + static_cast<std::ptrdiff_t>(x) * ch;
    const std::int32_t g = px[1];
    std::int32_t dr[8], db[8];
    int k = 0;
    for (int j = 0; j < 3; ++j) {
      for (std::int32_t i = -1; i <= 1; ++i) {
        if (i == 0 && j == 1) continue;
        const T* q = rows[j] + static_cast<std::ptrdiff_t>(x + i) * ch;
        dr[k] = static_cast<std::int32_t>(q[red]) - q[1];
        db[k] = static_cast<std::int32_t>(q[blue]) - q[1];
        ++k;
      }
    }
    const std::int32_t r = Clamp(MiddlePair(dr) + g, maxv);
    const std::int32_t b = Clamp(MiddlePair(db) + g, maxv);
    // Green from the axis neighbours N, W, E, S.
    const T* axis[4] = {up + static_cast<std::ptrdiff_t>(x) * ch, px - ch, px + ch,
                        down + static_cast<std::ptrdiff_t>(x) * ch};
    std::int32_t gr[4], gb[4];
    for (int n = 0; n < 4; ++n) {
      gr[n] = static_cast<std::int32_t>(axis[n][1]) - axis[n][red];
      gb[n] = static_cast<std::int32_t>(axis[n][1]) - axis[n][blue];
    }
    const std::int32_t mR = MiddlePair(gr);
    const std::int32_t mB = MiddlePair(gb);
    px[red] = static_cast<T>(r);
    px[blue] = static_cast<T>(b);
    px[1] = static_cast<T>(Clamp(((mB + b) + (r + mR)) / 2, maxv));
  }
}

// Rows k = 0 .. n - 1 one after the other, each over [x0[k], x1[k]).
template <typename T>
void RunRows(const T* up, T* const rows[], std::int32_t n, const T* down, std::uint32_t ch, std::uint32_t red,
             std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[], const std::int32_t x1[]) {
  for (std::int32_t k = 0; k < n; ++k) {
    RunPlain<T>(k == 0 ? up : rows[k - 1], rows[k], k == n - 1 ? down : rows[k + 1], ch, red, blue, maxv, x0[k],
                x1[k]);
  }
}

// Columns whose order statistics are formed ahead of the left-to-right chain at once; also
// how far the second row of a pair trails the first.
constexpr std::int32_t kSpan = 64;
// Room past a span for the last vector's lanes.
constexpr std::int32_t kPad = 64;

}  // namespace vondra::kernels::refine
#endif  // VONDRA_KERNELS_MEDIAN_REFINE_RULES

HWY_BEFORE_NAMESPACE();
namespace vondra::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
template <class V>
HWY_INLINE void Order(V& a, V& b) {
  const V lo = hn::Min(a, b);
  b = hn::Max(a, b);
  a = lo;
}

// Red and blue less green of columns [from, to) of one row, as two planes; with `green`,
// the greens too.
template <typename T>
HWY_INLINE void Differences(const T* r, std::uint32_t ch, std::uint32_t red, std::uint32_t blue, std::int32_t from,
                            std::int32_t to, std::int32_t* dr, std::int32_t* db, std::int32_t* green = nullptr) {
  const hn::ScalableTag<std::int32_t> d;
  const hn::Rebind<T, decltype(d)> dt;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  const std::int32_t n = to - from;
  const T* q = r + static_cast<std::ptrdiff_t>(from) * ch;
  std::int32_t i = 0;
  if (ch == 3 || ch == 4) {
    for (; i + lanes <= n; i += lanes, q += static_cast<std::ptrdiff_t>(lanes) * ch) {
      hn::Vec<decltype(dt)> s[4];
      if (ch == 3) {
        hn::LoadInterleaved3(dt, q, s[0], s[1], s[2]);
      } else {
        hn::LoadInterleaved4(dt, q, s[0], s[1], s[2], s[3]);
      }
      const auto g = hn::PromoteTo(d, s[1]);
      hn::StoreU(hn::Sub(hn::PromoteTo(d, s[red]), g), d, dr + i);
      hn::StoreU(hn::Sub(hn::PromoteTo(d, s[blue]), g), d, db + i);
      if (green != nullptr) hn::StoreU(g, d, green + i);
    }
  }
  for (; i < n; ++i, q += ch) {
    dr[i] = static_cast<std::int32_t>(q[red]) - q[1];
    db[i] = static_cast<std::int32_t>(q[blue]) - q[1];
    if (green != nullptr) green[i] = q[1];
  }
}

// The order statistics of the neighbours a pixel's medians take that do not depend on its
// left neighbour: of the seven other differences of the eight-neighbour median the 3rd,
// 4th and 5th smallest, and of green less red (or blue) of the N, E and S axis neighbours
// all three in order. Per pixel four lanes each in `lo`, `mid`, `hi`: red's and blue's
// eight-neighbour statistics, then red's and blue's axis ones.
template <class D, class V>
HWY_INLINE void SortNeighbours(D, const std::int32_t* up, const std::int32_t* own, const std::int32_t* down,
                               std::int32_t i, V& s3, V& s4, V& s5, V& t1, V& t2, V& t3) {
  const D d;
  V v0 = hn::LoadU(d, up + i), v1 = hn::LoadU(d, up + i + 1), v2 = hn::LoadU(d, up + i + 2);
  V v3 = hn::LoadU(d, own + i + 2), v4 = hn::LoadU(d, down + i), v5 = hn::LoadU(d, down + i + 1);
  V v6 = hn::LoadU(d, down + i + 2);
  // Axis neighbours N, E, S, negated: green less the colour.
  t1 = hn::Neg(v1), t2 = hn::Neg(v3), t3 = hn::Neg(v5);
  Order(t1, t3), Order(t1, t2), Order(t2, t3);
  Order(v0, v6), Order(v2, v3), Order(v4, v5);
  Order(v0, v2), Order(v1, v4), Order(v3, v6);
  Order(v0, v1), Order(v2, v5), Order(v3, v4);
  Order(v1, v2), Order(v4, v6);
  Order(v2, v3), Order(v4, v5);
  Order(v1, v2), Order(v3, v4), Order(v5, v6);
  s3 = v2, s4 = v3, s5 = v4;
}

HWY_INLINE void FormStats(const std::int32_t* ur, const std::int32_t* nr, const std::int32_t* dr,
                          const std::int32_t* ub, const std::int32_t* nb, const std::int32_t* db, std::int32_t n,
                          std::int32_t* lo, std::int32_t* mid, std::int32_t* hi) {
  const hn::ScalableTag<std::int32_t> d;
  using V = hn::Vec<decltype(d)>;
  const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
  for (std::int32_t i = 0; i < n; i += lanes) {
    V r3, r4, r5, rt1, rt2, rt3, b3, b4, b5, bt1, bt2, bt3;
    SortNeighbours(d, ur, nr, dr, i, r3, r4, r5, rt1, rt2, rt3);
    SortNeighbours(d, ub, nb, db, i, b3, b4, b5, bt1, bt2, bt3);
    hn::StoreInterleaved4(r3, b3, rt1, bt1, d, lo + 4 * i);
    hn::StoreInterleaved4(r4, b4, rt2, bt2, d, mid + 4 * i);
    hn::StoreInterleaved4(r5, b5, rt3, bt3, d, hi + 4 * i);
  }
}

// The medians are split: everything but the left neighbour is sorted for a span of columns
// in vector lanes, then the left-to-right chain places only the refined left neighbour w
// among those: of w and seven values whose 3rd, 4th and 5th smallest are a <= b <= c, the
// 4th and 5th smallest are w clamped to [a, b] and to [b, c]; likewise with three values
// for the four-value medians. The chain keeps red's and blue's four medians in four lanes.
// One row's chain; the chain is latency-bound, so two rows' chains run side by side where
// the caller has two.
template <typename T>
class Chain {
  using D4 = hn::FixedTag<std::int32_t, 4>;
  using V4 = hn::Vec<D4>;

 public:
  Chain(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
        std::int32_t maxv)
      : up_(up), row_(row), down_(down), ch_(ch), red_(red), blue_(blue), top_(hn::Set(D4(), maxv)) {}

  // Starts the chain at column x from the refined pixel left of it.
  void Start(std::int32_t x) {
    const T* wp = row_ + static_cast<std::ptrdiff_t>(x - 1) * ch_;
    const std::int32_t wr = static_cast<std::int32_t>(wp[red_]) - wp[1];
    const std::int32_t wb = static_cast<std::int32_t>(wp[blue_]) - wp[1];
    alignas(16) const std::int32_t first[4] = {wr, wb, -wr, -wb};
    w_ = hn::Load(D4(), first);
  }

  // Sorts what the chain needs of columns [s, e), at most kSpan of them.
  void Prepare(std::int32_t s, std::int32_t e) {
    const std::int32_t n = e - s;
    Differences(up_, ch_, red_, blue_, s - 1, e + 1, ur_, ub_);
    Differences(row_, ch_, red_, blue_, s - 1, e + 1, nr_, nb_, g_);
    Differences(down_, ch_, red_, blue_, s - 1, e + 1, dr_, db_);
    // The lanes of the last vector past column e read zeros and are never used.
    const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(hn::ScalableTag<std::int32_t>()));
    const std::int32_t end = (n + lanes - 1) / lanes * lanes + 2;
    for (std::int32_t* plane : {ur_, ub_, nr_, nb_, dr_, db_}) std::fill(plane + n + 2, plane + end, 0);
    FormStats(ur_, nr_, dr_, ub_, nb_, db_, n, lo_, mid_, hi_);
    px_ = row_ + static_cast<std::ptrdiff_t>(s) * ch_;
  }

  // Refines the i-th column of the prepared span; columns go in order. The samples wait
  // in a buffer until Flush, so the chain carries no stores.
  HWY_INLINE void Step(std::int32_t i, V4& w, V4 top) {
    const D4 d4;
    const auto zero = hn::Zero(d4);
    const auto a = hn::Load(d4, lo_ + 4 * i), b = hn::Load(d4, mid_ + 4 * i), c = hn::Load(d4, hi_ + 4 * i);
    // Red's and blue's eight-neighbour medians, then their axis medians.
    const auto m = Half(hn::Add(hn::Min(hn::Max(w, a), b), hn::Min(hn::Max(w, b), c)));
    const auto rb = hn::Min(hn::Max(hn::Add(m, hn::Set(d4, g_[i + 1])), zero), top);
    // Lanes 0 and 1: red plus red's axis median, blue plus blue's; then their sum.
    const auto pair = hn::Add(rb, hn::Shuffle1032(m));
    const auto g2 = hn::Min(hn::Max(Half(hn::Add(pair, hn::Shuffle2301(pair))), zero), top);
    const auto diff = hn::Sub(rb, g2);
    w = hn::ConcatLowerLower(d4, hn::Neg(diff), diff);
    hn::Store(hn::ConcatLowerLower(d4, g2, rb), d4, out_ + 4 * i);
  }

  // Writes the refined samples of the prepared span's first n columns: whole vectors of
  // pixels, a fourth sample put back as it was, then the rest one by one.
  void Flush(std::int32_t n) {
    const hn::ScalableTag<std::int32_t> d;
    const hn::Rebind<T, decltype(d)> dt;
    const std::int32_t lanes = static_cast<std::int32_t>(hn::Lanes(d));
    std::int32_t i = 0;
    if ((ch_ == 3 || ch_ == 4) && red_ + blue_ == 2 && red_ != 1) {
      for (; i + lanes <= n; i += lanes) {
        hn::Vec<decltype(d)> r, b, g, g2;
        hn::LoadInterleaved4(d, out_ + 4 * i, r, b, g, g2);
        const auto rt = hn::DemoteTo(dt, r), gt = hn::DemoteTo(dt, g), bt = hn::DemoteTo(dt, b);
        const auto s0 = red_ == 0 ? rt : bt, s2 = red_ == 0 ? bt : rt;
        StorePixels3(dt, s0, gt, s2, ch_, px_ + static_cast<std::ptrdiff_t>(i) * ch_);
      }
    }
    T* px = px_ + static_cast<std::ptrdiff_t>(i) * ch_;
    for (; i < n; ++i, px += ch_) {
      px[red_] = static_cast<T>(out_[4 * i]);
      px[blue_] = static_cast<T>(out_[4 * i + 1]);
      px[1] = static_cast<T>(out_[4 * i + 2]);
    }
  }

  V4 W() const { return w_; }
  void SetW(V4 w) { w_ = w; }
  V4 Top() const { return top_; }

  // Refines columns [x0, x1) alone.
  void Run(std::int32_t x0, std::int32_t x1) {
    Start(x0);
    for (std::int32_t s = x0; s < x1; s += refine::kSpan) {
      const std::int32_t e = std::min(x1, s + refine::kSpan);
      Prepare(s, e);
      // The chain's state in registers, not in this object.
      V4 w = w_;
      const V4 top = top_;
      for (std::int32_t i = 0; i < e - s; ++i) Step(i, w, top);
      w_ = w;
      Flush(e - s);
    }
  }

 private:
  // Halving toward zero, as / 2 does.
  static HWY_INLINE V4 Half(V4 v) {
    const D4 d4;
    const hn::RebindToUnsigned<D4> du4;
    return hn::ShiftRight<1>(hn::Add(v, hn::BitCast(d4, hn::ShiftRight<31>(hn::BitCast(du4, v)))));
  }

  static constexpr std::int32_t kCols = refine::kSpan + refine::kPad + 2;
  const T* up_;
  T* row_;
  const T* down_;
  std::uint32_t ch_, red_, blue_;
  V4 top_;
  V4 w_;
  T* px_ = nullptr;
  std::int32_t g_[refine::kSpan + 2];                    // own greens of columns s - 1 .. e
  alignas(64) std::int32_t out_[4 * refine::kSpan];      // red, blue, green, green of the span
  std::int32_t ur_[kCols], ub_[kCols], nr_[kCols], nb_[kCols], dr_[kCols], db_[kCols];
  alignas(64) std::int32_t lo_[4 * (refine::kSpan + refine::kPad)];
  alignas(64) std::int32_t mid_[4 * (refine::kSpan + refine::kPad)];
  alignas(64) std::int32_t hi_[4 * (refine::kSpan + refine::kPad)];
};

template <typename T>
void RunVec(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
            std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  Chain<T>(up, row, down, ch, red, blue, maxv).Run(x0, x1);
}

// Rows k = 0 .. N - 1 (consecutive, each over [x0[k], x1[k])) with their chains
// interleaved. Each round every row takes a span; row k stops a column short of where
// row k - 1 stood when the round began, so every pixel of row k finds the pixels of the
// row above it reads refined (flushed in an earlier round), and every pixel of row k - 1
// finds the pixels of row k it reads not yet refined. Once row k - 1 is through its range,
// row k goes on to the end of its own, as the caller's wavefront allows.
template <int N, typename T>
void RowsVec(const T* up, T* const rows[], const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
             std::int32_t maxv, const std::int32_t x0[], const std::int32_t x1[]) {
  using V4 = hn::Vec<hn::FixedTag<std::int32_t, 4>>;
  auto above = [&](int k) -> const T* { return k == 0 ? up : rows[k - 1]; };
  auto below = [&](int k) -> const T* { return k == N - 1 ? down : rows[k + 1]; };
  // Chains have no default form: those past N stand on the last row and never run.
  auto make = [&](int k) {
    const int r = k < N ? k : N - 1;
    return Chain<T>(above(r), rows[r], below(r), ch, red, blue, maxv);
  };
  Chain<T> c0 = make(0), c1 = make(1), c2 = make(2), c3 = make(3);
  Chain<T>* chain[4] = {&c0, &c1, &c2, &c3};
  std::int32_t done[N], last[N];
  for (int k = 0; k < N; ++k) {
    done[k] = x0[k], last[k] = std::max(x0[k], x1[k]);
    if (done[k] < last[k]) chain[k]->Start(done[k]);
  }
  for (;;) {
    std::int32_t len[N];
    std::int32_t common = refine::kSpan;
    bool any = false;
    for (int k = 0; k < N; ++k) {
      std::int32_t limit = last[k];
      if (k > 0 && done[k - 1] < last[k - 1]) limit = std::min(limit, done[k - 1] - 1);
      len[k] = std::max(0, std::min(limit, done[k] + refine::kSpan) - done[k]);
      if (len[k] > 0) {
        any = true;
        common = std::min(common, len[k]);
        chain[k]->Prepare(done[k], done[k] + len[k]);
      }
    }
    if (!any) break;
    // The chains' states in registers, not in the objects.
    V4 w[N];
    for (int k = 0; k < N; ++k) w[k] = chain[k]->W();
    const V4 top = c0.Top();
    for (std::int32_t i = 0; i < common; ++i) {
      for (int k = 0; k < N; ++k) {
        if (len[k] > 0) chain[k]->Step(i, w[k], top);
      }
    }
    for (int k = 0; k < N; ++k) {
      for (std::int32_t i = common; i < len[k]; ++i) chain[k]->Step(i, w[k], top);
    }
    for (int k = 0; k < N; ++k) {
      if (len[k] == 0) continue;
      chain[k]->SetW(w[k]);
      chain[k]->Flush(len[k]);
      done[k] += len[k];
    }
  }
}

template <typename T>
void RowsVecN(const T* up, T* const rows[], std::int32_t n, const T* down, std::uint32_t ch, std::uint32_t red,
              std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[], const std::int32_t x1[]) {
  switch (n) {
    case 1:
      return RowsVec<1>(up, rows, down, ch, red, blue, maxv, x0, x1);
    case 2:
      return RowsVec<2>(up, rows, down, ch, red, blue, maxv, x0, x1);
    case 3:
      return RowsVec<3>(up, rows, down, ch, red, blue, maxv, x0, x1);
    default:
      return RowsVec<4>(up, rows, down, ch, red, blue, maxv, x0, x1);
  }
}

#else
// One lane: the plain form.
template <typename T>
void RunVec(const T* up, T* row, const T* down, std::uint32_t ch, std::uint32_t red, std::uint32_t blue,
            std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  refine::RunPlain(up, row, down, ch, red, blue, maxv, x0, x1);
}
template <typename T>
void RowsVecN(const T* up, T* const rows[], std::int32_t n, const T* down, std::uint32_t ch, std::uint32_t red,
              std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[], const std::int32_t x1[]) {
  refine::RunRows(up, rows, n, down, ch, red, blue, maxv, x0, x1);
}
#endif

void RunVec8(const std::uint8_t* up, std::uint8_t* row, const std::uint8_t* down, std::uint32_t ch,
             std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  RunVec(up, row, down, ch, red, blue, maxv, x0, x1);
}
void RunVec16(const std::uint16_t* up, std::uint16_t* row, const std::uint16_t* down, std::uint32_t ch,
              std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1) {
  RunVec(up, row, down, ch, red, blue, maxv, x0, x1);
}

void RowsVec8(const std::uint8_t* up, std::uint8_t* const rows[], std::int32_t n, const std::uint8_t* down,
              std::uint32_t ch, std::uint32_t red, std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[],
              const std::int32_t x1[]) {
  RowsVecN(up, rows, n, down, ch, red, blue, maxv, x0, x1);
}
void RowsVec16(const std::uint16_t* up, std::uint16_t* const rows[], std::int32_t n, const std::uint16_t* down,
               std::uint32_t ch, std::uint32_t red, std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[],
               const std::int32_t x1[]) {
  RowsVecN(up, rows, n, down, ch, red, blue, maxv, x0, x1);
}

}  // namespace HWY_NAMESPACE
}  // namespace vondra::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vondra::kernels {

HWY_EXPORT(RunVec8);
HWY_EXPORT(RunVec16);
HWY_EXPORT(RowsVec8);
HWY_EXPORT(RowsVec16);

void MedianRefineRun8(const std::uint8_t* up, std::uint8_t* row, const std::uint8_t* down, std::uint32_t channels,
                      std::uint32_t red, std::uint32_t blue, std::int32_t maxv, std::int32_t x0, std::int32_t x1,
                      bool useSimd) {
  if (x0 >= x1) return;
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(RunVec8)(up, row, down, channels, red, blue, maxv, x0, x1);
  } else {
    refine::RunPlain(up, row, down, channels, red, blue, maxv, x0, x1);
  }
}

void MedianRefineRun16(const std::uint16_t* up, std::uint16_t* row, const std::uint16_t* down,
                       std::uint32_t channels, std::uint32_t red, std::uint32_t blue, std::int32_t maxv,
                       std::int32_t x0, std::int32_t x1, bool useSimd) {
  if (x0 >= x1) return;
  if (useSimd) {
    HWY_DYNAMIC_DISPATCH(RunVec16)(up, row, down, channels, red, blue, maxv, x0, x1);
  } else {
    refine::RunPlain(up, row, down, channels, red, blue, maxv, x0, x1);
  }
}

template <typename T>
void MedianRefineRows(const T* up, T* const rows[], std::int32_t n, const T* down, std::uint32_t channels,
                      std::uint32_t red, std::uint32_t blue, std::int32_t maxv, const std::int32_t x0[],
                      const std::int32_t x1[], bool useSimd) {
  if (n <= 0) return;
  n = std::min(n, kMaxRefineRows);
  if (!useSimd) {
    refine::RunRows(up, rows, n, down, channels, red, blue, maxv, x0, x1);
  } else if constexpr (sizeof(T) == 1) {
    HWY_DYNAMIC_DISPATCH(RowsVec8)(up, rows, n, down, channels, red, blue, maxv, x0, x1);
  } else {
    HWY_DYNAMIC_DISPATCH(RowsVec16)(up, rows, n, down, channels, red, blue, maxv, x0, x1);
  }
}
template void MedianRefineRows<std::uint8_t>(const std::uint8_t*, std::uint8_t* const[], std::int32_t,
                                             const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                             std::int32_t, const std::int32_t[], const std::int32_t[], bool);
template void MedianRefineRows<std::uint16_t>(const std::uint16_t*, std::uint16_t* const[], std::int32_t,
                                              const std::uint16_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                              std::int32_t, const std::int32_t[], const std::int32_t[], bool);

}  // namespace vondra::kernels
#endif  // HWY_ONCE
