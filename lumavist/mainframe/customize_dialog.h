// The customisation dialog of the main tool bar and the keyboard (command 31174): a
// Commands page with the bar's buttons in order, each shown or not, and a Keyboard page
// that assigns, removes and resets the shortcuts of the menu commands. Modeless; every
// change takes effect at once through the host's callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "mainframe/keyboard_shortcuts.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxRearrangeCtrl;
class wxStaticText;
class wxTextCtrl;

namespace lumavist::mainframe {

struct CustomizeHost {
  // Commands page: every button once (separators as often as the bar has them), the shown
  // ones first in their order.
  std::vector<std::uint32_t> buttons;
  std::size_t shownCount = 0;
  std::function<wxString(std::uint32_t)> buttonText;
  std::function<void(const std::vector<std::uint32_t>&)> applyOrder;
  // Keyboard page.
  std::vector<ShortcutCategory> categories;
  ShortcutTable* shortcuts = nullptr;
  ShortcutTable defaults;
  std::function<void()> shortcutsChanged;
};

class CMFCToolBarsCustomizeDialogEx : public wxDialog {
 public:
  CMFCToolBarsCustomizeDialogEx(wxWindow* parent, CustomizeHost host);

  wxNotebook* Pages() const { return pages_; }
  wxRearrangeCtrl* ButtonList() const { return buttons_; }
  wxChoice* CategoryChoice() const { return category_; }
  wxListBox* CommandList() const { return commands_; }
  wxListBox* KeyList() const { return keys_; }
  wxTextCtrl* NewKeyField() const { return newKey_; }
  wxTextCtrl* AssignedToField() const { return assignedTo_; }
  wxButton* AssignButton() const { return assign_; }
  wxButton* RemoveButton() const { return remove_; }
  wxButton* ResetAllButton() const { return resetAll_; }

  // The command selected on the Keyboard page, if any.
  std::optional<std::int32_t> SelectedCommand() const;
  // The key pressed in the new-key field, if any.
  const std::optional<ShortcutKey>& PressedKey() const { return pressed_; }

 private:
  wxWindow* BuildCommandsPage();
  wxWindow* BuildKeyboardPage();
  void FillCommands();
  void FillKeys();
  void ShowPressedKey();
  void UpdateButtons();
  void OnNewKey(wxKeyEvent& event);
  void ApplyButtonOrder();
  void Assign();
  void RemoveSelectedKey();
  void ResetAll();
  void Changed();

  CustomizeHost host_;
  wxNotebook* pages_ = nullptr;
  wxRearrangeCtrl* buttons_ = nullptr;
  wxChoice* category_ = nullptr;
  wxListBox* commands_ = nullptr;
  wxListBox* keys_ = nullptr;
  wxTextCtrl* newKey_ = nullptr;
  wxTextCtrl* assignedTo_ = nullptr;
  wxButton* assign_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* resetAll_ = nullptr;
  std::optional<ShortcutKey> pressed_;
  // The "All Commands" category: every command of the menu once.
  ShortcutCategory all_;
};

}  // namespace lumavist::mainframe
