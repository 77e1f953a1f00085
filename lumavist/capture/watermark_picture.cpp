/*
 * Builds the watermark block for the capture engine from the bytes of a BMP file and hands it
 * over. Data goes from the file through the header checks to a pixel copy or conversion, and the
 * first check that fails ends the work with a fault and an empty block. The size checks come
 * before the reads and multiplications that rely on them, so their order matters. The engine gets
 * a pointer into the block, which has to stay alive during the call.
 */
#include "capture/watermark_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/regular_file.h"

namespace lumavist::capture {
namespace {

constexpr std::size_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40;
constexpr std::size_t kLargestFile = 1u << 30;

// Puts the bytes together lowest first, whatever the machine's byte order or the pointer's
// alignment. Each byte is widened before its shift, so a top byte of 0x80 or more does not shift
// into a sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

PreparedWatermark Fault(WatermarkFault f) { return PreparedWatermark{f, {}}; }

}  // namespace

PreparedWatermark PrepareWatermark(std::span<const std::uint8_t> file, std::uint32_t transparency) {
  // The length test has to come first: at least 54 bytes make each fixed header offset read below
  // valid.
  if (file.size() < kFileHeaderBytes + kInfoHeaderBytes || file[0] != 'B' || file[1] != 'M' || U16(&file[6]) != 0 ||
      U16(&file[8]) != 0)
    return Fault(WatermarkFault::Unreadable);
  const std::span<const std::uint8_t> dib = file.subspan(kFileHeaderBytes);
  const std::uint8_t* h = dib.data();
  if (U32(h) != kInfoHeaderBytes || U32(h + 16) != 0) return Fault(WatermarkFault::Unreadable);
  const std::uint16_t bits = U16(h + 14);
  if (bits != 24 && bits != 32) return Fault(WatermarkFault::BitCount);
  // Top-down rows (a negative height), empty or huge sides, and pixel data shorter than the
  // sides ask for are refused before a pixel is read.
  const auto width = static_cast<std::int32_t>(U32(h + 4)), height = static_cast<std::int32_t>(U32(h + 8));
  // The side limit also bounds the later products: 16384 * 4 * 16384 is 2^30, which fits even a
  // 32-bit size_t.
  if (width <= 0 || height <= 0 || width > kWatermarkSideMax || height > kWatermarkSideMax || U16(h + 12) != 1)
    return Fault(WatermarkFault::Unreadable);
  const auto w = static_cast<std::size_t>(width), rows = static_cast<std::size_t>(height);
  // Rows of 24 bits are padded to a multiple of four bytes: 5 pixels give (120 + 31) / 32 * 4 = 16
  // bytes, 15 of colour and one of padding.
  const std::size_t sourceRow = bits == 32 ? w * 4 : (w * 24 + 31) / 32 * 4;
  if (dib.size() - kInfoHeaderBytes < sourceRow * rows) return Fault(WatermarkFault::Unreadable);

  PreparedWatermark out;
  out.block.assign(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(kInfoHeaderBytes));
  const std::uint8_t* pixels = h + kInfoHeaderBytes;
  // A 32-bit picture keeps its own alpha, so the transparency has no effect on it. Bytes after the
  // last row are left out.
  if (bits == 32) {
    out.block.insert(out.block.end(), pixels, pixels + sourceRow * rows);
    return out;
  }
  // The copied header still describes 24-bit rows, so the bit count becomes 32 and the old image
  // size is cleared; zero is valid for uncompressed pixels.
  out.block[14] = 32;
  out.block[15] = 0;
  std::fill(out.block.begin() + 20, out.block.begin() + 24, 0);  // image size
  // Resizing may move the storage, so the destination pointer is taken afterwards.
  out.block.resize(kInfoHeaderBytes + w * rows * 4);
  std::uint8_t* dst = out.block.data() + kInfoHeaderBytes;
  const std::uint32_t t = std::min(transparency, kWatermarkTransparencyMax);
  // The top-left pixel of the picture starts the last stored row.
  const std::uint8_t* key = pixels + sourceRow * (rows - 1);
  // At 50 % alpha is 255 - 127 = 128, and a colour of 200 becomes 200 * 128 / 255 = 100. The cap
  // of 99 % leaves an alpha of 3, so the picture does not vanish wholly.
  const std::uint32_t alpha = 255 - (t * 255) / 100;
  for (std::size_t y = 0; y < rows; ++y) {
    // Starting each row from its offset skips the source padding; the 32-bit destination has none.
    const std::uint8_t* src = pixels + sourceRow * y;
    for (std::size_t x = 0; x < w; ++x, src += 3, dst += 4) {
      if (t == 0) {
        // The match must be exact in all three colours, and it applies anywhere in the picture,
        // not just next to the corner.
        const bool keyed = src[0] == key[0] && src[1] == key[1] && src[2] == key[2];
        for (int c = 0; c < 3; ++c) dst[c] = keyed ? 0 : src[c];
        dst[3] = keyed ? 0 : 255;
      } else {
        for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>(src[c] * alpha / 255);
        dst[3] = static_cast<std::uint8_t>(alpha);
      }
    }
  }
  return out;
}

PreparedWatermark PrepareWatermarkFile(const std::filesystem::path& path, std::uint32_t transparency) {
  std::vector<std::uint8_t> bytes;
  if (platform::ReadRegularFile(path, kLargestFile, bytes) != 0) return Fault(WatermarkFault::Unreadable);
  return PrepareWatermark(bytes, transparency);
}

WatermarkApplied ApplyWatermarkFile(RavekCapture* capture, const std::filesystem::path& path,
                                    std::uint32_t transparency, std::int32_t liveWidth, std::int32_t liveHeight,
                                    double resolution) {
  WatermarkApplied applied;
  RavekWatermarkSource source{nullptr, nullptr};
  // Declared at function level so that the block outlives the branch that fills it and is still
  // there for the engine call.
  PreparedWatermark picture;
  wxString extension = wxString::FromUTF8(path.extension().string()).Lower();
  if (!path.empty() && (extension == ".dxf" || extension == ".dwg")) {
    applied.fault = WatermarkFault::Drawing;
    return applied;
  }
  if (!path.empty()) {
    picture = PrepareWatermarkFile(path, transparency);
    if (picture.fault != WatermarkFault::None) {
      applied.fault = picture.fault;
      return applied;
    }
    source.picture = picture.block.data();
  }
  applied.result = ravek_set_water(capture, &source, liveWidth, liveHeight, resolution);
  // Other engine failures stay in `result` alone with the fault at None, so a caller has to look
  // at both.
  if (applied.result == E_INVALIDARG) applied.fault = WatermarkFault::Unreadable;
  return applied;
}

wxString WatermarkFaultText(WatermarkFault fault, const wxString& path, wxString (*text)(std::string_view key)) {
  switch (fault) {
    case WatermarkFault::None: return {};
    case WatermarkFault::Unreadable: return wxString::Format("%s: %s", text("ids_erropenfile"), path);
    case WatermarkFault::BitCount: return text("ids_watermarkdlg24bit");
    case WatermarkFault::Drawing: return text("ids_watermarkdrawing");
  }
  return {};
}

}  // namespace lumavist::capture
