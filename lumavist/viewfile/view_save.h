// Save, Save As and Quick Save of an image view, as plain logic over the services they
// need: the image writer, the Save As dialog, the reminder that a format drops the
// measurements, the failure box, the recent-file list and the quick-save folder. The
// window supplies the real ones; tests answer them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <wx/string.h>

#include "image/image_info.h"
#include "image/packed_dib.h"
#include "settings/image_formats.h"
#include "viewfile/view_file.h"

namespace lumavist::viewfile {

class ViewDatabase;

// What a write gave: nothing (a message was shown), the image, the image with its
// measurement blob, the user wants another format, the user cancelled.
enum class WriteResult : std::int32_t { Failed = 0, Image = 2, ImageAndBlob = 3, Reselect = 4, Cancelled = 8 };
inline bool ImageWritten(WriteResult r) { return (static_cast<std::int32_t>(r) & 2) != 0 && r != WriteResult::Reselect; }
inline bool BlobWritten(WriteResult r) { return r == WriteResult::ImageAndBlob; }

// Writes a picture file: the image-file library by default. `path` is where the bytes
// go (a fresh file beside the target); `target` names the format when the options leave
// it open.
// `extras` are the program's own values of the save record (FITS stretch and the like).
class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  virtual bool Write(const std::filesystem::path& path, const std::filesystem::path& target,
                     const image::PackedDib& image, QuesselOptions& options, const image::SaveExtras& extras,
                     std::string& error) = 0;
};

class QuesselWriter final : public ImageWriter {
 public:
  bool Write(const std::filesystem::path& path, const std::filesystem::path& target, const image::PackedDib& image,
             QuesselOptions& options, const image::SaveExtras& extras, std::string& error) override;
};

// The reminder shown when the chosen format cannot keep the measurements.
enum class ReminderAnswer { Continue, Reselect, Cancel };

// What the Save As dialog starts with.
struct SaveAsRequest {
  wxString initialName;       // file name, possibly empty
  wxString initialFolder;     // the folder of the view's file, empty without one
  wxString defaultExtension;  // without a dot, possibly empty
  std::uint32_t blobSize = 0;
  std::uint32_t bitDepth = 8;  // bits per sample of the image
  const image::PackedDib* image = nullptr;  // what is saved, for the list of types that can hold it
};
// What the user chose: the path and the format (0: by the extension); a dialog with
// format options also hands back the option value and the save extras.
struct SaveAsChoice {
  wxString path{};
  std::uint32_t formatId = 0;
  bool hasOptions = false;
  std::uint8_t option[12] = {};  // the format's option value (word, six bytes, two spare)
  image::SaveExtras extras{};
};
// The option value into the option record: the word at offset 4, bytes 4 and 5 at 8 and
// 9, bytes 6 to 9 at 11 to 14.
void PutOptionValue(QuesselOptions& options, const std::uint8_t (&value)[12]);

// The Save As dialog as the view calls it: the program's own dialog plugs in here.
class SaveAsDialog {
 public:
  virtual ~SaveAsDialog() = default;
  // `parent` is the window to centre on (a wxWindow*, opaque here). Nothing when cancelled.
  virtual std::optional<SaveAsChoice> Run(void* parent, const SaveAsRequest& request) = 0;
};

class SaveServices {
 public:
  virtual ~SaveServices() = default;
  virtual ImageWriter& Writer() = 0;
  // Save As's dialog; nothing when cancelled. It asks before a file is overwritten.
  virtual std::optional<SaveAsChoice> RunSaveAsDialog(const SaveAsRequest& request) = 0;
  virtual ReminderAnswer RemindMeasurementsLost(const wxString& path, std::uint32_t blobSize) = 0;
  // The warning box of a failed write.
  virtual void ShowFailure(const wxString& text) = 0;
  virtual wxString Text(const char* key) const = 0;
  virtual void AddRecentFile(const wxString& path) = 0;
  virtual const settings::ImageFormatLibrary& Formats() const = 0;
  // A fresh path in the quick-save folder, creating the folder; nothing when the folder
  // cannot be made.
  virtual std::optional<wxString> QuickSavePath(const ViewFile& file, const image::PackedDib& image) = 0;
  // The quick-save rename dialog when it is switched on; false when cancelled.
  virtual bool ConfirmQuickSaveName(wxString& path) = 0;
  // "ids_savedlgreplace" about `path` with Yes and No; true for Yes.
  virtual bool ConfirmReplace(const wxString& path) = 0;
};

struct SaveSettings {
  bool microscope = false;
  bool remindSaveNotSft = true;  // Settings/RemindSaveNotSft
  wxString quickSaveExtension{};  // titleext/ext as start-up read it, without dot
  wxString rememberedExtension{};  // titleext/save: the last type chosen in Save As
  bool autoBmp = false;          // Auto/BMP: BMP is offered among the capture types
};

// The extension (with its dot) that keeps a blob of `blobSize` bytes: the remembered Save
// As type (`fromSettings`) or the Quick Save type, then the Quick Save type, else ".png"
// in the astronomy edition and ".jpg" in the microscope edition (".tif" for a blob too
// large for JPEG).
wxString DefaultLayerExtension(const settings::ImageFormatLibrary& formats, const SaveSettings& settings,
                               std::uint32_t blobSize, bool fromSettings);

// The blob of a view for a save: the one the file carried.
std::uint32_t ViewBlobSize(const ViewFile& file);

// Whether `path`'s format keeps a blob of `size` bytes (always, without one; always for
// the program's own TFT files).
bool PathCanHoldBlob(const settings::ImageFormatLibrary& formats, const wxString& path, std::uint32_t size);

// How a write is asked for: whether the view has a file of its own, and whether the
// picture is a camera still (or a database copy), whose failure shows "ids_savefilefail3"
// and whose path, when the view has no file, gets an extension when it has none.
struct WriteFlags {
  bool hasFile = true;
  bool still = false;
};

// The extension a still's path without one is given: the Quick Save type; with a blob,
// unless it is "bmp" and "Auto"/"BMP" is set, a type that cannot keep the blob gives way
// to DefaultLayerExtension. With its dot; empty when there is no Quick Save type.
wxString StillExtension(const settings::ImageFormatLibrary& formats, const SaveSettings& settings,
                        std::uint32_t blobSize);

// Writes the image to `path` with `options` (its blob fields name the blob to store):
// the blob goes in when the format keeps it; otherwise the reminder may send the user
// back (Reselect, Cancel) or the image is written without it. A still of a view without
// a file has its extension completed first; `written` (when given) receives the path
// that was written.
WriteResult WriteImageFile(const wxString& path, image::PackedDib& image, image::ImageInfo& options,
                           const SaveSettings& settings, SaveServices& services, WriteFlags flags = {},
                           wxString* written = nullptr);

// The view's Save: an image from the database back into its blob (with `database`, the
// open connection); else in place when it has a file its format can hold, else Save As.
// True when the view is saved (or had nothing to save). The title follows the flags,
// which the caller shows again.
bool SaveView(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
              SaveServices& services, ViewDatabase* database = nullptr);

// Save As: asks for a path until a write ends it. An untitled (or named) view takes the
// new path; a view that had a file keeps its own. True when a file was written.
bool SaveViewAs(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                SaveServices& services);

// Quick Save enabled for image views.
bool CanQuickSave(const ViewFile& file, bool hasImage, bool astronomy, const settings::ImageFormatLibrary& formats);
// Quick Save of an image view: in place where Save would write, else a new file in the
// quick-save folder. True when something was written.
bool QuickSaveView(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                   SaveServices& services, ViewDatabase* database = nullptr);

// Writes the view's image to the fresh file `path` (a quick save's or batch save's new
// file); a view without a file of its own takes the path. True when something was written.
bool SaveViewToNewPath(ViewFile& file, image::PackedDib& image, image::ImageInfo& info, const SaveSettings& settings,
                       SaveServices& services, const wxString& path);

// Batch Save of a view that has a file: written to its own path; when that format cannot
// keep the blob the extension becomes one that can, and an existing file of that name is
// replaced only when the user agrees (else nothing is written). A changed extension
// leaves the view on its old path. True when something was written.
bool SaveViewImageForBatch(ViewFile& file, image::PackedDib& image, image::ImageInfo& info,
                           const SaveSettings& settings, SaveServices& services);

// The quick-save name with an extension: `folder`/`name`, then `extension` (with or
// without its dot) unless the name already ends with it; the dot is never doubled.
wxString JoinQuickSaveName(const wxString& folder, const wxString& name, const wxString& extension);

}  // namespace lumavist::viewfile
