/*
 * Finds the per-user folders from the environment and builds settings paths below them. An empty
 * path means failure and is passed up from XdgFolder to SettingsFilePath, so callers must test for
 * it. Asking for the data folder also creates it.
 */
#include "settings/user_folders.h"

#include <cstdlib>
#include <system_error>

namespace lumavist::settings {
namespace {

std::filesystem::path XdgFolder(const char* variable, const char* homeRelative) {
  // A relative value is ignored, as the XDG rules require, and HOME is used instead.
  if (const char* dir = std::getenv(variable); dir && *dir == '/') return dir;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / homeRelative;
}

}  // namespace

std::filesystem::path LocalAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path UserCacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

bool IsPlainName(const wxString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Counts UTF-8 bytes, not characters: 128 two-byte letters are already too long.
  if (name.utf8_string().size() > 255) return false;
  for (const wxUniChar c : name) {
    const auto v = c.GetValue();
    if (v < 0x20 || v == 0x7F || v == '/' || v == '\\') return false;
  }
  return true;
}

std::filesystem::path UserDataFolderPath(const wxString& company, const wxString& application) {
  if (!IsPlainName(company) || !IsPlainName(application)) return {};
  const std::filesystem::path base = LocalAppDataFolder();
  if (base.empty()) return {};
  const std::filesystem::path folder = base / company.utf8_string() / application.utf8_string();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Decides by the result, since create_directories also returns false for a folder that already
  // exists.
  if (!std::filesystem::is_directory(folder, ec)) return {};
  return folder;
}

std::filesystem::path SettingsFilePath(const wxString& company, const wxString& application,
                                       const std::filesystem::path& executable, const wxString& extension) {
  if (!executable.has_stem()) return {};
  const std::filesystem::path folder = UserDataFolderPath(company, application);
  if (folder.empty()) return {};
  // With ".grid", an executable "viewer.bin" gives "viewer.grid".
  return folder / (executable.stem().string() + extension.utf8_string());
}

}  // namespace lumavist::settings
