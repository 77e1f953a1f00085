/*
 * Settles the program's names from the edition's values or the built-in ones, then starts
 * translation in the user's language. The order matters: the language is stored under a key made
 * from company and application, so ResolveAppNames must run before StartTranslation.
 */
#include "app_names.h"

#include <wx/app.h>

#include "lorvan/lorvan.h"
#include "platform/registry.h"

#ifndef LUMAVIST_BUILD_DATE
// The build may define these macros itself; the values here apply only when it does not.
#define LUMAVIST_BUILD_DATE "20240101"
#endif
#ifndef LUMAVIST_BUILD_NUMBER
#define LUMAVIST_BUILD_NUMBER 1
#endif
#ifndef LUMAVIST_VERSION_MAJOR
#define LUMAVIST_VERSION_MAJOR 1
#endif
#ifndef LUMAVIST_VERSION_MINOR
#define LUMAVIST_VERSION_MINOR 0
#endif

namespace lumavist::shell {

// Indexed by CachedText, so both lists must keep the same order. A key left out at the end would
// compile and leave a null pointer.
const std::array<const char*, kCachedTextCount> kCachedTextKeys = {
    "ids_mul",       "ids_framerate", "ids_frame",      "ids_gray",       "ids_whitebalance", "ids_blackbalance",
    "ids_exposure",  "ids_focus",     "ids_roi",        "ids_toolbargray", "ids_smin",        "ids_smax",
    "ids_mean",      "ids_sum",       "ids_savg",       "ids_sstd",       "ids_farea",        "ids_affocused",
    "ids_affocusing", "ids_afdefocus", "ids_up",        "ids_down",       "ids_tooclose",     "ids_toofar",
    "ids_selection", "ids_bpp",       "ids_zoom",       "ids_ucelsius",   "ids_ufahrenheit",
};

wxString BuiltInBuildText() { return wxString::Format("%d.%s", LUMAVIST_BUILD_NUMBER, LUMAVIST_BUILD_DATE); }

wxString BuiltInVersionText() {
  return wxString::Format("%d.%d.%s", LUMAVIST_VERSION_MAJOR, LUMAVIST_VERSION_MINOR, BuiltInBuildText());
}

std::string AppNames::ProfileKey() const {
  return "Software\\" + company.utf8_string() + "\\" + application.utf8_string() + "\\" + profileName.utf8_string();
}

// Before StartTranslation has run the pointers are null, and the shared empty text is returned.
const wxString& AppNames::Cached(CachedText text) const {
  static const wxString kEmpty;
  const wxString* p = cached[static_cast<std::size_t>(text)];
  return p ? *p : kEmpty;
}

AppNames ResolveAppNames(const EditionSettings& edition) {
  const EditionOem& oem = edition.oem;
  AppNames n;
  n.application = !oem.app.empty() ? oem.app
                  : edition.switches.ascom ? wxString(kBuiltInAstronomyName)
                                           : wxString(kBuiltInMicroscopeName);
  // The edition's version gets the build text appended: with the defaults above, "3.2" becomes
  // "3.2.1.20240101".
  n.version = !oem.ver.empty() ? oem.ver + "." + BuiltInBuildText() : BuiltInVersionText();
  n.company = !oem.company.empty() ? oem.company : wxString(kBuiltInCompanyName);
  // The reader already gave `display` the `url` when only the address was set.
  n.linkAddress = !oem.url.empty() ? oem.url : wxString(kBuiltInLinkText);
  n.linkText = !oem.display.empty() ? oem.display : wxString(kBuiltInLinkText);
  n.cameraLibrary = !oem.pelnora.empty() ? oem.pelnora : wxString(kDefaultCameraLibrary);
  n.networkLibrary = !oem.tarnelm.empty() ? oem.tarnelm : wxString(kDefaultNetworkLibrary);
  n.registryKey = n.company + "\\" + n.application;
  n.profileName = n.application;
  return n;
}

void StartTranslation(AppNames& names, const wxString& translationFolder) {
  const auto stored =
      platform::RegistryStore::GetString(platform::RegRoot::CurrentUser, names.ProfileKey() + "\\Settings", "LanguageName");
  names.languageName = stored ? wxString::FromUTF8(*stored) : wxString("auto");
  lorvan_init(translationFolder, names.languageName);
  // Keeps addresses, not copies, so the texts must stay in place as long as `names` or a copy of
  // it is used.
  for (std::size_t i = 0; i < kCachedTextCount; ++i) names.cached[i] = &lorvan_string(kCachedTextKeys[i]);
}

AppNames InitNamesAndTranslation(const EditionSettings& edition) {
  AppNames names = ResolveAppNames(edition);
  // Without an application object the names are still resolved and translation still starts.
  if (wxTheApp) {
    wxTheApp->SetAppName(names.application);
    wxTheApp->SetVendorName(names.company);
  }
  StartTranslation(names, kTranslationFolder);
  return names;
}

}  // namespace lumavist::shell
