/*
 * Holds the fixed page tables of the two editions and the arithmetic that sizes the navigation
 * list. The page order, the start page and the titles to measure all follow from the same
 * astronomy flag, so a caller must pass the same value throughout. Nothing here keeps state or
 * touches a window; text widths and heights come in as numbers.
 */
#include "preferences/sheet_layout.h"

#include <algorithm>
#include <array>

namespace lumavist::preferences {
namespace {

// The position in this table is the index StartPage returns: Grid is 5 and Misc 8 here, 4 and 7 in
// the microscope table. Moving an entry moves the start page with it.
constexpr std::array kAstronomyPages = {PageKind::Record,     PageKind::BatchRecord, PageKind::Autoastro,
                                        PageKind::FileFormat, PageKind::Target,      PageKind::Grid,
                                        PageKind::MarkerText, PageKind::Metadata,    PageKind::Misc};
constexpr std::array kMicroscopePages = {PageKind::QuickSave, PageKind::QuickRecord, PageKind::FileFormat,
                                         PageKind::Report,    PageKind::Grid,        PageKind::Capture,
                                         PageKind::Metadata,  PageKind::Misc};
// Target and Metadata are left out here, and Metadata below, so their titles do not widen the
// list.
constexpr std::array kAstronomyMeasured = {PageKind::Record, PageKind::BatchRecord, PageKind::Autoastro,
                                           PageKind::FileFormat, PageKind::Grid, PageKind::MarkerText,
                                           PageKind::Misc};
constexpr std::array kMicroscopeMeasured = {PageKind::QuickSave, PageKind::QuickRecord, PageKind::FileFormat,
                                            PageKind::Grid,      PageKind::Capture,     PageKind::Misc,
                                            PageKind::Report};

// A page that is not in the table gives 0, so the sheet falls back to its first page.
int IndexOf(std::span<const PageKind> pages, PageKind kind) {
  const auto it = std::find(pages.begin(), pages.end(), kind);
  return it == pages.end() ? 0 : static_cast<int>(it - pages.begin());
}

}  // namespace

std::string_view PageTitleKey(PageKind kind) {
  switch (kind) {
    case PageKind::Misc: return "ids_misc";
    case PageKind::QuickSave: return "ids_quicksave";
    case PageKind::QuickRecord: return "ids_quickrecord";
    case PageKind::Record: return "ids_record";
    case PageKind::Autoastro: return "ids_autocapture";
    case PageKind::BatchRecord: return "ids_batchrecord";
    case PageKind::FileFormat: return "ids_file";
    case PageKind::Grid: return "ids_grids";
    case PageKind::MarkerText: return "ids_video";
    case PageKind::Capture: return "ids_capture";
    case PageKind::Target: return "ids_target";
    case PageKind::Metadata: return "ids_meta";
    case PageKind::Report: return "ids_report";
  }
  return "";
}

// The spans view constant arrays that last for the whole run, so callers may keep them.
std::span<const PageKind> SheetPages(bool astronomy) {
  if (astronomy) return kAstronomyPages;
  return kMicroscopePages;
}

int StartPage(SheetCaller caller, bool astronomy) {
  switch (caller) {
    case SheetCaller::PreferencesCommand: return 0;
    case SheetCaller::SettingsCommand: return IndexOf(SheetPages(astronomy), PageKind::Grid);
    case SheetCaller::CameraPaneSettings: return IndexOf(SheetPages(astronomy), PageKind::Misc);
  }
  return 0;
}

std::span<const PageKind> MeasuredPages(bool astronomy) {
  if (astronomy) return kAstronomyMeasured;
  return kMicroscopeMeasured;
}

// Titles of 50 and 90 at 144 dpi give 90 + 12 + 20 = 122. Without titles at 96 dpi it is 64 + 8 +
// 20 = 92.
int NavigationWidth(const std::vector<int>& titleWidths, int dpi) {
  int widest = 64;
  for (const int w : titleWidths) widest = std::max(widest, w);
  // MulDiv rounding of 8 logical pixels.
  const int scaled = dpi > 0 ? (8 * dpi + 48) / 96 : 8;
  return widest + scaled + 20;
}

// Nine pages with text 16 high need 9 * 28 = 252, so a list of 200 grows by 52 and one of 252
// stays.
int NavigationGrowth(int pageCount, int textHeight, int listClientHeight) {
  const int needed = pageCount * (textHeight + 12);
  return listClientHeight >= needed ? 0 : needed - listClientHeight;
}

}  // namespace lumavist::preferences
