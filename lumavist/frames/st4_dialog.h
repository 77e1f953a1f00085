// The ST4 test window of a live camera view: single guide pulses up, down, right and left
// through the camera's ST-4 port for a duration in milliseconds, and a stop. Modeless; the
// camera is asked for its guide port each time (the session may have gone meanwhile).
#pragma once

#include <cstdint>
#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "ravek/ravek.h"

class wxButton;
class wxTextCtrl;
class wxSpinButton;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::frames {

enum St4Control : int {
  kSt4Up = 1346, kSt4Down = 1350, kSt4Right = 1213, kSt4Left = 1225, kSt4Stop = 1222, kSt4Duration = 1039,
  kSt4Spin = 1149
};
inline constexpr std::uint32_t kSt4MinDuration = 100, kSt4MaxDuration = 60000, kSt4DefaultDuration = 2000;
// Command "ST&4 Test...", and the model flag of a camera with an ST-4 port.
inline constexpr int kCmdSt4Test = 31402;
inline constexpr std::uint64_t kModelFlagSt4 = 0x200;

// The stored pulse duration, clamped into 100..60000 (2,000 ms when none is stored).
std::uint32_t StoredSt4Duration(const settings::Profile* profile);

class CSt4Dlg final : public wxDialog {
 public:
  // `messageShown` is set while the dialog's range message is open (the view's toggle then
  // leaves the dialog alone); `gone` runs when the window goes, however it ends.
  CSt4Dlg(wxWindow* view, RavekCapture* capture, settings::Profile* profile, std::function<void(bool)> messageShown,
          std::function<void()> gone);
  ~CSt4Dlg() override;

  std::uint32_t Duration() const { return duration_; }
  // One pulse in `direction` (0 up, 1 down, 2 right, 3 left) for the typed duration;
  // nothing while a pulse runs or without a guide port; a bad duration is told.
  void SendPulse(std::uint32_t direction);
  void Stop();
  // Ends the window: the pulse stops, the duration is stored, `gone` runs.
  void End();
  // The timer's step: the direction buttons come back once the port is idle.
  void Poll();

 private:
  bool PortIdle() const;
  void EnableDirections(bool on);

  RavekCapture* capture_;
  settings::Profile* profile_;
  std::function<void(bool)> messageShown_;
  std::function<void()> gone_;
  std::uint32_t duration_;
  wxTextCtrl* edit_ = nullptr;
  wxSpinButton* spin_ = nullptr;
  wxButton* directions_[4] = {};
  wxTimer timer_;
  bool ended_ = false;
};

}  // namespace lumavist::frames
