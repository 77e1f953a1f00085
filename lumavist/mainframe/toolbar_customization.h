// The main tool bar's customisation: the buttons shown and their order, kept in the profile
// only while they differ from the default; the Customize dialog; the overflow menu with
// "Add or Remove Buttons" and the reset. It reaches the frame through ToolBarHost only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/weakref.h>

#include "mainframe/command_table.h"
#include "mainframe/customize_dialog.h"

class wxMenu;
class wxWindow;

namespace lumavist {
struct AppContext;
}
namespace lumavist::ui {
class CMFCToolBarEx;
}

namespace lumavist::mainframe {

// What the customisation asks of the main frame.
class ToolBarHost {
 public:
  virtual ~ToolBarHost() = default;
  // The parent of the dialog and the message boxes.
  virtual wxWindow& Window() = 0;
  // The buttons changed: the placeholder buttons become combo boxes again.
  virtual void BuildToolBarControls() = 0;
  // The dialog's keyboard page: the menu's categories and the shortcuts with their change.
  virtual void FillShortcutPage(CustomizeHost& host) = 0;
};

class ToolBarCustomization {
 public:
  ToolBarCustomization(ToolBarHost& host, AppContext& context);

  // The bar was built: its order is the default, then the stored state is put on it.
  void LoadState(ui::CMFCToolBarEx& bar);
  // At the closing: only a customised bar is remembered; the default leaves nothing behind.
  void SaveState();
  // The buttons shown, in order (0 for a separator).
  void ApplyOrder(const std::vector<std::uint32_t>& order);
  const std::vector<std::uint32_t>& DefaultOrder() const { return defaultOrder_; }
  // Opens the Customize dialog (command 31174), or brings the open one to the front.
  void Customize();
  CMFCToolBarsCustomizeDialogEx* Dialog() const { return dialog_; }
  // "Reset Toolbar", after the user agreed.
  void ResetAsked();
  // The overflow menu: the buttons that do not fit, Customize, "Add or Remove Buttons"
  // (every default button, checked while shown) and the reset item.
  std::unique_ptr<wxMenu> OverflowMenu() const;
  // Shows or takes away a default button.
  void ToggleButton(std::uint32_t id);
  // The "Add or Remove Buttons" entries (one command per default button) into the frame's table.
  void AddCommands(CommandTable& table);

 private:
  ToolBarHost& host_;
  AppContext& context_;
  ui::CMFCToolBarEx* bar_ = nullptr;
  std::vector<std::uint32_t> defaultOrder_;
  wxWeakRef<CMFCToolBarsCustomizeDialogEx> dialog_;
};

}  // namespace lumavist::mainframe
