/*
 * Turns a source path and its two thumbnails into one file on disk and back. CacheKey converts the
 * path, MakeCacheName hashes it into a file name, and CachePath combines them with the file-system
 * check. Store encodes the set into a temporary file and renames it into place; Load compares
 * write times, then has ParseCacheFile confirm the stored path before the pixels are used.
 * PutThumb and TakeThumb share one byte layout, so a change to either needs the same change in the
 * other.
 */
#include "browse/thumb_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/md5.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::browse {

namespace fs = std::filesystem;

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kHeader = 40;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutThumb(std::vector<std::uint8_t>& out, const Thumb& t, const ThumbSet& set) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(t.width));
  Put32(out, static_cast<std::uint32_t>(t.height));
  // The planes field carries the grey flag with bit 0 set: flag 0 is written as 1 and flag 2 as 3,
  // and ParseCacheFile clears that bit again.
  Put16(out, static_cast<std::uint16_t>(set.greyFlag | 1));
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(set.imageWidth));
  Put32(out, static_cast<std::uint32_t>(set.imageHeight));
  Put32(out, static_cast<std::uint32_t>(set.bitCount));
  Put32(out, 0);
  out.insert(out.end(), t.bits.begin(), t.bits.end());
}

// One header and its block at `at`; false when either is short or the size is out of range.
bool TakeThumb(std::span<const std::uint8_t> bytes, std::size_t& at, Thumb& t, const std::uint8_t*& header) {
  // `at` never passes the end, since the caller checks the path field first and each advance below
  // follows a length check; the unsigned subtraction therefore cannot wrap.
  if (bytes.size() - at < kHeader) return false;
  header = bytes.data() + at;
  const auto w = static_cast<std::int32_t>(Get32(header + 4));
  const auto h = static_cast<std::int32_t>(Get32(header + 8));
  // Checked before the size is computed, which keeps the product small. A stored value above the
  // signed range turns negative in the cast and is refused here too.
  if (w <= 0 || h <= 0 || w > kMaxCachedThumbSide || h > kMaxCachedThumbSide) return false;
  at += kHeader;
  const std::size_t n = Thumb::Stride(w) * static_cast<std::size_t>(h);
  if (bytes.size() - at < n) return false;
  t.width = w;
  t.height = h;
  t.bits.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  return true;
}

bool ReadWhole(const fs::path& path, std::vector<std::uint8_t>& out, std::size_t limit) {
  return platform::ReadRegularFile(path, limit, out) == 0;
}

}  // namespace

// Put16 lays the units out low byte first, so the hash does not depend on the machine's byte
// order. A digest starting AB CD gives "ab/cd...", 33 characters with the slash.
std::string MakeCacheName(std::u16string_view path) {
  std::vector<std::uint8_t> units;
  units.reserve(path.size() * 2);
  for (char16_t c : path) Put16(units, static_cast<std::uint16_t>(c));
  const platform::MD5Digest d = platform::Md5Of(units);
  std::string name;
  for (std::size_t i = 0; i < d.size(); ++i) {
    name.push_back(kHex[d[i] >> 4]);
    name.push_back(kHex[d[i] & 15]);
    if (i == 0) name.push_back('/');
  }
  return name;
}

std::optional<std::u16string> CacheKey(const fs::path& source) {
  const std::string& native = source.native();
  std::u16string key = platform::Utf8ToUtf16(native);
  // Converting back must give the same bytes, otherwise two different sources could share a key.
  // The longest key is 259 units, leaving one for the terminating zero.
  if (platform::Utf16ToUtf8(key) != native || key.size() >= kCachePathUnits) return std::nullopt;
  return key;
}

std::vector<std::uint8_t> EncodeCacheFile(std::u16string_view key, const ThumbSet& set) {
  std::vector<std::uint8_t> out;
  out.reserve(kCachePathBytes + 2 * kHeader + set.large.bits.size() + set.small.bits.size());
  // The path field is zero-filled to its full 520 bytes, so the large thumbnail's header starts at
  // 520 and its pixels at 560 whatever the key's length. Longer keys would be cut, hence the limit
  // in CacheKey.
  for (std::size_t i = 0; i < kCachePathUnits; ++i) Put16(out, i < key.size() ? key[i] : 0);
  PutThumb(out, set.large, set);
  PutThumb(out, set.small, set);
  return out;
}

std::optional<ThumbSet> ParseCacheFile(std::span<const std::uint8_t> bytes, std::u16string_view key) {
  if (bytes.size() < kCachePathBytes || key.size() >= kCachePathUnits) return std::nullopt;
  // Runs one unit past the key to compare the terminator as well; without it a file for "/ab"
  // would pass as one for "/a".
  for (std::size_t i = 0; i <= key.size(); ++i) {
    const char16_t want = i < key.size() ? key[i] : u'\0';
    if (Get16(bytes.data() + 2 * i) != want) return std::nullopt;
  }
  ThumbSet set;
  std::size_t at = kCachePathBytes;
  const std::uint8_t* header = nullptr;
  const std::uint8_t* second = nullptr;
  if (!TakeThumb(bytes, at, set.large, header) || !TakeThumb(bytes, at, set.small, second)) return std::nullopt;
  // Both headers hold the same image facts, so the first one is enough.
  set.imageWidth = static_cast<std::int32_t>(Get32(header + 24));
  set.imageHeight = static_cast<std::int32_t>(Get32(header + 28));
  set.bitCount = static_cast<std::int32_t>(Get32(header + 32));
  const std::uint16_t planes = Get16(header + 12);
  set.greyFlag = planes != 1 ? static_cast<std::uint16_t>(planes & ~1u) : 0;
  return set;
}

bool IsCacheableFsType(std::int64_t fsType) {
  // Only the low 32 bits are compared, so a magic number with its top bit set still matches if it
  // arrived sign-extended.
  switch (static_cast<std::uint32_t>(fsType)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x73717368:  // squashfs
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
      return false;
    default:
      return true;
  }
}

bool IsRemovableBlockDevice(std::uint32_t major, std::uint32_t minor, const fs::path& sysfs) {
  std::error_code ec;
  std::string id = std::to_string(major);
  id.append(":").append(std::to_string(minor));
  // The entry is a symbolic link; resolving it gives the real device folder, whose parent is the
  // disk when the device is a partition.
  const fs::path device = fs::canonical(sysfs / "dev" / "block" / id, ec);
  if (ec) return false;
  // A partition has no flag of its own: its disk, the folder above, has it.
  for (const fs::path& folder : {device, device.parent_path()}) {
    // The first folder with a readable flag decides, so a whole disk is judged by its own flag and
    // the parent is not consulted.
    std::ifstream flag(folder / "removable");
    char c = 0;
    if (flag.get(c)) return c == '1';
  }
  return false;
}

bool IsOnCacheableFileSystem(const fs::path& path) {
  struct statfs fsInfo {};
  // A path that cannot be examined counts as not cacheable.
  if (statfs(path.c_str(), &fsInfo) != 0 || !IsCacheableFsType(static_cast<std::int64_t>(fsInfo.f_type))) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !IsRemovableBlockDevice(major(st.st_dev), minor(st.st_dev));
}

std::int64_t WriteTimeNs(const fs::path& path, std::error_code& ec) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    ec.assign(errno, std::generic_category());
    return 0;
  }
  ec.clear();
  // Whole seconds and the remainder in one number: 2 s and 5 ns give 2000000005. Load compares two
  // such values, one for the source and one for the cache file.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

ThumbCache::ThumbCache(fs::path folder) : folder_(std::move(folder)) {}

std::optional<fs::path> ThumbCache::CachePath(const fs::path& source) const {
  if (folder_.empty()) return std::nullopt;
  const std::optional<std::u16string> key = CacheKey(source);
  // An empty `cacheable` accepts every source that has a key. A returned path implies that
  // CacheKey succeeded, which Load and Store rely on when they dereference it.
  if (!key || (cacheable && !cacheable(source))) return std::nullopt;
  return folder_ / MakeCacheName(*key);
}

std::optional<ThumbSet> ThumbCache::Load(const fs::path& source, std::int64_t sourceWriteNs) const {
  const std::optional<fs::path> file = CachePath(source);
  if (!file) return std::nullopt;
  std::error_code ec;
  const std::int64_t cacheTime = WriteTimeNs(*file, ec);
  // With no cache file there is nothing to delete, so this leaves before the removal below.
  if (ec) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::optional<ThumbSet> set;
  // Twice the largest two thumbnails: anything longer is not one of ours.
  constexpr std::size_t limit = kCachePathBytes + 2 * (kHeader + std::size_t{3} * kMaxCachedThumbSide * (kMaxCachedThumbSide + 1));
  const std::uintmax_t size = fs::file_size(*file, ec);
  // The cache file must be strictly newer: equal times cannot tell whether the source was written
  // again afterwards.
  if (!ec && size <= limit && cacheTime > sourceWriteNs && ReadWhole(*file, bytes, limit))
    set = ParseCacheFile(bytes, *CacheKey(source));
  // One place removes files that are outdated, oversized, unreadable or rejected by the parser, so
  // that a later Store starts afresh.
  if (!set) fs::remove(*file, ec);
  return set;
}

bool ThumbCache::Store(const fs::path& source, const ThumbSet& set) const {
  // An empty thumbnail would be written with a zero side, which TakeThumb refuses on reading.
  if (set.large.empty() || set.small.empty()) return false;
  const std::optional<fs::path> file = CachePath(source);
  if (!file) return false;
  std::error_code ec;
  // True only when the folder was made just now, so the permissions of an existing one are left
  // alone.
  if (fs::create_directory(file->parent_path(), ec))
    fs::permissions(file->parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  const std::vector<std::uint8_t> bytes = EncodeCacheFile(*CacheKey(source), set);
  std::string temp = file->native();
  temp.append(".XXXXXX");
  // Fills in the X characters of `temp` and creates the file for its owner only. It sits beside
  // its target, so the rename stays within one file system.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked; the loop goes on from `done`. An early break leaves
    // `done` short, which fails the test below.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The descriptor is closed whatever happened before, and the rename runs only after a complete
  // write and a clean close. Readers thus see the old file or the whole new one, never a part.
  const bool ok = ::close(fd) == 0 && done == bytes.size() && std::rename(temp.c_str(), file->c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void ThumbCache::Forget(const fs::path& source) const {
  if (const std::optional<fs::path> file = CachePath(source)) {
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

int ThumbCache::Clear() const {
  if (folder_.empty()) return 0;
  int removed = 0;
  for (int i = 0; i < 256; ++i) {
    const char name[3] = {kHex[i >> 4], kHex[i & 15], 0};
    std::error_code ec;
    // A missing subfolder sets `ec`, so the loop is skipped and the next one is tried.
    for (fs::directory_iterator it(folder_ / name, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code rm;
      if (!it->is_directory(rm) && fs::remove(it->path(), rm)) ++removed;
    }
  }
  return removed;
}

// Handles one subfolder per call, so the work can be spread out; index 10 is folder "0a". Only the
// path field is read, and the thumbnails behind it are not checked.
int ThumbCache::Sweep(int index) const {
  if (folder_.empty() || index < 0 || index > 255) return 0;
  const char name[3] = {kHex[index >> 4], kHex[index & 15], 0};
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder_ / name, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) continue;  // unreadable: left alone
    std::vector<char> head(kCachePathBytes);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    bool keep = static_cast<std::size_t>(in.gcount()) == head.size();
    if (keep) {
      std::u16string stored;
      for (std::size_t i = 0; i < kCachePathUnits; ++i) {
        const auto u = static_cast<char16_t>(Get16(reinterpret_cast<const std::uint8_t*>(head.data()) + 2 * i));
        // The first zero ends the path; the rest of the field is padding.
        if (u == 0) break;
        stored.push_back(u);
      }
      keep = fs::exists(fs::path(platform::Utf16ToUtf8(stored)), e);
    }
    if (!keep && fs::remove(it->path(), e)) ++removed;
  }
  return removed;
}

}  // namespace lumavist::browse
