// Vector forms of two per-row steps of the homogeneity-directed demosaic, each giving the
// plain per-pixel loop's samples. Both work in whole vectors from x0 and return the first
// column they left for the caller's plain loop (at most one vector short of x1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// Red and blue of one direction plane's row (3 samples a pixel, green in sample 1) from
// the raw rows and the plane's greens one row and column around, given as rows of greens
// alone (indexed by column): on green columns (those of parity `greenParity`) the row's
// own colour `colour` (0 or 2) from the left and right neighbours and the other from those
// above and below, each as the green plus the halved raw-less-green differences; elsewhere
// the other colour from the four diagonals (their differences quartered) and the own
// colour from the raw sample. Results clamp to [0, maxv]; the pixels' green is written
// with them. Columns x0 - 1 .. x1 must exist in every row.
std::int32_t AhdColourRun8(const std::uint8_t* rawUp, const std::uint8_t* raw, const std::uint8_t* rawDown,
                           const std::uint8_t* greenUp, const std::uint8_t* green, const std::uint8_t* greenDown,
                           std::uint8_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                           std::uint32_t colour, std::int32_t maxv);
std::int32_t AhdColourRun16(const std::uint16_t* rawUp, const std::uint16_t* raw, const std::uint16_t* rawDown,
                            const std::uint16_t* greenUp, const std::uint16_t* green, const std::uint16_t* greenDown,
                            std::uint16_t* plane, std::int32_t x0, std::int32_t x1, std::uint32_t greenParity,
                            std::uint32_t colour, std::int32_t maxv);

// Sample 1 (green) of pixels [x0, x1) of a row of 3 samples a pixel into `greens`
// (indexed by column).
std::int32_t AhdGreensRun(const std::uint8_t* pixels, std::uint8_t* greens, std::int32_t x0, std::int32_t x1);
std::int32_t AhdGreensRun(const std::uint16_t* pixels, std::uint16_t* greens, std::int32_t x0, std::int32_t x1);

// The homogeneity counts of one row of the horizontal (H) and vertical (V) planes in
// colour-space form, each row held as three planes of its own: Y of every pixel, then U
// `stride` samples on, then V `stride` further: per pass neighbour (below, right, left,
// above) a point when its luma distance is within the tolerance (the smaller of H's larger
// left/right distance and V's larger above/below one) and its squared chroma distance
// within the square of the floored root of the same choice among chroma distances. H's
// count starts at 1; V's also receives H's count after the first two neighbours.
std::int32_t AhdHomogeneityRun8(const std::uint8_t* hUp, const std::uint8_t* h, const std::uint8_t* hDown,
                                const std::uint8_t* vUp, const std::uint8_t* v, const std::uint8_t* vDown,
                                std::ptrdiff_t stride, std::uint8_t* countH, std::uint8_t* countV, std::int32_t x0,
                                std::int32_t x1);
std::int32_t AhdHomogeneityRun16(const std::uint16_t* hUp, const std::uint16_t* h, const std::uint16_t* hDown,
                                 const std::uint16_t* vUp, const std::uint16_t* v, const std::uint16_t* vDown,
                                 std::ptrdiff_t stride, std::uint16_t* countH, std::uint16_t* countV,
                                 std::int32_t x0, std::int32_t x1);

// Samples 0, 1 and 2 of pixels [x0, x1) of a row of 3 samples a pixel into the three
// planes `a`, `b` and `c` (indexed by column); a null plane is skipped.
std::int32_t AhdSplitRun(const std::uint8_t* pixels, std::uint8_t* a, std::uint8_t* b, std::uint8_t* c,
                         std::int32_t x0, std::int32_t x1);
std::int32_t AhdSplitRun(const std::uint16_t* pixels, std::uint16_t* a, std::uint16_t* b, std::uint16_t* c,
                         std::int32_t x0, std::int32_t x1);

// Greens of both direction planes for columns [x0, x1) of one row two pixels inside every
// edge; raw[0 .. 4] are the raw rows two above to two below. Green columns (parity
// `greenParity`) take the raw sample as green; the others take it as colour `colour` and
// green as half the two neighbours and the own sample less a quarter of the two next ones
// along the row (H) or column (V), clamped to [0, maxv]. The plane samples the later
// colour step sets are written as zero.
std::int32_t AhdGreenRun(const std::uint8_t* const raw[5], std::uint8_t* planeH, std::uint8_t* planeV,
                         std::int32_t x0, std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour,
                         std::int32_t maxv);
std::int32_t AhdGreenRun(const std::uint16_t* const raw[5], std::uint16_t* planeH, std::uint16_t* planeV,
                         std::int32_t x0, std::int32_t x1, std::uint32_t greenParity, std::uint32_t colour,
                         std::int32_t maxv);

// The choice between the planes for columns [x0, x1) of one row: the pixel of plane H
// where the homogeneity counts of V summed over the 3 x 3 window (countV[0 .. 2] the rows
// above, at and below) exceed those of H, else that of V, into samples 0 .. 2 of `out`
// (`channels` samples a pixel, the fourth kept).
std::int32_t AhdSelectRun(const std::uint8_t* const countH[3], const std::uint8_t* const countV[3],
                          const std::uint8_t* planeH, const std::uint8_t* planeV, std::uint8_t* out,
                          std::uint32_t channels, std::int32_t x0, std::int32_t x1);
std::int32_t AhdSelectRun(const std::uint16_t* const countH[3], const std::uint16_t* const countV[3],
                          const std::uint16_t* planeH, const std::uint16_t* planeV, std::uint16_t* out,
                          std::uint32_t channels, std::int32_t x0, std::int32_t x1);

}  // namespace vondra::kernels
