// The small modal dialogs through which the user types an exposure time or a gain, and the
// auto-exposure options of a camera-library camera. Each value dialog takes its limits and
// the current value, validates on OK (one message box, the dialog stays open with the focus
// on the offending field) and gives back the accepted value; only the options dialog
// writes to the camera, on OK.
#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/string.h>

#include "camerapane/exposure_logic.h"

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}

namespace lumavist::camerapane {

// Control ids shared by the value dialogs.
inline constexpr int kIdValueEdit = 1039, kIdValueSpin = 1149, kIdRangeText = 1410;
inline constexpr int kIdSecondsEdit = 1434, kIdSecondsSpin = 1431, kIdMicrosecondsEdit = 1435,
                     kIdMicrosecondsSpin = 1154;

// The out-of-range box: both limits (microseconds) written as exposure times into
// "ids_exptimeoutofrange"; returns the box's answer.
int ReportExposureOutOfRange(wxWindow* parent, std::uint32_t minimum, std::uint32_t maximum, long iconFlags);

// An edit read as a 16-bit unsigned integer in `base`: true when empty (0) or a number;
// otherwise focuses it, shows "ids_inputv" and gives false.
bool GetDlgItemInteger(wxWindow* dialog, int id, std::uint16_t& out, int base);
// An edit read as a decimal unsigned 32-bit integer: true when empty (0, no range test) or
// within [low, high]; otherwise focuses it, shows "ids_inputv" or "ids_outofrange".
bool GetDlgItemUIntInRange(wxWindow* dialog, int id, std::uint32_t& out, std::uint32_t low, std::uint32_t high);

// The common part: the layout, the limits, the current value and the result; OK runs
// Accept and closes only when it agrees.
class CValueDlg : public wxDialog {
 public:
  void SetLimits(std::uint32_t minimum, std::uint32_t maximum, std::uint32_t current) {
    minimum_ = minimum, maximum_ = maximum, current_ = current;
  }
  std::uint32_t Result() const { return result_; }
  // Creates the window (as a child of `parent`) from its layout; false when it is missing.
  bool Build(wxWindow* parent);
  // Validates the entry: the result and true, or a message and false (the dialog stays).
  virtual bool Accept() = 0;

 protected:
  CValueDlg(int templateId, const char* templateName) : templateId_(templateId), templateName_(templateName) {}
  virtual void OnOpen() = 0;
  // A refused entry: the focus goes to `field` (its text selected), then the message; false.
  bool Refuse(int field, const wxString& text);
  // The same with the exposure range's message (the range in microseconds).
  bool RefuseRange(int field, std::uint32_t minimumUs, std::uint32_t maximumUs);
  // The refusal of a millisecond entry's status (Empty, Invalid, OutOfRange); true for Ok.
  bool AcceptMilliseconds(const ExposureEntry& entry, int field);
  wxString Text(int id) const;
  void SetText(int id, const wxString& text);

  std::uint32_t minimum_ = 0, maximum_ = 0, current_ = 0, result_ = 0;

 private:
  void OnOk(wxCommandEvent& event);
  int templateId_;
  const char* templateName_;
};

// Milliseconds with three decimals (values in microseconds).
class CExposureTimeDlg final : public CValueDlg {
 public:
  CExposureTimeDlg() : CValueDlg(135, "IDD_EXPOSURETIME") {}
  bool Accept() override;

 private:
  void OnOpen() override;
};

// Seconds, milliseconds and microseconds fields (for maxima of 10 s and more).
class CExposureTimeSecDlg final : public CValueDlg {
 public:
  CExposureTimeSecDlg() : CValueDlg(1378, "IDD_EXPOSURETIME") {}
  bool Accept() override;

 private:
  void OnOpen() override;
};

// Whole milliseconds (values in milliseconds).
class CExposureTimeVreldHisDlg final : public CValueDlg {
 public:
  CExposureTimeVreldHisDlg() : CValueDlg(1374, "IDD_EXPOSURETIME") {}
  bool Accept() override;

 private:
  void OnOpen() override;
};

// Microseconds shown and typed in milliseconds without a spin.
class CExposureTimeQuibDlg final : public CValueDlg {
 public:
  CExposureTimeQuibDlg() : CValueDlg(1648, "IDD_EXPOSURETIME") {}
  bool Accept() override;

 private:
  void OnOpen() override;
};

// A gain in the camera's units (16-bit).
class CGainDlg final : public CValueDlg {
 public:
  CGainDlg() : CValueDlg(1694, "IDD_GAIN") {}
  bool Accept() override;

 private:
  void OnOpen() override;
};

// The auto-exposure options of a camera-library camera: the policy, the peak mode, the
// maximum time and gain and the threshold; written to the camera on OK.
class CAeOptionDlg final : public wxDialog {
 public:
  static constexpr int kIdPolicyGroup = 1145, kIdPolicy0 = 1197, kIdPolicy1 = 1207, kIdPolicy2 = 1206,
                       kIdPolicy3 = 1029, kIdPeakEnable = 1221, kIdPeakDisable = 1209, kIdPercentEdit = 1057,
                       kIdPercentSpin = 1353, kIdTip = 1186, kIdRangeGroup = 1336, kIdMaxTimeEdit = 1039,
                       kIdMaxTimeSpin = 1149, kIdMaxGainEdit = 1041, kIdMaxGainSpin = 1167,
                       kIdThresholdEdit = 1050, kIdThresholdSpin = 1448, kIdMaxTimeLabel = 1055,
                       kIdMaxGainLabel = 1327, kIdMaxTimeHint = 1141, kIdMaxGainHint = 1177,
                       kIdThresholdHint = 1182, kIdDefaults = 1092;

  // `defaultMaxGain` is G, the default maximum auto-exposure gain; `profile` keeps the
  // last percent ("Settings"/"AePercent") and may be null.
  CAeOptionDlg(vondra::ICam* camera, bool policyAllowed, std::uint16_t defaultMaxGain,
               const settings::Profile* profile)
      : camera_(camera), policyAllowed_(policyAllowed), g_(defaultMaxGain), profile_(profile) {}
  bool Build(wxWindow* parent);
  // Validates and writes; false (and nothing written) when an entry is rejected.
  bool Accept();
  void RestoreDefaults();

 private:
  void OnOpen();
  wxString Text(int id) const;
  void SetText(int id, const wxString& text);
  bool Checked(int id) const;
  void Check(int id);
  vondra::ICam* camera_;
  bool policyAllowed_;
  std::uint16_t g_;
  const settings::Profile* profile_;
};

// Loads the value dialogs' layouts once.
void LoadExposureValueDialogTemplates();

}  // namespace lumavist::camerapane
