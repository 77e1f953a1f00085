// The numeric edit and its spin control, the edit that reports a finished entry, and the
// validator of integer fields in dialogs.
#pragma once

#include <cstdint>

#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include "ui/num_edit_model.h"

namespace lumavist::ui {

// Private message of a finished entry in a focus edit.
inline constexpr int kMsgFocusEditDone = 1174;
// Posted to the parent of a CFocusEdit (GetInt() is 1174, the id is the edit's).
wxDECLARE_EVENT(EVT_FOCUS_EDIT_DONE, wxCommandEvent);

// An edit that accepts only numbers within a range and keeps the decimals shown.
class CNumEdit : public wxTextCtrl {
 public:
  using wxTextCtrl::GetRange;  // the text range beside the number range
  CNumEdit();
  CNumEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
              const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

  // value + steps x step, held to the range.
  virtual bool ChangeValue(int steps);
  using wxTextCtrl::ChangeValue;
  virtual float GetDelta() const { return model_.step(); }
  virtual void SetDelta(float step) { model_.set_step(step); }
  virtual void GetRange(float& minimum, float& maximum) const;
  virtual void SetRange(float minimum, float maximum) { model_.SetRange(minimum, maximum); }
  virtual bool GetVerbose() const { return model_.verbose(); }
  virtual void SetVerbose(bool verbose) { model_.set_verbose(verbose); }
  // Classifies a text (a verbose edit shows its message for classes 1 and 2).
  virtual NumClass VerifyText(const wxString& text);
  // Classifies the current text the same way.
  virtual NumClass Verify();
  // Shows x with the decimals it needs; false (text kept) when x is outside the range.
  virtual bool SetValue(float x);
  using wxTextCtrl::SetValue;
  // The value, or the minimum when the text is not a valid number.
  virtual float GetValue();
  using wxTextCtrl::GetValue;
  virtual wxString MakeFormat(float x);

  int GetDecimals() const { return model_.decimals(); }
  const NumEditModel& Model() const { return model_; }

 private:
  void OnChar(wxKeyEvent& event);
  void OnPaste(wxClipboardTextEvent& event);
  void Refuse(const TypingOutcome& outcome);
  NumEditModel model_;
  bool dropping_ = false;
  wxDECLARE_DYNAMIC_CLASS(CNumEdit);
};

// An up-down control that steps its buddy CNumEdit by the buddy's step, without limits of
// its own. Every value operation does nothing (or returns 0) when the buddy is not a
// CNumEdit. The value and range operations carry "Buddy" in their names: the spin
// button's own GetValue, SetValue and SetRange are its position.
class CNumSpinCtrl : public wxSpinButton {
 public:
  CNumSpinCtrl();
  CNumSpinCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxSP_VERTICAL | wxSP_ARROW_KEYS);
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxSP_VERTICAL | wxSP_ARROW_KEYS,
              const wxString& name = "wxSpinButton");

  virtual void SetDelta(float step);
  virtual float GetDelta() const;
  // Makes `edit` the buddy (or none); a CNumEdit buddy is set to 0.
  virtual void SetBuddy(wxWindow* edit);
  virtual wxWindow* GetBuddy() const { return buddy_; }
  virtual void GetBuddyRange(float& minimum, float& maximum) const;
  // Position range 0..1000, then the buddy's range.
  virtual void SetBuddyRange(float minimum, float maximum);
  virtual float GetBuddyValue() const;
  // Position 50, then the buddy's value.
  virtual void SetBuddyValue(float value);
  // One step of `delta` clicks, as a click does.
  void Step(int delta);

 private:
  CNumEdit* NumBuddy() const;
  void OnSpin(wxSpinEvent& event);
  wxWindow* buddy_ = nullptr;
  int position_ = kSpinMiddle;
  wxDECLARE_DYNAMIC_CLASS(CNumSpinCtrl);
};

// A plain edit that tells its parent (EVT_FOCUS_EDIT_DONE) when the entry is finished:
// the focus left it, or Enter was pressed.
class CFocusEdit : public wxTextCtrl {
 public:
  CFocusEdit();
  CFocusEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
              const wxValidator& validator = wxDefaultValidator, const wxString& name = wxTextCtrlNameStr);

 private:
  void PostDone();
  wxDECLARE_DYNAMIC_CLASS(CFocusEdit);
};

// Tells a field's fault the way the dialogs do: the focus goes to the field (its text
// selected), then a box with the message.
void ReportFieldFault(wxWindow* field, const wxString& message, long icon);

// Validator of an unsigned integer field within [lo, hi]. On OK a faulty field gets the
// focus and a box ("ids_integerinvalid", or the range message), and the dialog stays.
class UnsignedFieldValidator : public wxValidator {
 public:
  UnsignedFieldValidator(std::uint32_t* value, std::uint32_t lo, std::uint32_t hi,
                         RangeMessage range = RangeMessage::OutOfRange, long icon = wxICON_INFORMATION);
  wxObject* Clone() const override { return new UnsignedFieldValidator(*this); }
  bool Validate(wxWindow* parent) override;
  bool TransferToWindow() override;
  bool TransferFromWindow() override;

 private:
  wxTextCtrl* Text() const;
  std::uint32_t* value_;
  std::uint32_t lo_, hi_;
  RangeMessage range_;
  long icon_;
};

}  // namespace lumavist::ui
