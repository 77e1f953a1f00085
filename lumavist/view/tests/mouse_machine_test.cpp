/*
 * Drives MouseMachine without a window: a test fills a MouseFacts with the picture's place, zoom
 * and camera state, passes presses, moves and releases, and checks both the returned MouseEffects
 * and the machine's own state. The machine keeps the mode, the ROI, the drag and the overlays
 * between calls, so the order of the events matters and a drag needs its press first. The helper
 * Play runs a list of steps and sums up their effects, while single calls are used where one
 * event's answer counts. The free functions for overlay sends, crosshair lines, count marks and
 * focus zones are tested directly with values. Expected numbers follow from the facts, so a
 * changed zoom needs a matching image rectangle.
 */
#include "view/mouse_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace lumavist::view {
namespace {

// One mouse event of a sequence.
struct Step {
  // Cancel is a left release whose last argument is false, which is how the Esc cases end a drag;
  // Up passes true.
  enum Kind { Down, Move, Up, Cancel, RightDown } kind;
  IntPoint at;
  std::uint32_t flags = 0;
};

// The 400 by 300 picture sits at the client origin, and the tests that leave the zoom alone read
// client points and picture pixels as the same numbers. A test that sets another zoom must also
// scale imageRect, since the two are separate fields.
MouseFacts ImageFacts() {
  MouseFacts f;
  f.imageRect = {0, 0, 400, 300};
  f.picture = {400, 300};
  return f;
}

// Runs the steps and gathers what the window would have been told.
struct Outcome {
  // Holds the effects of the final step alone; the fields below gather over the whole sequence, so
  // a capture on the press is still seen after the release.
  MouseEffects last;
  bool recounted = false, captured = false, released = false;
  std::optional<bool> dragOut;
  IntPoint scrolled;
  std::vector<OverlaySend> sends;
};
// The same facts go to every step, so a test whose facts change in mid-sequence has to call the
// machine itself. The machine is taken by reference and keeps its state after the return, which
// lets a test go on with a drag that Play left open.
Outcome Play(MouseMachine& m, const MouseFacts& f, const std::vector<Step>& steps) {
  Outcome r;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Down: r.last = m.LeftDown(f, s.at, s.flags); break;
      case Step::Move: r.last = m.Move(f, s.at, s.flags, true); break;
      case Step::Up: r.last = m.LeftUp(f, s.at, s.flags, true); break;
      case Step::Cancel: r.last = m.LeftUp(f, s.at, s.flags, false); break;
      case Step::RightDown: r.last = m.RightDown(f, s.at, s.flags); break;
    }
    r.recounted |= r.last.recount;
    r.captured |= r.last.capture;
    r.released |= r.last.release;
    // An optional that holds false is still a drag-out, of a frame instead of a still, so the
    // condition asks whether there is a value and not what it is.
    if (r.last.dragOut) r.dragOut = r.last.dragOut;
    // Scroll steps are added up: pointer moves of (5, 2) and then (-10, -10) give (-5, -8) for the
    // sequence.
    r.scrolled.x += r.last.scrollBy.x;
    r.scrolled.y += r.last.scrollBy.y;
    r.sends.insert(r.sends.end(), r.last.sends.begin(), r.last.sends.end());
  }
  return r;
}

// One sequence with the ROI before and after it. An empty before means that the press has no
// handle to grab and can start a band; dragAfter is None once the sequence has run to its end.
struct RoiCase {
  std::string name;
  ZoomFraction zoom;
  std::optional<FloatRect> before;
  std::vector<Step> steps;
  std::optional<FloatRect> after;
  MouseDrag dragAfter;
};

// Bands are ordered and cut to the picture: a press at (350, 250) released at (500, 400) gives
// right 400 and bottom 300. Dragging the body keeps the size: a pull of 750 to the right stops
// with the right edge at 400, so the left one is at 300. Esc differs by drag: a band leaves no
// ROI, while a body drag keeps the (10, 20) already moved and ignores the point of the cancel.
TEST(MouseMachineRoi, SequencesGiveStateAndRectangle) {
  const std::vector<RoiCase> cases = {
      {"band", {1, 1}, std::nullopt, {{Step::Down, {10, 20}}, {Step::Move, {50, 60}}, {Step::Up, {50, 60}}},
       FloatRect{10, 20, 50, 60}, MouseDrag::None},
      {"band drawn backwards", {1, 1}, std::nullopt, {{Step::Down, {50, 60}}, {Step::Up, {10, 20}}},
       FloatRect{10, 20, 50, 60}, MouseDrag::None},
      {"band released outside keeps the inside part", {1, 1}, std::nullopt,
       {{Step::Down, {350, 250}}, {Step::Move, {900, 900}}, {Step::Up, {500, 400}}}, FloatRect{350, 250, 400, 300},
       MouseDrag::None},
      {"press outside the picture draws nothing", {1, 1}, std::nullopt,
       {{Step::Down, {450, 350}}, {Step::Move, {100, 100}}, {Step::Up, {100, 100}}}, std::nullopt, MouseDrag::None},
      {"a click makes no rectangle", {1, 1}, std::nullopt, {{Step::Down, {30, 30}}, {Step::Up, {30, 30}}},
       std::nullopt, MouseDrag::None},
      {"still drawing", {1, 1}, std::nullopt, {{Step::Down, {10, 20}}, {Step::Move, {50, 60}}}, std::nullopt,
       MouseDrag::RubberBand},
      {"Esc mid-band leaves none", {1, 1}, FloatRect{1, 1, 5, 5},
       {{Step::Down, {10, 20}}, {Step::Move, {50, 60}}, {Step::Cancel, {50, 60}}}, std::nullopt, MouseDrag::None},
      {"zoom 2:1 halves the band", {2, 1}, std::nullopt, {{Step::Down, {20, 40}}, {Step::Up, {100, 120}}},
       FloatRect{10, 20, 50, 60}, MouseDrag::None},
      {"left edge past the right edge swaps", {1, 1}, FloatRect{100, 100, 200, 200},
       {{Step::Down, {100, 150}}, {Step::Move, {250, 150}}, {Step::Up, {250, 150}}}, FloatRect{200, 100, 250, 200},
       MouseDrag::None},
      {"body dragged off the picture stops at the edge", {1, 1}, FloatRect{100, 100, 200, 200},
       {{Step::Down, {150, 150}}, {Step::Move, {900, 150}}, {Step::Up, {900, 150}}}, FloatRect{300, 100, 400, 200},
       MouseDrag::None},
      {"Esc mid-handle keeps what was dragged", {1, 1}, FloatRect{100, 100, 200, 200},
       {{Step::Down, {150, 150}}, {Step::Move, {160, 170}}, {Step::Cancel, {300, 300}}},
       FloatRect{110, 120, 210, 220}, MouseDrag::None},
  };
  for (const RoiCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFacts f = ImageFacts();
    f.zoom = c.zoom;
    // The image rectangle grows with the zoom, 800 by 600 at 2:1, so that the picture fills it
    // exactly and a client point of (20, 40) falls on picture point (10, 20).
    f.imageRect = {0, 0, 400 * c.zoom.numerator / c.zoom.denominator, 300 * c.zoom.numerator / c.zoom.denominator};
    MouseMachine m;
    m.mode = MouseMode::ImageSelect;
    m.roi = c.before;
    const Outcome r = Play(m, f, c.steps);
    EXPECT_EQ(m.roi, c.after);
    EXPECT_EQ(m.Drag(), c.dragAfter);
    // With no drag left the handle must be back at -1. In the case that is still drawing, the
    // expected value is the handle itself, so its number is left open there.
    EXPECT_EQ(m.roiHandle, c.dragAfter == MouseDrag::None ? -1 : m.roiHandle);
    // A sequence that never took the capture has nothing to give back, so the release is asked for
    // only after a capture.
    if (c.dragAfter == MouseDrag::None && r.captured) {
      EXPECT_TRUE(r.released);
    }
  }
}

// Handle 8 is the left edge and 4 the right one; 1 is the top-left corner and 5 the bottom-right.
// When the dragged side passes its opposite, the rectangle is put back in order and the machine
// must switch to the handle now under the pointer, or the next move would pull the wrong side.
TEST(MouseMachineRoi, CrossedEdgeChangesHandleAndCursor) {
  MouseFacts f = ImageFacts();
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  m.roi = FloatRect{100, 100, 200, 200};
  EXPECT_EQ(m.LeftDown(f, {100, 150}, 0).cursor, ViewCursor::SizeWe);
  EXPECT_EQ(m.roiHandle, 8);
  const MouseEffects e = m.Move(f, {250, 150}, 0, true);
  EXPECT_EQ(m.roiHandle, 4);
  EXPECT_EQ(e.cursor, ViewCursor::SizeWe);
  // The top-left corner past both edges becomes the bottom-right one.
  MouseMachine c;
  c.mode = MouseMode::ImageSelect;
  c.roi = FloatRect{100, 100, 200, 200};
  c.LeftDown(f, {100, 100}, 0);
  EXPECT_EQ(c.roiHandle, 1);
  // The corner moves by (150, 160) from (100, 100) to (250, 260), past the old right and bottom
  // edges at 200. Those edges become the new left and top, which gives 200, 200, 250, 260.
  c.Move(f, {250, 260}, 0, true);
  EXPECT_EQ(c.roiHandle, 5);
  EXPECT_EQ(c.roi, (FloatRect{200, 200, 250, 260}));
}

// The old ROI is gone after the first move of a new band and that move asks for a recount; the
// second move has nothing left to clear and asks for none. Without this difference a recount would
// run on every mouse move.
TEST(MouseMachineRoi, BandClearsOldRoiAndRecountsOnce) {
  MouseFacts f = ImageFacts();
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  m.roi = FloatRect{300, 200, 380, 280};
  m.LeftDown(f, {10, 10}, 0);  // outside the old ROI's handles
  const MouseEffects e = m.Move(f, {40, 40}, 0, true);
  EXPECT_FALSE(m.roi);
  EXPECT_TRUE(e.recount);
  // While the button is down the rectangle comes from Band, not from roi, which stays empty until
  // the release.
  EXPECT_EQ(m.Band(f.imageRect), (IntRect{10, 10, 40, 40}));
  EXPECT_FALSE(m.Move(f, {50, 50}, 0, true).recount);
}

// Edges beyond the new picture size are pulled in: right 300 becomes 250 and bottom 200 becomes
// 150. At a width of 100 the left and right edges meet, and an empty rectangle is dropped instead
// of being kept as a ROI of no area.
TEST(MouseMachineRoi, ClampAfterThePictureShrinks) {
  MouseMachine m;
  m.roi = FloatRect{100, 100, 300, 200};
  m.ClampRoi({250, 150});
  EXPECT_EQ(m.roi, (FloatRect{100, 100, 250, 150}));
  m.ClampRoi({100, 150});  // zero width
  EXPECT_FALSE(m.roi);
}

// Without scroll bars the press leaves the cursor and the drag state alone. With them it starts a
// pan, and the scroll steps add up to the pointer's way from press to last move, (5, 2) minus (10,
// 10).
TEST(MouseMachinePan, TrackPansOnlyWithScrollBars) {
  MouseFacts f = ImageFacts();
  MouseMachine m;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).cursor, ViewCursor::Unchanged);
  EXPECT_EQ(m.Drag(), MouseDrag::None);
  f.hasScrollBars = true;
  const Outcome r = Play(m, f, {{Step::Down, {10, 10}}, {Step::Move, {15, 12}}, {Step::Move, {5, 2}}});
  EXPECT_EQ(m.Drag(), MouseDrag::Pan);
  EXPECT_EQ(r.scrolled, (IntPoint{-5, -8}));
  EXPECT_EQ(r.last.cursor, ViewCursor::Panning);
  EXPECT_TRUE(m.LeftUp(f, {5, 2}, 0, true).release);
  EXPECT_EQ(m.Drag(), MouseDrag::None);
  // Near the picture but outside it, no pan.
  EXPECT_FALSE(m.LeftDown(f, {402, 10}, 0).capture);
}

// A press with modifier flags at a fixed point and one move to the point in to. The three states
// of started are no drag-out, a drag-out of a frame (false) and one of a still (true); armed is
// what the press alone must have set up.
struct DragOutCase {
  std::string name;
  bool live;
  std::uint32_t flags;
  bool canStill, canFrame;
  IntPoint to;
  std::optional<bool> started;  // a drag-out and whether of a still
  bool armed;
};

// The thresholds differ by direction: 4 pixels sideways start a drag-out, but downwards 4 do not
// and 5 do. Outside a live view both Shift and Control drag a still. In a live view Shift needs
// canDragStill and Control needs canDragFrame; when the needed one is missing the press arms
// nothing, and the other flag does not stand in for it.
TEST(MouseMachineDragOut, ThresholdAndArming) {
  const std::vector<DragOutCase> cases = {
      {"4 right starts", false, kMouseShift, true, true, {104, 100}, true, true},
      {"4 down does not", false, kMouseShift, true, true, {100, 104}, std::nullopt, true},
      {"5 down does", false, kMouseShift, true, true, {100, 105}, true, true},
      {"4 left starts", false, kMouseControl, true, true, {96, 100}, true, true},
      {"plain press arms nothing", false, 0, true, true, {150, 100}, std::nullopt, false},
      {"live Shift: a still", true, kMouseShift, true, true, {110, 100}, true, true},
      {"live Shift without a still falls to nothing", true, kMouseShift, false, true, {110, 100}, std::nullopt, false},
      {"live Control: a frame", true, kMouseControl, false, true, {110, 100}, false, true},
      {"live Control, engine busy", true, kMouseControl, true, false, {110, 100}, std::nullopt, false},
  };
  for (const DragOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFacts f = ImageFacts();
    f.liveView = c.live;
    f.canDragStill = c.canStill;
    f.canDragFrame = c.canFrame;
    MouseMachine m;
    const MouseEffects down = m.LeftDown(f, {100, 100}, c.flags);
    // The facts have no scroll bars, so no pan can take the capture here, and a capture shows that
    // the drag-out was armed.
    EXPECT_EQ(down.capture, c.armed);
    EXPECT_EQ(m.Drag() == MouseDrag::DragOutArmed, c.armed);
    const MouseEffects move = m.Move(f, c.to, c.flags, true);
    // Whole optionals are compared, which tells a frame (false) from no drag-out at all; a started
    // one must also have ended the drag and given the capture back.
    EXPECT_EQ(move.dragOut, c.started);
    if (c.started) {
      EXPECT_TRUE(move.release);
      EXPECT_EQ(m.Drag(), MouseDrag::None);
    }
  }
}

// An armed press released on the spot has to undo its capture without starting a drag-out, and the
// release is passed on to default processing so that it still counts as an ordinary click.
TEST(MouseMachineDragOut, ShiftClickWithoutMoveReleasesAndStartsNothing) {
  MouseFacts f = ImageFacts();
  MouseMachine m;
  m.LeftDown(f, {100, 100}, kMouseShift);
  const MouseEffects up = m.LeftUp(f, {100, 100}, kMouseShift, true);
  EXPECT_TRUE(up.release);
  EXPECT_FALSE(up.dragOut);
  EXPECT_TRUE(up.defaultProcessing);
  EXPECT_EQ(m.Drag(), MouseDrag::None);
  // Another window holding the capture: no drag-out.
  f.otherCapture = true;
  EXPECT_FALSE(m.LeftDown(f, {100, 100}, kMouseShift).capture);
}

// The state at a right press and what it leaves behind. Here layers says that the picture has
// layers at all, currentLayer that one of them is chosen; Measure turns on the second, the way out
// of Track on the first.
struct RightCase {
  std::string name;
  MouseMode mode;
  bool roi, layers, currentLayer, otherCapture;
  MouseMode modeAfter;
  bool roiAfter;
  ToolCall tool;
};

// A right press steps back one stage at a time. In ImageSelect it first drops the ROI and keeps
// the mode, and without a ROI it goes to Track. Track goes on to Measure only with layers present
// and no other window holding the capture. In Measure the tool gets a cancel and the mode stays,
// unless there is no current layer, which leads to Track.
TEST(MouseMachineRight, Transitions) {
  const std::vector<RightCase> cases = {
      {"Track to Object Select", MouseMode::Track, false, true, false, false, MouseMode::Measure, false, ToolCall::None},
      {"Track without layers stays", MouseMode::Track, false, false, false, false, MouseMode::Track, false,
       ToolCall::None},
      {"Track while captured stays", MouseMode::Track, false, true, false, true, MouseMode::Track, false,
       ToolCall::None},
      {"Image Select drops the ROI", MouseMode::ImageSelect, true, false, false, false, MouseMode::ImageSelect, false,
       ToolCall::None},
      {"Image Select without ROI goes to Track", MouseMode::ImageSelect, false, false, false, false, MouseMode::Track,
       false, ToolCall::None},
      {"Measure cancels the tool", MouseMode::Measure, false, true, true, false, MouseMode::Measure, false,
       ToolCall::Cancel},
      {"Measure without a current layer goes to Track", MouseMode::Measure, false, true, false, false,
       MouseMode::Track, false, ToolCall::None},
      {"Pipette ignores it", MouseMode::Pipette, false, true, true, false, MouseMode::Pipette, false, ToolCall::None},
  };
  for (const RightCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseFacts f = ImageFacts();
    f.hasLayers = c.layers;
    f.hasCurrentLayer = c.currentLayer;
    f.otherCapture = c.otherCapture;
    MouseMachine m;
    m.mode = c.mode;
    if (c.roi) m.roi = FloatRect{1, 1, 9, 9};
    const MouseEffects e = m.RightDown(f, {5, 5}, 0);
    EXPECT_EQ(m.mode, c.modeAfter);
    EXPECT_EQ(m.roi.has_value(), c.roiAfter);
    EXPECT_EQ(e.tool, c.tool);
    // objectSelect marks just the step from Track into Measure; a press that was in Measure
    // already and stays there must not report it again.
    EXPECT_EQ(e.objectSelect, c.modeAfter == MouseMode::Measure && c.mode == MouseMode::Track);
  }
  // Two right presses in Image Select: first the ROI goes, then the mode.
  MouseFacts f = ImageFacts();
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  m.roi = FloatRect{1, 1, 9, 9};
  EXPECT_TRUE(m.RightDown(f, {}, 0).recount);
  EXPECT_EQ(m.mode, MouseMode::ImageSelect);
  m.RightDown(f, {}, 0);
  EXPECT_EQ(m.mode, MouseMode::Track);
}

// Part 0 is the first end of the line, 1 the second, 2 the line as a whole and -1 a miss. The
// whole line is hit by the sideways distance alone, even beyond its ends: at y = 500, 4 pixels
// beside x = 10 hit and 5 miss. An end reaches farther, since (16, 16) lies 6 off in both
// directions and still takes the first end.
TEST(MouseMachineCalibration, HitsEndsAndTheWholeLine) {
  MouseFacts f = ImageFacts();
  // The picture is made 1000 high so that y = 500 lies inside it and yet 300 pixels past the
  // line's end at 200.
  f.imageRect = {0, 0, 400, 1000};
  f.picture = {400, 1000};
  f.calibrationOpen = true;
  struct Case {
    IntPoint at;
    std::int32_t part;
    ViewCursor cursor;
  };
  const Case cases[] = {
      {{14, 500}, 2, ViewCursor::CalibrationLine},   // 4 beside, beyond the end: still the line
      {{16, 16}, 0, ViewCursor::SizeNwse},           // within 6 of the first end
      {{4, 194}, 1, ViewCursor::SizeNwse},
      {{15, 500}, -1, ViewCursor::Unchanged},        // 5 beside
  };
  for (const Case& c : cases) {
    MouseMachine m;
    m.calibration = {10, 10, 10, 200};
    const MouseEffects e = m.LeftDown(f, c.at, 0);
    EXPECT_EQ(m.calibrationPart, c.part) << c.at.x << "," << c.at.y;
    if (c.part >= 0) {
      EXPECT_EQ(e.cursor, c.cursor);
      EXPECT_TRUE(e.capture);
    }
  }
  // Closed dialog: no hit.
  f.calibrationOpen = false;
  MouseMachine m;
  m.calibration = {10, 10, 10, 200};
  m.LeftDown(f, {10, 100}, 0);
  EXPECT_EQ(m.calibrationPart, -1);
}

// Dragging an end sets it to the pointer's place and leaves the other end alone. The release
// counts as a last move, so the end goes from (15, 15) on to (20, 15), and calibrationEnded tells
// that the drag is over.
TEST(MouseMachineCalibration, DragsIgnoreTinyMovesAndEndOnRelease) {
  MouseFacts f = ImageFacts();
  f.calibrationOpen = true;
  MouseMachine m;
  m.calibration = {10, 10, 100, 10};
  m.LeftDown(f, {10, 10}, 0);
  EXPECT_TRUE(m.Move(f, {15, 15}, 0, true).calibrationMoved);
  EXPECT_EQ(m.calibration, (CalibrationLine{15, 15, 100, 10}));
  const MouseEffects up = m.LeftUp(f, {20, 15}, 0, true);
  EXPECT_TRUE(up.release);
  EXPECT_TRUE(up.calibrationEnded);
  EXPECT_EQ(m.calibration, (CalibrationLine{20, 15, 100, 10}));
  EXPECT_EQ(m.calibrationPart, -1);
  // At 1000:1 one screen pixel is 0.001 picture pixels: ignored.
  f.zoom = {1000, 1};
  // Scaled along with the zoom, 400 times 1000 by 300 times 1000, so that client pixels and
  // picture pixels stay in the ratio of 1000 to 1.
  f.imageRect = {0, 0, 400000, 300000};
  MouseMachine y;
  y.calibration = {0, 0, 300, 0};
  y.LeftDown(f, {0, 0}, 0);
  EXPECT_FALSE(y.Move(f, {1, 0}, 0, true).calibrationMoved);
  EXPECT_EQ(y.calibration, (CalibrationLine{0, 0, 300, 0}));
  // Esc: the last point is not applied.
  MouseMachine e;
  f = ImageFacts();
  f.calibrationOpen = true;
  e.calibration = {10, 10, 100, 10};
  e.LeftDown(f, {10, 10}, 0);
  e.LeftUp(f, {50, 50}, 0, false);
  EXPECT_EQ(e.calibration, (CalibrationLine{10, 10, 100, 10}));
}

// Image rectangle, picture, source bounds and video size all agree at 640 by 480, so an overlay
// rectangle in camera pixels is found at the same client numbers. A test that sets binning has to
// enlarge the camera sizes to match.
MouseFacts LiveFacts(OverlayCamera camera) {
  MouseFacts f = ImageFacts();
  f.liveView = true;
  f.imageRect = {0, 0, 640, 480};
  f.picture = {640, 480};
  f.camera.camera = camera;
  f.camera.sourceBounds = f.camera.videoSize = {640, 480};
  return f;
}

// A drag on the inside moves the rectangle by the pointer's whole way, (20, 5) from press to
// release, with the size kept. Each change is sent, the one of the move with false and the one of
// the release with true, the mark of the final value.
TEST(MouseMachineOverlay, LibraryWhiteBalanceMovesAndSendsEveryChange) {
  MouseFacts f = LiveFacts(OverlayCamera::Library);
  MouseMachine m;
  // The reference points into the machine, so the checks after Play read the moved rectangle
  // without fetching the slot again.
  auto& wb = m.overlays[static_cast<std::size_t>(OverlaySlot::WhiteBalance)];
  wb = {true, {100, 100, 300, 300}, -1};
  const Outcome r = Play(m, f, {{Step::Down, {200, 200}}, {Step::Move, {210, 200}}, {Step::Up, {220, 205}}});
  EXPECT_EQ(wb.rect, (FloatRect{120, 105, 320, 305}));
  EXPECT_EQ(wb.handle, -1);
  EXPECT_EQ(r.sends, (std::vector<OverlaySend>{{OverlaySlot::WhiteBalance, false}, {OverlaySlot::WhiteBalance, true}}));
  EXPECT_TRUE(r.released);
}

// With binning 2, one client pixel is two camera pixels: a move of 10 shifts the rectangle by 20,
// from 200 to 220.
TEST(MouseMachineOverlay, BinningScalesTheMovementAndResizeKeepsMinimumWidth) {
  MouseFacts f = LiveFacts(OverlayCamera::DirectShowVreld);
  f.camera.binning = 2;
  f.camera.sourceBounds = f.camera.videoSize = {1280, 960};
  f.camera.hisLevel = 1;
  MouseMachine m;
  auto& wb = m.overlays[static_cast<std::size_t>(OverlaySlot::WhiteBalance)];
  wb = {true, {200, 200, 400, 400}, -1};  // shown at 100..200
  const Outcome r = Play(m, f, {{Step::Down, {150, 150}}, {Step::Move, {160, 150}}});
  EXPECT_EQ(wb.rect, (FloatRect{220, 200, 420, 400}));
  EXPECT_TRUE(r.sends.empty());  // a non-zero his level sends only on release
  // Right edge dragged far left: the Vreld minimum width of 48 holds.
  MouseMachine n;
  auto& w2 = n.overlays[static_cast<std::size_t>(OverlaySlot::WhiteBalance)];
  w2 = {true, {200, 200, 400, 400}, -1};
  // The press at x = 200 takes the right edge, which lies at 400 in camera pixels. Moving 180 to
  // the left would carry it 360 back, to 40 and so past the left edge at 200; the minimum width
  // stops it first.
  Play(n, f, {{Step::Down, {200, 150}}, {Step::Move, {20, 150}}, {Step::Up, {20, 150}}});
  EXPECT_EQ(w2.rect.right - w2.rect.left, 48);
}

// A press and release on one spot changes no rectangle, so a camera that was sent each change on
// the way needs nothing more. Where only the final value is taken, the release has to send it even
// so.
TEST(MouseMachineOverlay, ClickWithoutMoveResendsWhereOnlyTheFinalChangeIsTaken) {
  struct Case {
    OverlayCamera camera;
    std::int32_t his;
    bool focusControl;
    OverlaySlot slot;
    std::vector<OverlaySend> sends;
  };
  // The two Library focus rows differ only in hasFocusControl, which shows that this flag alone
  // decides whether the focus rectangle is sent.
  const Case cases[] = {
      {OverlayCamera::DirectShowOther, 10, false, OverlaySlot::WhiteBalance, {{OverlaySlot::WhiteBalance, true}}},
      {OverlayCamera::Library, 0, false, OverlaySlot::WhiteBalance, {}},
      {OverlayCamera::DirectShowQuib, 0, false, OverlaySlot::Exposure, {{OverlaySlot::Exposure, true}}},
      {OverlayCamera::Library, 0, true, OverlaySlot::Focus, {{OverlaySlot::Focus, true}}},
      {OverlayCamera::Library, 0, false, OverlaySlot::Focus, {}},
  };
  for (const Case& c : cases) {
    MouseFacts f = LiveFacts(c.camera);
    f.camera.hisLevel = c.his;
    f.camera.hasFocusControl = c.focusControl;
    MouseMachine m;
    m.overlays[static_cast<std::size_t>(c.slot)] = {true, {100, 100, 300, 300}, -1};
    const Outcome r = Play(m, f, {{Step::Down, {200, 200}}, {Step::Up, {200, 200}}});
    EXPECT_EQ(r.sends, c.sends) << static_cast<int>(c.camera) << " slot " << static_cast<int>(c.slot);
  }
}

// The move changes the rectangle but sends nothing; the release sends the one final value. The two
// overlays cover the same area, so the press could hit either and the order of the hit tests
// settles which one is dragged.
TEST(MouseMachineOverlay, QuibExposureOnlyOnTheFinalCallAndPressOrder) {
  MouseFacts f = LiveFacts(OverlayCamera::DirectShowQuib);
  MouseMachine m;
  m.overlays[static_cast<std::size_t>(OverlaySlot::Exposure)] = {true, {100, 100, 300, 300}, -1};
  m.overlays[static_cast<std::size_t>(OverlaySlot::Focus)] = {true, {100, 100, 300, 300}, -1};
  const Outcome r = Play(m, f, {{Step::Down, {200, 200}}, {Step::Move, {205, 200}}, {Step::Up, {210, 200}}});
  EXPECT_EQ(r.sends, (std::vector<OverlaySend>{{OverlaySlot::Exposure, true}}));
  // Exposure comes before focus in the press order, so only exposure moved.
  EXPECT_EQ(m.overlays[static_cast<std::size_t>(OverlaySlot::Exposure)].rect, (FloatRect{110, 100, 310, 300}));
  EXPECT_EQ(m.overlays[static_cast<std::size_t>(OverlaySlot::Focus)].rect, (FloatRect{100, 100, 300, 300}));
}

// The press at (300, 200) is on the right edge. It is ignored until the camera reports
// roiSupported, and then the move reports cameraRoiResized while sends stays empty, so the window
// has to react to that flag to pass the new size on.
TEST(MouseMachineOverlay, CameraRoiOnlyWhenSupportedAndSkippedWhiteBalance) {
  MouseFacts f = LiveFacts(OverlayCamera::Library);
  MouseMachine m;
  m.overlays[static_cast<std::size_t>(OverlaySlot::CameraRoi)] = {true, {100, 100, 300, 300}, -1};
  EXPECT_FALSE(m.LeftDown(f, {300, 200}, 0).capture);
  // Ends the first press before the same point is pressed again, so that the second try starts
  // with no button held.
  m.LeftUp(f, {300, 200}, 0, true);
  f.camera.roiSupported = true;
  EXPECT_TRUE(m.LeftDown(f, {300, 200}, 0).capture);
  const MouseEffects e = m.Move(f, {320, 200}, 0, true);
  EXPECT_TRUE(e.cameraRoiResized);
  EXPECT_TRUE(e.sends.empty());
  m.LeftUp(f, {320, 200}, 0, true);
  // The white-balance hit is skipped for a library model with flag 0x10.
  f.camera.libraryModelFlag10 = true;
  MouseMachine w;
  w.overlays[static_cast<std::size_t>(OverlaySlot::WhiteBalance)] = {true, {100, 100, 300, 300}, -1};
  EXPECT_FALSE(w.LeftDown(f, {200, 200}, 0).capture);
}

// PlanOverlaySend gives no plan when the rectangle or the camera's state rules a send out, and
// otherwise the call with its number and value pairs. The form differs by camera: for left 10 and
// right 58 the Vreld plan carries the edges 10 and 58, while the his plan carries 10 and the width
// 48.
TEST(OverlaySendPlan, CameraTable) {
  OverlayCameraFacts c;
  c.videoSize = {640, 480};
  const FloatRect w47{10, 10, 57, 50}, w48{10, 10, 58, 50};
  c.camera = OverlayCamera::DirectShowVreld;
  // The two rectangles differ by one pixel on either side of the Vreld minimum width: 47 is
  // refused and 48 goes through.
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::WhiteBalance, w47, c, false));
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, false),
            (SendPlan{SendCall::VreldProp, {{113, 10}, {114, 58}, {115, 10}, {116, 50}}}));
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::WhiteBalance, FloatRect{600, 10, 648, 50}, c, false));  // past the video
  c.camera = OverlayCamera::DirectShowQuib;
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, FloatRect{0, 0, 32, 32}, c, false),
            (SendPlan{SendCall::QuibProp, {{14, 0}, {16, 32}, {15, 0}, {17, 32}}}));
  // For Quib the limit lies at 32, so a width of 31 is refused even though the height of 40 would
  // do and the call is the final one.
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::Exposure, FloatRect{0, 0, 31, 40}, c, true));
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::Exposure, FloatRect{0, 0, 32, 40}, c, true),
            (SendPlan{SendCall::QuibProp, {{9, 0}, {11, 32}, {10, 0}, {12, 40}}}));
  c.camera = OverlayCamera::DirectShowOther;
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true));  // his level 0
  c.hisLevel = 3;
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true),
            (SendPlan{SendCall::HisProp, {{6, 10}, {7, 48}, {8, 10}, {10, 40}}}));
  c.camera = OverlayCamera::Library;
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::Focus, w48, c, false),
            (SendPlan{SendCall::LibraryFocus, {{0, 10}, {0, 10}, {0, 48}, {0, 40}}}));
  // Left and right are both 10, and a rectangle of no width gives no plan for the library either.
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::Exposure, FloatRect{10, 10, 10, 50}, c, false));
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::BlackBalance, w48, c, false)->call, SendCall::LibraryBlackBalance);
  c.camera = OverlayCamera::Network;
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true));  // without flag 0x800
  c.networkFlag800 = true;
  EXPECT_FALSE(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, false));  // final only
  // The last argument is a picture size to scale to. Against the video's 640 by 480, a size of
  // 1280 by 960 doubles the values: left 10 becomes 20, width 48 becomes 96 and height 40 becomes
  // 80.
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true, PixelSize{1280, 960}),
            (SendPlan{SendCall::NetworkPara, {{32, 20}, {33, 20}, {34, 96}, {35, 80}}}));
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true, std::nullopt),
            (SendPlan{SendCall::NetworkPara, {{32, 10}, {33, 10}, {34, 48}, {35, 40}}}));
  // A size with a zero side is treated like no size at all, and the values go out unscaled.
  EXPECT_EQ(PlanOverlaySend(OverlaySlot::WhiteBalance, w48, c, true, PixelSize{0, 960}),
            (SendPlan{SendCall::NetworkPara, {{32, 10}, {33, 10}, {34, 48}, {35, 40}}}));
}

// In Measure the machine handles no drag itself but names the tool call to make, ButtonDown, Move
// or ButtonUp. The crosshair is stored state: a move sets it when the style is not -1, and it
// stays until a later move or mode change, so painting does not need the pointer.
TEST(MouseMachineMeasure, ToolCallsAndCrosshairFromStoredState) {
  MouseFacts f = ImageFacts();
  f.hasLayers = f.hasCurrentLayer = true;
  f.measureKind = 5;
  MouseMachine m;
  m.mode = MouseMode::Measure;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::ButtonDown);
  MouseEffects e = m.Move(f, {20, 20}, 0, true);
  EXPECT_EQ(e.tool, ToolCall::Move);
  EXPECT_FALSE(m.crosshair);  // style -1: none
  f.crosshairStyle = 2;
  e = m.Move(f, {30, 25}, 0, true);
  EXPECT_EQ(m.crosshair, (IntPoint{30, 25}));
  EXPECT_TRUE(e.repaint);
  e = m.LeftUp(f, {30, 25}, 0, true);
  EXPECT_EQ(e.tool, ToolCall::ButtonUp);
  EXPECT_TRUE(e.profileRefresh);
  EXPECT_EQ(m.LeftUp(f, {30, 25}, 0, false).tool, ToolCall::None);  // Esc: no last point
  // SetMode does more than assign mode: it also clears the stored crosshair, which would otherwise
  // stay on the picture in a mode that never moves it.
  m.SetMode(MouseMode::Track);
  EXPECT_FALSE(m.crosshair);
  // Without a current layer a drawing kind still reaches the tools (they make a layer).
  f.hasCurrentLayer = false;
  m.mode = MouseMode::Measure;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::ButtonDown);
  // Kind 1 selects and has nothing to select from without a current layer, so the press reaches no
  // tool.
  f.measureKind = 1;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::None);
}

// A press that only brings the view's window to the front starts no object with a drawing
// kind; it still goes on with an object in progress, and the select tool still selects.
TEST(MouseMachineMeasure, ActivatingPressStartsNoDrawing) {
  MouseFacts f = ImageFacts();
  f.hasLayers = f.hasCurrentLayer = true;
  f.activatingPress = true;
  MouseMachine m;
  m.mode = MouseMode::Measure;
  // Each of these kinds would begin a new object on this press. The answer is None every time, so
  // no state is left behind and one machine can serve the whole loop.
  for (const std::int32_t kind : {2, 5, 8, 12, 44}) {
    f.measureKind = kind;
    EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::None) << kind;
  }
  f.measureKind = 5;
  // With an object half drawn, the press counts as its next point even though it also brought the
  // window to the front.
  f.toolObjectInProgress = true;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::ButtonDown);
  f.toolObjectInProgress = false;
  f.measureKind = 1;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::ButtonDown);
  f.activatingPress = false;
  f.measureKind = 5;
  EXPECT_EQ(m.LeftDown(f, {10, 10}, 0).tool, ToolCall::ButtonDown);
}

// With no button held, the cursor depends on the mode and on what lies under the pointer. The
// pipette shows inside the picture only, and at x = 500, past the width of 400, it falls back to
// Track. A ROI adds its handles: (150, 100) is on the top edge, (150, 150) in the body and (200,
// 100) on the top-right corner.
TEST(MouseMachineCursor, HoverByMode) {
  MouseFacts f = ImageFacts();
  MouseMachine m;
  EXPECT_EQ(m.Move(f, {10, 10}, 0, true).cursor, ViewCursor::Track);
  m.mode = MouseMode::Pipette;
  EXPECT_EQ(m.Move(f, {10, 10}, 0, true).cursor, ViewCursor::Pipette);
  EXPECT_EQ(m.Move(f, {500, 10}, 0, true).cursor, ViewCursor::Track);
  m.mode = MouseMode::ImageSelect;
  EXPECT_EQ(m.Move(f, {10, 10}, 0, true).cursor, ViewCursor::Cross);
  m.roi = FloatRect{100, 100, 200, 200};
  EXPECT_EQ(m.Move(f, {150, 100}, 0, true).cursor, ViewCursor::SizeNs);
  EXPECT_EQ(m.Move(f, {150, 150}, 0, true).cursor, ViewCursor::SizeAll);
  EXPECT_EQ(m.Move(f, {200, 100}, 0, true).cursor, ViewCursor::SizeNesw);
}

// Each line is x1, y1, x2, y2 and spans the whole area of 100 by 50. Style -1 draws nothing, 0 one
// line each way through the point, and 3 a pair each way at a distance of 3: x = 7 and 13, y = 17
// and 23.
TEST(Crosshair, LinesByStyle) {
  using L = std::vector<std::array<std::int32_t, 4>>;
  EXPECT_TRUE(CrosshairLines({10, 20}, -1, {100, 50}).empty());
  EXPECT_EQ(CrosshairLines({10, 20}, 0, {100, 50}), (L{{10, 0, 10, 50}, {0, 20, 100, 20}}));
  EXPECT_EQ(CrosshairLines({10, 20}, 3, {100, 50}),
            (L{{7, 0, 7, 50}, {0, 17, 100, 17}, {13, 0, 13, 50}, {0, 23, 100, 23}}));
}

// At a zoom of 1:2 a client pixel counts for two picture pixels, so the press at (50, 40) puts the
// centre at (100, 80). A drag goes on moving it, but a point outside the picture is ignored and
// the centre stays where it was, with the drag still on for the release to end.
TEST(MouseMachineReticle, AstronomyPressAndDragPlaceTheCentre) {
  MouseFacts f = ImageFacts();
  f.astronomy = true;
  f.zoom = {1, 2};
  f.imageRect = {0, 0, 200, 150};
  MouseMachine m;
  m.mode = MouseMode::ReticleCircle;
  EXPECT_TRUE(m.LeftDown(f, {50, 40}, 0).capture);
  EXPECT_EQ(m.reticle, (IntPoint{100, 80}));
  EXPECT_TRUE(m.Move(f, {60, 40}, 0, true).reticleMoved);
  EXPECT_EQ(m.reticle, (IntPoint{120, 80}));
  EXPECT_FALSE(m.Move(f, {60, 400}, 0, true).reticleMoved);  // outside the picture
  EXPECT_TRUE(m.LeftUp(f, {60, 40}, 0, true).release);
}

// The mark's size sets how near a click must be, but within limits: size 0 still reaches 2 pixels
// and size 9 no farther than 7. The return value is the number of marks removed.
TEST(ManualCountMarks, RadiusClampAndOneMarkPerCategory) {
  struct Case {
    std::uint8_t size;
    std::int32_t distance;
    bool removed;
  };
  const Case cases[] = {{0, 2, true}, {0, 3, false}, {1, 2, true}, {9, 7, true}, {9, 8, false}, {4, 4, true}};
  for (const Case& c : cases) {
    std::vector<CountCategory> cats{{c.size, {{100, 100}}}};
    EXPECT_EQ(DeleteMarksAt(cats, {100 + c.distance, 100}, {0, 0, 400, 300}, {0, 0}, {1, 1}, 1.0),
              c.removed ? 1 : 0)
        << int(c.size) << " at " << c.distance;
  }
  // Two overlapping categories: one mark of each goes.
  std::vector<CountCategory> cats{{4, {{50, 50}, {51, 50}}}, {4, {{50, 51}}}};
  EXPECT_EQ(DeleteMarksAt(cats, {50, 50}, {0, 0, 400, 300}, {0, 0}, {1, 1}, 1.0), 2);
  EXPECT_EQ(cats[0].marks.size(), 1u);
  EXPECT_TRUE(cats[1].marks.empty());
  // Zoom 2 and a scroll: mark (50, 50) sits at client (100 + 10 - 30, 100 + 20 - 0).
  std::vector<CountCategory> z{{4, {{50, 50}}}};
  EXPECT_EQ(DeleteMarksAt(z, {80, 120}, {10, 20, 810, 620}, {30, 0}, {2, 1}, 1.0), 1);
}


// The manual count takes every press while attached: a click in the picture adds to the
// current category, delete mode removes, and nothing else (no band, no capture) happens.
TEST(PointerConsumers, ManualCountPressesAndCursors) {
  ManualCount count;
  count.categories = {{4, {}}, {4, {}}};
  MouseFacts f = ImageFacts();
  f.zoom = {2, 1};
  f.imageRect = {10, 20, 810, 620};
  f.picture = {400, 300};
  // The facts hold a pointer to the test's own count, so the changes of mode and category in the
  // loop below reach the machine without filling the facts again.
  f.consumers.manual = &count;
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  struct Case {
    const char* name;
    bool deleteMode;
    std::int32_t category;
    IntPoint at;  // client
    std::vector<std::size_t> marksAfter;
    ViewCursor hover;
  };
  // The rows build on each other, because the marks stay from one to the next: the second adds the
  // mark that the last one deletes. The client point (110, 120) is image point (50, 50), as (110 -
  // 10) / 2 and (120 - 20) / 2 show.
  const Case cases[] = {
      {"no category: nothing", false, -1, {110, 120}, {0, 0}, ViewCursor::Unchanged},
      {"category 1 gets image (50, 50)", false, 1, {110, 120}, {0, 1}, ViewCursor::CountAdd},
      {"outside the picture adds nothing", false, 0, {5, 5}, {0, 1}, ViewCursor::CountAdd},
      {"category beyond the list", false, 2, {110, 120}, {0, 1}, ViewCursor::CountAdd},
      {"delete beside the mark", true, 1, {114, 120}, {0, 0}, ViewCursor::CountDelete},
  };
  for (const Case& c : cases) {
    count.deleteMode = c.deleteMode;
    count.category = c.category;
    // Mode is ImageSelect and there is no ROI, so a press that got past the count would start a
    // band; the missing capture and drag show that it did not, even in the rows where no mark is
    // added.
    const MouseEffects down = m.LeftDown(f, c.at, kMouseLeft);
    EXPECT_FALSE(down.capture) << c.name;
    EXPECT_FALSE(down.defaultProcessing) << c.name;
    EXPECT_EQ(m.Drag(), MouseDrag::None) << c.name;
    EXPECT_FALSE(m.LeftUp(f, c.at, 0, true).recount) << c.name;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(count.categories[i].marks.size(), c.marksAfter[i]) << c.name;
    if (!count.categories[1].marks.empty()) {
      EXPECT_EQ(count.categories[1].marks[0], (IntPoint{50, 50})) << c.name;
    }
    const IntPoint inside{200, 200};
    const ViewCursor hover = m.Move(f, inside, 0, true).cursor;
    // Unchanged in the table stands for no cursor from the count, and then ImageSelect's own cross
    // must show.
    if (c.hover == ViewCursor::Unchanged) EXPECT_EQ(hover, ViewCursor::Cross) << c.name;  // the mode's
    else EXPECT_EQ(hover, c.hover) << c.name;
  }
  EXPECT_FALSE(m.roi);
}

// Automatic counting: the colour pick takes a press on an object only; any other press
// reaches the mode with the dialog open (a ROI is drawn); the pixel values follow the pointer.
TEST(PointerConsumers, AutomaticCountColourPickAndPixelValues) {
  MouseFacts f = ImageFacts();
  std::vector<IntPoint> asked;
  // Stands in for the segmented picture: every point left of x = 100 belongs to an object, and a
  // first value of -1 means no object. The points asked for are recorded to show that the machine
  // passes picture pixels.
  f.consumers.segmentAt = [&](IntPoint p) {
    asked.push_back(p);
    return p.x < 100 ? SegmentValues{7, 8, 9} : SegmentValues{-1, 0, 0};
  };
  f.consumers.countDialogOpen = true;
  f.consumers.colourPick = true;
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  // The point lies on an object, so the press is used up by the pick and its colour comes back in
  // the effects.
  MouseEffects e = m.LeftDown(f, {50, 60}, kMouseLeft);
  ASSERT_TRUE(e.pickedColour);
  EXPECT_EQ(*e.pickedColour, (SegmentValues{7, 8, 9}));
  EXPECT_EQ(asked.back(), (IntPoint{50, 60}));
  EXPECT_FALSE(m.LeftUp(f, {50, 60}, 0, true).roiChanged) << "the pick's release ends there";
  // No object under the press: the press draws the ROI, the readout going on meanwhile.
  e = m.LeftDown(f, {200, 60}, kMouseLeft);
  EXPECT_FALSE(e.pickedColour);
  EXPECT_TRUE(e.capture);
  EXPECT_EQ(m.Drag(), MouseDrag::RubberBand);
  e = m.Move(f, {300, 160}, 0, true);
  EXPECT_EQ(e.pixelColour, (SegmentValues{-1, 0, 0}));
  EXPECT_NE(e.cursor, ViewCursor::Pipette) << "the band is being drawn";
  e = m.LeftUp(f, {300, 160}, 0, true);
  EXPECT_TRUE(e.release && e.recount);
  ASSERT_TRUE(m.roi);
  EXPECT_EQ(*m.roi, (FloatRect{200, 60, 300, 160}));
  m.roi.reset();
  // Moves: values in the picture with the pipette cursor, -1s outside.
  e = m.Move(f, {50, 60}, 0, true);
  EXPECT_EQ(e.cursor, ViewCursor::Pipette);
  EXPECT_EQ(e.pixelColour, (SegmentValues{7, 8, 9}));
  e = m.Move(f, {500, 60}, 0, true);
  EXPECT_EQ(e.pixelColour, (SegmentValues{-1, -1, -1}));
  // Without the pick flag, only the histogram dialog shows values; presses reach the mode.
  f.consumers.colourPick = false;
  // The count dialog is still open here, so an open dialog alone gives no readout; it takes the
  // colour pick or the histogram.
  EXPECT_FALSE(m.Move(f, {50, 60}, 0, true).pixelColour);
  f.consumers.countHistogramOpen = true;
  EXPECT_EQ(m.Move(f, {50, 60}, 0, true).pixelColour, (SegmentValues{7, 8, 9}));
  EXPECT_EQ(m.Move(f, {500, 60}, 0, true).pixelColour, (SegmentValues{-1, -1, -1})) << "its readout empties too";
  EXPECT_FALSE(m.LeftDown(f, {50, 60}, kMouseLeft).pickedColour);
  EXPECT_EQ(m.Drag(), MouseDrag::RubberBand);
  m.LeftUp(f, {50, 60}, 0, true);
  // Dialogs closed: the same.
  f.consumers = {};
  m.LeftDown(f, {50, 60}, kMouseLeft);
  EXPECT_EQ(m.Drag(), MouseDrag::RubberBand);
}

// The split line: points in image pixels with the row from the bottom; segments drawn from
// the second point on; a release commits two or more points, one point or Esc commits none.
TEST(PointerConsumers, SplitLineSequences) {
  // One drawing with the points it must hand over, if any, and the number of steps that add a
  // segment. Rows are turned over against the height of 300, so client y = 20 becomes 299 - 20 =
  // 279.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::vector<IntPoint>> committed;
    std::int32_t segments;
  };
  // The release adds no second copy when it falls on the last point, so three places give three
  // points and two segments. Points outside the picture are kept as they are, y = -20 becoming row
  // 319, once the line has begun inside. A press outside adds no point, and the move to (20, 20)
  // then makes the first and only one.
  const std::vector<Case> cases = {
      {"one point", {{Step::Down, {10, 20}}, {Step::Up, {10, 20}}}, std::nullopt, 0},
      {"three points",
       {{Step::Down, {10, 20}}, {Step::Move, {30, 20}}, {Step::Move, {30, 40}}, {Step::Up, {30, 40}}},
       std::vector<IntPoint>{{10, 279}, {30, 279}, {30, 259}}, 2},
      {"moves leave the picture",
       {{Step::Down, {390, 10}}, {Step::Move, {450, -20}}, {Step::Up, {450, -20}}},
       std::vector<IntPoint>{{390, 289}, {450, 319}}, 1},
      {"press outside starts empty", {{Step::Down, {500, 10}}, {Step::Move, {20, 20}}, {Step::Up, {20, 20}}},
       std::nullopt, 0},
      {"Esc", {{Step::Down, {10, 20}}, {Step::Move, {30, 20}}, {Step::Cancel, {30, 20}}}, std::nullopt, 1},
  };
  // The same with the automatic count's window open (its colour pick off).
  for (const bool countOpen : {false, true}) {
    for (const Case& c : cases) {
      MouseMachine m;
      m.mode = MouseMode::Track;
      m.splitMode = true;
      MouseFacts f = ImageFacts();
      f.consumers.countDialogOpen = countOpen;
      const std::string name = std::string(c.name) + (countOpen ? ", count window open" : "");
      std::optional<std::vector<IntPoint>> committed;
      std::int32_t segments = 0;
      bool captured = false, released = false;
      // The steps are run here instead of through Play, because Outcome gathers neither segments
      // nor the committed points.
      for (const Step& s : c.steps) {
        MouseEffects e;
        switch (s.kind) {
          case Step::Down: e = m.LeftDown(f, s.at, kMouseLeft); break;
          case Step::Move: e = m.Move(f, s.at, 0, true); EXPECT_EQ(e.cursor, ViewCursor::SplitLine) << name; break;
          case Step::Up: e = m.LeftUp(f, s.at, 0, true); break;
          case Step::Cancel: e = m.LeftUp(f, s.at, 0, false); break;
          default: break;
        }
        segments += e.splitSegment ? 1 : 0;
        captured |= e.capture;
        released |= e.release;
        if (e.splitCommit) committed = e.splitCommit;
      }
      // This holds for every row, also for the press outside the picture: the line takes the
      // capture at once and can still begin when the pointer comes in.
      EXPECT_TRUE(captured && released) << name;
      EXPECT_EQ(committed, c.committed) << name;
      EXPECT_EQ(segments, c.segments) << name;
      // Commit and cancel both empty the list, so the next line cannot start with points of the
      // last one.
      EXPECT_TRUE(m.splitPoints.empty()) << name;
      EXPECT_EQ(m.Move(f, {5, 5}, 0, true).cursor, ViewCursor::SplitLine) << name;  // the mode stays on
    }
  }
  // A mode command ends split-line mode.
  MouseMachine m;
  m.splitMode = true;
  m.SetMode(MouseMode::ImageSelect);
  EXPECT_FALSE(m.splitMode);
}

// Focus zones: the press goes to the pick as a live-picture point (zoom undone) outside
// Measure only; a taken press ends there, a refused one goes on.
TEST(PointerConsumers, FocusZonePickOnLiveViews) {
  // The picture of 1000 by 750 is shown at half size, so the press at client (499, 10) must be
  // passed on as (998, 20).
  MouseFacts f = ImageFacts();
  f.liveView = true;
  f.zoom = {1, 2};
  f.imageRect = {0, 0, 500, 375};
  f.picture = {1000, 750};
  std::vector<IntPoint> asked;
  bool take = true;
  // The callback's result decides about the press: true ends it there, false hands it to the mode,
  // which here starts a band. Both asked and take are captured by reference, so the test can
  // change the answer between presses.
  f.consumers.pickFocusZone = [&](IntPoint p) {
    asked.push_back(p);
    return take;
  };
  MouseMachine m;
  m.mode = MouseMode::ImageSelect;
  MouseEffects e = m.LeftDown(f, {499, 10}, kMouseLeft);
  EXPECT_TRUE(e.focusPicked);
  EXPECT_FALSE(e.defaultProcessing);
  EXPECT_EQ(asked.back(), (IntPoint{998, 20}));
  EXPECT_EQ(m.Drag(), MouseDrag::None);
  take = false;
  e = m.LeftDown(f, {100, 10}, kMouseLeft);
  EXPECT_FALSE(e.focusPicked);
  EXPECT_EQ(m.Drag(), MouseDrag::RubberBand);
  // Ends the band by a cancel, so that the next press does not meet a drag that is still open.
  m.LeftUp(f, {100, 10}, 0, false);
  // Outside the picture and in Measure the pick is not asked.
  asked.clear();
  m.LeftDown(f, {600, 10}, kMouseLeft);
  m.LeftUp(f, {600, 10}, 0, false);
  m.mode = MouseMode::Measure;
  m.LeftDown(f, {100, 10}, kMouseLeft);
  EXPECT_TRUE(asked.empty());
}

// Zones count from 0, row by row, with cells of whole pixels. For (333, 250) in a grid of 3 by 3
// the cells are 333 by 250, so column 1 and row 1 give 1 * 3 + 1 = 4. Division leaves a rest: 999
// / 333 would be column 3 and is held at 2. No columns, or cells that come out as 0 pixels, give
// -1 before anything is divided by them.
TEST(FocusZones, ZoneOfALivePoint) {
  struct Case {
    IntPoint at;
    PixelSize picture;
    std::int32_t columns, rows, zone;
  };
  const Case cases[] = {
      {{999, 0}, {1000, 750}, 3, 1, 2},    // the last pixel of a 3-column grid (cells of 333)
      {{998, 749}, {1000, 750}, 3, 3, 8},  // clamped into the last cell
      {{333, 250}, {1000, 750}, 3, 3, 4},
      {{0, 0}, {1000, 750}, 0, 3, -1},
      {{0, 0}, {2, 2}, 3, 3, -1},          // cells of no pixel
  };
  for (const Case& c : cases)
    EXPECT_EQ(FocusZoneAt(c.at, c.picture, c.columns, c.rows), c.zone) << c.at.x << "," << c.at.y;
  // The two flags work against each other: with control, modes 2 and 3 allow the pick and 1 does
  // not; without it, 1 allows it and 2 does not.
  for (auto [control, mode, allowed] : {std::tuple{true, 2, true}, std::tuple{true, 3, true}, std::tuple{true, 1, false},
                                        std::tuple{false, 1, true}, std::tuple{false, 2, false}})
    EXPECT_EQ(FocusPickAllowed(control, mode), allowed) << control << mode;
}

}  // namespace
}  // namespace lumavist::view
