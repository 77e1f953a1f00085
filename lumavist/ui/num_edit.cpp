/*
 * Binds wx controls to the windowless rules of NumEditModel and the integer field checks. A key or
 * paste is judged before the native control acts on it: the handler takes a snapshot of the text
 * and selection, asks the model for the outcome, then either skips the event so the control does
 * the insertion, or writes the restored text itself. The spin control keeps its own copy of the
 * up-down position and turns each change of it into steps of the buddy edit. Finished entries are
 * queued to the parent, and field validators check first and store afterwards.
 */
#include "ui/num_edit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "ui/message_box.h"

namespace lumavist::ui {

wxDEFINE_EVENT(EVT_FOCUS_EDIT_DONE, wxCommandEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CNumEdit, wxTextCtrl);
wxIMPLEMENT_DYNAMIC_CLASS(CNumSpinCtrl, wxSpinButton);
wxIMPLEMENT_DYNAMIC_CLASS(CFocusEdit, wxTextCtrl);

namespace {

// One element per code point, so the model can insert or erase a single character by index.
std::u32string ToU32(const wxString& s) {
  std::u32string out;
  for (wxUniChar c : s) out.push_back(static_cast<char32_t>(c.GetValue()));
  return out;
}

wxString FromU32(const std::u32string& s) {
  wxString out;
  for (char32_t c : s) out.Append(wxUniChar(static_cast<wxUint32>(c)));
  return out;
}

EditText Snapshot(wxTextCtrl* edit) {
  EditText e;
  e.text = ToU32(edit->wxTextCtrl::GetValue());
  edit->GetSelection(&e.from, &e.to);
  return e;
}

}  // namespace

// --- CNumEdit --------------------------------------------------------------------------

// Handlers are bound at construction, so edits made from layout resources (which create
// the window through the base class) behave the same.
CNumEdit::CNumEdit() {
  // The other constructor delegates to this one, so each handler is bound exactly once whichever
  // way the edit is made.
  Bind(wxEVT_CHAR, &CNumEdit::OnChar, this);
  Bind(wxEVT_TEXT_PASTE, &CNumEdit::OnPaste, this);
}

CNumEdit::CNumEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                   long style)
    : CNumEdit() {
  Create(parent, id, value, pos, size, style);
}

bool CNumEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                      const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
  if (!wxTextCtrl::Create(parent, id, value, pos, size, style, validator, name)) return false;
  return true;
}

void CNumEdit::GetRange(float& minimum, float& maximum) const {
  minimum = model_.minimum();
  maximum = model_.maximum();
}

NumClass CNumEdit::VerifyText(const wxString& text) {
  const NumClass c = model_.Classify(text.utf8_string());
  // The class is returned whether or not a box was shown; a lone sign has no message, so it stays
  // silent even in a verbose edit.
  if (model_.verbose()) {
    if (const char* message = NumEditModel::Message(c)) ShowMessageBox(this, message, wxICON_ERROR);
  }
  return c;
}

NumClass CNumEdit::Verify() { return VerifyText(wxTextCtrl::GetValue()); }

bool CNumEdit::SetValue(float x) {
  const std::optional<std::string> text = model_.TextFor(x);
  // A refused x (outside the range, or NaN) leaves the text and the decimals as they were.
  if (!text) return false;
  wxTextCtrl::SetValue(wxString::FromUTF8(*text));
  return true;
}

float CNumEdit::GetValue() {
  // Reading goes through Verify, so a verbose edit can show a box merely by being read. The
  // minimum returned for a bad text looks the same as an entered minimum; Verify tells the two
  // apart.
  if (Verify() != NumClass::InRange) return model_.minimum();
  return model_.ValueOf(wxTextCtrl::GetValue().utf8_string());
}

wxString CNumEdit::MakeFormat(float x) { return wxString::FromUTF8(model_.MakeFormat(x)); }

// Steps from the minimum when the text is not a valid number: an empty field with range 0..10 and
// step 1 shows 1 after one step up.
bool CNumEdit::ChangeValue(int steps) { return SetValue(model_.Stepped(GetValue(), steps)); }

void CNumEdit::OnChar(wxKeyEvent& event) {
  if (dropping_) return;  // the rest of a burst of keys after a refused one
  const int uc = event.GetUnicodeKey();
  // Backspace does carry a character code, so it goes on to the model like a typed character.
  if (uc == WXK_NONE || event.ControlDown() || event.AltDown()) {
    event.Skip();  // navigation and clipboard keys
    return;
  }
  // The control has not inserted the key yet, so the model works out the resulting text from the
  // state before it.
  const TypingOutcome o = TypeIntoNumEdit(model_, Snapshot(this), static_cast<char32_t>(uc));
  switch (o.action) {
    // Returning without Skip consumes the key, so the control never receives it.
    case TypingOutcome::Drop: return;
    case TypingOutcome::Pass:
    case TypingOutcome::Accept: event.Skip(); return;  // the edit inserts it as computed
    case TypingOutcome::Refuse: break;
  }
  Refuse(o);
}

void CNumEdit::OnPaste(wxClipboardTextEvent& event) {
  // Stays empty when the clipboard cannot be opened or holds no Unicode text; the rule then judges
  // the text with just the selection removed.
  wxString pasted;
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) pasted = data.GetText();
    wxTheClipboard->Close();
  }
  const TypingOutcome o = PasteIntoNumEdit(model_, Snapshot(this), ToU32(pasted));
  if (o.action == TypingOutcome::Accept) {
    event.Skip();
    return;
  }
  Refuse(o);
}

void CNumEdit::Refuse(const TypingOutcome& o) {
  if (o.message) ShowMessageBox(this, o.message, wxICON_ERROR);
  // The text is rebuilt from the previous value, not from the previous characters: "5" in an edit
  // that already shows two decimals comes back as "5.00".
  wxTextCtrl::SetValue(FromU32(o.result.text));
  SetFocus();  // back to the field once a box is gone
  SelectAll();  // the caret ends the selection, so the edit scrolls it into view
  // Keys already queued behind the refused one are dropped.
  dropping_ = true;
  // The call is queued and runs from the event loop after this handler has returned, so the flag
  // is still set for keys handled before then.
  CallAfter([this] { dropping_ = false; });
}

// --- CNumSpinCtrl ----------------------------------------------------------------------

CNumSpinCtrl::CNumSpinCtrl() { Bind(wxEVT_SPIN, &CNumSpinCtrl::OnSpin, this); }

CNumSpinCtrl::CNumSpinCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : CNumSpinCtrl() {
  Create(parent, id, pos, size, style);
}

bool CNumSpinCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                          const wxString& name) {
  if (!wxSpinButton::Create(parent, id, pos, size, style, name)) return false;
  wxSpinButton::SetRange(kSpinLow, kSpinHigh);
  wxSpinButton::SetValue(kSpinMiddle);
  // Mirrors the native position. A spin event reports only the new position, and OnSpin needs the
  // old one to find the direction and the number of steps.
  position_ = kSpinMiddle;
  return true;
}

// Null for no buddy or for a window of another kind, which the callers treat alike. The cast
// inspects the object, so a buddy that is set must still exist at each call.
CNumEdit* CNumSpinCtrl::NumBuddy() const { return dynamic_cast<CNumEdit*>(buddy_); }

void CNumSpinCtrl::SetDelta(float step) {
  if (CNumEdit* b = NumBuddy()) b->SetDelta(step);
}

float CNumSpinCtrl::GetDelta() const {
  const CNumEdit* b = NumBuddy();
  return b ? b->GetDelta() : 0.0f;
}

void CNumSpinCtrl::SetBuddy(wxWindow* edit) {
  buddy_ = edit;
  if (CNumEdit* b = NumBuddy()) {
    // Has no effect on the text when 0 lies outside the edit's range.
    b->SetValue(0.0f);
    // The arrow keys in the edit step like the buttons. The handler lives with the edit
    // and finds this control through its id, so neither outliving the other matters.
    const wxWindowID spinId = GetId();
    // The id and parent are captured by value here, so the spin control must be created before it
    // gets a buddy.
    wxWindow* parent = GetParent();
    b->Bind(wxEVT_KEY_DOWN, [b, spinId, parent](wxKeyEvent& e) {
      const int code = e.GetKeyCode();
      auto* spin = parent ? dynamic_cast<CNumSpinCtrl*>(parent->FindWindow(spinId)) : nullptr;
      // The buddy comparison stops an edit from driving a spin control that has since been given
      // another buddy.
      if (spin && spin->GetBuddy() == b && (code == WXK_UP || code == WXK_DOWN)) {
        spin->Step(code == WXK_UP ? 1 : -1);
        return;
      }
      // Without Skip, wx would not go on to generate the character event, and CNumEdit::OnChar
      // would see no typing.
      e.Skip();
    });
  }
}

void CNumSpinCtrl::GetBuddyRange(float& minimum, float& maximum) const {
  // Gives callers 0 and 0 when there is no numeric buddy.
  minimum = maximum = 0;
  if (const CNumEdit* b = NumBuddy()) b->GetRange(minimum, maximum);
}

void CNumSpinCtrl::SetBuddyRange(float minimum, float maximum) {
  wxSpinButton::SetRange(kSpinLow, kSpinHigh);
  // Only the bounds change; a text already shown is not checked against them here.
  if (CNumEdit* b = NumBuddy()) b->SetRange(minimum, maximum);
}

float CNumSpinCtrl::GetBuddyValue() const {
  CNumEdit* b = NumBuddy();
  return b ? b->GetValue() : 0.0f;
}

void CNumSpinCtrl::SetBuddyValue(float value) {
  CNumEdit* b = NumBuddy();
  if (!b) return;
  // The position is centred even if the edit then refuses the value.
  position_ = kSpinMiddle;
  wxSpinButton::SetValue(kSpinMiddle);
  b->SetValue(value);
}

void CNumSpinCtrl::Step(int delta) {
  if (CNumEdit* b = NumBuddy()) b->ChangeValue(delta);
  // The position is only a source of clicks; the value lives in the buddy's text. Writing it back
  // also moves the native control when the rule returns it to the middle.
  position_ = SpinPositionAfter(position_, delta);
  wxSpinButton::SetValue(position_);
}

void CNumSpinCtrl::OnSpin(wxSpinEvent& event) {
  // From 50, an event at 51 gives one step up and one at 49 a step down. An event that repeats the
  // stored position changes nothing.
  const int delta = event.GetPosition() - position_;
  if (delta != 0) Step(delta);
}

// --- CFocusEdit ------------------------------------------------------------------------

CFocusEdit::CFocusEdit() {
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    // The native control must still process the focus loss, so the event is passed on.
    e.Skip();
    PostDone();
  });
  // Enter finishes the entry instead of pressing the dialog's default button.
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Enter leaves the focus in place, so leaving the field later posts a second event; the parent
    // must cope with two for one entry.
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) PostDone();
    else e.Skip();
  });
}

CFocusEdit::CFocusEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style)
    : CFocusEdit() {
  Create(parent, id, value, pos, size, style);
}

bool CFocusEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                        const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
  return wxTextCtrl::Create(parent, id, value, pos, size, style, validator, name);
}

void CFocusEdit::PostDone() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  // QueueEvent takes ownership of the event and returns at once, so the parent's handler runs
  // after the key or focus handling is over.
  auto* e = new wxCommandEvent(EVT_FOCUS_EDIT_DONE, GetId());
  e->SetInt(kMsgFocusEditDone);
  e->SetEventObject(this);
  parent->GetEventHandler()->QueueEvent(e);
}

// --- field validation ------------------------------------------------------------------

void ReportFieldFault(wxWindow* field, const wxString& message, long icon) {
  if (!field) return;
  // A field that is not a text control still gets the focus and the box, without a selection.
  auto* text = dynamic_cast<wxTextCtrl*>(field);
  field->SetFocus();
  if (text) text->SelectAll();
  ShowMessageBox(field, message, icon);
  field->SetFocus();  // back to the field once the box is gone
  if (text) text->SelectAll();
}

// `value` is not owned, and Clone copies the pointer, so every clone writes to the same variable;
// it must outlive the window that holds the validator.
UnsignedFieldValidator::UnsignedFieldValidator(std::uint32_t* value, std::uint32_t lo, std::uint32_t hi,
                                               RangeMessage range, long icon)
    : value_(value), lo_(lo), hi_(hi), range_(range), icon_(icon) {}

wxTextCtrl* UnsignedFieldValidator::Text() const { return dynamic_cast<wxTextCtrl*>(GetWindow()); }

bool UnsignedFieldValidator::Validate(wxWindow*) {
  wxTextCtrl* text = Text();
  // With no text control attached there is nothing to check, and the dialog is not held back.
  if (!text) return true;
  const FieldCheck c = CheckUnsignedField(text->wxTextCtrl::GetValue().utf8_string(), lo_, hi_, range_);
  if (c.ok) return true;
  ReportFieldFault(text, c.message, icon_);
  return false;
}

bool UnsignedFieldValidator::TransferToWindow() {
  if (wxTextCtrl* text = Text(); text && value_) text->wxTextCtrl::SetValue(wxString::Format("%u", *value_));
  return true;
}

bool UnsignedFieldValidator::TransferFromWindow() {
  wxTextCtrl* text = Text();
  if (!text || !value_) return true;
  // Only the number format is checked here. The range is Validate's job, so it must run first; a
  // direct call would store any value that fits 32 bits.
  const auto v = ParseUnsigned(text->wxTextCtrl::GetValue().utf8_string());
  if (!v) return false;
  *value_ = *v;
  return true;
}

}  // namespace lumavist::ui
