// The "File" page of the preferences: every file type the program knows, switched on or
// off for the folder browser, with the stored default options of each type; and the
// reminder shown before measurements would be lost by saving in a format that cannot
// carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "saving/save_dialogs.h"
#include "settings/profile.h"
#include "settings/startup_settings.h"
#include "ui/list_ctrl_ex.h"

class wxButton;
class wxCheckBox;
class wxImageList;
class wxStaticText;

namespace lumavist::saving {

// The format id of a table extension: "fit"/"fits" in the astronomy edition and "raw" in
// the microscope edition are the program's; any other the image-file library's.
std::uint32_t FormatIdOfTableExtension(const wxString& extension, bool astronomy);
// Whether a type has stored options the page can open.
bool TypeHasOptions(const wxString& extension, bool astronomy);

// Whether a format keeps measurement data of `blobSize` bytes (JPEG up to 65,000).
bool FormatCanHoldLayers(std::uint32_t formatId, std::size_t blobSize);
// The reminder's list: a line "\r\n    <name> (*.a;*.b)" per format id 0 to 19 that keeps
// measurement data of that size.
wxString LayerFormatsText(std::size_t blobSize);

// Opens the stored defaults of a type; a test answers instead.
class FileTypeOptionsRunner {
 public:
  virtual ~FileTypeOptionsRunner() = default;
  virtual void Open(wxWindow* parent, const wxString& extension) = 0;
};

// Row flags are kept apart until Apply, which copies them into the table.
class FileFormatPage : public wxPanel {
 public:
  FileFormatPage(wxWindow* parent, std::vector<settings::FileTypeEntry>& table, const SaveDialogEnvironment& env,
                 const settings::Profile* engineProfile);
  ~FileFormatPage() override;

  bool IsModified() const { return modified_; }
  void Apply();
  void SetOptionsRunner(FileTypeOptionsRunner* runner) { runner_ = runner; }

  ui::CListCtrlEx* List() const { return list_; }
  wxButton* OptionsButton() const { return options_; }
  const std::vector<std::int32_t>& Flags() const { return flags_; }
  // The list's reactions, by row and column (3: the browse check box).
  void OnRowClick(long row, int column);
  void OnRowDoubleClick(long row, int column);
  void SelectionChanged();
  void OpenOptions(long row);

 private:
  int ColumnAt(long row, const wxPoint& areaPoint) const;
  void ShowFlag(long row);

  std::vector<settings::FileTypeEntry>& table_;
  SaveDialogEnvironment env_;
  const settings::Profile* engineProfile_;
  std::vector<std::size_t> rows_;  // table index of each row
  std::vector<std::int32_t> flags_;
  std::unique_ptr<wxImageList> checks_;
  ui::CListCtrlEx* list_ = nullptr;
  wxButton* options_ = nullptr;
  FileTypeOptionsRunner* runner_ = nullptr;
  std::unique_ptr<FileTypeOptionsRunner> ownRunner_;
  bool modified_ = false;
};

// The reminder: Continue (1), Cancel (2) or Reselect (3); "Don't remind later." is
// stored at once as Settings/RemindSaveNotSft.
class LayerLossDialog : public wxDialog {
 public:
  enum Result { kContinue = 1, kCancel = 2, kReselect = 3 };
  LayerLossDialog(wxWindow* parent, std::size_t blobSize, const settings::Profile* profile);
  int Choice() const { return choice_; }
  wxStaticText* FormatsText() const { return text_; }
  wxCheckBox* DontRemind() const { return dontRemind_; }

 private:
  const settings::Profile* profile_;
  int remind_ = 1;
  int choice_ = kCancel;
  wxStaticText* text_ = nullptr;
  wxCheckBox* dontRemind_ = nullptr;
};

}  // namespace lumavist::saving
