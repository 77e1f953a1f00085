// The windows side of the file behind a view: the plain Save As file dialog, the
// download progress dialog, the close question box, the rename dialog, the file's
// properties box, and the save services over the program's context.
#pragma once

#include <functional>
#include <optional>

#include <wx/window.h>

#include "database/image_database.h"
#include "viewfile/view_database.h"
#include "viewfile/view_open.h"
#include "viewfile/view_save.h"
#include "settings/profile.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::viewfile {

// wxFileDialog with one entry per format the image-file library writes; it asks before
// an existing file is overwritten. A name without an extension gets the chosen format's.
class FileDialogSaveAs final : public SaveAsDialog {
 public:
  std::optional<SaveAsChoice> Run(void* parent, const SaveAsRequest& request) override;
};

// Downloads behind a progress dialog with a Cancel button; the transfer's error text is
// shown in a warning box (not for a cancel).
// FITS files go to `fits` (the program's reader with the bound demosaic).
class WindowOpenServices final : public OpenServices {
 public:
  using FitsReader = std::function<image::PackedDib(const std::filesystem::path&)>;
  WindowOpenServices(wxWindow* parent, FitsReader fits) : parent_(parent), fits_(std::move(fits)) {}
  std::optional<std::vector<std::uint8_t>> Download(const wxString& url) override;
  wxString Text(const char* key) const override;
  image::PackedDib ReadFits(const std::filesystem::path& path) override { return fits_ ? fits_(path) : image::PackedDib{}; }

 private:
  wxWindow* parent_;
  FitsReader fits_;
};

// The Yes/No/Cancel box, after bringing `frame` to the front.
class WindowSaveServices final : public SaveServices {
 public:
  WindowSaveServices(wxWindow* parent, AppContext& context) : parent_(parent), context_(context) {}
  ImageWriter& Writer() override;
  std::optional<SaveAsChoice> RunSaveAsDialog(const SaveAsRequest& request) override;
  ReminderAnswer RemindMeasurementsLost(const wxString& path, std::uint32_t blobSize) override;
  void ShowFailure(const wxString& text) override;
  wxString Text(const char* key) const override;
  void AddRecentFile(const wxString& path) override;
  const settings::ImageFormatLibrary& Formats() const override;
  std::optional<wxString> QuickSavePath(const ViewFile& file, const image::PackedDib& image) override;
  bool ConfirmQuickSaveName(wxString& path) override;
  bool ConfirmReplace(const wxString& path) override;
  // A fresh automatic name for the view's image in `folder` with `number` as the name's
  // number; nothing when the path would be too long.
  std::optional<wxString> AutoSavePath(const ViewFile& file, const image::PackedDib& image, const wxString& folder,
                                       std::uint32_t number);
  // A fresh quick-save name for a RAW capture (the RAW type's extension, the folder made
  // when missing); nothing when the folder cannot be made or the path would be too long.
  std::optional<wxString> RawQuickSavePath();

 private:
  wxWindow* parent_;
  AppContext& context_;
  QuesselWriter writer_;
};

// The connected image database for the view's insert and save; failures are shown in a
// warning box over `parent`.
class WindowViewDatabase final : public ViewDatabase {
 public:
  // `profile` keeps the insert dialog's remembered values; null: nothing is remembered.
  WindowViewDatabase(wxWindow* parent, database::ImageDatabase& db, const settings::Profile* profile = nullptr)
      : parent_(parent), db_(db), profile_(profile) {}
  bool Insert(std::vector<database::DbBlob>& blobs) override;
  bool UpdateImage(const database::DbBlob& blob) override;

 private:
  bool Report(bool ok, const std::string& error);
  wxWindow* parent_;
  database::ImageDatabase& db_;
  const settings::Profile* profile_ = nullptr;
};

// The settings Save reads.
SaveSettings SaveSettingsOf(const AppContext& context);

// Rename: asks for a name until one passes the check or the user cancels.
std::optional<wxString> AskFileName(wxWindow* parent, const wxString& current);

// The file's name, folder, size, time and permissions in an information box.
void ShowFileProperties(wxWindow* parent, const wxString& path);

}  // namespace lumavist::viewfile
