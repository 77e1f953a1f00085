// The Range and Binary dialogs as a user meets them: markers dragged in the histogram
// editor and levels typed preview on the image (values worked out by hand), OK records one
// undo step, Invert previews without changing what OK applies, and the editor's drawing.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "kernel_fixtures.h"
#include "processing/level_dialogs.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "undo_history_fixture.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

// The pointer x that gives `level` in the editor.
int XForLevel(const PlotRect& plot, int level) {
  for (int x = plot.left; x <= plot.right + 1; ++x)
    if (LevelAtX(plot, x) == level) return x;
  return plot.right + 1;
}

void Drag(LevelEditorPanel& editor, int fromLevel, int toLevel) {
  const PlotRect plot = editor.Plot();
  const int y = (plot.top + plot.bottom) / 2;
  ASSERT_TRUE(editor.PressAt(LevelToX(plot, fromLevel), y));
  editor.DragTo(XForLevel(plot, toLevel), y);
  editor.ReleaseAt();
}

std::uint8_t GreyAt(const PackedDib& image, int x) { return ColourAt(image, x, 0)[0]; }

class LevelDialogs : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "host"); }
  void TearDown() override { frame_->Destroy(); }
  PreviewTarget Target() {
    return {&image_, {}, [this] { ++redraws_; }};
  }
  wxFrame* frame_ = nullptr;
  PackedDib image_ = GreyImage(4, 1, {10, 60, 120, 200});
  int redraws_ = 0;
};

TEST_F(LevelDialogs, RangeMarkersPreviewAndOkRecordsOneStep) {
  undo::UndoHistories histories;
  int key = 0;
  const auto owner = reinterpret_cast<undo::UndoOwner>(&key);
  undotest::OpenIntoHistory(histories, owner, image_, "r.bmp");
  CommandTarget target{histories, owner, image_, {}, {}, {}};
  ASSERT_TRUE(RunPreviewCommand(target, kCmdRange, [this] { ++redraws_; }, [&](PreviewSession& session) {
    LevelDialog dialog(frame_, session);
    EXPECT_EQ(dialog.GetTitle(), "Range");
    EXPECT_EQ(dialog.LevelText(0), "0");
    EXPECT_EQ(dialog.LevelText(1), "255");
    Drag(dialog.Editor(), 0, 60);
    // (120 - 60) * 255 / 195 = 78.46
    EXPECT_EQ(GreyAt(image_, 2), 78);
    EXPECT_EQ(redraws_, 1);
    Drag(dialog.Editor(), 255, 200);
    // (120 - 60) * 255 / 140 = 109.29; below 60 black, 200 and above white.
    EXPECT_EQ(GreyAt(image_, 0), 0);
    EXPECT_EQ(GreyAt(image_, 1), 0);
    EXPECT_EQ(GreyAt(image_, 2), 109);
    EXPECT_EQ(GreyAt(image_, 3), 255);
    EXPECT_EQ(dialog.LevelText(0), "60");
    EXPECT_EQ(dialog.LevelText(1), "200");
    // 300 never reaches the levels: the previous text comes back, nothing is previewed.
    const int redraws = redraws_;
    dialog.TypeLevel(0, "300");
    EXPECT_EQ(dialog.LevelText(0), "60");
    EXPECT_EQ(redraws_, redraws);
    // Invert shows the unprocessed picture inverted; OK still applies the range to it.
    dialog.PressInvert();
    EXPECT_EQ(GreyAt(image_, 0), 245);
    EXPECT_EQ(GreyAt(image_, 3), 55);
    return true;
  }));
  EXPECT_EQ(GreyAt(image_, 0), 0);
  EXPECT_EQ(GreyAt(image_, 2), 109);
  EXPECT_EQ(GreyAt(image_, 3), 255);
  const auto& entries = histories.FindUndoList(owner)->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, ui::UiText("ids_pdrange") + ": 60 200");
  histories.UndoStep();
  EXPECT_EQ(GreyAt(image_, 2), 120);
}

TEST_F(LevelDialogs, RangeTypedLevelsSwapAndResetOnlyOnChange) {
  PreviewSession session(*FindPreviewSpec(kCmdRange), Target());
  LevelDialog dialog(frame_, session);
  EXPECT_TRUE(dialog.HasButton("Best Fit"));
  EXPECT_TRUE(dialog.HasButton("Invert"));
  dialog.TypeLevel(1, "100");
  EXPECT_EQ(session.values(), (PreviewValues{0, 100}));
  // 120 * 255 / 100 is above the top: white; 60 * 255 / 100 = 153.
  EXPECT_EQ(GreyAt(image_, 1), 153);
  EXPECT_EQ(GreyAt(image_, 2), 255);
  dialog.TypeLevel(0, "150");
  EXPECT_EQ(session.values(), (PreviewValues{100, 150}));
  EXPECT_EQ(dialog.LevelText(0), "100");
  EXPECT_EQ(dialog.LevelText(1), "150");
  // (120 - 100) * 255 / 50 = 102
  EXPECT_EQ(GreyAt(image_, 2), 102);
  dialog.PressReset();
  EXPECT_EQ(session.values(), (PreviewValues{0, 255}));
  EXPECT_EQ(GreyAt(image_, 2), 120);
  const int redraws = redraws_;
  dialog.PressReset();
  EXPECT_EQ(redraws_, redraws);
}

TEST_F(LevelDialogs, BinaryOpensOnItsLevelAndStopsAtTheEnds) {
  PreviewSession session(*FindPreviewSpec(kCmdBinary), Target());
  const int fit = DibBestFitThreshold(image_);
  LevelDialog dialog(frame_, session);
  EXPECT_EQ(dialog.GetTitle(), "Binary");
  EXPECT_FALSE(dialog.HasButton("Invert"));
  EXPECT_EQ(dialog.LevelText(0), wxString::Format("%d", fit));
  EXPECT_EQ(image_.Header().biBitCount, 1);
  EXPECT_EQ(redraws_, 1);
  // The same level again previews nothing; 256 brings the text back.
  dialog.TypeLevel(0, wxString::Format("%d", fit));
  dialog.TypeLevel(0, "256");
  EXPECT_EQ(dialog.LevelText(0), wxString::Format("%d", fit));
  EXPECT_EQ(redraws_, 1);
  // Beyond the right end: level 255, every pixel (all darker) black.
  const PlotRect plot = dialog.Editor().Plot();
  const int y = (plot.top + plot.bottom) / 2;
  ASSERT_TRUE(dialog.Editor().PressAt(LevelToX(plot, fit), y));
  dialog.Editor().DragTo(plot.right + 500, y);
  EXPECT_EQ(dialog.LevelText(0), "255");
  for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(image_, x, 0), 0u);
  // Beyond the left end: level 0, every pixel white.
  dialog.Editor().DragTo(plot.left - 500, y);
  dialog.Editor().ReleaseAt();
  EXPECT_EQ(dialog.LevelText(0), "0");
  for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(image_, x, 0), 1u);
  // Typed: 100 splits the four pixels two and two.
  dialog.TypeLevel(0, "100");
  EXPECT_EQ(IndexAt(image_, 1, 0), 0u);
  EXPECT_EQ(IndexAt(image_, 2, 0), 1u);
  EXPECT_EQ(session.values(), (PreviewValues{100}));
}

TEST_F(LevelDialogs, EditorDrawsOneOrFourHistogramsAndTheMarkers) {
  struct Case {
    const char* name;
    PackedDib image;
    wxColour peak;  // the curve drawn last at the common peak
  };
  Case cases[] = {{"grey: one red curve", GreyImage(4, 1, {120, 120, 120, 120}), *wxRED},
                  {"colour: blue drawn last", ColourImage(4, 1, 24, {{120, 120, 120}, {120, 120, 120},
                                                                     {120, 120, 120}, {120, 120, 120}}), *wxBLUE}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_ = std::move(c.image);
    PreviewSession session(*FindPreviewSpec(kCmdRange), Target());
    LevelDialog dialog(frame_, session);
    LevelEditorPanel& editor = dialog.Editor();
    const PlotRect plot = editor.Plot();
    const wxImage shot = editor.Snapshot().ConvertToImage();
    const auto colourAt = [&](int x, int y) { return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)); };
    const int row = plot.top + 10;
    EXPECT_EQ(colourAt(editor.Markers().LowMarkX(plot), row), wxColour(0, 255, 0));
    EXPECT_EQ(colourAt(editor.Markers().LowMarkX(plot) + 3, row), wxColour(0, 0, 255));
    EXPECT_EQ(colourAt(editor.Markers().HighMarkX(plot), row), wxColour(0, 255, 0));
    // The curve reaches the top of the plot at level 120 (the segments meet there).
    int hits = 0;
    for (int x = LevelToX(plot, 120) - 1; x <= LevelToX(plot, 120) + 1; ++x)
      for (int y = plot.top; y < plot.top + 4; ++y) hits += colourAt(x, y) == c.peak;
    EXPECT_GT(hits, 0) << colourAt(LevelToX(plot, 120), plot.top).GetAsString(wxC2S_HTML_SYNTAX)
                       << colourAt(LevelToX(plot, 120), plot.top + 1).GetAsString(wxC2S_HTML_SYNTAX);
    // Elsewhere at that height only the markers and the face.
    EXPECT_NE(colourAt(LevelToX(plot, 60), plot.top + 1), c.peak);
  }
}

}  // namespace
