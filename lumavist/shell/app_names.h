// Names, version, profile key and the start of translation: the step that ends reading
// the edition file. It fills in every name the edition file left open, fixes the version
// text, points the profile at Software\<company>\<application>\<application>, starts
// lorvan in the user's language and keeps the texts that drawing code needs constantly.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <wx/string.h>

#include "edition_file.h"

namespace lumavist::shell {

// The translated texts kept for the whole run, in this order.
enum class CachedText : std::size_t {
  Mul, FrameRate, Frame, Gray, WhiteBalance, BlackBalance, Exposure, Focus, Roi, ToolbarGray,
  SMin, SMax, Mean, Sum, SAvg, SStd, FArea, AfFocused, AfFocusing, AfDefocus,
  Up, Down, TooClose, TooFar, Selection, Bpp, Zoom, UCelsius, UFahrenheit,
  Count
};
inline constexpr std::size_t kCachedTextCount = static_cast<std::size_t>(CachedText::Count);
extern const std::array<const char*, kCachedTextCount> kCachedTextKeys;

// Built-in names, used where the edition file gives none.
inline constexpr const char* kBuiltInMicroscopeName = "Lumavist";
inline constexpr const char* kBuiltInAstronomyName = "Lumavist Astro";
inline constexpr const char* kBuiltInCompanyName = "Varnoth";
inline constexpr const char* kBuiltInLinkText = "https://www.varnoth.com";  // 23 characters
inline constexpr const char* kDefaultCameraLibrary = "pelnora.dll";
inline constexpr const char* kDefaultNetworkLibrary = "tarnelm.dll";
inline constexpr const char* kTranslationFolder = "../lorvan";

// "<build number>.<build date yyyymmdd>".
wxString BuiltInBuildText();
// "<major>.<minor>.<build number>.<build date>".
wxString BuiltInVersionText();

struct AppNames {
  wxString application;
  wxString version;
  wxString company;
  wxString linkAddress;
  wxString linkText;
  wxString cameraLibrary;
  wxString networkLibrary;
  wxString registryKey;   // "<company>\<application>"
  wxString profileName;   // the application name
  wxString languageName;  // Settings/LanguageName as read ("auto" when absent)
  std::array<const wxString*, kCachedTextCount> cached{};

  // Profile key for the registry store: Software\<company>\<application>\<application>.
  std::string ProfileKey() const;
  const wxString& Cached(CachedText text) const;
};

// Steps without side effects: names, version, libraries, registry key.
AppNames ResolveAppNames(const EditionSettings& edition);
// Reads Settings/LanguageName from the profile, starts lorvan with `translationFolder`
// (relative to the program's folder) and caches the texts.
void StartTranslation(AppNames& names, const wxString& translationFolder = kTranslationFolder);
// The whole step: ResolveAppNames, the application object's names (when one exists),
// StartTranslation.
AppNames InitNamesAndTranslation(const EditionSettings& edition);

}  // namespace lumavist::shell
