/*
 * Checks the rules that decide which capture formats are offered, whether a snap uses the still
 * resolution, which preview controls are enabled and how a size is packed, by calling plain
 * functions with values and no window or device. Most tests walk a table whose rows carry a name,
 * the inputs and the expected result, and print the name when a row fails. The format tests share
 * one numbering: 0 is RGB24, 1 is RAW and 2 is RGB48. Rows are filled by position, so reordering a
 * field of a case or of the structs it embeds shifts values without a compile error wherever the
 * types still convert.
 */
#include <gtest/gtest.h>

#include "camerapane/pane_context.h"
#include "camerapane/preview_rules.h"

namespace lumavist::camerapane {
namespace {

// Packs four characters with the first in the lowest byte: "YUY2" gives 0x32595559. The array
// reference of length 5 rejects at compile time a literal that is not four characters plus the
// terminator, and the casts through unsigned char stop a negative char from sign-extending over
// the higher bytes.
constexpr std::uint32_t Four(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

// RAW needs a library camera with a raw or mono code, and RGB48 also needs more than 8 bits; the
// 9-bit row pins that threshold. The YUY2 row has 12 bits and still gets only RGB24, so depth
// alone is not enough.
TEST(CaptureFormats, OfferedByRawFormatAndDepth) {
  struct Case {
    const char* name;
    bool library;
    std::uint32_t fourcc, bits;
    std::vector<std::int32_t> offered;
  } cases[] = {
      {"8-bit RGGB", true, Four("RGGB"), 8, {0, 1}},
      {"12-bit GRBG", true, Four("GRBG"), 12, {0, 1, 2}},
      {"9-bit GBRG", true, Four("GBRG"), 9, {0, 1, 2}},
      {"16-bit BGGR", true, Four("BGGR"), 16, {0, 1, 2}},
      {"12-bit mono", true, Four("YYYY"), 12, {0, 1, 2}},
      {"8-bit mono", true, Four("YYYY"), 8, {0, 1}},
      {"YUV camera", true, Four("YUY2"), 12, {0}},
      {"no raw format", true, 0, 0, {0}},
      {"not a library camera", false, Four("RGGB"), 12, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(OfferedCaptureFormats(c.library, c.fourcc, c.bits), c.offered) << c.name;
}

TEST(CaptureFormats, StoredValueFallsBackToWhatTheListOffers) {
  const std::vector<std::int32_t> eightBit = {0, 1}, twelveBit = {0, 1, 2}, rgbOnly = {0};
  struct Case {
    const char* name;
    std::int32_t stored;
    // Points at one of the lists above, which must outlive the table.
    const std::vector<std::int32_t>* offered;
    bool rgb48Setting;
    std::int32_t chosen;
  } cases[] = {
      {"8-bit: stored RGB48 falls back", 2, &eightBit, true, 0},
      {"8-bit: RAW kept", 1, &eightBit, true, 1},
      {"12-bit: RGB24 becomes RGB48 when set", 0, &twelveBit, true, 2},
      {"12-bit: RGB24 stays when not set", 0, &twelveBit, false, 0},
      {"12-bit: RAW kept", 1, &twelveBit, true, 1},
      {"RGB only: stored RAW falls back", 1, &rgbOnly, true, 0},
      {"RGB only: RGB48 setting has nothing to switch to", 0, &rgbOnly, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseCaptureFormat(c.stored, *c.offered, c.rgb48Setting), c.chosen) << c.name;
  // Out-of-range stored numbers, on either side of 0 to 2, become 0 before any list of offered
  // formats is consulted.
  for (std::int32_t stored : {-1, 3, 7}) EXPECT_EQ(StoredCaptureFormat(stored), 0) << stored;
  for (std::int32_t stored : {0, 1, 2}) EXPECT_EQ(StoredCaptureFormat(stored), stored);
}

// Several rows satisfy more than one rule, so they pin the order. In "duplicate size wins over a
// size difference", 2048x1536 against 1024x768 would mean a still, but the equal selections (1 and
// 1) decide first. In "no still size", width 0 differs from 1280 and must still give false. In
// "ISP raw comes first", the sizes are equal, so only the leading flag can give true.
TEST(StillResolutionChoice, RulesInOrder) {
  struct Case {
    const char* name;
    StillChoice c;
    bool still;
  } cases[] = {
      // One still resolution, three previews, running smaller than the still: the first snap
      // entry is the still size, the others are the frame on screen.
      {"single still, first entry", {false, true, 1, 0, false, 2048, 1536, 1024, 768}, true},
      {"single still, second entry", {false, true, 1, 1, false, 2048, 1536, 1024, 768}, false},
      {"single still, third entry", {false, true, 1, 2, false, 2048, 1536, 1024, 768}, false},
      // The same preview size twice: the selection decides, not the size.
      {"duplicate size, selections differ", {false, false, 0, 1, true, 1280, 960, 1280, 960}, true},
      {"duplicate size, selections equal", {false, false, 1, 1, true, 1280, 960, 1280, 960}, false},
      {"duplicate size wins over a size difference", {false, false, 1, 1, true, 2048, 1536, 1024, 768}, false},
      {"still size differs in width", {false, false, 0, 0, false, 2048, 960, 1280, 960}, true},
      {"still size differs in height", {false, false, 0, 0, false, 1280, 961, 1280, 960}, true},
      {"still size equal", {false, false, 0, 0, false, 1280, 960, 1280, 960}, false},
      {"no still size", {false, false, 0, 0, false, 0, 960, 1280, 960}, false},
      {"ISP raw comes first", {true, true, 0, 2, false, 1280, 960, 1280, 960}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(UseStillResolution(c.c), c.still) << c.name;
}

// In the UVC rows that need a still, useStill turns snap off during recording or broadcasting,
// while the library broadcasting row keeps it on. With kQuickSaveRecord, record takes the value of
// snap: a video file gets it when idle, and loses it during a still capture.
TEST(PreviewEnables, ActivityBitsAndKinds) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    std::int32_t kind;
    std::uint32_t stillFlags;
    bool useStill;
    std::int32_t quickSave;
    PreviewEnables want;  // live, snap list, format, snap, record
  } cases[] = {
      {"idle library camera", 0, kKindLibrary, 0, false, 0, {true, false, true, true, true}},
      {"idle with own stills", 0, kKindLibrary, kStillListOwn, false, 0, {true, true, true, true, true}},
      {"network fixed size", 0, kKindNetwork, kStillListNetFixed, false, 0, {true, true, true, true, true}},
      {"still busy", kStateStillCapture, kKindLibrary, kStillListOwn, false, 0, {false, false, false, false, false}},
      {"time-lapse", kStateTimeLapse, kKindLibrary, 0, false, 0, {false, false, false, false, false}},
      {"recording, own stills", kStateRecording, kKindLibrary, kStillListOwn, false, 0, {false, true, true, true, true}},
      {"recording, UVC own stills", kStateRecording, kKindUvc, kStillListOwn, false, 0, {false, false, true, true, true}},
      {"UVC recording needs a still", kStateRecording, kKindUvc, 0, true, 0, {false, false, true, false, true}},
      {"UVC broadcasting needs a still", kStateBroadcasting, kKindUvc, 0, true, 0, {false, false, true, false, false}},
      {"library broadcasting", kStateBroadcasting, kKindLibrary, 0, true, 0, {false, false, true, true, false}},
      {"live stacking", kStateLiveStack, kKindLibrary, 0, false, 0, {false, false, true, true, true}},
      {"video file records nothing", 0, kKindVideoFile, 0, false, 0, {true, false, true, true, false}},
      {"record as quick save follows snap", kStateStillCapture, kKindVideoFile, 0, false, kQuickSaveRecord,
       {false, false, false, false, false}},
      {"record as quick save, idle file", 0, kKindVideoFile, 0, false, kQuickSaveRecord,
       {true, false, true, true, true}},
  };
  for (const Case& c : cases) {
    PreviewInputs in;
    in.mask = c.mask;
    in.kind = c.kind;
    in.hasCamera = true;
    in.hasCapture = true;
    in.stillFlags = c.stillFlags;
    // Held true, like the camera and capture flags, so that a disabled control in a row comes from
    // the columns that vary.
    in.liveHasItems = true;
    in.useStill = c.useStill;
    in.quickSaveMode = c.quickSave;
    const PreviewEnables e = PreviewEnablesFor(in);
    EXPECT_EQ(e.live, c.want.live) << c.name;
    EXPECT_EQ(e.snapList, c.want.snapList) << c.name;
    EXPECT_EQ(e.format, c.want.format) << c.name;
    EXPECT_EQ(e.snap, c.want.snap) << c.name;
    EXPECT_EQ(e.record, c.want.record) << c.name;
  }
}

// hasCapture is left at its default here; having a camera and a library kind is not enough to
// enable format, snap or record.
TEST(PreviewEnables, NothingWithoutACaptureHandle) {
  PreviewInputs in;
  in.kind = kKindLibrary;
  in.hasCamera = true;
  const PreviewEnables e = PreviewEnablesFor(in);
  EXPECT_FALSE(e.format);
  EXPECT_FALSE(e.snap);
  EXPECT_FALSE(e.record);
}

// Width sits in the low 16 bits and height in the high 16: 1920 is 0x0780 and 1080 is 0x0438. The
// second check uses the widest 16-bit width to show that it does not spill into the height.
TEST(PreviewSizes, PackedSizeLayout) {
  EXPECT_EQ(PackSize(1920, 1080), static_cast<std::int32_t>(0x04380780));
  EXPECT_EQ(PackSize(0xFFFF, 1), static_cast<std::int32_t>(0x0001FFFF));
}

}  // namespace
}  // namespace lumavist::camerapane
