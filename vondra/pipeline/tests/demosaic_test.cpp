// Bayer demosaic: the dispatch with its hooks, and every built-in method against plain
// reference loops written here from the colour tiles (whole-frame, no tiling, no lookup
// tables), compared sample for sample over the whole output buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kernels/rgb_to_yuv.h"
#include "pipeline/demosaic_dispatch.h"
#include "pipeline/demosaic_kernels.h"
#include "pipeline/pipeline.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace demosaic_test {
namespace {

// ------------------------------------------------------------------ reference model

// The 2 x 2 tile at the top-left corner per phase, row 0 then row 1: phases are the
// Bayer orders GBRG, RGGB, BGGR, GRBG, read row-major.
constexpr char kTiles[4][2][3] = {{"GB", "RG"}, {"RG", "GB"}, {"BG", "GR"}, {"GR", "BG"}};

// Maps a tile letter to its sample index. Green is index 1 in both byte orders; red is 0 in RGB
// and 2 in BGR, and blue takes the other end. That symmetry is why the loops below can write 2 -
// own for the opposite colour of a red or blue site.
int SampleOf(char colour, bool bgr) {
  if (colour == 'G') return 1;
  return (colour == 'R') != bgr ? 0 : 2;
}

// A full-colour image in sample order plus the raw frame it came from.
struct Ref {
  // The phase indexes kTiles directly, so it must be 0 to 3. The width and height are declared
  // before img and written because the constructor sizes those two from them.
  int w, h, phase;
  bool bgr;
  // The largest value of the bit depth, 1023 for depth 10. Raw samples may lie above it: the limit
  // applies where a computed value goes through Clamp or the border fill, not where a site's own
  // sample is copied.
  std::int32_t maxv;
  std::vector<std::int32_t> raw;
  std::vector<std::array<std::int32_t, 3>> img;
  // Records which samples a reference method has produced. Pack copies just these, so a frame too
  // small for any output leaves the expected buffer full of sentinels.
  std::vector<std::array<bool, 3>> written;

  Ref(int w_, int h_, int phase_, bool bgr_, int depth, std::vector<std::int32_t> raw_)
      : w(w_), h(h_), phase(phase_), bgr(bgr_), maxv((1 << depth) - 1), raw(std::move(raw_)),
        img(static_cast<std::size_t>(w) * h), written(static_cast<std::size_t>(w) * h) {}

  // Gives the sample index of the colour measured at a site, not its letter. The tile repeats
  // every two pixels, so the low bits of x and y pick the entry.
  int Code(int x, int y) const { return SampleOf(kTiles[phase][y & 1][x & 1], bgr); }
  // Does no bounds check. The interior loops read up to two pixels away, which is why they stay
  // two pixels from each edge.
  std::int32_t A(int x, int y) const { return raw[static_cast<std::size_t>(y) * w + x]; }
  // Marks the sample as written as soon as the reference is taken, so it is meant for stores.
  // Reads go through Get, which leaves the mark alone.
  std::int32_t& Out(int x, int y, int c) {
    written[static_cast<std::size_t>(y) * w + x][c] = true;
    return img[static_cast<std::size_t>(y) * w + x][c];
  }
  // Returns zero for a sample that has not been written yet, so a pass that reads neighbours
  // depends on the earlier passes having filled them.
  std::int32_t Get(int x, int y, int c) const { return img[static_cast<std::size_t>(y) * w + x][c]; }
  std::int32_t Clamp(std::int64_t v) const { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, maxv)); }
  // True for pixels at least two away from each edge. With a side of 4 no pixel qualifies; with 5
  // the middle column or row does.
  bool Interior(int x, int y) const { return x >= 2 && x <= w - 3 && y >= 2 && y <= h - 3; }
};

// Fills the two-pixel frame round the image. The measured colour is copied as it stands and the
// other two are means of the matching sites in the 3 x 3 neighbourhood, cut off at the image
// edges. The full methods run this first, because their interior passes may read the ring it
// leaves or overwrite part of it.
void RefBorder(Ref& r) {
  // Below four pixels on a side nothing at all is written, not even the measured colours.
  if (std::min(r.w, r.h) < 4) return;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      if (r.Interior(x, y)) continue;
      const int f = r.Code(x, y);
      for (int c = 0; c < 3; ++c) {
        if (c == f) {
          r.Out(x, y, c) = r.A(x, y);
          continue;
        }
        double sum = 0;
        int n = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) {
            const int nx = x + i, ny = y + j;
            if ((i || j) && nx >= 0 && ny >= 0 && nx < r.w && ny < r.h && r.Code(nx, ny) == c) {
              sum += r.A(nx, ny);
              ++n;
            }
          }
        }
        // The count cannot be zero here: even a corner sees a whole 2 x 2 tile, which holds all
        // three colours. The mean is rounded down, so neighbours 10 and 13 give 11.
        r.Out(x, y, c) = std::min<std::int32_t>(r.maxv, static_cast<std::int32_t>(std::floor(sum / n)));
      }
    }
  }
}

// Works in 2 x 2 blocks from (2, 2) using plain means without a clamp; a mean cannot exceed its
// largest input. The border fill must come first, since on odd sizes the last block replaces part
// of it.
void RefBilinear(Ref& r) {
  RefBorder(r);
  if (r.w <= 4 || r.h <= 4) return;
  // The last block starts at 2 + 2 * ((h - 5) / 2). For a side of 11 that is 8, so the block
  // covers 8 and 9, one past the interior; for a side of 10 it is 6 and the block ends at 7, the
  // last interior position.
  for (int by = 2; by <= 2 + 2 * ((r.h - 5) / 2); by += 2) {
    for (int bx = 2; bx <= 2 + 2 * ((r.w - 5) / 2); bx += 2) {
      for (int y = by; y < by + 2; ++y) {
        for (int x = bx; x < bx + 2; ++x) {
          auto a = [&](int i, int j) { return r.A(x + i, y + j); };
          const int own = r.Code(x, y);
          if (own == 1) {
            // The measured green is not kept: it is averaged with the green one step up and to the
            // left, so this method changes green even at green sites.
            r.Out(x, y, 1) = (a(0, 0) + a(-1, -1)) >> 1;
            r.Out(x, y, r.Code(x - 1, y)) = (a(-1, 0) + a(1, 0)) >> 1;
            r.Out(x, y, r.Code(x, y - 1)) = (a(0, -1) + a(0, 1)) >> 1;
          } else {
            r.Out(x, y, own) = a(0, 0);
            r.Out(x, y, 1) = (a(0, -1) + a(0, 1) + a(-1, 0) + a(1, 0)) >> 2;
            r.Out(x, y, 2 - own) = (a(-1, -1) + a(1, -1) + a(-1, 1) + a(1, 1)) >> 2;
          }
        }
      }
    }
  }
}

// Measures how much the image changes in eight directions, keeps the directions that are smooth
// compared with the rest, and averages colour estimates taken along them. The result is added to
// the centre sample as a difference, so the level of the centre pixel is preserved.
void RefVng(Ref& r) {
  RefBorder(r);
  if (r.w <= 4 || r.h <= 4) return;
  for (int y = 2; y <= r.h - 3; ++y) {
    for (int x = 2; x <= r.w - 3; ++x) {
      auto a = [&](int i, int j) { return r.A(x + i, y + j); };
      auto d = [&](int i1, int j1, int i2, int j2) { return std::abs(a(i1, j1) - a(i2, j2)); };
      // Halves each difference by itself, dropping the remainder. Two differences of 3 add up to 2
      // here, whereas halving their sum would give 3, so the terms must not be merged.
      auto hd = [&](int i1, int j1, int i2, int j2) { return d(i1, j1, i2, j2) / 2; };
      std::int32_t g[8];
      // The order of g is up, right, left, down, then upper right, lower right, upper left, lower
      // left. The estimates in est use the same order, and the selection loop pairs them by index.
      g[0] = d(0, -2, 0, 0) + d(0, -1, 0, 1) + hd(1, -1, 1, 1) + hd(-1, -1, -1, 1) + hd(1, -2, 1, 0) + hd(-1, -2, -1, 0);
      g[1] = d(2, 0, 0, 0) + d(1, 0, -1, 0) + hd(2, -1, 0, -1) + hd(2, 1, 0, 1) + hd(1, -1, -1, -1) + hd(1, 1, -1, 1);
      g[2] = d(-2, 0, 0, 0) + d(1, 0, -1, 0) + hd(-2, -1, 0, -1) + hd(-2, 1, 0, 1) + hd(-1, -1, 1, -1) + hd(-1, 1, 1, 1);
      g[3] = d(0, 2, 0, 0) + d(0, 1, 0, -1) + hd(1, 1, 1, -1) + hd(-1, 1, -1, -1) + hd(1, 2, 1, 0) + hd(-1, 2, -1, 0);
      const int own = r.Code(x, y);
      // est[n] = {centre colour, first wanted colour, second wanted colour}
      std::int32_t est[8][3];
      if (own != 1) {
        g[4] = d(2, -2, 0, 0) + d(1, -1, -1, 1) + hd(0, -1, -1, 0) + hd(1, 0, 0, 1) + hd(2, -1, 1, 0) + hd(1, -2, 0, -1);
        g[5] = d(2, 2, 0, 0) + d(1, 1, -1, -1) + hd(1, 0, 0, -1) + hd(0, 1, -1, 0) + hd(2, 1, 1, 0) + hd(1, 2, 0, 1);
        g[6] = d(-2, -2, 0, 0) + d(-1, -1, 1, 1) + hd(0, -1, 1, 0) + hd(-1, 0, 0, 1) + hd(-2, -1, -1, 0) + hd(-1, -2, 0, -1);
        g[7] = d(-2, 2, 0, 0) + d(-1, 1, 1, -1) + hd(-1, 0, 0, -1) + hd(0, 1, 1, 0) + hd(-2, 1, -1, 0) + hd(-1, 2, 0, 1);
        // own C, other X, green
        const int di[8] = {0, 1, -1, 0, 1, 1, -1, -1}, dj[8] = {-1, 0, 0, 1, -1, 1, -1, 1};
        for (int n = 0; n < 8; ++n) {
          const int i = di[n], j = dj[n];
          // At a red or blue site the same colour recurs two steps away in each of the eight
          // directions, so the centre estimate averages the two ends.
          est[n][0] = (a(0, 0) + a(2 * i, 2 * j)) >> 1;
          if (n < 4) {
            // X sits on the diagonals either side of the step; green one step away.
            est[n][1] = (i == 0) ? (a(-1, j) + a(1, j)) >> 1 : (a(i, -1) + a(i, 1)) >> 1;
            est[n][2] = a(i, j);
          } else {
            // On a diagonal step the opposite colour is sampled directly at (i, j), and green is
            // the mean of the four green sites that surround that position.
            est[n][1] = a(i, j);
            est[n][2] = (a(i, 0) + a(0, j) + a(2 * i, j) + a(i, 2 * j)) >> 2;
          }
        }
      } else {
        // At a green site these diagonal gradients add whole differences, unlike the half-weighted
        // terms used at a red or blue centre.
        g[4] = d(2, -2, 0, 0) + d(1, -1, -1, 1) + d(2, -1, 0, 1) + d(1, -2, -1, 0);
        g[5] = d(2, 2, 0, 0) + d(1, 1, -1, -1) + d(2, 1, 0, -1) + d(1, 2, -1, 0);
        g[6] = d(-2, -2, 0, 0) + d(-1, -1, 1, 1) + d(-2, -1, 0, 1) + d(-1, -2, 1, 0);
        g[7] = d(-2, 2, 0, 0) + d(-1, 1, 1, -1) + d(-2, 1, 0, -1) + d(-1, 2, 1, 0);
        // green, colour H, colour V
        est[0][0] = (a(0, 0) + a(0, -2)) >> 1, est[0][1] = (a(-1, 0) + a(1, 0) + a(-1, -2) + a(1, -2)) >> 2, est[0][2] = a(0, -1);
        est[1][0] = (a(0, 0) + a(2, 0)) >> 1, est[1][1] = a(1, 0), est[1][2] = (a(0, -1) + a(0, 1) + a(2, -1) + a(2, 1)) >> 2;
        est[2][0] = (a(0, 0) + a(-2, 0)) >> 1, est[2][1] = a(-1, 0), est[2][2] = (a(0, -1) + a(0, 1) + a(-2, -1) + a(-2, 1)) >> 2;
        est[3][0] = (a(0, 0) + a(0, 2)) >> 1, est[3][1] = (a(-1, 0) + a(1, 0) + a(-1, 2) + a(1, 2)) >> 2, est[3][2] = a(0, 1);
        // Diagonal neighbours of a green site are green themselves, so the green estimate is that
        // neighbour alone and is not averaged with the centre.
        est[4][0] = a(1, -1), est[4][1] = (a(1, 0) + a(1, -2)) >> 1, est[4][2] = (a(0, -1) + a(2, -1)) >> 1;
        est[5][0] = a(1, 1), est[5][1] = (a(1, 0) + a(1, 2)) >> 1, est[5][2] = (a(0, 1) + a(2, 1)) >> 1;
        est[6][0] = a(-1, -1), est[6][1] = (a(-1, 0) + a(-1, -2)) >> 1, est[6][2] = (a(0, -1) + a(-2, -1)) >> 1;
        est[7][0] = a(-1, 1), est[7][1] = (a(-1, 0) + a(-1, 2)) >> 1, est[7][2] = (a(0, 1) + a(-2, 1)) >> 1;
      }
      const std::int32_t lo = *std::min_element(g, g + 8), hi = *std::max_element(g, g + 8);
      // The limit is relative to the pixel's own gradients: with a smallest value of 10 and a
      // largest of 40 it is 30. The smallest gradient cannot exceed it, so at least one direction
      // is accepted and k is not zero in the divisions below.
      const std::int32_t t = lo + hi / 2;
      std::int32_t k = 0, s[3] = {0, 0, 0};
      for (int n = 0; n < 8; ++n) {
        if (g[n] > t) continue;
        ++k;
        for (int c = 0; c < 3; ++c) s[c] += est[n][c];
      }
      // Ties the columns of est to sample positions. At a green site the first is the colour to
      // the left and right and the second the one above and below; at a red or blue site they are
      // the opposite colour and green.
      const int first = own == 1 ? r.Code(x - 1, y) : 2 - own;
      const int second = own == 1 ? 2 - first : 1;
      r.Out(x, y, own) = a(0, 0);
      // The mean difference can push the sum below zero or past the maximum, hence the clamp. The
      // division drops its remainder towards zero, for negative differences as well.
      r.Out(x, y, first) = r.Clamp(a(0, 0) + (s[1] - s[0]) / k);
      r.Out(x, y, second) = r.Clamp(a(0, 0) + (s[2] - s[0]) / k);
    }
  }
}

// Interpolates a colour between two sites by following green. If the centre green lies strictly
// between the two, the colour is placed at the same proportion, and the strict test also rules out
// g1 == g2 and a zero divisor. Otherwise the mean colour is corrected by half the amount by which
// the centre green differs from the mean green. Arguments are 64-bit because the product of two
// 16-bit ranges overflows 32 bits.
std::int64_t RefGuided(std::int64_t gc, std::int64_t g1, std::int64_t c1, std::int64_t g2, std::int64_t c2) {
  if ((g1 < gc && gc < g2) || (g2 < gc && gc < g1)) return c1 + (gc - g1) * (c2 - c1) / (g2 - g1);
  return (2 * gc - g1 - g2) / 4 + (c1 + c2) / 2;
}

// Runs three passes over the interior: green at red and blue sites, then both missing colours at
// green sites, then the opposite colour at red and blue sites. The later two read the green of
// neighbouring pixels, so the green pass must finish over the whole frame before either starts.
void RefEdge(Ref& r) {
  RefBorder(r);
  if (r.w <= 4 || r.h <= 4) return;
  for (int y = 2; y <= r.h - 3; ++y) {
    for (int x = 2; x <= r.w - 3; ++x) {
      auto a = [&](int i, int j) { return r.A(x + i, y + j); };
      const int own = r.Code(x, y);
      if (own == 1) {
        r.Out(x, y, 1) = a(0, 0);
        continue;
      }
      const std::int32_t dirs[4][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 1}};
      std::int32_t best = -1, bestCost = 0;
      for (int n = 0; n < 4; ++n) {
        const int i = dirs[n][0], j = dirs[n][1];
        const std::int32_t cost = std::abs(a(i, j) - a(-i, -j)) + 2 * std::abs(a(2 * i, 2 * j) - a(0, 0));
        // The strict comparison keeps the earlier direction on a tie, in the order up, right,
        // left, down. Opposite directions share the first term, so the sample two steps away
        // decides between them.
        if (best < 0 || cost < bestCost) best = n, bestCost = cost;
      }
      const int i = dirs[best][0], j = dirs[best][1];
      // Weights the near green three times and the far one once, then corrects by how the centre
      // colour differs from the one two steps away. With greens of 120 and 200 at both colour
      // sites this is (360 + 120 + 200 - 200) / 4 = 120.
      r.Out(x, y, 1) = r.Clamp((3 * a(i, j) + a(-i, -j) + a(0, 0) - a(2 * i, 2 * j)) / 4);
      r.Out(x, y, own) = a(0, 0);
    }
  }
  for (int y = 2; y <= r.h - 3; ++y) {
    for (int x = 2; x <= r.w - 3; ++x) {
      if (r.Code(x, y) != 1) continue;
      const std::int32_t gc = r.A(x, y);
      // At the edge of the interior one of these neighbours lies in the border, where its green
      // comes from the border fill and not from the first pass.
      r.Out(x, y, r.Code(x - 1, y)) =
          r.Clamp(RefGuided(gc, r.Get(x - 1, y, 1), r.A(x - 1, y), r.Get(x + 1, y, 1), r.A(x + 1, y)));
      r.Out(x, y, r.Code(x, y - 1)) =
          r.Clamp(RefGuided(gc, r.Get(x, y - 1, 1), r.A(x, y - 1), r.Get(x, y + 1, 1), r.A(x, y + 1)));
    }
  }
  for (int y = 2; y <= r.h - 3; ++y) {
    for (int x = 2; x <= r.w - 3; ++x) {
      const int own = r.Code(x, y);
      if (own == 1) continue;
      const std::int32_t gc = r.Get(x, y, 1);
      auto G = [&](int i, int j) { return r.Get(x + i, y + j, 1); };
      auto a = [&](int i, int j) { return r.A(x + i, y + j); };
      // Compares roughness along the two diagonals, dMain running from upper left to lower right.
      // It mixes raw samples with the greens of the first pass, so a pattern visible in either one
      // counts.
      const std::int32_t dMain = std::abs(a(2, 2) - a(0, 0)) + std::abs(a(-2, -2) - a(0, 0)) +
                                 std::abs(a(-1, -1) - a(1, 1)) + std::abs(G(1, 1) - gc) + std::abs(G(-1, -1) - gc);
      const std::int32_t dAnti = std::abs(a(-2, 2) - a(0, 0)) + std::abs(a(2, -2) - a(0, 0)) +
                                 std::abs(a(-1, 1) - a(1, -1)) + std::abs(G(1, -1) - gc) + std::abs(G(-1, 1) - gc);
      // Equal costs take the other diagonal, from upper right to lower left, so the comparison has
      // to stay strict.
      r.Out(x, y, 2 - own) = dMain < dAnti ? r.Clamp(RefGuided(gc, G(-1, -1), a(-1, -1), G(1, 1), a(1, 1)))
                                           : r.Clamp(RefGuided(gc, G(1, -1), a(1, -1), G(-1, 1), a(-1, 1)));
    }
  }
}

// Whole-frame planes; the ring just outside the interior holds the border fill.
void RefAhd(Ref& r, int depth) {
  RefBorder(r);
  if (r.w <= 4 || r.h <= 4) return;
  const int w = r.w, h = r.h;
  using Px = std::array<std::int64_t, 3>;
  // Two complete candidate images are built, one with green interpolated along rows and one along
  // columns. The choice between them is made per pixel later, from how smooth each is in its
  // neighbourhood.
  std::vector<Px> P[2];  // 0 horizontal, 1 vertical
  std::vector<Px> Y[2];
  for (auto& p : P) p.assign(static_cast<std::size_t>(w) * h, Px{});
  for (auto& p : Y) p.assign(static_cast<std::size_t>(w) * h, Px{});
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  // Starts at 1, not 2: interior pixels look one step outwards, so both candidates need the border
  // fill in the surrounding ring. Interior entries copied here are still zero and are replaced by
  // the passes that follow.
  for (int y = 1; y <= h - 2; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 3; ++c) P[p][at(x, y)][c] = r.Get(x, y, c);
      }
    }
  }
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      const int own = r.Code(x, y);
      auto a = [&](int i, int j) { return static_cast<std::int64_t>(r.A(x + i, y + j)); };
      if (own == 1) {
        P[0][at(x, y)][1] = P[1][at(x, y)][1] = a(0, 0);
      } else {
        P[0][at(x, y)][own] = P[1][at(x, y)][own] = a(0, 0);
        // Each term is divided before the sum, so remainders are lost one by one. Greens of 120
        // with 203 at the three colour sites give 60 + 60 + 101 - 50 - 50 = 121, not 120; merging
        // the terms would change the result.
        P[0][at(x, y)][1] = r.Clamp(a(-1, 0) / 2 + a(1, 0) / 2 + a(0, 0) / 2 - a(2, 0) / 4 - a(-2, 0) / 4);
        P[1][at(x, y)][1] = r.Clamp(a(0, -1) / 2 + a(0, 1) / 2 + a(0, 0) / 2 - a(0, 2) / 4 - a(0, -2) / 4);
      }
    }
  }
  // Fills in red and blue from their difference to green within the same candidate. This is a
  // separate pass because the neighbours' green in that candidate, to the right and below
  // included, must already be known.
  for (int p = 0; p < 2; ++p) {
    for (int y = 2; y <= h - 3; ++y) {
      for (int x = 2; x <= w - 3; ++x) {
        const int own = r.Code(x, y);
        auto G = [&](int i, int j) { return P[p][at(x + i, y + j)][1]; };
        auto q = [&](int i, int j, int n) { return (r.A(x + i, y + j) - G(i, j)) / n; };
        if (own == 1) {
          P[p][at(x, y)][r.Code(x - 1, y)] = r.Clamp(G(0, 0) + q(-1, 0, 2) + q(1, 0, 2));
          P[p][at(x, y)][r.Code(x, y - 1)] = r.Clamp(G(0, 0) + q(0, -1, 2) + q(0, 1, 2));
        } else {
          P[p][at(x, y)][2 - own] = r.Clamp(G(0, 0) + q(-1, -1, 4) + q(1, -1, 4) + q(-1, 1, 4) + q(1, 1, 4));
        }
      }
    }
  }
  // The conversion below takes red first whatever the byte order, so the indices of red and blue
  // are resolved here. Swapping them would alter the brightness and colour distances that choose
  // between the candidates.
  const int red = r.bgr ? 2 : 0, blue = 2 - red;
  for (int p = 0; p < 2; ++p) {
    for (int y = 1; y <= h - 2; ++y) {
      for (int x = 1; x <= w - 2; ++x) {
        const Px& s = P[p][at(x, y)];
        std::uint16_t yy, uu, vv;
        // The conversion is the shared kernel, not a copy written here, so changing it also
        // changes what this reference expects. It covers the ring as well, because edge pixels are
        // compared with neighbours there.
        kernels::RgbToYuv<std::uint16_t>(static_cast<std::uint32_t>(s[red]), static_cast<std::uint32_t>(s[1]),
                                         static_cast<std::uint32_t>(s[blue]), &yy, &uu, &vv,
                                         static_cast<std::uint8_t>(depth));
        Y[p][at(x, y)] = {yy, uu, vv};
      }
    }
  }
  std::vector<std::int64_t> hom[2];
  // Scores in the ring stay zero, so a pixel at the edge of the interior gets less from its 3 x 3
  // sum, equally for both candidates.
  for (auto& m : hom) m.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      auto L = [&](int p, int i, int j) { return std::llabs(Y[p][at(x + i, y + j)][0] - Y[p][at(x, y)][0]); };
      auto D = [&](int p, int i, int j) {
        const std::int64_t du = Y[p][at(x + i, y + j)][1] - Y[p][at(x, y)][1];
        const std::int64_t dv = Y[p][at(x + i, y + j)][2] - Y[p][at(x, y)][2];
        return du * du + dv * dv;
      };
      // The limits adapt to the pixel: each candidate's largest step along its own direction is
      // taken, and the smaller of the two becomes the limit for both.
      const std::int64_t lt = std::min(std::max(L(0, -1, 0), L(0, 1, 0)), std::max(L(1, 0, -1), L(1, 0, 1)));
      const std::int64_t ct = static_cast<std::int64_t>(
          std::floor(std::sqrt(static_cast<double>(std::min(std::max(D(0, -1, 0), D(0, 1, 0)),
                                                            std::max(D(1, 0, -1), D(1, 0, 1)))))));
      // The colour limit was rounded down before being squared here. A smallest squared distance
      // of 10 gives ct = 3 and a limit of 9, so a neighbour at exactly that distance fails.
      auto ok = [&](int p, int i, int j) { return L(p, i, j) <= lt && D(p, i, j) <= ct * ct; };
      std::int64_t& hh = hom[0][at(x, y)];
      std::int64_t& hv = hom[1][at(x, y)];
      hh += ok(0, 0, 1), hv += ok(1, 0, 1);
      hh += ok(0, 1, 0), hv += ok(1, 1, 0);
      hh += 1, hv += hh;
      hh += ok(0, -1, 0), hv += ok(1, -1, 0);
      hh += ok(0, 0, -1), hv += ok(1, 0, -1);
    }
  }
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      std::int64_t sh = 0, sv = 0;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) sh += hom[0][at(x + i, y + j)], sv += hom[1][at(x + i, y + j)];
      }
      // The horizontal candidate wins if its score is strictly higher, otherwise the vertical one
      // is used.
      const Px& from = sv > sh ? P[0][at(x, y)] : P[1][at(x, y)];
      for (int c = 0; c < 3; ++c) r.Out(x, y, c) = static_cast<std::int32_t>(from[c]);
    }
  }
  // Smooths the colour differences in place. Pixels above and to the left have already been
  // refined when a pixel reads them and those below and to the right have not, so the scan order
  // is part of the expected result.
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      std::vector<int> vr, vb;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
          if (i == 0 && j == 0) continue;
          vr.push_back(r.Get(x + i, y + j, red) - r.Get(x + i, y + j, 1));
          vb.push_back(r.Get(x + i, y + j, blue) - r.Get(x + i, y + j, 1));
        }
      }
      std::sort(vr.begin(), vr.end());
      std::sort(vb.begin(), vb.end());
      const int g = r.Get(x, y, 1);
      // With eight neighbours the median is the mean of the two middle values. Adding the pixel's
      // own green turns the median difference back into a colour.
      const int R = r.Clamp((vr[3] + vr[4]) / 2 + g), B = r.Clamp((vb[3] + vb[4]) / 2 + g);
      std::vector<int> gr, gb;
      for (auto [i, j] : {std::pair{0, -1}, std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, 1}}) {
        gr.push_back(r.Get(x + i, y + j, 1) - r.Get(x + i, y + j, red));
        gb.push_back(r.Get(x + i, y + j, 1) - r.Get(x + i, y + j, blue));
      }
      std::sort(gr.begin(), gr.end());
      std::sort(gb.begin(), gb.end());
      const int mR = (gr[1] + gr[2]) / 2, mB = (gb[1] + gb[2]) / 2;
      r.Out(x, y, red) = R;
      r.Out(x, y, blue) = B;
      // Green is the mean of two estimates, one from the new blue and one from the new red. For a
      // flat 200, 120, 40 they are 40 + 80 and 200 - 80, both 120. All three samples are
      // recomputed, so this method does not preserve the measured ones.
      r.Out(x, y, 1) = r.Clamp(((mB + B) + (R + mR)) / 2);
    }
  }
}

// Packs the reference into the output layout over a copy of `initial`.
template <class T>
std::vector<T> Pack(const Ref& r, std::vector<T> initial, int channels, bool upsideDown) {
  // The pitch counts samples of T, not bytes, since it is used as an index into the buffer. Any
  // padding at the end of a row keeps its initial value.
  const std::size_t pitch = OutputRowPitch<T>(r.w, static_cast<std::uint32_t>(channels));
  for (int y = 0; y < r.h; ++y) {
    // With upsideDown set, image row y lands in output row y; with it clear the rows are reversed,
    // so row 0 of 9 goes to row 8.
    const std::size_t row = static_cast<std::size_t>(upsideDown ? y : r.h - 1 - y) * pitch;
    for (int x = 0; x < r.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Samples not written, the fourth channel and the row padding keep what the caller
        // supplied. Comparing whole buffers therefore also catches writes where there should be
        // none.
        if (r.written[static_cast<std::size_t>(y) * r.w + x][c]) {
          initial[row + static_cast<std::size_t>(x) * channels + c] = static_cast<T>(r.Get(x, y, c));
        }
      }
    }
  }
  return initial;
}

// ------------------------------------------------------------------ test harness

template <class T>
std::unique_ptr<Pipeline<T>> MakePipeline(bool bgr, bool upsideDown, int channels, int depth) {
  auto p = std::make_unique<Pipeline<T>>();
  PL_SetByteOrder(p.get(), bgr);
  p->upsideDown = upsideDown ? 1 : 0;
  p->channels = static_cast<std::uint8_t>(channels);
  p->bitDepth = static_cast<std::uint8_t>(depth);
  p->useIpp = 1;  // the accelerated forms stand for the built-in ones
  return p;
}

// The fill is 42405 in 16 bits, above any 12-bit sample. In 8 bits it is 165, which real output
// can also contain, so a single match there does not prove that a sample was left alone.
template <class T>
constexpr T Sentinel() {
  return static_cast<T>(sizeof(T) == 1 ? 0xA5 : 0xA5A5);
}

template <class T>
std::vector<T> SentinelBuffer(int w, int h, int channels) {
  return std::vector<T>(OutputRowPitch<T>(w, static_cast<std::uint32_t>(channels)) * static_cast<std::size_t>(h),
                        Sentinel<T>());
}

// The range includes the top value. The standard fixes the sequence of mt19937 but not the results
// of its distributions, so taking the remainder gives the same frame for a seed on any platform.
std::vector<std::int32_t> RandomRaw(int w, int h, std::int32_t top, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::int32_t> raw(static_cast<std::size_t>(w) * h);
  for (auto& v : raw) v = static_cast<std::int32_t>(rng() % (static_cast<std::uint32_t>(top) + 1));
  return raw;
}

// Codes other than 1, 2 and 3 fall to the bilinear reference, matching the dispatch, where the
// default method serves them.
void RunReference(int method, Ref& r, int depth) {
  switch (method) {
    case 1: RefVng(r); break;
    case 2: RefEdge(r); break;
    case 3: RefAhd(r, depth); break;
    default: RefBilinear(r); break;
  }
}

// Runs the dispatch on `raw` and returns the output buffer (over sentinels).
template <class T>
std::vector<T> RunDispatch(int method, const std::vector<std::int32_t>& raw, int w, int h, int phase, bool bgr,
                           bool upsideDown, int channels, int depth, bool simd = false) {
  auto p = MakePipeline<T>(bgr, upsideDown, channels, depth);
  p->useSimd = simd ? 1 : 0;
  // Narrows the samples to T, so the raw values must fit: 255 at most for 8-bit runs, 65535 for
  // 16-bit ones.
  std::vector<T> in(raw.begin(), raw.end());
  std::vector<T> out = SentinelBuffer<T>(w, h, channels);
  // The false argument presents the frame as video; the hook tests below see it reported that way.
  Demosaic<T>(*p, false, static_cast<std::uint8_t>(phase), p->channelMap, static_cast<std::uint8_t>(method), w, h,
              in.data(), out.data());
  return out;
}

template <class T>
void ExpectMatchesReference(int method, int w, int h, int phase, bool bgr, bool upsideDown, int channels, int depth,
                            std::int32_t top, unsigned seed, bool simd = false) {
  const std::vector<std::int32_t> raw = RandomRaw(w, h, top, seed);
  const std::vector<T> got = RunDispatch<T>(method, raw, w, h, phase, bgr, upsideDown, channels, depth, simd);
  Ref r(w, h, phase, bgr, depth, raw);
  RunReference(method, r, depth);
  // The expected buffer begins from the same sentinels as the real one, so untouched samples
  // compare equal.
  const std::vector<T> want = Pack<T>(r, SentinelBuffer<T>(w, h, channels), channels, upsideDown);
  // A failed ASSERT leaves this helper but not its caller, so the loops go on to the next
  // combination. The message carries the parameters because the loops would otherwise hide them.
  ASSERT_EQ(got, want) << "method " << method << " " << w << "x" << h << " phase " << phase << " bgr " << bgr
                       << " upsideDown " << upsideDown << " channels " << channels << " depth " << depth;
}

// Method codes that reach each built-in method: 0, 4 and 5..255 the default.
constexpr int kMethods[] = {0, 1, 2, 3, 4, 7, 255};

// ------------------------------------------------------------------ property

using UniformParams = std::tuple<int, int, bool, bool, int, bool>;  // method, phase, bgr, upsideDown, channels, 16-bit

class UniformColour : public ::testing::TestWithParam<UniformParams> {};

template <class T>
void CheckUniform(int method, int phase, bool bgr, bool upsideDown, int channels, int depth,
                  std::array<std::int32_t, 3> rgb) {
  // An odd width and an even height exercise both endings of the default method's 2 x 2 blocks in
  // one frame.
  const int w = 13, h = 10;
  std::vector<std::int32_t> raw(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char c = kTiles[phase][y & 1][x & 1];
      raw[static_cast<std::size_t>(y) * w + x] = c == 'R' ? rgb[0] : (c == 'G' ? rgb[1] : rgb[2]);
    }
  }
  const std::vector<T> out = RunDispatch<T>(method, raw, w, h, phase, bgr, upsideDown, channels, depth);
  const std::size_t pitch = OutputRowPitch<T>(w, static_cast<std::uint32_t>(channels));
  // The scene colours are given as red, green, blue, so the expected samples are swapped for the
  // BGR order.
  const std::array<std::int32_t, 3> want = bgr ? std::array<std::int32_t, 3>{rgb[2], rgb[1], rgb[0]} : rgb;
  // Output rows can be checked without regard to row order, since the flat scene looks the same
  // either way up.
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      const T* px = out.data() + row * pitch + static_cast<std::size_t>(x) * channels;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(px[c], want[c]) << "row " << row << " x " << x << " sample " << c;
      if (channels == 4) {
        ASSERT_EQ(px[3], Sentinel<T>()) << "fourth sample at row " << row << " x " << x;
      }
    }
  }
}

TEST_P(UniformColour, EveryPixelTakesTheSiteColours) {
  const auto [method, phase, bgr, upsideDown, channels, wide] = GetParam();
  // Multiples of 4, so the quarter-weight terms of method 3 divide exactly.
  if (wide) {
    CheckUniform<std::uint16_t>(method, phase, bgr, upsideDown, channels, 12, {3000, 1800, 600});
  } else {
    CheckUniform<std::uint8_t>(method, phase, bgr, upsideDown, channels, 8, {200, 120, 40});
  }
}

// The product of the lists is 5 x 4 x 2 x 2 x 2 x 2 = 320 cases. Code 4 stands for those that fall
// to the default method.
INSTANTIATE_TEST_SUITE_P(Methods, UniformColour,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4), ::testing::Values(0, 1, 2, 3),
                                            ::testing::Bool(), ::testing::Bool(), ::testing::Values(3, 4),
                                            ::testing::Bool()));

// ------------------------------------------------------------------ goldens

TEST(DemosaicGolden, EveryMethodMatchesThePlainReference8Bit) {
  // The sizes mix odd and even sides. A 5 x 5 frame has a single interior pixel, and 4 x 7 has
  // none, so it checks the border fill alone.
  const int sizes[][2] = {{8, 8}, {9, 7}, {11, 10}, {10, 11}, {5, 5}, {6, 9}, {4, 7}};
  unsigned seed = 1;
  for (const int method : kMethods) {
    for (const auto& s : sizes) {
      for (int phase = 0; phase < 4; ++phase) {
        for (const bool bgr : {false, true}) {
          for (const bool up : {false, true}) {
            for (const int ch : {3, 4}) {
              ExpectMatchesReference<std::uint8_t>(method, s[0], s[1], phase, bgr, up, ch, 8, 255, seed++);
            }
          }
        }
      }
    }
  }
}

TEST(DemosaicGolden, EveryMethodMatchesThePlainReference16Bit) {
  const int sizes[][2] = {{8, 8}, {9, 7}, {11, 10}, {7, 12}};
  // The low bit of the seed also selects the row order. Starting at 100 and rising twice per pass,
  // it is even for each 12-bit run and odd for each 16-bit one; adding a run to the loop would
  // change that pairing.
  unsigned seed = 100;
  for (const int method : kMethods) {
    for (const auto& s : sizes) {
      for (int phase = 0; phase < 4; ++phase) {
        for (const bool bgr : {false, true}) {
          // Depth 12 with samples up to 4095; depth 16 over the full range, where the
          // guided products of method 2 need more than 32 bits.
          ExpectMatchesReference<std::uint16_t>(method, s[0], s[1], phase, bgr, (seed & 1) != 0, 3, 12, 4095, seed);
          ++seed;
          ExpectMatchesReference<std::uint16_t>(method, s[0], s[1], phase, bgr, (seed & 1) != 0, 4, 16, 65535, seed);
          ++seed;
        }
      }
    }
  }
}

TEST(DemosaicGolden, LargeFrameMatchesAcrossStripBoundaries) {
  // Taller than several of method 3's strips, with an odd height.
  for (const int method : {1, 2, 3}) {
    ExpectMatchesReference<std::uint8_t>(method, 37, 101, 2, true, false, 3, 8, 255, 7);
    ExpectMatchesReference<std::uint16_t>(method, 23, 77, 1, false, true, 4, 12, 4095, 8);
  }
}

TEST(DemosaicGolden, WideFramesMatchWhereTheVectorKernelsRun) {
  // Several whole vectors a row and a tail, every phase, both byte orders and row orders,
  // 3 and 4 samples: the homogeneity method, plain and in vectors, against the reference.
  unsigned seed = 300;
  for (int phase = 0; phase < 4; ++phase) {
    for (const bool bgr : {false, true}) {
      for (const bool simd : {false, true}) {
        ExpectMatchesReference<std::uint8_t>(3, 301, 13, phase, bgr, bgr, bgr ? 4 : 3, 8, 255, seed, simd);
        ExpectMatchesReference<std::uint16_t>(3, 203, 11, phase, bgr, !bgr, bgr ? 3 : 4, 12, 4095, seed + 1, simd);
      }
      // Advances after both simd settings have run, so the plain and vector forms are given the
      // same frame.
      seed += 2;
    }
  }
}

TEST(DemosaicGolden, OwnSamplesAboveMaxPassUnclampedComputedOnesAreClamped) {
  // Depth 10 in 16-bit samples, raw values up to 4095: the reference copies own colours
  // and clamps every computed sample.
  for (const int method : kMethods) {
    ExpectMatchesReference<std::uint16_t>(method, 11, 10, 0, false, true, 3, 10, 4095, 31);
  }
  const std::vector<std::int32_t> raw = RandomRaw(11, 10, 4095, 32);
  // The default method is left out because it averages green at green sites, so its output there
  // need not equal the raw sample.
  for (const int method : {1, 2, 3}) {
    const auto out = RunDispatch<std::uint16_t>(method, raw, 11, 10, 1, false, true, 3, 10);
    // Guards against an empty check: if no measured sample exceeded 1023, the copies could not
    // show that they go unclamped.
    bool above = false;
    for (int y = 2; y <= 7; ++y) {
      for (int x = 2; x <= 8; ++x) {
        const std::uint16_t* px = out.data() + static_cast<std::size_t>(y) * OutputRowPitch<std::uint16_t>(11, 3) + x * 3;
        const char own = kTiles[1][y & 1][x & 1];
        for (int c = 0; c < 3; ++c) {
          const bool ownSample = (own == 'G' && c == 1) || (own == 'R' && c == 0) || (own == 'B' && c == 2);
          // Method 3 is excluded from the equality because its last pass recomputes all three
          // samples, the measured one included.
          if (ownSample && method != 3) {
            EXPECT_EQ(px[c], raw[static_cast<std::size_t>(y) * 11 + x]);
            above = above || px[c] > 1023;
          } else if (!ownSample) {
            EXPECT_LE(px[c], 1023) << "method " << method;
          }
        }
      }
    }
    if (method != 3) {
      EXPECT_TRUE(above);
    }
  }
}

// ------------------------------------------------------------------ worked examples

TEST(DemosaicExamples, DefaultGreenAveragesWithTheUpperLeftGreen) {
  // Phase 1 (R G / G B): (3, 2) and (2, 1) are green sites.
  std::vector<std::int32_t> raw = RandomRaw(8, 8, 255, 5);
  raw[2 * 8 + 3] = 100;
  raw[1 * 8 + 2] = 50;
  // Codes 4 and 9 have no method of their own and must give the same result as 0: (100 + 50) / 2 =
  // 75.
  for (const int method : {0, 4, 9}) {
    const auto out = RunDispatch<std::uint8_t>(method, raw, 8, 8, 1, false, true, 3, 8);
    EXPECT_EQ(out[2 * OutputRowPitch<std::uint8_t>(8, 3) + 3 * 3 + 1], 75);
  }
}

TEST(DemosaicExamples, GuidedInterpolationFitsAlongGreenOrFallsBackToTheMean) {
  // The green 100 lies halfway between 80 and 120, so the colour lies halfway between 40 and 80.
  EXPECT_EQ(EdgeGuidedInterpolate(100, 80, 40, 120, 80), 60);
  EXPECT_EQ(EdgeGuidedInterpolate(100, 110, 40, 120, 80), 53);  // trunc(-30 / 4) + 60
  EXPECT_EQ(EdgeGuidedInterpolate(100, 100, 40, 120, 80), 55);  // equal to one side: not strictly between
  // 65535 x 65535 needs more than 32 bits.
  EXPECT_EQ(EdgeGuidedInterpolate(65534, 0, 0, 65535, 65535), 65534);
}

// ------------------------------------------------------------------ hooks

struct HookLog {
  std::vector<std::string> calls;
  std::uint32_t fourcc = 0;
  std::uint8_t depth = 0;
  std::uint32_t w = 0, h = 0;
};

// Turns its arguments into one line of text, so a single comparison checks the code, the still
// flag, the fourcc and the pixel format.
void FrameHookSpy(std::uint8_t code, bool still, std::uint32_t fourcc, std::int32_t, std::int32_t, const void*,
                  std::uint8_t pixelFormat, void* context) {
  auto* log = static_cast<HookLog*>(context);
  log->calls.push_back("frame " + std::to_string(code) + (still ? " still" : " video") + " " +
                       std::to_string(fourcc) + " " + std::to_string(pixelFormat));
}

// Leaves the output buffer alone, so a change in it during a test must come from a built-in
// method. It appends to the same list as the frame hook, which is how the order of the two is
// checked.
void DemosaicHookSpy(std::uint32_t fourcc, std::uint32_t w, std::uint32_t h, const void*, void*, std::uint8_t depth,
                     void* context) {
  auto* log = static_cast<HookLog*>(context);
  log->calls.push_back("demosaic");
  log->fourcc = fourcc;
  log->depth = depth;
  log->w = w;
  log->h = h;
}

// Reads the lowest byte first: 0x47524247 holds 47, 42, 52, 47 from the low end, which spells
// GBRG.
std::string FourccText(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24)};
}

TEST(DemosaicHooks, FrameHookFirstThenOutsideDemosaicWithThePhaseFourcc) {
  const std::pair<int, const char*> phases[] = {{0, "GBRG"}, {1, "RGGB"}, {2, "BGGR"}, {3, "GRBG"},
                                                {4, "YYYY"}, {200, "YYYY"}};
  for (const auto& [phase, text] : phases) {
    for (const int method : {0, 1, 2, 3}) {
      auto p = MakePipeline<std::uint16_t>(false, true, 3, 12);
      p->pixelFormat = 2;
      HookLog log;
      p->frameHook = FrameHookSpy;
      p->frameHookContext = &log;
      p->demosaicHook = DemosaicHookSpy;
      p->demosaicContext = &log;
      std::vector<std::uint16_t> raw(64, 1000);
      auto out = SentinelBuffer<std::uint16_t>(8, 8, 3);
      const auto before = out;
      Demosaic<std::uint16_t>(*p, true, static_cast<std::uint8_t>(phase), p->channelMap,
                              static_cast<std::uint8_t>(method), 8, 8, raw.data(), out.data());
      ASSERT_EQ(log.calls.size(), 2u);
      // The frame hook is given the YYYY code for all phases, while the outside demosaic gets the
      // code of the phase.
      EXPECT_EQ(log.calls[0], "frame 68 still " + std::to_string(kFourccYYYY) + " 2");
      EXPECT_EQ(log.calls[1], "demosaic");
      EXPECT_EQ(FourccText(log.fourcc), text);
      EXPECT_EQ(log.depth, 12);
      EXPECT_EQ(log.w, 8u);
      EXPECT_EQ(log.h, 8u);
      EXPECT_EQ(out, before) << "a built-in method wrote with an outside demosaic installed";
    }
  }
  EXPECT_EQ(BayerFourcc(0), 0x47524247u);
}

TEST(DemosaicHooks, UnknownPhaseWithoutOutsideDemosaicWritesNothing) {
  for (const int method : {0, 1, 2, 3}) {
    auto p = MakePipeline<std::uint8_t>(true, false, 4, 8);
    HookLog log;
    p->frameHook = FrameHookSpy;
    p->frameHookContext = &log;
    std::vector<std::uint8_t> raw(100, 77);
    auto out = SentinelBuffer<std::uint8_t>(10, 10, 4);
    const auto before = out;
    Demosaic<std::uint8_t>(*p, false, 4, p->channelMap, static_cast<std::uint8_t>(method), 10, 10, raw.data(),
                           out.data());
    EXPECT_EQ(out, before);
    // The frame hook still runs for a phase outside the four Bayer orders; what is skipped is the
    // interpolation.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "frame 68 video " + std::to_string(kFourccYYYY) + " 0");
  }
}

// ------------------------------------------------------------------ sizes

TEST(DemosaicSizes, BelowFourWritesNothingAtFourOnlyTheBorder) {
  for (const int method : kMethods) {
    // One side below four is enough to suppress output, however long the other is, as with 2 x 40.
    for (const auto& [w, h] : {std::pair{3, 9}, std::pair{9, 3}, std::pair{3, 3}, std::pair{1, 1}, std::pair{2, 40}}) {
      const auto raw = RandomRaw(w, h, 255, 3);
      const auto out = RunDispatch<std::uint8_t>(method, raw, w, h, 0, false, false, 4, 8);
      EXPECT_EQ(out, SentinelBuffer<std::uint8_t>(w, h, 4)) << method << " " << w << "x" << h;
    }
    for (const auto& [w, h] : {std::pair{4, 4}, std::pair{4, 9}, std::pair{10, 4}}) {
      const auto raw = RandomRaw(w, h, 4095, 4);
      const auto out = RunDispatch<std::uint16_t>(method, raw, w, h, 3, true, true, 3, 12);
      Ref r(w, h, 3, true, 12, raw);
      RefBorder(r);
      // Confirms that the reference covers each pixel in full, so the comparison below does not
      // pass on sentinels in the picture area.
      for (const auto& px : r.written) ASSERT_TRUE(px[0] && px[1] && px[2]);
      EXPECT_EQ(out, Pack<std::uint16_t>(r, SentinelBuffer<std::uint16_t>(w, h, 3), 3, true));
    }
  }
}

TEST(DemosaicSizes, EmptyOrNegativeFramesAndMissingBuffersAreLeftAlone) {
  auto p = MakePipeline<std::uint8_t>(false, false, 3, 8);
  std::vector<std::uint8_t> raw(64, 9);
  std::vector<std::uint8_t> out(256, 1);
  for (const int method : kMethods) {
    const auto m = static_cast<std::uint8_t>(method);
    // The buffers are large enough for an 8 x 8 frame, so the calls below differ from a valid one
    // just in the size or the pointer under test.
    Demosaic<std::uint8_t>(*p, false, 0, p->channelMap, m, 0, 0, raw.data(), out.data());
    Demosaic<std::uint8_t>(*p, false, 0, p->channelMap, m, -8, 8, raw.data(), out.data());
    Demosaic<std::uint8_t>(*p, false, 0, p->channelMap, m, 8, -8, raw.data(), out.data());
    Demosaic<std::uint8_t>(*p, false, 0, p->channelMap, m, 8, 8, nullptr, out.data());
    Demosaic<std::uint8_t>(*p, false, 0, p->channelMap, m, 8, 8, raw.data(), nullptr);
  }
  EXPECT_EQ(out, std::vector<std::uint8_t>(256, 1));
}

TEST(DemosaicSizes, OddWidthBlocksOverwriteTheBorderColumnEvenWidthStopsBefore) {
  // w = 11: the default method's last block covers column 9 (a border column) and
  // differs from the border fill there; w = 10: column 8 keeps the border fill.
  const auto raw11 = RandomRaw(11, 8, 255, 21);
  const auto out11 = RunDispatch<std::uint8_t>(0, raw11, 11, 8, 2, false, true, 3, 8);
  Ref border11(11, 8, 2, false, 8, raw11);
  RefBorder(border11);
  const auto fillOnly11 = Pack<std::uint8_t>(border11, SentinelBuffer<std::uint8_t>(11, 8, 3), 3, true);
  const std::size_t pitch11 = OutputRowPitch<std::uint8_t>(11, 3);
  bool differs = false;
  for (int y = 2; y <= 5; ++y) {
    // One differing sample in the column is enough, because a block result may happen to equal the
    // border fill at some pixels. The fixed seed keeps the outcome repeatable.
    for (int c = 0; c < 3; ++c) differs |= out11[y * pitch11 + 9 * 3 + c] != fillOnly11[y * pitch11 + 9 * 3 + c];
  }
  EXPECT_TRUE(differs);

  const auto raw10 = RandomRaw(10, 8, 255, 22);
  const auto out10 = RunDispatch<std::uint8_t>(0, raw10, 10, 8, 2, false, true, 3, 8);
  Ref border10(10, 8, 2, false, 8, raw10);
  RefBorder(border10);
  const auto fillOnly10 = Pack<std::uint8_t>(border10, SentinelBuffer<std::uint8_t>(10, 8, 3), 3, true);
  const std::size_t pitch10 = OutputRowPitch<std::uint8_t>(10, 3);
  for (int y = 0; y < 8; ++y) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out10[y * pitch10 + 8 * 3 + c], fillOnly10[y * pitch10 + 8 * 3 + c]);
  }
}

TEST(DemosaicSizes, BorderCornerGreenTakesItsSingleNeighbours) {
  // Phase 3 (GRBG: G R / B G): (0, 0) is green, red at (1, 0), blue at (0, 1).
  std::vector<std::int32_t> raw = RandomRaw(6, 6, 255, 9);
  // With a width of 6, index 6 is the pixel (0, 1). The corner has one red and one blue neighbour,
  // so both means are the plain sample values.
  raw[0] = 17, raw[1] = 200, raw[6] = 33;
  const auto out = RunDispatch<std::uint8_t>(0, raw, 6, 6, 3, false, true, 3, 8);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 17);
  EXPECT_EQ(out[2], 33);
}

TEST(DemosaicSizes, BottomUpPutsImageRowZeroInTheLastOutputRow) {
  const auto raw = RandomRaw(9, 9, 255, 12);
  for (const int method : {0, 1, 2, 3}) {
    const auto down = RunDispatch<std::uint8_t>(method, raw, 9, 9, 1, false, false, 3, 8);
    const auto up = RunDispatch<std::uint8_t>(method, raw, 9, 9, 1, false, true, 3, 8);
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(9, 3);
    for (int y = 0; y < 9; ++y) {
      // Compares whole rows, padding included: output row y of one order must equal row 8 - y of
      // the other for a height of 9.
      EXPECT_TRUE(std::equal(up.begin() + y * pitch, up.begin() + (y + 1) * pitch, down.begin() + (8 - y) * pitch))
          << "method " << method << " row " << y;
    }
  }
}

}  // namespace
}  // namespace demosaic_test
}  // namespace vondra
