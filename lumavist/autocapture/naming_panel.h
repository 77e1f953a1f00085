// The naming controls a batch save and the time-lapse's picture step share: folder,
// sub-folder, name format, prefix, file type, the counter's start and the sample name
// they give. OK checks the folder (made when missing, tested for writing) and the prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <wx/panel.h>

#include "autocapture/naming_choice.h"
#include "settings/auto_naming.h"
#include "settings/image_formats.h"
#include "settings/startup_settings.h"

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxTextCtrl;

namespace lumavist::ui {
class CMFCEditBrowseCtrlEx;
}

namespace lumavist::autocapture {

// Control ids of the naming controls.
inline constexpr int kIdNamingFolder = 1039, kIdNamingSubfolder = 1501, kIdNamingFormat = 1143,
                     kIdNamingPrefix = 1012, kIdNamingType = 1015, kIdNamingSequence = 1059,
                     kIdNamingStart = 1041, kIdNamingSample = 1068;

struct NamingSetup {
  bool astronomy = false;            // edition: format ids of "fit"
  bool astronomySubfolders = false;  // the eight target and date modes instead of the three date modes
  bool raw = false;                  // RAW captures: the RAW extension and format list
  wxString folder;
  std::uint32_t subfolderMode = 0;
  wxString prefix;
  std::int32_t nameFormat = 0;
  wxString extension;
  std::vector<wxString> formatItems;
  bool sequenceTicked = false;
  std::uint32_t sequenceStart = 1;
  wxString target = "NA";
  const settings::ImageFormatLibrary* formats = nullptr;
  // The sample's time; empty: now.
  std::optional<settings::LocalTime> sampleTime;
};

// The naming rows of captured pictures as the settings and the profile give them: the prefix,
// name format, extension and format list of the capture settings, the folder of section
// "Auto" ("Autoastro" in the astronomy edition, made when missing) and the sequence fields
// of `sequenceSection`. Without a profile the folder and the sequence keep their defaults.
NamingSetup CaptureNamingSetup(const settings::ShellSettings& s, const settings::ImageFormatLibrary& formats,
                               const settings::Profile* profile, const wxString& application, bool astronomy,
                               bool raw, const char* sequenceSection);

// The texts of the sub-folder list: the three date modes, or the eight of the astronomy
// edition and recordings.
std::vector<wxString> SubfolderItems(bool astronomy);
// The name-format list: the six time-stamp patterns and the counter.
std::vector<wxString> NameFormatItems();

class NamingPanel : public wxPanel {
 public:
  NamingPanel(wxWindow* parent, const NamingSetup& setup);

  // The sample under the controls, recomposed from them; unchanged when the prefix holds an
  // invalid character or the format has no information (microscope).
  void RefreshSample();
  wxString Sample() const;
  std::uint32_t FormatId() const { return formatId_; }

  // OK's checks in order: the folder (resolved against `sectionFolder`, made, tested for
  // writing), then the prefix. A failure shows its box, puts the focus on the field and
  // gives nothing.
  std::optional<NamingChoice> Accept(const std::filesystem::path& sectionFolder);

  ui::CMFCEditBrowseCtrlEx* FolderEdit() const { return folder_; }
  wxChoice* Subfolder() const { return subfolder_; }
  wxChoice* NameFormat() const { return nameFormat_; }
  wxTextCtrl* Prefix() const { return prefix_; }
  wxChoice* FileType() const { return type_; }
  wxCheckBox* SequenceBox() const { return sequence_; }
  wxSpinCtrl* StartEdit() const { return start_; }

 private:
  void OnFormatChanged();
  void EnableSequence();

  NamingSetup setup_;
  ui::CMFCEditBrowseCtrlEx* folder_ = nullptr;
  wxChoice* subfolder_ = nullptr;
  wxChoice* nameFormat_ = nullptr;
  wxTextCtrl* prefix_ = nullptr;
  wxChoice* type_ = nullptr;
  wxCheckBox* sequence_ = nullptr;
  wxSpinCtrl* start_ = nullptr;
  wxTextCtrl* sample_ = nullptr;
  std::uint32_t formatId_ = 0;
};

}  // namespace lumavist::autocapture
