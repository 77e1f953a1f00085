// The main frame's status layouts: which panes each kind of child window gets, how wide
// they are on this screen, how the layout messages switch among them, and the small
// rules of the stitch-quality icon, the countdown progress, the double-click commands
// and the pane context menus. No window code: status_bar.h shows the result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "platform/wintypes.h"

namespace lumavist::mainframe {

enum class StatusLayout : int { Idle = 0, Image, Live, Browse, Thumbnail, Stitch, FocusStacking, Compare, Database };

// Messages of the status bar.
inline constexpr UINT kMsgLiveStatusLayout = 1132;
inline constexpr UINT kMsgBrowseStatusLayout = 1133;
inline constexpr UINT kMsgImageStatusLayout = 1134;
inline constexpr UINT kMsgThumbnailStatusLayout = 1161;
inline constexpr UINT kMsgStitchStatusLayout = 1162;
inline constexpr UINT kMsgEdfStatusLayout = 1163;
inline constexpr UINT kMsgCompareStatusLayout = 1166;
inline constexpr UINT kMsgDatabaseStatusLayout = 1167;
inline constexpr UINT kMsgRefreshCommandUI = 1145;
inline constexpr UINT kMsgStatusPaneMenu = 1324;

// The layout a layout message asks for; nothing for other messages.
std::optional<StatusLayout> LayoutOfMessage(UINT message);

// Pane ids.
enum StatusPane : int {
  kPaneName = 122,
  kPaneLiveState = 140,
  kPaneCountdown = 31263,
  kPaneFrameInfo = 173,
  kPanePictureSize = 147,
  kPaneMagnification = 31262,
  kPaneLengthUnit = 31259,
  kPaneTemperature = 31260,
  kPaneFileName = 149,
  kPaneImageSize = 154,
  kPaneImageInfo = 283,
  kPaneZoom = 152,
  kPaneSelection = 156,
  kPaneCursor = 179,
  kPaneFramePosition = 159,
  kPaneResolution = 158,
  kPaneBrowseName = 141,
  kPaneBrowseSize = 144,
  kPaneBrowseSelection = 142,
  kPaneThumbnail = 169,
  kPaneStitchQuality = 151,
  kPaneDatabaseA = 566,
  kPaneDatabaseB = 563,
  kPaneRotateMove = 31261,
};

// Icon resources of the panes.
inline constexpr int kIconApplication = 101;
inline constexpr int kIconZoom = 348;
inline constexpr int kIconCalibration = 222;
inline constexpr int kIconTemperature = 198;
inline constexpr int kIconBrowse = 408;
inline constexpr int kIconStitchGood = 176;
inline constexpr int kIconStitchFair = 177;
inline constexpr int kIconStitchPoor = 178;

// One pane of a built layout.
struct StatusPaneSpec {
  int id = 0;
  int width = 0;           // pixels
  bool stretch = false;    // takes the room left over
  int icon = 0;            // icon resource, 0 for none
  bool clearText = false;  // its text is emptied when the layout is built
  const char* textKey = nullptr;  // translated text put into the pane when built
  friend bool operator==(const StatusPaneSpec&, const StatusPaneSpec&) = default;
};

// A pane of a proportional template: id, base width and icon.
struct StatusTemplatePane {
  int id;
  std::uint32_t base;
  int icon;
};
// The image (1) and live (2) templates of an edition; empty for other layouts.
std::span<const StatusTemplatePane> ProportionalTemplate(StatusLayout layout, bool astronomy);

// What sizing needs of the screen, the translation and the tables.
struct StatusSizing {
  std::uint32_t maximizedWidth = 0;                       // cx: width of a maximized window
  std::int32_t dpi = 96;
  std::function<int(const wxString&)> textWidth;           // extent in the status bar's font
  std::function<wxString(std::string_view)> text;          // translation of a key
  bool celsius = true;                                     // Settings/Centigrade
  bool liveTemperature = false;  // the active live camera can report its temperature
  std::vector<wxString> unitNames;                         // names of the defined units 1.. in order
  struct Magnification {
    wxString name;
    double value = 0;
  };
  std::vector<Magnification> magnifications;               // all entries of the table
};

// Width of the widest unit text "%s 1/1000000000" (the units and the pixel text).
int UnitTextWidth(const StatusSizing& sizing);

// The panes of a layout, sized for the screen.
std::vector<StatusPaneSpec> BuildStatusLayout(StatusLayout layout, bool astronomy, const StatusSizing& sizing);

// What a layout message makes the frame do.
struct StatusLayoutAction {
  bool build = false;    // set the layout and build its panes
  bool repaint = false;  // repaint the status bar
  bool recalc = false;   // lay the docking panes out again
  friend bool operator==(const StatusLayoutAction&, const StatusLayoutAction&) = default;
};

// The current layout and the lock CreateChildFrame sets while a child is being created.
class StatusLayoutState {
 public:
  StatusLayout Layout() const { return layout_; }
  bool Locked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }

  // A layout message (1132, 1133, 1134, 1161, 1162, 1163, 1166, 1167) with its wParam.
  // When the action builds, the state already holds the new layout.
  StatusLayoutAction OnLayoutMessage(UINT message, WPARAM wParam);
  // 1325, a child window was destroyed: with no active child the idle layout returns.
  StatusLayoutAction OnChildClosed(bool childActive);

 private:
  StatusLayout layout_ = StatusLayout::Idle;
  bool locked_ = false;
};

// The stitch-quality icon of pane 151 (layout 5 only).
class StitchStateIcon {
 public:
  struct Change {
    bool changed = false;
    int icon = 0;  // 0: the pane loses its icon and its text
  };
  // Icon of a stitch state: 1 -> 176, 2 -> 178, 3 -> 177, 4 -> 178, others none.
  static int IconOf(std::int32_t state);
  Change Set(std::int32_t state);
  int Current() const { return current_; }
  void Forget() { current_ = 0; }

 private:
  int current_ = 0;
};

// The countdown pane's progress bar (pane 31263, layout 2).
struct ProgressPane {
  bool on = false;
  int range = 0;
  int position = 0;
  wxString text;
};
// SetStatusProgress: show > 0 turns the bar on (range 100) and sets the position; show < 0
// with the bar off changes the text only; anything else turns the bar off. The text is
// always set.
void ApplyStatusProgress(ProgressPane& pane, const wxString& text, std::int32_t show, std::int32_t position);

// The command a double-click on a pane posts (two for 31261), empty for other panes.
std::vector<std::int32_t> DoubleClickCommands(int paneId);
// The menu resource a right-click on a pane opens, 0 for none.
int PaneContextMenu(int paneId);

// lParam of 1324: x in the low 16 bits, y in the high 16 bits, both unsigned.
LPARAM PackPanePoint(int x, int y);
void UnpackPanePoint(LPARAM lParam, int& x, int& y);

}  // namespace lumavist::mainframe
