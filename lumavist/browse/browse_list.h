// The browse list: one entry per picture of the shown folder (symbolic links to pictures
// play the part of shortcuts), the sort orders, the periodic change check and the texts of
// the status panes. Plain data owned by the window's thread; the thumbnail pool works on
// copies of the paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "browse/thumb_scale.h"

namespace lumavist::browse {

inline constexpr std::uint32_t kEntrySelected = 1;
inline constexpr std::uint32_t kEntryDone = 2;
// Done, its pixels dropped to bound memory: shown again, it is read back (thumb_memory.h).
inline constexpr std::uint32_t kEntryEvicted = 4;

enum class SortKey : std::int32_t { Name = 0, Type = 1, Size = 2, Width = 3, Height = 4 };

struct BrowseEntry {
  std::filesystem::path path;    // folder joined with the name as the listing spells it
  std::filesystem::path target;  // a symbolic link's picture; empty for an ordinary file
  ThumbSet thumbs;
  std::uint32_t flags = 0;
  std::int64_t writeNs = 0;      // source write time when its thumbnails were looked for; 0 until then
  std::uint32_t selectOrder = 0;
  std::uint64_t serial = 0;      // names the entry to the thumbnail pool

  const std::filesystem::path& Source() const { return target.empty() ? path : target; }
  bool Selected() const { return (flags & kEntrySelected) != 0; }
  bool Done() const { return (flags & kEntryDone) != 0; }
  bool Evicted() const { return (flags & kEntryEvicted) != 0; }
  // Drops the thumbnails so the next pass makes them again.
  void ResetThumbnails();
};

// Whether a file name's extension (after the last ".", without it) is a picture the program reads.
using AcceptExtension = std::function<bool(std::string_view extension)>;
// The extension's index in the image library's table, -1 when not listed.
using TypeRank = std::function<int(std::string_view extension)>;

std::string ExtensionOf(const std::filesystem::path& path);

// The entries of `folder` in listing order; directories, unreadable names and link loops are
// skipped. An unreadable folder gives no entries and sets `ec`.
std::vector<BrowseEntry> ScanFolder(const std::filesystem::path& folder, const AcceptExtension& accept,
                                    std::error_code& ec);
// Appends entries for listed files not yet in `entries`; whether any was added.
bool ScanFolderForNewFiles(std::vector<BrowseEntry>& entries, const std::filesystem::path& folder,
                           const AcceptExtension& accept);

enum class EntryChange { Unchanged = 0, Gone = 1, Changed = 2 };
// Compares the files with what the entry saw; a changed entry has its thumbnails reset.
EntryChange CheckEntryChanged(BrowseEntry& entry);

// Whether a goes before b for the key and order (1 descending: the exact reverse).
bool EntryBefore(const BrowseEntry& a, const BrowseEntry& b, SortKey key, int order, const TypeRank& rank);
// Sorts in place; whether the order changed.
bool SortEntries(std::vector<BrowseEntry>& entries, SortKey key, int order, const TypeRank& rank);

// The refresh timer's period for n entries: 2,000 ms plus 1,000 per full thousand, at most 4,000.
int RefreshPeriodMs(std::size_t n);

// Status texts: the selected entry's name (a link followed by " --> " and its target), the
// "position/count" or "selected, count" text, and the common size of the selection.
std::string NameText(const std::vector<BrowseEntry>& entries);
std::string CountText(const std::vector<BrowseEntry>& entries);
std::string SizeText(const std::vector<BrowseEntry>& entries, std::string_view mulText);

// Selection with numbering: newly selected entries get the next number of `counter`.
void SetSelected(BrowseEntry& entry, bool selected, std::uint32_t& counter);

// A picture for the colour composite: its file (a link's picture) and its selection number.
struct CompositeFile {
  std::filesystem::path path;
  std::uint32_t selectOrder = 0;
  friend bool operator==(const CompositeFile&, const CompositeFile&) = default;
};
// Whether the selection can make a colour composite: one or more selected, each read already,
// all of one size, each 24, 30, 33, 36, 42 or 48 bits or grey of 8 bits or less.
bool CompositeSelectionReady(const std::vector<BrowseEntry>& entries);
// The selected pictures in display order; none when the selection is not ready.
std::vector<CompositeFile> CompositeFiles(const std::vector<BrowseEntry>& entries);

}  // namespace lumavist::browse
