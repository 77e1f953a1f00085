/*
 * Loads the browser's sort and view settings from the profile and prepares the per-user cache
 * folder, leaving its path empty unless the folder is really there.
 */
#include "browse/browsing.h"

#include <system_error>

#include "settings/user_folders.h"

namespace lumavist::browse {

BrowserSettings BrowserInit(const settings::Profile& profile, const wxString& company) {
  BrowserSettings s;
  s.sortBy = profile.GetInt("browse", "sortby", 0);
  s.sortMode = profile.GetInt("browse", "sortmode", 0);
  s.largeMode = profile.GetInt("browse", "bLargemode", 1) != 0;
  const std::filesystem::path base = settings::UserCacheFolder();
  if (!base.empty() && settings::IsPlainName(company)) {
    const std::filesystem::path folder = base / company.utf8_string() / "cache";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This test decides, not the error from create_directories, so a folder left by an earlier run
    // counts as well.
    if (std::filesystem::is_directory(folder, ec)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   ec);
      s.cacheFolder = folder;
    }
  }
  return s;
}

}  // namespace lumavist::browse
