// What the shell uses of the image-file library (quessel) before the library exists: the
// extension and format tables, the stored per-format options and opening a picture.
// Until then the formats are those the toolkit's own image handlers read: TIFF, JPEG,
// PNG and BMP.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include "settings/image_formats.h"

namespace lumavist::services {

class ToolkitImageFormats final : public settings::ImageFormatLibrary {
 public:
  std::vector<settings::ExtensionFormat> ExtensionTable() const override;
  std::optional<settings::FormatInfo> GetFormatInfo(std::uint32_t id) const override;
  std::uint32_t FormatForPath(const wxString& path) const override;
  settings::IoptValue DefaultOptions(std::uint32_t id) const override;
};
ToolkitImageFormats& AppImageFormats();

// Opens a picture file; an invalid image when it cannot be read.
wxImage OpenImageFile(const wxString& path);

// iopt_init / iopt_fini: the library's option store under the profile.
void iopt_init(const wxString& company, const wxString& application);
void iopt_fini();
bool ImageOptionStoreOpen();

}  // namespace lumavist::services
