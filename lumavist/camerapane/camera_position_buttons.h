// The nine position buttons of the filter-wheel and nosepiece groups (their control ids, the
// mark of the current position, the row's layout), the two groups' dialogs and the filter
// wheel's slot dialog.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "camerapane/accessory_services.h"
#include "camerapane/nose_port.h"
#include "camerapane/option_dialog_base.h"

class wxButton;
class wxChoice;
class wxListCtrl;

namespace lumavist::camerapane {

inline constexpr std::size_t kPositionButtonCount = 9;
// The control id of the button of each position, in position order.
inline constexpr std::array<int, kPositionButtonCount> kPositionButtonIds = {1092, 1101, 1131, 1063, 1097,
                                                                            1111, 1095, 1234, 1636};
std::optional<std::size_t> PositionOfButton(int controlId);

// The row's geometry: button k of n at x = left + k * (w + left), w = (width - (n + 1) * left) / n.
struct RowSlot {
  int x, width;
};
RowSlot PositionButtonSlot(int dialogWidth, int left, int n, int k);

// The nine buttons of a dialog and which one carries the mark.
class MarkButtonRow {
 public:
  void Bind(wxWindow* dialog);
  // Shows buttons 0 to n-1 (n in 1..9), hides the others and places the shown ones.
  void Layout(int n, int dialogWidth);
  // Marks button k and unmarks the others; buttons already right are left alone.
  void Mark(int k);
  bool Marked(std::size_t i) const { return marked_[i]; }
  wxButton* Button(std::size_t i) const { return buttons_[i]; }

 private:
  std::array<wxButton*, kPositionButtonCount> buttons_{};
  std::array<bool, kPositionButtonCount> marked_{};
  wxRect first_;
};

// ---- filter wheel -----------------------------------------------------------------------------

// Options of the wheel's own camera object: 72 slot count, 73 target (put; 0x100 moves in
// one direction only, -1 resets) and position (get; -1 while moving).
inline constexpr std::uint32_t kOptionFilterWheelSlots = 72;
inline constexpr std::uint32_t kOptionFilterWheelPosition = 73;
inline constexpr std::int32_t kWheelUnidirectional = 0x100, kWheelReset = -1;
constexpr std::int32_t FilterWheelSlotValue(std::size_t slot, bool unidirectional) {
  return static_cast<std::int32_t>(slot) | (unidirectional ? kWheelUnidirectional : 0);
}
// Results after which the wheel is closed.
inline constexpr HRESULT kWheelGone1 = static_cast<HRESULT>(0x8007001F), kWheelGone2 = static_cast<HRESULT>(0x80070016);
// Slot counts a wheel may have; any other counts as 7.
constexpr std::int32_t WheelSlotCount(std::int32_t n) { return n == 5 || n == 7 || n == 8 ? n : 7; }

class CCameraFwDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdUnidirectional = 1059, kIdDefine = 1103, kIdReset = 1758, kIdStatus = 1141;
  explicit CCameraFwDlg(const CameraPaneContext& c);
  ~CCameraFwDlg() override;
  wxString GetTemplateName() const override { return "IDD_FW"; }
  const char* LayoutSuffix() const override { return "FW"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void Relayout() override;
  vondra::ICam* Wheel() const { return wheel_; }
  std::int32_t SlotCount() const { return slots_; }
  const MarkButtonRow& Row() const { return row_; }
  void MoveToSlot(std::size_t slot);
  void OnResetWheel();
  void OnDefine();
  // Reads the wheel's position into the status line and the mark (the one-second poll).
  void UpdateWheelStatus();

 private:
  void OpenWheel();
  void CloseWheel();
  void CheckWheelLost(HRESULT hr);
  void UpdateWheelButtons();
  void SetButtonCaptions();
  const settings::Profile* Profile() const;
  vondra::ICam* wheel_ = nullptr;
  std::function<void(vondra::ICam*)> closeWheel_;
  std::int32_t slots_ = 7;
  MarkButtonRow row_;
  wxTimer poll_;
};

// The slot count (5, 7 or 8) and the slot names ("Fw"/"Name%u").
class CFwDlg final : public wxDialog {
 public:
  static constexpr int kIdCount = 1143, kIdList = 1136, kIdRename = 1092;
  CFwDlg(wxWindow* parent, const settings::Profile* profile, std::int32_t slots);
  std::int32_t Slots() const { return slots_; }
  wxListCtrl* List() const { return list_; }
  wxChoice* Count() const { return count_; }
  void OnSlotCountChange();
  void RenameSelected(const wxString& name);
  // Stores the shown slots' names and closes with OK.
  void Accept();

 private:
  const settings::Profile* profile_;
  std::int32_t slots_;
  wxChoice* count_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* rename_ = nullptr;
};
// Runs the slot dialog; tests replace it (the chosen count, or none when cancelled).
using FwDefineRunner = std::function<std::optional<std::int32_t>(CFwDlg&)>;
class ScopedFwDefineHook {
 public:
  explicit ScopedFwDefineHook(FwDefineRunner runner);
  ~ScopedFwDefineHook();
  ScopedFwDefineHook(const ScopedFwDefineHook&) = delete;
  ScopedFwDefineHook& operator=(const ScopedFwDefineHook&) = delete;

 private:
  FwDefineRunner previous_;
};

// ---- nosepiece --------------------------------------------------------------------------------

class CCameraNoseDlg final : public COptionDlgBase, public NoseCalibration {
 public:
  static constexpr int kIdOptions = 1065;
  static constexpr int kOpenEditorCommand = 31631;
  explicit CCameraNoseDlg(const CameraPaneContext& c);
  ~CCameraNoseDlg() override;
  wxString GetTemplateName() const override { return "IDD_CAMERANOSE"; }
  const char* LayoutSuffix() const override { return "NOSE"; }
  void OnDialogCreated() override;
  void Relayout() override;
  void MoveToPosition(std::size_t position);
  // Opens the list's port (silent: no box when it fails); the position query follows.
  void OpenPort(bool silent);
  void ClosePort();
  void UpdateButtonCaptions();
  void UpdateButtons();
  bool PortOpen() const override { return port_.IsOpen(); }
  // While the objective list editor is open the turret's Calibrate waits.
  bool Calibrating() const override;
  // Calibrate... (1758): the current objective on the active live view.
  void OnCalibrate();
  // A device arrived: the port is opened again silently (after the first second).
  void OnDeviceArrival();
  // The application's list was replaced: the port is closed, the buttons redone, and the
  // port opened again for a usable list.
  void OnListChanged();
  bool Ready() const { return ready_; }
  const MarkButtonRow& Row() const { return row_; }

 private:
  const settings::NoseList* List() const;
  bool SpeaksProtocol() const;
  void OnPortData();
  void OnPortError(int error);
  NosePort port_;
  bool ready_ = false;
  MarkButtonRow row_;
  wxTimer open_;
  wxTimer retry_;
};

class CameraPaneWindow;
// The pane's nosepiece group, when it has a window, hears of a device arrival and of a new list.
void NoseDeviceArrival(CameraPaneWindow& pane);
void NoseListChanged(CameraPaneWindow& pane);

void RegisterPositionDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
