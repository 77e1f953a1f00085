/*
 * Checks a table of key, modifier and overlay combinations against the action LiveArrowKey
 * returns, with no window or camera session.
 */
#include "view/live_arrow_keys.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

TEST(LiveArrowKeys, WhichOverlayAKeyMoves) {
  using A = LiveArrowAction;
  struct Case {
    bool horizontal, ctrl, shift, watermark, marker;
    A want;
  };
  // With both modifiers, a key that cannot turn the watermark gets Ctrl's rule alone: Up with a
  // watermark but no marker gives None, not Shift's MoveWatermark.
  const Case cases[] = {
      {true, true, true, true, true, A::TurnWatermark},
      {true, true, true, true, false, A::TurnWatermark},
      {true, true, true, false, true, A::MoveMarker},   // no watermark: Ctrl's rule
      {true, true, true, false, false, A::None},
      {false, true, true, true, true, A::MoveMarker},   // Up and Down do not turn
      {false, true, true, true, false, A::None},
      {true, true, false, true, true, A::MoveMarker},
      {false, true, false, false, true, A::MoveMarker},
      {true, true, false, true, false, A::None},         // Ctrl never moves the watermark
      {true, false, true, true, true, A::MoveWatermark},
      {false, false, true, true, false, A::MoveWatermark},
      {true, false, true, false, true, A::None},         // Shift never moves the marker
      {true, false, false, true, true, A::None},
  };
  // EXPECT lets later rows run after a mismatch; the streamed flags identify the row, so 11101 is
  // the third.
  for (const Case& c : cases)
    EXPECT_EQ(LiveArrowKey(c.horizontal, c.ctrl, c.shift, c.watermark, c.marker), c.want)
        << c.horizontal << c.ctrl << c.shift << c.watermark << c.marker;
}

}  // namespace
}  // namespace lumavist::view
