// The drawing tools driven as the view drives them: sequences of presses, moves, releases
// and keys through a window that records what the tools ask of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "measure/circle.h"
#include "measure/label_items.h"
#include "measure/line2.h"
#include "measure/point.h"
#include "measure/rect_kind.h"
#include "measure/text_kind.h"
#include "measure/tools/drawing_tools.h"
#include "measure/tools/select_tool.h"
#include "measure_fixtures.h"

namespace measuretest {
// Named apart: the tests of one program share a unity batch.
namespace tools_test {
namespace {

// Drives the drawing tools with scripted mouse and key input and checks what is left in the layer,
// the selection, the tools and the window. Input enters through ToolInput, which routes it to the
// tool of the current kind; the tool changes the set and calls back into the window fake, which
// records those calls. Single tests cover routing, toggling, reset and the select tool.
// Table-driven tests replay whole gestures per drawing kind. Rows share one fixture, so each loop
// clears the layers and resets the kind before replaying. A measurement counts as in progress
// while its tool still holds the object.
class FakeWindow : public ToolWindow {
 public:
  explicit FakeWindow(ViewHandle* view) : view_(view) {}
  ViewHandle* View() override { return view_; }
  IRect ClientRect() const override { return client; }
  void Beep() override { ++beeps; }
  void SetCursor(ToolCursor c, std::int32_t handle) override {
    cursor = c;
    cursorHandle = handle;
  }
  void CaptureMouse() override { captured = true; }
  void ReleaseMouse() override { captured = false; }
  bool HasCapture() const override { return captured; }
  void InvalidateWindow() override { ++invalidations; }
  void DrawFocusRect(const IRect& band) override { focus.push_back(band); }

  // Larger than the 200 by 100 image the fixture sets, so at zoom 1 there is a zone inside the
  // window but beyond the image. Presses there beep, while presses outside this rectangle are
  // dropped silently.
  IRect client{0, 0, 400, 300};
  int beeps = 0;
  ToolCursor cursor = ToolCursor::Arrow;
  std::int32_t cursorHandle = 0;
  bool captured = false;
  int invalidations = 0;
  // Holds drawing and erasing alike, since the same call with the same rectangle does both. A band
  // that was shown and removed therefore appears twice.
  std::vector<IRect> focus;

 private:
  ViewHandle* view_;
};

// Stands in for the paint target and keeps stroked and focus-style bands in separate lists, so a
// test can tell which way a band was painted and how often.
class Painter : public BandPainter {
 public:
  void StrokeBand(const IRect& band) override { stroked.push_back(band); }
  void FocusBand(const IRect& band) override { focused.push_back(band); }
  std::vector<IRect> stroked;
  std::vector<IRect> focused;
};

// A box that records the edits the select tool asks of it.
class EditKind : public TailKind {
 public:
  // Marked finished from the start, so the select tool meets it as an ordinary object and not as
  // one still being drawn. The rectangle is stored as given, without reordering its corners.
  explicit EditKind(const IRect& r) : TailKind(3) {
    rect = r;
    finished = true;
  }
  bool IsComplete() const override { return true; }
  // Takes the absolute pointer position, unlike the moves below, which take a distance. It records
  // and leaves the rectangle alone, so the box stays where it was for later hit tests in the same
  // gesture.
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override {
    calls.push_back("handle " + std::to_string(handle) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                    " " + std::to_string(flags));
    return true;
  }
  void ConstrainHandle(std::int32_t handle, std::uint32_t flags) override {
    calls.push_back("constrain " + std::to_string(handle) + " " + std::to_string(flags));
  }
  // The flags are left out of the record, so a test on a part move can check the part and the
  // distance but not the buttons held.
  void MovePart(const IPoint& d, std::int32_t part, std::uint32_t) override {
    calls.push_back("part " + std::to_string(part) + " " + std::to_string(d.x) + "," + std::to_string(d.y));
  }
  // The one edit that is also carried out: the base class shifts the rectangle, so tests can check
  // both the request and the resulting place. A box at 30,30,70,70 offset by 3,-2 ends at
  // 33,28,73,68.
  void Offset(const IPoint& d, std::uint32_t flags) override {
    calls.push_back("offset " + std::to_string(d.x) + "," + std::to_string(d.y) + " " + std::to_string(flags));
    Mobj::Offset(d, flags);
  }
  // Records the distance but does not move the label rectangle, so a label test reads its result
  // from the calls and not from the geometry.
  void MoveLabel(const IPoint& d, std::int32_t part) override {
    calls.push_back("label " + std::to_string(part) + " " + std::to_string(d.x) + "," + std::to_string(d.y));
  }
  std::vector<std::string> calls;
};

// Joins a measurement set with one set of tools and one window. The set, the session, the view,
// the prompt and the heard events come from SetFixture; a base is constructed before the members,
// so the session and the view exist when the tools and the window are built on them.
class ToolsTest : public ::testing::Test, public SetFixture {
 protected:
  ToolsTest() : SetFixture(1, 0), tools(session), window(&view), input(tools, window) {
    set->SetImageBounds({0, 0, 200, 100});
    tools.pointStyle.size = 5;
    tools.pointStyle.penColor = 0x00FF00;
    // Drops the events raised by the setup itself. Tests compare the exact list of events, or
    // expect none at all, and would otherwise see the fixture's own.
    Forget();
  }
  // Dereferences the current layer without a check, so it may be called only while there is one.
  // The test that sets the current layer to -1 calls it after a press has given the set a layer
  // again.
  CLayer& Layer() { return *set->CurrentLayer(); }
  // The layer takes ownership, so the raw pointer is read before the move and is valid until the
  // object is removed or the layer cleared. Objects are appended, and a box added later lies above
  // the earlier ones when they overlap.
  EditKind* AddBox(const IRect& r) {
    auto o = std::make_unique<EditKind>(r);
    EditKind* raw = o.get();
    Layer().AddObject(std::move(o));
    return raw;
  }
  std::vector<Mobj*> Selected() const { return set->Selection().Selected(); }

  // The order of these three members matters: input is built from the tools and the window, and
  // members are constructed in the order of their declaration, whatever the initializer list says.
  DrawingTools tools;
  FakeWindow window;
  ToolInput input;
};

TEST_F(ToolsTest, KindsPickTheirToolClass) {
  // Covers each kind from 0 to 46 once, and adds -1 and 1000 for values out of range, which must
  // fall to the inert class. A kind that moves to another class has to move to another row here.
  const std::pair<std::vector<std::int32_t>, ToolClass> table[] = {
      {{0, 45, -1, 46, 1000}, ToolClass::Inert},
      {{1}, ToolClass::Select},
      {{2}, ToolClass::Point},
      {{3, 4}, ToolClass::Angle},
      {{5, 6, 7, 19, 20, 26}, ToolClass::Rect},
      {{8, 24, 25, 30, 31, 32, 33, 34, 37, 42, 43}, ToolClass::Poly},
      {{9}, ToolClass::Text},
      {{10, 11, 18, 23, 35, 38, 39, 40, 41}, ToolClass::Line2},
      {{12, 13, 14, 15, 16, 17, 21, 22, 36}, ToolClass::Circle},
      {{27}, ToolClass::Line3p},
      {{28}, ToolClass::Vline3p},
      {{29}, ToolClass::Hline3p},
      {{44}, ToolClass::ObjectToObject},
  };
  for (const auto& [kinds, expected] : table) {
    for (std::int32_t k : kinds) EXPECT_EQ(ToolClassForKind(k), expected) << k;
  }
  EXPECT_TRUE(DrawingTools::IsToolBuilt(1));
  EXPECT_TRUE(DrawingTools::IsToolBuilt(2));
  for (std::int32_t k : {3, 4}) EXPECT_TRUE(DrawingTools::IsToolBuilt(k)) << k;
  EXPECT_TRUE(DrawingTools::IsToolBuilt(44));
  for (std::int32_t k : {10, 11, 18, 23, 35, 38, 39, 40, 41}) EXPECT_TRUE(DrawingTools::IsToolBuilt(k)) << k;
  for (std::int32_t k : {12, 13, 14, 15, 16, 17, 21, 22, 36}) EXPECT_TRUE(DrawingTools::IsToolBuilt(k)) << k;
  for (std::int32_t k : {5, 6, 7, 9, 19, 20, 26, 27, 28, 29}) EXPECT_TRUE(DrawingTools::IsToolBuilt(k)) << k;
}

TEST_F(ToolsTest, InertKindsDoNothing) {
  // Kind 0 and kind 45 go through a whole gesture and a key. The key has to return 0, which leaves
  // it to the view, and no event may be heard, so an inert tool cannot even touch the selection.
  for (std::int32_t kind : {0, 45}) {
    tools.SetActiveKind(kind);
    input.LeftDown(kButtonLeft, {10, 10});
    input.Move(kButtonLeft, {20, 20});
    input.LeftUp(0, {20, 20});
    EXPECT_EQ(input.KeyDown(kKeyLeft, 1, 0, {20, 20}), 0);
  }
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_TRUE(heard.empty());
}

TEST_F(ToolsTest, PointToolCreatesFinishesAndSelectsOnePointPerPress) {
  // With zoom 2 and a scroll of 10, client and image coordinates differ, so a tool that stored the
  // client point would fail. The press at 30,40 becomes (30 - 10) / 2 = 10 and 40 / 2 = 20.
  set->Selection().zoomNumerator = 2;
  set->Selection().scrollX = 10;
  tools.SetActiveKind(2);
  input.LeftDown(kButtonLeft, {30, 40});  // image (10, 20)
  ASSERT_EQ(Layer().Objects().size(), 1u);
  auto* p = dynamic_cast<Point*>(Layer().Objects()[0].get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Position(), (IPoint{10, 20}));
  EXPECT_EQ(p->size, 5);
  EXPECT_EQ(p->logpen.color, 0x00FF00u);
  EXPECT_TRUE(p->finished);
  EXPECT_EQ(Selected(), std::vector<Mobj*>{p});
  // The tool has let go of its point although no release was sent: creating, finishing and
  // selecting all happen within the press. The order of the events below is part of the contract,
  // with the completion coming last.
  EXPECT_EQ(tools.SelectToolForKind().object, nullptr);
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventObjectsAdded, kEventSelection, kEventSelectionNotEmpty,
                                                 kEventObjectCompleted}));
  input.LeftDown(kButtonLeft, {50, 40});
  ASSERT_EQ(Layer().Objects().size(), 2u);
  EXPECT_EQ(Selected(), std::vector<Mobj*>{Layer().Objects()[1].get()});

  // While an object-to-object measurement picks, the tool keeps its point.
  tools.objectToObjectActive = true;
  input.LeftDown(kButtonLeft, {60, 40});
  EXPECT_EQ(tools.SelectToolForKind().object, Layer().Objects()[2].get());
}

TEST_F(ToolsTest, PressesOutsideTheImageBeepAndOutsideTheWindowAreIgnored) {
  tools.SetActiveKind(2);
  struct Case {
    IPoint at;
    int beeps;
  };
  // The edges differ in kind. The image includes its far edges, so x = 201 is the first column
  // that beeps, while the window excludes its far edge, so x = 400 is already outside a width of
  // 400 and is ignored without a beep.
  const Case cases[] = {{{201, 50}, 1}, {{50, 101}, 1}, {{-1, 5}, 0}, {{400, 5}, 0}};
  for (const Case& c : cases) {
    window.beeps = 0;
    input.LeftDown(kButtonLeft, c.at);
    EXPECT_EQ(window.beeps, c.beeps) << c.at.x << "," << c.at.y;
  }
  // The image's edges are inside.
  input.LeftDown(kButtonLeft, {200, 100});
  EXPECT_EQ(Layer().Objects().size(), 1u);
  // The cursor follows the image and not the window: 300,50 lies within the client area but beyond
  // the image, so the point tool shows the plain arrow there.
  input.Move(0, {300, 50});
  EXPECT_EQ(window.cursor, ToolCursor::Arrow);
  input.Move(0, {100, 50});
  EXPECT_EQ(window.cursor, ToolCursor::Measure);
}

TEST_F(ToolsTest, RightButtonTogglesBetweenSelectAndTheLastDrawingKind) {
  struct Step {
    std::int32_t kindBefore;
    std::int32_t previousBefore;
    std::int32_t kindAfter;
    std::int32_t previousAfter;
  };
  // The toggle swaps the two fields, so after going back to a drawing kind the remembered kind is
  // 1, the select tool, despite the field's name. From 2 with 0 remembered, one press gives 1 and
  // 2, the next gives 2 and 1.
  const Step steps[] = {
      {1, 0, 1, 0},  // first use in the select tool: nothing remembered
      {2, 0, 1, 2},  // from a drawing kind to select
      {1, 2, 2, 1},  // and back
      {0, 7, 7, 1},  // from no kind the remembered drawing kind comes back
  };
  // Both fields are written directly, so each row starts from exactly the pair it names. The
  // toggle happens at the press; no release is sent.
  for (const Step& s : steps) {
    tools.currentKind = s.kindBefore;
    tools.previousDrawingKind = s.previousBefore;
    window.cursor = ToolCursor::Arrow;
    input.RightDown(kButtonRight, {50, 50});
    EXPECT_EQ(tools.currentKind, s.kindAfter) << s.kindBefore << "/" << s.previousBefore;
    EXPECT_EQ(tools.previousDrawingKind, s.previousAfter) << s.kindBefore << "/" << s.previousBefore;
  }
  // Back in the point tool its cursor shows at once.
  tools.currentKind = 1;
  tools.previousDrawingKind = 2;
  input.RightDown(kButtonRight, {50, 50});
  EXPECT_EQ(window.cursor, ToolCursor::Measure);
  // SetActiveKind keeps only drawing kinds.
  tools.SetActiveKind(1);
  EXPECT_EQ(tools.previousDrawingKind, 2);
  tools.SetActiveKind(2);
  EXPECT_EQ(tools.previousDrawingKind, 2);
}

TEST_F(ToolsTest, RightButtonTakesBackTheObjectInProgress) {
  // The point tool finishes its object within the press, so a state in progress has to be set up
  // by hand: the tool's object, the drawing window and the current kind. Cancel must undo the
  // first two and leave the third.
  Mobj* box = AddBox({1, 1, 5, 5});
  CTool& tool = tools.ToolFor(ToolClass::Point);
  tool.object = box;
  tools.drawingWindow = &window;
  tools.currentKind = 2;
  tool.Cancel(window, kButtonRight, {3, 3});
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_EQ(tool.object, nullptr);
  EXPECT_EQ(tools.drawingWindow, nullptr);
  EXPECT_EQ(tools.currentKind, 2);  // no toggle while taking back
}

TEST_F(ToolsTest, DeleteDuringCreationRemovesTheNewObjectWithoutAQuestion) {
  tools.SetActiveKind(2);
  Mobj* box = AddBox({1, 1, 5, 5});
  set->Selection().SelectObject(box, false, false, false);
  // Holding the object is what marks it as being created. The box itself is finished, yet Delete
  // removes it without asking because the tool of the current kind points to it.
  tools.SelectToolForKind().object = box;
  EXPECT_EQ(input.KeyDown(kKeyDelete, 1, 0, {}), 1);
  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_EQ(tools.SelectToolForKind().object, nullptr);  // forgotten as it was destroyed

  // Idle, Delete asks first.
  Mobj* other = AddBox({1, 1, 5, 5});
  set->Selection().SelectObject(other, false, false, false);
  prompt.answer = false;
  // The key still returns 1 though the answer was no: the tools have dealt with it, and the view
  // must not handle it a second time.
  EXPECT_EQ(input.KeyDown(kKeyDelete, 1, 0, {}), 1);
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(Layer().Objects().size(), 1u);
}

TEST_F(ToolsTest, KeysNudgeAndSelectAll) {
  tools.SetActiveKind(1);
  EditKind* a = AddBox({10, 10, 20, 20});
  EditKind* b = AddBox({30, 30, 40, 40});
  // The result tells the view whether the key was used. An arrow with an empty selection and a
  // plain A both give 0; A with Control gives 1. The second argument is the repeat count.
  EXPECT_EQ(input.KeyDown(kKeyRight, 3, 0, {}), 0);  // nothing selected: the view goes on
  EXPECT_EQ(input.KeyDown(kKeyA, 1, 0, {}), 0);
  EXPECT_EQ(input.KeyDown(kKeyA, 1, kButtonControl, {}), 1);
  EXPECT_EQ(Selected().size(), 2u);
  const std::pair<std::int32_t, IPoint> moves[] = {
      {kKeyLeft, {-4, 0}}, {kKeyUp, {0, -4}}, {kKeyRight, {4, 0}}, {kKeyDown, {0, 4}}};
  for (const auto& [key, d] : moves) {
    // Cleared before each key, so the size check proves that a repeat count of 4 arrives as one
    // move of four pixels and not as four moves of one.
    a->calls.clear();
    EXPECT_EQ(input.KeyDown(key, 4, 0, {}), 1);
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0], "offset " + std::to_string(d.x) + "," + std::to_string(d.y) + " 8192");
  }
  // The second box moved too, being selected by Control+A, and is back at its start because the
  // four moves cancel out: -4 and +4 in x, -4 and +4 in y.
  EXPECT_EQ(b->rect, (IRect{30, 30, 40, 40}));
  EXPECT_EQ(input.KeyDown(0x70, 1, 0, {}), 0);
}

TEST_F(ToolsTest, LeftPressWithoutACurrentLayerMakesOneForDrawingKinds) {
  // No layer is current now, though the set still has one. The select tool must leave it so, since
  // it has nothing to add.
  set->SetCurrentLayer(-1);
  tools.SetActiveKind(1);
  input.LeftDown(kButtonLeft, {5, 5});
  EXPECT_EQ(set->CurrentLayer(), nullptr);
  tools.SetActiveKind(2);
  input.LeftDown(kButtonLeft, {5, 5});
  // A set that already has a layer gets its first one made current; the press does not add
  // another.
  EXPECT_EQ(set->CurrentLayer(), set->Layers()[0].get());
  EXPECT_EQ(Layer().Objects().size(), 1u);

  // A second fixture with its own set, session, tools and window, so nothing of the first one can
  // help. Here the set starts without layers, and the press has to create the layer as well as the
  // point.
  SetFixture bare(0, 0);
  bare.set->SetImageBounds({0, 0, 50, 50});
  DrawingTools t2(bare.session);
  FakeWindow w2(&bare.view);
  ToolInput in2(t2, w2);
  t2.SetActiveKind(2);
  in2.LeftDown(kButtonLeft, {5, 5});
  ASSERT_EQ(bare.set->Layers().size(), 1u);
  EXPECT_EQ(bare.set->Layers()[0]->Objects().size(), 1u);
}

TEST_F(ToolsTest, ResetToolsEndsTheDragAndForgetsThePoint) {
  tools.SetActiveKind(1);
  // The press lands on empty space and starts a band, which captures the mouse. A reset has to end
  // both, or the window would go on receiving moves for a drag that no longer exists.
  input.LeftDown(kButtonLeft, {150, 80});
  EXPECT_TRUE(tools.SelectTool().dragging);
  EXPECT_TRUE(window.captured);
  // A finished box is put into the point tool to show that a reset merely forgets it. The circle
  // and rectangle tools differ: their object in progress is unfinished and is removed from the
  // layer.
  tools.ToolFor(ToolClass::Point).object = AddBox({1, 1, 2, 2});
  tools.ResetTools(set.get(), &window);
  EXPECT_FALSE(tools.SelectTool().dragging);
  EXPECT_EQ(tools.SelectTool().dragMode, DragMode::None);
  EXPECT_FALSE(window.captured);
  EXPECT_EQ(tools.ToolFor(ToolClass::Point).object, nullptr);
  EXPECT_EQ(Layer().Objects().size(), 1u);  // the point tool's objects are finished: they stay
}

// ---- the select tool

// A named object whose label shows its name.
void ShowName(Mobj& o) {
  // Label items are chosen by a bit mask with one bit per item. The 1 is widened to 64 bits before
  // the shift, since shifting a plain int by 31 or more does not give the bit wanted.
  o.labelMix = std::uint64_t{1} << kLabelName;
  o.name[0] = u'A';
}

class SelectToolTest : public ToolsTest {
 protected:
  SelectToolTest() { tools.SetActiveKind(1); }
};

TEST_F(SelectToolTest, HandleOfASelectedObjectBeatsAnObjectAbove) {
  EditKind* below = AddBox({10, 10, 20, 20});
  EditKind* above = AddBox({15, 15, 40, 40});
  set->Selection().SelectObject(below, false, false, false);
  // The point 20,20 is the corner of the lower box and also lies inside the upper one at
  // 15,15,40,40. The handle wins because the lower box is selected. The flags for the left button
  // and Shift add up to 5, which explains the second 5 in the recorded call; the first is the
  // handle.
  input.LeftDown(kButtonLeft | kButtonShift, {20, 20});  // handle 5 of the lower box
  EXPECT_EQ(tools.SelectTool().dragMode, DragMode::MoveHandle);
  EXPECT_EQ(tools.SelectTool().partIndex, 5);
  EXPECT_EQ(below->calls, std::vector<std::string>{"constrain 5 5"});
  input.Move(kButtonLeft, {25, 22});
  EXPECT_EQ(below->calls.back(), "handle 5 25,22 5");  // the press's flags, not the move's
  input.LeftUp(0, {25, 22});
  EXPECT_TRUE(above->calls.empty());
  // Grabbing a handle leaves the selection as it was, even with Shift held.
  EXPECT_EQ(Selected(), std::vector<Mobj*>{below});
}

TEST_F(SelectToolTest, TopmostObjectIsPickedAndDraggedWithTheSelection) {
  EditKind* a = AddBox({10, 10, 50, 50});
  EditKind* b = AddBox({30, 30, 70, 70});
  // The point lies in both boxes, and the one added last is taken. The same press selects the
  // object and starts the drag, so no earlier click is needed.
  input.LeftDown(kButtonLeft, {40, 40});
  EXPECT_EQ(Selected(), std::vector<Mobj*>{b});
  EXPECT_EQ(tools.SelectTool().dragMode, DragMode::MoveSelection);
  // No movement, nothing moves.
  input.Move(kButtonLeft, {40, 40});
  EXPECT_TRUE(b->calls.empty());
  input.Move(kButtonLeft, {43, 38});
  // The distance is counted from the last position: 43 - 40 = 3 and 38 - 40 = -2. The final 1 is
  // the left button flag. The other box is hit as well but is not selected, so it receives
  // nothing.
  EXPECT_EQ(b->calls, std::vector<std::string>{"offset 3,-2 1"});
  EXPECT_EQ(window.cursor, ToolCursor::Move);
  input.LeftUp(0, {43, 38});
  EXPECT_TRUE(a->calls.empty());
  EXPECT_EQ(b->rect, (IRect{33, 28, 73, 68}));
  EXPECT_FALSE(tools.SelectTool().dragging);
}

TEST_F(SelectToolTest, ControlPressSelectsAloneAndMovesOnlyThePartHit) {
  EditKind* a = AddBox({10, 10, 50, 50});
  EditKind* b = AddBox({60, 10, 90, 50});
  set->Selection().SelectObject(b, false, false, false);
  // Control turns the drag from the whole selection to the part under the pointer. The box
  // selected before is dropped from the selection, so it must not follow the move.
  input.LeftDown(kButtonLeft | kButtonControl, {20, 20});
  EXPECT_EQ(tools.SelectTool().dragMode, DragMode::MovePart);
  EXPECT_EQ(Selected(), std::vector<Mobj*>{a});
  input.Move(kButtonLeft | kButtonControl, {22, 25});
  EXPECT_EQ(a->calls, std::vector<std::string>{"part 0 2,5"});
  input.LeftUp(0, {22, 25});
  EXPECT_TRUE(b->calls.empty());
}

TEST_F(SelectToolTest, BandSelectsAndControlAtReleaseLeavesGroupMembersOut) {
  for (const bool control : {false, true}) {
    SCOPED_TRACE(control);
    Layer().Clear();
    // The band from 5,5 to 30,30 encloses the first box alone. The second, at x = 100, can be
    // reached solely through the group, and the third, at y = 60, belongs to neither and must stay
    // unselected in both rounds.
    EditKind* a = AddBox({10, 10, 20, 20});
    EditKind* b = AddBox({100, 10, 120, 20});
    AddBox({10, 60, 20, 70});
    auto g = std::make_unique<ObjectGroup>();
    // The group holds plain pointers to objects the layer owns, so its members have to be objects
    // that are already in the layer.
    g->members = {a, b};
    Layer().AddGroup(std::move(g));
    input.LeftDown(kButtonLeft, {5, 5});
    EXPECT_EQ(tools.SelectTool().dragMode, DragMode::Band);
    input.Move(kButtonLeft, {30, 30});
    // Control counts at the release, not at the press, which is sent without it in both rounds. A
    // Control held at the press would have a different meaning, as the part drag shows.
    input.LeftUp(control ? kButtonControl : 0, {30, 30});
    if (control) {
      EXPECT_EQ(Selected(), std::vector<Mobj*>{a});
    } else {
      EXPECT_EQ(Selected(), (std::vector<Mobj*>{a, b}));
    }
    set->Selection().SelectObject(nullptr, false, false, false);
  }
}

TEST_F(SelectToolTest, EmptySpaceClearsTheSelectionUnlessShiftIsHeld) {
  EditKind* a = AddBox({10, 10, 20, 20});
  set->Selection().SelectObject(a, false, false, false);
  // Press and release at the same place make an empty band that touches nothing. What is tested is
  // whether the press itself clears the selection first, which Shift prevents.
  input.LeftDown(kButtonLeft | kButtonShift, {150, 80});
  input.LeftUp(0, {150, 80});
  EXPECT_EQ(Selected(), std::vector<Mobj*>{a});
  input.LeftDown(kButtonLeft, {150, 80});
  input.LeftUp(0, {150, 80});
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectToolTest, LabelDragMovesInViewPixelsAndReleaseSettlesIt) {
  EditKind* a = AddBox({10, 10, 20, 20});
  ShowName(*a);
  // Set by hand because nothing is painted here. It lies well away from the box, so a press at
  // 110,105 can hit the label and nothing else; the label must also have an item to show, hence
  // ShowName.
  a->labelRect = {100, 100, 140, 115};
  input.LeftDown(kButtonLeft, {110, 105});
  EXPECT_EQ(tools.SelectTool().dragMode, DragMode::MoveLabel);
  EXPECT_EQ(Selected(), std::vector<Mobj*>{a});
  input.Move(kButtonLeft, {110, 105});
  EXPECT_TRUE(a->calls.empty());
  input.Move(kButtonLeft, {113, 101});
  // The distance runs from the press: 113 - 110 = 3 and 101 - 105 = -4. The earlier move to the
  // press point gave no call, since a distance of zero is not passed on during the drag.
  EXPECT_EQ(a->calls, std::vector<std::string>{"label 0 3,-4"});
  EXPECT_EQ(window.cursor, ToolCursor::Label);
  input.LeftUp(0, {113, 101});
  // The release does send a zero distance. It moves nothing, but it gives the object one last call
  // in which to settle the label.
  EXPECT_EQ(a->calls.back(), "label 0 0,0");
}

TEST_F(SelectToolTest, HoverShowsHandleMoveLabelAndArrowCursors) {
  EditKind* a = AddBox({10, 10, 20, 20});
  ShowName(*a);
  a->labelRect = {100, 100, 140, 115};
  set->Selection().SelectObject(a, false, false, false);
  // The box is selected, which its corner needs in order to count as a handle. The last point lies
  // inside the image but on nothing, so the arrow there comes from missing every object and not
  // from leaving the image.
  const std::pair<IPoint, ToolCursor> table[] = {
      {{10, 10}, ToolCursor::Handle}, {{15, 14}, ToolCursor::Move}, {{120, 110}, ToolCursor::Label},
      {{180, 60}, ToolCursor::Arrow}};
  for (const auto& [at, cursor] : table) {
    input.Move(0, at);
    EXPECT_EQ(window.cursor, cursor) << at.x << "," << at.y;
  }
}

TEST_F(SelectToolTest, BandIsPaintedOrDrawnAtOnce) {
  tools.rubberBandInPaint = 1;
  input.LeftDown(kButtonLeft, {50, 50});
  // Dragged up and to the left on purpose. The band has to come out with its corners in order,
  // 20,30,50,50, though it began at 50,50.
  input.Move(kButtonLeft, {20, 30});
  EXPECT_TRUE(tools.SelectTool().bandShown);
  EXPECT_GT(window.invalidations, 0);
  Painter painter;
  input.PaintD2D(painter);
  EXPECT_EQ(painter.stroked, (std::vector<IRect>{IRect{20, 30, 50, 50}}));
  input.LeftUp(0, {20, 30});
  EXPECT_FALSE(tools.SelectTool().bandShown);
  // Painting again after the release must add nothing, so the list keeps its one entry. The focus
  // list is still empty too, since the painted mode does not draw on the window directly.
  input.PaintD2D(painter);
  EXPECT_EQ(painter.stroked.size(), 1u);
  EXPECT_TRUE(window.focus.empty());

  tools.rubberBandInPaint = 0;
  // With the setting at 0 the band goes straight to the window. The press draws nothing, the first
  // move draws one band, the second erases it and draws the next, and the release erases that:
  // four calls in two equal pairs.
  input.LeftDown(kButtonLeft, {50, 50});
  input.Move(kButtonLeft, {60, 70});
  input.Move(kButtonLeft, {65, 75});
  input.LeftUp(0, {65, 75});
  // Drawn, erased and drawn again, erased at the release.
  EXPECT_EQ(window.focus, (std::vector<IRect>{{50, 50, 60, 70}, {50, 50, 60, 70}, {50, 50, 65, 75}, {50, 50, 65, 75}}));
}

TEST_F(SelectToolTest, ObjectDestroyedDuringTheDragIsForgotten) {
  EditKind* a = AddBox({10, 10, 20, 20});
  set->Selection().SelectObject(a, false, false, false);
  // The box is selected, so its corner is hit as a handle and the tool holds the object through
  // the drag.
  input.LeftDown(kButtonLeft, {10, 10});
  ASSERT_EQ(tools.SelectTool().object, a);
  // Destroys the box in the middle of the drag, so its pointer may not be used from here on. The
  // move and release that follow show that the tool copes with having no object, and that the drag
  // still ends.
  Layer().RemoveObject(a);
  EXPECT_EQ(tools.SelectTool().object, nullptr);
  input.Move(kButtonLeft, {12, 12});
  input.LeftUp(0, {12, 12});
  EXPECT_FALSE(tools.SelectTool().dragging);
}

TEST_F(SelectToolTest, LabelsOfMovedObjectsAreHiddenDuringTheDrag) {
  EditKind* a = AddBox({10, 10, 20, 20});
  EXPECT_FALSE(session.isBeingEdited(a));
  input.LeftDown(kButtonLeft, {15, 15});
  // The state begins with the press, before anything has moved, and ends with the release. Whoever
  // draws labels can ask the session instead of the tool.
  EXPECT_TRUE(session.isBeingEdited(a));
  input.LeftUp(0, {15, 15});
  EXPECT_FALSE(session.isBeingEdited(a));
}

}  // namespace
}  // namespace tools_test
}  // namespace measuretest

namespace measuretest {
namespace tools_test {
namespace {

// Whole gestures through the view's routing, one row each: the kind they start in, the
// inputs in order and what the set, the kinds and the window show afterwards.
enum class Op { Down, Up, Move, RightDown, RightUp, Key };
// The order of the fields matters, since the helpers below fill them by position. A key step has
// no place of its own: the replay loops pass an empty point to KeyDown whatever is stored here.
struct Input {
  Op op;
  std::uint32_t flags = 0;
  IPoint at{};
  std::int32_t key = 0;
};
// Start state, steps and expected end of one gesture. The previous kind is given at both ends
// because the right button changes it together with the current one.
struct Sequence {
  const char* name;
  std::int32_t kind;
  std::int32_t previous;
  std::vector<Input> inputs;
  std::int32_t kindAfter;
  std::int32_t previousAfter;
  std::size_t objects;
  std::size_t selected;
  int beeps;
  std::vector<IRect> rects;  // of the objects in layer order; empty: not checked
};

// The left button flag is always part of a press or a drag, as it would be in a real message;
// extra adds Shift or Control.
Input Press(IPoint p, std::uint32_t extra = 0) { return {Op::Down, kButtonLeft | extra, p}; }
// A release carries no button flag, since the button is already up by then. The flags are there
// for keys held at that moment.
Input Release(IPoint p, std::uint32_t flags = 0) { return {Op::Up, flags, p}; }
Input Drag(IPoint p, std::uint32_t extra = 0) { return {Op::Move, kButtonLeft | extra, p}; }
Input Right(IPoint p) { return {Op::RightDown, kButtonRight, p}; }
Input RightRelease(IPoint p) { return {Op::RightUp, 0, p}; }
Input Key(std::int32_t key, std::uint32_t flags = 0) { return {Op::Key, flags, {}, key}; }

class ToolSequenceTest : public ToolsTest {};

TEST_F(ToolSequenceTest, GesturesGiveTheirObjectsKindsAndSelection) {
  const IRect at10{10, 10, 10, 10};  // a point keeps its place as an empty rectangle
  const IRect at50{50, 50, 50, 50};
  const Sequence table[] = {
      {"a press makes one point", 2, 0, {Press({10, 10}), Release({10, 10})}, 2, 0, 1, 1, 0, {}},
      {"each press makes a point, the last one selected", 2, 0,
       {Press({10, 10}), Release({10, 10}), Press({50, 50}), Release({50, 50})}, 2, 0, 2, 1, 0, {}},
      {"a press beyond the image beeps", 2, 0, {Press({300, 200}), Release({300, 200})}, 2, 0, 0, 0, 1, {}},
      {"a press beyond the window is ignored", 2, 0, {Press({500, 20})}, 2, 0, 0, 0, 0, {}},
      {"inert kinds make nothing", 45, 0, {Press({10, 10}), Release({10, 10}), Key(kKeyDelete)}, 45, 0, 0, 0, 0, {}},
      {"right press goes to select and back", 2, 0,
       {Press({10, 10}), Release({10, 10}), Right({10, 10}), RightRelease({10, 10}), Right({10, 10})}, 2, 1, 1, 1, 0,
       {}},
      {"the first right press in select remembers nothing", 1, 0, {Right({10, 10}), RightRelease({10, 10})}, 1, 0, 0,
       0, 0, {}},
      {"a band in select takes both points", 2, 0,
       {Press({10, 10}), Release({10, 10}), Press({50, 50}), Release({50, 50}), Right({150, 90}),
        Press({150, 90}), Drag({100, 60}), Drag({5, 5}), Release({5, 5})},
       1, 2, 2, 2, 0, {}},
      {"Control+A and an arrow nudge every point", 2, 0,
       {Press({10, 10}), Release({10, 10}), Press({50, 50}), Release({50, 50}), Right({150, 90}),
        Key(kKeyA, kButtonControl), Key(kKeyRight)},
       1, 2, 2, 2, 0, {{11, 10, 11, 10}, {51, 50, 51, 50}}},
      {"an arrow with nothing selected moves nothing", 1, 2, {Key(kKeyDown)}, 1, 2, 0, 0, 0, {}},
      {"dragging a point in select moves it", 2, 0,
       {Press({10, 10}), Release({10, 10}), Right({150, 90}), Press({10, 10}), Drag({15, 13}), Drag({20, 20}),
        Release({20, 20})},
       1, 2, 1, 1, 0, {{20, 20, 20, 20}}},
      {"a press on empty space drops the selection", 2, 0,
       {Press({50, 50}), Release({50, 50}), Right({150, 90}), Press({150, 90}), Release({150, 90})}, 1, 2, 1, 0, 0,
       {at50}},
      {"Delete of a finished point asks and no keeps it", 2, 0,
       {Press({10, 10}), Release({10, 10}), Key(kKeyDelete)}, 2, 0, 1, 1, 0, {at10}},
  };
  for (const Sequence& s : table) {
    SCOPED_TRACE(s.name);
    // One fixture serves the whole table, so what the last row left behind has to go before the
    // next. The current layer is chosen anew because Layer() needs one.
    set->ClearLayers(true);  // the selection lets go with the objects
    set->SetCurrentLayer(0);
    // Written directly and not through SetActiveKind, so the remembered kind is exactly the row's
    // and is not affected by choosing the current one.
    tools.currentKind = s.kind;
    tools.previousDrawingKind = s.previous;
    window.beeps = 0;
    // The answer is no, so the row that deletes a finished point must keep it. Were it yes, the
    // object count of that row would be 0.
    prompt.answer = false;
    for (const Input& in : s.inputs) {
      switch (in.op) {
        case Op::Down: input.LeftDown(in.flags, in.at); break;
        case Op::Up: input.LeftUp(in.flags, in.at); break;
        case Op::Move: input.Move(in.flags, in.at); break;
        case Op::RightDown: input.RightDown(in.flags, in.at); break;
        case Op::RightUp: input.RightUp(in.flags, in.at); break;
        // The repeat count is fixed at 1, so an arrow key moves by one pixel: the points at 10,10
        // and 50,50 end at 11,10 and 51,50.
        case Op::Key: input.KeyDown(in.key, 1, in.flags, {}); break;
      }
    }
    EXPECT_EQ(tools.currentKind, s.kindAfter);
    EXPECT_EQ(tools.previousDrawingKind, s.previousAfter);
    EXPECT_EQ(Layer().Objects().size(), s.objects);
    EXPECT_EQ(Selected().size(), s.selected);
    EXPECT_EQ(window.beeps, s.beeps);
    EXPECT_EQ(tools.drawingWindow, nullptr);  // points never leave an object in progress
    // Also holds for rows that use the band or drag a point: each of them sends its release, which
    // must end the drag and give the mouse back.
    EXPECT_FALSE(tools.SelectTool().dragging);
    EXPECT_FALSE(window.captured);
    if (!s.rects.empty()) {
      ASSERT_EQ(Layer().Objects().size(), s.rects.size());
      for (std::size_t i = 0; i < s.rects.size(); ++i) EXPECT_EQ(Layer().Objects()[i]->rect, s.rects[i]) << i;
    }
  }
}


// The circle tool driven through the view's routing: each row the kind, the inputs and the
// circle that results (image points at zoom 2 with a scroll of 10 in x: image =
// ((client.x - 10) / 2, client.y / 2)), or that no circle remains.
struct CircleSequence {
  const char* name;
  std::int32_t kind;
  std::vector<Input> inputs;
  bool circle;      // a circle is left in the layer
  bool inProgress;  // still being drawn
  std::int32_t subtype;
  // Includes the point that still follows the pointer, so five presses of a six-point kind already
  // give 6. A circle made of centre and radius point leaves it at 0, although its first two points
  // are set and checked.
  std::int32_t count;
  // Indexed as the circle stores them, which may leave a gap: TWOCIRCLE1 counts 4 points, yet its
  // second circle sits at p3 and p4, with p2 left at 0,0.
  std::vector<IPoint> points;  // p0.. as far as given
  int beeps;
};

TEST_F(ToolSequenceTest, CircleToolBuildsEachSubtypePressByPress) {
  constexpr std::uint32_t S = kButtonShift, C = kButtonControl;
  // Some results differ from the pressed point. In ANNULUS the third press is at image 40,80;
  // Control keeps x = 40 and takes y from the line through 50,50 and 70,60, giving 45. In ANNULUS3
  // the last press completes without moving p3, which stays at 5,25 from the drag. In the beep
  // row, x = 520 is outside the window and silent, while y = 250 becomes 125, beyond the image,
  // and beeps once.
  const CircleSequence table[] = {
      {"CIRCLE1: press, drag, press", 13, {Press({50, 40}), Drag({70, 40}), Release({50, 40}), Press({70, 40})}, true,
       false, kCircleCentre, 0, {{20, 20}, {30, 20}}, 0},
      {"CIRCLE1: the synthetic move with Shift and Control keeps p0's y", 13,
       {Press({50, 40}), {Op::Move, kButtonSynthetic | S | C, {70, 60}}}, true, true, kCircleCentre, 0,
       {{20, 20}, {30, 20}}, 0},
      {"CIRCLE3 with Shift at the third press: a diameter", 15,
       {Press({10, 0}), Press({30, 20}), Drag({40, 10}), Press({40, 10}, S)}, true, false, kCircle3, 3,
       {{0, 0}, {10, 10}, {15, 5}}, 0},
      {"ARC: three presses", 12, {Press({30, 0}), Press({50, 20}), Press({70, 0})}, true, false, kCircleArc, 3,
       {{10, 0}, {20, 10}, {30, 0}}, 0},
      {"ANNULUS with Control: the second ring on the centre line", 16,
       {Press({110, 100}), Press({150, 120}), Press({90, 160}, C)}, true, false, kAnnulus, 3,
       {{50, 50}, {70, 60}, {40, 45}}, 0},
      {"ANNULUS3: four presses, the fourth completes where the pointer left p3", 17,
       {Press({10, 0}), Press({30, 0}), Press({10, 20}), Drag({20, 50}), Press({170, 150})}, true, false, kAnnulus3,
       4, {{0, 0}, {10, 0}, {0, 10}, {5, 25}}, 0},
      {"TWOCIRCLE1: centre, point, centre, point", 22,
       {Press({30, 20}), Press({50, 20}), Press({130, 100}), Press({150, 110}, C)}, true, false, kTwoCircle1, 4,
       {{10, 10}, {20, 10}, {0, 0}, {60, 50}, {70, 50}}, 0},
      // Five points placed and the sixth following the pointer from the fifth.
      {"TWOCIRCLE3: five presses leave it in progress", 21,
       {Press({10, 0}), Press({30, 20}), Press({50, 0}), Press({110, 100}), Press({130, 106}, S)}, true, true,
       kTwoCircle3, 6, {{0, 0}, {10, 10}, {20, 0}, {50, 50}, {50, 53}, {50, 53}}, 0},
      {"CIRCLEHOLLOWNESS: six presses", 36,
       {Press({10, 0}), Press({30, 20}), Press({50, 0}), Press({110, 100}), Press({130, 100}), Press({110, 120})},
       true, false, kCircleHollowness, 6, {{0, 0}, {10, 10}, {20, 0}, {50, 50}, {60, 50}, {50, 60}}, 0},
      {"a further press outside the image beeps and adds nothing", 15,
       {Press({10, 0}), Press({520, 20}), Press({30, 250})}, true, true, kCircle3, 2, {{0, 0}, {0, 0}}, 1},
      {"the right button takes back the circle in progress", 15, {Press({10, 0}), Press({30, 20}), Right({50, 0})},
       false, false, 0, 0, {}, 0},
      {"Delete during creation removes it without a question", 22, {Press({30, 20}), Key(kKeyDelete)}, false, false,
       0, 0, {}, 0},
  };
  set->Selection().zoomNumerator = 2;
  set->Selection().scrollX = 10;
  // Replaces the source of the styles with one that starts from the built-in style of the subtype
  // and changes the colour. Finding 0x010203 on the circle later proves that the tool asked here.
  tools.circleStyle = [](std::int32_t subtype) {
    CircleStyle s = InitialCircleStyle(subtype);
    s.pen.color = 0x010203;
    return s;
  };
  session.labelColor = 0x00AA00;
  for (const CircleSequence& s : table) {
    SCOPED_TRACE(s.name);
    set->ClearLayers(true);
    set->SetCurrentLayer(0);
    // A row may end with its circle in progress, so the tool and the drawing window are cleared by
    // hand. Otherwise the next row's first press would be taken for a further point.
    tools.ToolFor(ToolClass::Circle).object = nullptr;
    tools.drawingWindow = nullptr;
    tools.currentKind = s.kind;
    window.beeps = 0;
    prompt.answer = false;
    // Lets the count of completion events below refer to this row alone.
    Forget();
    for (const Input& in : s.inputs) {
      switch (in.op) {
        case Op::Down: input.LeftDown(in.flags, in.at); break;
        case Op::Up: input.LeftUp(in.flags, in.at); break;
        case Op::Move: input.Move(in.flags, in.at); break;
        case Op::RightDown: input.RightDown(in.flags, in.at); break;
        case Op::RightUp: input.RightUp(in.flags, in.at); break;
        case Op::Key: input.KeyDown(in.key, 1, in.flags, {}); break;
      }
    }
    EXPECT_EQ(window.beeps, s.beeps);
    CTool& tool = tools.ToolFor(ToolClass::Circle);
    // A circle taken back must leave no trace: an empty layer, no object in the tool, no drawing
    // window. The empty list of questions shows that Delete did not ask, since the object was
    // still being created.
    if (!s.circle) {
      EXPECT_TRUE(Layer().Objects().empty());
      EXPECT_EQ(tool.object, nullptr);
      EXPECT_EQ(tools.drawingWindow, nullptr);
      EXPECT_TRUE(prompt.asked.empty());
      continue;
    }
    ASSERT_EQ(Layer().Objects().size(), 1u);
    auto* c = dynamic_cast<Circle*>(Layer().Objects()[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subtype, s.subtype);
    EXPECT_EQ(c->GetMeasureKind(), s.kind);
    EXPECT_EQ(c->count, s.count);
    for (std::size_t i = 0; i < s.points.size(); ++i) EXPECT_EQ(c->pts[i], s.points[i]) << "p" << i;
    EXPECT_EQ(c->logpen.color, 0x010203u) << "the style of its group";
    EXPECT_EQ(c->labelColor, 0x00AA00u);
    EXPECT_EQ(Selected(), std::vector<Mobj*>{c});
    // The finished flag, the tool's object and the drawing window have to change together. A
    // circle that is finished but still held would swallow the next press; one that is let go
    // unfinished could not be completed.
    EXPECT_EQ(c->finished, !s.inProgress);
    EXPECT_EQ(tool.object, s.inProgress ? c : nullptr);
    EXPECT_EQ(tools.drawingWindow, s.inProgress ? &window : nullptr);
    const std::vector<std::int32_t> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kEventObjectCompleted), s.inProgress ? 0 : 1);
  }
}

TEST_F(ToolsTest, ResetToolsTakesBackTheCircleInProgress) {
  tools.SetActiveKind(15);
  // One press puts the circle into the layer at once, unfinished, so a reset has to remove it and
  // not merely forget it. The move that follows has no button down: between presses the shape
  // tracks the free pointer.
  input.LeftDown(kButtonLeft, {10, 10});
  ASSERT_EQ(Layer().Objects().size(), 1u);
  input.Move(0, {30, 10});
  EXPECT_EQ(window.cursor, ToolCursor::Measure);
  tools.ResetTools(set.get(), &window);
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_EQ(tools.ToolFor(ToolClass::Circle).object, nullptr);
  EXPECT_EQ(tools.drawingWindow, nullptr);
  // Idle again: the next press starts a new circle.
  input.LeftDown(kButtonLeft, {20, 20});
  EXPECT_EQ(Layer().Objects().size(), 1u);
}


// ---- the rectangle, dimension-line and text tools

struct ShapeSequence {
  const char* name;
  std::int32_t kind;
  std::vector<Input> inputs;
  std::size_t objects;
  std::int32_t subtype;  // of the one object left
  // Kept as first corner and second corner, not sorted. The ellipse drawn backwards from 50,40 to
  // 10,10 stays 50,40,10,10.
  IRect rect;
  // Compared only when pointCount is 3; in the other rows it is a filler.
  IPoint third;
  // Compared only for dimension shapes. It counts the point being tracked, so it can read 3 while
  // the shape is still in progress.
  std::int32_t pointCount;
  bool inProgress;  // still the tool's object, the window still drawing
};

class ShapeToolTest : public ToolsTest {
 protected:
  ShapeToolTest() {
    // The rectangle family has to be registered with the session before its tools are used, so the
    // fixture does it for all the tests derived from it. Other families are registered by the
    // tests that need them.
    RegisterRectKind(session);
    tools.rectDefaults = [](std::int32_t subtype) {
      RectDefaults d;
      // Gives each subtype its own colour, so a shape made with the defaults of a different
      // subtype fails the colour check.
      d.pen.color = 0x100 + static_cast<std::uint32_t>(subtype);
      d.arrow1 = 1;
      return d;
    };
  }
  // Replays the steps without resetting anything, so a test can split one gesture over several
  // calls and look at the state in between.
  void Run(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      switch (in.op) {
        case Op::Down: input.LeftDown(in.flags, in.at); break;
        case Op::Up: input.LeftUp(in.flags, in.at); break;
        case Op::Move: input.Move(in.flags, in.at); break;
        case Op::RightDown: input.RightDown(in.flags, in.at); break;
        case Op::RightUp: input.RightUp(in.flags, in.at); break;
        case Op::Key: input.KeyDown(in.key, 1, in.flags, {}); break;
      }
    }
  }
};

// A move with no button held, as the pointer travels between two presses. Passing the left button
// as flags turns it into a drag.
Input Hover(IPoint p, std::uint32_t flags = 0) { return {Op::Move, flags, p}; }

TEST_F(ShapeToolTest, PressMovePressSequences) {
  // For these shapes the move sets the tracked corner and the next press merely confirms it: the
  // rectangle ends at 50,40 though pressed at 60,45. Dimension lines do the same twice, so with
  // moves to 50,30 and 60,70 the presses at 40,20 and 90,90 leave no mark. Control or a level kind
  // holds y at the first point, so 50,40 becomes 50,10.
  const ShapeSequence table[] = {
      {"rectangle: the finishing press does not move the corner", 6,
       {Press({10, 10}), Release({10, 10}), Hover({50, 40}), Press({60, 45}), Release({60, 45})},
       1, kRectBox, {10, 10, 50, 40}, {}, 0, false},
      {"ellipse drawn backwards", 7, {Press({50, 40}), Hover({10, 10}), Press({10, 10})},
       1, kRectEllipse, {50, 40, 10, 10}, {}, 0, false},
      {"Control while moving flattens the rectangle", 6, {Press({10, 10}), Hover({50, 40}, kButtonControl), Press({50, 40})},
       1, kRectBox, {10, 10, 50, 10}, {}, 0, false},
      {"horizontal line keeps its y", 20, {Press({10, 10}), Hover({50, 40}), Press({50, 40})},
       1, kRectHLine, {10, 10, 50, 10}, {}, 0, false},
      {"vertical line keeps its x", 19, {Press({10, 10}), Hover({50, 40}), Press({50, 40})},
       1, kRectVLine, {10, 10, 10, 40}, {}, 0, false},
      {"arrow still being drawn", 26, {Press({10, 10}), Hover({30, 20})},
       1, kRectArrow, {10, 10, 30, 20}, {}, 0, true},
      {"a move outside the image leaves the corner", 5, {Press({10, 10}), Hover({30, 20}), Hover({300, 20})},
       1, kRectLine, {10, 10, 30, 20}, {}, 0, true},
      {"the right button takes the shape back", 6, {Press({10, 10}), Hover({30, 20}), Right({30, 20})},
       0, 0, {}, {}, 0, false},
      {"Delete removes the shape in progress", 5, {Press({10, 10}), Hover({30, 20}), Key(kKeyDelete)},
       0, 0, {}, {}, 0, false},
      {"a first press beyond the image makes nothing", 6, {Press({250, 10}), Hover({30, 20})},
       0, 0, {}, {}, 0, false},
      {"dimension line: three presses", 27,
       {Press({10, 10}), Hover({50, 30}), Press({40, 20}), Hover({60, 70}), Press({90, 90})},
       1, kRectLine3p, {10, 10, 50, 30}, {60, 70}, 3, false},
      {"horizontal dimension keeps its base level", 29,
       {Press({10, 10}), Hover({50, 30}), Press({40, 20}), Hover({60, 70}), Press({90, 90})},
       1, kRectHLine3p, {10, 10, 50, 10}, {60, 70}, 3, false},
      {"vertical dimension waiting for its third point", 28, {Press({10, 10}), Hover({50, 30})},
       1, kRectVLine3p, {10, 10, 10, 30}, {}, 2, true},
      {"vertical dimension placing its third point", 28, {Press({10, 10}), Hover({50, 30}), Press({70, 30}), Hover({80, 5})},
       1, kRectVLine3p, {10, 10, 10, 30}, {80, 5}, 3, true},
  };
  for (const ShapeSequence& s : table) {
    SCOPED_TRACE(s.name);
    // A row may end with its shape in progress. Destroying it here also makes the tool and the
    // drawing window forget it, so no further reset is needed before the next row.
    set->ClearLayers(true);
    set->SetCurrentLayer(0);
    tools.SetActiveKind(s.kind);
    Forget();
    Run(s.inputs);
    ASSERT_EQ(Layer().Objects().size(), s.objects);
    CTool& tool = tools.SelectToolForKind();
    if (s.objects == 0) {
      // Covers both ways of ending with nothing: a shape taken back, and a first press beyond the
      // image, after which a move must not start one either.
      EXPECT_EQ(tool.object, nullptr);
      EXPECT_EQ(tools.drawingWindow, nullptr);
      continue;
    }
    auto* r = dynamic_cast<Rect*>(Layer().Objects()[0].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->subtype, s.subtype);
    EXPECT_EQ(r->rect, s.rect);
    EXPECT_EQ(r->logpen.color, 0x100u + static_cast<std::uint32_t>(s.subtype)) << "the family's style";
    EXPECT_EQ(Selected(), std::vector<Mobj*>{r});
    EXPECT_EQ(tool.object, s.inProgress ? r : nullptr);
    EXPECT_EQ(tools.drawingWindow, s.inProgress ? &window : nullptr);
    EXPECT_EQ(r->finished, !s.inProgress);
    const std::vector<std::int32_t> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kEventObjectCompleted), s.inProgress ? 0 : 1);
    if (r->IsDimension()) {
      EXPECT_EQ(r->pointCount, s.pointCount);
      if (s.pointCount == 3) {
        EXPECT_EQ(r->thirdPoint, s.third);
      }
    }
    // The object in progress shows as being edited (its auxiliary lines draw meanwhile).
    EXPECT_EQ(r->IsBeingEdited(), s.inProgress);
  }
}

TEST_F(ShapeToolTest, ResetAndDestroyForgetTheShapeInProgress) {
  tools.SetActiveKind(6);
  Run({Press({10, 10}), Hover({30, 20})});
  ASSERT_EQ(Layer().Objects().size(), 1u);
  // The reset removes the unfinished shape from the layer itself. The second half goes the other
  // way round: the layer destroys the shape, and the tool has to notice, or it would keep a
  // dangling pointer.
  tools.ResetTools(set.get(), &window);
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_EQ(tools.SelectToolForKind().object, nullptr);
  EXPECT_EQ(tools.drawingWindow, nullptr);

  tools.SetActiveKind(27);
  Run({Press({10, 10})});
  ASSERT_EQ(Layer().Objects().size(), 1u);
  set->ClearLayers(true);  // destroyed by someone else
  EXPECT_EQ(tools.SelectToolForKind().object, nullptr);
  EXPECT_EQ(tools.drawingWindow, nullptr);
}

// ---- the angle tool

struct AngleSequence {
  const char* name;
  std::int32_t kind;
  std::vector<Input> inputs;
  std::size_t objects;
  // Includes the point still following the pointer. ANGLE4 after three presses already has four,
  // the last equal to the third.
  std::vector<IPoint> points;  // the defined points of the one object left
  bool inProgress;
};

TEST_F(ShapeToolTest, AngleToolBuildsBothSubtypesPressByPress) {
  RegisterAngleKind(session, nullptr);
  // The two angle kinds share one tool and differ in this flag. Both are given the same arrow
  // value of 2, so the later check shows that the three-point angle ignores it.
  tools.angleDefaults = [](bool four) {
    AngleDefaults d;
    d.pen.color = four ? 0x44u : 0x33u;
    d.arrow = 2;
    d.marker = true;
    return d;
  };
  // The keys bend the tracked point before it is confirmed. Shift on the arm from 10,10 to 30,60
  // keeps x, giving 10,60. Control on the second arm from 30,10 drops 60,40 onto the line y = 10,
  // giving 60,10. Control on the second line from 20,80 levels 70,30 to 70,80. As with rectangles,
  // the finishing press does not move the point: 45,12 still gives 40,10.
  const AngleSequence table[] = {
      {"ANGLE3: arm end, vertex, second arm end", 3,
       {Press({10, 50}), Release({10, 50}), Hover({40, 50}), Press({40, 50}), Hover({40, 10}), Press({45, 12})},
       1, {{10, 50}, {40, 50}, {40, 10}}, false},
      {"ANGLE3 with Shift on the first arm", 3,
       {Press({10, 10}), Hover({30, 60}, kButtonShift), Press({30, 60}), Hover({80, 90}), Press({80, 90})},
       1, {{10, 10}, {10, 60}, {80, 90}}, false},
      {"ANGLE3 with Control laying the second arm on the first one's line", 3,
       {Press({10, 10}), Hover({30, 10}), Press({30, 10}), Hover({60, 40}, kButtonControl), Press({60, 40})},
       1, {{10, 10}, {30, 10}, {60, 10}}, false},
      {"ANGLE3 waiting for its second arm", 3, {Press({10, 50}), Hover({40, 50}), Press({40, 50}), Hover({40, 10})},
       1, {{10, 50}, {40, 50}, {40, 10}}, true},
      {"ANGLE4: both lines", 4,
       {Press({10, 10}), Hover({60, 10}), Press({60, 10}), Hover({20, 80}), Press({20, 80}), Hover({70, 30}),
        Press({70, 30})},
       1, {{10, 10}, {60, 10}, {20, 80}, {70, 30}}, false},
      {"ANGLE4 with Control levelling the second line", 4,
       {Press({10, 10}), Hover({60, 10}), Press({60, 10}), Hover({20, 80}), Press({20, 80}),
        Hover({70, 30}, kButtonControl), Press({70, 30})},
       1, {{10, 10}, {60, 10}, {20, 80}, {70, 80}}, false},
      {"ANGLE4 waiting for the end of its second line", 4,
       {Press({10, 10}), Hover({60, 10}), Press({60, 10}), Hover({20, 80}), Press({20, 80})},
       1, {{10, 10}, {60, 10}, {20, 80}, {20, 80}}, true},
      {"the right button takes the angle back", 4, {Press({10, 10}), Hover({60, 10}), Press({60, 10}), Right({60, 10})},
       0, {}, false},
      {"a first press beyond the image makes nothing", 3, {Press({250, 10}), Hover({30, 20})}, 0, {}, false},
  };
  for (const AngleSequence& s : table) {
    SCOPED_TRACE(s.name);
    set->ClearLayers(true);
    set->SetCurrentLayer(0);
    tools.SetActiveKind(s.kind);
    Forget();
    Run(s.inputs);
    ASSERT_EQ(Layer().Objects().size(), s.objects);
    CTool& tool = tools.SelectToolForKind();
    if (s.objects == 0) {
      EXPECT_EQ(tool.object, nullptr);
      EXPECT_EQ(tools.drawingWindow, nullptr);
      continue;
    }
    auto* a = dynamic_cast<Angle*>(Layer().Objects()[0].get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetMeasureKind(), s.kind);
    // Checked with an assertion that stops the test, because the loop below reads the points by
    // index up to the expected size.
    ASSERT_EQ(a->count, static_cast<std::int32_t>(s.points.size()));
    for (std::size_t i = 0; i < s.points.size(); ++i) EXPECT_EQ(a->pts[i], s.points[i]) << i;
    EXPECT_EQ(a->logpen.color, s.kind == 4 ? 0x44u : 0x33u) << "the family's style";
    EXPECT_EQ(a->arrow, s.kind == 4 ? 2 : 0) << "only an ANGLE4 has terminators";
    EXPECT_EQ(a->markerFlags, kAngleMarker);
    EXPECT_EQ(Selected(), std::vector<Mobj*>{a});
    EXPECT_EQ(tool.object, s.inProgress ? a : nullptr);
    EXPECT_EQ(a->finished, !s.inProgress);
    const std::vector<std::int32_t> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), kEventObjectCompleted), s.inProgress ? 0 : 1);
  }
  // An angle in progress goes with a reset.
  tools.SetActiveKind(3);
  Run({Press({10, 10}), Hover({30, 20})});
  tools.ResetTools(set.get(), &window);
  EXPECT_TRUE(Layer().Objects().empty());
  EXPECT_EQ(tools.SelectToolForKind().object, nullptr);
}

struct LineSequence {
  const char* name;
  std::int32_t kind;
  std::vector<Input> inputs;
  std::size_t objects;
  // For the fixed subtypes this can hold more points than were pressed, since some are derived or
  // still tracked.
  std::vector<IPoint> points;  // P0.. up to the point count, or the list
  bool inProgress;
};

// Line objects keep their points in one of two places: list subtypes in a growing list, the others
// in numbered slots. The cap at 8 keeps the loop within the slots, which is as many as the longest
// fixed subtype, PARALLEL4, needs.
std::vector<IPoint> DefinedPoints(const Line2& o) {
  if (o.IsList()) return o.anyPoints;
  std::vector<IPoint> out;
  for (std::int32_t i = 0; i < std::min(o.pointCount, 8); ++i) out.push_back(o.P(i));
  return out;
}

// Moves to each point before pressing it, as a real pointer would. The result then does not depend
// on whether a subtype takes its point from the move or from the press.
std::vector<Input> PressEach(const std::vector<IPoint>& points) {
  std::vector<Input> out;
  for (const IPoint& p : points) {
    out.push_back(Hover(p));
    out.push_back(Press(p));
  }
  return out;
}

TEST_F(ShapeToolTest, Line2ToolBuildsEverySubtypePressByPress) {
  RegisterLine2Kind(session, nullptr);
  tools.line2Defaults = [](std::int32_t subtype) {
    Line2Defaults d;
    d.pen.color = 0x500u + static_cast<std::uint32_t>(subtype);
    return d;
  };
  // Takes the first list by value and extends that copy, so steps can be joined inside the table
  // without naming a variable for each part.
  auto concat = [](std::vector<Input> a, const std::vector<Input>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Derived points are the heart of these rows. The first segment of PARALLEL2 is level at y = 10,
  // so P3 pressed at 70,80 lands on the parallel through 20,50, at 70,50. VERTICAL3 adds the foot
  // of 40,10 on y = 50 as a fourth point. VERTICAL4 takes x from its last press at 90,70 without a
  // move, whereas PARALLEL4 ignores the last press at 120,85 and keeps 100,80. The right button
  // ends a list kind, which needs three placed points to stay.
  const LineSequence table[] = {
      {"PARALLEL2: Control levels the first segment, P3 stays on the parallel", 10,
       {Press({10, 10}), Hover({60, 14}, kButtonControl), Press({60, 14}, kButtonControl), Hover({20, 50}),
        Press({20, 50}), Hover({70, 80}), Press({70, 80})},
       1, {{10, 10}, {60, 10}, {20, 50}, {70, 50}}, false},
      {"VERTICAL4: Shift uprights the first segment, the second lies level", 11,
       {Press({10, 10}), Hover({14, 60}, kButtonShift), Press({14, 60}, kButtonShift), Hover({40, 30}),
        Press({40, 30}), Press({90, 70})},
       1, {{10, 10}, {10, 60}, {40, 30}, {90, 30}}, false},
      {"VERTICAL3: three presses, P3 the foot of P2", 18, PressEach({{0, 50}, {100, 50}, {40, 10}}), 1,
       {{0, 50}, {100, 50}, {40, 10}, {40, 50}}, false},
      {"PARALLEL4: eight presses, each second point on its parallel", 23,
       concat(PressEach({{0, 0}, {100, 0}, {0, 20}, {100, 25}, {0, 60}, {100, 63}, {0, 80}}),
              {Hover({100, 85}), Press({120, 85})}),
       1, {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {100, 80}}, false},
      {"PARALLEL4 after seven presses", 23, PressEach({{0, 0}, {100, 0}, {0, 20}, {100, 25}, {0, 60}, {100, 63}, {0, 80}}),
       1, {{0, 0}, {100, 0}, {0, 20}, {100, 20}, {0, 60}, {100, 60}, {0, 80}, {0, 80}}, true},
      {"PROFILEDEGREE: two free segments", 35, PressEach({{0, 0}, {30, 40}, {0, 90}, {40, 95}}), 1,
       {{0, 0}, {30, 40}, {0, 90}, {40, 95}}, false},
      {"FLATNESSRATIO: two free segments", 38, PressEach({{0, 0}, {30, 40}, {0, 90}, {40, 95}}), 1,
       {{0, 0}, {30, 40}, {0, 90}, {40, 95}}, false},
      {"PARALLEL3: three presses", 40, PressEach({{0, 0}, {40, 0}, {20, 25}}), 1, {{0, 0}, {40, 0}, {20, 25}}, false},
      {"PARALLELANY: presses until the right button drops the tracked point", 39,
       concat(PressEach({{0, 0}, {100, 0}, {50, 2}, {50, 5}}), {Hover({50, 9}), Right({50, 9})}), 1,
       {{0, 0}, {100, 0}, {50, 2}, {50, 5}}, false},
      {"VERTICALANY with Shift on its base, ended with three points", 41,
       {Press({10, 0}), Hover({12, 100}, kButtonShift), Press({12, 100}, kButtonShift), Hover({30, 20}),
        Press({30, 20}), Hover({45, 50}), Right({45, 50})},
       1, {{10, 0}, {10, 100}, {30, 20}}, false},
      {"a list object ended before its third point goes", 39,
       {Press({0, 0}), Hover({100, 0}), Press({100, 0}), Hover({50, 9}), Right({50, 9})}, 0, {}, false},
      {"the right button leaves a PARALLEL2 in progress alone", 10,
       {Press({10, 10}), Hover({60, 10}), Press({60, 10}), Hover({20, 50}), Right({20, 50})}, 1,
       {{10, 10}, {60, 10}, {60, 10}}, true},
      {"a first press beyond the image makes nothing", 10, {Press({250, 10}), Hover({30, 20})}, 0, {}, false},
  };
  for (const LineSequence& s : table) {
    SCOPED_TRACE(s.name);
    set->ClearLayers(true);
    set->SetCurrentLayer(0);
    tools.SetActiveKind(s.kind);
    Forget();
    Run(s.inputs);
    ASSERT_EQ(Layer().Objects().size(), s.objects);
    CTool& tool = tools.SelectToolForKind();
    if (s.objects == 0) {
      EXPECT_EQ(tool.object, nullptr);
      EXPECT_EQ(tools.drawingWindow, nullptr);
      continue;
    }
    auto* o = dynamic_cast<Line2*>(Layer().Objects()[0].get());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetMeasureKind(), s.kind);
    // In the row where the right button leaves PARALLEL2 alone, the third point still reads 60,10,
    // where the second press was, although the pointer has moved to 20,50. It takes its place with
    // the third press.
    EXPECT_EQ(DefinedPoints(*o), s.points);
    EXPECT_EQ(o->logpen.color, 0x500u + static_cast<std::uint32_t>(o->subtype)) << "the family's style";
    EXPECT_EQ(tool.object, s.inProgress ? o : nullptr);
    EXPECT_EQ(o->finished, !s.inProgress);
    // A VERTICAL4 counts as complete with its first segment, a PARALLEL4 with its eighth point
    // (placed by the seventh press, still tracked).
    EXPECT_EQ(o->IsComplete(), !s.inProgress || s.kind == 11 || s.kind == 23);
  }
}

// A user object type of a point and a PARALLEL2: each member drawn with its own tool joins one
// group, the last closes and selects it; the right button first drops a begun measurement,
// then leaves the tool.
TEST_F(ShapeToolTest, ObjectToObjectToolGroupsTheMembersOfAType) {
  RegisterLine2Kind(session, nullptr);
  // The type asks for a point, kind 2, and then a PARALLEL2, kind 10. The name and the label id
  // reappear on the finished group, which is how the test knows they were passed through.
  tools.StartObjectType(0, ObjectTypePicks{"gap", {2, 10}, {"m1"}, 0});
  // The current kind stays that of the combined tool between the members. The kind of the next
  // member is found through objectTypePick, which is 1 after the point and returns to 0 when the
  // group closes.
  ASSERT_EQ(tools.currentKind, kKindObjectToObject);
  Run({Press({5, 5}), Release({5, 5})});
  ASSERT_EQ(Layer().Objects().size(), 1u);
  ASSERT_EQ(Layer().Groups().size(), 1u);
  // The group exists from the first member on, before the measurement is complete. The value is 0
  // while it is open and 1 once the last member has closed it.
  EXPECT_EQ(Layer().Groups()[0]->labelled, 0);
  EXPECT_EQ(tools.objectTypePick, 1);
  EXPECT_EQ(tools.currentKind, kKindObjectToObject);
  // Four presses complete the line, and the last of them also closes the group, selects both
  // members and raises the relation event, which must come exactly once.
  Run(PressEach({{10, 10}, {60, 10}, {10, 40}, {60, 44}}));
  ASSERT_EQ(Layer().Objects().size(), 2u);
  const ObjectGroup& group = *Layer().Groups()[0];
  EXPECT_EQ(group.type, std::optional<std::string>("gap"));
  EXPECT_EQ(group.labelled, 1);
  EXPECT_EQ(group.switchFlag, 0);
  EXPECT_EQ(group.labelIds, std::vector<std::string>{"m1"});
  // Members stand in the order in which they were picked, here the same as in the layer.
  EXPECT_EQ(group.members, (std::vector<Mobj*>{Layer().Objects()[0].get(), Layer().Objects()[1].get()}));
  ASSERT_NE(dynamic_cast<Line2*>(group.members[1]), nullptr);
  EXPECT_EQ(Selected().size(), 2u);
  const std::vector<std::int32_t> events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), kEventRelationCompleted), 1);
  EXPECT_EQ(tools.objectTypePick, 0) << "the next measurement of the type starts";

  // A begun measurement: the right button drops its point and group, a second one leaves the tool.
  Run({Press({80, 80}), Release({80, 80})});
  ASSERT_EQ(Layer().Objects().size(), 3u);
  ASSERT_EQ(Layer().Groups().size(), 2u);
  Run({Right({80, 80})});
  EXPECT_EQ(Layer().Objects().size(), 2u);
  EXPECT_EQ(Layer().Groups().size(), 1u);
  EXPECT_EQ(tools.currentKind, kKindObjectToObject);
  // With no measurement begun there is nothing to drop, so the same button now leaves the tool.
  // The picks are gone as well, so a later press cannot continue the type.
  Run({Right({80, 80})});
  EXPECT_EQ(tools.currentKind, kKindSelect);
  EXPECT_FALSE(tools.objectTypePicks);
  EXPECT_EQ(Layer().Objects().size(), 2u) << "the finished measurement stays";
}

// Dropping a begun measurement tells the listeners where each member stood as it went; a reset
// of the tools in the middle of a pick takes only the member in progress, and the type goes on.
TEST_F(ShapeToolTest, ObjectToObjectDiscardAndReset) {
  RegisterLine2Kind(session, nullptr);
  // Takes position 0 in the layer, so the points that follow stand at 1 and 2. Without it a wrong
  // position of 0 in the record could pass unnoticed.
  AddBox({150, 80, 160, 90});
  tools.StartObjectType(0, ObjectTypePicks{"trio", {2, 2, 10}, {}, 0});
  // Two of three members are placed, so the group is begun but not closed, and the right button
  // has something to drop.
  Run({Press({5, 5}), Release({5, 5}), Press({8, 8}), Release({8, 8})});
  ASSERT_EQ(Layer().Objects().size(), 3u);
  Forget();
  Run({Right({80, 80})});
  EXPECT_EQ(Layer().Objects().size(), 1u);
  EXPECT_TRUE(Layer().Groups().empty());
  // Matches the payload as well as the event code, because the record is read with std::get below,
  // which throws if the variant holds something else.
  const auto removed = std::find_if(heard.begin(), heard.end(), [](const HeardEvent& e) {
    return e.event == kEventObjectsRemoved && std::holds_alternative<ChangeRecord>(e.payload);
  });
  ASSERT_NE(removed, heard.end());
  const ChangeRecord& record = std::get<ChangeRecord>(removed->payload);
  // Both points go in one record. Each position is the one held at the moment of removal: the
  // first leaves 1, the second moves from 2 to 1 and leaves from there.
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(record.layerIndex, 0);
  EXPECT_EQ(record.positions, (std::vector<std::int32_t>{1, 1})) << "the second point moved up when the first went";

  tools.StartObjectType(0, ObjectTypePicks{"gap", {2, 10}, {}, 0});
  Run({Press({5, 5}), Release({5, 5}), Press({10, 10}), Release({10, 10}), Hover({60, 10})});
  ASSERT_EQ(Layer().Objects().size(), 3u);
  ASSERT_NE(tools.ToolFor(ToolClass::Line2).object, nullptr);
  // As when a member's own tool resets everything (the kind is the member's while it runs).
  tools.currentKind = 10;
  tools.ResetTools(set.get(), &window);
  // The box and the finished point remain. The pick still stands at 1 and the group is still open,
  // so the type resumes at its line and not at the beginning.
  EXPECT_EQ(Layer().Objects().size(), 2u) << "only the line in progress goes";
  EXPECT_EQ(tools.currentKind, kKindObjectToObject);
  EXPECT_EQ(tools.objectTypePick, 1);
  ASSERT_EQ(Layer().Groups().size(), 1u);
  // Draws the line again from its first press. It joins the group begun before the reset, which
  // then holds the point and this line.
  Run(PressEach({{10, 10}, {60, 10}, {10, 40}, {60, 44}}));
  EXPECT_EQ(Layer().Groups()[0]->labelled, 1);
  EXPECT_EQ(Layer().Groups()[0]->members.size(), 2u);
}

// Dragging a PARALLEL2 object's dimension segment first settles its offset along the first
// line (a level first line keeps only the x), then slides it.
TEST_F(ShapeToolTest, DimensionDragKeepsOneDirection) {
  // Built directly, without the tool, to get an exact offset to start from. The constructor takes
  // one point; the other points and the point count are filled in below, and the count has to
  // match them.
  auto line = std::make_unique<Line2>(kLine2Parallel2, IPoint{10, 10}, Line2Defaults{});
  line->points = {IPoint{10, 10}, IPoint{50, 10}, IPoint{10, 40}, IPoint{50, 40}};
  line->pointCount = 4;
  line->labelMix = std::uint64_t{1} << kLabelDistance;
  line->secondOffset = {7, 5};
  line->finished = true;
  Line2* raw = line.get();
  Layer().AddObject(std::move(line));
  tools.SetActiveKind(kKindSelect);
  // The dimension segment is hit at x = 37: the middle of the first line, 30, plus the offset of
  // 7. A click alone must not settle the offset, or merely selecting the object would change it.
  Run({Press({37, 25}), Release({37, 25})});
  EXPECT_EQ(raw->secondOffset, (IPoint{7, 5})) << "a press without a move changes nothing";
  Run({Press({37, 25}), Hover({41, 28}, kButtonLeft), Release({41, 28})});
  // Settling comes first: the first line is level, so 7,5 becomes 7,0. The drag from 37,25 to
  // 41,28 then adds 4,3, giving 11,3. Without settling, y would be 8.
  EXPECT_EQ(raw->secondOffset, (IPoint{11, 3}));
  const auto dim = raw->DimensionSegment();
  ASSERT_TRUE(dim);
  // The segment has followed to 30 + 11 = 41 and still starts on the first line, at y = 10; the y
  // part of the offset does not shift it along.
  EXPECT_EQ((*dim)[0], (DPoint{41, 10}));
  EXPECT_EQ(Selected(), std::vector<Mobj*>{raw});
}

TEST_F(ShapeToolTest, TextToolAsksForTheTextAfterTheSecondPress) {
  TextDefaults style;
  style.colour = 0x123456;
  tools.textDefaults = [style] { return style; };
  RegisterTextKind(session);
  const struct {
    const char* what;
    // An empty optional is a cancelled dialog, which is not the same as a confirmed empty text.
    // Both remove the box, but they reach the tool as different answers.
    std::optional<std::u16string> answer;
    bool kept;
  } table[] = {
      {"OK with a text keeps the box", u"Hello", true},
      {"OK with an empty text removes it", u"", false},
      {"Cancel removes it", std::nullopt, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    set->ClearLayers(true);
    set->SetCurrentLayer(0);
    tools.SetActiveKind(kKindText);
    std::vector<std::u16string> asked;
    // Captures the loop's own variables by reference, so it is valid only within this round. Each
    // round installs a new one, and it is taken out after the loop before the tool is used again.
    session.askText = [&](std::u16string_view current) {
      asked.emplace_back(current);
      // The box is finished and no longer being drawn while the dialog is open.
      EXPECT_EQ(tools.drawingWindow, nullptr);
      EXPECT_EQ(tools.SelectToolForKind().object, nullptr);
      return c.answer;
    };
    // The box is in the layer and being drawn after the first press and a move, yet no question
    // has been asked. The dialog belongs to the second press.
    Run({Press({10, 10}), Hover({60, 30})});
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(Layer().Objects().size(), 1u);
    EXPECT_EQ(tools.drawingWindow, &window);
    // Pressed away from the last move on purpose. Unlike the rectangle, which would stay at 60,30,
    // the text box takes its corner from the press and ends at 70,35.
    Run({Press({70, 35})});
    // Asked exactly once, and with an empty current text, since the box is new.
    EXPECT_EQ(asked, std::vector<std::u16string>{u""});
    ASSERT_EQ(Layer().Objects().size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    auto* t = dynamic_cast<Text*>(Layer().Objects()[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, u"Hello");
    EXPECT_EQ(t->rect, (IRect{10, 10, 70, 35})) << "the second press fixes the corner";
    EXPECT_EQ(t->textColour, 0x123456u);
    EXPECT_TRUE(t->finished);
  }
  // Without a dialog (no window system) the box cannot get a text and goes.
  session.askText = nullptr;
  set->ClearLayers(true);
  set->SetCurrentLayer(0);
  Run({Press({10, 10}), Hover({60, 30}), Press({60, 30})});
  EXPECT_TRUE(Layer().Objects().empty());
}

}  // namespace
}  // namespace tools_test
}  // namespace measuretest
