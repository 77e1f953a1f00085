// The image-file library as the program uses it: its format tables behind the shell's
// ImageFormatLibrary interface, its option store opened at start-up and closed at exit,
// and its open of a file as the image core's ImageFileOpener (the library decodes straight
// into the PackedDib's block).
#pragma once

#include <filesystem>

#include <wx/string.h>

#include "image/dib_files.h"
#include "image/image_info.h"
#include "image/packed_dib.h"
#include "settings/image_formats.h"
#include "settings/profile.h"

namespace lumavist::image {

class QuesselFormats final : public settings::ImageFormatLibrary {
 public:
  std::vector<settings::ExtensionFormat> ExtensionTable() const override;
  std::optional<settings::FormatInfo> GetFormatInfo(std::uint32_t id) const override;
  std::uint32_t FormatForPath(const wxString& path) const override;
  settings::IoptValue DefaultOptions(std::uint32_t id) const override;
  bool SupportsExif(std::uint32_t id) const override;
};

// iopt_init at Open, iopt_fini at Close.
class QuesselOptionStore {
 public:
  QuesselOptionStore() = default;
  QuesselOptionStore(const QuesselOptionStore&) = delete;
  QuesselOptionStore& operator=(const QuesselOptionStore&) = delete;
  ~QuesselOptionStore() { Close(); }
  void Open(const wxString& company, const wxString& application);
  void Close();
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

struct QuesselImageFiles {
  QuesselFormats formats;
  QuesselOptionStore options;
};

// Quessel_Open into a PackedDib; null when the file cannot be read (the reason is in
// options.errorText). A blob the library hands back (blobSize 1 asks) stays the
// caller's to free with Quessel_Free.
PackedDib OpenImageWithQuessel(const std::filesystem::path& path, QuesselOptions& options);
// The same for a file's bytes in memory.
PackedDib OpenImageBytesWithQuessel(const std::uint8_t* bytes, std::size_t size, QuesselOptions& options);
ImageFileOpener QuesselImageFileOpener();
// The library's error text of a failed open or save.
wxString QuesselErrorText(const QuesselOptions& options);

// The largest picture the library opens, in megapixels: the profile's "Settings"
// "MaxPictureMegapixels" (1 to kMaxPictureMegapixelsLimit), the default when unset or out
// of range. A header promising more is refused before any memory is taken for it.
inline constexpr std::uint32_t kMaxPictureMegapixelsDefault = 200, kMaxPictureMegapixelsLimit = 2000;
std::uint32_t MaxPictureMegapixels(const settings::Profile& profile);
void ApplyPictureSizeLimit(std::uint32_t megapixels);

}  // namespace lumavist::image
