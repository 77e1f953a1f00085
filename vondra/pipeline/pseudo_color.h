// Pseudo colour: a palette (a gradient between two colours or one of the built-in colour
// maps) that replaces the grey level or the luma of each output pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pipeline/hsl_ramp.h"
#include "pipeline/pipeline.h"

namespace vondra {

// Fills n entries of each of red, green and blue (values 0..max) by linear interpolation
// in single precision between k >= 2 control points spread evenly over the entries.
template <class S>
void PseudoColorMap(const float* pointsRed, const float* pointsGreen, const float* pointsBlue, std::size_t k,
                    std::size_t n, std::uint32_t max, S* red, S* green, S* blue);

// The palette tables of one sample size.
template <class S>
struct PseudoPalette {
  std::span<const S> red, green, blue;  // equal sizes
};

// In place on padded rows (4-byte row pitch) of `channels` samples per pixel, three or
// more; a fourth sample is left alone. `bgr`: red is sample 2, else sample 0.
// Grey output: the palette entry of sample 0.
template <class S>
void PseudoColorMono(std::uint32_t w, std::uint32_t rows, S* image, std::uint32_t channels, bool bgr,
                     const PseudoPalette<S>& palette);
// Colour output: the palette entry of the pixel's luma, trunc(lumaR[red] + lumaG[green]
// + lumaB[blue]) limited to `maxIndex`.
template <class S>
void PseudoColorRgb(std::uint32_t w, std::uint32_t rows, S* image, std::uint32_t channels, bool bgr,
                    const PseudoPalette<S>& palette, std::span<const double> lumaR, std::span<const double> lumaG,
                    std::span<const double> lumaB, std::uint32_t maxIndex);

// Rebuilds and publishes the palettes from settings.pseudoStart, pseudoEnd and
// pseudoEnable; pseudoOn is set when every palette the pipeline keeps was filled.
template <class T>
void PL_UpdatePseudo(Pipeline<T>& pipeline);

}  // namespace vondra
