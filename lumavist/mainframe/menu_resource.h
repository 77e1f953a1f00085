// Menus as data: the main menus 128 (microscope) and 129 (astronomy), the status-pane
// context menus, the edits the frame makes to its main menu at creation, and the step
// that turns a menu into wx menus. Texts are the English resource texts ("\t" starts an
// accelerator); the program's command ids are kept, wx ids come from ToWxId.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

class wxMenu;
class wxMenuBar;

namespace lumavist::mainframe {

struct MenuNode {
  enum class Kind { Item, Separator, Popup };
  Kind kind = Kind::Item;
  wxString text;
  std::int32_t command = 0;
  std::vector<MenuNode> children;  // Popup only
  bool check = false;    // a check item
  bool checked = false;

  static MenuNode Item(std::int32_t command, const wxString& text) { return {Kind::Item, text, command, {}}; }
  static MenuNode CheckItem(std::int32_t command, const wxString& text, bool checked) {
    return {Kind::Item, text, command, {}, true, checked};
  }
  static MenuNode Separator() { return {Kind::Separator, {}, 0, {}}; }
  static MenuNode Popup(const wxString& text, std::vector<MenuNode> children) {
    return {Kind::Popup, text, 0, std::move(children)};
  }
};

// A menu resource: its top-level entries (pop-ups, or plain items).
using MenuResource = std::vector<MenuNode>;

inline constexpr int kMainMenuMicroscope = 128;
inline constexpr int kMainMenuAstronomy = 129;
inline constexpr int kMenuFileCommands = 346;
inline constexpr int kMenuZoomSteps = 345;
inline constexpr int kMenuUnitsAndGrids = 221;

MenuResource MainMenuResource(bool astronomy);
// The context menus the status panes open; empty for an unknown id.
MenuResource ContextMenuResource(int id);

// The drop-down menus of the main tool bar's menu buttons (the measurement groups, the
// custom objects and Go To Folder), by resource id; empty for an unknown id. The custom
// objects' menu holds one placeholder item that the frame fills when it opens.
inline constexpr int kMenuCircleGroup = 196, kMenuAnnulusGroup = 1640, kMenuTwoCirclesGroup = 383,
                     kMenuVerticalGroup = 197, kMenuAngleGroup = 475, kMenuCustomObjects = 201,
                     kMenuEllipseGroup = 1688, kMenuRectangleGroup = 1692, kMenuParallelGroup = 1709,
                     kMenuPolygonGroup = 1712, kMenuCurveGroup = 1534, kMenuGoToFolder = 506;
std::vector<MenuNode> ToolBarDropDownMenu(int id);

// The right-click menu of the bars (menus 416 and 370): the pane toggles of the View menu, a
// separator and "&Customize Toolbar..."; on the main tool bar also a separator and the reset
// item (`resetText`); on any other bar without the customise item.
std::vector<MenuNode> BarsContextMenu(bool astronomy, bool mainToolBar, const wxString& resetText);

// The first item with `command` in the tree, or null.
const MenuNode* FindCommand(const MenuResource& menu, std::int32_t command);
MenuNode* FindCommand(MenuResource& menu, std::int32_t command);
// Removes every item with `command` from the tree; true when one was removed.
bool RemoveCommand(std::vector<MenuNode>& nodes, std::int32_t command);

// Translates every text with `translate` (given the text without its accelerator); the
// accelerator part is kept.
void TranslateMenu(MenuResource& menu, const std::function<wxString(const wxString&)>& translate);

// One extra program of the edition file as the Setup menu shows it.
struct ExtraProgramItem {
  wxString title;  // in the current language, else English, else the file's name
};

struct MainMenuEdits {
  bool helpAvailable = true;
  bool astronomy = false;
  std::vector<ExtraProgramItem> extras;  // microscope edition only
  bool nose = false;                     // the edition's `nose` switch
};

// The edits of the frame's creation, on a translated menu:
// - no help file: the last top-level pop-up loses "&Help Contents"; the last entry is
//   replaced by a plain item with the text of "&About" without its trailing dots, carrying
//   the About command;
// - microscope edition: extra programs appended to the fifth top-level pop-up after a
//   separator (commands 30700 + index, at most 10), and with `nose` on "&Nosepieces..."
//   taken out of the third-last top-level pop-up.
void ApplyMainMenuEdits(MenuResource& menu, const MainMenuEdits& edits);

// The text of an About item as a menu entry: at most 255 characters, trailing dots gone.
wxString AboutEntryText(const wxString& aboutText);

// The context menu of a document tab: menu 314 for a scope window, else 315. With tab
// groups the group items the `allowed` mask does not permit are removed (bit 2 new
// horizontal group, 1 new vertical group, 8 move to the next group, 4 move to the
// previous one); without tab groups all four go, with the separator before them.
inline constexpr std::uint32_t kTabAllowNewVertical = 1, kTabAllowNewHorizontal = 2, kTabAllowMovePrevious = 4,
                               kTabAllowMoveNext = 8;
std::vector<MenuNode> TabContextMenu(bool scopeWindow, bool tabGroups, std::uint32_t allowed);

// wx menus. A plain top-level item becomes a pop-up holding that one item.
std::unique_ptr<wxMenu> BuildWxMenu(const std::vector<MenuNode>& nodes);
std::unique_ptr<wxMenuBar> BuildWxMenuBar(const MenuResource& menu);

}  // namespace lumavist::mainframe
