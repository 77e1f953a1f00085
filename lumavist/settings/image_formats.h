// What the shell needs of the image-file library (quessel): its extension table, the
// information record of a format and the stored default options of a format. The
// library's adapter implements it; tests use a fake.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <wx/string.h>

namespace lumavist::settings {

// The program's own writers; the image-file library never sees these ids.
inline constexpr std::uint32_t kFormatFits = 65;
inline constexpr std::uint32_t kFormatRaw = 66;
// The library's JPEG id: it carries a measurement blob only up to kJpegBlobLimit bytes.
inline constexpr std::uint32_t kFormatJpeg = 2;
inline constexpr std::uint32_t kJpegBlobLimit = 65000;
// Format information flag: the format can carry the measurement layer blob.
inline constexpr std::uint32_t kFormatFlagLayerBlob = 0x200;
// Format information flag: the format is offered for captured images.
inline constexpr std::uint32_t kFormatFlagCapture = 0x10;

struct ExtensionFormat {  // one row of Quessel_ExtFmt
  wxString extension;     // without dot
  std::uint32_t id = 0;
};

struct FormatInfo {  // Quessel_GetFmtInfo
  std::uint32_t id = 0;
  wxString extension;
  wxString name;
  wxString description;
  std::uint32_t flags = 0;
};

// The stored per-format option value (iopt_get_default): a 32-bit word, six option
// bytes, two spare bytes; little-endian as the library keeps it.
struct IoptValue {
  std::array<std::uint8_t, 12> bytes{};
};

class ImageFormatLibrary {
 public:
  virtual ~ImageFormatLibrary() = default;
  // Quessel_ExtFmt: the extension table in the library's order.
  virtual std::vector<ExtensionFormat> ExtensionTable() const = 0;
  // Quessel_GetFmtInfo: the record of a format, nullopt when the library has none.
  virtual std::optional<FormatInfo> GetFormatInfo(std::uint32_t id) const = 0;
  // Quessel_GetExtFmt: the id for a path's extension, 0 when unknown.
  virtual std::uint32_t FormatForPath(const wxString& path) const = 0;
  // iopt_get_default.
  virtual IoptValue DefaultOptions(std::uint32_t id) const = 0;
  // Quessel_SupportExif: the format keeps EXIF data.
  virtual bool SupportsExif(std::uint32_t) const { return false; }
};

// Bytes of the save-options record (QuesselOptions) that the automatic names fill:
// the format id at offset 0, the option value's used bytes at 4..14 (not 10).
inline constexpr std::size_t kSaveOptionsFilledBytes = 15;

// Writes `id` at offset 0 and, for a non-zero id, `value` into the record: its first
// word at offset 4, its bytes 4..7 at offsets 8, 9, 11 and 12, its bytes 8 and 9 at
// 13 and 14. Other bytes are left alone. A record shorter than 15 bytes is not touched.
void FillSaveOptions(std::span<std::uint8_t> record, std::uint32_t id, const IoptValue* value);

}  // namespace lumavist::settings
