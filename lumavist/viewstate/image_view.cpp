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

ScopeView* OpenViews::FindByPath(const wxString& path) const {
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
