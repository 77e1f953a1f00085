// The time-lapse wizard of the microscope edition: how often and how many (step 1), how
// the pictures are named and where they go (step 2), or one AVI file with its compression
// and frame rate instead (step 3). It fills the live window's options and the profile's
// "Auto" section; step 1's values are stored on Next even when the wizard is cancelled.
#pragma once

#include <cstdint>
#include <filesystem>

#include <wx/wizard.h>

#include "autocapture/time_lapse_options.h"
#include "settings/image_formats.h"
#include "settings/profile.h"
#include "settings/startup_settings.h"

class wxCheckBox;
class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;

namespace lumavist::ui {
class CMFCEditBrowseCtrlEx;
}

namespace lumavist::autocapture {

class NamingPanel;

// What the wizard reads and stores besides the options.
struct WizardEnvironment {
  const settings::Profile* profile = nullptr;
  settings::ShellSettings* settings = nullptr;  // the automatic naming
  const settings::ImageFormatLibrary* formats = nullptr;
  wxString applicationName;
  std::filesystem::path documents;
  bool astronomy = false;
};

// Control ids of the pages.
inline constexpr int kIdImage = 1206, kIdAvi = 1029, kIdEveryFrame = 1197, kIdTimeSlot = 1207, kIdInterval = 1027,
                     kIdIntervalSpin = 1149, kIdTotal = 1030, kIdCount = 1034, kIdCountSpin = 1167;
inline constexpr int kIdNone = 1197, kIdMjpg = 1207, kIdQuality = 1039, kIdQualitySpin = 1149, kIdFrameRate = 1041,
                     kIdFrameRateSpin = 1167, kIdAviFile = 1035;

class CAutoStep1Page;
class CAutoStep2Page;
class CAutoStep3Page;

class CAutoSheet : public wxWizard {
 public:
  // `captureFormat` 1 (RAW) gives the naming step the RAW extension and formats.
  CAutoSheet(wxWindow* parent, const WizardEnvironment& env, std::int32_t captureFormat, TimeLapseOptions& options);
  // Runs the wizard modally; true only when it ended with Finish.
  bool Run();

  CAutoStep1Page* Step1() const { return step1_; }
  CAutoStep2Page* Step2() const { return step2_; }
  CAutoStep3Page* Step3() const { return step3_; }
  const WizardEnvironment& Environment() const { return env_; }
  TimeLapseOptions& Options() { return options_; }
  // The "Auto" section folder (made when missing).
  std::filesystem::path SectionFolder() const;

 private:
  void OnPageChanging(wxWizardEvent& event);

  WizardEnvironment env_;
  TimeLapseOptions& options_;
  CAutoStep1Page* step1_ = nullptr;
  CAutoStep2Page* step2_ = nullptr;
  CAutoStep3Page* step3_ = nullptr;
};

// How often and how many.
class CAutoStep1Page : public wxWizardPage {
 public:
  CAutoStep1Page(CAutoSheet* sheet);
  wxWizardPage* GetPrev() const override { return nullptr; }
  // Step 2 for pictures, step 3 for an AVI file.
  wxWizardPage* GetNext() const override;
  // Next: the data exchange (a warning box and false when a value is out of range), then
  // the values to the options and "Auto".
  bool OnWizardNext();

  wxRadioButton* ImageRadio() const { return image_; }
  wxRadioButton* AviRadio() const { return avi_; }
  wxRadioButton* EveryFrame() const { return everyFrame_; }
  wxRadioButton* TimeSlot() const { return timeSlot_; }
  wxTextCtrl* Interval() const { return interval_; }
  wxCheckBox* Total() const { return total_; }
  wxTextCtrl* Count() const { return count_; }

 private:
  void EnableEdits();

  CAutoSheet* sheet_;
  wxRadioButton *image_ = nullptr, *avi_ = nullptr, *everyFrame_ = nullptr, *timeSlot_ = nullptr;
  wxTextCtrl *interval_ = nullptr, *count_ = nullptr;
  wxSpinButton *intervalSpin_ = nullptr, *countSpin_ = nullptr;
  wxCheckBox* total_ = nullptr;
};

// How the pictures are named and where they go.
class CAutoStep2Page : public wxWizardPage {
 public:
  CAutoStep2Page(CAutoSheet* sheet, bool raw);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override { return nullptr; }
  // Finish: the folder, the prefix, the sequence and the naming stored.
  bool OnWizardFinish();
  NamingPanel* Naming() const { return naming_; }

 private:
  CAutoSheet* sheet_;
  NamingPanel* naming_ = nullptr;
};

// One AVI file.
class CAutoStep3Page : public wxWizardPage {
 public:
  explicit CAutoStep3Page(CAutoSheet* sheet);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override { return nullptr; }
  // Finish: the file (".avi" added; an existing one only after Yes; its folder made and
  // writable), then with MJPG the quality and the frame rate; then "Auto" is written.
  bool OnWizardFinish();

  wxRadioButton* NoneRadio() const { return none_; }
  wxRadioButton* MjpgRadio() const { return mjpg_; }
  wxTextCtrl* Quality() const { return quality_; }
  wxTextCtrl* FrameRate() const { return frameRate_; }
  ui::CMFCEditBrowseCtrlEx* File() const { return file_; }

 private:
  void EnableQuality();

  CAutoSheet* sheet_;
  wxRadioButton *none_ = nullptr, *mjpg_ = nullptr;
  wxTextCtrl *quality_ = nullptr, *frameRate_ = nullptr;
  wxSpinButton *qualitySpin_ = nullptr, *frameRateSpin_ = nullptr;
  ui::CMFCEditBrowseCtrlEx* file_ = nullptr;
};

}  // namespace lumavist::autocapture
