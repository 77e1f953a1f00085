/*
 * Picks the folder a file dialog opens in and stores the one last chosen. Each candidate must pass
 * the same folder test, so a deleted one falls through to the next; if none passes, the result is
 * an empty path. Open and Save use separate profile keys.
 */
#include "settings/dialog_folders.h"

#include <cstdlib>
#include <system_error>

#include "settings/auto_naming.h"

namespace lumavist::settings {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSection = "Settings";

const char* KeyOf(DialogPurpose purpose) { return purpose == DialogPurpose::kOpen ? "LastOpenFolder" : "LastSaveFolder"; }

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  // The error code keeps a failed lookup from throwing; it then counts as no folder.
  return !p.empty() && p.is_absolute() && fs::is_directory(p, ec);
}

}  // namespace

fs::path FileDialogStartFolder(const Profile* profile, DialogPurpose purpose) {
  if (profile) {
    const fs::path last(profile->GetString(kSection, KeyOf(purpose)).utf8_string());
    if (IsFolder(last)) return last;
    const fs::path quick(profile->GetString("QuickSave", "Path").Strip(wxString::both).utf8_string());
    if (IsFolder(quick)) return quick;
  }
  if (const fs::path documents = DefaultDocumentsFolder(); IsFolder(documents)) return documents;
  if (const char* home = std::getenv("HOME"); home && IsFolder(home)) return home;
  return {};
}

void RememberDialogFolder(const Profile* profile, DialogPurpose purpose, const fs::path& chosenFile) {
  // A bare file name has no parent folder, so the stored one stays.
  if (!profile || !chosenFile.has_parent_path()) return;
  const fs::path folder = chosenFile.parent_path();
  if (IsFolder(folder)) profile->WriteString(kSection, KeyOf(purpose), wxString::FromUTF8(folder.string()));
}

}  // namespace lumavist::settings
