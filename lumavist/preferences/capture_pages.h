// The capture pages of the preferences sheet. Quick Save (microscope edition): folder,
// sub-folder, name format, prefix, image and RAW file types of Quick Save and its rename
// dialog switch. Capture (microscope edition): what a capture carries (measurements, grid,
// marker and watermark), its DPI, which window gets the focus, single-channel files of
// monochrome cameras and the RGB48 start. Auto Capture (astronomy edition): the naming of
// automatic captures, their interval and their count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <wx/panel.h>
#include <wx/string.h>

#include "preferences/preference_page.h"
#include "preferences/record_pages.h"
#include "settings/image_formats.h"
#include "settings/profile.h"
#include "settings/startup_settings.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;

namespace lumavist::autocapture {
class NamingPanel;
}
namespace lumavist::capture {
class MarkerStore;
}

namespace lumavist::preferences {

inline constexpr int kIdQuickSaveRaw = 1733, kIdQuickSaveRename = 1059, kIdQuickSaveTip = 1104;
inline constexpr int kIdCaptureMarker = 1059, kIdCaptureMeasurement = 1143, kIdCaptureDpi = 1041,
                     kIdCaptureDpiSpin = 1149, kIdCaptureGrid = 1067, kIdCaptureFocusNew = 1069,
                     kIdCaptureMono = 1066, kIdCaptureRgb48 = 1172;
inline constexpr int kIdAutoEveryFrame = 1197, kIdAutoTimeSlot = 1207, kIdAutoInterval = 1027,
                     kIdAutoIntervalSpin = 1149, kIdAutoCountOn = 1030, kIdAutoCount = 1034,
                     kIdAutoCountSpin = 1167;
inline constexpr std::uint32_t kAutoIntervalMax = 86400, kAutoCountMax = 99999;

// The tip of the Quick Save page (before translation).
extern const char* const kQuickSaveTip;

// The Capture page's values in the profile ("Settings") and the marker store's switch.
struct CaptureOptions {
  std::int32_t withMeasurement = 1;  // 0 burnt in, 1 as objects, 2 the calibration only
  std::uint32_t dpi = 0;
  bool withGrid = false;
  bool focusNew = true;
  bool mono = true;
  bool rgb48 = true;
  bool markerAndWatermark = false;
  bool operator==(const CaptureOptions&) const = default;
};
CaptureOptions LoadCaptureOptions(const settings::Profile& profile, const capture::MarkerStore* markers);
// The DPI as typed: a whole number the profile can hold (0..2147483647), else nothing.
std::optional<std::uint32_t> ParseCaptureDpi(const wxString& text);
// Writes every value; the astronomy edition keeps measurement and grid as they were.
void StoreCaptureOptions(const CaptureOptions& options, bool astronomy, const settings::Profile& profile,
                         capture::MarkerStore* markers);

class CCapturePage : public wxPanel, public PreferencePage {
 public:
  CCapturePage(wxWindow* parent, const settings::Profile& profile, capture::MarkerStore* markers, bool astronomy);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  wxCheckBox* MarkerBox() const { return marker_; }
  wxChoice* Measurement() const { return measurement_; }
  wxTextCtrl* DpiEdit() const { return dpi_; }
  wxCheckBox* GridBox() const { return grid_; }
  wxCheckBox* FocusNewBox() const { return focusNew_; }
  wxCheckBox* MonoBox() const { return mono_; }
  wxCheckBox* Rgb48Box() const { return rgb48_; }

 private:
  const settings::Profile& profile_;
  capture::MarkerStore* markers_;
  bool astronomy_;
  wxCheckBox* marker_ = nullptr;
  wxChoice* measurement_ = nullptr;
  wxTextCtrl* dpi_ = nullptr;
  wxSpinButton* dpiSpin_ = nullptr;
  wxCheckBox* grid_ = nullptr;
  wxCheckBox* focusNew_ = nullptr;
  wxCheckBox* mono_ = nullptr;
  wxCheckBox* rgb48_ = nullptr;
  bool modified_ = false;
};

// What the naming pages need of the program.
struct NamingPageSetup {
  const settings::Profile* profile = nullptr;
  settings::ShellSettings* settings = nullptr;
  const settings::ImageFormatLibrary* formats = nullptr;
  wxString applicationName;
  std::filesystem::path documentsFolder;
  std::int32_t captureFormat = 0;  // 0 RGB24, 1 RAW, 2 RGB48
};

class CQuickSavePage : public wxPanel, public PreferencePage {
 public:
  CQuickSavePage(wxWindow* parent, NamingPageSetup setup);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  autocapture::NamingPanel* Naming() const { return naming_; }
  wxChoice* RawType() const { return raw_; }
  wxCheckBox* RenameBox() const { return rename_; }

 private:
  NamingPageSetup setup_;
  std::filesystem::path sectionFolder_;
  autocapture::NamingPanel* naming_ = nullptr;
  wxChoice* raw_ = nullptr;
  wxCheckBox* rename_ = nullptr;
  bool modified_ = false;
};

// The Auto Capture page's interval and count as typed.
struct AutoCaptureEntries {
  bool everyFrame = false;
  wxString intervalText;
  bool countOn = true;
  wxString countText;
};
// The first fault's message key and control.
using AutoCaptureFault = RecordFault;
// The interval (unless every frame is taken), then the count (with its switch).
std::optional<AutoCaptureFault> CheckAutoCaptureEntries(const AutoCaptureEntries& entries);
// The "Autoastro" values and the settings in memory; the interval and the count only when
// they were checked.
void StoreAutoCaptureEntries(const AutoCaptureEntries& entries, const settings::Profile& profile,
                             settings::AutoastroSettings& autoastro);

class CAutoastroPage : public wxPanel, public PreferencePage {
 public:
  CAutoastroPage(wxWindow* parent, NamingPageSetup setup);
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }

  autocapture::NamingPanel* Naming() const { return naming_; }
  wxRadioButton* EveryFrame() const { return everyFrame_; }
  wxRadioButton* TimeSlot() const { return timeSlot_; }
  wxTextCtrl* IntervalEdit() const { return interval_; }
  wxCheckBox* CountBox() const { return countOn_; }
  wxTextCtrl* CountEdit() const { return count_; }

 private:
  void EnableEntries();

  NamingPageSetup setup_;
  std::filesystem::path sectionFolder_;
  autocapture::NamingPanel* naming_ = nullptr;
  wxRadioButton* everyFrame_ = nullptr;
  wxRadioButton* timeSlot_ = nullptr;
  wxTextCtrl* interval_ = nullptr;
  wxSpinButton* intervalSpin_ = nullptr;
  wxCheckBox* countOn_ = nullptr;
  wxTextCtrl* count_ = nullptr;
  wxSpinButton* countSpin_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
