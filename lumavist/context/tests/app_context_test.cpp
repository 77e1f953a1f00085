// Two application contexts in one process share no state: what one run changes in its
// settings, shared tables, views, units, metrics, measurement, capture, composition and
// processing state is not seen by the other.
#include "context/app_context.h"

#include <gtest/gtest.h>

namespace lumavist {
namespace {

// A stand-alone view with a fixed path that ignores activation and never asks to be saved, which
// is all the view list needs for the path lookups below.
class OneView final : public view::ScopeView {
 public:
  wxString Path() const override { return "/data/a.png"; }
  void ActivateFrame() override {}
  bool NeedsSaving() const override { return false; }
};

// Both contexts are alive before anything is written, so a value that a kept in a static or global
// would show in the reads of b below.
TEST(AppContext, TwoContextsShareNoState) {
  AppContext a;
  AppContext b;
  OneView shown;

  a.startup.dpiX = 144;
  a.startup.targets.push_back("Moon");
  a.settings.centigrade = false;
  a.settings.maxRecentFiles = 9;
  a.shared.toolTips.Add(30001, "Open");
  a.shared.thumbnails.ScaleForDpi(192);
  a.view.metrics.ScaleForDpi(192);
  a.view.views.Add(&shown);
  a.view.countingList.emplace();
  a.measure.units.current = 3;
  a.measure.lengthDecimals = 5;
  // With a pointer the call sets the style. The checks below pass null and expect the style in
  // force: 0 for b, and 1 for a from this call.
  const std::int32_t hairCross = 1;
  a.measure.ExchangeCursorStyle(&hairCross);
  a.measure.magnifications.current = 2;
  a.view.gridPresets.Add(L"fine", {{1, 10, 0}});
  a.noseList.current = 4;
  a.browser.sortBy = 2;
  a.capture.markers.Open("Varnoth", "Lumavist");
  // A null entry is enough, as only the queue's count is looked at afterwards.
  ASSERT_TRUE(a.capture.saveQueue.Push(nullptr));
  a.compose.edf.Start();
  a.compose.mosaicTarget.message = 1141;
  a.processing.library.Start(&processing::QuexAlloc);
  a.processing.imageHooks.restoreUndoImage = [](view::ScopeView*) {};
  a.imageFiles.options.Open("Varnoth", "Lumavist");

  EXPECT_EQ(b.startup.dpiX, 96);
  EXPECT_TRUE(b.startup.targets.empty());
  EXPECT_TRUE(b.settings.centigrade);
  // Checked only against the 9 written to a, so this test does not fix the default itself.
  EXPECT_NE(b.settings.maxRecentFiles, 9);
  EXPECT_EQ(b.shared.toolTips.size(), 0u);
  EXPECT_EQ(b.shared.thumbnails.largeCellWidth, 112);
  EXPECT_EQ(b.view.metrics.rulerThickness, view::ViewMetrics::kRulerThickness);
  EXPECT_TRUE(b.view.views.All().empty());
  EXPECT_EQ(b.view.views.FindByPath("/data/a.png"), nullptr);
  // The view was added as /data/a.png, so this also shows that the lookup ignores case. The line
  // before it asks b with the exact spelling and still finds nothing.
  EXPECT_EQ(a.view.views.FindByPath("/DATA/A.PNG"), &shown);
  EXPECT_FALSE(b.view.countingList.has_value());
  EXPECT_EQ(b.measure.units.current, 0);
  EXPECT_EQ(b.measure.lengthDecimals, 2);
  EXPECT_EQ(b.measure.ExchangeCursorStyle(nullptr), 0);
  EXPECT_EQ(a.measure.ExchangeCursorStyle(nullptr), 1);
  EXPECT_EQ(b.measure.magnifications.current, -1);
  EXPECT_EQ(b.view.gridPresets.Size(), 0u);
  EXPECT_EQ(b.noseList.current, -1);
  EXPECT_EQ(b.browser.sortBy, 0);
  // Where a is read as well, the check proves that the change took effect; otherwise an untouched
  // b would prove little.
  EXPECT_TRUE(a.capture.markers.IsOpen());
  EXPECT_FALSE(b.capture.markers.IsOpen());
  EXPECT_EQ(a.capture.saveQueue.Count(), 1u);
  EXPECT_EQ(b.capture.saveQueue.Count(), 0u);
  EXPECT_EQ(b.capture.liveFrame.Get(), nullptr);
  EXPECT_TRUE(a.compose.edf.Running());
  EXPECT_FALSE(b.compose.edf.Running());
  EXPECT_EQ(b.compose.mosaicTarget.message, 0u);
  EXPECT_TRUE(a.processing.library.Started());
  EXPECT_FALSE(b.processing.library.Started());
  EXPECT_FALSE(b.processing.imageHooks.restoreUndoImage);
  EXPECT_TRUE(a.imageFiles.options.IsOpen());
  EXPECT_FALSE(b.imageFiles.options.IsOpen());
  EXPECT_EQ(b.mainFrame, nullptr);

  // The shared window-message numbers are the process's, as the system gives them.
  EXPECT_EQ(a.shared.msgPropertyEditDlg, b.shared.msgPropertyEditDlg);
}

}  // namespace
}  // namespace lumavist
