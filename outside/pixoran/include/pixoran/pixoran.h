// The image-processing library's enhancement operations on packed images (a 40-byte
// BITMAPINFOHEADER, the palette of 1-, 4- and 8-bit images, bottom-up rows padded to 4
// bytes; 9- to 16-bit grey and 30- to 48-bit colour in 16-bit samples). Results are
// HRESULT-style: 0 on success, negative on failure (E_OUTOFMEMORY, E_INVALIDARG for an
// image the operation cannot take). Built on OpenCV.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr std::int32_t kQuexOk = 0;
inline constexpr std::int32_t kQuexOutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t kQuexInvalidArg = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kQuexFail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kQuexAborted = static_cast<std::int32_t>(0x80004004);  // stopped by its caller

// The progress of a long operation in percent (0-100); a non-zero answer stops it.
typedef std::int32_t (*QuexProgress)(void* context, std::int32_t percent);

// Adaptive Wiener filter (5 x 5 neighbourhood, noise taken as the mean local variance),
// in place. 8-bit grey palette, 24-bit, 9- to 16-bit grey and deep colour.
std::int32_t quex_awf(void* dib);
// Laplacian sharpening (the image less its 4-neighbour Laplacian), in place; the depths of quex_awf.
std::int32_t quex_laplaciansharp(void* dib);
// Deinterlacing: every second row from the top (1, 3, ...) becomes the mean of the rows
// above and below it (the last row copies the one above), in place; the depths of quex_awf.
std::int32_t quex_deinterlace(void* dib);
// Contrast-preserving decolorization of a 24-bit image: a new 8-bit block with the grey
// palette, malloc'd (the caller frees it), or null with *result negative.
void* quex_decolor(const void* dib, std::int32_t* result);
// Resamples the pixels of `src` into `dst`, a block of the same depth whose header already
// holds the new size: 24-bit and deep colour (and the depths of quex_awf). `method`: -1
// automatic (area when shrinking, bicubic otherwise), 1 bilinear, 2 bicubic, 3 area,
// 4 Lanczos. kQuexInvalidArg for other depths or methods.
std::int32_t quex_resize(const void* src, void* dst, std::int32_t method);
// Previewed enhancement filters, in place. Depths as the image view's commands accept them.
// Non-local means (8-bit grey palette, 24-bit): strength h and hColor, odd windows.
std::int32_t quex_nlm(void* dib, float h, float hColor, std::int32_t templateWindow, std::int32_t searchWindow);
// BM3D denoising of grey images (8-bit grey palette, 9- to 16-bit grey) in place: block
// matching with a hard-threshold pass over 2-D DCT and 1-D Haar spectra, then a Wiener pass
// guided by its result. Noise deviation 5 x strength 8-bit levels (scaled to deeper
// samples); blockSize a power of two from 2 to 32; searchWindow the edge of the square the
// matches are looked for in. The image is written only when the work completes.
std::int32_t quex_bm3d(void* dib, float strength, std::int32_t blockSize, std::int32_t searchWindow);
// As quex_bm3d with `progress` (may be null) told as the work goes on; kQuexAborted with the
// image untouched when it stops the work.
std::int32_t quex_bm3d_progress(void* dib, float strength, std::int32_t blockSize, std::int32_t searchWindow,
                                QuexProgress progress, void* context);
// Adaptive multi-scale retinex, in place, the depths of quex_awf: the brightness is replaced
// by the mean of its log ratios to three Gaussian surrounds (2, 8 and 25 % of the longer
// side), stretched between its 1st and 99th percentiles to the full range; colour pixels
// keep their channel ratios. A picture without such a spread is left as it is.
std::int32_t quex_amsr(void* dib);
// Bilateral filter: colour sigma valueDomain x 10 levels (of 8 bits), space sigma spaceDomain / 10.
std::int32_t quex_bilateral(void* dib, std::int32_t valueDomain, std::int32_t spaceDomain);
// Contrast-limited adaptive histogram equalisation (lightness of colour images), clip strength / 10.
std::int32_t quex_clahe(void* dib, std::int32_t strength);
// Unsharp mask: Gaussian radius, threshold in 8-bit levels, amount (1 adds the detail once).
std::int32_t quex_unsharp_mask(void* dib, std::int32_t radius, std::int32_t threshold, std::int32_t amount);
// Local colour correction: each sample raised by the inverted brightness blurred with sigma `spread`.
std::int32_t quex_llc(void* dib, std::int32_t spread);
// Edge-preserving smoothing (kind 1 recursive, 2 normalised convolution) and detail
// enhancement of colour images; spatial sigma, range sigma in hundredths.
std::int32_t quex_edgepreservingsmooth(void* dib, std::int32_t kind, std::int32_t spatial, std::int32_t range);
std::int32_t quex_detailenhance(void* dib, std::int32_t spatial, std::int32_t range);
// Byte size of a well-formed packed block (header, palette, rows); 0 when it is not one.
std::uint64_t quex_dib_size(const void* dib);

// The library's accelerated code paths (OpenCV's optimised and vendor-accelerated
// kernels, process-wide): 1 in use, 0 not. On at start. Off, every operation runs its
// plain kernels, more slowly; a developer compares the two that way.
std::int32_t quex_get_ipp(void);
void quex_set_ipp(std::int32_t on);

}
