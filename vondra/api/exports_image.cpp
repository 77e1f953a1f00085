// Image helpers on caller buffers: white-balance conversions, focus clarity, frame
// conversion to colour and the flat-field file builder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/export_guard.h"
#include "api/exports_support.h"
#include "kernels/clarity.h"
#include "kernels/debayer_raw.h"
#include "pipeline/corrections.h"
#include "pipeline/still_input.h"
#include "pipeline/white_balance.h"
#include "platform/wintypes.h"

namespace vondra {
namespace {


// Converts caller-owned buffers and values without a camera handle, each export running its body
// inside a guard. The frame conversion picks its path by FourCC: two YUV codes go to the YUYV
// converter, two mono codes to GreyToColour here, and the remaining codes to the raw debayer
// kernel. White balance, clarity and flat-field exports check or convert their arguments and leave
// the calculation to the pipeline and kernel code. No state is kept between calls; the debayer
// path only reads one bit of the trace word.
constexpr std::uint32_t kYuy2 = FourCC('Y', 'U', 'Y', '2');
constexpr std::uint32_t kYuyv = FourCC('Y', 'U', 'Y', 'V');
constexpr std::uint32_t kMono = FourCC('M', 'O', 'N', 'O');
constexpr std::uint32_t kYyyy = FourCC('Y', 'Y', 'Y', 'Y');

// Row pitch of an output whose rows are padded to 4 bytes.
std::size_t PaddedRow(std::size_t bytes) { return (bytes + 3) & ~static_cast<std::size_t>(3); }

// Grey to colour: every output pixel repeats the grey value in its three colour samples.
// Input rows are packed (one byte a sample up to 8 bits, two bytes for 9 to 15 bits).
// Output bits the input depth cannot give leave the output untouched.
void GreyToColour(std::uint32_t width, std::uint32_t height, const void* input, void* output, unsigned inputBits,
                  unsigned outputBits) {
  // Input of 16 bits or more is refused before anything is written, so the output keeps its old
  // contents.
  if (inputBits >= 16) return;
  const bool deep = inputBits > 8;
  std::size_t pitch = 0;
  switch (outputBits) {
    // Three bytes a pixel rarely end on a multiple of four: width 5 gives 15 bytes, rounded up to
    // a pitch of 16. Four- and eight-byte pixels need no rounding.
    case 24: pitch = PaddedRow(std::size_t{width} * 3); break;
    case 32: pitch = std::size_t{width} * 4; break;
    case 48: pitch = deep ? PaddedRow(std::size_t{width} * 6) : 0; break;
    case 64: pitch = deep ? std::size_t{width} * 8 : 0; break;
    default: break;
  }
  // A zero pitch doubles as the mark for an unsupported depth pair, such as 8-bit input with
  // 48-bit output.
  if (pitch == 0) return;

  auto* out = static_cast<std::uint8_t*>(output);
  if (!deep) {
    const auto* in = static_cast<const std::uint8_t*>(input);
    const unsigned step = outputBits / 8;
    // Input advances by exactly width bytes while output restarts at y * pitch, so padding bytes
    // at the end of an output row are never written.
    for (std::uint32_t y = 0; y < height; ++y, in += width) {
      std::uint8_t* row = out + y * pitch;
      for (std::uint32_t x = 0; x < width; ++x, row += step) {
        // Samples are copied unscaled, so input of fewer than 8 bits is not stretched: a 4-bit 15
        // stays 15.
        row[0] = row[1] = row[2] = in[x];
        if (step == 4) row[3] = 0;
      }
    }
    return;
  }

  const auto* in = static_cast<const std::uint8_t*>(input);
  const unsigned shift = inputBits - 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = in + std::size_t{y} * width * 2;
    std::uint8_t* row = out + y * pitch;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint16_t v;
      // Copied bytewise because the caller's buffer need not be aligned for 16-bit access; the
      // sample is taken in the machine's own byte order.
      std::memcpy(&v, src + 2 * x, 2);
      if (outputBits <= 32) {
        // Bits above the stated depth would wrap the byte; they saturate instead.
        const unsigned reduced = v >> shift;
        // With 12-bit input the shift is 4: 0x0ABC gives 171, while a stray 0x1FFF gives 511 and
        // is held at 255.
        const std::uint8_t b = reduced > 255 ? 255 : static_cast<std::uint8_t>(reduced);
        const unsigned step = outputBits / 8;
        std::uint8_t* px = row + x * step;
        px[0] = px[1] = px[2] = b;
        if (step == 4) px[3] = 0;
      } else {
        const std::uint16_t samples[4] = {v, v, v, 0};
        // Copies 6 bytes for 48-bit output, leaving out the trailing zero, or all 8 for 64-bit.
        // Values keep their input scale: a 12-bit 4095 is stored as 4095.
        std::memcpy(row + x * (outputBits / 8), samples, outputBits / 8);
      }
    }
  }
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

HRESULT Vondra_Gain2TempTint(const int gains[3], int* temp, int* tint) {
  return Guarded(__func__, [&]() -> HRESULT {
    std::int32_t t = 0;
    std::int32_t n = 0;
    bool inRange = false;
    if (gains) {
      const std::int32_t g[3] = {gains[0], gains[1], gains[2]};
      inRange = RgbGainToTempTint(g, &t, &n);
    }
    // The outputs are written on failure too; with null gains both become 0 and the call returns
    // E_INVALIDARG.
    if (temp) *temp = t;
    if (tint) *tint = n;
    return gains && inRange ? S_OK : E_INVALIDARG;
  });
}

int Vondra_TempTint2Gain(int temp, int tint, int gains[3]) {
  return Guarded(__func__, [&]() -> int {
    std::int32_t g[3] = {0, 0, 0};
    // Works on a local array so that a caller passing null gains still gets the helper's return
    // value.
    const std::int32_t green = TempTintToRgbGain(temp, tint, g);
    if (gains) {
      for (int i = 0; i < 3; ++i) gains[i] = g[i];
    }
    return green;
  });
}

double Vondra_calc_ClarityFactor(const void* image, int bits, unsigned width, unsigned height) {
  return GuardedOr(__func__, 0.0, [&]() -> double {
    // Sizes beyond the signed range are refused by the measure (negative).
    return kernels::CalcClarityFactorCentre(image, bits, static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height));
  });
}

double Vondra_calc_ClarityFactorV2(const void* image, int bits, unsigned width, unsigned height, unsigned x,
                                   unsigned y, unsigned regionWidth, unsigned regionHeight) {
  return GuardedOr(__func__, 0.0, [&]() -> double {
    // Region values are converted to signed like the image sizes, so 3000000000 arrives as a
    // negative number on the usual two's complement targets.
    return kernels::CalcClarityFactor(image, bits, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                      static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                      static_cast<std::int32_t>(regionWidth), static_cast<std::int32_t>(regionHeight));
  });
}

void Vondra_deBayerV2(uint32_t fourcc, int width, int height, const void* input, void* output, uint8_t inputBits,
                      uint8_t outputBits) {
  Guarded(__func__, [&] {
    // The sign test must precede the casts below, where a width of -1 would become 4294967295 in
    // GreyToColour.
    if (!input || !output || width <= 0 || height <= 0) return;
    if (fourcc == kYuy2 || fourcc == kYuyv) {
      // Neither depth argument is passed on, so inputBits and outputBits have no effect for these
      // codes.
      YuyvToRgb24(static_cast<const std::uint8_t*>(input), static_cast<std::uint8_t*>(output), width, height);
    } else if (fourcc == kMono || fourcc == kYyyy) {
      GreyToColour(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), input, output, inputBits,
                   outputBits);
    } else {
      kernels::DeBayerRaw(fourcc, width, height, input, output, inputBits, outputBits,
                          (TraceWord() & kTraceSimd) != 0);
    }
  });
}

void Vondra_deBayer(uint32_t fourcc, int width, int height, const void* input, void* output, uint8_t inputBits) {
  // Fixes the output depth at 24 bits, so rows of mono input are padded to 4 bytes here.
  Guarded(__func__, [&] { Vondra_deBayerV2(fourcc, width, height, input, output, inputBits, 24); });
}

HRESULT Vondra_FfcFile(const void* const* images, unsigned count, unsigned width, unsigned height,
                       uint32_t fourcc, unsigned bits, const char* path) {
  VONDRA_API_TRACE(__func__, "%p, %u, %u, %u, %u, %s", static_cast<const void*>(images), count, width, height, bits,
                   path);
  return Guarded(__func__, [&]() -> HRESULT {
    // Rejects null pointers and zero counts, sizes or depth before the builder is called.
    if (!images || !path || count == 0 || width == 0 || height == 0 || bits == 0) return E_INVALIDARG;
    return FfcFile(images, count, width, height, fourcc, static_cast<std::uint8_t>(bits), path);
  });
}

}  // extern "C"
