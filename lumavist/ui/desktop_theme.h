// The desktop toolkit's own light or dark variant, so that what the program does not draw
// itself (menu bar, menus, status bar, lists, scroll bars) follows the dark style.
#pragma once

namespace lumavist::ui {

// Asks the toolkit for its dark (or light) variant; false when the toolkit offers no such
// setting. The toolkit restyles the open windows itself.
bool PreferDarkDesktopTheme(bool dark);

}  // namespace lumavist::ui
