/*
 * Manages which buttons the main tool bar shows and in what order. LoadState has to run first,
 * since it supplies the bar and the default order that the other methods work from. Later changes,
 * whether from the dialog, a menu toggle or a reset, go through ApplyOrder. The menu built by
 * OverflowMenu and the commands registered by AddCommands are tied together by ids that encode a
 * place in the default order.
 */
#include "mainframe/toolbar_customization.h"

#include <algorithm>

#include <wx/menu.h>

#include "context/app_context.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/menu_resource.h"
#include "settings/profile.h"
#include "shell/command_ids.h"
#include "ui/message_box.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {

namespace {

// The "Add or Remove Buttons" items: one per default button, by its place in the order.
constexpr int kAddRemoveFirst = 32400, kAddRemoveLast = 32599;

constexpr const char* kToolBarSection = "MainToolBar";

}  // namespace

ToolBarCustomization::ToolBarCustomization(ToolBarHost& host, AppContext& context) : host_(host), context_(context) {}

void ToolBarCustomization::LoadState(ui::CMFCToolBarEx& bar) {
  bar_ = &bar;
  // Taken before the stored state goes on; otherwise a customised order would pass for the
  // default, and SaveState would delete it as unchanged.
  defaultOrder_ = bar_->ButtonOrder();
  bar_->LoadState(*context_.profile, kToolBarSection);
}

void ToolBarCustomization::SaveState() {
  // Outside the closing the bar keeps what is stored.
  if (!bar_ || !context_.profile || !context_.closing.suppressBarState) return;
  // Only a customised bar is remembered; the default leaves nothing behind.
  if (bar_->ButtonOrder() == defaultOrder_) context_.profile->DeleteValue(kToolBarSection, "Buttons");
  else bar_->SaveState(*context_.profile, kToolBarSection);
}

// The bar must be set. The controls are built after ShowButtons because they take the place of
// placeholder buttons in the new order.
void ToolBarCustomization::ApplyOrder(const std::vector<std::uint32_t>& order) {
  bar_->ShowButtons(order);
  host_.BuildToolBarControls();
}

void ToolBarCustomization::Customize() {
  // The weak reference turns null once the dialog is destroyed, so the next call builds a new one
  // from the bar's current order.
  if (dialog_) {
    dialog_->Show();
    dialog_->Raise();
    return;
  }
  CustomizeHost host;
  // Every button of the resource once (separators as often as the bar has them), the shown
  // ones first in their order.
  const std::vector<std::uint32_t> current = bar_->ButtonOrder();
  host.buttons = current;
  // Marks where the shown buttons end, before the hidden ones are appended. A bar of 5, 0, 7 with
  // resource buttons 5, 7, 9 gives 5, 0, 7, 9 and a count of 3.
  host.shownCount = current.size();
  for (const ui::ToolBarButton& b : bar_->Resource().buttons)
    if (b.id != 0 && std::find(host.buttons.begin(), host.buttons.end(), b.id) == host.buttons.end())
      host.buttons.push_back(b.id);
  host.buttonText = [](std::uint32_t id) { return ui::TipFromButtonText(ToolCommandText(FromWxId(static_cast<int>(id)))); };
  // Captures this object, which must therefore outlive the dialog's use of the callback.
  host.applyOrder = [this](const std::vector<std::uint32_t>& order) { ApplyOrder(order); };
  host_.FillShortcutPage(host);
  dialog_ = new CMFCToolBarsCustomizeDialogEx(&host_.Window(), std::move(host));
  dialog_->Show();
}

void ToolBarCustomization::ResetAsked() {
  const wxString ask = ui::UiText("ids_resetask");
  // Any answer but OK leaves the bar as it is.
  if (ui::ShowMessageBox(&host_.Window(), ask, wxOK | wxCANCEL | wxICON_EXCLAMATION, context_.names.application) != wxOK) return;
  ApplyOrder(defaultOrder_);
}

std::unique_ptr<wxMenu> ToolBarCustomization::OverflowMenu() const {
  auto menu = std::make_unique<wxMenu>();
  if (!bar_) return menu;
  // The buttons the bar has no room for, as the toolkit's own overflow lists them.
  bool hidden = false;
  for (std::size_t i = 0; i < bar_->GetToolCount(); ++i) {
    wxAuiToolBarItem* item = bar_->FindToolByIndex(static_cast<int>(i));
    // Separators and items holding a control, such as a combo box, are left out even when they do
    // not fit.
    if (!item || item->GetKind() == wxITEM_SEPARATOR || item->GetWindow() || bar_->GetToolFitsByIndex(static_cast<int>(i)))
      continue;
    menu->Append(item->GetId(), ui::TipFromButtonText(ToolCommandText(FromWxId(item->GetId()))));
    hidden = true;
  }
  if (hidden) menu->AppendSeparator();
  menu->Append(kCmdCustomizeToolbar, ui::UiText("ids_toolbarcustomize"));
  // A plain pointer, because AppendSubMenu below hands the submenu to the menu, which then deletes
  // it.
  auto* buttons = new wxMenu;
  const std::vector<std::uint32_t> shown = bar_->ButtonOrder();
  // The id counts places, separators included, so the commands can find the button again. A
  // default order of 11, 0, 12 gives entries 32400 and 32402. Places past the id range get no
  // entry.
  for (std::size_t i = 0; i < defaultOrder_.size() && kAddRemoveFirst + static_cast<int>(i) <= kAddRemoveLast; ++i) {
    const std::uint32_t id = defaultOrder_[i];
    if (id == 0) continue;
    wxString text = ui::TipFromButtonText(ToolCommandText(FromWxId(static_cast<int>(id))));
    if (text.empty()) text = wxString::Format("%u", id);
    wxMenuItem* entry = buttons->AppendCheckItem(kAddRemoveFirst + static_cast<int>(i), text);
    // A button that is off the bar has no tool to lend its bitmap, so its entry shows text alone.
    if (wxAuiToolBarItem* tool = bar_->FindTool(static_cast<int>(id)); tool && !tool->GetWindow())
      entry->SetBitmap(tool->GetBitmapBundle());
    entry->Check(std::find(shown.begin(), shown.end(), id) != shown.end());
  }
  buttons->AppendSeparator();
  buttons->Append(kCmdResetToolbar, ui::UiText("ids_toolbarreset"));
  menu->AppendSubMenu(buttons, ui::UiText("ids_addrbtn"));
  return menu;
}

void ToolBarCustomization::ToggleButton(std::uint32_t id) {
  if (!bar_) return;
  const std::vector<std::uint32_t> order = ToggleToolButton(bar_->ButtonOrder(), defaultOrder_, id);
  // An unchanged order is not applied, which spares rebuilding the controls.
  if (order != bar_->ButtonOrder()) ApplyOrder(order);
}

void ToolBarCustomization::AddCommands(CommandTable& table) {
  // The first function runs the command, the second reports its state. Both read the default order
  // when called, so the table may be filled before LoadState. The range is fixed and can exceed
  // the number of default buttons, hence the index checks.
  table.Add(kAddRemoveFirst, kAddRemoveLast, [this](int id) {
    const auto index = static_cast<std::size_t>(id - kAddRemoveFirst);
    if (index < defaultOrder_.size()) ToggleButton(defaultOrder_[index]);
  }, [this](int id) {
    const auto index = static_cast<std::size_t>(id - kAddRemoveFirst);
    if (index >= defaultOrder_.size() || !bar_) return CommandState{};
    const std::vector<std::uint32_t> shown = bar_->ButtonOrder();
    return CommandState{true, std::find(shown.begin(), shown.end(), defaultOrder_[index]) != shown.end()};
  });
}

}  // namespace lumavist::mainframe
