/*
 * Turns raw start-up inputs, such as registry switches, memory size, command-line arguments and
 * the stored profile, into the values and yes/no answers a run begins with. Several functions
 * depend on their arguments alone, while CheckWindowLayout also rewrites the profile and
 * ListAppDataFiles may create its folder. AcceptsFile asks the format library first, then
 * IsVideoFile, which itself turns away what IsUrl recognises. The diagnostic level is the one
 * piece of shared state: DiagnosticLine prints nothing until SetDiagnosticLineLevel has raised it
 * above zero.
 */
#include "startup_state.h"

#include <fnmatch.h>

#include <atomic>
#include <system_error>

#include <wx/arrstr.h>
#include <wx/filename.h>

#include "platform/debug_output.h"
#include "platform/registry.h"

namespace lumavist::shell {

// The index of the name is also the index of the pointer, so `entries` must be filled in the order
// of kNetworkLibraryNames. An unknown name gives null just like an unbound one.
void* NetworkLibraryEntryPoints::Get(std::string_view name) const {
  for (std::size_t i = 0; i < kNetworkEntryPointCount; ++i) {
    if (name == kNetworkLibraryNames[i]) return entries[i];
  }
  return nullptr;
}

namespace {
std::atomic<std::uint8_t> g_diagnosticLineLevel{0};
}  // namespace

std::optional<std::uint32_t> ReadSystemSwitch(const char* name) {
  return platform::RegistryStore::GetDword(platform::RegRoot::LocalMachine, "SYSTEM", name);
}

std::uint8_t DiagnosticLevelFrom(std::optional<std::uint32_t> appLogLevel) {
  if (!appLogLevel) return 0;
  // Clamped before it is narrowed: 256 cast straight to eight bits would become 0 and switch the
  // lines off.
  return static_cast<std::uint8_t>(*appLogLevel > 2 ? 2 : *appLogLevel);
}

// The bounds are exclusive: 2047 MiB gives 512 MiB, 2048 gives 1 GiB, 8192 gives 2 GiB and 16384
// gives 4 GiB.
std::uint64_t DisplayCopyBudgetFor(std::uint64_t physicalMiB) {
  if (physicalMiB < 2048) return 0x20000000ull;
  if (physicalMiB < 8192) return 0x40000000ull;
  if (physicalMiB < 16384) return 0x80000000ull;
  return 0x100000000ull;
}

wxUniChar DecimalSeparatorFrom(const wxString& formatted) {
  if (formatted.length() >= 3 && formatted[2] == '2') return formatted[1];
  return '.';
}

std::vector<wxString> DefaultAstronomyTargets() {
  return {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
}

bool IsUrl(const wxString& argument) {
  const int colon = argument.Find("://");
  // Covers both "not found" (-1) and an empty scheme such as "://x" (0).
  if (colon <= 0) return false;
  for (int i = 0; i < colon; ++i) {
    const auto c = argument[static_cast<size_t>(i)].GetValue();
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') ||
                                                                                  c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

bool IsVideoFile(const wxString& path) {
  if (path.empty() || IsUrl(path)) return false;
  const std::string name = path.utf8_string();
  // Without FNM_PATHNAME a '*' also matches slashes, so each pattern can be tried on the whole
  // path.
  const wxArrayString patterns = wxSplit(kVideoFilePatterns, ';');
  for (const wxString& pattern : patterns)
    if (fnmatch(pattern.utf8_string().c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

bool AcceptsFile(const wxString& argument, bool astronomy, const settings::ImageFormatLibrary& formats) {
  if (argument.empty()) return false;
  if (formats.FormatForPath(argument) != 0 || IsVideoFile(argument)) return true;
  const std::string name = argument.utf8_string();
  const auto matches = [&](const char* pattern) { return fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0; };
  if (astronomy) return matches("*.ser") || matches("*.fit") || matches("*.fits");
  return matches("*.tft");
}

bool CheckWindowLayout(const settings::Profile& profile, const wxString& languageName) {
  // A profile that has no UiVersion yet reads as 0 and so counts as outdated.
  bool current = profile.GetUInt("Ui", "UiVersion", 0) == kUiVersion;
  if (profile.GetUInt("Ui", "ResetLayout", 0) == kResetLayoutMark) {
    // Cleared at once, so that one request resets the layout once and not at every start.
    profile.WriteInt("Ui", "ResetLayout", 0);
    current = false;
  }
  if (current && profile.GetString("Ui", "UiLangName") != languageName) current = false;
  if (current) {
    // Tool-bar customisation never survives a restart.
    profile.DeleteSection("Workspace\\MFCToolBarParameters");
    profile.DeleteSection("Workspace\\MFCToolBar-1");
    profile.DeleteSection("Workspace\\CommandManager");
  } else {
    profile.WriteInt("Ui", "UiVersion", kUiVersion);
    profile.WriteString("Ui", "UiLangName", languageName);
    profile.DeleteSection("Workspace");
  }
  return current;
}

bool ListAppDataFiles(std::vector<wxString>& names, const std::filesystem::path& folder, const wxString& pattern) {
  std::error_code ec;
  if (folder.empty()) return false;
  // The result is ignored because it is also false for a folder that already exists; the
  // is_directory test below decides.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  const std::string glob = pattern.utf8_string();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || file[0] == '.') continue;
    std::error_code fileEc;
    if (entry.is_directory(fileEc)) continue;
    if (fnmatch(glob.c_str(), file.c_str(), FNM_CASEFOLD) != 0) continue;
    names.push_back(wxString::FromUTF8(file));
  }
  return true;
}

void SetDiagnosticLineLevel(std::uint8_t level) { g_diagnosticLineLevel.store(level, std::memory_order_relaxed); }

void DiagnosticLine(std::uint8_t level, const wxString& text) {
  // Level 0 needs its own test, since a stored level of 0 is not below it and the line would pass.
  if (level == 0 || g_diagnosticLineLevel.load(std::memory_order_relaxed) < level) return;
  std::string line = "#:" + text.utf8_string();
  if (line.size() > 1022) {
    // Counts bytes, "#:" included. If a three-byte character fills bytes 1021 to 1023, byte 1022
    // is a continuation byte, so the cut moves back to 1021 and the whole character goes.
    std::size_t cut = 1022;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
    line.resize(cut);
  }
  line += '\n';
  platform::OutputDebugString(line);
}

}  // namespace lumavist::shell
