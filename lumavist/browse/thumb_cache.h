// The thumbnail disk cache: one file per source picture under <cache>/<xx>/<30 hex digits>,
// named by the MD5 of the source path's UTF-16LE units, holding the path (520 bytes) and
// both thumbnails, each behind a 40-byte bitmap header that also carries the image's size,
// bit count and grey flag. A file is trusted only when it is newer than its source and
// names it; anything else found there is deleted and made again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browse/thumb_scale.h"

namespace lumavist::browse {

inline constexpr std::size_t kCachePathUnits = 260;
inline constexpr std::size_t kCachePathBytes = kCachePathUnits * 2;
// Thumbnail sides a cache file may claim (boxes are at most a few hundred pixels).
inline constexpr std::int32_t kMaxCachedThumbSide = 4096;

// "xx/" followed by 30 lower-case hex digits: the MD5 of the units, byte 0 naming the subfolder.
std::string MakeCacheName(std::u16string_view path);
// The source path as the cache stores it: nullopt when it has no faithful UTF-16 form (not
// UTF-8) or does not fit the 260-unit field with its terminator; such files are not cached.
std::optional<std::u16string> CacheKey(const std::filesystem::path& source);

std::vector<std::uint8_t> EncodeCacheFile(std::u16string_view key, const ThumbSet& set);
// The thumbnails of a cache file that names `key`; nullopt for anything short, damaged or
// naming another path.
std::optional<ThumbSet> ParseCacheFile(std::span<const std::uint8_t> bytes, std::u16string_view key);

// File systems whose files are cached: local disks, not network, FUSE, optical or RAM ones.
bool IsCacheableFsType(std::int64_t fsType);
// Whether the block device major:minor (a disk or one of its partitions) is removable
// media, as the kernel tells under `sysfs`; unknown devices are not.
bool IsRemovableBlockDevice(std::uint32_t major, std::uint32_t minor,
                            const std::filesystem::path& sysfs = "/sys");
// A cacheable file system on a device that is not removable media.
bool IsOnCacheableFileSystem(const std::filesystem::path& path);

// Last-write time in nanoseconds since the epoch (symbolic links followed); 0 with `ec` set
// when the file cannot be examined.
std::int64_t WriteTimeNs(const std::filesystem::path& path, std::error_code& ec);

class ThumbCache {
 public:
  // `folder` exists and is the user's own (mode 0700); an empty folder caches nothing.
  explicit ThumbCache(std::filesystem::path folder);
  const std::filesystem::path& Folder() const { return folder_; }
  // Which sources are cached; the file-system rule unless replaced (tests).
  std::function<bool(const std::filesystem::path&)> cacheable = IsOnCacheableFileSystem;

  std::optional<std::filesystem::path> CachePath(const std::filesystem::path& source) const;
  // The thumbnails of `source` (last written at `sourceWriteNs`) when its cache file is
  // valid; an invalid one is deleted.
  std::optional<ThumbSet> Load(const std::filesystem::path& source, std::int64_t sourceWriteNs) const;
  // Writes the cache file (through a temporary file, owner-only) when both thumbnails exist.
  bool Store(const std::filesystem::path& source, const ThumbSet& set) const;
  void Forget(const std::filesystem::path& source) const;
  // Deletes every file of the 256 subfolders, keeping the folders; the number deleted.
  int Clear() const;
  // Deletes the files of subfolder `index` (0..255) that are short or whose source is gone.
  int Sweep(int index) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace lumavist::browse
