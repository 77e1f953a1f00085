// The astronomy target list file: its exact bytes, the round trip through a file, the
// refusal of damaged files (the old list kept), a file replaced as a whole, and counts
// and lengths that claim more than the file holds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "capture/capture.h"
#include "capture/target_list.h"
#include "platform/md5.h"
#include "testsupport/temp_dir.h"

namespace lumavist::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TargetListFile, BytesAreTagCountNamesAndDigest) {
  // An empty list: tag, count 0, the digest of the four count bytes.
  const Bytes empty = TargetListBytes({});
  ASSERT_EQ(36u, empty.size());
  EXPECT_TRUE(std::equal(kTargetListTag.begin(), kTargetListTag.end(), empty.begin()));
  EXPECT_EQ(0xe2, empty[0]);
  EXPECT_EQ(0xea, empty[15]);
  const Bytes zero(4, 0);
  const platform::MD5Digest d0 = platform::Md5Of(zero);
  EXPECT_TRUE(std::equal(d0.begin(), d0.end(), empty.begin() + 20));
  ASSERT_TRUE(ParseTargetList(empty).has_value());
  EXPECT_TRUE(ParseTargetList(empty)->empty());

  // Two names, one outside the basic plane: lengths in UTF-16 units, little-endian.
  const TargetNames names = {u"M31", u"\U0001F30C Nebula"};
  const Bytes bytes = TargetListBytes(names);
  const Bytes body = {2, 0, 0, 0, 3, 0, 0, 0, 'M', 0, '3', 0, '1', 0, 9, 0, 0, 0};
  ASSERT_EQ(16u + 4 + 4 + 6 + 4 + 18 + 16, bytes.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), bytes.begin() + 16));
  EXPECT_EQ(0x3c, bytes[34]);  // the high surrogate D83C
  EXPECT_EQ(0xd8, bytes[35]);
  const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(bytes).subspan(16, bytes.size() - 32));
  EXPECT_TRUE(std::equal(d.begin(), d.end(), bytes.end() - 16));
  EXPECT_EQ(names, ParseTargetList(bytes));
}

TEST(TargetListFile, DamagedFilesAreRefusedWhole) {
  const Bytes good = TargetListBytes({u"Sun", u"Moon"});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  auto changed = [&](std::size_t at, std::uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  cases.push_back({"last byte", changed(good.size() - 1, static_cast<std::uint8_t>(good.back() ^ 1))});
  cases.push_back({"tag", changed(3, 0)});
  cases.push_back({"a name", changed(24, 'X')});
  cases.push_back({"truncated", Bytes(good.begin(), good.end() - 1)});
  cases.push_back({"too short", Bytes(good.begin(), good.begin() + 35)});
  cases.push_back({"byte added", [&] { Bytes b = good; b.push_back(0); return b; }()});
  // A count or a length claiming far more than the file holds, sealed with a correct digest.
  auto sealed = [](Bytes body) {
    Bytes b(kTargetListTag.begin(), kTargetListTag.end());
    b.insert(b.end(), body.begin(), body.end());
    const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(b).subspan(16));
    b.insert(b.end(), d.begin(), d.end());
    return b;
  };
  cases.push_back({"huge count", sealed({0xff, 0xff, 0xff, 0x7f})});
  cases.push_back({"huge length", sealed({1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a', 0})});
  cases.push_back({"odd name bytes", sealed({1, 0, 0, 0, 1, 0, 0, 0, 'a'})});
  for (const Case& c : cases) EXPECT_FALSE(ParseTargetList(c.bytes).has_value()) << c.what;
}

TEST(TargetListFile, FileRoundTripAndTheOldListKept) {
  testsupport::TempDir dir("tgt");
  const auto path = dir.path() / "lumavist.tgt";
  std::vector<wxString> targets = {"old"};
  // No file: the caller keeps its list (the ten defaults at start-up).
  EXPECT_FALSE(ReadTargetList(path, targets));
  EXPECT_EQ(ReadTargetListFile(path).status, TargetListStatus::Missing);
  EXPECT_EQ(std::vector<wxString>{"old"}, targets);

  const std::vector<wxString> mine = {"Sun", wxString::FromUTF8("Andromeda \xE2\x98\x85"), "M 42", ""};
  ASSERT_EQ(0, WriteTargetList(path, mine));
  EXPECT_EQ(TargetListBytes({u"Sun", u"Andromeda \u2605", u"M 42", u""}), ReadBytes(path));
  ASSERT_TRUE(ReadTargetList(path, targets));
  EXPECT_EQ(mine, targets);

  // A damaged file reads as damaged and leaves the list as it was.
  Bytes bytes = ReadBytes(path);
  bytes.back() ^= 0x80;
  WriteBytes(path, bytes);
  EXPECT_EQ(ReadTargetListFile(path).status, TargetListStatus::Damaged);
  EXPECT_FALSE(ReadTargetList(path, targets));
  EXPECT_EQ(mine, targets);

  // A write that cannot happen leaves the old file whole.
  ASSERT_EQ(0, WriteTargetList(path, mine));
  const Bytes before = ReadBytes(path);
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0500));
  if (::access(dir.path().c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_NE(0, WriteTargetList(path, {"new"}));
    EXPECT_EQ(before, ReadBytes(path));
  }
  ::chmod(dir.path().c_str(), 0700);
}

}  // namespace
}  // namespace lumavist::capture
