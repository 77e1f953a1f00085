/*
 * Scales the views' drawing lengths, looks views up by path and passes view changes to registered
 * watchers. Add gives out the id that Remove takes, and Notify works from a copy of the ids so
 * that the watcher list may change during the calls.
 */
#include "viewstate/image_view.h"

#include <algorithm>

#include <wx/graphics.h>

#include "settings/mul_div.h"

namespace lumavist::view {
namespace {

std::int32_t Scale(std::int32_t value, std::int32_t dpi) { return settings::MulDiv(value, dpi, 96); }

}  // namespace

void ViewMetrics::ScaleForDpi(std::int32_t dpi) {
  if (dpi <= 0) return;
  // Starts from the 96 DPI constants, not the current fields, so a second call does not scale
  // twice; at 144 DPI, 20 becomes 30.
  rulerThickness = Scale(kRulerThickness, dpi);
  labelOffset = Scale(kLabelOffset, dpi);
  seekBarHeight = Scale(kSeekBarHeight, dpi);
  lineEndSize = Scale(kLineEndSize, dpi);
  handleSize = Scale(kHandleSize, dpi);
  handleDrawSize = Scale(kHandleDrawSize, dpi);
  dpiScale = dpi / 96.0;
}

bool D2DStartup() { return wxGraphicsRenderer::GetDefaultRenderer() != nullptr; }
void D2DShutdown() {}

void OpenViews::Forget(ScopeView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }

std::uint64_t ViewWatchers::Add(Watcher watcher) {
  watchers_.emplace_back(++next_, std::move(watcher));
  return next_;
}

void ViewWatchers::Remove(std::uint64_t id) {
  std::erase_if(watchers_, [id](const auto& w) { return w.first == id; });
}

void ViewWatchers::Notify(ScopeView* view, bool gone) const {
  std::vector<std::uint64_t> ids;
  for (const auto& w : watchers_) ids.push_back(w.first);
  for (std::uint64_t id : ids) {
    // Looked up again: an earlier watcher may have removed this one.
    const auto it = std::find_if(watchers_.begin(), watchers_.end(), [id](const auto& w) { return w.first == id; });
    if (it == watchers_.end()) continue;
    // A copy, because a watcher that removes itself destroys the stored function while it is still
    // running.
    const Watcher call = it->second;
    call(view, gone);
  }
}

ScopeView* OpenViews::FindByPath(const wxString& path) const {
  // Without this an empty path would match a view whose own path is empty.
  if (path.empty()) return nullptr;
  for (ScopeView* view : views_) {
    if (view->Path().IsSameAs(path, false)) return view;
  }
  return nullptr;
}

void AddUndoEntryHook(ScopeView*, const wxString&) {}
void RestoreUndoImage(ScopeView*) {}
void DropNewestUndoEntry(ScopeView*) {}

}  // namespace lumavist::view
