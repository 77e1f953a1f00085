// The Advanced page of the trigger options sheet: the settings only some trigger cameras
// offer. The low-power time, the exposure-active output and its lines go straight to the
// camera on Apply; "Always enable software trigger" (TriggerMix) and the serial port's
// settings are also kept in the profile ("Settings"), the serial port's at once.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/panel.h>

#include "frames/library_session.h"

class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxTextCtrl;

namespace vondra {
class ICam;
}
namespace lumavist::settings {
class Profile;
}

namespace lumavist::triggersheet {

// The camera's serial port: write the bytes, read into the buffer; both return the count
// or a negative HRESULT. Empty: the camera object's own calls.
struct UartCalls {
  std::function<std::int32_t(const std::uint8_t* data, std::uint32_t length)> write;
  std::function<std::int32_t(std::uint8_t* buffer, std::uint32_t length)> read;
};

struct AdvancedPageSetup {
  // What the live session found the camera offers.
  bool mixSupported = false, exposureActiveSupported = false, uartSupported = false;
  // The program's TriggerMix flag and the live window's serial-port bytes, edited in place
  // (null: the page keeps its own).
  bool* triggerMix = nullptr;
  frames::UartSettings* uart = nullptr;
  std::uint32_t fullHeight = 0;  // of the live picture: the range of the exposure lines
  const settings::Profile* profile = nullptr;
  // TriggerMix changed: the trigger group refreshes its mode, and the live window its view
  // (message 1154, called with 1 and then 2).
  std::function<void()> refreshTriggerMode;
  std::function<void(int wParam)> refreshLiveView;
  UartCalls uartCalls;

  // The sheet shows the page only when the camera offers one of them.
  bool Offered() const { return mixSupported || exposureActiveSupported || uartSupported; }
};

class CIoAdvancedPage final : public wxPanel {
 public:
  static constexpr int kIdTriggerMix = 1059, kIdUartEnable = 1172, kIdBaudRate = 1143, kIdLineMode = 1147,
                       kIdTx = 1041, kIdSend = 1101, kIdRx = 1050, kIdReceive = 1131, kIdExposureMode = 1156,
                       kIdStartLine = 1057, kIdStartSpin = 1149, kIdEndLine = 1044, kIdEndSpin = 1167,
                       kIdLowPowerLabel = 1141, kIdLowPower = 1039;

  CIoAdvancedPage(wxWindow* parent, vondra::ICam* camera, AdvancedPageSetup setup);

  // What the controls do (tests drive them as a person would).
  void OnUartEnable();
  void OnUartBaudrate();
  void OnUartLinemode();
  void OnUartSend();
  void OnUartReceive();
  void OnExposureActiveMode();
  // Writes the page to the camera; false when a field refused (its message shown, the focus
  // on it; what was written before stays written).
  bool Apply();
  bool IsModified() const { return modified_; }
  bool LowPowerSupported() const { return lowPower_; }

 private:
  void EnableExposureLines();
  void EnableUartTransfer();
  bool UartReady() const;
  void WriteIo(unsigned type, int value);
  void WriteSetting(const char* name, std::uint32_t value);
  bool Refuse(wxWindow* field);
  std::int32_t UartWrite(const std::uint8_t* data, std::uint32_t length);
  std::int32_t UartRead(std::uint8_t* buffer, std::uint32_t length);

  vondra::ICam* camera_;
  AdvancedPageSetup setup_;
  frames::UartSettings ownUart_;
  bool ownMix_ = false;
  frames::UartSettings& uart_;
  bool& mix_;
  bool lowPower_ = false;
  bool modified_ = false;
  wxCheckBox* mixBox_ = nullptr;
  wxCheckBox* uartBox_ = nullptr;
  wxChoice* baud_ = nullptr;
  wxChoice* lineMode_ = nullptr;
  wxTextCtrl* tx_ = nullptr;
  wxTextCtrl* rx_ = nullptr;
  wxChoice* exposureMode_ = nullptr;
  wxTextCtrl* startLine_ = nullptr;
  wxTextCtrl* endLine_ = nullptr;
  wxSpinButton* startSpin_ = nullptr;
  wxSpinButton* endSpin_ = nullptr;
  wxTextCtrl* lowPowerField_ = nullptr;
};

}  // namespace lumavist::triggersheet
