// The main tool bar's resources 128 (microscope) and 129 (astronomy): the buttons in
// order with their texts and images, and the tool-tip table the bar is loaded with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/tool_bar.h"

namespace lumavist::mainframe {

// The main tool bar's window id.
inline constexpr int kMainToolBarId = 128;

// Button commands in order; 0 is a separator.
std::vector<std::int32_t> MainToolBarLayout(bool astronomy);
// The English text of a tool-bar command (as a menu item would show it).
wxString ToolCommandText(std::int32_t command);
// Buttons that choose a tool or a mode of the view (the mouse modes, the measuring tools
// and their groups, the reticles, grey calibration): they stay pressed while theirs is on.
bool IsToolChoiceButton(std::int32_t command);
// The resource: buttons with texts and images of `imageSize` pixels.
ui::ToolBarResource MainToolBarResource(bool astronomy, int imageSize);
// The tool-tip table (ended by id 0), built once per process; its 30844 row depends on
// the edition of the first call.
const ui::ToolTipKey* MainToolBarTips(bool astronomy);

// A button that opens a menu (its drop-down resource, `ToolBarDropDownMenu`) and the key of
// its text.
struct ToolMenuButton {
  std::int32_t command;
  int menu;
  const char* textKey;
};
// The edition's menu buttons, in the order they are made.
std::span<const ToolMenuButton> MainToolBarMenuButtons(bool astronomy);
// The menu resource of one of the edition's menu buttons.
std::optional<int> MenuOfToolButton(std::int32_t command, bool astronomy);

// "Add or Remove Buttons": the bar's order with button `id` taken away when it is shown,
// else put back where the default order has it (after the nearest earlier default button
// that is shown, or first). Separators stay where they are.
std::vector<std::uint32_t> ToggleToolButton(const std::vector<std::uint32_t>& order,
                                            const std::vector<std::uint32_t>& defaultOrder, std::uint32_t id);

inline constexpr std::int32_t kCmdGoToFolder = 31457;
// Go To Folder while a live window records opens the record folder at once, while its
// time-lapse runs the time-lapse folder; otherwise (nothing: 0) the button's menu opens.
std::int32_t GoToFolderCommand(bool recording, bool timeLapseRunning);

}  // namespace lumavist::mainframe
