// The automatic count's records as the engine takes them and as presets store them.
#include "count/count_presets.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/md5.h"

namespace lumavist::count {
// Named apart: the tests of one program share a unity batch.
namespace count_presets_test {
namespace {

// Checks count presets on their way from typed limits and picked colours to engine records and
// stored bytes. The tests rely on one storage form: a blob is a 16-byte MD5 digest followed by
// JSON text, and a preset file puts a 12-byte extension in front of the blob. Writers are compared
// with literal bytes or text, and their output goes back through the readers. To reach the content
// checks, a test edits the JSON and seals it with a fresh digest, since a stale one would refuse
// the blob first. Refused input shows up as an empty list or a result code.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A blob of `text` with a correct digest.
std::vector<std::uint8_t> Sealed(const std::string& text) {
  // The digest covers the text alone, so a test can change the JSON and seal it again; the reader
  // then judges the content and not the digest.
  const auto d = platform::Md5Of(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<std::uint8_t> blob(d.size() + text.size());
  std::copy(d.begin(), d.end(), blob.begin());
  std::copy(text.begin(), text.end(), blob.begin() + static_cast<std::ptrdiff_t>(d.size()));
  return blob;
}

// Shared sample with two cubes, the second one inverted. The stored JSON holds the limits only as
// strings, so each number here has to equal what its string parses to, or a round trip could not
// give the same class back.
CountAutoClass CubeClass() {
  CountAutoClass c;
  c.category = u"Zelle \u00e4\u00df";  // non-ASCII survives UTF-8
  c.colour = 0x00FF00;
  c.param.method = kMethodColourCube;
  c.param.cubes = {CountCube{{1, 2, 3, 4, 5, 6}, 0}, CountCube{{7, 8, 9, 10, 11, 12}, 1}};
  c.options.areaOn = 1;
  c.options.minAreaText = u"500";
  c.options.minArea = 500;
  // The maximum lies below the minimum, and a round trip gives the pair back unswapped; the
  // ordering belongs to MakeSegmClassProps.
  c.options.maxAreaText = u"20";
  c.options.maxArea = 20;
  return c;
}

TEST(CountRecords, SegmentationRecordsFollowTheClass) {
  struct Case {
    const char* what;
    std::int32_t bits;
    // Red sits in the low byte and blue in the third: 0x0000FF is red, 0xFF0000 blue. The expected
    // triple lists blue first.
    std::uint32_t colour;
    CountOptions options;
    std::array<std::int32_t, 3> bgr;
    double minArea, maxArea, minPerimeter, maxPerimeter;
  };
  CountOptions reversed;
  reversed.areaOn = 1;
  reversed.minArea = 500;
  reversed.maxArea = 20;
  reversed.perimeterOn = 1;
  reversed.minPerimeter = 3;
  reversed.maxPerimeter = kNoLimit;
  CountOptions off;
  off.areaOn = 0;
  off.minArea = 77;  // ignored while the switch is off
  const std::vector<Case> cases = {
      {"red on a 24-bit image", 24, 0x0000FF, off, {0, 0, 255}, 0, kNoLimit, 0, kNoLimit},
      {"red on a 48-bit image is 255 x 256", 48, 0x0000FF, off, {0, 0, 65280}, 0, kNoLimit, 0, kNoLimit},
      {"blue on a 36-bit image", 36, 0xFF0000, off, {255 * 16, 0, 0}, 0, kNoLimit, 0, kNoLimit},
      {"limits typed the wrong way round are ordered", 24, 0x808080, reversed, {128, 128, 128}, 20, 500, 3, kNoLimit},
  };
  for (const Case& c : cases) {
    // The scale lifts 8-bit components to the image's levels: 48 bits give 255 x 256 = 65280 and
    // 36 bits give 255 x 16 = 4080, so full red ends slightly below the channel's top level.
    const SegmClassProps p = MakeSegmClassProps(c.colour, c.options, LevelScale(c.bits));
    EXPECT_EQ((std::array<std::int32_t, 3>{p.blue, p.green, p.red}), c.bgr) << c.what;
    EXPECT_EQ(p.minArea, c.minArea) << c.what;
    EXPECT_EQ(p.maxArea, c.maxArea) << c.what;
    EXPECT_EQ(p.minPerimeter, c.minPerimeter) << c.what;
    EXPECT_EQ(p.maxPerimeter, c.maxPerimeter) << c.what;
    EXPECT_EQ(p.labelColour, c.options.labelColour) << c.what;
  }
  EXPECT_EQ(kNoLimit, 3.4028234663852886e38);
  EXPECT_EQ(LevelScale(24), 1);
  // 42 bits over three channels leave 14 each, and 2^14 - 1 = 16383.
  EXPECT_EQ(LevelMaximum(42), 16383);

  // The method record points at the class's own cubes; none gives 0 and null.
  const CountAutoClass cube = CubeClass();
  const SegmMethodParam m = MakeSegmMethodParam(cube.param);
  // Reading raw bytes pins the layout: method at offset 4, cube count at 32, an eight-byte cube
  // pointer at 40. A moved or resized field fails here even when the named members still hold the
  // right values.
  std::uint8_t raw[48];
  std::memcpy(raw, &m, sizeof raw);
  std::int32_t count = 0;
  std::memcpy(&count, raw + 32, 4);
  const CountCube* address = nullptr;
  std::memcpy(&address, raw + 40, 8);
  EXPECT_EQ(count, 2);
  // The pointer is borrowed: the class must outlive the record, and resizing its cube vector could
  // leave the record pointing at freed memory.
  EXPECT_EQ(address, cube.param.cubes.data());
  std::int32_t method = 0, gmin = 0;
  std::memcpy(&method, raw + 4, 4);
  std::memcpy(&gmin, raw + 16, 4);
  EXPECT_EQ(method, 2);
  const SegmMethodParam none = MakeSegmMethodParam(CountAutoParam{});
  EXPECT_EQ(none.cubeCount, 0);
  EXPECT_EQ(none.cubes, nullptr);
}

TEST(CountPresets, EmptyListIsTheDigestOfTwoBrackets) {
  const std::vector<std::uint8_t> blob = CountAutoPresetsToBlob({});
  // Literal digest bytes check the result without Md5Of, which Sealed uses, so an error there
  // could not cancel itself out.
  const std::vector<std::uint8_t> expected = {0xd7, 0x51, 0x71, 0x39, 0x88, 0x98, 0x7e, 0x93, 0x31,
                                              0x98, 0x03, 0x63, 0xe2, 0x41, 0x89, 0xce, '[',  ']'};
  EXPECT_EQ(blob, expected);
  EXPECT_TRUE(CountAutoPresetsFromBlob(blob).empty());
}

// The exact text matters because the digest is taken over its bytes: another indent or key order
// gives a different blob even if the JSON means the same.
TEST(CountPresets, TextHasSortedKeysAndFourSpaceIndent) {
  CountAutoClass c;
  c.category = u"A";
  c.colour = 255;
  c.param.method = kMethodOtsuDark;
  // The area switch and minimum text are set so that the expected text does not lean on their
  // defaults. Other values below, such as enable 1 and labelcolor 65280, are defaults.
  c.options.areaOn = 0;
  c.options.minAreaText.clear();
  const std::vector<std::uint8_t> blob = CountAutoPresetsToBlob({CountAutoSave{u"P", 24, {c}}});
  const std::string text(blob.begin() + 16, blob.end());
  const std::string expected = R"([
    {
        "bits": 24,
        "name": "P",
        "vec": [
            {
                "category": "A",
                "color": 255,
                "extra": {
                    "bEnableArea": 0,
                    "bEnablePerimeter": 0,
                    "labelcolor": 65280,
                    "strmaxArea": "",
                    "strmaxPerimeter": "",
                    "strminArea": "",
                    "strminPerimeter": ""
                },
                "param": {
                    "enable": 1,
                    "method": 4,
                    "r": {
                        "bmax": 0,
                        "bmin": 0,
                        "gmax": 0,
                        "gmin": 0,
                        "rmax": 0,
                        "rmin": 0
                    },
                    "v": []
                }
            }
        ]
    }
])";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(blob, Sealed(expected));
}

// Covers what one plain class would miss: two classes in a preset, a disabled class, a fractional
// limit, an ampersand in a name and a preset without classes.
TEST(CountPresets, RoundTripsClassesWithCubesAndOptions) {
  CountAutoClass second;
  second.category = u"dark";
  second.param.enable = 0;
  second.options.perimeterOn = 1;
  second.options.minPerimeterText = u"2.5";
  second.options.minPerimeter = 2.5;
  const std::vector<CountAutoSave> presets = {CountAutoSave{u"one", 48, {CubeClass(), second}},
                                              CountAutoSave{u"two & more", 24, {}}};
  const std::vector<CountAutoSave> back = CountAutoPresetsFromBlob(CountAutoPresetsToBlob(presets));
  EXPECT_EQ(back, presets);
}

TEST(CountPresets, DamagedOrMistypedBlobsReadAsNoPresets) {
  std::vector<std::uint8_t> blob = CountAutoPresetsToBlob({CountAutoSave{u"one", 24, {CubeClass()}}});
  // The middle lies beyond the 16 digest bytes, so the flipped bit is in the text.
  blob[blob.size() / 2] ^= 1;
  EXPECT_TRUE(CountAutoPresetsFromBlob(blob).empty()) << "one changed byte fails the digest";

  const std::vector<std::uint8_t> goodBlob = CountAutoPresetsToBlob({CountAutoSave{u"one", 24, {CubeClass()}}});
  const std::string good(goodBlob.begin() + 16, goodBlob.end());
  struct Case {
    const char* what;
    std::string from, to;
    bool readable;
  };
  // Only the first match of each pattern is replaced. With its opening quote, "color" does not
  // match "labelcolor", which holds 65280 too, and "invert": 1 belongs to the second cube. The vec
  // case moves the array to another key, so the JSON stays well formed and only the type is wrong.
  const std::vector<Case> cases = {
      {"method given as true", "\"method\": 2", "\"method\": true", false},
      {"enable given as true", "\"enable\": 1", "\"enable\": true", true},
      {"bits given as a float are cut", "\"bits\": 24", "\"bits\": 24.9", true},
      {"a missing key", "\"invert\": 1,", "", false},
      {"a name that is a number", "\"name\": \"one\"", "\"name\": 1", false},
      {"vec not an array", "\"vec\": [", "\"vec\": 1, \"x\": [", false},
      {"letters after a limit", "\"strminArea\": \"500\"", "\"strminArea\": \"500x\"", false},
      {"a colour beyond any field", "\"color\": 65280", "\"color\": 1e300", false},
      {"a negative float out of range", "\"color\": 65280", "\"color\": -1e10", false},
      {"not an array", "[", "{\"a\":", false},
  };
  for (const Case& c : cases) {
    std::string text = good;
    const auto at = text.find(c.from);
    // A pattern that no longer occurs would leave the good text unchanged, so the test stops here
    // and names the case.
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    // Without a fresh digest the readable cases would be refused too, and the others for the wrong
    // reason.
    const auto read = CountAutoPresetsFromBlob(Sealed(text));
    EXPECT_EQ(!read.empty(), c.readable) << c.what;
  }
  std::string floatBits = good;
  // The table only shows that 24.9 is readable; this checks the value. The length 10 is that of
  // "bits": 24 with its quotes.
  floatBits.replace(floatBits.find("\"bits\": 24"), 10, "\"bits\": 24.9");
  const auto cut = CountAutoPresetsFromBlob(Sealed(floatBits));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].bits, 24) << "a float is cut toward zero";
  EXPECT_TRUE(CountAutoPresetsFromBlob(Bytes("short")).empty());
}

TEST(CountPresets, PresetFilePrefixAndSizeRules) {
  const std::vector<CountAutoSave> two = {CountAutoSave{u"a", 24, {}}, CountAutoSave{u"b", 24, {}}};
  const std::vector<std::uint8_t> file = CountAutoPresetFile(two);
  const std::vector<std::uint8_t> prefix = {'.', 0, 'c', 0, 'a', 0, 'p', 0, 's', 0, 't', 0};
  ASSERT_GT(file.size(), 12u);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin()));

  // Three entries before an import of two: appending, or overwriting only the first ones, would
  // leave a different list.
  std::vector<CountAutoSave> list = {CountAutoSave{u"x", 24, {}}, CountAutoSave{u"y", 24, {}}, CountAutoSave{u"z", 24, {}}};
  EXPECT_EQ(ReadCountAutoPresetFile(file, list), AutoPresetFileResult::Ok);
  EXPECT_EQ(list, two) << "an import replaces the list";

  // 28 bytes are the 12 of the prefix plus the 16 of the digest, with no text after them, and
  // count as Ignored. One byte more is judged as a file and fails as BadFormat.
  std::vector<std::uint8_t> short28(file.begin(), file.begin() + 28);
  EXPECT_EQ(ReadCountAutoPresetFile(short28, list), AutoPresetFileResult::Ignored);
  std::vector<std::uint8_t> bad29(file.begin(), file.begin() + 29);
  EXPECT_EQ(ReadCountAutoPresetFile(bad29, list), AutoPresetFileResult::BadFormat);
  std::vector<std::uint8_t> otherPrefix = file;
  otherPrefix[2] = 'x';
  EXPECT_EQ(ReadCountAutoPresetFile(otherPrefix, list), AutoPresetFileResult::BadFormat);
  // These 12 + 18 = 30 bytes carry a correct digest, so neither length nor damage causes the
  // refusal.
  std::vector<std::uint8_t> emptyList = prefix;
  const auto empty = CountAutoPresetsToBlob({});
  emptyList.insert(emptyList.end(), empty.begin(), empty.end());
  EXPECT_EQ(ReadCountAutoPresetFile(emptyList, list), AutoPresetFileResult::BadFormat) << "a file holding no preset";
  // The list still holds the earlier import: Ignored and BadFormat leave it as it was.
  EXPECT_EQ(list, two);
}

// The method dialogs' presets: each kind round-trips, damage reads as no presets, and the
// Otsu list takes a colour-cube file (the same extension) but not the other way round.
TEST(CountPresets, MethodDialogPresetsRoundTripAndShareTheirFile) {
  CountOptions limits;
  limits.areaOn = 1;
  limits.minAreaText = u"20";
  limits.minArea = 20;
  const std::vector<CountOtsuSave> otsu = {CountOtsuSave{u"Kerne", u"Zelle \u00e4", 0x00FF00, limits},
                                           CountOtsuSave{u"b", u"", 255, CountOptions{}}};
  const std::vector<CountColorCubeSave> cubes = {
      CountColorCubeSave{u"red cells", u"Rot", 48, 0x0000FF, limits, {CountCube{{1, 2, 3, 4, 5, 6}, 0}, CountCube{{7, 8, 9, 10, 11, 12}, 1}}}};
  const std::vector<std::uint8_t> otsuBlob = CountOtsuPresetsToBlob(otsu);
  const std::vector<std::uint8_t> cubeBlob = CountColorCubePresetsToBlob(cubes);
  EXPECT_EQ(CountOtsuPresetsFromBlob(otsuBlob), otsu);
  EXPECT_EQ(CountColorCubePresetsFromBlob(cubeBlob), cubes);
  const std::vector<CountOptionsSave> options = {CountOptionsSave{u"big ones", 0xFF0000, limits}};
  EXPECT_EQ(CountOptionsPresetsFromBlob(CountOptionsPresetsToBlob(options)), options);
  EXPECT_EQ(CountOptionsPresetsToBlob({}).size(), 18u) << "an empty list is the digest and []";
  const std::string text(cubeBlob.begin() + 16, cubeBlob.end());
  EXPECT_LT(text.find("\"bits\""), text.find("\"category\"")) << "keys in ascending order";
  EXPECT_LT(text.find("\"name\""), text.find("\"vec\""));

  // Byte 3 lies in the digest, byte 40 in the text and the last position just before the closing
  // bracket; damage on either side of the digest's end has to empty the list.
  for (const std::size_t at : {std::size_t{3}, std::size_t{40}, otsuBlob.size() - 2}) {
    std::vector<std::uint8_t> damaged = otsuBlob;
    damaged[at] ^= 0x20;
    EXPECT_TRUE(CountOtsuPresetsFromBlob(damaged).empty()) << "byte " << at;
  }
  EXPECT_TRUE(CountColorCubePresetsFromBlob(Sealed("[{\"name\": \"x\"}]")).empty()) << "missing keys";

  // The files: ".ccpst" first; a cube file read as Otsu presets keeps names, categories,
  // colours and options; an Otsu file lacks "bits" and "vec" for the cube reader.
  const std::vector<std::uint8_t> cubeFile = PresetFileBytes(kOtsuPresetExtension, cubeBlob);
  const std::vector<std::uint8_t> prefix = {'.', 0, 'c', 0, 'c', 0, 'p', 0, 's', 0, 't', 0};
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), cubeFile.begin()));
  // A span owns nothing: blob is usable only while the bytes it points at live, so the file
  // vectors stay in scope while it is read.
  std::span<const std::uint8_t> blob;
  ASSERT_EQ(PresetFileBlob(cubeFile, kOtsuPresetExtension, blob), AutoPresetFileResult::Ok);
  const std::vector<CountOtsuSave> asOtsu = CountOtsuPresetsFromBlob(blob);
  ASSERT_EQ(asOtsu.size(), 1u);
  EXPECT_EQ(asOtsu[0], (CountOtsuSave{u"red cells", u"Rot", 0x0000FF, limits}));
  const std::vector<std::uint8_t> otsuFile = PresetFileBytes(kOtsuPresetExtension, otsuBlob);
  // The prefix check still says Ok because both kinds share the extension; only the cube reader's
  // need for its own keys turns the file away.
  ASSERT_EQ(PresetFileBlob(otsuFile, kOtsuPresetExtension, blob), AutoPresetFileResult::Ok);
  EXPECT_TRUE(CountColorCubePresetsFromBlob(blob).empty());
  EXPECT_EQ(PresetFileBlob(otsuFile, kAutoPresetExtension, blob), AutoPresetFileResult::BadFormat);
  // An empty blob gives no file at all, not a lone prefix.
  EXPECT_TRUE(PresetFileBytes(kOtsuPresetExtension, {}).empty());
}

// The range dialog's presets: levels per channel with the class; the RGB and HSV lists
// share one file form. A level list is read by its first three numbers.
TEST(CountPresets, HistogramPresetsRoundTripAndRefuseBadLevels) {
  CountOptions limits;
  limits.areaOn = 1;
  limits.minAreaText = u"20";
  limits.minArea = 20;
  const std::vector<CountHistogramSave> presets = {
      CountHistogramSave{u"Rot \u00e4", u"red cells", 24, 0x0000FF, {10, 20, 30}, {200, 210, 220}, limits},
      CountHistogramSave{u"deep", u"", 48, 255, {0, 0, 256}, {65535, 65535, 65535}, CountOptions{}}};
  const std::vector<std::uint8_t> blob = CountHistogramPresetsToBlob(presets);
  EXPECT_EQ(CountHistogramPresetsFromBlob(blob), presets);
  const std::string text(blob.begin() + 16, blob.end());
  EXPECT_LT(text.find("\"extra\""), text.find("\"high\"")) << "keys in ascending order";
  EXPECT_LT(text.find("\"high\""), text.find("\"low\""));
  EXPECT_LT(text.find("\"low\""), text.find("\"name\""));

  // The first preset's "low" list replaced by `levels`.
  const auto withLow = [&](const std::string& levels) {
    // The first match belongs to the first preset, and the next bracket closes its list because
    // levels hold no nested array. Replacing end + 1 - at characters takes that bracket along.
    const std::size_t at = text.find("\"low\": [");
    const std::size_t end = text.find(']', at);
    std::string changed = text;
    changed.replace(at, end + 1 - at, "\"low\": " + levels);
    return CountHistogramPresetsFromBlob(Sealed(changed));
  };
  struct Case {
    const char* levels;
    bool read;
    std::array<std::uint16_t, 3> low;
  };
  // In the second row true counts as 1, 2.9 is cut to 2, and 65537 - 65536 leaves 1.
  const std::vector<Case> cases = {
      {"[1, 2, 3, 4]", true, {1, 2, 3}},     // the rest ignored
      {"[true, 2.9, 65537]", true, {1, 2, 1}},  // booleans and floats as numbers, cut to 16 bits
      {"[1, 2]", false, {}},
      {"[1, \"2\", 3]", false, {}},
      {"{}", false, {}},
  };
  for (const Case& c : cases) {
    const std::vector<CountHistogramSave> read = withLow(c.levels);
    // A bad list in the first preset costs both presets: the result has 0 entries, not 1. Stopping
    // here also guards the read[0] access below.
    ASSERT_EQ(read.size(), c.read ? 2u : 0u) << c.levels;
    if (c.read) {
      EXPECT_EQ(read[0].low, c.low) << c.levels;
    }
  }
  std::vector<std::uint8_t> damaged = blob;
  damaged[40] ^= 0x20;
  EXPECT_TRUE(CountHistogramPresetsFromBlob(damaged).empty());

  const std::vector<std::uint8_t> file = PresetFileBytes(kHistogramPresetExtension, blob);
  const std::vector<std::uint8_t> prefix = {'.', 0, 'c', 0, 'h', 0, 'p', 0, 's', 0, 't', 0};
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin()));
  std::span<const std::uint8_t> inFile;
  ASSERT_EQ(PresetFileBlob(file, kHistogramPresetExtension, inFile), AutoPresetFileResult::Ok);
  EXPECT_EQ(CountHistogramPresetsFromBlob(inFile), presets);
  EXPECT_EQ(PresetFileBlob(file, kOtsuPresetExtension, inFile), AutoPresetFileResult::BadFormat);
}

// CubeAround takes colour minus and plus tolerance per channel and clamps to 0..levelMax; the cube
// lists minimum then maximum for each channel.
TEST(CountPresets, PickedColourBoxes) {
  struct Case {
    const char* what;
    std::array<std::int32_t, 3> rgb, tolerance;
    std::int32_t levelMax;
    bool invert;
    CountCube cube;
  };
  // First row: 250 + 10 = 260 is cut to 255, and 3 - 10 is raised to 0. Third row: 65000 + 2560 =
  // 67560 is cut to 65535. In the last row 5 + 0x7FFFFFFF does not fit a signed 32-bit integer, so
  // the sum must not wrap if the bound is to end at 1023.
  const std::vector<Case> cases = {
      {"widened and clamped at both ends", {250, 3, 128}, {10, 10, 10}, 255, false, {{240, 255, 0, 13, 118, 138}, 0}},
      {"remove mode inverts", {100, 100, 100}, {0, 5, 300}, 255, true, {{100, 100, 95, 105, 0, 255}, 1}},
      {"16-bit levels", {65000, 100, 30000}, {2560, 2560, 2560}, 65535, false, {{62440, 65535, 0, 2660, 27440, 32560}, 0}},
      {"no overflow on huge tolerances", {5, 5, 5}, {0x7FFFFFFF, 0, 0}, 1023, false, {{0, 1023, 5, 5, 5, 5}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(CubeAround(c.rgb, c.tolerance, c.levelMax, c.invert), c.cube) << c.what;
}

// An empty text means no limit, and its value depends on the side: 0 as a minimum, kNoLimit as a
// maximum. Text that is not wholly a number gives no value rather than its leading digits, because
// 0 is a valid limit and could not signal the error.
TEST(CountPresets, LimitTexts) {
  struct Case {
    std::u16string typed;
    bool maximum;
    std::optional<double> value;
  };
  const std::vector<Case> cases = {
      {u"", false, 0.0},     {u"", true, kNoLimit},        {u"12.5", false, 12.5},
      {u"1e3", true, 1000},  {u"500x", false, std::nullopt}, {u"x", true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLimitText(c.typed, c.maximum), c.value) << std::string(c.typed.begin(), c.typed.end());
  EXPECT_EQ(TrimmedLimit(u" \t 7 \n"), u"7");
  EXPECT_EQ(TrimmedLimit(u"   "), u"");
}

}  // namespace
}  // namespace count_presets_test
}  // namespace lumavist::count
