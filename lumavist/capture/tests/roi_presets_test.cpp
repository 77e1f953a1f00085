// Region presets: the blob's exact bytes, its round trip through the profile and through
// .roi files, the refusals of files of another index or model and of corrupt files, the
// fit rule with binning, one default at a time, the menu texts, the name check, the
// default-region table, and a bounded mutation run over the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "capture/roi_presets.h"
#include "fuzz/fuzz_roi_entry.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the bytes of BuildRoiPresetBlob as the reference for the other paths: the value stored in
// the profile and the .roi file are both compared with it, and the reader is fed it whole, cut or
// altered. This helper supplies the camera model whose name and resolutions the blobs and the fit
// checks depend on. Tests that use the profile first point an environment variable at a temporary
// folder. Reads are checked for their result code and for the caller's list, which a refused read
// must leave as it was.
VondraModel Model(const char16_t* name) {
  VondraModel m{};
  m.name = name;
  m.preview = 3;
  m.still = 1;
  m.res[0] = {4096, 3000};
  m.res[1] = {2048, 1500};
  m.res[2] = {4000, 3000};
  return m;
}

// Binary mode keeps each byte as stored, since text mode on Windows would turn CR LF pairs into
// LF. A file that cannot be opened gives an empty vector, not an error.
Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Opening truncates, so one file name can serve a whole table of cases without bytes left over
// from a longer one.
void WriteAll(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// The blob with its JSON text replaced.
Bytes WithJson(Bytes blob, std::size_t jsonAt, const std::string& json) {
  // Keeps the first jsonAt bytes, which are the tag, name and index. The blob is taken by value,
  // so the caller's good bytes stay usable for the next case.
  blob.resize(jsonAt);
  blob.insert(blob.end(), json.begin(), json.end());
  return blob;
}

TEST(RoiPresetBlob, LayoutIsPinnedByteForByte) {
  const VondraModel m = Model(u"AB");
  const RoiPresetList list{{10, 20, 110, 220, 1, wxString::FromUTF8("Wide \xC3\xA9")}};
  const Bytes blob = BuildRoiPresetBlob(list, m, 0x01020304);
  // Sixteen tag bytes come first, then the model name as two-byte little-endian units with a zero
  // unit at the end, then the index as four little-endian bytes. For "AB" that is 16 + 6 + 4 = 26
  // bytes, and 0x01020304 ends the head as 04 03 02 01.
  const Bytes head = {0x69, 0xE6, 0xE5, 0x80, 0xD8, 0xDF, 0x2F, 0x4B, 0xA8, 0x80, 0xD4, 0x73, 0xAB, 0x58,
                      0xDA, 0x2E, 'A',  0,    'B',  0,    0,    0,    0x04, 0x03, 0x02, 0x01};
  ASSERT_GT(blob.size(), head.size());
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  const std::string json(blob.begin() + static_cast<std::ptrdiff_t>(head.size()), blob.end());
  EXPECT_EQ(json,
            "[\n    {\n        \"left\": 10,\n        \"top\": 20,\n        \"right\": 110,\n        \"bottom\": 220,\n"
            "        \"def\": 1,\n        \"name\": \"Wide \xC3\xA9\"\n    }\n]");
  // An empty list is an empty array after the same head.
  const Bytes empty = BuildRoiPresetBlob({}, m, 0x01020304);
  EXPECT_EQ(std::string(empty.begin() + static_cast<std::ptrdiff_t>(head.size()), empty.end()), "[]");
}

TEST(RoiPresetBlob, RoundTripsThroughTheProfileUnderItsValueName) {
  testsupport::TempDir dir{"roiprofile"};
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const VondraModel m = Model(u"Cam X");
  // The value name is the model name, the resolution index and then both binning factors, which
  // are left out for 1x1. One factor other than 1 is enough to write both: index 2 with 1x3 gives
  // "213".
  EXPECT_EQ(RoiPresetValueName(m, 1, 1, 1), "Cam X1");
  EXPECT_EQ(RoiPresetValueName(m, 0, 2, 2), "Cam X022");
  EXPECT_EQ(RoiPresetValueName(m, 2, 1, 3), "Cam X213");
  // Nothing stored: empty.
  EXPECT_TRUE(LoadRoiPresets(profile, m, 1, 1, 1).empty());
  const RoiPresetList list{{0, 0, 1024, 768, 0, "Centre"}, {8, 8, 208, 108, 1, "A&B"}, {0, 0, 0, 0, 0, "none"}};
  ASSERT_TRUE(SaveRoiPresets(profile, list, m, 1, 1, 1));
  EXPECT_EQ(LoadRoiPresets(profile, m, 1, 1, 1), list);
  const std::optional<Bytes> stored = profile.GetBinary(kRoiSection, "Cam X1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, BuildRoiPresetBlob(list, m, 1));
  // Another binning is another value; an unreadable value reads as none.
  EXPECT_TRUE(LoadRoiPresets(profile, m, 1, 2, 2).empty());
  // Three bytes cannot even hold the tag, and loading answers with an empty list instead of an
  // error.
  ASSERT_TRUE(profile.WriteBinary(kRoiSection, "Cam X022", Bytes{1, 2, 3}));
  EXPECT_TRUE(LoadRoiPresets(profile, m, 0, 2, 2).empty());
}

TEST(RoiPresetFile, RoundTripsAndRefusesOtherIndexModelAndCorruptFiles) {
  testsupport::TempDir dir{"roifile"};
  const VondraModel m = Model(u"Cam X"), other = Model(u"Cam Y"), longer = Model(u"Cam X2");
  const RoiPresetList list{{100, 100, 900, 700, 1, "Half"}, {0, 0, 2048, 1500, 0, "Full"}};
  const auto file = dir / "p.roi";
  ASSERT_TRUE(WriteRoiPresetFile(file, list, m, 1));
  EXPECT_EQ(ReadAll(file), BuildRoiPresetBlob(list, m, 1));
  RoiPresetList read;
  EXPECT_EQ(ReadRoiPresetFile(file, m, 1, 1, 1, read), kRoiOk);
  EXPECT_EQ(read, list);

  const RoiPresetList untouched{{0, 0, 16, 16, 0, "keep"}};
  const Bytes good = ReadAll(file);
  // "Cam X" has five characters and a terminator, six units of two bytes, so the JSON starts at 16
  // + 12 + 4 = 32. A model name of another length would move this offset.
  const std::size_t jsonAt = 16 + 2 * 6 + 4;
  struct Case {
    const char* what;
    Bytes bytes;
    const VondraModel* model;
    std::uint32_t index;
    int result;
    const char* key;
  };
  // Each case spoils one thing, so the expected code shows which check caught it. The cut at 30
  // bytes falls inside the four index bytes, which end at 32. "Cam X2" must not accept a file of
  // "Cam X", so a common beginning is not enough. One bad preset refuses the whole file, even
  // after a good one. An empty file counts as one that could not be opened, not as a format error.
  const Case cases[] = {
      {"another index", good, &m, 0, kRoiErrIndex, "ids_errmode"},
      {"another model", good, &other, 1, kRoiErrModel, "ids_errmsgproduct"},
      {"a model whose name starts the same", good, &longer, 1, kRoiErrModel, "ids_errmsgproduct"},
      {"truncated in the JSON", Bytes(good.begin(), good.end() - 20), &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"truncated in the head", Bytes(good.begin(), good.begin() + 30), &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"only the head", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(jsonAt)), &m, 1,
       kRoiErrFormat, "ids_errfileformat"},
      {"another tag", [&] { Bytes b = good; b[15] ^= 1; return b; }(), &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"a preset without def",
       WithJson(good, jsonAt, R"([{"left":0,"top":0,"right":64,"bottom":64,"def":0,"name":"a"},)"
                              R"({"left":0,"top":0,"right":64,"bottom":64,"name":"b"}])"),
       &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"a name that is a number", WithJson(good, jsonAt, R"([{"left":0,"top":0,"right":64,"bottom":64,"def":0,"name":5}])"),
       &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"an edge that is text", WithJson(good, jsonAt, R"([{"left":"0","top":0,"right":64,"bottom":64,"def":0,"name":"a"}])"),
       &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"an object, not an array", WithJson(good, jsonAt, R"({"left":0})"), &m, 1, kRoiErrFormat, "ids_errfileformat"},
      {"an empty file", Bytes{}, &m, 1, kRoiErrOpen, "ids_erropenfile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(dir / "bad.roi", c.bytes);
    RoiPresetList out = untouched;
    const int result = ReadRoiPresetFile(dir / "bad.roi", *c.model, c.index, 1, 1, out);
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(RoiPresetErrorKey(result), c.key);
    EXPECT_EQ(out, untouched);  // a refused file changes nothing
  }
  RoiPresetList out = untouched;
  EXPECT_EQ(ReadRoiPresetFile(dir / "missing.roi", m, 1, 1, 1, out), kRoiErrOpen);
  EXPECT_EQ(out, untouched);
  // Edges and def accept any number or boolean.
  WriteAll(dir / "loose.roi",
           WithJson(good, jsonAt, R"([{"left":8.9,"top":true,"right":64,"bottom":6.4e1,"def":true,"name":"n"}])"));
  // The list still holds "keep" here, so the comparison also shows that a successful read replaces
  // the list and does not append. Fractions are cut, 8.9 to 8, and true counts as 1.
  ASSERT_EQ(ReadRoiPresetFile(dir / "loose.roi", m, 1, 1, 1, out), kRoiOk);
  EXPECT_EQ(out, (RoiPresetList{{8, 1, 64, 64, 1, "n"}}));
}

TEST(RoiPresetFit, DropsPresetsThatDoNotFitTheResolutionAndBinning) {
  struct Case {
    std::uint32_t w, h;
    std::int32_t bx, by;
    RoiPreset p;
    bool fits;
  };
  // The right and bottom edges are compared with the binned size, not the width and height: {2, 0,
  // 2050, 1500} is just 2048 wide, yet its right edge passes 4096 / 2 = 2048. Seven pixels of
  // width are too few and eight are enough, but the all-zero rectangle is accepted in spite of its
  // zero size.
  const Case cases[] = {
      {4096, 3000, 1, 1, {0, 0, 0, 0, 0, ""}, true},          // all zero
      {4096, 3000, 1, 1, {0, 0, 7, 100, 0, ""}, false},       // 7 wide
      {4096, 3000, 1, 1, {0, 0, 8, 8, 0, ""}, true},
      {4096, 3000, 1, 1, {-2, 0, 8, 8, 0, ""}, false},        // negative left
      {4096, 3000, 1, 1, {0, 0, 4096, 3000, 0, ""}, true},
      {4096, 3000, 1, 1, {0, 0, 4097, 3000, 0, ""}, false},
      {4096, 3000, 2, 2, {0, 0, 2048, 1500, 0, ""}, true},    // 2x2: 2048 x 1500
      {4096, 3000, 2, 2, {2, 0, 2050, 1500, 0, ""}, false},   // right beyond the binned width
      {4096, 3000, 2, 2, {0, 0, 2048, 1502, 0, ""}, false},
      {4000, 3000, 3, 3, {0, 0, 1332, 1000, 0, ""}, true},    // 3x3 on 4000: 1333 lowered to 1332
      {4000, 3000, 3, 3, {0, 0, 1333, 1000, 0, ""}, false},
      {4001, 3001, 1, 1, {0, 0, 4001, 3001, 0, ""}, true},    // a factor of 1 keeps an odd size
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoiPresetFits(c.w, c.h, c.bx, c.by, c.p), c.fits)
        << c.w << "x" << c.h << " bin " << c.bx << "x" << c.by << " [" << c.p.left << "," << c.p.top << ","
        << c.p.right << "," << c.p.bottom << "]";
  // Reading keeps the fitting ones in file order.
  const VondraModel m = Model(u"Cam");
  const RoiPresetList list{{0, 0, 7, 100, 0, "narrow"}, {0, 0, 100, 100, 0, "a"}, {0, 0, 2050, 100, 1, "wide"},
                           {0, 0, 64, 64, 0, "b"}};
  RoiPresetList out;
  // Presets that do not fit are dropped without an error, so the result is still kRoiOk. With 2x2
  // on 4096 x 3000 the limit is 2048 x 1500: "wide" ends at 2050 and goes although it is the
  // default, and "narrow" is 7 wide.
  ASSERT_EQ(ParseRoiPresetBlob(BuildRoiPresetBlob(list, m, 0), m, 0, 2, 2, out), kRoiOk);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "a");
  EXPECT_EQ(out[1].name, "b");
}

TEST(RoiPresetMenu, OneDefaultAtATimeAndAmpersandsShownLiterally) {
  RoiPresetList list{{0, 0, 640, 480, 1, "First"}, {10, 10, 110, 60, 0, "R&D"}};
  ASSERT_TRUE(SetDefaultPreset(list, 1, true));
  EXPECT_EQ(list[0].isDefault, 0);
  EXPECT_EQ(list[1].isDefault, 1);
  // The result points into the list itself, so it holds only until the vector is changed in a way
  // that moves its elements.
  EXPECT_EQ(FirstDefaultPreset(list), &list[1]);
  EXPECT_EQ(RoiPresetMenuText(list[0], "x"), "First [640 x 480]");
  // The size is right minus left by bottom minus top, 110 - 10 = 100 by 60 - 10 = 50. The star
  // marks the default, and the doubled ampersand keeps the menu from reading it as a mnemonic.
  EXPECT_EQ(RoiPresetMenuText(list[1], "x"), "R&&D [100 x 50]*");
  // Clearing the default does not hand it back to the earlier one; the list is then without a
  // default. Index 2 is past the end of two presets and is refused.
  ASSERT_TRUE(SetDefaultPreset(list, 1, false));
  EXPECT_EQ(FirstDefaultPreset(list), nullptr);
  EXPECT_FALSE(SetDefaultPreset(list, 2, true));
}

TEST(RoiPresetName, TrimsCutsAndRefusesAnotherPresetsName) {
  const std::vector<wxString> names{"Alpha", "Beta"};
  struct Case {
    wxString typed, start;
    RoiNameCheck result;
    wxString kept;
  };
  // The check edits the typed text in place, also when it refuses: three blanks come back as an
  // empty string. The second column is the name the edit started from, which is exempt from the
  // duplicate test. Seventy characters are cut to 63.
  const Case cases[] = {
      {"  Gamma ", "", RoiNameCheck::Accept, "Gamma"},
      {"   ", "", RoiNameCheck::Empty, ""},
      {"Beta", "", RoiNameCheck::Duplicate, "Beta"},
      {"Alpha", "Alpha", RoiNameCheck::Accept, "Alpha"},  // a rename keeping its own name
      {"alpha", "", RoiNameCheck::Accept, "alpha"},       // exact comparison
      {wxString('n', 70), "", RoiNameCheck::Accept, wxString('n', 63)},
  };
  for (Case c : cases) {
    wxString text = c.typed;
    EXPECT_EQ(CheckRoiPresetName(text, c.start, names), c.result) << c.typed;
    EXPECT_EQ(text, c.kept);
  }
}

TEST(RoiPresetTable, DefaultRegionsPerResolutionOrPerBinning) {
  testsupport::TempDir dir{"roitable"};
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const VondraModel m = Model(u"Cam");
  ASSERT_TRUE(SaveRoiPresets(profile, {{0, 0, 64, 64, 0, "a"}, {16, 16, 528, 400, 1, "d"}}, m, 1, 1, 1));
  ASSERT_TRUE(SaveRoiPresets(profile, {{8, 8, 1008, 708, 1, "b2"}}, m, 0, 2, 2));
  // A binning count of 1 gives one rectangle for each of the model's three preview resolutions.
  // All zeros stands for no default, as at 0 and 2.
  const std::vector<RoiRect> plain = DefaultRoiTable(profile, m, 1, {});
  EXPECT_EQ(plain, (std::vector<RoiRect>{{0, 0, 0, 0}, {16, 16, 528, 400}, {0, 0, 0, 0}}));
  const char* values[] = {"1x1", "2x2", "bad"};
  // The lambda indexes values without a check, so the count passed must not exceed its three
  // texts. The default saved for resolution 1 without binning does not turn up in this table, and
  // "bad" yields zeros instead of stopping the build.
  const std::vector<RoiRect> binned = DefaultRoiTable(profile, m, 3, [&](std::uint32_t i) { return values[i]; });
  ASSERT_EQ(binned.size(), 9u);
  EXPECT_EQ(binned[0], (RoiRect{0, 0, 0, 0}));  // 1x1 at resolution 0 has no default
  EXPECT_EQ(binned[1], (RoiRect{8, 8, 1008, 708}));
  for (std::size_t i = 2; i < binned.size(); ++i) EXPECT_EQ(binned[i], (RoiRect{0, 0, 0, 0})) << i;
  EXPECT_EQ(ParseBinningText("3x2"), std::make_pair(3, 2));
  EXPECT_FALSE(ParseBinningText("0x2"));
  EXPECT_FALSE(ParseBinningText(nullptr));
}

// Bounded mutation run over the fuzz entry: good blobs, then byte flips, truncations,
// extensions and JSON splices with a fixed seed. Passing means no crash, no sanitizer
// report, refused blobs leave the list alone, and what is read writes back the same.
TEST(RoiPresetFuzzSmoke, MutatedBlobsNeverCrashTheReader) {
  const VondraModel& m = fuzz::FuzzRoiModel();
  std::vector<Bytes> seeds;
  // Seeds are pushed in index order, so a seed's position equals the resolution index inside its
  // blob. The selector byte further down relies on this.
  for (std::uint32_t index = 0; index < 3; ++index)
    seeds.push_back(BuildRoiPresetBlob({{0, 0, 512, 256, 1, "one"}, {8, 8, 16, 16, 0, "t&o"}, {0, 0, 0, 0, 0, ""}},
                                       m, index));
  // The splices aim at the JSON reader's edges: an exponent too large for a double, one more than
  // the largest signed 32-bit value, a lone surrogate and a byte that is not valid UTF-8.
  static const char* kSplices[] = {"{", "}", "[", "]", "\"", ",", ":", "1e999", "-1", "true", "null",
                                   "\"\\ud800\"", "\xff", "2147483648", "\"def\"", "0.5"};
  std::mt19937 rng(5656);
  for (int round = 0; round < 6000; ++round) {
    const std::size_t seed = rng() % seeds.size();
    Bytes b = seeds[seed];
    const int edits = 1 + static_cast<int>(rng() % 4);
    // The loop ends once a truncation has emptied the blob, because the remainders below would
    // otherwise divide by zero.
    for (int e = 0; e < edits && !b.empty(); ++e) {
      switch (rng() % 4) {
        case 0: b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: b.resize(rng() % b.size()); break;
        case 2: b.push_back(static_cast<std::uint8_t>(rng())); break;
        default: {
          const char* s = kSplices[rng() % std::size(kSplices)];
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng() % b.size()), s, s + std::strlen(s));
        }
      }
    }
    // Mostly the seed's own index (so the JSON is reached), with any binning.
    const std::uint8_t pick = rng() % 8 == 0 ? static_cast<std::uint8_t>(rng())
                                              : static_cast<std::uint8_t>(seed | ((rng() % 4) << 2));
    // The selector byte goes before the blob. Its two low bits carry the index and the next two
    // the binning, so seed 2 with binning pick 3 gives 2 | 12 = 14. One round in eight takes a
    // random byte instead.
    Bytes input{pick};
    input.insert(input.end(), b.begin(), b.end());
    fuzz::FuzzRoiPresetBlob(input.data(), input.size());
  }
}

}  // namespace
}  // namespace lumavist::capture
