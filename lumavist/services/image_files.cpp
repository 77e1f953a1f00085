/*
 * Answers questions about picture formats from two small fixed tables and opens pictures through
 * the wx image handlers. OpenImageFile asks the extension lookup first, so a file with an unlisted
 * extension is not read at all. The option store is no more than an open flag.
 */
#include "services/image_files.h"

#include <wx/filename.h>
#include <wx/log.h>

namespace lumavist::services {
namespace {

bool g_optionStoreOpen = false;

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

}  // namespace

// Two spellings may share an id, as jpg and jpeg do. Each id here needs its row in kFormats, or
// GetFormatInfo finds nothing for it.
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
  // 0 means no format, which is why the ids start at 1.
  return 0;
}

settings::IoptValue ToolkitImageFormats::DefaultOptions(std::uint32_t) const { return {}; }

ToolkitImageFormats& AppImageFormats() {
  static ToolkitImageFormats formats;
  return formats;
}

wxImage OpenImageFile(const wxString& path) {
  if (AppImageFormats().FormatForPath(path) == 0) return {};
  // The static initialiser runs once, on the first picture, so the handlers are registered a
  // single time.
  static const bool handlersReady = [] {
    wxInitAllImageHandlers();
    return true;
  }();
  (void)handlersReady;
  wxLogNull quiet;  // a bad file is the caller's to report
  wxImage image;
  image.LoadFile(path);
  return image;
}

void iopt_init(const wxString&, const wxString&) { g_optionStoreOpen = true; }
void iopt_fini() { g_optionStoreOpen = false; }
bool ImageOptionStoreOpen() { return g_optionStoreOpen; }

}  // namespace lumavist::services
