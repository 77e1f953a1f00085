// The format, cooling, correction and live-histogram rules of the camera pane's groups.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "camerapane/cooling_rules.h"
#include "camerapane/correction_rules.h"
#include "camerapane/format_rules.h"
#include "camerapane/histogram_rules.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// ---- pixel formats -------------------------------------------------------------------------

TEST(PixelFormatRules, CodeTableAndClasses) {
  // In the rows below cls follows from the other columns: 1 for a format that is not raw, 3 for
  // RAW8, 7 for raw formats deeper than 8 bits. GMCY12 has 12 bits but stays in class 1 because it
  // is not raw. shown can exceed bits: YUV444 has 8 bits and shows 24.
  struct Row {
    std::int32_t code;
    const char* name;
    std::int32_t bits, shown;
    bool raw, hdr;
    std::int32_t cls;
  };
  const Row rows[] = {
      {0, "RAW8", 8, 8, true, false, 3},        {1, "RAW10", 10, 10, true, false, 7},
      {2, "RAW12", 12, 12, true, false, 7},     {3, "RAW14", 14, 14, true, false, 7},
      {4, "RAW16", 16, 16, true, false, 7},     {5, "YUV411", 8, 12, false, false, 1},
      {6, "VUYY", 8, 16, false, false, 1},      {7, "YUV444", 8, 24, false, false, 1},
      {8, "RGB888", 8, 24, false, false, 1},    {9, "GMCY8", 8, 8, false, false, 1},
      {10, "GMCY12", 12, 12, false, false, 1},  {11, "UYVY", 8, 12, false, false, 1},
      {12, "RAW12PACK", 12, 12, true, false, 7}, {13, "RAW11", 11, 11, true, false, 7},
      {14, "HDR8HL", 16, 16, true, true, 7},    {15, "HDR10HL", 16, 16, true, true, 7},
      {16, "HDR11HL", 16, 16, true, true, 7},   {17, "HDR12HL", 16, 16, true, true, 7},
      {18, "HDR14HL", 16, 16, true, true, 7},   {19, "RAW10PACK", 10, 10, true, false, 7},
  };
  for (const Row& r : rows) {
    const PixelFormatInfo* f = FindPixelFormat(r.code);
    ASSERT_NE(f, nullptr) << r.code;
    EXPECT_EQ(f->name, r.name);
    EXPECT_EQ(f->bits, r.bits) << r.name;
    EXPECT_EQ(f->shownBits, r.shown) << r.name;
    EXPECT_EQ(f->raw, r.raw) << r.name;
    EXPECT_EQ(f->hdr, r.hdr) << r.name;
    EXPECT_EQ(PixelFormatClass(r.code), r.cls) << r.name;
  }
  // The codes run from 0 to 19 without a gap, so 20 and -1 are the nearest values outside the
  // table. The lookup answers them with null, which a caller must check before reading the result;
  // PixelFormatClass answers an unknown code with 0, a class none of the rows has.
  EXPECT_EQ(FindPixelFormat(20), nullptr);
  EXPECT_EQ(FindPixelFormat(-1), nullptr);
  EXPECT_EQ(PixelFormatClass(99), 0);
}

TEST(PixelFormatRules, FlagCountsAndAllRaw) {
  EXPECT_EQ(CountPixelFormatFlags(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW10 | VONDRA_FLAG_RAW12), 3);
  EXPECT_TRUE(AreAllPixelFormatsRaw(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW10 | VONDRA_FLAG_RAW12));
  EXPECT_EQ(CountPixelFormatFlags(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RGB888), 2);
  EXPECT_FALSE(AreAllPixelFormatsRaw(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RGB888));
  // Flags that name no pixel format do not count.
  EXPECT_EQ(CountPixelFormatFlags(VONDRA_FLAG_MONO | VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_CONVERSION_GAIN), 0);
  // No flags at all counts as all raw. A caller that needs at least one raw format has to ask for
  // the count as well.
  EXPECT_TRUE(AreAllPixelFormatsRaw(0));
  // With all bits set the count is 15, against 20 codes in the table: the five HDR formats, codes
  // 14 to 18, have no flag that is counted here.
  EXPECT_EQ(CountPixelFormatFlags(~0ull), 15);
  EXPECT_FALSE(AreAllPixelFormatsRaw(VONDRA_FLAG_GMCY12));
}

// The first text takes the bit depth, the second is the mark for packed formats. The expected
// labels below are built from these two.
const FormatTexts kTexts{"%d bit", "packed"};

TEST(PixelFormatRules, BitDepthLabelsByFirstFlag) {
  struct Case {
    std::uint64_t flags;
    bool gmcy12;
    const char* label;
  };
  // RAW8 never supplies the label: with RAW10 and RAW14 beside it the result is 10 bit, and alone
  // it falls through to 16 bit. Among the deeper flags the smaller depth wins, as RAW11 does over
  // RAW12.
  const Case cases[] = {
      {VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW10 | VONDRA_FLAG_RAW14, true, "10 bit"},
      {VONDRA_FLAG_RAW11 | VONDRA_FLAG_RAW12, true, "11 bit"},
      {VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW14, true, "12 bit"},
      {VONDRA_FLAG_GMCY12, true, "12 bit"},
      {VONDRA_FLAG_GMCY12, false, "16 bit"},  // the three-choice dialog ignores GMCY12
      {VONDRA_FLAG_RAW12PACK, true, "12 bit(packed)"},  // the mark follows without a space
      {VONDRA_FLAG_RAW10PACK, true, "10 bit(packed)"},
      {VONDRA_FLAG_RAW14, true, "14 bit"},
      {VONDRA_FLAG_RAW8, true, "16 bit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitDepthRadioText(kTexts, HighBitDepthLabel(c.flags, c.gmcy12)), c.label) << std::hex << c.flags;
}

TEST(PixelFormatRules, ListOrderFilteringAndOwnFormats) {
  const std::uint64_t flags = VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW10 | VONDRA_FLAG_RAW10PACK | VONDRA_FLAG_RAW11 |
                              VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW12PACK | VONDRA_FLAG_RAW14 | VONDRA_FLAG_RAW16 |
                              VONDRA_FLAG_RGB888 | VONDRA_FLAG_YUV411 | VONDRA_FLAG_VUYY | VONDRA_FLAG_UYVY |
                              VONDRA_FLAG_YUV444 | VONDRA_FLAG_GMCY8 | VONDRA_FLAG_GMCY12;
  // Own formats come as codes, not flags, and are added after the flagged ones in the order given
  // here, 15 before 9.
  const std::int32_t own[] = {15, 9};
  // A null filter keeps every entry. The 15 flags give 13 entries, because GMCY8 and GMCY12 add
  // nothing when RAW8 and RAW12 are there, and the two own formats bring the list back to 15.
  const std::vector<PixelFormatEntry> all = BuildPixelFormatList(flags, kTexts, own, nullptr);
  // A packed format follows the plain one of its depth, and here its mark has a space before it,
  // unlike the radio button text in the test above. An HDR format shows its name behind 16 bit,
  // since its depth alone would not tell it from RAW16.
  const std::vector<PixelFormatEntry> expected = {
      {"8 bit", 0},  {"10 bit", 1},           {"10 bit (packed)", 19}, {"11 bit", 13}, {"12 bit", 2},
      {"12 bit (packed)", 12}, {"14 bit", 3}, {"16 bit", 4},           {"RGB888", 8},  {"YUV411", 5},
      {"VUYY", 6},   {"UYVY", 11},            {"YUV444", 7},           {"16 bit (HDR10HL)", 15}, {"GMCY8", 9},
  };
  EXPECT_EQ(all, expected);
  // GMCY8 and GMCY12 alone stand in for the 8- and 12-bit entries.
  const auto gmcy = BuildPixelFormatList(VONDRA_FLAG_GMCY8 | VONDRA_FLAG_GMCY12, kTexts, {}, nullptr);
  // The entries carry codes 0 and 2, those of RAW8 and RAW12, and not the GMCY codes 9 and 10.
  EXPECT_EQ(gmcy, (std::vector<PixelFormatEntry>{{"8 bit", 0}, {"12 bit", 2}}));
  // What the camera excludes at its present resolution is missing.
  const auto filtered = BuildPixelFormatList(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW16, kTexts, own,
                                             [](std::int32_t code) { return code != 2 && code != 15; });
  // The filter covers own formats too: code 15 is refused and disappears from the end of the list,
  // while code 9 passes and stays.
  EXPECT_EQ(filtered, (std::vector<PixelFormatEntry>{{"8 bit", 0}, {"16 bit", 4}, {"GMCY8", 9}}));
}

TEST(PixelFormatRules, HighBitDepthChoiceAndConversionGain) {
  // The smallest depth above 8 wins even when it is packed: RAW10PACK, code 19, is taken before
  // RAW12.
  EXPECT_EQ(HighBitDepthFormat(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW10PACK), 19);
  EXPECT_EQ(HighBitDepthFormat(VONDRA_FLAG_RAW8 | VONDRA_FLAG_RAW12 | VONDRA_FLAG_RAW11), 13);
  EXPECT_EQ(HighBitDepthFormat(VONDRA_FLAG_RAW12PACK | VONDRA_FLAG_RAW16), 12);
  EXPECT_EQ(HighBitDepthFormat(VONDRA_FLAG_RAW16), 4);
  // The three-choice dialog names its own-format choice with 16 bits, whatever the format.
  EXPECT_EQ(ThreeChoiceOwnFormatText(kTexts, 17), "16 bit (HDR12HL)");
  EXPECT_EQ(ThreeChoiceOwnFormatText(kTexts, 8), "16 bit (RGB888)");
  // GMCY12 gives no high bit depth format, although the label function can name it 12 bit. The
  // result is therefore optional and has to be checked before use.
  EXPECT_EQ(HighBitDepthFormat(VONDRA_FLAG_RAW8 | VONDRA_FLAG_GMCY12), std::nullopt);

  const std::uint64_t cg = VONDRA_FLAG_CONVERSION_GAIN, hdr = VONDRA_FLAG_CONVERSION_GAIN_HDR,
                      hml = VONDRA_FLAG_CONVERSION_GAIN_3;
  struct Case {
    std::uint64_t flags;
    bool two, withHdr, three;
  };
  // No row makes more than one kind available. The HDR flag alone is enough for the HDR kind and
  // takes the two-level kind away; the three-level flag counts only together with the plain
  // conversion gain flag, so alone it gives nothing.
  for (const Case& c : {Case{cg, true, false, false}, Case{cg | hdr, false, true, false},
                        Case{cg | hml, false, false, true}, Case{hdr, false, true, false}, Case{hml, false, false, false},
                        Case{0, false, false, false}}) {
    EXPECT_EQ(IsCgAvailable(CgKind::TwoLevel, c.flags), c.two) << std::hex << c.flags;
    EXPECT_EQ(IsCgAvailable(CgKind::Hdr, c.flags), c.withHdr) << std::hex << c.flags;
    EXPECT_EQ(IsCgAvailable(CgKind::ThreeLevel, c.flags), c.three) << std::hex << c.flags;
  }
  // The two-level and three-level kinds lock under HDR; the kind that has its own HDR choice does
  // not.
  EXPECT_TRUE(CgLocksUnderHdr(CgKind::TwoLevel, cg));
  EXPECT_TRUE(CgLocksUnderHdr(CgKind::ThreeLevel, cg | hml));
  EXPECT_FALSE(CgLocksUnderHdr(CgKind::Hdr, cg | hdr));
  EXPECT_TRUE(IsHdrPixelFormat(17));
  EXPECT_FALSE(IsHdrPixelFormat(4));
}

// ---- cooling -------------------------------------------------------------------------------

TEST(CoolingRules, FahrenheitEntriesTruncateTowardZeroAgainstTheRange) {
  // The upper 16 bits hold the maximum and the lower 16 the minimum, both signed and in tenths of
  // a degree Celsius. 0xFE0C is 65036, and 65036 - 65536 = -500.
  const TecRange range = UnpackTecRange(true, static_cast<std::int32_t>((400u << 16) | (0xFE0Cu)));  // -500..400
  ASSERT_EQ(range, (TecRange{-500, 400}));
  struct Case {
    const char* text;
    std::int32_t tenths;
    bool inRange;
  };
  // -58.1 °F is (-58.1 - 32) / 1.8 = -50.056 °C, or -500.56 tenths; cut toward zero it is -500 and
  // still in range. Rounding to the nearest tenth would give -501 and refuse it. -58.2 °F comes to
  // -501.1 and is out. The upper end mirrors this, with 104.1 giving 400.56 and 104.2 giving
  // 401.1.
  for (const Case& c : {Case{"-58", -500, true}, Case{"-58.1", -500, true}, Case{"-58.2", -501, false},
                        Case{"104", 400, true}, Case{"104.1", 400, true}, Case{"104.2", 401, false}}) {
    const TemperatureEntry e = ParseTemperatureEntry(c.text);
    ASSERT_EQ(e.status, EntryStatus::Ok) << c.text;
    EXPECT_EQ(ShownToTenths(e.value, false), c.tenths) << c.text;
    EXPECT_EQ(InTecRange(range, ShownToTenths(e.value, false)), c.inRange) << c.text;
  }
  // The out-of-range message shows the limits in the shown unit.
  EXPECT_DOUBLE_EQ(TenthsToShown(range.minimum, false), -58.0);
  EXPECT_DOUBLE_EQ(TenthsToShown(range.maximum, false), 104.0);
  // In Celsius the conversion is just a division by ten, with the sign kept.
  EXPECT_DOUBLE_EQ(TenthsToShown(-55, true), -5.5);
}

TEST(CoolingRules, EntryParsing) {
  struct Case {
    const char* text;
    EntryStatus status;
    double value;
  };
  // Outer spaces are dropped, then the whole remaining text must be a plain decimal number.
  // Exponents and nan are refused although strtod would read them. Blank text has its own status,
  // so a caller can tell nothing typed from something wrong.
  for (const Case& c : {Case{" -5.5 ", EntryStatus::Ok, -5.5}, Case{"12abc", EntryStatus::Invalid, 0},
                        Case{"", EntryStatus::Empty, 0}, Case{"   ", EntryStatus::Empty, 0},
                        Case{"+3", EntryStatus::Ok, 3}, Case{"1e3", EntryStatus::Invalid, 0},
                        Case{"-", EntryStatus::Invalid, 0}, Case{"1 2", EntryStatus::Invalid, 0},
                        Case{"nan", EntryStatus::Invalid, 0}, Case{".5", EntryStatus::Ok, 0.5}}) {
    const TemperatureEntry e = ParseTemperatureEntry(c.text);
    EXPECT_EQ(e.status, c.status) << '"' << c.text << '"';
    // The value is compared for accepted entries alone; for the other two statuses the test
    // promises nothing about it.
    if (c.status == EntryStatus::Ok) {
      EXPECT_DOUBLE_EQ(e.value, c.value) << c.text;
    }
  }
  EXPECT_EQ(ShownToTenths(ParseTemperatureEntry(" -5.5 ").value, true), -55);
  // A huge number stays a defined (out-of-range) value.
  EXPECT_FALSE(InTecRange({}, ShownToTenths(ParseTemperatureEntry("99999999999999999999").value, true)));
}

TEST(CoolingRules, RangePackingAndFallBack) {
  // Without a successful read the word is ignored and the range is -50.0 to 40.0 °C.
  EXPECT_EQ(UnpackTecRange(false, 0x12345678), (TecRange{-500, 400}));
  // 0x0190 is 400, and 0xFCE0 is 64736 - 65536 = -800.
  EXPECT_EQ(UnpackTecRange(true, static_cast<std::int32_t>(0x0190FCE0u)), (TecRange{-800, 400}));
  // The maximum can be negative as well: 0xFF38 is 65336 - 65536 = -200. Read without its sign it
  // would be 65336 and let almost anything through.
  EXPECT_EQ(UnpackTecRange(true, static_cast<std::int32_t>(0xFF38FE0Cu)), (TecRange{-500, -200}));
}

TEST(CoolingRules, PowerText) {
  const std::uint64_t onoff = VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_TEC_ONOFF;
  // An empty text and no text differ: the empty one clears what is shown, while nullopt further
  // down leaves it standing.
  EXPECT_EQ(CoolerPowerText(false, onoff, {}), wxString());
  // The values come in pairs of read success and value: cooler on, maximum, present. A cooler that
  // is off shows 0% without a decimal, whatever the present value says.
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 0, true, 100, true, 50}), wxString("0%"));
  // 50 of 200 is 25.0%. A present value above the maximum is held at 100.0%, as with 150 of 100
  // below.
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, true, 200, true, 50}), wxString("25.0%"));
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, true, 3, true, 1}), wxString("33.3%"));
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, true, 100, true, 150}), wxString("100.0%"));
  // A failed cooler read counts as on.
  EXPECT_EQ(CoolerPowerText(true, onoff, {false, 0, true, 10, true, 5}), wxString("50.0%"));
  // No maximum, or no present value: the text stays.
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, true, 0, true, 5}), std::nullopt);
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, false, 0, true, 5}), std::nullopt);
  EXPECT_EQ(CoolerPowerText(true, onoff, {true, 1, true, 100, false, 5}), std::nullopt);
  // A cooler that cannot be switched off shows a fixed 100%, with no reading needed. Without the
  // target flag there is no text at all.
  EXPECT_EQ(CoolerPowerText(true, VONDRA_FLAG_TEC_TARGET, {}), wxString("100%"));
  EXPECT_EQ(CoolerPowerText(true, VONDRA_FLAG_FAN, {}), wxString());
}

TEST(CoolingRules, UnitGoesBeforeTheColon) {
  EXPECT_EQ(TargetLabelWithUnit("Target Temperature:", wxString::FromUTF8("°F")),
            wxString::FromUTF8("Target Temperature(°F):"));
  // The unit goes before the first colon, and later ones are left alone. A label without a colon
  // comes back unchanged, so its unit is not shown.
  EXPECT_EQ(TargetLabelWithUnit("a:b:", "C"), "a(C):b:");
  EXPECT_EQ(TargetLabelWithUnit("Target", "C"), "Target");
}

// ---- corrections ---------------------------------------------------------------------------

TEST(CorrectionRules, StateWords) {
  // From the lowest byte up the word holds state, done and total: 0x01, 0x02 and 0x05 give state 1
  // and 2 of 5.
  const CorrectionState s = DecodeCorrectionWord(0x00050201);
  EXPECT_EQ(s.state, 1u);
  EXPECT_EQ(s.done, 2u);
  EXPECT_EQ(s.total, 5u);
  EXPECT_EQ(EnableForState(s.state), (EnableShown{true, true}));
  EXPECT_EQ(CorrectionProgressText(s), "2 / 5");
  EXPECT_EQ(EnableForState(2), (EnableShown{false, true}));
  EXPECT_EQ(EnableForState(0), (EnableShown{false, false}));
  // State 3 leaves the box; the progress still follows.
  const CorrectionState three = DecodeCorrectionWord(0x00280703);
  // No value here means the box is not to be touched, which differs from the pair of two false
  // values that state 0 gives.
  EXPECT_EQ(EnableForState(three.state), std::nullopt);
  EXPECT_EQ(CorrectionProgressText(three), "7 / 40");
  // The total byte is 0 while done is 5: the text is empty instead of "5 / 0".
  EXPECT_EQ(CorrectionProgressText(DecodeCorrectionWord(0x00000502)), "");
  // The top byte is not part of the total, so bits set there must not leak into it.
  EXPECT_EQ(DecodeCorrectionWord(0xFF000000u).total, 0u);
}

TEST(CorrectionRules, CountsAndFiles) {
  struct Case {
    const char* text;
    std::int32_t count;
  };
  // Leading digits are read and the result is held to 1..99. "x" has no digits and ends at 1,
  // "12x" gives 12, and a number too long for an integer ends at 99 instead of wrapping.
  for (const Case& c : {Case{"0", 1}, Case{"", 1}, Case{"100", 99}, Case{"99", 99}, Case{"7", 7},
                        Case{"99999999999999999999", 99}, Case{"12x", 12}, Case{"x", 1}})
    EXPECT_EQ(ClampCorrectionCount(c.text), c.count) << '"' << c.text << '"';
  EXPECT_EQ(ClampStoredCorrectionCount(0), 1);
  EXPECT_EQ(ClampStoredCorrectionCount(-4), 1);
  EXPECT_EQ(ClampStoredCorrectionCount(150), 99);
  EXPECT_EQ(ClampStoredCorrectionCount(5), 5);
  // The mark fills the top byte. A count of at most 99 fits in the lowest one, so the two can be
  // joined without disturbing each other.
  EXPECT_EQ(static_cast<std::uint32_t>(5) | kCorrectionCountMark, 0xFF000005u);

  // Each kind has its own option number, so mixing up two entries would switch or load the wrong
  // correction.
  EXPECT_EQ(Correction(CorrectionKind::Dark).option, 29u);
  EXPECT_EQ(Correction(CorrectionKind::Flat).option, 27u);
  EXPECT_EQ(Correction(CorrectionKind::FixedPattern).option, 103u);
  EXPECT_EQ(Correction(CorrectionKind::Dark).engineFilter, "Bitmap Files|*.bmp");
  EXPECT_EQ(Correction(CorrectionKind::Flat).engineExtension, ".ffc");
  EXPECT_EQ(Correction(CorrectionKind::FixedPattern).libraryFilter, "FPNC Files|*.fpnc");
  EXPECT_EQ(Correction(CorrectionKind::Flat).profileSection, "CameraFfc");

  // A bad argument has its own message and other failures share a general one. S_FALSE is a
  // success code in COM terms, so it reports nothing.
  EXPECT_EQ(ImportFailureKey(E_INVALIDARG), "ids_dfcimportmis");
  EXPECT_EQ(ImportFailureKey(E_FAIL), "ids_dfcimportfail");
  EXPECT_EQ(ImportFailureKey(S_FALSE), std::nullopt);
  EXPECT_EQ(ImportFailureKey(S_OK), std::nullopt);
}

// ---- live histogram ------------------------------------------------------------------------

TEST(HistogramRules, LevelEditsPerChannel) {
  LevelRange r;
  r.low = {10, 20, 30, 0};
  r.high = {250, 240, 230, 255};
  // The joint entry shows one pair for three colours: 10 is the smallest low and 250 the largest
  // high.
  EXPECT_EQ(ShownLevels(r, kChannelRgb), (std::pair<std::uint16_t, std::uint16_t>{10, 250}));
  EXPECT_EQ(ShownLevels(r, kChannelGreen), (std::pair<std::uint16_t, std::uint16_t>{20, 240}));
  LevelRange all = r;
  // 255 lies above the shown high of 250, so the two change places: all three colours get 250 to
  // 255 and lose their separate values. Grey, index 3, is not part of the joint entry and keeps
  // its own.
  ApplyLowLevel(all, kChannelRgb, 255);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(all.low[c], 250) << c;
    EXPECT_EQ(all.high[c], 255) << c;
  }
  EXPECT_EQ(all.low[3], 0);
  EXPECT_EQ(all.high[3], 255);

  LevelRange high = r;
  ApplyHighLevel(high, kChannelRgb, 5);  // the smallest low is 10
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(high.low[c], 5) << c;
    EXPECT_EQ(high.high[c], 10) << c;
  }

  LevelRange one;
  one.low[kChannelGrey] = 40;
  // 0 lies below the low of 40, so the old low becomes the high and the range stays in order.
  ApplyHighLevel(one, kChannelGrey, 0);
  EXPECT_EQ(one.low[kChannelGrey], 0);
  EXPECT_EQ(one.high[kChannelGrey], 40);
  ApplyLowLevel(one, kChannelGrey, 100);  // above the high of 40: swapped
  EXPECT_EQ(one.low[kChannelGrey], 40);
  EXPECT_EQ(one.high[kChannelGrey], 100);

  EXPECT_EQ(ParseLevel("300"), 255);
  EXPECT_EQ(ParseLevel(" 17"), 17);
  // Text without a number gives no value, so it cannot be mistaken for a typed 0. Numbers that are
  // too large end at 255.
  EXPECT_EQ(ParseLevel("abc"), std::nullopt);
  EXPECT_EQ(ParseLevel(""), std::nullopt);
  EXPECT_EQ(ParseLevel("99999999999999999999999"), 255);
}

TEST(HistogramRules, PackingChannelsAndModes) {
  // The first channel goes into the lowest byte. The packed word is signed and turns negative once
  // the fourth value reaches 0x80, hence the cast for comparing.
  EXPECT_EQ(static_cast<std::uint32_t>(PackLevels({0x11, 0x22, 0x33, 0xFF})), 0xFF332211u);
  EXPECT_EQ(UnpackLevels(static_cast<std::int32_t>(0xFF332211u)), (std::array<std::uint16_t, 4>{0x11, 0x22, 0x33, 0xFF}));
  EXPECT_EQ(PackLevels({0, 0, 0, 0}), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(PackLevels({255, 255, 255, 255})), 0xFFFFFFFFu);

  // With the flag true there is a single channel, so the entry number does not matter and even 2
  // gives grey. Otherwise entries 0 to 3 end with the joint one.
  EXPECT_EQ(ChannelForEntry(true, 2), kChannelGrey);
  EXPECT_EQ(ChannelForEntry(false, 0), kChannelBlue);
  EXPECT_EQ(ChannelForEntry(false, 2), kChannelRed);
  EXPECT_EQ(ChannelForEntry(false, 3), kChannelRgb);
  EXPECT_EQ(EntryForChannel(false, kChannelRgb), 3);
  EXPECT_EQ(EntryForChannel(true, kChannelGrey), 0);

  EXPECT_EQ(ModeEntryForLevelMode(2), 3);
  EXPECT_EQ(ModeEntryForLevelMode(0xFFFE), 0);
  // Level modes 0 and 1 share entry 1, so the entry alone does not tell which of them was set.
  EXPECT_EQ(ModeEntryForLevelMode(0), 1);
  EXPECT_EQ(ModeEntryForLevelMode(1), 1);
}

TEST(HistogramHandoff, TwoBuffersThenDrop) {
  HistogramHandoff h;
  std::array<float, 256> a{}, b{};
  a.fill(1.0f);
  b.fill(2.0f);
  // Offer copies the frame into a free buffer, sets its busy bit and returns its index; Take
  // copies it out and clears the bit. With both taken the bits are 1 | 2 = 3.
  EXPECT_EQ(h.Offer(a.data(), a.data(), a.data(), a.data()), 0);
  EXPECT_EQ(h.Offer(b.data(), b.data(), b.data(), b.data()), 1);
  EXPECT_EQ(h.BusyBits(), 3u);
  // A third frame while both are busy is dropped, not written over buffer 1.
  EXPECT_EQ(h.Offer(a.data(), a.data(), a.data(), a.data()), -1);
  EXPECT_EQ(h.Dropped(), 1u);
  HistogramArrays out;
  ASSERT_TRUE(h.Take(1, out));
  EXPECT_EQ(out.blue[17], 2.0f);
  EXPECT_FALSE(h.Take(1, out)) << "taken once";
  EXPECT_EQ(h.BusyBits(), 1u);
  // Null arrays are allowed and come out as zeros. Buffer 1 held 2.0 everywhere before, so the 0.0
  // checked below shows that nothing of the earlier frame is left.
  EXPECT_EQ(h.Offer(nullptr, a.data(), nullptr, nullptr), 1);
  ASSERT_TRUE(h.Take(1, out));
  EXPECT_EQ(out.red[3], 1.0f);
  EXPECT_EQ(out.luminance[3], 0.0f);
  // Buffer 0 still holds the first frame, although buffer 1 was emptied and filled again in
  // between.
  ASSERT_TRUE(h.Take(0, out));
  EXPECT_EQ(out.green[255], 1.0f);
  EXPECT_FALSE(h.Take(2, out));
  EXPECT_FALSE(h.Take(-1, out));
}

// A burst of frames from the camera's thread while the window takes what it is handed:
// every histogram taken is one whole frame (never a mix), under ThreadSanitizer too.
TEST(HistogramHandoff, BurstIsCleanAndUntorn) {
  HistogramHandoff h;
  constexpr int kFrames = 20000;
  // One counter per buffer stands in for the messages that tell the window which buffer is ready.
  std::atomic<int> posted[2] = {0, 0};
  std::atomic<bool> done{false};
  std::thread camera([&] {
    std::array<float, 256> frame{};
    for (int i = 1; i <= kFrames; ++i) {
      frame.fill(static_cast<float>(i));
      const int index = h.Offer(frame.data(), frame.data(), frame.data(), frame.data());
      // The release here pairs with the acquire load in the loop below. A dropped frame returns -1
      // and must not be posted, or Take would be called for a buffer that has nothing new.
      if (index >= 0) posted[index].fetch_add(1, std::memory_order_release);  // the message
    }
    done.store(true, std::memory_order_release);
  });
  int taken = 0;
  HistogramArrays out;
  for (;;) {
    // This is read before the counters. Once it is true, all posts of the camera are visible to
    // this round, so a round that then finds nothing can end the loop.
    const bool finished = done.load(std::memory_order_acquire);
    bool any = false;
    for (int i = 0; i < 2; ++i) {
      if (posted[i].load(std::memory_order_acquire) == 0) continue;
      posted[i].fetch_sub(1, std::memory_order_relaxed);
      ASSERT_TRUE(h.Take(i, out));
      any = true;
      ++taken;
      // Every frame is filled with its own number, so one differing element in any of the four
      // arrays proves a mix of two frames.
      const float v = out.luminance[0];
      for (const auto* arr : {&out.luminance, &out.red, &out.green, &out.blue})
        for (float x : *arr) ASSERT_EQ(x, v) << "a torn histogram";
    }
    if (finished && !any && posted[0].load() == 0 && posted[1].load() == 0) break;
  }
  // The join comes before the totals, when no further Offer can change them.
  camera.join();
  EXPECT_GT(taken, 0);
  // Each of the 20000 frames was either taken or counted as dropped; a lost or doubled one would
  // break the sum. How they divide depends on timing.
  EXPECT_EQ(static_cast<std::uint32_t>(taken) + h.Dropped(), static_cast<std::uint32_t>(kFrames));
  EXPECT_EQ(h.BusyBits(), 0u);
}

}  // namespace
}  // namespace lumavist::camerapane
