// The kernel page's two libraries (structuring elements and convolution kernels) and their
// files "morkernel.dat" and "conkernel.dat" in the per-user folder: little-endian int32
// fields, the marker -1, the entry count, then per record width, height, anchorX, anchorY,
// count, boost, the (dx, dy) pairs, the name length and UTF-16 name, and the weights.
// Older files have no marker and single-byte names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "processing/filter_kernels.h"

namespace lumavist::processing {

class FilterSettingsStore;

inline constexpr const char* kElementLibraryFile = "morkernel.dat";
inline constexpr const char* kConvolutionLibraryFile = "conkernel.dat";

using KernelList = std::vector<KERNAL>;

std::vector<std::uint8_t> EncodeKernelLibrary(const KernelList& list);
// The records of a file's bytes. A file that ends inside a record or holds an impossible
// count or length stops there: `complete` is false and the records before the fault are kept.
struct DecodedLibrary {
  KernelList records;
  bool complete = false;
};
DecodedLibrary DecodeKernelLibrary(std::span<const std::uint8_t> bytes);
// The records of a library file; nothing when it is no regular file of a library's size or
// cannot be read.
std::optional<DecodedLibrary> ReadKernelLibraryFile(const std::filesystem::path& path);

// Case-insensitive name order of the page's list box; the position a new name takes.
bool KernelNameLess(const std::u16string& a, const std::u16string& b);
std::size_t SortedPosition(const KernelList& list, const std::u16string& name);
// The first entry whose name begins with `name`, ignoring case; -1 when none.
std::int32_t FindByPrefix(const KernelList& list, const std::u16string& name);

struct KernelLibraries {
  KernelList morList;
  KernelList conList;

  // Appends the nine built-in elements and the 25 built-in kernels.
  void AddBuiltInEntries();
  // Unless "FirstOpen" reads 0 the built-in entries; otherwise the two files of `folder`
  // (a missing element file gives both built-in lists, a missing kernel file the kernels).
  void LoadLibraries(const FilterSettingsStore& store, const std::filesystem::path& folder);
  // Writes both files (a file that cannot be written is skipped). True when both were written.
  bool SaveLibraries(const std::filesystem::path& folder) const;
};

}  // namespace lumavist::processing
