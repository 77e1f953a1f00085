// The picture files the program opens until the image-file library (quessel) exists: the
// extension and format tables, the stored per-format options and opening a picture. The
// formats are those the toolkit's own image handlers read: TIFF, JPEG, PNG and BMP.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include "settings/image_formats.h"

namespace lumavist::image {

class ToolkitImageFormats final : public settings::ImageFormatLibrary {
 public:
  std::vector<settings::ExtensionFormat> ExtensionTable() const override;
  std::optional<settings::FormatInfo> GetFormatInfo(std::uint32_t id) const override;
  std::uint32_t FormatForPath(const wxString& path) const override;
  settings::IoptValue DefaultOptions(std::uint32_t id) const override;
};

// Opens a picture file; an invalid image when it cannot be read.
wxImage OpenImageFile(const wxString& path);

// The library's option store under the profile (its iopt_init and iopt_fini). No options
// are stored before the library exists; the store only knows whether it is open.
class ImageOptionStore {
 public:
  void Open(const wxString& company, const wxString& application);
  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

// The program's image-file library: its formats and its option store.
struct ImageFiles {
  ToolkitImageFormats formats;
  ImageOptionStore options;
};

}  // namespace lumavist::image
