// The I/O line page of the trigger options sheet: the settings of one digital line of the
// camera at a time, read from the camera when the line is chosen and written straight to it
// on Apply (nothing of it is kept by the program).
#pragma once

#include <cstdint>

#include <wx/panel.h>

#include "triggersheet/io_line_rules.h"

class wxChoice;
class wxTextCtrl;

namespace vondra {
class ICam;
}

namespace lumavist::triggersheet {

class CIoControlPage final : public wxPanel {
 public:
  using wxPanel::Enable;  // the page's own beside Enable(id, on)
  static constexpr int kIdLine = 1615, kIdGpioMode = 1608, kIdFormat = 1609, kIdInverter = 1610, kIdActivation = 1612,
                       kIdDebounce = 1614, kIdTriggerDelay = 1624, kIdCounterSource = 1616, kIdCounterValue = 1618,
                       kIdCounterReset = 1623, kIdPwmSource = 1617, kIdOutputMode = 1619, kIdStrobeDelayMode = 1621,
                       kIdStrobeDelayTime = 1622, kIdStrobeDuration = 1613, kIdUserValue = 1620,
                       kIdDebounceRange = 1627, kIdTriggerDelayRange = 1628, kIdStrobeDelayRange = 1629,
                       kIdStrobeDurationRange = 1630, kIdCounterRange = 1631;

  CIoControlPage(wxWindow* parent, vondra::ICam* camera, std::uint32_t ioLineCount);

  // What the controls do (tests drive them as a person would).
  void OnLineChanged();
  void OnGpioModeChanged();
  void OnOutputModeChanged();
  void OnCounterReset();
  // Writes the page to the camera; false when a field refused (its message shown, the focus
  // on it; the writes before it stay made).
  bool Apply();
  bool IsModified() const { return modified_; }

 private:
  // A read whose failure leaves `out` as it was.
  bool Read(unsigned line, unsigned type, int& out) const;
  void ReadInto(wxChoice* choice, unsigned line, unsigned type);
  void ReadInto(wxTextCtrl* field, unsigned line, unsigned type);
  unsigned Line() const;
  bool IsInputLine() const;
  void EnableLineControls(bool input, int outputMode);
  void Enable(int id, bool on);
  wxChoice* Choice(int id) const;
  wxTextCtrl* Field(int id) const;

  vondra::ICam* camera_;
  bool modified_ = false;
};

}  // namespace lumavist::triggersheet
