// The vertex tool driven as the view drives it: presses, moves, releases, right presses
// and keys as scripts, with the vertices each script must leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/poly.h"
#include "measure/tools/drawing_tools.h"
#include "measure/tools/poly_tool.h"
#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Points = std::vector<IPoint>;

// Window double for the tools: it hands out the view, reports a fixed 400 x 300 client area, and
// keeps only the beep count and the last cursor for the tests to read. HasCapture answers false
// whatever was captured.
class FakeWindow : public ToolWindow {
 public:
  explicit FakeWindow(ViewHandle* view) : view_(view) {}
  ViewHandle* View() override { return view_; }
  IRect ClientRect() const override { return {0, 0, 400, 300}; }
  void Beep() override { ++beeps; }
  // Only the last call survives, so a test must read the cursor right after the event it is about.
  void SetCursor(ToolCursor c, std::int32_t handle) override {
    cursor = c;
    cursorHandle = handle;
  }
  void CaptureMouse() override {}
  void ReleaseMouse() override {}
  bool HasCapture() const override { return false; }
  void InvalidateWindow() override {}
  void DrawFocusRect(const IRect&) override {}
  int beeps = 0;
  ToolCursor cursor = ToolCursor::Arrow;
  std::int32_t cursorHandle = 0;

 private:
  // Not owned; it points to the view inherited through PolyToolTest's bases, which are built
  // before the window and destroyed after it.
  ViewHandle* view_;
};

// One input: 'D' left press, 'U' release, 'M' move, 'R' right press, 'K' the Delete key.
struct Step {
  char what;
  // The defaults let a key step be written as {'K'} alone.
  std::int32_t x = 0, y = 0;
  std::uint32_t flags = 0;
};

// Wires ToolInput to DrawingTools and FakeWindow so that scripts pass through the same input calls
// as real events. The results are read back from the current layer and from the tools' own state.
class PolyToolTest : public ::testing::Test, public SetFixture {
 protected:
  PolyToolTest() : SetFixture(1, 0), tools(session), window(&view), input(tools, window) {
    // The image is smaller than the client area, so a point such as (150, 50) lies in the window
    // but outside the image.
    set->SetImageBounds({0, 0, 100, 80});
    tools.polyStyle = [](std::int32_t) {
      PolyDefaults d;
      // With spacing 4, a freehand move from (10, 10) to (12, 10) is too short to add a vertex,
      // while (15, 10), 5 pixels away, adds one.
      d.freehandSpacing = 4;
      return d;
    };
    Forget();
  }
  // Presses get their own button flag added here. Moves and releases pass the step's flags
  // unchanged, so a drag has to carry kButtonLeft in each 'M' step itself.
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      const IPoint p{s.x, s.y};
      switch (s.what) {
        case 'D': input.LeftDown(kButtonLeft | s.flags, p); break;
        case 'U': input.LeftUp(s.flags, p); break;
        case 'M': input.Move(s.flags, p); break;
        case 'R': input.RightDown(kButtonRight | s.flags, p); break;
        case 'K': input.KeyDown(kKeyDelete, 1, 0, p); break;
      }
    }
  }
  const auto& Objects() const { return set->CurrentLayer()->Objects(); }
  // Null unless the layer holds exactly one object and it is a Poly, so a null check in a test
  // also catches leftover extra objects.
  Poly* Only() const { return Objects().size() == 1 ? dynamic_cast<Poly*>(Objects()[0].get()) : nullptr; }
  // The object still being drawn, or null when nothing is in progress.
  Poly* Building() { return static_cast<Poly*>(tools.SelectToolForKind().object); }

  // Declaration order matters: input is constructed from tools and window, so both must stand
  // before it.
  DrawingTools tools;
  FakeWindow window;
  ToolInput input;
};

// All scripts run in one fixture, one after the other. An unfinished object still carries the
// vertex that follows the pointer, which is why some expected lists end in a duplicate or in the
// last pointer position.
TEST_F(PolyToolTest, SequencesLeaveTheirVertices) {
  struct Case {
    const char* name;
    std::int32_t kind;
    std::vector<Step> steps;
    bool kept;      // the object stays in the layer
    bool finished;  // drawing ended
    Points outer, inner;
  };
  // Constraints show in the numbers. With Shift, (13, 40) seen from (10, 10) is mostly vertical,
  // so x becomes 10. On the line through (10, 10) and (30, 20) the slope is 0.5, so a press at x =
  // 70 gives y = 10 + 60 * 0.5 = 40, whatever y was pressed.
  const Case cases[] = {
      {"polygon: three clicks, the right button drops the rubber vertex", kKindPoly,
       {{'D', 10, 10}, {'M', 30, 10}, {'D', 30, 10}, {'M', 30, 30}, {'D', 30, 30}, {'M', 40, 40}, {'R', 40, 40}},
       true, true, {{10, 10}, {30, 10}, {30, 30}}, {}},
      {"polygon: Shift at the second vertex makes it vertical", kKindPoly,
       {{'D', 10, 10}, {'M', 13, 40, kButtonShift}, {'D', 13, 40, kButtonShift}},
       true, false, {{10, 10}, {10, 40}, {10, 40}}, {}},
      {"three-corner rectangle ends at the third press, the corner on the perpendicular", kKindRect3,
       {{'D', 10, 10}, {'D', 50, 10}, {'M', 60, 30}, {'D', 60, 30}}, true, true, {{10, 10}, {50, 10}, {50, 30}}, {}},
      {"three-corner rectangle: the right button takes back the second corner", kKindRect3,
       {{'D', 10, 10}, {'D', 50, 10}, {'R', 55, 20}}, true, false, {{10, 10}, {55, 20}}, {}},
      {"three-corner rectangle: taken back to one corner it goes", kKindRect3,
       {{'D', 10, 10}, {'D', 50, 10}, {'R', 55, 20}, {'R', 55, 20}}, false, false, {}, {}},
      {"three-point ellipse ignores the right button", kKindEllipse3p,
       {{'D', 10, 10}, {'D', 50, 10}, {'R', 50, 30}}, true, false, {{10, 10}, {50, 10}, {50, 30}}, {}},
      {"five-point ellipse ends at the fifth press", kKindEllipse5p,
       {{'D', 60, 40}, {'D', 50, 45}, {'D', 40, 40}, {'D', 56, 44}, {'D', 58, 37}}, true, true,
       {{60, 40}, {50, 45}, {40, 40}, {56, 44}, {58, 37}}, {}},
      {"points on one line follow the first two", kKindLineMulti,
       {{'D', 10, 10}, {'D', 30, 20}, {'M', 70, 25}, {'D', 70, 25}, {'R', 70, 25}}, true, true,
       {{10, 10}, {30, 20}, {70, 40}}, {}},
      {"an open polyline of two clicks is too short and goes", kKindCurve2,
       {{'D', 10, 10}, {'D', 30, 10}, {'R', 30, 10}}, false, false, {}, {}},
      {"hollowness: the first right press closes the outer ring, the second ends the inner", kKindPolyHollowness,
       {{'D', 10, 10}, {'D', 60, 10}, {'D', 60, 60}, {'D', 10, 60}, {'R', 10, 60},
        {'D', 20, 20}, {'D', 40, 20}, {'D', 40, 40}, {'R', 40, 40}},
       true, true, {{10, 10}, {60, 10}, {60, 60}, {10, 60}}, {{20, 20}, {40, 20}, {40, 40}}},
      {"hollowness with too short an outer ring goes", kKindNcr1,
       {{'D', 10, 10}, {'D', 60, 10}, {'R', 60, 10}}, false, false, {}, {}},
      {"freehand polygon: collected at the spacing, the right button drops the last", kKindPoly2,
       {{'D', 10, 10}, {'M', 12, 10, kButtonLeft}, {'M', 15, 10, kButtonLeft}, {'M', 15, 20, kButtonLeft},
        {'M', 5, 20, kButtonLeft}, {'U', 5, 20}, {'R', 5, 20}},
       true, true, {{10, 10}, {15, 10}, {15, 20}}, {}},
      {"a freehand stroke that does not move adds nothing", kKindPoly2,
       {{'D', 10, 10}, {'M', 10, 10, kButtonLeft}, {'U', 10, 10}}, true, false, {{10, 10}}, {}},
      {"a curve stroke adds the release point", kKindCurve1,
       {{'D', 10, 10}, {'M', 11, 10, kButtonLeft}, {'U', 11, 10}}, true, false, {{10, 10}, {11, 10}}, {}},
      {"Delete ends every object in progress", kKindPoly,
       {{'D', 10, 10}, {'D', 30, 10}, {'K'}}, false, false, {}, {}},
      {"a press outside the image starts nothing", kKindPoly, {{'D', 150, 50}}, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several scripts end with their object still in the layer; without clearing, Only would find
    // two objects in the next case.
    set->CurrentLayer()->Clear();
    tools.SetActiveKind(c.kind);
    Run(c.steps);
    // With no object left there is no finished flag to compare, so that column is not checked for
    // these rows.
    if (!c.kept) {
      EXPECT_TRUE(Objects().empty());
      EXPECT_EQ(Building(), nullptr);
      EXPECT_EQ(tools.drawingWindow, nullptr);
      continue;
    }
    Poly* p = Only();
    // A failure here leaves the whole test, so the remaining rows do not run.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetMeasureKind(), c.kind);
    EXPECT_EQ(p->outer, c.outer);
    EXPECT_EQ(p->inner, c.inner);
    EXPECT_EQ(p->finished, c.finished);
    // The tool lets go of the object and of the window together when drawing ends; an unfinished
    // object must still hold both.
    EXPECT_EQ(Building() == nullptr, c.finished);
    EXPECT_EQ(tools.drawingWindow == nullptr, c.finished);
    EXPECT_TRUE(set->Selection().Contains(p));
    // The five points lie exactly on the ellipse centred at (50, 40) with half-axes 10 and 5; (56,
    // 44), for example, gives 0.36 + 0.64 = 1. The fit therefore has a solution.
    if (c.kind == kKindEllipse5p) {
      EXPECT_TRUE(p->fitValid);
    }
  }
  // The counter is not reset between rows, so this is the total for the whole table.
  EXPECT_EQ(window.beeps, 1);
}

// One polygon is carried through the whole test; each script starts from the vertices and the tool
// state the previous one left.
TEST_F(PolyToolTest, ControlInsertsAndDragsShiftRightRemovesIdleRightToggles) {
  tools.SetActiveKind(kKindPoly);
  Run({{'D', 10, 10}, {'D', 30, 10}, {'D', 30, 30}, {'M', 40, 40}, {'R', 40, 40}});
  Poly* p = Only();
  ASSERT_NE(p, nullptr);
  // The right press has dropped the vertex that followed the pointer to (40, 40).
  ASSERT_EQ(p->outer, (Points{{10, 10}, {30, 10}, {30, 30}}));

  // Hovering a handle with Control shows the handle cursor.
  Run({{'M', 30, 11, kButtonControl}});
  // The pointer at (30, 11) is one pixel off the vertex (30, 10), so the handle is found within a
  // tolerance.
  EXPECT_EQ(window.cursor, ToolCursor::Handle);
  EXPECT_EQ(window.cursorHandle, kPointCursorSlot);
  // Control+press on handle 2 inserts a vertex after it, which follows the pointer until release.
  Run({{'D', 30, 11, kButtonControl}});
  // The new vertex takes the pointer position (30, 11), not a copy of the handle's (30, 10).
  EXPECT_EQ(p->outer, (Points{{10, 10}, {30, 10}, {30, 11}, {30, 30}}));
  Run({{'M', 45, 20, kButtonLeft}, {'U', 45, 20}, {'M', 60, 60}});
  // The last move comes after the release, so (60, 60) must not reach the vertex.
  EXPECT_EQ(p->outer, (Points{{10, 10}, {30, 10}, {45, 20}, {30, 30}}));
  // A press beside every handle inserts nothing.
  Run({{'D', 70, 70, kButtonControl}, {'U', 70, 70}});
  EXPECT_EQ(p->outer.size(), 4u);

  // Shift+right press on a handle removes that vertex, but never below three.
  Run({{'R', 45, 20, kButtonShift}});
  EXPECT_EQ(p->outer, (Points{{10, 10}, {30, 10}, {30, 30}}));
  Run({{'R', 30, 10, kButtonShift}});
  EXPECT_EQ(p->outer.size(), 3u);
  // The refused removal must not fall through to the plain right press, which would switch tools.
  EXPECT_EQ(tools.currentKind, kKindPoly);

  // With nothing in progress a plain right press switches to the select tool and back.
  Run({{'R', 90, 70}});
  EXPECT_EQ(tools.currentKind, kKindSelect);
  Run({{'R', 90, 70}});
  EXPECT_EQ(tools.currentKind, kKindPoly);
}

// Covers removal through the layer instead of through the tool, which must then drop its pointer
// to the object.
TEST_F(PolyToolTest, ObjectInProgressIsForgottenWhenDeletedElsewhere) {
  tools.SetActiveKind(kKindPoly);
  Run({{'D', 10, 10}, {'D', 30, 10}});
  Poly* p = Building();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(session.isBeingEdited(p));
  // From here on p is no longer used; the checks go through Building and Only.
  set->CurrentLayer()->RemoveObject(p);
  EXPECT_EQ(Building(), nullptr);
  EXPECT_EQ(tools.drawingWindow, nullptr);
  Run({{'M', 50, 50}, {'D', 50, 50}});  // a new object starts cleanly
  ASSERT_NE(Only(), nullptr);
  // The move before the press adds nothing. The press places the first vertex and a second one
  // that follows the pointer, both still at (50, 50).
  EXPECT_EQ(Only()->outer, (Points{{50, 50}, {50, 50}}));
}

}  // namespace
}  // namespace measuretest
