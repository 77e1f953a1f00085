// The time-lapse options as the profile holds them, and the checks the wizard makes
// before it stores a step.
#include "autocapture/time_lapse_options.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumavist::autocapture {
namespace {

// The derived name gives these tests their own suite; googletest builds a new fixture object for
// each test.
class TimeLapseProfile : public settings_test::ProfileTest {};

// Nothing is written first, so each value comes from its fallback. Of the switches, limit is the
// one that falls back to on.
TEST_F(TimeLapseProfile, MissingValuesReadAsTheDefaults) {
  const TimeLapseOptions o = ReadTimeLapseOptions(profile_);
  EXPECT_FALSE(o.avi);
  EXPECT_FALSE(o.mjpg);
  EXPECT_FALSE(o.sequence);
  EXPECT_FALSE(o.captureAll);
  EXPECT_TRUE(o.limit);
  EXPECT_EQ(o.interval, 6);
  EXPECT_EQ(o.count, 100);
  EXPECT_EQ(o.sequenceNumber, 1);
  EXPECT_EQ(o.quality, 100);
  EXPECT_EQ(o.frameRate, 5);
  EXPECT_TRUE(o.path.empty());
}

TEST_F(TimeLapseProfile, StoredValuesAreClampedToTheirRanges) {
  struct Case {
    const char* name;
    std::int32_t stored;
    // A pointer to member lets one table check different fields through the same read.
    std::int32_t TimeLapseOptions::*field;
    std::int32_t read;
  };
  const Case cases[] = {
      {"Slot", 0, &TimeLapseOptions::interval, 1},          {"Slot", -5, &TimeLapseOptions::interval, 1},
      {"Slot", 86401, &TimeLapseOptions::interval, 86400},  {"Slot", 600, &TimeLapseOptions::interval, 600},
      {"Times", 0, &TimeLapseOptions::count, 1},            {"Times", 100000, &TimeLapseOptions::count, 99999},
      {"Quality", 10, &TimeLapseOptions::quality, 25},      {"Quality", 101, &TimeLapseOptions::quality, 100},
      {"Quality", 60, &TimeLapseOptions::quality, 60},      {"FrameRate", 0, &TimeLapseOptions::frameRate, 1},
      {"FrameRate", 31, &TimeLapseOptions::frameRate, 30},  {"FrameRate", 12, &TimeLapseOptions::frameRate, 12},
  };
  for (const Case& c : cases) {
    // The cast stores -5 as 4294967291. It has to be read back as a signed number, or it would be
    // clamped to 86400 instead of 1.
    profile_.WriteInt("Auto", c.name, static_cast<std::uint32_t>(c.stored));
    EXPECT_EQ(ReadTimeLapseOptions(profile_).*c.field, c.read) << c.name << " stored as " << c.stored;
  }
}

TEST_F(TimeLapseProfile, StepsWriteTheirOwnValuesUnderTheirNames) {
  // The values differ from the defaults, such as 30 against 6 for the interval and off against on
  // for limit, so a read that fell back to a default would fail below.
  TimeLapseOptions o;
  o.avi = true;
  o.captureAll = true;
  o.limit = false;
  o.interval = 30;
  o.count = 250;
  o.mjpg = true;
  o.quality = 80;
  o.frameRate = 12;
  WriteTimeLapseStep1(profile_, o);
  // The fallback of -1 tells a value that was not written from a stored 0.
  EXPECT_EQ(profile_.GetInt("Auto", "Avi", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "CaptureAll", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "Limit", -1), 0);
  EXPECT_EQ(profile_.GetInt("Auto", "Slot", -1), 30);
  EXPECT_EQ(profile_.GetInt("Auto", "Times", -1), 250);
  // Step 1 leaves step 3's values alone.
  EXPECT_EQ(profile_.GetInt("Auto", "Mjpg", -1), -1);
  WriteTimeLapseStep3(profile_, o);
  EXPECT_EQ(profile_.GetInt("Auto", "Mjpg", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "Quality", -1), 80);
  EXPECT_EQ(profile_.GetInt("Auto", "FrameRate", -1), 12);
  const TimeLapseOptions back = ReadTimeLapseOptions(profile_);
  EXPECT_TRUE(back.avi && back.captureAll && back.mjpg);
  EXPECT_FALSE(back.limit);
  EXPECT_EQ(back.interval, 30);
  EXPECT_EQ(back.count, 250);
}

TEST(TimeLapseChecks, IntervalThenCountAreTestedAgainstTheirBounds) {
  struct Case {
    std::int32_t interval, count;
    std::optional<RangeWarning> warning;
  };
  // Both ends of each range are allowed, and the warning carries the bounds of the entry that
  // failed. The key is the same for both, so the upper bound tells them apart: 86400 for the
  // interval, 99999 for the count.
  const Case cases[] = {
      {1, 1, std::nullopt},
      {86400, 99999, std::nullopt},
      {0, 10, RangeWarning{"ids_intminmax", 1, 86400}},
      {86401, 10, RangeWarning{"ids_intminmax", 1, 86400}},
      {6, 0, RangeWarning{"ids_intminmax", 1, 99999}},
      {6, 100000, RangeWarning{"ids_intminmax", 1, 99999}},
      // Both wrong: the interval is named first.
      {0, 0, RangeWarning{"ids_intminmax", 1, 86400}},
  };
  for (const Case& c : cases) {
    const auto w = CheckIntervalAndCount(c.interval, c.count);
    // This has to be an ASSERT: the lines below read c.warning whenever w has a value, which is
    // valid just when the two agree.
    ASSERT_EQ(w.has_value(), c.warning.has_value()) << c.interval << " " << c.count;
    if (w) {
      EXPECT_STREQ(w->key, c.warning->key);
      EXPECT_EQ(w->low, c.warning->low);
      EXPECT_EQ(w->high, c.warning->high);
    }
  }
}

TEST(TimeLapseChecks, IntegerEntriesNeedDigitsAndTheRange) {
  struct Case {
    const char* text;
    EntryCheck check;
    std::int32_t value;
  };
  // The form is judged before the range: "-3" is a whole number and so out of range, while "12x"
  // is no integer at all. A number too long for the type also counts as out of range. Blanks
  // around the entry and a leading plus are accepted.
  const Case cases[] = {
      {"25", EntryCheck::Ok, 25},          {" 100 ", EntryCheck::Ok, 100},        {"+30", EntryCheck::Ok, 30},
      {"24", EntryCheck::OutOfRange, 0},   {"101", EntryCheck::OutOfRange, 0},    {"-3", EntryCheck::OutOfRange, 0},
      {"99999999999999999999", EntryCheck::OutOfRange, 0},
      {"", EntryCheck::NotInteger, 0},     {"abc", EntryCheck::NotInteger, 0},    {"12x", EntryCheck::NotInteger, 0},
      {"5.5", EntryCheck::NotInteger, 0},  {"+", EntryCheck::NotInteger, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(CheckIntegerEntry(c.text, 25, 100, &value), c.check) << '"' << c.text << '"';
    // The value is compared just for accepted entries; the zeros in the other rows are
    // placeholders.
    if (c.check == EntryCheck::Ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_STREQ(EntryCheckKey(EntryCheck::NotInteger), "ids_integerinvalid");
  EXPECT_STREQ(EntryCheckKey(EntryCheck::OutOfRange), "ids_outofrange");
  EXPECT_EQ(EntryCheckKey(EntryCheck::Ok), nullptr);
}

// Just the last extension counts, in either case: "clip.AVI" is kept, but "a.avi.bak" gets a
// further ".avi". A trailing dot is completed and not doubled.
TEST(TimeLapseChecks, AviNamesEndInDotAvi) {
  const std::pair<const char*, const char*> cases[] = {
      {"clip", "clip.avi"},          {"clip.", "clip.avi"},       {"clip.avi", "clip.avi"},
      {"clip.AVI", "clip.AVI"},      {"clip.mp4", "clip.mp4.avi"}, {"a.avi.bak", "a.avi.bak.avi"},
      {"/data/run 1/x", "/data/run 1/x.avi"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithAviExtension(in), out) << in;
  // A bare name and one ending in a dot name the same file.
  EXPECT_EQ(WithAviExtension("night"), WithAviExtension("night."));
}

TEST(TimeLapseChecks, AviEntriesResolveAgainstTheSectionFolder) {
  const std::filesystem::path section = "/home/u/Pictures/App";
  EXPECT_EQ(ResolveAviEntry("run", section), section / "run.avi");
  // Blanks are trimmed before the dot is looked at; otherwise the name would not end in one.
  EXPECT_EQ(ResolveAviEntry("  sub/run.  ", section), section / "sub/run.avi");
  EXPECT_EQ(ResolveAviEntry("/tmp/x.avi", section), std::filesystem::path("/tmp/x.avi"));
  // Path equality compares the parts as written, so the result must come back with ".." already
  // resolved.
  EXPECT_EQ(ResolveAviEntry("../up", section), std::filesystem::path("/home/u/Pictures/up.avi"));
  // An entry without a file name gives nothing, and so does a relative one when there is no
  // section folder to resolve it against.
  EXPECT_FALSE(ResolveAviEntry("   ", section));
  EXPECT_FALSE(ResolveAviEntry("folder/", section));
  EXPECT_FALSE(ResolveAviEntry("run", {}));
}

}  // namespace
}  // namespace lumavist::autocapture
