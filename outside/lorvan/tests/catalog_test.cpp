/*
 * Checks the catalog rules on their own (printf conversions, language codes, parsing) and then the
 * public lorvan functions on catalogs written to a temporary folder. The LorvanInit tests get a
 * new folder and environment each time, but the library's state lasts for the whole process. Each
 * of them therefore calls lorvan_init before it looks anything up, and a new one has to do the
 * same to be independent of the test order.
 */
#include "catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorvan/lorvan.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace lorvan_detail;

// A temporary directory whose path is also available as the wxString lorvan_init takes.
class Folder : public testsupport::TempDir {
 public:
  Folder() : testsupport::TempDir("lorvan-test") {}
  void Write(const std::string& name, const std::string& text) const { testsupport::WriteFile(path() / name, text); }
  wxString Text() const { return wxString::FromUTF8(path().string()); }
};

TEST(LorvanCatalog, PrintfConversions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(PrintfConversions("plain"), V{});
  EXPECT_EQ(PrintfConversions("100%% done"), V{});
  EXPECT_EQ(PrintfConversions("%d %s %ls"), (V{"d", "s", "ls"}));
  // Flags, width and precision go, but '*' stays because it takes an argument of its own: "%.*s"
  // gives "*s", not "s".
  EXPECT_EQ(PrintfConversions("%-8.3lf|%*d|%.*s"), (V{"lf", "*d", "*s"}));
  EXPECT_EQ(PrintfConversions("%I64u %hs %1$s"), (V{"I64u", "hs", "1$s"}));
  EXPECT_EQ(PrintfConversions("%5"), (V{""}));  // a dangling conversion still counts
}

// Only the sequence of conversions counts. "b" has s, s against s, d and "c" has none against s,
// so both go; "d" stays because "%.1f%%" and "%.2f %%" both reduce to f.
TEST(LorvanCatalog, MismatchedFormatsFallBackToEnglish) {
  Catalog en, de;
  en.strings = {{"a", "%d of %d"}, {"b", "%s: %s"}, {"c", "Hello"}, {"d", "%.1f%%"}};
  de.strings = {{"a", "%d von %d"}, {"b", "%s: %d"}, {"c", "Hallo %s"}, {"d", "%.2f %%"}, {"e", "%n"}};
  const auto dropped = DropMismatchedFormats(de, en);
  EXPECT_EQ(std::set<std::string>(dropped.begin(), dropped.end()), (std::set<std::string>{"b", "c"}));
  EXPECT_EQ(de.strings.count("a"), 1u);
  EXPECT_EQ(de.strings.count("d"), 1u);
  EXPECT_EQ(de.strings.count("e"), 1u);  // no English text to compare with
}

// The region is dropped except for Chinese, where it selects the script: CN gives hans, TW and HK
// give hant.
TEST(LorvanCatalog, LanguageCodes) {
  EXPECT_EQ(LanguageFromLocaleName("de_DE.UTF-8"), "de");
  EXPECT_EQ(LanguageFromLocaleName("ja_JP"), "ja");
  EXPECT_EQ(LanguageFromLocaleName("pl"), "pl");
  EXPECT_EQ(LanguageFromLocaleName("zh_CN.GB2312"), "hans");
  EXPECT_EQ(LanguageFromLocaleName("zh_TW"), "hant");
  EXPECT_EQ(LanguageFromLocaleName("zh_HK"), "hant");
  EXPECT_EQ(LanguageFromLocaleName("C"), "en");
  EXPECT_EQ(LanguageFromLocaleName("POSIX"), "en");
  EXPECT_EQ(LanguageFromLocaleName("sr_RS@latin"), "sr");
  EXPECT_TRUE(IsLanguageCode("pt-BR"));
  // Codes become file names in lorvan_init, so path separators have to be refused.
  EXPECT_FALSE(IsLanguageCode("../de"));
  EXPECT_FALSE(IsLanguageCode("de/x"));
  EXPECT_FALSE(IsLanguageCode(""));
}

TEST(LorvanCatalog, ParseRejectsWhatIsNotACatalog) {
  Catalog c;
  std::string error;
  EXPECT_FALSE(ParseCatalog("", c, error));
  EXPECT_FALSE(ParseCatalog("[1,2]", c, error));
  // Valid JSON is not enough: a catalog needs a language, and the next case shows that its code
  // has to be usable.
  EXPECT_FALSE(ParseCatalog(R"({"strings": {}})", c, error));
  EXPECT_FALSE(ParseCatalog(R"({"language": {"code": "../x"}})", c, error));
  ASSERT_TRUE(ParseCatalog(R"({"language": {"code": "fr"}, "strings": {"k": "v", "n": 5},
                               "dialogs": {"IDD_X": {"caption": "Titre", "IDC_A": "A"}}})",
                           c, error));
  EXPECT_EQ(c.language.name, "fr");  // the code stands in for a missing name
  EXPECT_EQ(c.strings.size(), 1u);   // non-text values are skipped
  EXPECT_EQ(c.dialogs.at("IDD_X").at("caption"), "Titre");
}

TEST(LorvanCatalog, BuiltInEnglishIsACatalog) {
  Catalog c;
  std::string error;
  ASSERT_TRUE(ParseCatalog(BuiltinCatalog(), c, error)) << error;
  EXPECT_EQ(c.language.code, "en");
  // These keys have to be in the built-in catalog itself, since it may be the only one loaded.
  for (const char* key : {"ids_mul", "ids_zoom", "ids_ucelsius", "ids_ufahrenheit", "ids_rchar", "ids_tmchar"}) {
    EXPECT_EQ(c.strings.count(key), 1u) << key;
  }
}

// Gives each test a folder with three usable catalogs and one misnamed file, under a German
// locale.
class LorvanInit : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // The other locale variables give no language here, so this one decides: de_AT.UTF-8 becomes
    // de.
    setenv("LANG", "de_AT.UTF-8", 1);
    folder_.Write("de.json", R"({"language": {"code": "de", "name": "Deutsch", "name2": "German"},
        "strings": {"ids_zoom": "Vergrößerung", "ids_fmt": "%d Bilder", "ids_bad": "%s Bilder"},
        "menus": {"&File": "&Datei", "&Open...": "Ö&ffnen..."}})");
    folder_.Write("ja.json", R"({"language": {"code": "ja", "name": "日本語", "name2": "Japanese"}, "strings": {}})");
    folder_.Write("xx.json", R"({"language": {"code": "yy"}})");  // name and code disagree: ignored
    // Takes the place of the built-in English. Its "ids_bad" has %d where the German text has %s,
    // which makes lorvan_init drop the German one.
    folder_.Write("en.json", R"({"language": {"code": "en", "name": "English"},
        "strings": {"ids_zoom": "Zoom", "ids_fmt": "%d pictures", "ids_bad": "%d pictures"}})");
  }
  Folder folder_;
};

TEST_F(LorvanInit, AutoFollowsTheEnvironment) {
  EXPECT_TRUE(lorvan_init(folder_.Text(), "auto"));
  EXPECT_EQ(lorvan_current(), "de");
  EXPECT_EQ(lorvan_string("ids_zoom"), wxString::FromUTF8("Vergrößerung"));
  EXPECT_EQ(lorvan_string("ids_fmt"), "%d Bilder");
  EXPECT_EQ(lorvan_string("ids_bad"), "%d pictures");  // the German text would misuse the argument
  EXPECT_EQ(lorvan_string("ids_nothing_here"), "ids_nothing_here");
  EXPECT_EQ(lorvan_menutext("&Open..."), wxString::FromUTF8("Ö&ffnen..."));
  // A menu label in neither catalog comes back as it was passed.
  EXPECT_EQ(lorvan_menutext("&Help"), "&Help");

  const auto& list = lorvan_list();
  // en, de and ja; xx.json is left out because its code is yy.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].code, "en");
  EXPECT_EQ(list[1].code, "de");
  EXPECT_EQ(list[1].name2, "German");
  EXPECT_EQ(list[2].code, "ja");
}

TEST_F(LorvanInit, ExplicitAndUnknownLanguages) {
  EXPECT_TRUE(lorvan_init(folder_.Text(), "ja"));
  EXPECT_EQ(lorvan_current(), "ja");
  EXPECT_EQ(lorvan_string("ids_zoom"), "Zoom");  // English where Japanese has no text

  // A failed request does not keep the language set before: ja was current, and now it is English.
  EXPECT_FALSE(lorvan_init(folder_.Text(), "fr"));
  EXPECT_EQ(lorvan_current(), "en");
  EXPECT_FALSE(lorvan_init(folder_.Text(), "../de"));  // never a path
  EXPECT_EQ(lorvan_current(), "en");
}

TEST_F(LorvanInit, TextsHandedOutStayValidAcrossInit) {
  ASSERT_TRUE(lorvan_init(folder_.Text(), "de"));
  const wxString& zoom = lorvan_string("ids_zoom");
  const wxString& unknown = lorvan_string("ids_unknown_key");
  ASSERT_TRUE(lorvan_init(folder_.Text(), "ja"));
  // The reference points into the German catalog, which stays in memory although Japanese is now
  // current.
  EXPECT_EQ(zoom, wxString::FromUTF8("Vergrößerung"));
  EXPECT_EQ(unknown, "ids_unknown_key");
  // Compares addresses: the unknown key's text is the same stored object before and after the
  // second init, not an equal copy.
  EXPECT_EQ(&lorvan_string("ids_unknown_key"), &unknown);
}

TEST_F(LorvanInit, MissingFolderLeavesBuiltInEnglish) {
  // Returns false because "de" was asked for by name; the lookups still work.
  EXPECT_FALSE(lorvan_init("/nonexistent/lorvan", "de"));
  EXPECT_EQ(lorvan_current(), "en");
  // This text can only come from the built-in catalog, as there is no folder to read.
  EXPECT_EQ(lorvan_string("ids_mul"), wxString::FromUTF8("\xc3\x97"));
  EXPECT_EQ(lorvan_list().size(), 1u);
}

}  // namespace
