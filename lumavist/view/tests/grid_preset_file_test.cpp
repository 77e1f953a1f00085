/*
 * Pins the byte layout of grid preset files and how reading, loading and saving respond to good,
 * damaged, older and missing files. Tests build bytes with the encoder or by hand, write them into
 * the fixture's folder and read them back. A file is a 16-byte tag, a four-byte preset count, the
 * presets, then an MD5 of what lies between tag and digest. On failure the plain readers leave the
 * caller's list alone, while LoadGridPresets empties it. The loader also accepts the older layout,
 * which ReadGridPresets refuses.
 */
#include "viewstate/grid_preset_file.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/md5.h"

namespace lumavist::view {
namespace {

namespace fs = std::filesystem;

// The process id and the test's name make up the folder name, so tests running at the same time in
// separate processes do not overwrite or delete each other's files.
class GridPresetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("grid_preset_file_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path dir_;
};

void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Must be the last append, since it hashes everything after the 16 tag bytes. The digest is
// computed before the insert, which may move the vector's storage.
void AppendDigest(std::vector<std::uint8_t>& out) {
  const auto d = platform::Md5Of(std::span<const std::uint8_t>(out).subspan(16));
  out.insert(out.end(), d.begin(), d.end());
}

TEST_F(GridPresetFileTest, EmptyListIsThirtySixBytes) {
  const std::vector<std::uint8_t> bytes = EncodeGridPresets({});
  // Tag, N = 0, then the MD5 of four zero bytes.
  const std::vector<std::uint8_t> expected = {0xE9, 0x94, 0x19, 0x29, 0x10, 0x63, 0x65, 0x45, 0x99, 0x90, 0x23, 0x61,
                                              0x48, 0x4C, 0x99, 0xCA, 0,    0,    0,    0,    0xf1, 0xd3, 0xff, 0x84,
                                              0x43, 0x29, 0x77, 0x32, 0x86, 0x2d, 0xf2, 0x1d, 0xc4, 0xe5, 0x72, 0x62};
  EXPECT_EQ(bytes, expected);
  // Starts with an entry so that the empty result proves a successful read replaces the list
  // instead of adding to it.
  std::vector<GridPreset> list = {{L"old", {}}};
  EXPECT_EQ(ReadGridPresets(Write("empty.grid", bytes), list), kGridFileOk);
  EXPECT_TRUE(list.empty());
}

TEST_F(GridPresetFileTest, PresetRecordLayoutIsPinned) {
  const std::vector<std::uint8_t> bytes = EncodeGridPresets({{L"ab", {{GuideLine::kVertical, 7, 0.5}}}});
  std::vector<std::uint8_t> expected(kGridFileTag.begin(), kGridFileTag.end());
  // One preset, a name of two UTF-16 units, the units low byte first, then one line.
  Append(expected, {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 1, 0, 0, 0});
  // A line takes 16 bytes: flags 1, count 7 and the double 0.5, which is 0x3FE0000000000000 and so
  // ends in E0 3F.
  Append(expected, {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F});
  AppendDigest(expected);
  EXPECT_EQ(bytes, expected);
}

TEST_F(GridPresetFileTest, PresetsSurviveWritingAndReading) {
  // Covers a spacing given as a length, a name outside ASCII, and an empty name without lines,
  // which the file format allows although GridPresets::Add refuses blank names.
  const std::vector<GridPreset> presets = {
      {L"Fine 1 mm", {{GuideLine::kDivided | GuideLine::kBySpacing, 0, 1e-3}}},
      {L"Kreuz \u00e4 \U0001F600", {{GuideLine::kVertical, 120, 0}, {0, 80, 0}}},
      {L"", {}}};
  const fs::path file = dir_ / "p.grid";
  ASSERT_EQ(WriteGridPresets(file, presets), kGridFileOk);
  std::vector<GridPreset> back;
  ASSERT_EQ(ReadGridPresets(file, back), kGridFileOk);
  ASSERT_EQ(back.size(), presets.size());
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(back[i].name, presets[i].name);
    EXPECT_EQ(back[i].lines, presets[i].lines);
  }
  // The character beyond the BMP is stored as a surrogate pair: 10 UTF-16 units for 9 characters.
  const std::vector<std::uint8_t> bytes = EncodeGridPresets({presets[1]});
  EXPECT_EQ(bytes[20], 10);
}

TEST_F(GridPresetFileTest, OneChangedByteMakesTheFileUnreadable) {
  std::vector<std::uint8_t> bytes = EncodeGridPresets({{L"name", {{GuideLine::kVertical, 3, 0}}}});
  // Offset 24 is 16 for the tag, 4 for the preset count and 4 for the name length. Lengths and
  // counts stay valid, so the digest is what exposes the change.
  bytes[24] ^= 0x01;  // first character of the name
  const fs::path file = Write("bad.grid", bytes);
  std::vector<GridPreset> list = {{L"kept", {}}};
  EXPECT_EQ(ReadGridPresets(file, list), kGridFileBadFormat);
  EXPECT_EQ(ReadGridPresetsOld(file, list), kGridFileBadFormat);
  ASSERT_EQ(list.size(), 1u);  // untouched by the readers
  EXPECT_EQ(list[0].name, L"kept");
  EXPECT_EQ(LoadGridPresets(file, list), kGridFileBadFormat);
  EXPECT_TRUE(list.empty());  // emptied by the loader
}

TEST_F(GridPresetFileTest, OlderLayoutLoadsWithZeroLengths) {
  std::vector<std::uint8_t> old(kGridFileTagOld.begin(), kGridFileTagOld.end());
  Append(old, {1, 0, 0, 0, 1, 0, 0, 0, 'g', 0, 2, 0, 0, 0});
  // Lines of the older layout are 8 bytes, flags and count without the double; loading fills the
  // value with 0.0.
  Append(old, {1, 0, 0, 0, 40, 0, 0, 0});  // vertical line at 40
  Append(old, {0, 0, 0, 0, 30, 0, 0, 0});  // horizontal line at 30
  AppendDigest(old);
  const fs::path file = Write("old.grid", old);
  std::vector<GridPreset> list;
  EXPECT_EQ(ReadGridPresets(file, list), kGridFileBadFormat);
  ASSERT_EQ(LoadGridPresets(file, list), kGridFileOk);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, L"g");
  const std::vector<GuideLine> expected = {{GuideLine::kVertical, 40, 0.0}, {0, 30, 0.0}};
  EXPECT_EQ(list[0].lines, expected);
  // Written again, it takes the current layout.
  ASSERT_EQ(WriteGridPresets(file, list), kGridFileOk);
  std::vector<GridPreset> again;
  EXPECT_EQ(ReadGridPresets(file, again), kGridFileOk);
  EXPECT_EQ(again[0].lines, expected);
}

TEST_F(GridPresetFileTest, EveryShortenedFileIsRefused) {
  const std::vector<std::uint8_t> bytes =
      EncodeGridPresets({{L"a", {{0, 1, 0}}}, {L"bc", {{GuideLine::kVertical, 2, 0}, {0, 3, 0}}}});
  // The encoding is 106 bytes: tag 16, count 4, presets 26 and 44, digest 16. Cuts of 0 to 105
  // bytes therefore end in every part of the file.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(DecodeGridPresets(std::span(bytes).first(n))) << n;
  // Bytes after the digest are ignored.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0x55);
  EXPECT_TRUE(DecodeGridPresets(longer));
}

TEST_F(GridPresetFileTest, HugeCountsFailWithoutReserving) {
  // A count of 4 billion presets, names or lines must fail at once rather than allocate.
  for (std::size_t field : {16u, 20u, 26u}) {
    // With a one-letter name the preset count is at 16, the name length at 20 and the line count
    // at 26, after the two bytes of the letter.
    std::vector<std::uint8_t> bytes = EncodeGridPresets({{L"a", {{0, 1, 0}}}});
    bytes[field] = bytes[field + 1] = bytes[field + 2] = bytes[field + 3] = 0xFF;
    EXPECT_FALSE(DecodeGridPresets(bytes)) << field;
  }
}

TEST_F(GridPresetFileTest, MissingFileCannotBeOpened) {
  std::vector<GridPreset> list = {{L"x", {}}};
  EXPECT_EQ(ReadGridPresets(dir_ / "none.grid", list), kGridFileCannotOpen);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(LoadGridPresets(dir_ / "none.grid", list), kGridFileCannotOpen);
  EXPECT_TRUE(list.empty());
  // Writing does not create missing parent folders; it reports the same code as a file that cannot
  // be opened.
  EXPECT_EQ(WriteGridPresets(dir_ / "no" / "such" / "folder.grid", {}), kGridFileCannotOpen);
}

TEST_F(GridPresetFileTest, ProgramPresetsKeptInTheirFile) {
  GridPresets presets;
  EXPECT_FALSE(presets.Save());  // no per-user file: nothing written
  presets.SetFile(dir_ / "lumavist.grid");
  presets.Add(L"one", {{GuideLine::kVertical, 10, 0}});
  ASSERT_TRUE(presets.Save());
  GridPresets read;
  read.SetFile(presets.File());
  read.Load();
  ASSERT_EQ(read.Size(), 1u);
  EXPECT_EQ(read.At(0)->name, L"one");
  Write("lumavist.grid", {1, 2, 3});  // damaged: no presets, no message
  // The object still holds the preset from the first load, so this also shows that a failed load
  // drops what was there.
  read.Load();
  EXPECT_EQ(read.Size(), 0u);
}

}  // namespace
}  // namespace lumavist::view
