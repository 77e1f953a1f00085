/*
 * Turns a folder into a list of picture entries, keeps that list current, sorts it, and derives
 * the status texts and the composite input from the selection. A scan creates entries with a fresh
 * serial and no picture data; sizes, depth and the done flag are read from the entry's thumbs and
 * flags, which are filled elsewhere. For later updates ScanFolderForNewFiles only appends, while
 * CheckEntryChanged reports on one known entry and leaves removing it to the caller. Only the
 * serial counter is atomic; the entry lists have no locking here.
 */
#include "browse/browse_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "browse/thumb_cache.h"

namespace lumavist::browse {

namespace fs = std::filesystem;

// The selection flag is kept, so a changed file stays selected. With the done flag gone, SizeText
// shows "Waiting..." for it and a composite has to wait.
void BrowseEntry::ResetThumbnails() {
  thumbs = ThumbSet{};
  flags &= ~(kEntryDone | kEntryEvicted);
}

// Takes what follows the last dot, without the dot and with its case kept: "a.tar.gz" gives "gz"
// and "a." gives an empty string. Unlike std::filesystem's extension(), ".png" gives "png".
std::string ExtensionOf(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

namespace {

// A listed directory entry: an ordinary picture, or a link whose resolved picture is one.
bool MakeEntry(const fs::directory_entry& item, const AcceptExtension& accept, BrowseEntry& out) {
  std::error_code ec;
  const fs::path& p = item.path();
  // Links must be tested first, because is_regular_file follows them. The target's extension
  // decides, not the link's: a link "x" to "a.jpg" is judged as "jpg", and a link "a.jpg" to
  // "notes" is refused.
  if (item.is_symlink(ec)) {
    const fs::path target = fs::canonical(p, ec);  // loops and dangling links fail here
    if (ec || !fs::is_regular_file(target, ec) || ExtensionOf(target).empty() || !accept(ExtensionOf(target)))
      return false;
    out = BrowseEntry{};
    out.path = p;
    out.target = target;
    return true;
  }
  if (!item.is_regular_file(ec)) return false;
  const std::string ext = ExtensionOf(p);
  if (ext.empty() || !accept(ext)) return false;
  out = BrowseEntry{};
  out.path = p;
  return true;
}

// Numbers start at 1 and are not reused in this process, so they identify an entry across folders
// and after its position has changed.
std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

// Hands the entries over in directory order, which is unspecified. An error ends the walk with the
// entries so far already delivered, and a folder that may not be read counts as empty, without an
// error.
template <typename Fn>
void ForEachListed(const fs::path& folder, const AcceptExtension& accept, std::error_code& ec, Fn fn) {
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    BrowseEntry e;
    if (MakeEntry(*it, accept, e)) {
      e.serial = NextSerial();
      fn(std::move(e));
    }
  }
}

}  // namespace

// After an error the result holds what was read up to then, so the caller has to look at `ec` to
// tell a short list from a full one.
std::vector<BrowseEntry> ScanFolder(const fs::path& folder, const AcceptExtension& accept, std::error_code& ec) {
  std::vector<BrowseEntry> entries;
  ForEachListed(folder, accept, ec, [&](BrowseEntry&& e) { entries.push_back(std::move(e)); });
  return entries;
}

// Compares bare file names, so the entries must all belong to `folder`. New ones go to the end
// unsorted, and a read error merely means that fewer are found.
bool ScanFolderForNewFiles(std::vector<BrowseEntry>& entries, const fs::path& folder, const AcceptExtension& accept) {
  std::set<std::string> names;
  for (const BrowseEntry& e : entries) names.insert(e.path.filename().native());
  bool added = false;
  std::error_code ec;
  ForEachListed(folder, accept, ec, [&](BrowseEntry&& e) {
    if (names.count(e.path.filename().native())) return;
    entries.push_back(std::move(e));
    added = true;
  });
  return added;
}

EntryChange CheckEntryChanged(BrowseEntry& entry) {
  // No write time has been recorded yet, so there is nothing to compare with.
  if (entry.writeNs == 0) return EntryChange::Unchanged;
  std::error_code ec;
  if (!entry.target.empty()) {
    struct stat st {};
    // Only a missing link counts as gone; other failures, such as a denied folder, keep the entry.
    if (::lstat(entry.path.c_str(), &st) != 0) return errno == ENOENT ? EntryChange::Gone : EntryChange::Unchanged;
    // The link still exists here, so a failure means that its target can't be resolved. A link
    // that now leads elsewhere is a change whatever the write times say.
    const fs::path target = fs::canonical(entry.path, ec);
    if (ec) return EntryChange::Gone;
    if (target != entry.target) {
      entry.target = target;
      entry.ResetThumbnails();
      return EntryChange::Changed;
    }
  }
  const std::int64_t now = WriteTimeNs(entry.Source(), ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? EntryChange::Gone : EntryChange::Unchanged;
  // Tests for a different time, not a later one, so an older file copied over this one is noticed
  // too. The recorded time is not updated here.
  if (now == entry.writeNs) return EntryChange::Unchanged;
  entry.ResetThumbnails();
  return EntryChange::Changed;
}

bool EntryBefore(const BrowseEntry& a, const BrowseEntry& b, SortKey key, int order, const TypeRank& rank) {
  // Swapping the arguments reverses the name tie-break as well and keeps the strict ordering
  // std::stable_sort needs; negating the result would call equal entries "before" each other.
  if (order == 1) return EntryBefore(b, a, key, 0, rank);
  const ThumbSet& x = a.thumbs;
  const ThumbSet& y = b.thumbs;
  switch (key) {
    case SortKey::Type: {
      const std::string ea = ExtensionOf(a.Source()), eb = ExtensionOf(b.Source());
      // Entries without an extension, or all of them when no rank function is given, get -1 and so
      // come before those ranked 0 or higher.
      const int ra = ea.empty() || !rank ? -1 : rank(ea);
      const int rb = eb.empty() || !rank ? -1 : rank(eb);
      if (ra != rb) return ra < rb;
      break;
    }
    case SortKey::Size: {
      // The pixel count in 32 bits, as the list has always compared it.
      const auto pa = static_cast<std::int32_t>(static_cast<std::uint32_t>(x.imageWidth) * static_cast<std::uint32_t>(x.imageHeight));
      // The unsigned product wraps without undefined behaviour. 50000 x 50000 = 2,500,000,000
      // becomes -1,794,967,296 and sorts before small pictures.
      const auto pb = static_cast<std::int32_t>(static_cast<std::uint32_t>(y.imageWidth) * static_cast<std::uint32_t>(y.imageHeight));
      if (pa != pb) return pa < pb;
      // With equal pixel counts the narrower picture comes first: 100 x 200 before 200 x 100.
      if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
      break;
    }
    case SortKey::Width:
      if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
      if (x.imageHeight != y.imageHeight) return x.imageHeight < y.imageHeight;
      break;
    case SortKey::Height:
      if (x.imageHeight != y.imageHeight) return x.imageHeight < y.imageHeight;
      if (x.imageWidth != y.imageWidth) return x.imageWidth < y.imageWidth;
      break;
    case SortKey::Name:
      break;
  }
  // Byte order of the names: "Z" before "a".
  return a.path.native() < b.path.native();
}

// Returns whether any entry moved, found by comparing the serials at each position before and
// after.
bool SortEntries(std::vector<BrowseEntry>& entries, SortKey key, int order, const TypeRank& rank) {
  std::vector<std::uint64_t> before;
  before.reserve(entries.size());
  for (const BrowseEntry& e : entries) before.push_back(e.serial);
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const BrowseEntry& a, const BrowseEntry& b) { return EntryBefore(a, b, key, order, rank); });
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].serial != before[i]) return true;
  return false;
}

// Adds a second for each full thousand entries, up to a limit: 999 give 2000 ms, 1000 give 3000
// ms, 2000 or more give 4000 ms.
int RefreshPeriodMs(std::size_t n) { return static_cast<int>(std::min<std::size_t>(2000 + 1000 * (n / 1000), 4000)); }

// Empty unless exactly one entry is selected. A link reads "a.jpg --> b.jpg" when its target is in
// the same folder, otherwise with the target's full path.
std::string NameText(const std::vector<BrowseEntry>& entries) {
  const BrowseEntry* one = nullptr;
  for (const BrowseEntry& e : entries) {
    if (!e.Selected()) continue;
    if (one) return {};
    one = &e;
  }
  if (!one) return {};
  std::string text = one->path.filename().string();
  if (!one->target.empty()) {
    text.append(" --> ");
    text.append(one->target.parent_path() == one->path.parent_path() ? one->target.filename().string()
                                                                     : one->target.string());
  }
  return text;
}

// A single selection shows its 1-based position, as in "3/120"; none or several show how many, as
// in "0, 120" or "4, 120".
std::string CountText(const std::vector<BrowseEntry>& entries) {
  std::size_t selected = 0, position = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Selected() && ++selected == 1) position = i + 1;
  std::string text = std::to_string(selected == 1 ? position : selected);
  text.append(selected == 1 ? "/" : ", ");
  text.append(std::to_string(entries.size()));
  return text;
}

// Gives the size shared by the selected entries. The list is read in order and the first obstacle
// decides: an unfinished entry gives "Waiting...", a differing size an empty text.
std::string SizeText(const std::vector<BrowseEntry>& entries, std::string_view mulText) {
  const BrowseEntry* first = nullptr;
  for (const BrowseEntry& e : entries) {
    if (!e.Selected()) continue;
    if (!e.Done()) return "Waiting...";
    if (!first) first = &e;
    else if (e.thumbs.imageWidth != first->thumbs.imageWidth || e.thumbs.imageHeight != first->thumbs.imageHeight)
      return {};
  }
  if (!first) return {};
  std::string text = std::to_string(first->thumbs.imageWidth);
  text.push_back(' ');
  text.append(mulText);
  text.push_back(' ');
  text.append(std::to_string(first->thumbs.imageHeight));
  return text;
}

// Selecting an already selected entry keeps its number. With A = 1 and B = 2, deselecting A and
// selecting it again makes it 3, so it then follows B.
void SetSelected(BrowseEntry& entry, bool selected, std::uint32_t& counter) {
  if (selected && !entry.Selected()) {
    entry.flags |= kEntrySelected;
    entry.selectOrder = ++counter;
  } else if (!selected) {
    entry.flags &= ~kEntrySelected;
  }
}

bool CompositeSelectionReady(const std::vector<BrowseEntry>& entries) {
  const BrowseEntry* first = nullptr;
  for (const BrowseEntry& e : entries) {
    if (!e.Selected()) continue;
    if (!e.Done()) return false;
    const std::int32_t bits = e.thumbs.bitCount;
    // These depths pass as they are, while 8 bits or fewer need the grey flag; 16 or 32 bits are
    // refused.
    const bool deep = bits == 24 || bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48;
    if (!deep && !(bits <= 8 && e.thumbs.greyFlag != 0)) return false;
    if (!first) first = &e;
    else if (e.thumbs.imageWidth != first->thumbs.imageWidth || e.thumbs.imageHeight != first->thumbs.imageHeight)
      return false;
  }
  // An empty selection is not ready.
  return first != nullptr;
}

// The files come in list order; selectOrder goes along so that the order of selection is not lost.
std::vector<CompositeFile> CompositeFiles(const std::vector<BrowseEntry>& entries) {
  std::vector<CompositeFile> files;
  if (!CompositeSelectionReady(entries)) return files;
  for (const BrowseEntry& e : entries)
    if (e.Selected()) files.push_back({e.Source(), e.selectOrder});
  return files;
}

}  // namespace lumavist::browse
