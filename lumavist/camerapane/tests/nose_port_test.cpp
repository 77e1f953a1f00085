// The nosepiece's objective list file, its serial frames, the parse of the turret's position
// reports, and the port's worker over a pseudo-terminal pair.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_turret.h"
#include "settings/camera_accessories.h"
#include "camerapane/nose_port.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::camerapane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the file's tag in front of the JSON text, so a case gets past the tag check and is decided
// by its JSON alone.
std::vector<std::uint8_t> FileOf(const std::string& jsonText) {
  std::string all(settings::kNoseListTag.begin(), settings::kNoseListTag.end());
  all += jsonText;
  return std::vector<std::uint8_t>(all.begin(), all.end());
}

// Each row changes one thing about the list. A missing or non-numeric "electric" reads as true,
// while a number counts by its whole part: 0.7 becomes 0 and so false, 2 becomes true. A missing
// vendor or unit, or a "vec" that is no array, rejects the whole file.
TEST(NoseListFile, ReadingRules) {
  // The sixteen digits are the eight bytes of a little-endian double, lowest byte first: 00 00 00
  // 00 00 00 f0 3f is 0x3FF0000000000000, which is 1.0.
  const std::string one = R"({"xy": "000000000000f03f", "name": "10x", "unit": "um"})";
  struct Case {
    const char* what;
    std::string text;
    // When this is false the row's electric and xy are only fillers, because the loop moves on
    // before comparing them.
    bool read;
    bool electric;
    double xy;
  };
  const Case cases[] = {
      {"complete", R"({"com": "ttyS0", "vendor": "corvalune", "electric": false, "vec": [)" + one + "]}", true, false, 1.0},
      {"electric missing", R"({"com": "ttyS0", "vendor": "corvalune", "vec": [)" + one + "]}", true, true, 1.0},
      {"electric a string", R"({"com": "a", "vendor": "b", "electric": "no", "vec": [)" + one + "]}", true, true, 1.0},
      {"electric 0.7", R"({"com": "a", "vendor": "b", "electric": 0.7, "vec": [)" + one + "]}", true, false, 1.0},
      {"electric 2", R"({"com": "a", "vendor": "b", "electric": 2, "vec": [)" + one + "]}", true, true, 1.0},
      {"xy of four digits", R"({"com": "a", "vendor": "b", "vec": [{"xy": "f03f", "name": "n", "unit": ""}]})", true, true, 0.0},
      {"xy not hexadecimal", R"({"com": "a", "vendor": "b", "vec": [{"xy": "000000000000f03g", "name": "n", "unit": ""}]})", false, true, 0},
      {"vendor missing", R"({"com": "a", "vec": []})", false, true, 0},
      {"vec not an array", R"({"com": "a", "vendor": "b", "vec": {}})", false, true, 0},
      {"unit missing", R"({"com": "a", "vendor": "b", "vec": [{"xy": "", "name": "n"}]})", false, true, 0},
      {"text after the value", R"({"com": "a", "vendor": "b", "vec": []} x)", false, true, 0},
      {"not JSON", "nose", false, true, 0},
  };
  for (const Case& c : cases) {
    const std::optional<settings::NoseList> list = settings::ParseNoseListFile(FileOf(c.text));
    ASSERT_EQ(list.has_value(), c.read) << c.what;
    if (!list) continue;
    EXPECT_EQ(list->electric, c.electric) << c.what;
    if (!list->objectives.empty()) {
      // Exact comparison is right here: the value is decoded from its bits, not from decimal text,
      // so no rounding comes in. The four-digit xy gives 0.0 without rejecting the file.
      EXPECT_EQ(list->objectives[0].resolution, c.xy) << c.what;
    }
  }
  // The tag is checked, and a file of the tag alone is no list.
  std::vector<std::uint8_t> wrongTag = FileOf(R"({"com": "a", "vendor": "b", "vec": []})");
  // Flipping one bit of the first byte leaves the JSON as it was, so the tag is the only thing
  // changed.
  wrongTag[0] ^= 1;
  EXPECT_FALSE(settings::ParseNoseListFile(wrongTag));
  EXPECT_FALSE(settings::ParseNoseListFile(std::vector<std::uint8_t>(settings::kNoseListTag.begin(), settings::kNoseListTag.end())));
}

TEST(NoseListFile, WrittenBytesAndRoundTrip) {
  settings::NoseList list;
  list.port = "ttyUSB0";
  list.vendor = "corvalune";
  list.electric = true;
  // In doubles 0.1 + 0.2 is 0.30000000000000004, not the double nearest 0.3, so a writer that
  // rounded to a few decimals would be caught. The accented letter does the same for the name's
  // encoding.
  list.objectives = {{1.0, "4x", "mm"}, {0.1 + 0.2, wxString::FromUTF8("10x \u00e9"), ""}};
  const std::vector<std::uint8_t> bytes = settings::NoseListFileBytes(list);
  // Must stop the test on failure, since the iterators below step 16 bytes into the vector.
  ASSERT_GT(bytes.size(), 16u);
  EXPECT_TRUE(std::equal(settings::kNoseListTag.begin(), settings::kNoseListTag.end(), bytes.begin()));
  const std::string text(bytes.begin() + 16, bytes.end());
  // Sorted keys, four-space indents, xy as the double's bytes in memory order.
  EXPECT_LT(text.find("\"com\""), text.find("\"electric\""));
  EXPECT_LT(text.find("\"electric\""), text.find("\"vec\""));
  EXPECT_LT(text.find("\"vec\""), text.find("\"vendor\""));
  // The newline and the four spaces are part of the searched text, which pins the indentation as
  // well as the value.
  EXPECT_NE(text.find("\n    \"com\": \"ttyUSB0\""), std::string::npos);
  EXPECT_NE(text.find("\"xy\": \"000000000000f03f\""), std::string::npos);
  const std::optional<settings::NoseList> back = settings::ParseNoseListFile(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->objectives.size(), 2u);
  EXPECT_EQ(std::memcmp(&back->objectives[1].resolution, &list.objectives[1].resolution, 8), 0);  // bit for bit
  EXPECT_EQ(back->objectives[1].name, list.objectives[1].name);
  EXPECT_EQ(back->objectives[0].unit, "mm");
  EXPECT_EQ(back->port, "ttyUSB0");
}

TEST(NoseListFile, LoadingNamesObjectivesAndBoundsTheCurrentOne) {
  testsupport::TempDir dir("nose-list");
  // Locals are destroyed in reverse order: the profile goes first, then the variable's scope ends,
  // and the directory is removed last.
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const std::filesystem::path file = dir.path() / "lumavist.jnose";
  settings::NoseList list;
  list.port = "ttyS1";
  list.vendor = "corvalune";
  // The middle objective has no name; loading a usable list names it by its one-based place, so
  // index 1 becomes "#2".
  list.objectives = {{0, "4x", ""}, {0, "", ""}, {0, "40x", ""}};
  ASSERT_TRUE(settings::SaveNoseList(list, file));
  struct Case {
    std::int32_t stored, loaded;
  };
  // With three objectives the valid indexes are 0 to 2. Beyond the end, 7 falls back to 0; any
  // negative such as -5 is expected as -1; 2, the last valid one, is kept.
  for (const Case c : {Case{7, 0}, Case{-5, -1}, Case{2, 2}}) {
    // The cast stores -5 as 4294967295 - 4 = 4294967291, so loading has to take the number back as
    // signed to arrive at -1.
    profile.WriteInt("Settings", "CurNose", static_cast<std::uint32_t>(c.stored));
    settings::NoseList loaded;
    settings::LoadNoseList(profile, file, loaded);
    EXPECT_EQ(loaded.current, c.loaded) << c.stored;
    ASSERT_EQ(loaded.objectives.size(), 3u);
    EXPECT_EQ(loaded.objectives[1].name, "#2");
  }
  // Not usable (no vendor): the empty name stays.
  list.vendor.clear();
  ASSERT_TRUE(settings::SaveNoseList(list, file));
  settings::NoseList loaded;
  settings::LoadNoseList(profile, file, loaded);
  EXPECT_EQ(loaded.objectives[1].name, "");
  // A missing file gives the empty list.
  settings::LoadNoseList(profile, dir.path() / "none.jnose", loaded);
  EXPECT_FALSE(loaded.InUse());
  // The same object still held three objectives from the load before, so this also shows that
  // loading replaces old contents.
  EXPECT_TRUE(loaded.objectives.empty());
}

TEST(NosePortFrames, MoveAndQueryBytes) {
  // The last byte is the low byte of the sum of the seven bytes after 5A A5: 06 + 84 + 10 + 03 +
  // 01 + 00 + 00 = 9E.
  const NoseCommand query = {0x5A, 0xA5, 0x06, 0x84, 0x10, 0x03, 0x01, 0x00, 0x00, 0x9E};
  EXPECT_EQ(NosepieceQueryCommand(), query);
  struct Row {
    // The index counts from zero while the frame's position counts from one: index 2 is sent as
    // 03, and the checksum grows with it to A0.
    std::size_t index;
    std::uint8_t position, checksum;
  };
  for (const Row& r : {Row{0, 0x01, 0x9E}, Row{2, 0x03, 0xA0}, Row{3, 0x04, 0xA1}, Row{8, 0x09, 0xA6}}) {
    const NoseCommand want = {0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, r.position, r.checksum};
    EXPECT_EQ(NosepieceMoveCommand(r.index), want) << r.index;
  }
}

TEST(NosePortReports, ParseTable) {
  // The six fixed bytes that open a report; the position is the single byte after them, so a whole
  // report is seven bytes.
  const std::uint8_t h[] = {0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B};
  const auto report = [&h](std::uint8_t n) {
    Bytes b(h, h + 6);
    b.push_back(n);
    return b;
  };
  const auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    Bytes in;
    std::vector<int> positions;
    // What must remain in the buffer. Bytes before or between reports go away with the report that
    // follows them, but the tail after the last report stays, since it may be the start of the
    // next one.
    Bytes left;
  };
  const Case cases[] = {
      {"leading noise", cat({{0x00}, report(2)}), {2}, {}},
      {"two reports", cat({report(1), {0x11, 0x22}, report(0)}), {1, 0}, {}},
      {"header without its position", Bytes(h, h + 6), {}, Bytes(h, h + 6)},
      {"report then part of another", cat({report(9), {0x5A, 0xA5, 0x03}}), {9}, {0x5A, 0xA5, 0x03}},
      {"no header", {1, 2, 3, 4, 5, 6, 7, 8}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"short", {0x5A}, {}, {0x5A}},
  };
  for (const Case& c : cases) {
    // The parser removes what it has used from the vector it is given, so it works on a copy and
    // the row stays intact.
    Bytes buffer = c.in;
    std::vector<int> seen;
    ParseNoseReports(buffer, [&seen](int n) { seen.push_back(n); });
    EXPECT_EQ(seen, c.positions) << c.what;
    EXPECT_EQ(buffer, c.left) << c.what;
  }
  // A report split over two reads is parsed once the second part arrives.
  Bytes buffer(h, h + 6);
  std::vector<int> seen;
  ParseNoseReports(buffer, [&seen](int n) { seen.push_back(n); });
  EXPECT_TRUE(seen.empty());
  // The header was left in the buffer by the first call, so this one byte completes the report
  // with position 4.
  buffer.push_back(4);
  ParseNoseReports(buffer, [&seen](int n) { seen.push_back(n); });
  EXPECT_EQ(seen, std::vector<int>{4});
  EXPECT_TRUE(buffer.empty());
  // A turret that never sends a header does not grow the buffer without bound.
  Bytes noise(kNoseReceiveLimit + 100, 0x33);
  ParseNoseReports(noise, [](int) { FAIL(); });
  EXPECT_LE(noise.size(), kNoseReceiveLimit);
}

using testing::PtyTurret;

TEST(NosePortLink, WritesQueuedFramesReadsRepliesAndReportsALostPort) {
  PtyTurret turret;
  ASSERT_TRUE(turret.Ok());
  NosePort port;
  // Atomic because the port's worker calls back while the test thread reads them. A call with 0
  // counts as data; -1 marks that no error has come yet.
  std::atomic<int> data{0}, error{-1};
  ASSERT_EQ(port.Open(turret.Name(), [&](int e) {
    if (e == 0)
      ++data;
    else
      error = e;
  }), 0);
  EXPECT_TRUE(port.IsOpen());

  port.Queue(NosepieceMoveCommand(2));
  const NoseCommand move = NosepieceMoveCommand(2);
  // A frame is ten bytes, and it must reach the turret's end unchanged.
  EXPECT_EQ(turret.Read(10), Bytes(move.begin(), move.end()));

  turret.Write({0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x03});
  Bytes got;
  // The reply arrives on its own time and perhaps in pieces, so the test polls for up to 1000 × 10
  // ms, about ten seconds. The callback copies the buffer and takes nothing out, so each round
  // sees all bytes so far.
  for (int i = 0; i < 1000 && got.size() < 7; ++i) {
    port.WithReceived([&got](Bytes& b) { got = b; });
    if (got.size() < 7) ::usleep(10000);
  }
  EXPECT_EQ(got, (Bytes{0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B, 0x03}));
  // Only a lower bound, since the seven bytes may come in one read or in several.
  EXPECT_GE(data.load(), 1);

  // The turret's side goes away: the worker reports an error and ends.
  turret.Unplug();
  for (int i = 0; i < 1000 && error.load() < 0; ++i) ::usleep(10000);
  EXPECT_GT(error.load(), 0);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  // The test never took the seven bytes out, so a buffer handed out after Close must not still
  // hold them.
  port.WithReceived([](Bytes& b) { EXPECT_TRUE(b.empty()); });
}

TEST(NosePortLink, AMissingPortGivesItsError) {
  NosePort port;
  // Open returns the system's error number itself, and no callback is needed for that.
  EXPECT_EQ(port.Open("/nonexistent/ttyNOSE", nullptr), ENOENT);
  EXPECT_FALSE(port.IsOpen());
  port.Queue(NosepieceQueryCommand());  // nothing to write to: no effect
}

}  // namespace
}  // namespace lumavist::camerapane
