// What the pieces of the trigger group (its video face and its runs) ask of the group that
// holds them: the group's window and controls, the camera and the trigger state, the
// exposure and gain ranges and values they share, and the group's own steps they call. The
// pieces know this face only, never the group's class or each other.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "camerapane/exposure_group.h"
#include "camerapane/trigger_services.h"

class wxSlider;
class wxWindow;

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}

namespace lumavist::camerapane {

class CameraPaneWindow;

// The ranges, values and flags the group and its pieces share.
struct TriggerGroupValues {
  std::uint16_t gainMin = 0, gainMax = 0, gainDef = 0;
  std::uint32_t expMin = 0, expMax = 0, expDef = 0, sliderMax = 0;
  // The exposure of each mode as last applied.
  std::uint32_t videoExposure = 0, triggerExposure = 0;
  bool gainGuard = true;
  bool gainEdited = false;
  bool suspended = false;
  bool recordPending = false;
  wxString multipleCaption, loopCaption, singleCaption;
};

class TriggerGroup {
 public:
  // Controls of the templates.
  static constexpr int kIdSnap = 1092, kIdRecord = 1101, kIdResolution = 1147, kIdFormat = 1166,
                       kIdStillResolution = 1047, kIdVideoMode = 1162, kIdTriggerMode = 1461, kIdAuto = 1129,
                       kIdTargetLabel = 1465, kIdTargetValue = 1139, kIdTarget = 1132, kIdExposureLabel = 1466,
                       kIdExposureButton = 1144, kIdExposure = 1137, kIdGainLabel = 2000, kIdGainButton = 1157,
                       kIdGain = 1142, kIdOptions = 1063, kIdDefaults = 1316, kIdSourceLabel = 1104,
                       kIdSource = 1496, kIdFieldsLabel = 2001, kIdGainFieldLabel = 2002, kIdUnitS = 1486,
                       kIdUnitMs = 1488, kIdUnitUs = 1490, kIdSeconds = 1434, kIdSecondsSpin = 1431,
                       kIdMilliseconds = 1480, kIdMillisecondsSpin = 1436, kIdMicroseconds = 1435,
                       kIdMicrosecondsSpin = 1154, kIdGainField = 1433, kIdGainSpin = 1430, kIdSingle = 1467,
                       kIdLoop = 1468, kIdMultiple = 1471, kIdCount = 1474, kIdCountSpin = 1476,
                       kIdTriggerOptions = 1478;
  static constexpr int kCmdRecord = 30823, kCmdQuickSave = 30248, kCmdCaptureImage = 30835;
  static constexpr std::uint16_t kTargetDefault = 120;

  virtual ~TriggerGroup() = default;

  // The group's window (the owner of timers, where its controls are found) and controls.
  virtual wxWindow& GroupWindow() = 0;
  virtual wxString Text(int id) const = 0;
  virtual void SetText(int id, const wxString& text) = 0;
  virtual wxSlider* Slider(int id) const = 0;
  virtual void SetSliderRange(int id, int low, int high) = 0;
  virtual void SetSlider(int id, int value) = 0;
  virtual bool Checked(int id) const = 0;
  virtual void SetChecked(int id, bool on) = 0;

  // The camera, the pane, the trigger state and sequence, and what the program lends.
  virtual vondra::ICam* Camera() const = 0;
  virtual CameraPaneWindow* Pane() const = 0;
  virtual capture::TriggerState& RunState() = 0;
  virtual capture::LiveTriggerSequence& Sequence() const = 0;
  virtual const TriggerGroupServices& Services() const = 0;
  virtual const ExposureGroupAccess& Access() const = 0;
  virtual const settings::Profile* Profile() const = 0;
  virtual std::uint64_t ModelFlags() const = 0;
  virtual std::uint32_t IoLines() const = 0;
  virtual std::int32_t QuickSaveMode() const = 0;
  // The group shows gain controls (device types 8 and 13).
  virtual bool ShowsGain() const = 0;
  virtual TriggerGroupValues& Values() = 0;

  // The group's own steps.
  virtual std::uint32_t RealExposure() const = 0;
  virtual bool GetModeTime(int which, std::uint32_t& time) const = 0;
  virtual void PutModeTime(int which, std::uint32_t time) = 0;
  virtual void UpdateAutoExposureControls() = 0;
  virtual void UpdateTriggerInputs() = 0;
  virtual void UpdateMultipleCaption() = 0;
  virtual void ShowExposureInFields(std::uint32_t t) = 0;
  virtual void ShowRealExposureInFields() = 0;
  // The exposure fields' value (0: nothing to apply, a message was shown where one is due).
  virtual std::uint32_t ReadExposureFields() = 0;
  virtual std::optional<std::uint16_t> ReadGainField(bool messages) = 0;
  virtual void ReapplyModeTimes() = 0;
  virtual void SetTriggerCount(bool messages) = 0;
  virtual void TellEngine() = 0;
  virtual void StatusText() = 0;
  virtual void Countdown(std::uint32_t tenths, std::int32_t mode) = 0;
};

}  // namespace lumavist::camerapane
