/*
 * Keeps what the picture views share: metrics scaled by DPI, the list of views and a counting list
 * made on demand. The view list holds plain pointers that are not deleted here, so ForgetView must
 * run before a view goes away.
 */
#include "services/image_view.h"

#include <algorithm>
#include <memory>

#include "settings/dpi.h"

namespace lumavist::services {
namespace {

// 96 dpi is 100 percent: at 144 dpi a size of 10 becomes 15.
std::int32_t Scale(std::int32_t value, std::int32_t dpi) { return settings::MulDiv(value, dpi, 96); }

std::unique_ptr<std::vector<ViewCountingEntry>>& CountingListSlot() {
  static std::unique_ptr<std::vector<ViewCountingEntry>> list;
  return list;
}

}  // namespace

void ViewMetrics::ScaleForDpi(std::int32_t dpi) {
  if (dpi <= 0) return;
  // Scales from the constants, not the current fields, so repeated calls do not add up.
  rulerThickness = Scale(kRulerThickness, dpi);
  labelOffset = Scale(kLabelOffset, dpi);
  seekBarHeight = Scale(kSeekBarHeight, dpi);
  lineEndSize = Scale(kLineEndSize, dpi);
  handleSize = Scale(kHandleSize, dpi);
}

ViewMetrics& AppViewMetrics() {
  static ViewMetrics metrics;
  return metrics;
}

bool D2DStartup() { return false; }
void D2DShutdown() {}

std::vector<ScopeView*>& ViewList() {
  static std::vector<ScopeView*> views;
  return views;
}

void ForgetView(ScopeView* view) {
  auto& views = ViewList();
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

ScopeView* FindViewByPath(const wxString& path) {
  // Without this an empty path would match the first view that has no path.
  if (path.empty()) return nullptr;
  for (ScopeView* view : ViewList()) {
    if (view->Path().IsSameAs(path, false)) return view;
  }
  return nullptr;
}

// Creates the list if needed, so ViewCountingListExists answers true after any call.
std::vector<ViewCountingEntry>& ViewCountingList() {
  auto& slot = CountingListSlot();
  if (!slot) slot = std::make_unique<std::vector<ViewCountingEntry>>();
  return *slot;
}

void CreateViewCountingList() {
  if (!CountingListSlot()) CountingListSlot() = std::make_unique<std::vector<ViewCountingEntry>>();
}

bool ViewCountingListExists() { return CountingListSlot() != nullptr; }

void AddUndoEntryHook(ScopeView*, const wxString&) {}
void RestoreUndoImage(ScopeView*) {}
void DropNewestUndoEntry(ScopeView*) {}

}  // namespace lumavist::services
