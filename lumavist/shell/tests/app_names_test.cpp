/*
 * Checks how an edition's settings become the application's names and how translation starts from
 * them. Edition builds the settings from an XML fragment, ResolveAppNames derives the names, and
 * StartTranslation then takes those names, settles the language and fills the cached texts. The
 * translation tests share a fixture that prepares the environment and a small German catalog in a
 * temporary folder before each test.
 */
#include "app_names.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/arrstr.h>

#include "lorvan/lorvan.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace {

using namespace lumavist::shell;
using shell_test::TempDir;

// The root tag is left open, so `xml` must finish it: "/>" alone, further attributes with a
// leading space, or ">", child elements and the closing tag. A parse error is recorded but does
// not stop the calling test.
EditionSettings Edition(const std::string& xml) {
  const std::string doc = "<lumavist version=\"2\"" + xml;
  const auto r = ParseEditionDocument(std::span(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()));
  EXPECT_TRUE(r.ok()) << r.message();
  return r.settings;
}

TEST(AppNames, BuiltInDefaults) {
  const AppNames n = ResolveAppNames(Edition("/>"));
  EXPECT_EQ(n.application, "Lumavist");
  EXPECT_EQ(n.company, kBuiltInCompanyName);
  EXPECT_EQ(n.linkAddress.length(), 23u);
  EXPECT_EQ(n.linkText, n.linkAddress);
  EXPECT_EQ(n.cameraLibrary, "pelnora.dll");
  EXPECT_EQ(n.networkLibrary, "tarnelm.dll");
  EXPECT_EQ(n.version, BuiltInVersionText());
  // Four dot-separated numbers, the last the build date.
  const wxArrayString parts = wxSplit(n.version, '.');
  // Must stop the test on failure, because parts[3] is read below.
  ASSERT_EQ(parts.size(), 4u);
  for (const auto& p : parts) EXPECT_TRUE(p.IsNumber()) << n.version;
  EXPECT_EQ(parts[3].length(), 8u);

  EXPECT_EQ(ResolveAppNames(Edition(" ascom=\"1\"/>")).application, kBuiltInAstronomyName);
}

TEST(AppNames, CompanyOnlyEditionKeepsTheProductName) {
  const AppNames n = ResolveAppNames(Edition("><oem company=\"Acme\"/></lumavist>"));
  EXPECT_EQ(n.application, "Lumavist");
  EXPECT_EQ(n.registryKey, "Acme\\Lumavist");
  EXPECT_EQ(n.profileName, "Lumavist");
  // The product name appears twice: once as the end of registryKey and once as profileName.
  EXPECT_EQ(n.ProfileKey(), "Software\\Acme\\Lumavist\\Lumavist");
}

TEST(AppNames, VersionPrefixAndLinks) {
  const AppNames n =
      ResolveAppNames(Edition("><oem ver=\"5.0\" url=\"https://acme.example\" pelnora=\"vondra\"/></lumavist>"));
  // `ver` replaces only the leading numbers; the build text is still appended after it.
  EXPECT_EQ(n.version, "5.0." + BuiltInBuildText());
  EXPECT_EQ(n.linkAddress, "https://acme.example");
  EXPECT_EQ(n.linkText, "https://acme.example");
  EXPECT_EQ(n.cameraLibrary, "vondra.dll");
}

class TranslationStart : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VONDRA_HKCU_DIR", (dir_.path() / "hkcu").c_str(), 1);
    // These two are fixed so that the language of the machine running the tests cannot decide what
    // "auto" picks.
    setenv("LANGUAGE", "", 1);
    setenv("LC_ALL", "C", 1);
    std::filesystem::create_directories(dir_.path() / "lorvan");
    shell_test::WriteFile(dir_.path() / "lorvan" / "de.json",
                          Bytes(R"({"language": {"code": "de", "name": "Deutsch"},
                                    "strings": {"ids_zoom": "Vergr\u00f6\u00dferung"}})"));
  }
  static std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  wxString Folder() const { return wxString::FromUTF8((dir_.path() / "lorvan").string()); }
  TempDir dir_;
};

TEST_F(TranslationStart, LanguageAbsentStartsWithAuto) {
  AppNames n = ResolveAppNames(Edition("><oem company=\"Acme\"/></lumavist>"));
  StartTranslation(n, Folder());
  // The name keeps the setting as chosen, while lorvan_current gives the language it was resolved
  // to.
  EXPECT_EQ(n.languageName, "auto");
  EXPECT_EQ(lorvan_current(), "en");  // the C locale is English
  EXPECT_EQ(n.Cached(CachedText::Zoom), "Zoom");
}

TEST_F(TranslationStart, StoredLanguageIsUsedAndTextsAreCached) {
  AppNames n = ResolveAppNames(Edition("><oem company=\"Acme\" app=\"Scope\"/></lumavist>"));
  // Has to be stored before StartTranslation runs. The path is the profile key for this company
  // and app, followed by "Settings".
  ASSERT_EQ(platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, "Software\\Acme\\Scope\\Scope\\Settings",
                                              "LanguageName", platform::RegValue::String("de")),
            0u);
  StartTranslation(n, Folder());
  EXPECT_EQ(n.languageName, "de");
  EXPECT_EQ(lorvan_current(), "de");
  // The literal is split because the 'e' after \x9f is a hex digit and would be read as part of
  // the escape.
  EXPECT_EQ(n.Cached(CachedText::Zoom), wxString::FromUTF8("Vergr\xc3\xb6\xc3\x9f" "erung"));
  EXPECT_EQ(n.Cached(CachedText::Exposure), "Exposure");  // English where the catalog has none

  // Every cached text is the one lorvan gives for its key, in the fixed order.
  ASSERT_EQ(kCachedTextKeys.size(), 29u);
  EXPECT_STREQ(kCachedTextKeys[0], "ids_mul");
  EXPECT_STREQ(kCachedTextKeys[28], "ids_ufahrenheit");
  for (std::size_t i = 0; i < kCachedTextCount; ++i) {
    ASSERT_NE(n.cached[i], nullptr);
    // Compares addresses, not texts: the cache must point at lorvan's own string and not at a
    // copy.
    EXPECT_EQ(n.cached[i], &lorvan_string(kCachedTextKeys[i])) << kCachedTextKeys[i];
  }
}

}  // namespace
