#include "settings/recent_files.h"

#include <filesystem>

namespace lumavist::settings {

namespace fs = std::filesystem;

namespace {

// Longest path the list keeps (the program's path buffers hold 260 characters).
constexpr std::size_t kMaxRecentPath = 259;
// Menu numbers wrap after this many.
constexpr std::int32_t kMaxMenuNumbers = 16;

// Shortens an absolute path to `cchMax` characters: the first folder, "...", and as
// many trailing levels as fit; the bare file name when even that does not fit.
wxString AbbreviateName(const wxString& full, std::size_t cchMax, bool atLeastName) {
  const std::size_t slash = full.find_last_of('/');
  const std::size_t nameStart = slash == wxString::npos ? 0 : slash + 1;
  const wxString fileName = full.Mid(nameStart);
  if (cchMax >= full.length()) return full;
  if (cchMax < fileName.length()) return atLeastName ? fileName : wxString();
  if (slash == wxString::npos || full[0] != '/') return fileName;

  // "/first" is the fixed head; a file directly under the root has none.
  std::size_t cur = 0;
  if (nameStart > 1) cur = full.find('/', 1);
  const std::size_t headLength = cur;
  if (cchMax < headLength + 5 + fileName.length()) return fileName;
  while (headLength + 4 + (full.length() - cur) > cchMax) cur = full.find('/', cur + 1);
  return full.Left(headLength) + "/..." + full.Mid(cur);
}

}  // namespace

RecentFileList::RecentFileList(const Profile& profile) : RecentFileList(profile, Options{}) {}

RecentFileList::RecentFileList(const Profile& profile, Options options)
    : profile_(profile),
      options_(std::move(options)),
      names_(options_.size),
      maxCount_(static_cast<std::int32_t>(options_.size)) {}

wxString RecentFileList::EntryKey(std::size_t index) const {
  return wxString::Format(options_.entryFormat, static_cast<int>(index + 1));
}

void RecentFileList::ReadList() {
  for (std::size_t i = 0; i < names_.size(); ++i) names_[i] = profile_.GetString(options_.section, EntryKey(i));
}

void RecentFileList::WriteList() const {
  profile_.DeleteSection(options_.section);
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!names_[i].empty()) profile_.WriteString(options_.section, EntryKey(i), names_[i]);
}

void RecentFileList::SetMaxCount(std::int32_t count) {
  // A negative count (an unsigned setting above 2^31) trims everything, never before the list.
  const std::size_t from = count < 0 ? 0 : static_cast<std::size_t>(count);
  // An entry empty here and in the profile is left as it is: each write rewrites the
  // settings file, and the start of a fresh profile came here with every entry empty.
  for (std::size_t i = from; i < names_.size(); ++i) {
    if (names_[i].empty() && profile_.GetString(options_.section, EntryKey(i)).empty()) continue;
    names_[i].clear();
    profile_.WriteString(options_.section, EntryKey(i), wxString());
  }
  maxCount_ = count;
}

bool RecentFileList::Add(const wxString& path) {
  if (maxCount_ <= 0) return true;
  if (path.empty() || path.length() > kMaxRecentPath) return false;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path.utf8_string()), ec).lexically_normal();
  if (ec) return false;
  const wxString full = wxString::FromUTF8(absolute.string());
  if (full.length() > kMaxRecentPath) return false;

  std::size_t i = 0;
  while (i + 1 < names_.size() && names_[i] != full) ++i;
  for (; i > 0; --i) names_[i] = names_[i - 1];
  if (!names_.empty()) names_[0] = full;

  if (static_cast<std::size_t>(maxCount_) < names_.size()) SetMaxCount(maxCount_);
  return true;
}

void RecentFileList::Remove(std::size_t index) {
  if (index >= names_.size()) return;
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(index));
  names_.emplace_back();
}

bool RecentFileList::GetDisplayName(wxString& out, std::size_t index, const wxString& currentDir,
                                    bool atLeastName) const {
  if (index >= names_.size() || names_[index].empty()) return false;
  const wxString& full = names_[index];
  const std::size_t slash = full.find_last_of('/');
  const std::size_t dirLength = slash == wxString::npos ? 0 : slash + 1;
  wxString dir = currentDir;
  if (!dir.EndsWith("/")) dir += "/";
  if (dirLength == dir.length() && full.Left(dirLength) == dir) {
    out = full.Mid(dirLength);
  } else {
    out = AbbreviateName(full, options_.maxDisplayLength, atLeastName);
  }
  return !out.empty();
}

wxString RecentFileMenuText(std::int32_t number, const wxString& displayName) {
  wxString name = displayName;
  name.Replace("&", "&&");
  wxString prefix;
  if (number > 10) prefix = wxString::Format("%d ", number);
  else if (number == 10) prefix = "1&0 ";
  else prefix = wxString::Format("&%d ", number);
  return prefix + name;
}

void RecentFileList::UpdateMenu(RecentFileMenuUpdate& update) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  UpdateMenu(update, ec ? wxString() : wxString::FromUTF8(cwd.string()));
}

void RecentFileList::UpdateMenu(RecentFileMenuUpdate& update, const wxString& currentDir) {
  RecentFileMenu* target = update.subMenu ? update.subMenu : update.menu;
  if (placeholder_.empty() && target) {
    if (const auto label = target->Label(update.id)) placeholder_ = *label;
  }
  if (names_.empty() || names_[0].empty()) {
    // Items of an earlier, longer list would still offer files that are gone from it.
    if (target)
      for (std::size_t i = 1; i < names_.size(); ++i) target->Remove(update.id + static_cast<std::int32_t>(i));
    if (update.menu) {
      if (!placeholder_.empty()) update.menu->SetLabel(update.id, placeholder_);
      update.menu->Enable(update.id, false);
    }
    return;
  }
  if (!target) return;

  for (std::size_t i = 0; i < names_.size(); ++i) target->Remove(update.id + static_cast<std::int32_t>(i));
  if (currentDir.empty()) return;

  for (std::size_t i = 0; i < names_.size(); ++i) {
    wxString name;
    if (!GetDisplayName(name, i, currentDir)) break;
    const std::int32_t number = ((static_cast<std::int32_t>(i) + options_.start) % kMaxMenuNumbers) + 1;
    target->Insert(update.index++, update.id++, RecentFileMenuText(number, name));
  }
  update.enableChanged = true;
}

void SetMaxRecentFiles(RecentFileList& list, const Profile& profile, std::uint32_t count) {
  profile.WriteInt("Settings", "MaxRecentFiles", count);
  const auto asInt = static_cast<std::int32_t>(count);
  if (asInt != list.GetMaxCount()) list.SetMaxCount(asInt);
}

std::int32_t GetMaxRecentFiles(const RecentFileList& list) { return list.GetMaxCount(); }

void ApplyClearRecentFiles(RecentFileList& list, const Profile& profile) {
  if (profile.GetUInt("Settings", "ClearRecentFiles", 0) != 0) list.SetMaxCount(0);
}

}  // namespace lumavist::settings
