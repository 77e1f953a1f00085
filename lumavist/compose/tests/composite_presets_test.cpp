// Colour composite presets: the version-3 blob byte for byte, the older versions it still
// reads, refusal of damaged blobs and the name rule.
#include <gtest/gtest.h>

#include <vector>

#include "compose/composite_presets.h"
#include "platform/md5.h"

namespace lumavist::compose {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first whatever the machine's own order: 12000 is 0x2EE0 and becomes e0 2e 00 00.
void U32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The length counts UTF-16 units, not bytes, and no terminator follows: "old" is a 3 and then six
// bytes.
void Text(Bytes& b, std::u16string_view t) {
  U32(b, static_cast<std::uint32_t>(t.size()));
  for (char16_t c : t) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}
// A blob of the given tag over `body` (from offset 32), with its digest.
Bytes Blob(const Bytes& tag, const Bytes& body) {
  Bytes b = tag;
  b.resize(32, 0);
  b.insert(b.end(), body.begin(), body.end());
  // The digest covers only the bytes from offset 32 on, so the body must be in place first; the
  // result then fills offsets 16 to 31, between tag and body.
  const auto digest = platform::Md5Of(std::span<const std::uint8_t>(b).subspan(32));
  std::copy(digest.begin(), digest.end(), b.begin() + 16);
  return b;
}
// The tag alone tells the reader which layout the body has. New blobs carry kV3; kV2 and kV1 are
// still read.
const Bytes kV3{0x9c, 0xaf, 0x1a, 0xb6, 0x7d, 0xee, 0x46, 0x4c, 0xab, 0x56, 0x85, 0x88, 0x79, 0x57, 0x90, 0xb2};
const Bytes kV2{0x50, 0xad, 0xdb, 0x63, 0xa3, 0xe8, 0xbb, 0x47, 0x9c, 0x49, 0xc7, 0xe1, 0xac, 0x68, 0x87, 0x70};
const Bytes kV1{0x24, 0x88, 0x2e, 0x52, 0x42, 0x28, 0x63, 0x4a, 0xb2, 0x19, 0x95, 0x16, 0x07, 0x88, 0x5d, 0xf9};

CompositePresets Sample() {
  CompositePreset p;
  p.name = u"P1";
  p.brightness = 51;
  p.contrast = 52;
  p.gamma = 53;
  p.offsetX = -1;
  p.offsetY = 2;
  // Positional fields: colour, three levels, two offsets, background, auto, exposure in
  // microseconds, gain, dye. The negative offset checks that signed values survive.
  p.channels.push_back({0x0000FF, 50, 60, 70, 3, -4, 0, 1, 12000, 150, u"Cy5"});
  p.channels.push_back({0xFFFFFF, 50, 50, 50, 0, 0, 1, 0, 0, 0, u""});
  // Keeps its default fields, which the expected bytes show as levels of 50, offsets of 0 and no
  // channels.
  CompositePreset q;
  q.name = u"Second & more";
  return {p, q};
}

TEST(CompositePresets, VersionThreeBytesAndRoundTrip) {
  const Bytes blob = SerializeCompositePresets(Sample());
  // Spelled out by hand, so the expected layout does not lean on U32 and Text. Negative offsets
  // appear in two's complement: -1 as four 0xff bytes, -4 as fc ff ff ff.
  const Bytes body{
      2, 0, 0, 0,                                      // presets
      2, 0, 0, 0, 'P', 0, '1', 0,                      // name
      51, 0, 0, 0, 52, 0, 0, 0, 53, 0, 0, 0,           // global levels
      0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0,              // global offsets
      2, 0, 0, 0,                                      // channels
      0xff, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0, 70, 0, 0, 0, 3, 0, 0, 0, 0xfc, 0xff, 0xff, 0xff,
      0, 0, 0, 0, 1, 0, 0, 0, 0xe0, 0x2e, 0, 0, 150, 0, 0, 0,  // background, auto, 12000 us, gain
      3, 0, 0, 0, 'C', 0, 'y', 0, '5', 0,              // dye
      0xff, 0xff, 0xff, 0, 50, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      13, 0, 0, 0, 'S', 0, 'e', 0, 'c', 0, 'o', 0, 'n', 0, 'd', 0, ' ', 0, '&', 0, ' ', 0, 'm', 0, 'o', 0, 'r', 0,
      'e', 0, 50, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Comparing whole blobs pins the tag and the digest along with the body.
  EXPECT_EQ(blob, Blob(kV3, body));
  EXPECT_EQ(ParseCompositePresets(blob), Sample());
  // An empty list is a blob holding count 0.
  EXPECT_EQ(SerializeCompositePresets({}), Blob(kV3, {0, 0, 0, 0}));
}

TEST(CompositePresets, ReadsOlderVersions) {
  Bytes v2;
  U32(v2, 1);
  Text(v2, u"old");
  // Three global levels, two global offsets, then the channel count.
  for (std::uint32_t v : {50u, 50u, 50u, 0u, 0u, 1u}) U32(v2, v);
  // Ten numbers and no dye text after them, so the dye must come back empty.
  for (std::uint32_t v : {0x00FF00u, 40u, 50u, 60u, 1u, 2u, 0u, 1u, 500u, 7u}) U32(v2, v);
  const CompositePresets two = ParseCompositePresets(Blob(kV2, v2));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].name, u"old");
  EXPECT_EQ(two[0].channels.at(0), (CompositePresetChannel{0x00FF00, 40, 50, 60, 1, 2, 0, 1, 500, 7, u""}));

  Bytes v1;
  U32(v1, 1);
  Text(v1, u"oldest");
  for (std::uint32_t v : {50u, 50u, 50u, 0u, 0u, 2u}) U32(v1, v);
  // Seven numbers a channel, ending at the background flag. With two channels, a reader that
  // expected the ten of version 2 would misread the second one; the absent auto, exposure and gain
  // come back as 0.
  for (int c = 0; c < 2; ++c)
    for (std::uint32_t v : {0xFF0000u, 45u, 55u, 65u, 0u, 0u, 0u}) U32(v1, v);
  const CompositePresets one = ParseCompositePresets(Blob(kV1, v1));
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].channels.size(), 2u);
  EXPECT_EQ(one[0].channels[1], (CompositePresetChannel{0xFF0000, 45, 55, 65, 0, 0, 0, 0, 0, 0, u""}));
}

TEST(CompositePresets, DamagedBlobsGiveNoPresets) {
  const Bytes good = SerializeCompositePresets(Sample());
  // Both ends of the tag, the first digest byte, the preset count, the first letter of the first
  // name (32 + 4 + 4 = 40) and the last byte.
  for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{32}, std::size_t{40},
                         good.size() - 1}) {
    Bytes bad = good;
    // A flipped body bit no longer fits the digest. At 0 and 15 the digest still fits, so the tag
    // comparison has to refuse the blob.
    bad[at] ^= 0x01;
    EXPECT_TRUE(ParseCompositePresets(bad).empty()) << at;
  }
  // 35 bytes hold the whole 32-byte head but only three of the count's four bytes.
  EXPECT_TRUE(ParseCompositePresets(Bytes(good.begin(), good.begin() + 35)).empty());
  // A count that promises more than the data holds (digest over the short data) gives what
  // could be read, and a count of four billion reserves nothing large.
  Bytes body;
  U32(body, 5);
  Text(body, u"only");
  for (std::uint32_t v : {50u, 50u, 50u, 0u, 0u, 0xFFFFFFFFu}) U32(body, v);
  const CompositePresets cut = ParseCompositePresets(Blob(kV3, body));
  // The preset whose channels are missing is kept with the fields it had, and the four promised
  // after it add nothing.
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name, u"only");
  EXPECT_TRUE(cut[0].channels.empty());
}

TEST(CompositePresets, NameRule) {
  CompositePresets list(2);
  list[0].name = u"Alpha";
  list[1].name = u"Beta";
  const struct {
    const char* text;
    const char* initial;
    PresetNameCheck result;
    const char* kept;
  } cases[] = {{"  Gamma ", "", PresetNameCheck::Accepted, "Gamma"},
               {"Alpha", "", PresetNameCheck::SameName, "Alpha"},
               {"alpha", "", PresetNameCheck::Accepted, "alpha"},  // letter case counts
               {"Alpha", "Alpha", PresetNameCheck::Accepted, "Alpha"},  // renamed to itself
               {"Beta", "Alpha", PresetNameCheck::SameName, "Beta"}};
  for (const auto& c : cases) {
    wxString text = c.text;
    EXPECT_EQ(CheckPresetName(text, c.initial, list), c.result) << c.text;
    // CheckPresetName edits the text it is given, here trimming the blanks, so each case passes
    // its own copy and looks at it afterwards.
    EXPECT_EQ(text, c.kept);
  }
  // A name that is too long is cut to 63 characters and accepted, not refused.
  wxString longName(wxUniChar('x'), 70);
  EXPECT_EQ(CheckPresetName(longName, "", list), PresetNameCheck::Accepted);
  EXPECT_EQ(longName.length(), 63u);
}

}  // namespace
}  // namespace lumavist::compose
