// The per-user folders the program keeps its files in, after the XDG rules:
// local application data is $XDG_DATA_HOME (else ~/.local/share), the cache
// $XDG_CACHE_HOME (else ~/.cache).
#pragma once

#include <filesystem>

#include <wx/string.h>

namespace lumavist::settings {

// Empty when neither the variable nor HOME is set.
std::filesystem::path LocalAppDataFolder();
std::filesystem::path UserCacheFolder();

// <local application data>/<company>/<application>, created with its parents; empty when
// the folder cannot be told or made, or a name is not a plain folder name.
std::filesystem::path UserDataFolderPath(const wxString& company, const wxString& application);

// A plain single folder or file name: not empty, not "." or "..", no '/', '\\' or control
// characters, at most 255 bytes.
bool IsPlainName(const wxString& name);

// The per-user settings file named after the program with `extension` (".grid",
// ".magn", ...), in UserDataFolderPath; empty when that folder cannot be made.
std::filesystem::path SettingsFilePath(const wxString& company, const wxString& application,
                                       const std::filesystem::path& executable, const wxString& extension);

}  // namespace lumavist::settings
