// The focus groups' arithmetic: held-button rates, focus distances and positions, the zoom
// factor's text, typed entries and the lens description read from a camera's parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "camerapane/focus_values.h"

namespace lumavist::camerapane {
namespace {

TEST(FocusValues, RepeatIntervalFollowsTheKeyboardSpeed) {
  EXPECT_EQ(RepeatIntervalMs(31), 29u);   // fastest
  EXPECT_EQ(RepeatIntervalMs(0), 400u);   // slowest
  EXPECT_EQ(RepeatIntervalMs(15), 57u);   // 10000 / 175
  EXPECT_EQ(RepeatIntervalMs(std::nullopt), 250u);
  EXPECT_EQ(RepeatIntervalMs(40), 250u);  // not a speed the desktop gives
}

// Worked examples of a lens calibrated from `near` at the lowest position to `far` at the highest.
TEST(FocusValues, WorkingDistanceAndPositionWorkedExamples) {
  struct Case {
    std::int32_t position, lowest, highest, nearUm, farUm;
    const char* shown;
  } cases[] = {
      {300, 0, 1000, 1000, 51000, "16.00mm"},
      {0, 0, 1000, 1000, 51000, "1.00mm"},
      {1000, 0, 1000, 1000, 51000, "51.00mm"},
      // The position itself counts, not its offset from the lowest.
      {200, 100, 300, 0, 10000, "10.00mm"},
      // Below 5 um either way shows as nothing.
      {1, 0, 1000, 0, 4000, "0.00mm"},
      {-1, 0, 1000, 0, 4000, "0.00mm"},
      {2, 0, 1000, 0, 4000, "0.01mm"},
      {250, 0, 1000, -20000, 20000, "-10.00mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const auto x = FocusDistanceUm(c.position, c.lowest, c.highest, c.nearUm, c.farUm);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(MillimetreText(*x), c.shown);
  }
  EXPECT_FALSE(FocusDistanceUm(5, 10, 10, 0, 1000).has_value()) << "no range, no distance";

  // Distance <-> position with MulDiv rounding, clamped at the ends.
  struct Map {
    std::int32_t in, out;
  };
  const Map toDistance[] = {{-5, 1000}, {0, 1000}, {1, 1050}, {333, 17650}, {999, 50950}, {1000, 51000}, {4000, 51000}};
  for (const Map& m : toDistance) EXPECT_EQ(DistanceOfPosition(m.in, 0, 1000, 1000, 51000), m.out) << m.in;
  const Map toPosition[] = {{0, 0}, {1000, 0}, {1025, 1}, {1024, 0}, {17650, 333}, {50990, 1000}, {60000, 1000}};
  for (const Map& m : toPosition) EXPECT_EQ(PositionOfDistance(m.in, 0, 1000, 1000, 51000), m.out) << m.in;

  const std::map<std::int32_t, std::string> zooms = {{7, "0.7X"}, {20, "2.0X"}, {15, "1.5X"}, {123, "12.3X"}};
  for (const auto& [tenths, text] : zooms) EXPECT_EQ(ZoomFactorText(tenths), text);
}

TEST(FocusValues, TypedEntriesAreTakenOrRefused) {
  struct Case {
    const char* text;
    int scale;
    std::int32_t minimum, maximum;
    std::optional<std::int32_t> value;
    const char* refusal;
  } cases[] = {
      {"1.2345", 1000, 0, 50000, 1234, nullptr},
      {" 1.5 ", 1000, 0, 50000, 1500, nullptr},
      {"1.5x", 1000, 0, 50000, std::nullopt, "ids_inputv"},
      {"", 1000, 0, 50000, 0, nullptr},
      {"", 1000, 100, 50000, std::nullopt, "ids_outofrange"},
      {"51", 1000, 0, 50000, std::nullopt, "ids_outofrange"},
      {"-0.0019", 1000, -5, 5, -1, nullptr},
      {"12.39", 10, 5, 200, 123, nullptr},
      {"0.4", 10, 5, 200, std::nullopt, "ids_outofrange"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FocusEntry e = ParseScaledEntry(c.text, c.scale, c.minimum, c.maximum);
    EXPECT_EQ(e.value, c.value);
    EXPECT_STREQ(e.refusal, c.refusal);
  }
  EXPECT_EQ(MillimetreText(1234), "1.23mm");
  EXPECT_EQ(ParsePositionEntry("120", 0, 999).value, 120);
  EXPECT_EQ(ParsePositionEntry(" -3 ", -10, 10).value, -3);
  EXPECT_STREQ(ParsePositionEntry("12a", 0, 999).refusal, "ids_integerinvalid");
  EXPECT_STREQ(ParsePositionEntry("abc", 0, 999).refusal, "ids_integerinvalid");
  EXPECT_STREQ(ParsePositionEntry("", 0, 999).refusal, "ids_integerinvalid");
  EXPECT_STREQ(ParsePositionEntry("1000", 0, 999).refusal, "ids_outofrange");
}

// A network camera's lens parameters, and a his camera's properties.
TEST(FocusValues, LensDescriptionFromACamerasReads) {
  std::map<std::int32_t, std::int32_t> values;
  std::vector<std::int32_t> reads;
  const LensRead read = [&](std::int32_t id, std::int32_t* v) -> HRESULT {
    reads.push_back(id);
    const auto it = values.find(id);
    if (it == values.end()) return E_FAIL;
    *v = it->second;
    return S_OK;
  };
  const auto name = [](int id) { return id == 7 ? "Lens 7" : nullptr; };
  // Highest index 13 in bits 0-7, lowest 4 in 8-15, current 6 in 16-23.
  values = {{46, 7}, {47, 1}, {43, 50}, {45, 3000}, {25, 1800}, {44, 13 | (4 << 8) | (6 << 16)}};
  LensDescription d;
  ASSERT_EQ(ReadLensDescription(kNetworkLensIds, read, name, d), S_OK);
  EXPECT_EQ(reads, (std::vector<std::int32_t>{46, 47, 43, 45, 25, 44}));
  EXPECT_STREQ(d.name, "Lens 7");
  EXPECT_TRUE(d.ManualFocus());
  EXPECT_EQ(d.efl, 50);
  EXPECT_EQ(d.highest, 3000);
  EXPECT_EQ(d.position, 1800);
  EXPECT_EQ(d.lowest, 0);
  // Nine steps "2" .. "5": the highest index has no step of its own.
  EXPECT_EQ(d.steps, 9u);
  EXPECT_STREQ(d.StepName(0), "2");
  EXPECT_STREQ(d.StepName(8), "5");
  EXPECT_EQ(d.StepName(9), nullptr);
  EXPECT_EQ(d.aperture, 2);

  // A highest index of 30 or more gives no range: refused, and `out` keeps what it held.
  values[44] = 30 | (4 << 8);
  LensDescription kept = d;
  EXPECT_EQ(ReadLensDescription(kNetworkLensIds, read, name, kept), E_INVALIDARG);
  EXPECT_EQ(kept.steps, 9u);
  // The first failing read ends it with its result.
  values.erase(43);
  reads.clear();
  EXPECT_EQ(ReadLensDescription(kNetworkLensIds, read, name, kept), E_FAIL);
  EXPECT_EQ(reads, (std::vector<std::int32_t>{46, 47, 43}));

  // his: the lowest index in bits 0-7, the highest in 8-15, the current one in its own property.
  values = {{60, 1}, {61, 0}, {55, 35}, {59, 2000}, {58, 10}, {56, 0 | (2 << 8)}, {57, 1}};
  ASSERT_EQ(ReadLensDescription(kHisLensIds, read, nullptr, d), S_OK);
  EXPECT_FALSE(d.ManualFocus());
  EXPECT_EQ(d.steps, 2u);
  EXPECT_STREQ(d.StepName(1), "1.4");
  EXPECT_EQ(d.aperture, 1);
  EXPECT_EQ(d.name, nullptr);
}

}  // namespace
}  // namespace lumavist::camerapane
