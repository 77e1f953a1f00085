// The I/O line settings apart from their page: the lines of a model, the controls a line's
// direction and output mode leave usable, the typed fields' checks and the writes of Apply in
// their order (strobe and user value on line 0, the sources on the chosen line).
#include <gtest/gtest.h>

#include "triggersheet/io_line_rules.h"

namespace lumavist::triggersheet {
namespace {

// The count picks a prefix of one fixed list of four keys: 0 gives none, 3 drops the last, and 8
// is cut to 4 instead of reading past the end.
TEST(IoLineRules, LinesOfAModel) {
  EXPECT_TRUE(IoLineKeys(0).empty());
  EXPECT_EQ(IoLineKeys(3), (std::vector<std::string_view>{"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0"}));
  const std::vector<std::string_view> four{"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0", "ids_ioctrlg1"};
  EXPECT_EQ(IoLineKeys(4), four);
  EXPECT_EQ(IoLineKeys(8), four);
}

TEST(IoLineRules, DirectionAndTheControlsItLeavesUsable) {
  // Bit 0 of bits means the line can be an input, bit 1 that it can be an output. The read value
  // decides only when both are set, and any nonzero read counts as 1, so 7 gives the same result
  // as 1. With bits 2 a read of 0 still yields output.
  struct Direction {
    int bits, gpioRead;
    LineDirection want;
  } directions[] = {
      {3, 0, {true, 0, true}},  {3, 1, {true, 1, false}}, {3, 7, {true, 1, false}},
      {1, 1, {false, 0, true}},  // input only: GPIO Mode shows input, disabled
      {2, 0, {false, 1, false}},
  };
  for (const Direction& d : directions)
    EXPECT_EQ(DirectionOfLine(d.bits, d.gpioRead), d.want) << d.bits << " " << d.gpioRead;

  // For an input the output mode has no effect. For an output, modes 2 and 5 turn on the third
  // flag and mode 3 the fourth; the other modes leave both off.
  struct Enabling {
    bool input;
    int mode;
    LineEnabling want;
  } enablings[] = {
      {true, 2, {true, false, false, false}},  {true, 3, {true, false, false, false}},
      {false, 0, {false, true, false, false}}, {false, 1, {false, true, false, false}},
      {false, 2, {false, true, true, false}},  {false, 3, {false, true, false, true}},
      {false, 4, {false, true, false, false}}, {false, 5, {false, true, true, false}},
  };
  for (const Enabling& e : enablings) EXPECT_EQ(EnablingOfLine(e.input, e.mode), e.want) << e.input << " " << e.mode;
}

TEST(IoLineRules, TypedFields) {
  // The maximum comes before the minimum, and both ends are allowed. A refused text always carries
  // the value 0. Digits too large for 32 bits, such as 99999999999, count as out of range, not as
  // a malformed number.
  struct Case {
    const char* text;
    std::uint32_t max, min;
    FieldValue want;
  } cases[] = {
      {"", 20000, 0, {FieldStatus::Empty, 0}},
      {"  ", 20000, 0, {FieldStatus::Empty, 0}},
      {" 125 ", 20000, 0, {FieldStatus::Ok, 125}},
      {"20000", 20000, 0, {FieldStatus::Ok, 20000}},
      {"20001", 20000, 0, {FieldStatus::OutOfRange, 0}},
      {"12x", 20000, 0, {FieldStatus::NotNumber, 0}},
      {"-3", 20000, 0, {FieldStatus::NotNumber, 0}},
      {"0", 1023, 1, {FieldStatus::OutOfRange, 0}},
      {"99999999999", 5000000, 0, {FieldStatus::OutOfRange, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDialogUInt(c.text, c.max, c.min), c.want) << '"' << c.text << '"';
}

TEST(IoLineRules, ApplyWritesInOrderAndStopsAtAFaultyField) {
  // The typed fields hold different numbers, so a value in the expected writes shows which field
  // it came from.
  IoPageValues base;
  base.activation = 2;
  base.inverter = 1;
  base.strobeDelayMode = 1;
  base.pwmSource = 1;
  base.counterSource = 2;
  base.debounce = "500";
  base.triggerDelay = "1000";
  base.strobeDuration = "3000";
  base.strobeDelayTime = "2000";
  base.userValue = "5";
  base.counterValue = "100";
  // Each write reads as line, option, value.
  struct Case {
    const char* what;
    IoPageValues v;
    std::vector<IoWrite> writes;
    IoField fault;
  };
  std::vector<Case> cases;
  {
    // A GPIO line switched to output writes its direction first; strobe on line 0.
    IoPageValues v = base;
    v.line = 2, v.directionBits = 3, v.gpioMode = 1, v.outputMode = 2;
    cases.push_back({"gpio output strobe", v,
                     {{2, 4, 1}, {2, 8, 1}, {2, 32, 2}, {0, 38, 3000}, {0, 36, 2000}, {0, 34, 1}, {0, 22, 100},
                      {2, 30, 1}, {2, 20, 2}},
                     IoField::None});
  }
  {
    IoPageValues v = base;
    v.line = 3, v.directionBits = 3, v.gpioMode = 0;
    cases.push_back({"gpio input", v,
                     {{3, 4, 0}, {3, 10, 2}, {3, 12, 500}, {3, 16, 1000}, {0, 22, 100}, {3, 30, 1}, {3, 20, 2}},
                     IoField::None});
  }
  {
    // The isolated output in the counter mode: only inverter and mode in its branch.
    IoPageValues v = base;
    // Only a line with both direction bits gets a write of option 4, so this one starts with the
    // inverter.
    v.line = 1, v.directionBits = 2, v.outputMode = 4;
    cases.push_back({"counter output", v, {{1, 8, 1}, {1, 32, 4}, {0, 22, 100}, {1, 30, 1}, {1, 20, 2}}, IoField::None});
  }
  {
    // An empty counter value is no fault: its write is left out and the two sources still follow.
    IoPageValues v = base;
    v.line = 1, v.directionBits = 2, v.outputMode = 3, v.counterValue = "";
    cases.push_back({"user output, empty counter", v, {{1, 8, 1}, {1, 32, 3}, {0, 40, 5}, {1, 30, 1}, {1, 20, 2}},
                     IoField::None});
  }
  {
    // Activation precedes the debouncer, so its write stays in the plan when the debouncer text
    // fails.
    IoPageValues v = base;
    v.line = 0, v.directionBits = 1, v.debounce = "12x";
    cases.push_back({"debouncer not a number", v, {{0, 10, 2}}, IoField::Debounce});
  }
  {
    IoPageValues v = base;
    v.line = 0, v.directionBits = 1, v.triggerDelay = "5000001";
    cases.push_back({"trigger delay too long", v, {{0, 10, 2}, {0, 12, 500}}, IoField::TriggerDelay});
  }
  {
    // Unlike an empty text, 0 is a fault here, and it keeps both source writes out of the plan.
    IoPageValues v = base;
    v.line = 0, v.directionBits = 1, v.counterValue = "0";
    cases.push_back({"counter 0", v, {{0, 10, 2}, {0, 12, 500}, {0, 16, 1000}}, IoField::CounterValue});
  }
  // Comparing whole vectors checks the order as well as the content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IoApplyPlan plan = PlanIoApply(c.v);
    EXPECT_EQ(plan.writes, c.writes);
    EXPECT_EQ(plan.fault, c.fault);
  }
}

}  // namespace
}  // namespace lumavist::triggersheet
