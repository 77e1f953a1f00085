// The thumbnail disk cache: names, the file's bytes, and what happens to stale, foreign,
// short and damaged files.
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "browse/thumb_cache.h"
#include "testsupport/temp_dir.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Pins the thumbnail cache from its key to its folders: how a path becomes a key and a file name,
// the exact bytes of a cache file, and which bytes are refused. SmallSet supplies a tiny pair of
// thumbnails to encode, store and compare. CacheFolder gives its tests a ThumbCache and a source
// with a fixed write time; Store writes a cache file, and Load returns it only while it is newer
// than the source and deletes it otherwise. Other tests cover file system types, removable disks,
// Sweep and Clear.
ThumbSet SmallSet() {
  ThumbSet s;
  // Rows are padded to a multiple of four bytes: two pixels of three bytes take 6 and are filled
  // up to 8, and one pixel takes 3 and is filled up to 4.
  s.large = {2, 1, {1, 2, 3, 4, 5, 6, 0, 0}};
  s.small = {1, 1, {7, 8, 9, 0}};
  s.imageWidth = 640;
  s.imageHeight = 480;
  s.bitCount = 8;
  s.greyFlag = 2;
  return s;
}

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets access and write time alike, in whole seconds. The function returns void because a fatal
// gtest assertion can be used only in such functions.
void SetTimes(const fs::path& p, time_t seconds) {
  const utimbuf t{seconds, seconds};
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

TEST(ThumbCache, NamesAreTheMd5OfTheUtf16Path) {
  // The 32 hex digits are split: the first two name the subfolder and the other 30 the file.
  EXPECT_EQ(MakeCacheName(u"/home/user/pictures/a.tif"), "b5/abae885b0c4acc3eb7c40605a4ff1c");
  EXPECT_EQ(MakeCacheName(u"C:\\x.tif"), "68/a60e819f0022b65de36590ded265ba");
  // Paths without a faithful UTF-16 form, or too long for the field, are not cached.
  EXPECT_FALSE(CacheKey(fs::path(std::string("/p/\xff\xfe.png"))));
  // The slash counts too: 1 + 259 = 260 units are refused and 1 + 258 = 259 still fit. The field
  // of 520 bytes has room for 260 units, so one is always left zero.
  EXPECT_FALSE(CacheKey(fs::path("/" + std::string(259, 'a'))));
  EXPECT_TRUE(CacheKey(fs::path("/" + std::string(258, 'a'))));
  EXPECT_EQ(*CacheKey(fs::path("/x/\xc3\xa9.png")), u"/x/\u00e9.png");
}

TEST(ThumbCache, FileBytesArePinned) {
  const std::vector<std::uint8_t> bytes = EncodeCacheFile(u"/a", SmallSet());
  // The path field has a fixed size and holds UTF-16 with the low byte first, so the second letter
  // is at byte 2 and the rest stays zero.
  std::vector<std::uint8_t> want(520, 0);
  want[0] = '/';
  want[2] = 'a';
  // Both thumbnails carry the same 40 header bytes except for the width. The size of the full
  // image is in there as well, low byte first: 0x80, 2 is 640 and 0xE0, 1 is 480.
  const auto header = [&](std::uint8_t w) {
    const std::uint8_t h[40] = {40, 0, 0, 0, w, 0, 0, 0, 1, 0, 0, 0, 3, 0, 24, 0, 0, 0, 0, 0,
                                0,  0, 0, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    want.insert(want.end(), h, h + 40);
  };
  header(2);
  for (std::uint8_t b : {1, 2, 3, 4, 5, 6, 0, 0}) want.push_back(b);
  header(1);
  for (std::uint8_t b : {7, 8, 9, 0}) want.push_back(b);
  EXPECT_EQ(bytes, want);

  const std::optional<ThumbSet> back = ParseCacheFile(bytes, u"/a");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->large.bits, SmallSet().large.bits);
  EXPECT_EQ(back->small.bits, SmallSet().small.bits);
  EXPECT_EQ(back->imageWidth, 640);
  EXPECT_EQ(back->imageHeight, 480);
  EXPECT_EQ(back->bitCount, 8);
  EXPECT_EQ(back->greyFlag, 2);
}

TEST(ThumbCache, DamagedBytesAreRefused) {
  const std::vector<std::uint8_t> good = EncodeCacheFile(u"/a", SmallSet());
  struct Case { const char* what; std::vector<std::uint8_t> bytes; };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  // Exactly the path field, with no header after it.
  cases.push_back({"path only", {good.begin(), good.begin() + 520}});
  cases.push_back({"one byte short", {good.begin(), good.end() - 1}});
  auto negative = good;
  // Bytes 8 to 11 of the first header are the height; all ones read as -1.
  negative[520 + 8] = 0xFF, negative[520 + 9] = 0xFF, negative[520 + 10] = 0xFF, negative[520 + 11] = 0xFF;
  cases.push_back({"negative height", negative});
  auto huge = good;
  // Byte 6 is the third byte of the width, which turns 2 into 8,323,074 pixels, far more than the
  // bytes that follow.
  huge[520 + 6] = 0x7F;
  cases.push_back({"huge width", huge});
  for (const Case& c : cases) EXPECT_FALSE(ParseCacheFile(c.bytes, u"/a")) << c.what;
  EXPECT_FALSE(ParseCacheFile(good, u"/b"));
  EXPECT_FALSE(ParseCacheFile(good, u"/A"));  // letter case counts here
  // The stored path is a prefix of this one, so the comparison must cover the whole path.
  EXPECT_FALSE(ParseCacheFile(good, u"/ab"));
}

class CacheFolder : public ::testing::Test {
 protected:
  // The folder is declared first because the cache and the source path are built from it.
  TempDir dir{"thumb-cache"};
  ThumbCache cache{dir / "cache"};
  fs::path source = dir / "pic.png";
  void SetUp() override {
    fs::create_directories(dir / "cache");
    // Accepts every path, so that the tests do not depend on the file system that holds the
    // temporary folder.
    cache.cacheable = [](const fs::path&) { return true; };
    testsupport::WriteFile(source, "picture");
    // A time far in the past, so that a cache file written now is newer than its source.
    SetTimes(source, 1000000);
  }
  std::int64_t SourceTime() {
    std::error_code ec;
    return WriteTimeNs(source, ec);
  }
};

TEST_F(CacheFolder, StoredThumbnailsComeBackWhileNewerThanTheSource) {
  ASSERT_TRUE(cache.Store(source, SmallSet()));
  const fs::path file = *cache.CachePath(source);
  EXPECT_EQ(file.parent_path().parent_path(), dir / "cache");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(cache.Load(source, SourceTime()));
  EXPECT_TRUE(fs::exists(file));

  // As old as the source: stale, deleted.
  SetTimes(file, 1000000);
  EXPECT_FALSE(cache.Load(source, SourceTime()));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(CacheFolder, ForeignShortAndDamagedFilesAreDeleted) {
  const fs::path file = *cache.CachePath(source);
  const std::vector<std::uint8_t> other = EncodeCacheFile(u"/somewhere/else.png", SmallSet());
  const std::vector<std::uint8_t> good = EncodeCacheFile(*CacheKey(source), SmallSet());
  // In turn: a sound file made for another path, the first 600 of 612 bytes, which end inside the
  // second header, and the right path followed by bytes that make no header.
  const std::string cases[] = {
      std::string(other.begin(), other.end()),
      std::string(good.begin(), good.begin() + 600),
      std::string(good.begin(), good.begin() + 520) + std::string(100, '\xff'),
  };
  for (const std::string& bytes : cases) {
    testsupport::WriteFile(file, bytes);
    EXPECT_FALSE(cache.Load(source, SourceTime()));
    EXPECT_FALSE(fs::exists(file));
  }
  // And it is rebuilt by the next store.
  ASSERT_TRUE(cache.Store(source, SmallSet()));
  EXPECT_EQ(Bytes(file), good);
}

TEST_F(CacheFolder, NothingIsCachedOffCacheableFileSystems) {
  cache.cacheable = [](const fs::path&) { return false; };
  EXPECT_FALSE(cache.Store(source, SmallSet()));
  EXPECT_FALSE(cache.CachePath(source));
  EXPECT_FALSE(IsCacheableFsType(0x6969));      // NFS
  EXPECT_FALSE(IsCacheableFsType(0x65735546));  // FUSE
  EXPECT_FALSE(IsCacheableFsType(0x01021994));  // tmpfs
  EXPECT_TRUE(IsCacheableFsType(0xEF53));       // ext4
  EXPECT_TRUE(IsCacheableFsType(0x9123683E));   // btrfs
  // A set without both thumbnails (a damaged picture) is not cached.
  cache.cacheable = [](const fs::path&) { return true; };
  ThumbSet damaged;
  damaged.damaged = true;
  EXPECT_FALSE(cache.Store(source, damaged));
}

TEST(ThumbCache, RemovableMediaAreToldByTheirDisk) {
  // A kernel device tree: a fixed disk, a removable one with a partition, and a device
  // without the flag.
  testsupport::TempDir dir("sysfs");
  const fs::path sys = dir.path();
  testsupport::WriteFile(sys / "devices" / "sda" / "removable", "0\n");
  testsupport::WriteFile(sys / "devices" / "sdb" / "removable", "1\n");
  // The partition has no flag file of its own, so its answer has to come from the disk folder
  // above it.
  fs::create_directories(sys / "devices" / "sdb" / "sdb1");
  fs::create_directories(sys / "devices" / "loop0");
  fs::create_directories(sys / "dev" / "block");
  fs::create_symlink(sys / "devices" / "sda", sys / "dev" / "block" / "8:0");
  fs::create_symlink(sys / "devices" / "sdb", sys / "dev" / "block" / "8:16");
  fs::create_symlink(sys / "devices" / "sdb" / "sdb1", sys / "dev" / "block" / "8:17");
  fs::create_symlink(sys / "devices" / "loop0", sys / "dev" / "block" / "7:0");
  // 9:9 has no entry in the tree at all; like a device without the flag, it counts as not
  // removable.
  const struct {
    std::uint32_t major, minor;
    bool removable;
  } cases[] = {{8, 0, false}, {8, 16, true}, {8, 17, true}, {7, 0, false}, {9, 9, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsRemovableBlockDevice(c.major, c.minor, sys), c.removable) << c.major << ":" << c.minor;
}

TEST_F(CacheFolder, ClearEmptiesTheSubfoldersAndSweepDropsOrphans) {
  ASSERT_TRUE(cache.Store(source, SmallSet()));
  const fs::path gone = dir / "gone.png";
  testsupport::WriteFile(gone, "x");
  ASSERT_TRUE(cache.Store(gone, SmallSet()));
  // With its source gone, the cache file just stored is an orphan.
  fs::remove(gone);
  const fs::path kept = *cache.CachePath(source), orphan = *cache.CachePath(gone);
  // Sweep works on one subfolder, given by number: the two hex digits of its name, so "1f" is 31.
  const auto index = [](const fs::path& p) { return std::stoi(p.parent_path().filename().string(), nullptr, 16); };
  cache.Sweep(index(orphan));
  EXPECT_FALSE(fs::exists(orphan));
  cache.Sweep(index(kept));
  EXPECT_TRUE(fs::exists(kept));

  // The orphan was swept already, so one file is left to count.
  EXPECT_EQ(cache.Clear(), 1);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::is_directory(kept.parent_path()));
}

}  // namespace
}  // namespace lumavist::browse
