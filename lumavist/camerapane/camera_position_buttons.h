// The nine position buttons of the filter-wheel and nosepiece groups: their control ids,
// what a press sends (the wheel's slot option, the turret's serial command), and the two
// groups' dialogs that carry them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "camerapane/option_dialog_base.h"

namespace lumavist::camerapane {

inline constexpr std::size_t kPositionButtonCount = 9;
// The control id of the button of each position, in position order.
inline constexpr std::array<int, kPositionButtonCount> kPositionButtonIds = {1092, 1101, 1131, 1063, 1097,
                                                                            1111, 1095, 1234, 1636};
std::optional<std::size_t> PositionOfButton(int controlId);

// Filter wheel: option 73 takes the slot, with 0x100 for a move in one direction only.
inline constexpr std::uint32_t kOptionFilterWheelPosition = 73;
inline constexpr std::int32_t kWheelUnidirectional = 0x100;
constexpr std::int32_t FilterWheelSlotValue(std::size_t slot, bool unidirectional) {
  return static_cast<std::int32_t>(slot) | (unidirectional ? kWheelUnidirectional : 0);
}
// Results after which the wheel is closed.
inline constexpr HRESULT kWheelGone1 = static_cast<HRESULT>(0x8007001F), kWheelGone2 = static_cast<HRESULT>(0x80070016);

// Nosepiece: the 10-byte move command of the serial protocol; the last byte is the low 8
// bits of the sum of bytes 2 to 8.
using NoseCommand = std::array<std::uint8_t, 10>;
NoseCommand NosepieceMoveCommand(std::size_t position);
// The vendor name whose turrets speak that protocol.
inline constexpr const char* kNoseSerialVendor = "corvalune";

class CCameraFwDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdUnidirectional = 1059;
  explicit CCameraFwDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_FW"; }
  const char* LayoutSuffix() const override { return "FW"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  // The group's wheel; by default the attached camera-library camera when it reports one.
  void SetWheel(vondra::ICam* wheel);
  vondra::ICam* Wheel() const { return wheel_; }
  void MoveToSlot(std::size_t slot);

 private:
  void EnableButtons(bool on);
  vondra::ICam* wheel_ = nullptr;
};

// Where the nosepiece's commands go: the group's port thread (one-command outbox).
struct NoseLink {
  bool electric = false;  // the objective list is set to electric
  bool portOpen = false;
  wxString vendor;
  std::function<void(const NoseCommand&)> send;
};

class CCameraNoseDlg final : public COptionDlgBase, public NoseCalibration {
 public:
  explicit CCameraNoseDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_CAMERANOSE"; }
  const char* LayoutSuffix() const override { return "NOSE"; }
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void SetLink(NoseLink link);
  void MoveToPosition(std::size_t position);
  bool PortOpen() const override { return link_.portOpen; }
  bool Calibrating() const override { return false; }

 private:
  NoseLink link_;
};

void RegisterPositionDialogs(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
