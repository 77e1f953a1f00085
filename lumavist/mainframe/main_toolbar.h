// The main tool bar's resources 128 (microscope) and 129 (astronomy): the buttons in
// order with their texts and images, and the tool-tip table the bar is loaded with.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/tool_bar.h"

namespace lumavist::mainframe {

// Button commands in order; 0 is a separator.
std::vector<std::int32_t> MainToolBarLayout(bool astronomy);
// The English text of a tool-bar command (as a menu item would show it).
wxString ToolCommandText(std::int32_t command);
// The resource: buttons with texts and images of `imageSize` pixels.
ui::ToolBarResource MainToolBarResource(bool astronomy, int imageSize);
// The tool-tip table (ended by id 0), built once per process; its 30844 row depends on
// the edition of the first call.
const ui::ToolTipKey* MainToolBarTips(bool astronomy);

}  // namespace lumavist::mainframe
