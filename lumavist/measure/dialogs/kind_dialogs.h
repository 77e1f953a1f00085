// The dialogs of the text and scale-bar kinds: the scale bar's length in a unit of the
// table (calibrated images) or in pixels, and the text of a text object. The session's
// questions open them for the scale-bar command and the kinds' Edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

namespace lumavist::measure {

class MeasureSession;

enum KindDialogControl : int {
  kScalebarLengthEdit = 1039,
  kScalebarUnitList = 1143,
  kScalebarPixelSpin = 1149,
  kTextEdit = 1048,
};

// "Scale Bar": a length and its unit. `Metres()` holds the length on entry and after OK.
class ScalebarLengthDialog final : public wxDialog {
 public:
  ScalebarLengthDialog(wxWindow* parent, const MeasureSession& session, double metres);
  double Metres() const { return metres_; }
  // The unit slot of each list entry.
  const std::vector<std::int32_t>& Slots() const { return slots_; }
  // What OK does: ends the dialog when the text is a number giving a length, else tells why.
  void OnOk();

 private:
  void OnInputChanged();

  const MeasureSession& session_;
  double metres_;
  std::vector<std::int32_t> slots_;
  wxTextCtrl* edit_ = nullptr;
  wxChoice* units_ = nullptr;
};

// "Scale Bar" of an uncalibrated image: a count of pixels, 10 to 10000.
class ScalebarPixelsDialog final : public wxDialog {
 public:
  ScalebarPixelsDialog(wxWindow* parent, std::int32_t pixels);
  std::int32_t Pixels() const { return pixels_; }
  void OnOk();

 private:
  std::int32_t pixels_;
  wxTextCtrl* edit_ = nullptr;
};

// "Text": the text of a text object, several lines (CR LF between them in the object).
class TextDialog final : public wxDialog {
 public:
  TextDialog(wxWindow* parent, std::u16string_view text);
  std::u16string Text() const { return text_; }
  void OnOk();

 private:
  std::u16string text_;
  wxTextCtrl* edit_ = nullptr;
};

// Lines of a text control ("\n") and of a text object ("\r\n").
std::u16string TextWithCrLf(std::u16string_view text);
std::u16string TextWithoutCr(std::u16string_view text);

// Connects the session's scale-bar and text questions to these dialogs, shown over the
// program's active window; questions already connected are kept.
void InstallKindDialogs(MeasureSession& session);

}  // namespace lumavist::measure
