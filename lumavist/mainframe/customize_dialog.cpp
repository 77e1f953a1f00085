/*
 * Builds a modeless two-page dialog over its host's data and passes changes straight back. On the
 * first page, a check or a move ends in ApplyButtonOrder, which hands the host the ids still
 * shown. On the second, the selections form a chain: the category fills the commands, the command
 * fills its keys, and that refreshes the pressed key and the buttons. Edits go to the shortcut
 * table the host points to, are reported through Changed, and then rerun part of the chain to show
 * the new table.
 */
#include "mainframe/customize_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/rearrangectrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

// A translated text, or the English one when the catalogue has none.
wxString TextOr(const char* key, const char* english) {
  const wxString text = ui::TranslatedOrEmpty(key);
  return text.empty() ? wxString(english) : text;
}

}  // namespace

// The host struct is moved in, but its shortcut table is held by pointer and must outlive the
// dialog.
CMFCToolBarsCustomizeDialogEx::CMFCToolBarsCustomizeDialogEx(wxWindow* parent, CustomizeHost host)
    : wxDialog(parent, wxID_ANY, TextOr("ids_customize", "Customize"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      host_(std::move(host)) {
  // Must be filled before the Keyboard page is built, which adds this name to the category choice.
  // A command found in several categories is kept once, with the text of its first appearance.
  all_.name = TextOr("ids_tcallcmd", "All Commands");
  for (const ShortcutCategory& category : host_.categories)
    for (const ShortcutCommand& command : category.commands)
      if (std::none_of(all_.commands.begin(), all_.commands.end(),
                       [&command](const ShortcutCommand& c) { return c.command == command.command; }))
        all_.commands.push_back(command);

  // Both page builders use the notebook as parent, so it has to exist first.
  pages_ = new wxNotebook(this, wxID_ANY);
  pages_->AddPage(BuildCommandsPage(), TextOr("ids_tctitle", "Commands"));
  pages_->AddPage(BuildKeyboardPage(), TextOr("ids_tckey", "Keyboard"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(pages_, 1, wxEXPAND | wxALL, FromDIP(8));
  auto* close = new wxButton(this, wxID_CANCEL, TextOr("ids_close", "Close"));
  sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(sizer);
  SetEscapeId(wxID_CANCEL);
  // Modeless: Close, Esc and the title bar's button destroy the dialog.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  // Selections set from code send no events, so the first fill is started by hand once the
  // controls of both pages exist.
  FillCommands();
}

wxWindow* CMFCToolBarsCustomizeDialogEx::BuildCommandsPage() {
  auto* page = new wxPanel(pages_);
  wxArrayInt order;
  wxArrayString labels;
  for (std::size_t i = 0; i < host_.buttons.size(); ++i) {
    // The rearrange control marks an unchecked item by the complement of its index: hidden button
    // 3 is stored as -4. Plain negation would not do, as index 0 would look checked.
    order.Add(i < host_.shownCount ? static_cast<int>(i) : ~static_cast<int>(i));
    // Id 0 stands for a separator and is drawn as a dashed line.
    const wxString text = host_.buttons[i] == 0 ? wxString("----------")
                                                : host_.buttonText ? host_.buttonText(host_.buttons[i]) : wxString();
    // A button without a text shows its id number, so its row is never blank.
    labels.Add(text.empty() ? wxString::Format("%u", host_.buttons[i]) : text);
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(page, wxID_ANY, ui::UiText("ids_tctip")), 0, wxALL, FromDIP(6));
  buttons_ = new wxRearrangeCtrl(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(320, 300)), order, labels);
  sizer->Add(buttons_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  page->SetSizer(sizer);
  // Every change shows on the bar at once: a check, or a move up or down.
  // The list's own handler keeps its order first.
  buttons_->GetList()->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
    event.Skip();
    // Deferred until the event has been handled; GetCurrentOrder then includes this change.
    CallAfter([this] { ApplyButtonOrder(); });
  });
  // The up and down buttons are children of the control and are found by their type.
  for (wxWindow* child : buttons_->GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child))
      button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        // Without Skip the control's own handler would not run and the item would not move.
        event.Skip();
        CallAfter([this] { ApplyButtonOrder(); });
      });
  return page;
}

wxWindow* CMFCToolBarsCustomizeDialogEx::BuildKeyboardPage() {
  auto* page = new wxPanel(pages_);
  const int gap = FromDIP(6);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(page, wxID_ANY, TextOr("ids_kcate", "&Category:")), 0, wxBOTTOM, gap / 2);
  category_ = new wxChoice(page, wxID_ANY);
  for (const ShortcutCategory& c : host_.categories) category_->Append(c.name);
  // Added last, so its index equals the number of host categories. With 5 categories, index 5 lies
  // past their end, and SelectedCommand and FillCommands take that to mean all_.
  category_->Append(all_.name);
  category_->SetSelection(0);
  left->Add(category_, 0, wxEXPAND | wxBOTTOM, gap);
  left->Add(new wxStaticText(page, wxID_ANY, TextOr("ids_kcmd", "C&ommands:")), 0, wxBOTTOM, gap / 2);
  commands_ = new wxListBox(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(220, 260)));
  left->Add(commands_, 1, wxEXPAND);

  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(page, wxID_ANY, TextOr("ids_kcur", "C&urrent Keys:")), 0, wxBOTTOM, gap / 2);
  keys_ = new wxListBox(page, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(200, 90)));
  right->Add(keys_, 0, wxEXPAND | wxBOTTOM, gap / 2);
  remove_ = new wxButton(page, wxID_ANY, TextOr("ids_krem", "&Remove"));
  right->Add(remove_, 0, wxALIGN_RIGHT | wxBOTTOM, gap);
  right->Add(new wxStaticText(page, wxID_ANY, TextOr("ids_knew", "Press &New Shortcut Key:")), 0, wxBOTTOM, gap / 2);
  // The two flags let Enter and Tab reach the field as keys instead of pressing a default button
  // or moving the focus.
  newKey_ = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
  right->Add(newKey_, 0, wxEXPAND | wxBOTTOM, gap / 2);
  right->Add(new wxStaticText(page, wxID_ANY, TextOr("ids_kato", "Assigned to:")), 0, wxBOTTOM, gap / 2);
  assignedTo_ = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  right->Add(assignedTo_, 0, wxEXPAND | wxBOTTOM, gap / 2);
  assign_ = new wxButton(page, wxID_ANY, TextOr("ids_kass", "&Assign"));
  right->Add(assign_, 0, wxALIGN_RIGHT | wxBOTTOM, gap);
  right->AddStretchSpacer();
  resetAll_ = new wxButton(page, wxID_ANY, TextOr("ids_kres", "Re&set All"));
  right->Add(resetAll_, 0, wxALIGN_RIGHT);

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(left, 1, wxEXPAND | wxALL, gap);
  sizer->Add(right, 1, wxEXPAND | wxALL, gap);
  page->SetSizer(sizer);

  category_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillCommands(); });
  commands_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillKeys(); });
  keys_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
  // The field takes the key itself instead of typing it.
  newKey_->Bind(wxEVT_KEY_DOWN, &CMFCToolBarsCustomizeDialogEx::OnNewKey, this);
  // Left unskipped so that no character is typed; the field shows just the text that
  // ShowPressedKey sets.
  newKey_->Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
  assign_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Assign(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveSelectedKey(); });
  resetAll_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetAll(); });
  return page;
}

// Turns the two list positions back into a command id, relying on the rows being in the order of
// the category's commands. Gives nothing when either list has no selection, as in an empty
// category.
std::optional<std::int32_t> CMFCToolBarsCustomizeDialogEx::SelectedCommand() const {
  const int selected = commands_->GetSelection();
  const int category = category_->GetSelection();
  if (selected == wxNOT_FOUND || category == wxNOT_FOUND) return std::nullopt;
  const ShortcutCategory& c =
      static_cast<std::size_t>(category) < host_.categories.size() ? host_.categories[static_cast<std::size_t>(category)] : all_;
  if (static_cast<std::size_t>(selected) >= c.commands.size()) return std::nullopt;
  return c.commands[static_cast<std::size_t>(selected)].command;
}

void CMFCToolBarsCustomizeDialogEx::FillCommands() {
  const int category = category_->GetSelection();
  const ShortcutCategory& c = category >= 0 && static_cast<std::size_t>(category) < host_.categories.size()
                                  ? host_.categories[static_cast<std::size_t>(category)]
                                  : all_;
  commands_->Clear();
  for (const ShortcutCommand& command : c.commands) commands_->Append(command.text);
  // Selecting the first row sends no event, hence the direct call to FillKeys, which also clears
  // the old keys when the category is empty.
  if (!c.commands.empty()) commands_->SetSelection(0);
  FillKeys();
}

void CMFCToolBarsCustomizeDialogEx::FillKeys() {
  keys_->Clear();
  if (const auto command = SelectedCommand(); command && host_.shortcuts)
    for (const ShortcutKey& key : host_.shortcuts->KeysOf(*command)) keys_->Append(key.Text());
  // The first key is preselected, so Remove is ready at once for a command that has keys.
  if (keys_->GetCount() > 0) keys_->SetSelection(0);
  ShowPressedKey();
}

void CMFCToolBarsCustomizeDialogEx::ShowPressedKey() {
  // ChangeValue sets the text without sending a text event.
  newKey_->ChangeValue(pressed_ ? pressed_->Text() : wxString());
  wxString holder;
  if (pressed_ && host_.shortcuts) {
    if (const auto command = host_.shortcuts->CommandOf(*pressed_)) {
      for (const ShortcutCommand& c : all_.commands)
        if (c.command == *command) holder = c.text;
      // A key can belong to a command that is in none of the categories; its number is shown then.
      if (holder.empty()) holder = wxString::Format("%d", *command);
    } else {
      // Shown for a pressed key that no command holds; with no key pressed the field stays empty.
      holder = TextOr("ids_unass", "[Unassigned]");
    }
  }
  assignedTo_->ChangeValue(holder);
  UpdateButtons();
}

void CMFCToolBarsCustomizeDialogEx::UpdateButtons() {
  // Assign needs both a pressed key and a target command, so this has to run after either changes.
  assign_->Enable(pressed_.has_value() && SelectedCommand().has_value());
  remove_->Enable(keys_->GetSelection() != wxNOT_FOUND);
}

void CMFCToolBarsCustomizeDialogEx::OnNewKey(wxKeyEvent& event) {
  // Tab still moves on, unless a modifier makes it a key of its own.
  if (event.GetKeyCode() == WXK_TAB && event.GetModifiers() == wxMOD_NONE) {
    event.Skip();
    return;
  }
  // A press that gives no shortcut key leaves the earlier pressed key in place.
  if (const auto key = ShortcutKey::FromKeyPress(event.GetKeyCode(), event.GetModifiers())) {
    pressed_ = key;
    ShowPressedKey();
  }
}

void CMFCToolBarsCustomizeDialogEx::ApplyButtonOrder() {
  if (!host_.applyOrder) return;
  std::vector<std::uint32_t> order;
  // Entries are indexes into host_.buttons, negative when unchecked. With buttons {10, 20, 30} and
  // order {2, -1, 1}, the host receives {30, 20}. host_.buttons itself must keep its order, or the
  // indexes would point to other buttons.
  for (int entry : buttons_->GetList()->GetCurrentOrder())
    if (entry >= 0) order.push_back(host_.buttons[static_cast<std::size_t>(entry)]);
  host_.applyOrder(order);
}

void CMFCToolBarsCustomizeDialogEx::Assign() {
  const auto command = SelectedCommand();
  if (!pressed_ || !command || !host_.shortcuts) return;
  host_.shortcuts->Assign(*command, *pressed_);
  // Cleared before FillKeys, so that the refresh empties the new-key field and disables Assign.
  pressed_.reset();
  Changed();
  FillKeys();
  // Replaces FillKeys's choice of the first row by the last one. An empty list gives -1, which is
  // wxNOT_FOUND.
  keys_->SetSelection(static_cast<int>(keys_->GetCount()) - 1);
  // Needed again because the selection changed after FillKeys had set the buttons.
  UpdateButtons();
}

void CMFCToolBarsCustomizeDialogEx::RemoveSelectedKey() {
  const auto command = SelectedCommand();
  const int selected = keys_->GetSelection();
  if (!command || selected == wxNOT_FOUND || !host_.shortcuts) return;
  // The list was filled from KeysOf in this same order, so the row number is the index of the key
  // to remove.
  const std::vector<ShortcutKey> keys = host_.shortcuts->KeysOf(*command);
  if (static_cast<std::size_t>(selected) >= keys.size()) return;
  host_.shortcuts->Remove(*command, keys[static_cast<std::size_t>(selected)]);
  Changed();
  FillKeys();
}

// Copies the defaults into the host's own table, so its pointer stays valid. The button order on
// the Commands page is left alone.
void CMFCToolBarsCustomizeDialogEx::ResetAll() {
  if (!host_.shortcuts) return;
  if (ui::ShowMessageBox(this, ui::UiText("ids_kreset"), wxYES_NO | wxICON_QUESTION, GetTitle()) != wxYES) return;
  *host_.shortcuts = host_.defaults;
  pressed_.reset();
  Changed();
  // Refills from the current category and selects its first command again.
  FillCommands();
}

void CMFCToolBarsCustomizeDialogEx::Changed() {
  // The callback is optional; edits still reach the table without it.
  if (host_.shortcutsChanged) host_.shortcutsChanged();
}

}  // namespace lumavist::mainframe
