// The preferences sheet's rules without windows: the pages of each edition in order, the
// page each caller opens, and the navigation list's width and height.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace lumavist::preferences {

enum class PageKind {
  Misc,
  QuickSave,
  QuickRecord,
  Record,
  Autoastro,
  BatchRecord,
  FileFormat,
  Grid,
  MarkerText,
  Capture,
  Target,
  Metadata,
  Report,
};

// Title key of a page.
std::string_view PageTitleKey(PageKind kind);

// The pages added to the sheet, in order.
std::span<const PageKind> SheetPages(bool astronomy);

// Who opens the sheet.
enum class SheetCaller { PreferencesCommand, SettingsCommand, CameraPaneSettings };
inline constexpr std::int32_t kCmdPreferences = 31107;
inline constexpr std::int32_t kCmdSettings = 30978;
inline constexpr std::int32_t kCmdCameraPaneSettings = 30242;
// Index of the page shown first: 0; the grids page; the miscellaneous page.
int StartPage(SheetCaller caller, bool astronomy);

// The seven page titles whose width decides the list's width.
std::span<const PageKind> MeasuredPages(bool astronomy);
// Widest measured title (at least 64) plus 8 logical pixels at `dpi`, plus 20.
int NavigationWidth(const std::vector<int>& titleWidths, int dpi);
// How much taller the list must grow: pages * (text height + 12) beyond the list's client
// height, or 0 when it is tall enough.
int NavigationGrowth(int pageCount, int textHeight, int listClientHeight);

// The button ids that move down with the growth, and the page area that grows.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdApply = 0x3021, kIdHelp = 9, kIdPageArea = 0x3020;

}  // namespace lumavist::preferences
