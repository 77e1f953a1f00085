// The Save As dialog and the option dialogs of the program's own formats: FITS (padding
// and compression) and RAW (header layout, byte order, padding).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "capture/capture_metadata.h"
#include "image/packed_dib.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"
#include "saving/raw_file.h"
#include "saving/save_as_rules.h"
#include "settings/profile.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxDirPickerCtrl;
class wxListCtrl;
class wxSpinCtrl;
class wxTextCtrl;

namespace lumavist::saving {

// What the program's option dialogs share: the edition, the profile they store defaults
// in, and the application's current RAW layout (replaced when the user stores new defaults).
struct SaveDialogEnvironment {
  bool astronomy = false;
  const settings::Profile* profile = nullptr;
  RawSettings* currentRaw = nullptr;
};

// FITS options: "Zero Padding" (stretch) for 9 to 15 bits per channel; compression shown
// as "None" and not offered.
class FitsOptionsDialog : public wxDialog {
 public:
  FitsOptionsDialog(wxWindow* parent, const SaveDialogEnvironment& env, bool defaultsMode, int bitsPerChannel);
  std::uint32_t Compression() const { return 0; }
  std::uint32_t Stretch() const { return stretch_; }
  wxChoice* PaddingList() const { return padding_; }
  wxChoice* CompressionList() const { return compression_; }
  wxCheckBox* DefaultSwitch() const { return default_; }

 private:
  void OnOk();
  SaveDialogEnvironment env_;
  bool defaultsMode_;
  int bits_;
  std::uint32_t stretch_ = 1;
  wxChoice* compression_ = nullptr;
  wxChoice* padding_ = nullptr;
  wxCheckBox* default_ = nullptr;
};

// The RAW layout: header fields in file order with their sizes, byte order and padding.
class RawOptionsDialog : public wxDialog {
 public:
  RawOptionsDialog(wxWindow* parent, const SaveDialogEnvironment& env, bool defaultsMode, int bitsPerChannel);
  const RawSettings& Settings() const { return settings_; }
  wxListCtrl* HeaderList() const { return list_; }
  wxButton* UpButton() const { return up_; }
  wxButton* DownButton() const { return down_; }
  wxCheckBox* DefaultSwitch() const { return default_; }
  wxChoice* ByteOrderList() const { return byteOrder_; }
  wxChoice* PaddingList() const { return padding_; }
  // What the size menu of a row does: sets the size when the kind offers it.
  bool SetRowSize(long row, std::uint8_t size);
  void SelectRow(long row);
  void MoveSelected(int step);
  void ResetEntries();

 private:
  void FillRows();
  void FillRow(long row);
  void UpdateButtons();
  void ShowSizeMenu(long row);
  void OnOk();
  SaveDialogEnvironment env_;
  bool defaultsMode_;
  int bits_;
  RawSettings settings_;
  long selected_ = -1;
  wxListCtrl* list_ = nullptr;
  wxChoice* byteOrder_ = nullptr;
  wxChoice* padding_ = nullptr;
  wxButton* up_ = nullptr;
  wxButton* down_ = nullptr;
  wxCheckBox* default_ = nullptr;
};

// TFT options: how the picture is stored (plain bitmap, bzip2-compressed bitmap or JPEG)
// and the JPEG quality, offered only for JPEG. The measurements go in with every kind.
class TftOptionsDialog : public wxDialog {
 public:
  TftOptionsDialog(wxWindow* parent, std::uint32_t compression, std::uint32_t quality);
  std::uint32_t Compression() const { return compression_; }
  std::uint32_t Quality() const { return quality_; }
  wxChoice* KindList() const { return kind_; }
  wxSpinCtrl* QualityField() const { return qualityField_; }
  // The kind list's choice, as the control runs it.
  void KindChanged();

 private:
  std::uint32_t compression_;
  std::uint32_t quality_;
  wxChoice* kind_ = nullptr;
  wxSpinCtrl* qualityField_ = nullptr;
};

// The capture engine's SER recording options: byte order and padding of 16-bit samples,
// kept as the engine's own values "SerByteOrder" and "SerStretch" in the section "ravek"
// of `engineProfile` (the key Software\<company>\<application>).
class SerOptionsDialog : public wxDialog {
 public:
  SerOptionsDialog(wxWindow* parent, const settings::Profile& engineProfile);
  wxChoice* ByteOrderList() const { return byteOrder_; }
  wxChoice* PaddingList() const { return padding_; }

 private:
  const settings::Profile& profile_;
  wxChoice* byteOrder_ = nullptr;
  wxChoice* padding_ = nullptr;
};

// What a caller hands the Save As dialog.
struct SaveAsRequest {
  int bitsPerChannel = 8;      // BitsPerChannelOf the image's bit count
  wxString initialName;        // file name, or a full path whose folder the dialog starts in
  wxString filter;             // "description|patterns|..."
  wxString preferredExtension;  // without dot, or empty
  std::filesystem::path folder;  // start folder when the initial name has none
};

// What the user chose. The option values go into the save record: `option` into the
// library's option record, the rest into the program's fields behind it.
struct SaveAsResult {
  std::filesystem::path path;
  std::uint32_t formatId = 0;
  IoptValue12 option{};
  std::uint32_t tftCompress = 1;
  std::uint32_t tftCompressRatio = 100;
  std::uint32_t fixedOne = 1;
  std::uint32_t fitsCompression = 0;
  std::uint32_t fitsStretch = 1;
  RawSettings raw;
};

// The Save As dialog: folder, file name and type, an "Option" button for the chosen
// type's options, the extension kept in step with the type, and a question before an
// existing file is replaced.
class SaveAsDialog : public wxDialog {
 public:
  SaveAsDialog(wxWindow* parent, const SaveAsRequest& request, const SaveDialogEnvironment& env);
  const SaveAsResult& Result() const { return result_; }

  wxTextCtrl* NameField() const { return name_; }
  wxChoice* TypeList() const { return type_; }
  wxButton* OptionButton() const { return option_; }
  wxDirPickerCtrl* FolderPicker() const { return folder_; }
  // The type change and the confirmation, as the controls run them.
  void TypeChanged();
  bool ConfirmName();
  void RunOptions();

 private:
  SaveDialogEnvironment env_;
  int bits_;
  std::vector<FileType> types_;
  SaveAsResult result_;
  wxDirPickerCtrl* folder_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxChoice* type_ = nullptr;
  wxButton* option_ = nullptr;
};

// The seam a view's save uses: runs the dialog, or answers as a test wants.
class SaveAsDialogRunner {
 public:
  virtual ~SaveAsDialogRunner() = default;
  virtual std::optional<SaveAsResult> Run(wxWindow* parent, const SaveAsRequest& request) = 0;
};
// The real dialog, modal.
class ModalSaveAsDialogRunner : public SaveAsDialogRunner {
 public:
  explicit ModalSaveAsDialogRunner(SaveDialogEnvironment env) : env_(env) {}
  std::optional<SaveAsResult> Run(wxWindow* parent, const SaveAsRequest& request) override;

 private:
  SaveDialogEnvironment env_;
};

// A capture saved as FITS. Without asking: to `path`, uncompressed, stretch from
// Settings/FitsStretch. Asking: through the Save As dialog (FITS and all files), with its
// FITS options; a failed write shows "ids_savefilefail3". True when a file was written.
bool SaveFitsCapture(wxWindow* parent, const image::PackedDib& picture, const capture::CaptureMetadata& metadata,
                     bool ask, const std::filesystem::path& path, const SaveDialogEnvironment& env,
                     const FitsKeywordSource& fits, SaveAsDialogRunner* runner = nullptr);

// The box of a failed background save: "ids_savefilefail2" with the path, warning icon.
void ShowSaveFailed(wxWindow* parent, const std::filesystem::path& path);
// A failure report for the save workers: hands the path to the user-interface thread,
// which shows the box over `parent` (none when the window is gone by then).
std::function<void(const std::filesystem::path&)> UiSaveFailureReporter(wxWindow* parent);

// The filter of the FITS save of a capture: "FITS (*.fit;*.fits)" and all files.
wxString FitsCaptureFilter();

}  // namespace lumavist::saving
