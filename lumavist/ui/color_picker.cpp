/*
 * Lets the user pick a colour from a pop-up grid, with optional rows for an automatic colour and
 * for a full colour dialog. A click goes from CMFCColorBarEx::ChooseItem to the listener, then to
 * the pop-up's Choose, which runs its callback and closes. Closing ends in OnDismiss, which tells
 * the owner and destroys the pop-up later, once the current events have run. While the dialog runs
 * the pop-up is hidden but must stay alive, which its in-dialog flag ensures. CColorButton owns
 * the current colour, opens the pop-up and turns a choice into a wxColourPickerEvent.
 */
#include "ui/color_picker.h"

#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "ui/dpi.h"
#include "ui/ui_text.h"

namespace lumavist::ui {

wxIMPLEMENT_DYNAMIC_CLASS(CColorButton, wxButton);

// Built on first use and shared from then on. The 40 entries fill four rows in the colour button's
// ten columns.
const std::vector<wxColour>& StandardColourPalette() {
  static const std::vector<wxColour> colours = [] {
    static const unsigned char rgb[40][3] = {
        {0, 0, 0},       {64, 64, 64},    {128, 128, 128}, {192, 192, 192}, {255, 255, 255},
        {128, 0, 0},     {255, 0, 0},     {255, 128, 128}, {128, 64, 0},    {255, 128, 0},
        {255, 192, 128}, {128, 128, 0},   {255, 255, 0},   {255, 255, 128}, {0, 64, 0},
        {0, 128, 0},     {0, 255, 0},     {128, 255, 128}, {0, 64, 64},     {0, 128, 128},
        {0, 255, 255},   {128, 255, 255}, {0, 0, 128},     {0, 0, 255},     {128, 128, 255},
        {64, 0, 128},    {128, 0, 255},   {192, 128, 255}, {128, 0, 128},   {255, 0, 255},
        {255, 128, 255}, {128, 0, 64},    {255, 0, 128},   {255, 128, 192}, {51, 51, 153},
        {51, 102, 255},  {153, 204, 255}, {102, 51, 0},    {153, 102, 51},  {204, 153, 102},
    };
    std::vector<wxColour> v;
    for (const auto& c : rgb) v.emplace_back(c[0], c[1], c[2]);
    return v;
  }();
  return colours;
}

// --- colour dialog ---------------------------------------------------------------------

CMFCColorDialogEx::CMFCColorDialogEx(wxWindow* parent, const wxColour& initial) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(initial);
  Create(parent, &data);
  // The toolkit's own title stays in the English interface, and also where no translation is
  // found.
  if (!EnglishInterface()) {
    const wxString title = TranslatedOrEmpty("ids_color");
    if (!title.empty()) SetTitle(title);
  }
}

std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial, bool standardDialog) {
  if (standardDialog) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(initial);
    wxColourDialog dialog(parent, &data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetColourData().GetColour();
  }
  CMFCColorDialogEx dialog(parent, initial);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetColourData().GetColour();
}

// --- colour bar ------------------------------------------------------------------------

CMFCColorBarEx::CMFCColorBarEx(CMFCColorPopupMenuEx* popup, const ColorBarOptions& options,
                               std::weak_ptr<IColorBarListener> listener)
    : wxWindow(popup, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS),
      popup_(popup), options_(options), listener_(std::move(listener)) {
  // Measure and ItemRect divide by the column count, so it must be at least 1.
  if (options_.columns < 1) options_.columns = 1;
  // wxAutoBufferedPaintDC in OnPaint requires this background style, which has to be set before
  // the first paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Measure();
  Bind(wxEVT_PAINT, &CMFCColorBarEx::OnPaint, this);
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    const int item = HitTest(e.GetPosition());
    // Mouse moves within one item cause no repaint.
    if (item != hover_) {
      hover_ = item;
      Refresh();
    }
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
    hover_ = kNone;
    Refresh();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    const int item = HitTest(e.GetPosition());
    if (item != kNone) ChooseItem(item);
  });
}

CMFCColorBarEx::~CMFCColorBarEx() {
  // The bar holds its listener weakly, so one that has already gone is passed over.
  if (auto listener = listener_.lock()) listener->OnColorBarDestroyed();
}

// The row count rounds up: 40 colours in 10 columns give (40 + 9) / 10 = 4 rows. With 18-pixel
// cells and a pad of 4 the bar is 10 * 18 + 8 = 188 wide and 4 * 18 + 8 = 80 high, plus rowHeight_
// for each text row shown. ItemRect repeats this arithmetic, so change both together.
void CMFCColorBarEx::Measure() {
  cell_ = wxSize(ScaleX(18), ScaleY(18));
  int th = 0;
  GetTextExtent("Ag", nullptr, &th);
  rowHeight_ = th + ScaleY(10);
  const int rows = (static_cast<int>(options_.colours.size()) + options_.columns - 1) / options_.columns;
  const int pad = ScaleX(4);
  const int width = options_.columns * cell_.x + 2 * pad;
  const int height = rows * cell_.y + 2 * pad + (options_.automatic ? rowHeight_ : 0) + (options_.other ? rowHeight_ : 0);
  SetClientSize(width, height);
  SetMinClientSize(wxSize(width, height));
}

// Painting and hit testing both take their places from here. In ten columns item 23 falls in
// column 3 of row 2, so with 18-pixel cells it starts 54 right of the pad and 36 below top. Text
// rows that are switched off, and indexes outside the palette, give an empty rectangle.
wxRect CMFCColorBarEx::ItemRect(int item) const {
  const int pad = ScaleX(4);
  const int width = options_.columns * cell_.x;
  const int top = pad + (options_.automatic ? rowHeight_ : 0);
  const int rows = (static_cast<int>(options_.colours.size()) + options_.columns - 1) / options_.columns;
  if (item == kAutomatic) return options_.automatic ? wxRect(pad, pad, width, rowHeight_ - ScaleY(2)) : wxRect();
  if (item == kOther) {
    return options_.other ? wxRect(pad, top + rows * cell_.y + ScaleY(2), width, rowHeight_ - ScaleY(2)) : wxRect();
  }
  if (item < 0 || item >= static_cast<int>(options_.colours.size())) return wxRect();
  return wxRect(pad + (item % options_.columns) * cell_.x, top + (item / options_.columns) * cell_.y, cell_.x, cell_.y);
}

int CMFCColorBarEx::HitTest(const wxPoint& p) const {
  for (int item : {kAutomatic, kOther}) {
    const wxRect r = ItemRect(item);
    // A text row that is not shown has an empty rectangle and must not match.
    if (!r.IsEmpty() && r.Contains(p)) return item;
  }
  for (int i = 0; i < static_cast<int>(options_.colours.size()); ++i) {
    if (ItemRect(i).Contains(p)) return i;
  }
  return kNone;
}

void CMFCColorBarEx::ChooseItem(int item) {
  // The pop-up outlives its closing until the deferred Destroy runs, so a late click can still
  // arrive here and is dropped.
  if (popup_->IsClosing()) return;
  wxColour chosen;
  bool automatic = false;
  if (item == kAutomatic) {
    chosen = options_.automaticColour;
    automatic = true;
  } else if (item == kOther) {
    // The dialog runs with the bar hidden, not closed, so the listener hears the dialog
    // before it hears of the bar's end.
    auto listener = listener_.lock();
    // Set before Dismiss, so that an OnDismiss during the dialog returns early; otherwise the
    // pop-up, and this bar whose method is still running, would be destroyed.
    popup_->SetInDialog(true);
    popup_->Dismiss();
    if (listener) listener->OnColorDialogShown(true);
    // The owner window is the dialog's parent, since the pop-up itself is hidden by now. Without a
    // valid current colour the dialog starts from black.
    const std::optional<wxColour> c =
        ChooseColour(popup_->OwnerWindow(), options_.current.IsOk() ? options_.current : *wxBLACK,
                     options_.standardDialog);
    // Sent after a cancel as well, so each true the listener hears is paired with a false.
    if ((listener = listener_.lock())) listener->OnColorDialogShown(false);
    // Must come before Close and Choose: both end in OnDismiss, which does nothing while the flag
    // is set, and the hidden pop-up would never be destroyed.
    popup_->SetInDialog(false);
    if (!c) {
      popup_->Close();
      return;
    }
    chosen = *c;
  } else if (item >= 0 && item < static_cast<int>(options_.colours.size())) {
    chosen = options_.colours[static_cast<std::size_t>(item)];
  } else {
    return;
  }
  // The listener hears the colour but not whether it was the automatic one; that flag goes to the
  // pop-up's callback alone.
  if (auto listener = listener_.lock()) listener->OnColorChosen(chosen);
  popup_->Choose(chosen, automatic);
}

void CMFCColorBarEx::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
  dc.Clear();
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT);
  const wxColour lit = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  // A row with a swatch puts its label to the right of it; a row without one centres the label.
  auto textRow = [&](int item, const wxString& label, const wxColour* swatch) {
    const wxRect r = ItemRect(item);
    dc.SetPen(wxPen(hover_ == item ? lit : wxColour(160, 160, 160)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
    int x = r.x + ScaleX(4);
    if (swatch) {
      const int s = r.height - ScaleY(8);
      dc.SetPen(*wxGREY_PEN);
      dc.SetBrush(wxBrush(*swatch));
      dc.DrawRectangle(x, r.y + ScaleY(4), s, s);
      x += s + ScaleX(6);
    }
    dc.SetTextForeground(text);
    int tw = 0, th = 0;
    dc.GetTextExtent(label, &tw, &th);
    dc.DrawText(label, swatch ? x : r.x + (r.width - tw) / 2, r.y + (r.height - th) / 2);
  };
  if (options_.automatic) textRow(kAutomatic, options_.automaticText, &options_.automaticColour);
  for (int i = 0; i < static_cast<int>(options_.colours.size()); ++i) {
    const wxRect r = ItemRect(i);
    const wxColour& c = options_.colours[static_cast<std::size_t>(i)];
    // An invalid current colour marks no cell, which is how the colour button shows that the
    // automatic colour is in force.
    const bool current = options_.current.IsOk() && c == options_.current;
    dc.SetPen(wxPen(hover_ == i || current ? lit : wxColour(160, 160, 160), hover_ == i || current ? 2 : 1));
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(wxRect(r).Deflate(ScaleX(2)));
  }
  if (options_.other) textRow(kOther, options_.otherText, nullptr);
}

// --- pop-up ----------------------------------------------------------------------------

CMFCColorPopupMenuEx::CMFCColorPopupMenuEx(wxWindow* parent, const ColorBarOptions& options,
                                           std::weak_ptr<IColorBarListener> listener,
                                           std::function<void(const wxColour&, bool)> onChosen)
    : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), onChosen_(std::move(onChosen)) {
  bar_ = new CMFCColorBarEx(this, options, std::move(listener));
  SetClientSize(bar_->GetSize());
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) Close();
    else e.Skip();
  });
}

void CMFCColorPopupMenuEx::ShowAt(const wxPoint& screen) {
  // A zero-size anchor makes the given point itself the place where the pop-up drops.
  Position(screen, wxSize(0, 0));
  Popup(bar_);
}

// The closing_ test lets one choice through at most. The callback runs before Close, so the owner
// has the new colour by the time the dismiss handler is called.
void CMFCColorPopupMenuEx::Choose(const wxColour& colour, bool automatic) {
  if (closing_) return;
  if (onChosen_) onChosen_(colour, automatic);
  Close();
}

void CMFCColorPopupMenuEx::Close() {
  closing_ = true;
  if (IsShown()) Dismiss();  // hides only; the toolkit calls OnDismiss for outside clicks alone
  OnDismiss();
}

// Reached from Close and from the toolkit on outside clicks, so destroying_ makes the handler and
// the Destroy run once. Destroy waits for CallAfter because a mouse or key handler of this window
// or its bar may still be on the stack.
void CMFCColorPopupMenuEx::OnDismiss() {
  if (inDialog_) return;
  closing_ = true;
  if (destroying_) return;
  destroying_ = true;
  if (onDismiss_) onDismiss_();
  CallAfter([this] { Destroy(); });
}

// No choice callback is passed, so results arrive through the listener alone. The pop-up destroys
// itself after it closes: the caller must not delete the returned pointer or keep it beyond that.
CMFCColorPopupMenuEx* ShowColorPopup(wxWindow* parent, const wxPoint& screen, const ColorBarOptions& options,
                                     std::weak_ptr<IColorBarListener> listener) {
  auto* popup = new CMFCColorPopupMenuEx(parent, options, std::move(listener));
  popup->ShowAt(screen);
  return popup;
}

// --- colour button ---------------------------------------------------------------------

CColorButton::CColorButton(wxWindow* parent, wxWindowID id, const wxColour& automatic, const wxPoint& pos,
                           const wxSize& size) {
  Create(parent, id, automatic, pos, size);
}

bool CColorButton::Create(wxWindow* parent, wxWindowID id, const wxColour& automatic, const wxPoint& pos,
                          const wxSize& size) {
  if (!wxButton::Create(parent, id, wxString(), pos, size, wxBU_EXACTFIT)) return false;
  options_.automatic = true;
  options_.automaticText = UiText("ids_default");
  options_.automaticColour = automatic;
  options_.other = true;
  options_.otherText = UiText("ids_colorbuttonother");
  options_.columns = 10;
  colour_ = automatic;
  automatic_ = true;
  UpdateSwatch();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TogglePopup(); });
  return true;
}

// Sends no event, unlike a choice in the pop-up. A colour equal to the automatic one still counts
// as picked, so the tooltip shows its value.
void CColorButton::SetColor(const wxColour& colour) {
  colour_ = colour;
  automatic_ = false;
  UpdateSwatch();
}

void CColorButton::UpdateSwatch() {
  const wxSize size(ScaleX(40), ScaleY(14));
  wxBitmap bmp(size.x, size.y, 24);
  {
    // The inner block ends the DC and so releases the bitmap before SetBitmap uses it.
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const int arrow = ScaleX(10);
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(wxBrush(colour_));
    dc.DrawRectangle(0, 0, size.x - arrow - ScaleX(2), size.y);
    const wxColour ink = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    dc.SetPen(wxPen(ink));
    dc.SetBrush(wxBrush(ink));
    const int cx = size.x - arrow / 2, cy = size.y / 2, w = ScaleX(3);
    // With an unscaled size of 40 x 14 the centre is (35, 7) and w is 3, which gives the points
    // (32, 6), (38, 6) and (35, 9), a small arrow pointing down.
    const wxPoint tri[3] = {{cx - w, cy - w / 2}, {cx + w, cy - w / 2}, {cx, cy + w / 2 + 1}};
    dc.DrawPolygon(3, tri);
  }
  SetBitmap(bmp);
  SetToolTip(automatic_ ? options_.automaticText : colour_.GetAsString(wxC2S_HTML_SYNTAX));
}

void CColorButton::TogglePopup() {
  if (popup_) {
    popup_->Close();  // a second click closes the open pop-up
    popup_ = nullptr;
    return;
  }
  if (swallowClick_) {
    swallowClick_ = false;  // the click that just closed the pop-up by clicking here
    return;
  }
  // Filled on the first opening, and just when no palette has been set.
  if (options_.colours.empty()) options_.colours = StandardColourPalette();
  options_.current = automatic_ ? wxColour() : colour_;
  // The button passes an empty listener and takes the choice through the callback, which also
  // carries the automatic flag.
  popup_ = new CMFCColorPopupMenuEx(this, options_, {}, [this](const wxColour& c, bool automatic) {
    OnChosen(c, automatic);
  });
  popup_->SetDismissHandler([this] {
    const wxPoint mouse = ScreenToClient(wxGetMousePosition());
    // Pressing the button while the pop-up is open dismisses it on the press, and the button's own
    // click follows on release. The flag makes TogglePopup drop that click, which would open the
    // pop-up again. It stays false when the mouse is elsewhere or the left button is up, as after
    // Escape.
    swallowClick_ = wxRect(GetClientSize()).Contains(mouse) && wxGetMouseState().LeftIsDown();
    // Cleared here because the pop-up is about to destroy itself; a kept pointer would dangle at
    // the next click.
    popup_ = nullptr;
  });
  popup_->ShowAt(ClientToScreen(wxPoint(0, GetSize().y)));
}

// Colour, flag and swatch are updated before the event goes out, so a handler that reads the
// button sees the new state. Picking the same colour again sends the event too.
void CColorButton::OnChosen(const wxColour& colour, bool automatic) {
  colour_ = colour;
  automatic_ = automatic;
  UpdateSwatch();
  wxColourPickerEvent e(this, GetId(), colour);
  ProcessWindowEvent(e);
}

}  // namespace lumavist::ui
