/*
 * Builds a tool bar from a button resource and keeps its order, menus, tips and pictures through
 * rebuilds and style changes. resource_ is the master copy: loading and restoring a stored order
 * both select buttons from it and recreate the toolkit's items in AddButtons. Drop-down makers and
 * control texts are kept by id outside those items, so they survive a rebuild. A locked bar
 * neither restores nor stores an order, and it offers its commands to its owner first.
 */
#include "ui/tool_bar.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/tokenzr.h>

#include "lorvan/lorvan.h"

#include "settings/profile.h"
#include "ui/ui_text.h"

namespace lumavist::ui {

// The table ends at the first row with id 0, and a null table adds nothing. A row without a
// translation is left out, so ToolBarButtonTip falls back to the button's text.
void RegisterToolTips(const ToolTipKey* table, settings::ToolTipKeyMap& map) {
  for (const ToolTipKey* row = table; row && row->id != 0; ++row) {
    const wxString text = TranslatedOrEmpty(row->key ? row->key : "");
    if (!text.empty()) map.Add(row->id, text);  // Add keeps the first text of an id
  }
}

wxBitmap MarkToolPicture(const wxString& mark, const wxWindow* window) {
  wxBitmap bitmap(16, 16, 32);
  bitmap.UseAlpha();
  {
    // The inner block ends the DC's life before the return, which releases the bitmap it has
    // selected.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxTRANSPARENT_BRUSH);
    dc.SetBrush(wxBrush(wxColour(0, 0, 0, 0)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, 16, 16);
    dc.SetFont(wxFont(wxFontInfo(7).Bold()));
    dc.SetTextForeground(window->GetForegroundColour());
    const wxSize extent = dc.GetTextExtent(mark);
    // Centres the mark: an extent of 10 by 12 is drawn at (3, 2). A mark wider than 16 starts at a
    // negative x and is cut on both sides.
    dc.DrawText(mark, (16 - extent.x) / 2, (16 - extent.y) / 2);
  }
  return bitmap;
}

// The tab is cut before the dots go, so "&Open...\tCtrl+O" becomes "Open...\tCtrl+O", then
// "Open...", then "Open".
wxString TipFromButtonText(const wxString& text) {
  wxString tip = text;
  tip.Replace("&", "");
  const int tab = tip.Find('\t');
  if (tab != wxNOT_FOUND) tip.Truncate(static_cast<std::size_t>(tab));
  tip.Replace("...", "");
  return tip;
}

// A registered tip wins even in menu mode; the button's own text serves only outside it. The empty
// optional means that there is no tip at all.
std::optional<wxString> ToolBarButtonTip(std::uint32_t id, const wxString& buttonText, bool menuMode,
                                         const settings::ToolTipKeyMap& map) {
  if (id != 0) {
    if (const wxString* text = map.Find(id)) return *text;
  }
  if (!menuMode && !buttonText.empty()) return TipFromButtonText(buttonText);
  return std::nullopt;
}

CMFCToolBarEx::CMFCToolBarEx(wxWindow* parent, wxWindowID id, long style)
    : wxAuiToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style), tips_(&ownTips_) {
  Bind(wxEVT_TOOL, &CMFCToolBarEx::ForwardToOwner, this);
  Bind(wxEVT_UPDATE_UI, &CMFCToolBarEx::ForwardToOwner, this);
  Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, [this](wxAuiToolBarEvent& event) {
    // An opened menu uses the event up. Clicks beside the arrow and buttons without a menu are
    // skipped, so the toolkit goes on with its normal handling.
    if (!event.IsDropDownClicked() || !DropDownMenu(static_cast<std::uint32_t>(event.GetId()))) event.Skip();
  });
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    // Skipped first so that the toolkit's own idle work still runs.
    event.Skip();
    UpdateDropDownChecks();
  });
  ApplyUiStyle(false);
}

// Asks the resource, not the item, because GiveDropDown turns a check item into a normal one.
bool CMFCToolBarEx::IsCheckButton(std::uint32_t id) const {
  return std::any_of(resource_.buttons.begin(), resource_.buttons.end(),
                     [id](const ToolBarButton& b) { return b.id == id && b.kind == wxITEM_CHECK; });
}

// Does nothing for a button not on the bar; AddButtons calls it again when the button is created.
// Callers run Realize afterwards.
void CMFCToolBarEx::GiveDropDown(std::uint32_t id) {
  wxAuiToolBarItem* item = FindTool(static_cast<int>(id));
  if (!item) return;
  // The toolkit gives drop-down arrows to plain buttons only.
  if (item->GetKind() == wxITEM_CHECK) item->SetKind(wxITEM_NORMAL);
  SetToolDropDown(static_cast<int>(id), true);
}

void CMFCToolBarEx::UpdateDropDownChecks() {
  // The toolkit keeps the check state of check buttons only: a check button that became a
  // drop-down button asks for its state here, as the toolkit asks for the others'.
  bool changed = false;
  for (const ToolBarButton& b : resource_.buttons) {
    if (b.kind != wxITEM_CHECK || !dropDowns_.contains(b.id)) continue;
    wxAuiToolBarItem* item = FindTool(static_cast<int>(b.id));
    if (!item || item->GetKind() != wxITEM_NORMAL) continue;
    wxUpdateUIEvent update(static_cast<int>(b.id));
    // ForwardToOwner passes on only events whose object is the bar, so a locked bar's owner would
    // not be asked without this.
    update.SetEventObject(this);
    if (!GetEventHandler()->ProcessEvent(update) || !update.GetSetChecked()) continue;
    const int state = item->GetState();
    // Changes the checked bit alone; other bits, such as hover, stay as they are.
    const int wanted = update.GetChecked() ? state | wxAUI_BUTTON_STATE_CHECKED : state & ~wxAUI_BUTTON_STATE_CHECKED;
    if (wanted == state) continue;
    item->SetState(wanted);
    changed = true;
  }
  // This runs at idle time, so an unconditional refresh would keep repainting the bar.
  if (changed) Refresh(false);
}

bool CMFCToolBarEx::ShowsPressed(std::uint32_t id) {
  const wxAuiToolBarItem* item = FindTool(static_cast<int>(id));
  return item && IsCheckButton(id) && (item->GetState() & wxAUI_BUTTON_STATE_CHECKED);
}

void CMFCToolBarEx::SetDropDownMenu(std::uint32_t id, MenuMaker make) {
  // Stored even when the button is not on the bar now; it gets its arrow when AddButtons creates
  // it.
  dropDowns_[id] = std::move(make);
  if (FindTool(static_cast<int>(id))) {
    GiveDropDown(id);
    Realize();
  }
}

std::unique_ptr<wxMenu> CMFCToolBarEx::MakeDropDownMenu(std::uint32_t id) const {
  const auto it = dropDowns_.find(id);
  if (it == dropDowns_.end() || !it->second) return nullptr;
  std::unique_ptr<wxMenu> menu = it->second();
  if (menu) lorvan_menu(menu.get());
  return menu;
}

bool CMFCToolBarEx::DropDownMenu(std::uint32_t id) {
  if (!FindTool(static_cast<int>(id))) return false;
  std::unique_ptr<wxMenu> menu = MakeDropDownMenu(id);
  if (!menu) return false;
  // Under the button; a button hidden in the overflow opens its menu at the pointer.
  const wxRect rect = GetToolRect(static_cast<int>(id));
  // Keeps the button drawn as active while the menu is open. PopupMenu returns only after the menu
  // closes, so the menu object lives long enough and the flag is cleared afterwards.
  SetToolSticky(static_cast<int>(id), true);
  PopupMenu(menu.get(), rect.IsEmpty() ? wxDefaultPosition : rect.GetBottomLeft());
  SetToolSticky(static_cast<int>(id), false);
  return true;
}

bool CMFCToolBarEx::LoadToolBarWithTips(const ToolBarResource& resource, bool locked, const ToolTipKey* tips) {
  // Locking is one-way: a later call with false does not unlock the bar.
  if (locked) locked_ = true;
  // Must come before AddButtons, which looks the tips up while it creates the buttons.
  RegisterToolTips(tips, *tips_);
  resource_ = resource;
  std::vector<const ToolBarButton*> all;
  // These pointers lead into resource_, so its buttons must not change until AddButtons is done.
  for (const ToolBarButton& b : resource_.buttons) all.push_back(&b);
  ClearTools();
  combos_.clear();
  AddButtons(all);
  return !resource_.buttons.empty();
}

void CMFCToolBarEx::AddButtons(const std::vector<const ToolBarButton*>& buttons) {
  for (const ToolBarButton* b : buttons) {
    // Id 0 stands for a separator, here as in the stored order.
    if (b->id == 0) {
      AddSeparator();
      continue;
    }
    const wxString tip = ButtonTip(b->id).value_or(wxString());
    AddTool(static_cast<int>(b->id), TipFromButtonText(b->text), b->image, tip, b->kind);
    if (dropDowns_.contains(b->id)) GiveDropDown(b->id);
  }
  Realize();
}

std::optional<wxString> CMFCToolBarEx::ButtonTip(std::uint32_t id) const {
  wxString text;
  for (const ToolBarButton& b : resource_.buttons) {
    if (b.id == id) text = b.text;
  }
  // A control's text replaces the resource text of the same id, as after ReplaceWithComboBox.
  if (const auto it = controlTexts_.find(id); it != controlTexts_.end()) text = it->second;
  return ToolBarButtonTip(id, text, menuMode_, *tips_);
}

bool CMFCToolBarEx::LoadState(const settings::Profile& profile, const wxString& section) {
  if (locked_) return false;
  const wxString stored = profile.GetString(section, "Buttons", wxString());
  if (stored.empty()) return false;
  std::vector<std::uint32_t> order;
  for (const wxString& token : wxStringTokenize(stored, ",")) {
    unsigned long id = 0;
    // Any bad token rejects the whole list before the bar is touched. The range test matters where
    // unsigned long has 64 bits. "101,0,205" gives button 101, a separator and button 205.
    if (!token.ToCULong(&id) || id > 0xFFFFFFFFul) return false;
    order.push_back(static_cast<std::uint32_t>(id));
  }
  ShowButtons(order);
  return true;
}

void CMFCToolBarEx::ShowButtons(const std::vector<std::uint32_t>& order) {
  std::vector<const ToolBarButton*> buttons;
  // Static so that its address stays valid while the list points to it.
  static const ToolBarButton kSeparator{};
  for (std::uint32_t id : order) {
    if (id == 0) {
      buttons.push_back(&kSeparator);
      continue;
    }
    // Ids that the resource does not have are dropped silently.
    for (const ToolBarButton& b : resource_.buttons) {
      if (b.id == id) {
        buttons.push_back(&b);
        break;
      }
    }
  }
  // The bar forgets its controls without destroying them.
  for (std::size_t i = 0; i < GetToolCount(); ++i)
    if (wxAuiToolBarItem* item = FindToolByIndex(static_cast<int>(i)); item && item->GetWindow())
      item->GetWindow()->Destroy();
  ClearTools();
  // These combo boxes were just destroyed, and ApplyUiStyle would otherwise use them. AddButtons
  // brings their ids back as plain buttons, so a combo box must be put in place again after this
  // call.
  combos_.clear();
  AddButtons(buttons);
}

std::vector<std::uint32_t> CMFCToolBarEx::ButtonOrder() const {
  std::vector<std::uint32_t> order;
  for (std::size_t i = 0; i < GetToolCount(); ++i) {
    wxAuiToolBarItem* item = const_cast<CMFCToolBarEx*>(this)->FindToolByIndex(static_cast<int>(i));
    if (!item) continue;
    if (item->GetKind() == wxITEM_SEPARATOR) {
      order.push_back(0);
      continue;
    }
    const auto id = static_cast<std::uint32_t>(item->GetId());
    // A control stands in place of its resource button; other controls belong to their owners.
    const bool known = std::any_of(resource_.buttons.begin(), resource_.buttons.end(),
                                   [id](const ToolBarButton& b) { return b.id == id; });
    // A combo box standing in for button 12 is stored as 12, while a control whose id is not in
    // the resource is left out.
    if (item->GetWindow() && !known) continue;
    order.push_back(id);
  }
  return order;
}

// A locked bar reports success because it has nothing to store. An empty bar writes an empty
// string, which LoadState treats as no stored order.
bool CMFCToolBarEx::SaveState(const settings::Profile& profile, const wxString& section) const {
  if (locked_) return true;
  wxString ids;
  for (std::uint32_t id : ButtonOrder()) {
    if (!ids.empty()) ids += ",";
    ids += wxString::Format("%u", id);
  }
  return profile.WriteString(section, "Buttons", ids);
}

wxWindow* CMFCToolBarEx::CommandTarget() const { return owner_ ? owner_ : GetParent(); }

void CMFCToolBarEx::ForwardToOwner(wxEvent& event) {
  // An unlocked bar's commands take the usual way up to the frame; a locked one's go to
  // its owner.
  wxWindow* target = CommandTarget();
  // The parent needs no direct delivery, since skipped commands travel up to it anyway. Events
  // from other objects, such as a popped-up menu's commands, also take that way.
  if (!locked_ || !target || target == GetParent() || event.GetEventObject() != this) {
    event.Skip();
    return;
  }
  // What the owner does not handle continues up the usual way.
  if (!target->GetEventHandler()->ProcessEvent(event)) event.Skip();
}

wxComboBox* CMFCToolBarEx::AddComboBox(std::uint32_t id, const wxString& text, int width, long style) {
  auto* combo = new wxComboBox(this, static_cast<int>(id), wxString(), wxDefaultPosition, wxSize(width, -1), 0,
                               nullptr, style);
  combo->SetForegroundColour(StyleTextColor());
  combo->SetBackgroundColour(StyleBackgroundColor());
  // Must be stored before ButtonTip runs, which finds the text of an id outside the resource only
  // here.
  controlTexts_[id] = text;
  if (const auto tip = ButtonTip(id)) combo->SetToolTip(*tip);
  AddControl(combo, TipFromButtonText(text));
  combos_.push_back(combo);
  return combo;
}

// Returns null when the button is not on the bar or already holds a control. Realize is left to
// the caller, as in AddComboBox.
wxComboBox* CMFCToolBarEx::ReplaceWithComboBox(std::uint32_t id, const wxString& text, int width, long style) {
  const int index = GetToolIndex(static_cast<int>(id));
  if (index == wxNOT_FOUND) return nullptr;
  wxAuiToolBarItem* old = FindToolByIndex(index);
  if (!old || old->GetWindow()) return nullptr;
  DeleteByIndex(index);
  wxComboBox* combo = AddComboBox(id, text, width, style);
  // AddControl appends: move the new item to the button's place.
  wxAuiToolBarItem* item = m_items.Detach(m_items.GetCount() - 1);
  m_items.Insert(item, static_cast<std::size_t>(index));
  return combo;
}

void CMFCToolBarEx::ApplyUiStyle(bool) {
  // The bar takes ownership of the art provider and deletes the previous one.
  SetArtProvider(new StyleToolBarArt(CurrentStylePalette()));
  if (imageMaker_) {
    // The pictures take the new style's ink, on the bar and in the resource the bar is
    // rebuilt from.
    for (ToolBarButton& b : resource_.buttons) {
      if (b.id == 0) continue;
      b.image = imageMaker_(b.id, b.text);
      if (wxAuiToolBarItem* item = FindTool(static_cast<int>(b.id)); item && !item->GetWindow())
        item->SetBitmap(b.image);
    }
    Realize();
  }
  for (wxComboBox* combo : combos_) {
    combo->SetForegroundColour(StyleTextColor());
    combo->SetBackgroundColour(StyleBackgroundColor());
  }
  Refresh();
}

}  // namespace lumavist::ui
