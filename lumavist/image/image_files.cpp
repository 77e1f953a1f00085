#include "image/image_files.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "platform/regular_file.h"

namespace lumavist::image {
namespace {

struct Format {
  std::uint32_t id;
  const char* extension;
  const char* name;
  const char* description;
};
// Ids as the library numbers them.
constexpr Format kFormats[] = {
    {1, "tif", "TIFF", "Tagged Image File Format"},
    {2, "jpg", "JPEG", "JPEG Image"},
    {3, "png", "PNG", "Portable Network Graphics"},
    {4, "bmp", "BMP", "Windows Bitmap"},
};

// As large as the picture library reads.
constexpr std::size_t kMaxToolkitFileBytes = std::size_t{4} << 30;

}  // namespace

std::vector<settings::ExtensionFormat> ToolkitImageFormats::ExtensionTable() const {
  return {{"tif", 1}, {"tiff", 1}, {"jpg", 2}, {"jpeg", 2}, {"png", 3}, {"bmp", 4}};
}

std::optional<settings::FormatInfo> ToolkitImageFormats::GetFormatInfo(std::uint32_t id) const {
  for (const Format& f : kFormats) {
    if (f.id == id) return settings::FormatInfo{f.id, f.extension, f.name, f.description, 0};
  }
  return std::nullopt;
}

std::uint32_t ToolkitImageFormats::FormatForPath(const wxString& path) const {
  const wxString extension = wxFileName(path).GetExt();
  if (extension.empty()) return 0;
  for (const auto& row : ExtensionTable()) {
    if (row.extension.IsSameAs(extension, false)) return row.id;
  }
  return 0;
}

settings::IoptValue ToolkitImageFormats::DefaultOptions(std::uint32_t) const { return {}; }

wxImage OpenImageFile(const wxString& path) {
  if (ToolkitImageFormats().FormatForPath(path) == 0) return {};
  // The toolkit keeps its handlers for the whole process.
  static std::once_flag handlersReady;
  std::call_once(handlersReady, [] { wxInitAllImageHandlers(); });
  // The toolkit would open a pipe of the name and wait on it: only a regular file's bytes
  // reach it.
  std::vector<std::uint8_t> bytes;
  if (platform::ReadRegularFile(std::string(path.fn_str()), kMaxToolkitFileBytes, bytes) != 0) return {};
  wxLogNull quiet;  // a bad file is the caller's to report
  wxMemoryInputStream in(bytes.data(), bytes.size());
  wxImage image;
  image.LoadFile(in, wxBITMAP_TYPE_ANY);
  return image;
}

void ImageOptionStore::Open(const wxString&, const wxString&) { open_ = true; }

}  // namespace lumavist::image
