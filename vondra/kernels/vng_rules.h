// The gradient-vote demosaic's neighbourhood rules, shared by its plain and vector forms:
// at each interior pixel eight directional gradients, and per direction the estimates
// whose means the voting directions add up. Offsets (i, j) are columns and rows from the
// centre.
#pragma once

#include <cstdint>

namespace vondra::kernels::vng {

// |a(i1, j1) - a(i2, j2)| relative to the centre.
struct Diff {
  std::int8_t i1, j1, i2, j2;
};

// A gradient: full-weight differences and differences that count half (each halved on
// its own, rounding down, before the sum).
struct Gradient {
  Diff full[4];
  std::uint8_t fullCount;
  Diff half[4];
  std::uint8_t halfCount;
};

// The mean of 1, 2 or 4 samples, rounding down.
struct Estimate {
  std::int8_t at[4][2];
  std::uint8_t count;
};

// Directions, in vote order: N, E, W, S, NE, SE, NW, SW.
constexpr int kDirections = 8;

// Gradients at a red or blue pixel; the axis ones also serve green pixels.
constexpr Gradient kColourGradients[kDirections] = {
    {{{0, -2, 0, 0}, {0, -1, 0, 1}}, 2, {{1, -1, 1, 1}, {-1, -1, -1, 1}, {1, -2, 1, 0}, {-1, -2, -1, 0}}, 4},
    {{{2, 0, 0, 0}, {1, 0, -1, 0}}, 2, {{2, -1, 0, -1}, {2, 1, 0, 1}, {1, -1, -1, -1}, {1, 1, -1, 1}}, 4},
    {{{-2, 0, 0, 0}, {1, 0, -1, 0}}, 2, {{-2, -1, 0, -1}, {-2, 1, 0, 1}, {-1, -1, 1, -1}, {-1, 1, 1, 1}}, 4},
    {{{0, 2, 0, 0}, {0, 1, 0, -1}}, 2, {{1, 1, 1, -1}, {-1, 1, -1, -1}, {1, 2, 1, 0}, {-1, 2, -1, 0}}, 4},
    {{{2, -2, 0, 0}, {1, -1, -1, 1}}, 2, {{0, -1, -1, 0}, {1, 0, 0, 1}, {2, -1, 1, 0}, {1, -2, 0, -1}}, 4},
    {{{2, 2, 0, 0}, {1, 1, -1, -1}}, 2, {{1, 0, 0, -1}, {0, 1, -1, 0}, {2, 1, 1, 0}, {1, 2, 0, 1}}, 4},
    {{{-2, -2, 0, 0}, {-1, -1, 1, 1}}, 2, {{0, -1, 1, 0}, {-1, 0, 0, 1}, {-2, -1, -1, 0}, {-1, -2, 0, -1}}, 4},
    {{{-2, 2, 0, 0}, {-1, 1, 1, -1}}, 2, {{-1, 0, 0, -1}, {0, 1, 1, 0}, {-2, 1, -1, 0}, {-1, 2, 0, 1}}, 4},
};

// Diagonal gradients at a green pixel (directions NE, SE, NW, SW).
constexpr Gradient kGreenDiagonals[4] = {
    {{{2, -2, 0, 0}, {1, -1, -1, 1}, {2, -1, 0, 1}, {1, -2, -1, 0}}, 4, {}, 0},
    {{{2, 2, 0, 0}, {1, 1, -1, -1}, {2, 1, 0, -1}, {1, 2, -1, 0}}, 4, {}, 0},
    {{{-2, -2, 0, 0}, {-1, -1, 1, 1}, {-2, -1, 0, 1}, {-1, -2, 1, 0}}, 4, {}, 0},
    {{{-2, 2, 0, 0}, {-1, 1, 1, -1}, {-2, 1, 0, -1}, {-1, 2, 1, 0}}, 4, {}, 0},
};

// Estimates at a red or blue pixel: own colour, other colour, green.
constexpr Estimate kColourEstimates[kDirections][3] = {
    {{{{0, 0}, {0, -2}}, 2}, {{{-1, -1}, {1, -1}}, 2}, {{{0, -1}}, 1}},
    {{{{0, 0}, {2, 0}}, 2}, {{{1, -1}, {1, 1}}, 2}, {{{1, 0}}, 1}},
    {{{{0, 0}, {-2, 0}}, 2}, {{{-1, -1}, {-1, 1}}, 2}, {{{-1, 0}}, 1}},
    {{{{0, 0}, {0, 2}}, 2}, {{{-1, 1}, {1, 1}}, 2}, {{{0, 1}}, 1}},
    {{{{0, 0}, {2, -2}}, 2}, {{{1, -1}}, 1}, {{{1, 0}, {0, -1}, {2, -1}, {1, -2}}, 4}},
    {{{{0, 0}, {2, 2}}, 2}, {{{1, 1}}, 1}, {{{1, 0}, {0, 1}, {2, 1}, {1, 2}}, 4}},
    {{{{0, 0}, {-2, -2}}, 2}, {{{-1, -1}}, 1}, {{{-1, 0}, {0, -1}, {-2, -1}, {-1, -2}}, 4}},
    {{{{0, 0}, {-2, 2}}, 2}, {{{-1, 1}}, 1}, {{{-1, 0}, {0, 1}, {-2, 1}, {-1, 2}}, 4}},
};

// Estimates at a green pixel: green, colour H (left/right neighbours), colour V.
constexpr Estimate kGreenEstimates[kDirections][3] = {
    {{{{0, 0}, {0, -2}}, 2}, {{{-1, 0}, {1, 0}, {-1, -2}, {1, -2}}, 4}, {{{0, -1}}, 1}},
    {{{{0, 0}, {2, 0}}, 2}, {{{1, 0}}, 1}, {{{0, -1}, {0, 1}, {2, -1}, {2, 1}}, 4}},
    {{{{0, 0}, {-2, 0}}, 2}, {{{-1, 0}}, 1}, {{{0, -1}, {0, 1}, {-2, -1}, {-2, 1}}, 4}},
    {{{{0, 0}, {0, 2}}, 2}, {{{-1, 0}, {1, 0}, {-1, 2}, {1, 2}}, 4}, {{{0, 1}}, 1}},
    {{{{1, -1}}, 1}, {{{1, 0}, {1, -2}}, 2}, {{{0, -1}, {2, -1}}, 2}},
    {{{{1, 1}}, 1}, {{{1, 0}, {1, 2}}, 2}, {{{0, 1}, {2, 1}}, 2}},
    {{{{-1, -1}}, 1}, {{{-1, 0}, {-1, -2}}, 2}, {{{0, -1}, {-2, -1}}, 2}},
    {{{{-1, 1}}, 1}, {{{-1, 0}, {-1, 2}}, 2}, {{{0, 1}, {-2, 1}}, 2}},
};

template <bool kGreen>
constexpr const Gradient& GradientOf(int d) {
  return kGreen && d >= 4 ? kGreenDiagonals[d - 4] : kColourGradients[d];
}

}  // namespace vondra::kernels::vng
