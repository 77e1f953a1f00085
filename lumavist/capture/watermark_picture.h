// The watermark picture the capture engine takes: a 40-byte BITMAPINFOHEADER with 32 bits a
// pixel, then bottom-up rows of blue, green, red and alpha, colours multiplied by the alpha.
// Made from a BMP file of 24 bits (with a transparency, or a colour key at 0 %) or taken
// as it is from one of 32 bits, after every size in the file has been checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "ravek/ravek.h"

namespace lumavist::capture {

inline constexpr std::uint32_t kWatermarkTransparencyMax = 99;
// Larger sides are not used by the engine.
inline constexpr std::int32_t kWatermarkSideMax = 16384;

enum class WatermarkFault {
  None,
  Unreadable,  // not a whole uncompressed bottom-up BMP: "ids_erropenfile"
  BitCount,    // neither 24 nor 32 bits a pixel: "ids_watermarkdlg24bit"
  Drawing,     // a DXF or DWG drawing, which the engine cannot render: "ids_watermarkdrawing"
};

struct PreparedWatermark {
  WatermarkFault fault = WatermarkFault::None;
  std::vector<std::uint8_t> block;  // header and pixels; empty on a fault
};

// `transparency` in per cent (0..99; larger values count as 99).
PreparedWatermark PrepareWatermark(std::span<const std::uint8_t> file, std::uint32_t transparency);
// The same for a file on disk (a file that cannot be read is Unreadable).
PreparedWatermark PrepareWatermarkFile(const std::filesystem::path& path, std::uint32_t transparency);

// Hands the watermark of `path` to a live capture: nothing (empty path) removes it, a drawing
// file (.dxf, .dwg) is refused (the engine renders none), any other file is prepared as a
// BMP. A file that cannot be prepared never reaches the engine, so the capture keeps the
// watermark it had; an engine that cannot use the picture (E_INVALIDARG) counts as an
// unreadable file.
struct WatermarkApplied {
  WatermarkFault fault = WatermarkFault::None;
  HRESULT result = S_OK;  // the engine's, when it was called
};
WatermarkApplied ApplyWatermarkFile(RavekCapture* capture, const std::filesystem::path& path,
                                    std::uint32_t transparency, std::int32_t liveWidth, std::int32_t liveHeight,
                                    double resolution);

// The message of a fault: "%s: %s" with the text of the open failure and the path, or the
// bit-count text; empty for None. `text` gives the texts of message keys.
wxString WatermarkFaultText(WatermarkFault fault, const wxString& path, wxString (*text)(std::string_view key));

}  // namespace lumavist::capture
