// The English catalog against the program's sources: every text key the code looks up has
// an English text (a missing one would show the raw key), and the catalog is well-formed
// JSON without duplicate keys (the parser keeps the last of two, hiding the first).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/ui_text.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kSourceRoot = LUMAVIST_SOURCE_DIR;
const fs::path kEnglishCatalog = LUMAVIST_SOURCE_DIR "/res/lorvan/en.json";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The keys one source text looks up. A literal "ids_x" is a key; "ids_x%d" is a family
// whose members the code formats; "ids_x" followed by `+` is a prefix the code completes.
struct SourceKeys {
  std::set<std::string> keys;
  std::set<std::string> families;  // "ids_angle" of "ids_angle%d"
  std::set<std::string> prefixes;  // "ids_abbr" of std::string("ids_abbr") + symbol
};

void CollectKeys(const std::string& text, SourceKeys& out) {
  static const std::regex kPrefix(R"re(std::string(?:_view)?\("(ids_[a-z0-9_]+)"\)\s*\+|"(ids_[a-z0-9_]+)"\s*\+)re");
  static const std::regex kFamily(R"re("(ids_[a-z0-9_]+)%d")re");
  static const std::regex kKey(R"re("(ids_[a-z0-9_]+)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), kPrefix), end; it != end; ++it)
    out.prefixes.insert((*it)[1].matched ? (*it)[1] : (*it)[2]);
  for (std::sregex_iterator it(text.begin(), text.end(), kFamily), end; it != end; ++it) out.families.insert((*it)[1]);
  // The completed prefixes are not keys themselves.
  const std::string rest = std::regex_replace(text, kPrefix, "");
  for (std::sregex_iterator it(rest.begin(), rest.end(), kKey), end; it != end; ++it) out.keys.insert((*it)[1]);
}

// Every C++ source of the program, test folders left out (they use made-up keys).
SourceKeys ProgramKeys() {
  SourceKeys keys;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    const auto relative = fs::relative(path, kSourceRoot);
    if (std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == "tests"; })) continue;
    CollectKeys(ReadFile(path), keys);
  }
  return keys;
}

// The object keys that occur twice in one JSON object, as "outer/inner/key"; throws
// json::parse_error on text that is not JSON.
std::vector<std::string> DuplicateKeys(const std::string& text) {
  std::vector<std::set<std::string>> open;
  std::vector<std::string> path;
  std::string lastKey;
  std::vector<std::string> duplicates;
  [[maybe_unused]] const json document = json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        path.push_back(open.empty() ? std::string() : lastKey);
        open.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open.pop_back();
        path.pop_back();
        break;
      case json::parse_event_t::key:
        lastKey = parsed.get<std::string>();
        if (!open.back().insert(lastKey).second) {
          std::string where;
          for (std::size_t i = 1; i < path.size(); ++i) where += path[i] + "/";
          duplicates.push_back(where + lastKey);
        }
        break;
      default:
        break;
    }
    return true;
  });
  return duplicates;
}

json EnglishCatalog() { return json::parse(ReadFile(kEnglishCatalog)); }

// Key families the code formats with a number, and the numbers it uses.
struct Family {
  const char* prefix;
  int first, last;
};
constexpr Family kFamilies[] = {
    {"ids_angle", 0, 2},     // angle units (kAngleUnitCount)
    {"ids_anglesym", 0, 2},  // their symbols
    {"ids_decimal", 0, 6},   // decimal places offered in the options
};
// Prefixes completed at run time whose lookup may find nothing: the caller then shows
// something else (a unit's stored symbol for "ids_abbr" + symbol).
const std::set<std::string> kOptionalPrefixes = {"ids_abbr"};

TEST(CatalogKeys, ScannerReadsEveryFormOfKey) {
  struct Case {
    const char* source;
    std::set<std::string> keys, families, prefixes;
  };
  const Case cases[] = {
      {R"(ui::UiText("ids_ok");)", {"ids_ok"}, {}, {}},
      {R"(// shows "ids_filenr" when refused)", {"ids_filenr"}, {}, {}},
      {R"({30927, "ids_circle"}, {30932, "ids_arc"},)", {"ids_circle", "ids_arc"}, {}, {}},
      {R"(Format("ids_angle%d", i))", {}, {"ids_angle"}, {}},
      {R"(lookup(std::string("ids_abbr") + kSymbols[i]))", {}, {}, {"ids_abbr"}},
      {R"(std::string("ids_abbr") + s; Text("ids_abbr"))", {"ids_abbr"}, {}, {"ids_abbr"}},
      {R"(const auto k = "ids_lunit" + n;)", {}, {}, {"ids_lunit"}},
      {R"(Text("ids_abbrum") + "x")", {"ids_abbrum"}, {}, {}},
      {R"("ids_", "IDS_OK", "ids_Upper", "xids_ok")", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SourceKeys found;
    CollectKeys(c.source, found);
    EXPECT_EQ(found.keys, c.keys) << c.source;
    EXPECT_EQ(found.families, c.families) << c.source;
    EXPECT_EQ(found.prefixes, c.prefixes) << c.source;
  }
}

TEST(CatalogKeys, DuplicateCheckFindsRepeatsPerObject) {
  struct Case {
    const char* text;
    std::vector<std::string> duplicates;
  };
  const Case cases[] = {
      {R"({"strings": {"ids_a": "A", "ids_b": "B"}})", {}},
      {R"({"strings": {"ids_a": "A", "ids_a": "B"}})", {"strings/ids_a"}},
      {R"({"a": 1, "a": 2})", {"a"}},
      {R"({"strings": {"x": "1"}, "dialogs": {"D": {"x": "2", "caption": "c"}}})", {}},
      {R"({"dialogs": {"D": {"caption": "c", "caption": "d"}}, "dialogs": {}})", {"dialogs/D/caption", "dialogs"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DuplicateKeys(c.text), c.duplicates) << c.text;
  EXPECT_THROW(DuplicateKeys(R"({"strings": {"ids_a": "A",}})"), json::parse_error);
  EXPECT_THROW(DuplicateKeys(R"({"strings": {"ids_a": "A"})"), json::parse_error);
}

TEST(CatalogKeys, EnglishCatalogIsValidJsonWithoutDuplicates) {
  const std::string text = ReadFile(kEnglishCatalog);
  ASSERT_FALSE(text.empty()) << kEnglishCatalog;
  std::vector<std::string> duplicates;
  ASSERT_NO_THROW(duplicates = DuplicateKeys(text));
  EXPECT_TRUE(duplicates.empty()) << "repeated keys, first: " << duplicates.front();

  const json catalog = json::parse(text);
  ASSERT_TRUE(catalog.is_object());
  EXPECT_EQ(catalog.at("language").at("code"), "en");
  ASSERT_TRUE(catalog.at("strings").is_object());
  for (const auto& [key, value] : catalog.at("strings").items()) {
    EXPECT_TRUE(value.is_string()) << key;
    if (value.is_string()) {
      EXPECT_FALSE(value.get<std::string>().empty()) << key;
    }
  }
}

TEST(CatalogKeys, EveryKeyTheProgramUsesHasAnEnglishText) {
  const SourceKeys used = ProgramKeys();
  // The scan reaches the program: a few keys every edition shows.
  for (const char* key : {"ids_ok", "ids_cancel", "ids_savefilefail2", "ids_preferences", "ids_dlnormal"})
    EXPECT_TRUE(used.keys.contains(key)) << key;

  const json strings = EnglishCatalog().at("strings");
  std::vector<std::string> missing;
  for (const std::string& key : used.keys)
    if (!strings.contains(key)) missing.push_back(key);
  std::string list;
  for (const std::string& key : missing) list += " " + key;
  EXPECT_TRUE(missing.empty()) << missing.size() << " keys without an English text:" << list;

  // Every formatted family is known here, with all its members in the catalog.
  for (const std::string& family : used.families) {
    const auto* known = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                     [&](const Family& f) { return family == f.prefix; });
    ASSERT_NE(known, std::end(kFamilies)) << family << "%d: add the family and its numbers to kFamilies";
    for (int n = known->first; n <= known->last; ++n)
      EXPECT_TRUE(strings.contains(family + std::to_string(n))) << family << n;
  }
  for (const std::string& prefix : used.prefixes)
    EXPECT_TRUE(kOptionalPrefixes.contains(prefix)) << prefix << ": a key completed at run time is not checked";
}

// Texts that earlier sat in the code (shared controls, preferences, downloads) come from
// the catalog.
TEST(CatalogKeys, LookupsAnswerFromTheCatalog) {
  struct Case {
    const char* key;
    const char* english;
  };
  const Case cases[] = {
      {"ids_ok", "OK"},
      {"ids_panefloating", "&Floating"},
      {"ids_intminmax", "Please enter an integer between %u and %u."},
      {"ids_miscsplash", "Show the splash window at start-up"},
      {"ids_ucelsius", "\u00b0C"},
      {"ids_dlpending", "Some downloads have not finished. Close anyway?"},
      {"ids_videostartrecord", "Start Recording"},
  };
  for (const Case& c : cases) {
    const wxString english = wxString::FromUTF8(c.english);
    EXPECT_EQ(lumavist::ui::UiText(c.key), english) << c.key;
    EXPECT_EQ(lumavist::ui::TranslatedOrEmpty(c.key), english) << c.key;
  }
  // A key without a text: empty for the "empty leaves the text" rules, else the key.
  EXPECT_TRUE(lumavist::ui::TranslatedOrEmpty("ids_no_such_key").empty());
  EXPECT_EQ(lumavist::ui::UiText("ids_no_such_key"), "ids_no_such_key");
}

}  // namespace
