// The exposure groups' rules: the cube-root slider scale, the time, gain and family texts,
// the value dialogs' entry parsing and the anti-flicker codes of every camera path.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "camerapane/exposure_logic.h"

namespace lumavist::camerapane {
namespace {

// Checks the pure functions behind the exposure controls with literal inputs and expected results,
// without opening a window or a camera. Exposure times travel as whole microseconds: a slider
// position or typed text becomes such a number, and the number becomes a position or a label
// again, so several tests pin both directions. Most tests loop over a local table and stream the
// inputs into the failure message to identify the row. No state is shared, so the tests can run in
// any order.
TEST(ExposureScale, RangeOfTenMicrosecondsToOneSecond) {
  const ExposureSliderRange r = ExposureSliderRangeOf(10, 1000000);
  EXPECT_EQ(r.lo, 22u);
  EXPECT_EQ(r.hi, 1000u);
}

TEST(ExposureScale, PositionsToTimes) {
  struct Case {
    std::uint32_t position, time;
  };
  // Time grows with the cube of the position, as a share of the maximum, and the fraction is cut
  // off: 23 * 23 * 23 = 12167 thousandths of the top position's cube give 12 us, and 999 gives
  // 997002 us. This leaves fine steps at short times and coarse ones at long times.
  for (const Case c : {Case{1000, 1000000}, Case{22, 10}, Case{23, 12}, Case{500, 125000}, Case{100, 1000},
                       Case{999, 997002}})
    EXPECT_EQ(SliderToExposureTime(c.position, 10, 1000000), c.time) << c.position;
}

TEST(ExposureScale, TimesToPositions) {
  struct Case {
    std::uint32_t time, position;
  };
  // The inverse must not truncate: 12 us has a cube root of about 22.9 on this scale and has to
  // land on 23. Times outside the range, here 0 and 5000000, go to the nearest end, 22 or 1000.
  for (const Case c : {Case{125000, 500}, Case{10, 22}, Case{1000000, 1000}, Case{0, 22}, Case{5000000, 1000},
                       Case{12, 23}, Case{1000, 100}})
    EXPECT_EQ(ExposureTimeToSlider(c.time, 10, 1000000), c.position) << c.time;
}

// A position the slider gave comes back as the same position when the camera reports the
// time it was given (truncation both ways would move it back one notch).
TEST(ExposureScale, EveryPositionSurvivesTheRoundTrip) {
  // The loop starts at 22 because position 21 stands for 9 us, which is below the minimum of 10
  // and would be moved up to 22.
  for (std::uint32_t p = 22; p <= 1000; ++p)
    EXPECT_EQ(ExposureTimeToSlider(SliderToExposureTime(p, 10, 1000000), 10, 1000000), p) << p;
}

TEST(ExposureScale, MaximumBelowOneMillisecondHasNoScaleAndNoDivisionByZero) {
  // An upper end of 0 is the sign that there is no scale. Both conversions still have to answer:
  // any position is then 0, and position 0 gives the minimum time.
  EXPECT_EQ(ExposureSliderRangeOf(1, 999).hi, 0u);
  EXPECT_EQ(ExposureTimeToSlider(500, 1, 999), 0u);
  EXPECT_EQ(SliderToExposureTime(0, 1, 999), 1u);
}

TEST(ExposureTimeText, Table) {
  struct Case {
    std::uint32_t time;
    const char* text;
  };
  // Whole seconds are split off first, and trailing zeros of the millisecond fraction are dropped.
  // After seconds, a zero millisecond part is left out entirely, so 2000500 reads "2s.5ms", while
  // 500 alone keeps its zero as "0.5ms".
  for (const Case c : {
           Case{0, "0ms"}, Case{7000, "7ms"}, Case{500, "0.5ms"}, Case{50, "0.05ms"}, Case{5, "0.005ms"},
           Case{1250, "1.25ms"}, Case{1200, "1.2ms"}, Case{1234, "1.234ms"}, Case{2000000, "2s"},
           Case{2003000, "2s3ms"}, Case{2000500, "2s.5ms"}, Case{2000050, "2s.05ms"}, Case{2000005, "2s.005ms"},
           Case{1234500, "1s234.5ms"}, Case{1234560, "1s234.56ms"}, Case{1234567, "1s234.567ms"},
           Case{4294967295u, "4294s967.295ms"}})
    EXPECT_EQ(FormatExposureTime(c.time), c.text) << c.time;
  // The largest 32-bit time has four digits of seconds and all six below them, so no time gives a
  // longer text than these 14 characters.
  EXPECT_EQ(FormatExposureTime(4294967295u).length(), 14u);
}

TEST(GainText, EveryModeWithAndWithoutAMinimum) {
  struct Case {
    std::uint16_t gain, minimum;
    std::int32_t mode;
    const char* text;
  };
  // Multiplier and decibel are relative to the minimum: 250 over 100 is 2.50, and 10 * log10(2.5)
  // is 3.98. With a minimum of 0 there is no ratio to form, so both fall back to the bare number.
  // An unknown mode, here 7, reads as percent.
  for (const Case c : {Case{250, 100, kGainPercent, "250%"}, Case{250, 100, kGainMultiplier, "2.50"},
                       Case{250, 100, kGainDecibel, "3.98dB"}, Case{250, 0, kGainPercent, "250%"},
                       Case{250, 0, kGainMultiplier, "250"}, Case{250, 0, kGainDecibel, "250"},
                       Case{100, 100, kGainDecibel, "0.00dB"}, Case{333, 100, kGainPercent, "333%"},
                       Case{65535, 100, kGainPercent, "65535%"}, Case{150, 100, 7, "150%"}})
    EXPECT_EQ(FormatGain(c.gain, c.minimum, c.mode), c.text) << c.gain << " " << c.minimum << " " << c.mode;
}

TEST(FamilyExposureText, UvcLogarithmsOfSeconds) {
  // The value is a power of two in seconds: 2 to the -5 is 1/32 s, or 31.250 ms. The network
  // variant takes microseconds instead, and the family one whole milliseconds.
  EXPECT_EQ(FormatUvcExposure(-5), "31.250ms");
  EXPECT_EQ(FormatUvcExposure(-1), "500.000ms");
  EXPECT_EQ(FormatUvcExposure(0), "1000.000ms");
  EXPECT_EQ(FormatNetworkUvcExposure(12345), "12.345ms");
  EXPECT_EQ(FormatFamilyExposure(16), "16ms");
}

TEST(FamilyExposureText, QuibMicroseconds) {
  struct Case {
    std::uint32_t us;
    wxUniChar sep;
    const char* text;
  };
  // At most one significant decimal survives, and it is cut, not rounded: 55 gives "0.05ms" and
  // 999 gives "0.9ms". From 1 ms up only tenths count, so 1050 shows as "1ms". The separator is
  // passed in, which keeps the result independent of the machine's locale.
  for (const Case c : {Case{0, '.', "0ms"}, Case{5, '.', "0.005ms"}, Case{50, '.', "0.05ms"}, Case{55, '.', "0.05ms"},
                       Case{1500, '.', "1.5ms"}, Case{1050, '.', "1ms"}, Case{1500, ',', "1,5ms"},
                       Case{5, ',', "0,005ms"}, Case{2000, ',', "2ms"}, Case{999, '.', "0.9ms"}})
    EXPECT_EQ(FormatQuibExposure(c.us, c.sep), c.text) << c.us;
}

TEST(ValueEntries, MillisecondsOfTheExposureDialog) {
  struct Case {
    const char* text;
    EntryStatus status;
    std::uint32_t value;
  };
  // The limits apply to the exact entry: 0.0095 ms is 9.5 us and is refused, not rounded up to 10.
  // Text after the number, a decimal comma, "inf" and "nan" are invalid, whereas a huge number
  // such as 1e30 is merely out of range. Every refusal leaves the value at 0.
  for (const Case c : {Case{"0.0095", EntryStatus::OutOfRange, 0}, Case{"12.5", EntryStatus::Ok, 12500},
                       Case{"1e3", EntryStatus::Ok, 1000000}, Case{" 7 ", EntryStatus::Ok, 7000},
                       Case{"0.01", EntryStatus::Ok, 10}, Case{"1000.001", EntryStatus::OutOfRange, 0},
                       Case{"", EntryStatus::Empty, 0}, Case{"abc", EntryStatus::Invalid, 0},
                       Case{"12.5ms", EntryStatus::Invalid, 0}, Case{"1,5", EntryStatus::Invalid, 0},
                       Case{"inf", EntryStatus::Invalid, 0}, Case{"nan", EntryStatus::Invalid, 0},
                       Case{"-5", EntryStatus::OutOfRange, 0}, Case{"1e30", EntryStatus::OutOfRange, 0}}) {
    const ExposureEntry e = ParseExposureMilliseconds(c.text, 10, 1000000);
    EXPECT_EQ(e.status, c.status) << c.text;
    EXPECT_EQ(e.value, c.value) << c.text;
  }
}

TEST(ValueEntries, SecondsMillisecondsAndMicroseconds) {
  struct Case {
    const char *s, *m, *u;
    EntryStatus status;
    std::uint32_t value;
    int field;
  };
  // The three fields are added up, and an empty one counts as 0, so three empty fields make 0 us,
  // which is below the minimum of 100. Seconds and milliseconds may have fractions, microseconds
  // may not. The last column is the index of the unreadable field, or -1 when the fields are
  // readable but their sum is out of range.
  for (const Case c : {Case{"2", "0", "500", EntryStatus::Ok, 2000500, -1}, Case{"1.5", "", "", EntryStatus::Ok, 1500000, -1},
                       Case{"", "0.5", "", EntryStatus::Ok, 500, -1}, Case{"", "", "", EntryStatus::OutOfRange, 0, -1},
                       Case{"x", "0", "0", EntryStatus::Invalid, 0, 0}, Case{"1", "y", "0", EntryStatus::Invalid, 0, 1},
                       Case{"1", "0", "1.5", EntryStatus::Invalid, 0, 2}, Case{"1", "0", "-1", EntryStatus::Invalid, 0, 2},
                       Case{"60", "0", "1", EntryStatus::OutOfRange, 0, -1}}) {
    const SplitExposureEntry e = ParseExposureSplit(c.s, c.m, c.u, 100, 60000000);
    EXPECT_EQ(e.status, c.status) << c.s << "/" << c.m << "/" << c.u;
    EXPECT_EQ(e.value, c.value) << c.s << "/" << c.m << "/" << c.u;
    EXPECT_EQ(e.invalidField, c.field) << c.s << "/" << c.m << "/" << c.u;
  }
  const SplitTime t = SplitExposureTime(2000500);
  EXPECT_EQ(t.s, 2u);
  EXPECT_EQ(t.m, 0u);
  EXPECT_EQ(t.u, 500u);
}

TEST(ValueEntries, UnsignedIntegers) {
  // Empty text is a valid 0 here, unlike in the millisecond entry.
  EXPECT_EQ(ParseUnsigned("", 10, 0xFFFF), 0u);
  EXPECT_EQ(ParseUnsigned("250", 10, 0xFFFF), 250u);
  EXPECT_EQ(ParseUnsigned("ff", 16, 0xFFFF), 255u);
  EXPECT_EQ(ParseUnsigned("65536", 10, 0xFFFF), std::nullopt);
  EXPECT_EQ(ParseUnsigned("12a", 10, 0xFFFF), std::nullopt);
  // A sign or a leading space is refused; strtoul alone would accept both and turn "-1" into a
  // huge number.
  EXPECT_EQ(ParseUnsigned("-1", 10, 0xFFFF), std::nullopt);
  EXPECT_EQ(ParseUnsigned(" 1", 10, 0xFFFF), std::nullopt);
}

TEST(ValueEntries, QuibDialogTimes) {
  // The dialog's text has no unit and keeps all three decimals, so 1001 us stays "1.001".
  EXPECT_EQ(FormatQuibDialogTime(1250), "1.25");
  EXPECT_EQ(FormatQuibDialogTime(2000), "2");
  EXPECT_EQ(FormatQuibDialogTime(5), "0.005");
  EXPECT_EQ(FormatQuibDialogTime(1001), "1.001");
  EXPECT_EQ(FormatQuibDialogTime(0), "0");
}

TEST(AntiFlicker, CodesOfEveryPath) {
  struct Case {
    FlickerPath path;
    std::int32_t ac50, ac60, dc;
  };
  // The same setting has different numbers on different paths: Vreld swaps the 50 and 60 Hz codes
  // of the library, and VideoProcAmp uses 0 for DC. A code therefore means nothing without its
  // path.
  for (const Case c : {Case{FlickerPath::Library, 1, 0, 2}, Case{FlickerPath::Network, 1, 0, 2},
                       Case{FlickerPath::Vreld, 0, 1, 2}, Case{FlickerPath::His, 1, 0, 2},
                       Case{FlickerPath::VideoProcAmp, 1, 2, 0}}) {
    EXPECT_EQ(FlickerCode(c.path, Flicker::Ac50), c.ac50);
    EXPECT_EQ(FlickerCode(c.path, Flicker::Ac60), c.ac60);
    EXPECT_EQ(FlickerCode(c.path, Flicker::Dc), c.dc);
    EXPECT_EQ(FlickerFromCode(c.path, c.ac50), Flicker::Ac50);
    EXPECT_EQ(FlickerFromCode(c.path, c.ac60), Flicker::Ac60);
    EXPECT_EQ(FlickerFromCode(c.path, c.dc), Flicker::Dc);
  }
  // A UVC camera's automatic setting checks no radio; vreld reads anything else as DC.
  EXPECT_EQ(FlickerFromCode(FlickerPath::VideoProcAmp, 3), std::nullopt);
  // An unknown code on the library path selects no setting, in contrast to Vreld below.
  EXPECT_EQ(FlickerFromCode(FlickerPath::Library, 5), std::nullopt);
  EXPECT_EQ(FlickerFromCode(FlickerPath::Vreld, 7), Flicker::Dc);
}

TEST(AutoExposurePolicy, WhatEachPolicyLeavesToTheUser) {
  struct Case {
    bool on;
    std::int32_t policy;
    bool exposure, gain;
  };
  // The first row pairs automatic exposure off with policy 1, which would lock both controls if it
  // were on, to show that the policy then has no effect. Policy 0 frees only the gain, policy 2
  // only the exposure, and 3 acts like 1.
  for (const Case c : {Case{false, 1, true, true}, Case{true, 0, false, true}, Case{true, 1, false, false},
                       Case{true, 2, true, false}, Case{true, 3, false, false}}) {
    const PolicyEnabling e = PolicyEnablingOf(c.on, c.policy);
    EXPECT_EQ(e.exposure, c.exposure) << c.on << " " << c.policy;
    EXPECT_EQ(e.gain, c.gain) << c.on << " " << c.policy;
  }
}

// A translated message fills its "%s" slots in order; nothing else in it is a format.
TEST(TranslatedMessages, FillTheirTextSlotsOnly) {
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"Out of range [%s, %s].", "Out of range [0.010 ms, 1.000 s]."},
      {"%s - %s", "0.010 ms - 1.000 s"},
      {"100%% sure: %s", "100% sure: 0.010 ms"},
      {"%d %n %x %s", "%d %n %x 0.010 ms"},       // other specifiers stay as written
      {"%s %s %s", "0.010 ms 1.000 s "},          // a slot without a value stays empty
      {"no slots", "no slots"},
      {"ends with %", "ends with %"},
  };
  // The same two values go to each text, so a text with fewer slots drops the rest.
  for (const auto& c : cases)
    EXPECT_EQ(FillTextSlots(wxString::FromUTF8(c.text), {"0.010 ms", "1.000 s"}), wxString::FromUTF8(c.filled)) << c.text;
}

}  // namespace
}  // namespace lumavist::camerapane
