/*
 * A style change enters through SetUiStyle, which installs the palette first and then passes it on
 * to the main frame's docking manager, database list and window tree. The art classes hold a copy
 * of the palette taken at construction, so the docking manager and the notebooks are given new art
 * objects instead of having the old ones updated. When drawing, the art falls back on the wxAUI
 * base wherever the palette asks for nothing special, and paints by itself mainly for flat bars
 * and obsidian black.
 */
#include "ui/style_apply.h"

#include <optional>

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/wupdlock.h>

#include "ui/desktop_theme.h"
#include "ui/panes.h"

namespace lumavist::ui {
namespace {

wxColour C(Colorref c) { return ToWxColour(c); }

// Walks the window tree depth first, going on into the children of styled windows too.
// StyledWindow is tested first, so a notebook that implements it gets only its own ApplyUiStyle
// and must install its tab art there.
void ApplyToTree(wxWindow* window, bool reenable) {
  if (auto* styled = dynamic_cast<StyledWindow*>(window)) styled->ApplyUiStyle(reenable);
  else if (auto* book = dynamic_cast<wxAuiNotebook*>(window)) {
    // The notebook takes ownership of the art and clones it for its tab controls, which is why
    // StyleTabArt overrides Clone.
    book->SetArtProvider(new StyleTabArt(CurrentStylePalette()));
    book->Refresh();
  }
  for (wxWindow* child : window->GetChildren()) ApplyToTree(child, reenable);
}

}  // namespace

SystemColours DesktopSystemColours() {
  SystemColours s;
  s.windowText = ToColorref(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  s.window = ToColorref(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  s.buttonFace = ToColorref(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  s.grayText = ToColorref(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  return s;
}

int SetUiStyle(int style, const UiStyleHost& host) {
  const int applied = ClampUiStyle(style);
  if (host.store) host.store->WriteUiStyle(applied);

  wxTopLevelWindow* frame = host.mainFrame;
  std::optional<wxWindowUpdateLocker> freeze;
  // The frame stays frozen while its parts change one after another, so that half-styled states
  // are not painted.
  if (frame) freeze.emplace(frame);

  // The toolkit's variant first: the desktop colours the palette takes come from it.
  const UiStyleEntry& entry = UiStyleInfo(applied);
  PreferDarkDesktopTheme(entry.manager == VisualManagerKind::Office2007 && entry.scheme == Office2007Scheme::ObsidianBlack);
  InstallUiStyle(applied, DesktopSystemColours());
  // Without a frame, as during start-up, the style is stored and its palette installed, but no
  // window is touched.
  if (!frame) return applied;

  wxAuiManager* manager = host.dockManager ? host.dockManager : wxAuiManager::GetManager(frame);
  if (manager) ApplyStyleToDockManager(*manager);

  if (host.microscopeEdition && host.setMeasurementPaneColors) {
    host.setMeasurementPaneColors(StyleTextColor(), StyleBackgroundColor(), StyleDarkFlag());
  }
  if (host.databaseList) {
    if (wxListCtrl* list = host.databaseList()) {
      list->SetBackgroundColour(StyleBackgroundColor());
      list->SetTextColour(StyleTextColor());
      list->Refresh();
    }
  }
  if (host.applyVisualStyleToFrame) host.applyVisualStyleToFrame(frame);
  else ApplyStyleToWindowTree(frame, true);

  // Thaw before repainting: Update on a window that is still frozen would not bring the new look
  // to the screen.
  freeze.reset();
  frame->Refresh(true);
  frame->Update();
  return applied;
}

// The result tells the state before the call: enabling a disabled window returns true, enabling it
// again returns false. A null window also returns false. Only the window's own flag counts, so a
// disabled parent does not make the result true.
bool EnableWindowRepaint(wxWindow* window, bool enable) {
  if (!window) return false;
  const bool wasDisabled = !window->IsThisEnabled();
  window->Enable(enable);
  if (ObsidianBlack()) {
    window->Refresh(true);
    window->Update();
  }
  return wasDisabled;
}

void ApplyStyleToDockManager(wxAuiManager& manager) {
  manager.SetArtProvider(new StyleDockArt(CurrentStylePalette()));
  // Smart docking: a translucent hint that fades in where the pane would go.
  unsigned flags = manager.GetFlags();
  // The hint styles are alternatives, so the other two are cleared before the translucent one is
  // set; the manager's remaining flags are kept.
  flags &= ~(wxAUI_MGR_RECTANGLE_HINT | wxAUI_MGR_VENETIAN_BLINDS_HINT);
  flags |= wxAUI_MGR_TRANSPARENT_HINT | wxAUI_MGR_HINT_FADE;
  manager.SetFlags(flags);
  EnablePaneMenuButtons(manager);
  // Has to come last, since wxAuiManager puts changed panes and art into effect only on Update.
  manager.Update();
}

void ApplyStyleToWindowTree(wxWindow* root, bool reenable) {
  if (root) ApplyToTree(root, reenable);
}

// --- docking art -----------------------------------------------------------------------

StyleDockArt::StyleDockArt(const StylePalette& p) : palette_(p) {
  // Flat bars are independent of the Office 2007 colours: a palette can drop the gradient here and
  // still keep the base's default colours by leaving at the next line.
  if (p.flatBars) SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, wxAUI_GRADIENT_NONE);
  if (!p.office2007()) return;
  SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, C(p.barFace));
  SetColour(wxAUI_DOCKART_SASH_COLOUR, C(p.barFace));
  SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, C(p.activeCaption));
  // Both ends of the caption gradient get the same colour, so the caption comes out even whatever
  // gradient type is set.
  SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, C(p.activeCaption));
  SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, C(p.inactiveCaption));
  SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, C(p.inactiveCaption));
  SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, C(p.captionText));
  SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, C(p.inactiveCaptionText));
  SetColour(wxAUI_DOCKART_BORDER_COLOUR, C(p.separator));
  SetColour(wxAUI_DOCKART_GRIPPER_COLOUR, C(p.separator));
}

void StyleDockArt::DrawPaneButton(wxDC& dc, wxWindow* window, int button, int buttonState, const wxRect& rect,
                                  wxAuiPaneInfo& pane) {
  if (button != wxAUI_BUTTON_PIN) {
    wxAuiDefaultDockArt::DrawPaneButton(dc, window, button, buttonState, rect, pane);
    return;
  }
  // The window-position menu button: a small downward triangle.
  const bool active = pane.state & wxAuiPaneInfo::optionActive;
  // Asking the art for the colour, not the palette, also works for styles whose constructor left
  // the base's caption colours in place.
  const wxColour ink = GetColour(active ? wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR
                                        : wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR);
  if (buttonState == wxAUI_BUTTON_STATE_HOVER || buttonState == wxAUI_BUTTON_STATE_PRESSED) {
    dc.SetPen(wxPen(ink));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(rect).Deflate(1));
  }
  // The minimum sizes keep the arrow visible on tiny buttons. A 15 x 15 button at (0, 0) gives w =
  // 7, h = 3 and centre (7, 7), so the corners are (4, 6), (10, 6) and (7, 9).
  const int w = std::max(3, rect.width / 2);
  const int h = std::max(2, w / 2);
  const wxPoint c = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
  const wxPoint tri[3] = {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y - h / 2}, {c.x, c.y + h / 2 + 1}};
  dc.SetPen(wxPen(ink));
  dc.SetBrush(wxBrush(ink));
  dc.DrawPolygon(3, tri);
}

// --- tool-bar art ----------------------------------------------------------------------

StyleToolBarArt::StyleToolBarArt(const StylePalette& p) : palette_(p) {}

// The copy carries the palette along; the inherited Clone would return plain base art and lose the
// style.
wxAuiToolBarArt* StyleToolBarArt::Clone() { return new StyleToolBarArt(*this); }

void StyleToolBarArt::DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) {
  if (!palette_.flatBars) {
    wxAuiGenericToolBarArt::DrawBackground(dc, wnd, rect);
    return;
  }
  DrawPlainBackground(dc, wnd, rect);
}

void StyleToolBarArt::DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) {
  if (!palette_.flatBars) {
    wxAuiGenericToolBarArt::DrawPlainBackground(dc, wnd, rect);
    return;
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(C(palette_.barFace)));
  dc.DrawRectangle(rect);
}

// Outside obsidian black the base draws the label. Here the text starts at the left edge and is
// centred vertically: 14 pixels of text in a height of 24 start 5 below the top.
void StyleToolBarArt::DrawLabel(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) {
  if (!palette_.obsidian()) {
    wxAuiGenericToolBarArt::DrawLabel(dc, wnd, item, rect);
    return;
  }
  dc.SetFont(m_font);
  dc.SetTextForeground(C(palette_.toolText));
  int tw = 0, th = 0;
  dc.GetTextExtent(item.GetLabel(), &tw, &th);
  dc.DrawText(item.GetLabel(), rect.x, rect.y + (rect.height - th) / 2);
}

void StyleToolBarArt::DrawControlLabel(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item,
                                       const wxRect& rect) {
  if (!palette_.obsidian()) {
    wxAuiGenericToolBarArt::DrawControlLabel(dc, wnd, item, rect);
    return;
  }
  // The tool bar shows captions under its controls only with wxAUI_TB_TEXT, so without that flag,
  // or with an empty label, nothing is drawn.
  if (!(m_flags & wxAUI_TB_TEXT) || item.GetLabel().empty()) return;
  dc.SetFont(m_font);
  dc.SetTextForeground(C(palette_.toolText));
  int tw = 0, th = 0;
  dc.GetTextExtent(item.GetLabel(), &tw, &th);
  dc.DrawText(item.GetLabel(), rect.x + (rect.width - tw) / 2, rect.GetBottom() - th);
}

void StyleToolBarArt::DrawDropDownButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item,
                                         const wxRect& rect) {
  const int state = item.GetState();
  // Hovered, pressed and disabled buttons are left to the base, as are sticky ones; only a plain
  // checked state needs the extra face.
  const bool checkedOnly = (state & wxAUI_BUTTON_STATE_CHECKED) &&
                           !(state & (wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_PRESSED |
                                      wxAUI_BUTTON_STATE_DISABLED)) &&
                           !item.IsSticky();
  if (checkedOnly) {
    // The base draws a drop-down button's face only while it is hovered or pressed.
    if (palette_.obsidian()) {
      dc.SetPen(wxPen(C(palette_.toolText)));
      dc.SetBrush(wxBrush(C(kObsidianHighlight)));
    } else {
      dc.SetPen(wxPen(m_highlightColour));
      dc.SetBrush(wxBrush(m_highlightColour.ChangeLightness(170)));
    }
    dc.DrawRectangle(rect);
  }
  // Runs after the face is filled, so that the bitmap, text and arrow end up on top of it.
  wxAuiGenericToolBarArt::DrawDropDownButton(dc, wnd, item, rect);
}

void StyleToolBarArt::DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) {
  if (!palette_.obsidian()) {
    wxAuiGenericToolBarArt::DrawButton(dc, wnd, item, rect);
    return;
  }
  const int state = item.GetState();
  const bool disabled = state & wxAUI_BUTTON_STATE_DISABLED;
  const bool lit = state & (wxAUI_BUTTON_STATE_HOVER | wxAUI_BUTTON_STATE_PRESSED | wxAUI_BUTTON_STATE_CHECKED);
  // A disabled button gets no face even when it is checked. Pressed wins over hovered and checked,
  // and fills with black instead of the highlight.
  if (lit && !disabled) {
    dc.SetPen(wxPen(C(palette_.toolText)));
    dc.SetBrush(wxBrush(C(state & wxAUI_BUTTON_STATE_PRESSED ? 0 : kObsidianHighlight)));
    dc.DrawRectangle(rect);
  }
  wxBitmap bmp = item.GetBitmapBundle().GetBitmapFor(wnd);
  if (disabled && bmp.IsOk()) {
    const wxBitmap grey = item.GetDisabledBitmapBundle().GetBitmapFor(wnd);
    // An item without a disabled picture of its own gets a greyed version of its normal one.
    bmp = grey.IsOk() ? grey : bmp.ConvertToDisabled();
  }
  const bool withText = (m_flags & wxAUI_TB_TEXT) && !item.GetLabel().empty();
  int tw = 0, th = 0;
  if (withText) {
    dc.SetFont(m_font);
    dc.GetTextExtent(item.GetLabel(), &tw, &th);
  }
  if (bmp.IsOk()) {
    // With text below, the picture sits 2 pixels under the top edge; alone it is centred, so a 16
    // pixel picture in a height of 40 starts at 12.
    const int by = withText ? rect.y + 2 : rect.y + (rect.height - bmp.GetLogicalHeight()) / 2;
    dc.DrawBitmap(bmp, rect.x + (rect.width - bmp.GetLogicalWidth()) / 2, by, true);
  }
  if (withText) {
    // Enabled buttons in their regular state take the style's text colour; a disabled one
    // keeps the grey disabled text.
    dc.SetTextForeground(C(disabled ? palette_.toolDisabledText : palette_.toolText));
    dc.DrawText(item.GetLabel(), rect.x + (rect.width - tw) / 2, rect.GetBottom() - th - 1);
  }
}

// --- tab art ---------------------------------------------------------------------------

StyleTabArt::StyleTabArt(const StylePalette& p) : palette_(p) {
  if (p.office2007()) {
    SetColour(C(p.tabInactive));
    SetActiveColour(C(p.tabActive));
  }
}

wxAuiTabArt* StyleTabArt::Clone() { return new StyleTabArt(*this); }

// No colour means that DrawTab leaves the base's drawing as it is. An override may return a colour
// for other styles too.
std::optional<wxColour> StyleTabArt::TabFace(const wxAuiNotebookPage& page, wxWindow*) const {
  if (!palette_.obsidian()) return std::nullopt;
  return C(page.active ? palette_.tabActive : palette_.tabInactive);
}

void StyleTabArt::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& rect,
                          int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) {
  // The base has to run first: it fills outTabRect and outButtonRect, which the painting below
  // relies on, and xExtent for the caller.
  wxAuiGenericTabArt::DrawTab(dc, wnd, page, rect, closeButtonState, outTabRect, outButtonRect, xExtent);
  const std::optional<wxColour> colour = TabFace(page, wnd);
  if (!colour) return;
  // The base drew the tab's shape and geometry; paint its face and caption over it.
  const wxRect face = outTabRect->Deflate(2, 2);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(*colour));
  dc.DrawRectangle(face);
  // With face.x = 10 and an icon 16 wide, the icon goes to 14 and the caption starts at 33.
  int x = face.x + 4;
  const wxBitmap icon = page.bitmap.GetBitmapFor(wnd);
  if (icon.IsOk()) {
    dc.DrawBitmap(icon, x, face.y + (face.height - icon.GetLogicalHeight()) / 2, true);
    x += icon.GetLogicalWidth() + 3;
  }
  dc.SetFont(page.active ? m_selectedFont : m_normalFont);
  // This class returns a face only in obsidian black, so the luminance test serves overrides: dark
  // faces get white text, light ones black.
  dc.SetTextForeground(palette_.obsidian() ? C(palette_.tabText) : colour->GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK);
  int tw = 0, th = 0;
  dc.GetTextExtent(page.caption, &tw, &th);
  const int right = closeButtonState != wxAUI_BUTTON_STATE_HIDDEN ? outButtonRect->x - 2 : face.GetRight();
  {
    // A narrow tab can put the right limit left of x, hence the clamp to 0. The inner block ends
    // the clipping before the close button, which lies outside the clipped area, is drawn.
    wxDCClipper clip(dc, wxRect(x, face.y, std::max(0, right - x), face.height));
    dc.DrawText(page.caption, x, face.y + (face.height - th) / 2);
  }
  if (closeButtonState != wxAUI_BUTTON_STATE_HIDDEN) {
    // The face painted above may cover the base's close button, so it is drawn again at the
    // position the base reported.
    const wxBitmap close = m_activeCloseBmp.GetBitmapFor(wnd);
    if (close.IsOk()) dc.DrawBitmap(close, outButtonRect->x, outButtonRect->y, true);
  }
}

}  // namespace lumavist::ui
