// The recording pages of the preferences sheet. Record (astronomy edition): the folder,
// sub-folder, name format, prefix and file type of recordings, the rename dialog switch
// and the time and frame limits. Quick Record (microscope edition): quick recording on or
// off and the rename dialog switch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <wx/panel.h>
#include <wx/string.h>

#include "preferences/preference_page.h"
#include "settings/profile.h"
#include "settings/startup_settings.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxTextCtrl;

namespace lumavist::ui {
class CMFCEditBrowseCtrlEx;
}

namespace lumavist::preferences {

inline constexpr int kIdRecordFolder = 1039, kIdRecordSubfolder = 1501, kIdRecordNameFormat = 1143,
                     kIdRecordPrefix = 1012, kIdRecordFileType = 1015, kIdRecordRename = 1059,
                     kIdRecordTimeOn = 1066, kIdRecordTime = 1086, kIdRecordTimeSpin = 1498,
                     kIdRecordFrameOn = 1172, kIdRecordFrame = 1089, kIdRecordFrameSpin = 1114,
                     kIdRecordSample = 1068, kIdRecordOption = 1092;
inline constexpr int kIdQuickRecordEnable = 1066, kIdQuickRecordRename = 1059, kIdQuickRecordFileOptions = 1478,
                     kIdQuickRecordDirOptions = 1589, kIdQuickRecordTip = 1141;
inline constexpr std::uint32_t kRecordTimeMax = 36000, kRecordFrameMax = 1000000;
inline constexpr std::int32_t kRecordTypeMp4 = 2;

// The tip of the Quick Record page (before translation).
extern const char* const kQuickRecordTip;

// A whole number as typed (blanks around it allowed): digits only, at most 10 of them.
std::optional<std::uint64_t> ParseInteger(const wxString& text);

// What the Record page's controls hold.
struct RecordPageEntries {
  std::uint32_t subfolderMode = 0;
  std::int32_t nameFormat = 0;
  wxString prefix;
  std::int32_t fileType = 0;  // 0 SER, 1 AVI, 2 MP4
  bool rename = false;
  bool timeOn = false;
  wxString timeText;
  bool frameOn = false;
  wxString frameText;
};

// The limits checked in order (time, then frames), then the prefix: the first fault's
// message key and control, or nothing.
struct RecordFault {
  const char* key;
  int control;
  bool operator==(const RecordFault&) const = default;
};
std::optional<RecordFault> CheckRecordEntries(const RecordPageEntries& entries);

// OK after the checks: the "Record" values ("Path" only when not empty, each limit only
// with its switch) and the settings in memory (each limit only with its switch).
void StoreRecordEntries(const RecordPageEntries& entries, const wxString& folder, const settings::Profile& profile,
                        settings::ShellSettings& s);

class CRecordPage : public wxPanel, public PreferencePage {
 public:
  CRecordPage(wxWindow* parent, const settings::Profile& profile, settings::ShellSettings& settings,
              const wxString& applicationName, const std::filesystem::path& documentsFolder);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  RecordPageEntries Entries() const;
  wxString Sample() const;
  ui::CMFCEditBrowseCtrlEx* FolderEdit() const { return folder_; }
  wxChoice* FileType() const { return type_; }
  wxChoice* NameFormat() const { return nameFormat_; }
  wxTextCtrl* Prefix() const { return prefix_; }
  wxCheckBox* TimeSwitch() const { return timeOn_; }
  wxCheckBox* FrameSwitch() const { return frameOn_; }
  wxTextCtrl* TimeEdit() const { return time_; }
  wxTextCtrl* FrameEdit() const { return frame_; }
  wxButton* OptionButton() const { return option_; }

 private:
  void RefreshSample();
  void EnableLimits();

  const settings::Profile& profile_;
  settings::ShellSettings& settings_;
  std::filesystem::path sectionFolder_;
  ui::CMFCEditBrowseCtrlEx* folder_ = nullptr;
  wxChoice* subfolder_ = nullptr;
  wxChoice* nameFormat_ = nullptr;
  wxTextCtrl* prefix_ = nullptr;
  wxChoice* type_ = nullptr;
  wxCheckBox* rename_ = nullptr;
  wxCheckBox* timeOn_ = nullptr;
  wxTextCtrl* time_ = nullptr;
  wxSpinButton* timeSpin_ = nullptr;
  wxCheckBox* frameOn_ = nullptr;
  wxTextCtrl* frame_ = nullptr;
  wxSpinButton* frameSpin_ = nullptr;
  wxTextCtrl* sample_ = nullptr;
  wxButton* option_ = nullptr;
  bool modified_ = false;
};

class CQuickRecordPage : public wxPanel, public PreferencePage {
 public:
  CQuickRecordPage(wxWindow* parent, const settings::Profile& profile, settings::ShellSettings& settings);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }
  wxCheckBox* EnableBox() const { return enable_; }
  wxCheckBox* RenameBox() const { return rename_; }

 private:
  const settings::Profile& profile_;
  settings::ShellSettings& settings_;
  wxCheckBox* enable_ = nullptr;
  wxCheckBox* rename_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
