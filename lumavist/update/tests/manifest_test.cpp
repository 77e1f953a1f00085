/*
 * Fixes the rules for reading an update manifest and choosing a setup from it: version order,
 * version patterns, root checks, file names, digests and permitted addresses. Most tests run a
 * table of cases through one function and print the input that failed. The manifest test follows
 * the whole path, from ParseManifest through RootIsValid to SelectUpdateSetup, which combines the
 * pattern and digest rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/manifest.h"
#include "update/url_policy.h"
#include "update/version.h"

namespace lumavist::update {
namespace {

TEST(VersionLess, ComparesComponentsAsNumbersAndShorterIsOlder) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Components that are not plain numbers still need a stable answer: "4.a" and "4.0" are not less
  // than each other either way, and "4.2beta" does not count as older than "4.2".
  const Case cases[] = {
      {"4.12", "4.12.0", true},     {"4.12.0", "4.12", false},      {"4.12.3", "4.12.3", false},
      {"4.9", "4.10", true},        {"4.10", "4.9", false},         {"4.12.300.5", "4.12.301", true},
      {"4.12.301", "4.12.300.5", false}, {"", "1", true},           {"1", "", false},
      {"", "", false},              {"4.a", "4.0", false},          {"4.0", "4.a", false},
      {"4.2beta", "4.2", false},    {"4.2", "4.3rc1", true},        {"10.0", "9.99", false},
  };
  for (const Case& c : cases) EXPECT_EQ(version_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// A star stands for any run of characters, the empty one included, so "4.12.3*" matches; a
// question mark needs exactly one, so "4.12.3?" does not. "4.12" fails because a pattern is not a
// prefix, and an empty pattern does not match.
TEST(VersionPattern, MatchesTheWholeVersion) {
  struct Case {
    const char* pattern;
    bool match;
  };
  // Against the installed version 4.12.3.
  const Case cases[] = {
      {"4.11.*", false}, {"4.12.*", true}, {"4.1?.3", true},   {"4.12", false}, {"*", true},
      {"4.12.3", true},  {"4.12.3?", false}, {"*.3", true},   {"4.*2.3", true}, {"?.12.3", true},
      {"4.12.3*", true}, {"**4.12.3", true}, {"4.12.?", true}, {"5.*", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionPatternMatch(c.pattern, "4.12.3"), c.match) << c.pattern;
  // A pattern built to make a naive matcher backtrack without end still answers at once.
  std::string pattern(30, '*');
  pattern += 'b';  // appended, not concatenated: GCC 12 at -O1 warns falsely of bounds on the temporary
  EXPECT_FALSE(VersionPatternMatch(pattern, std::string(3000, 'a')));
}

// Both are 32 hex digits, one in lower case and one in upper case, so the manifest test uses
// digests of either case.
const std::string kDigestA(32, 'a');
const std::string kDigestB(32, 'B');

// For 4.12.3 the second and third children match. The last three are unusable, with a 31-character
// digest, no setup and an empty pattern; they stand after the expected choice so that wrongly
// accepting one would replace it.
TEST(Manifest, ReadsRootAndChildrenAndPicksTheLastMatchingUpdateSetup) {
  const std::string text = "<?xml version=\"1.0\"?>\n<version ver=\"4.13.0\" md5=\"" + kDigestA +
                           "\" setup=\"whole.run\">"
                           "<u ver=\"4.11.*\" md5=\"" + kDigestB + "\" setup=\"from411.run\"/>"
                           "<u ver=\"4.12.*\" md5=\"" + kDigestB + "\" setup=\"from412.run\"/>"
                           "<u ver=\"4.1?.3\" md5=\"" + kDigestA + "\" setup=\"from41x3.run\"/>"
                           "<u ver=\"4.12.3\" md5=\"" + kDigestA.substr(1) + "\" setup=\"shortdigest.run\"/>"
                           "<u ver=\"4.12.3\" md5=\"" + kDigestA + "\"/>"
                           "<u ver=\"\" md5=\"" + kDigestA + "\" setup=\"nopattern.run\"/>"
                           "</version>";
  const Manifest m = ParseManifest(text);
  ASSERT_EQ(m.status, Manifest::Status::Ok);
  EXPECT_EQ(m.root.ver, "4.13.0");
  EXPECT_EQ(m.root.setup, "whole.run");
  EXPECT_TRUE(RootIsValid(m.root));
  // Unusable children are still counted here, so they are left out when a setup is selected, not
  // while parsing.
  EXPECT_EQ(m.children.size(), 6u);

  const auto chosen = SelectUpdateSetup(m, "4.12.3");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->setup, "from41x3.run");  // later matches replace earlier ones
  EXPECT_EQ(chosen->md5, kDigestA);
  // "4.1?.3" needs a final 3, so for 4.12.7 the earlier "4.12.*" child remains the last match.
  EXPECT_EQ(SelectUpdateSetup(m, "4.12.7")->setup, "from412.run");
  EXPECT_FALSE(SelectUpdateSetup(m, "5.0"));
}

TEST(Manifest, RejectsWhatIsNotAManifest) {
  EXPECT_EQ(ParseManifest("not xml at all <").status, Manifest::Status::NotXml);
  EXPECT_EQ(ParseManifest("").status, Manifest::Status::NotXml);
  EXPECT_EQ(ParseManifest("<other ver=\"1\"/>").status, Manifest::Status::NoVersionElement);
  // Only the text before the first zero byte counts.
  const std::string with_zero = std::string("<version ver=\"2\"/>") + '\0' + "garbage<<<";
  EXPECT_EQ(ParseManifest(with_zero).status, Manifest::Status::Ok);

  // Root rules: version present and short enough for the record, 32-character digest, a setup.
  ManifestSetup root{"4.13", kDigestA, "s.run", true};
  EXPECT_TRUE(RootIsValid(root));
  // Each entry breaks one rule of the valid root above: an empty version, a digest of 31 and of 33
  // characters, no setup, and a version of 32 characters.
  for (auto broken : {ManifestSetup{"", kDigestA, "s", true}, ManifestSetup{"4.13", kDigestA.substr(1), "s", true},
                      ManifestSetup{"4.13", kDigestA + "a", "s", true}, ManifestSetup{"4.13", kDigestA, "", false},
                      ManifestSetup{std::string(32, '9'), kDigestA, "s", true}})
    EXPECT_FALSE(RootIsValid(broken)) << broken.ver << " " << broken.md5 << " " << broken.setup;
}

TEST(Manifest, DoesNotExpandExternalEntities) {
  const std::string text = "<!DOCTYPE version [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                           "<version ver=\"&x;\" md5=\"" + kDigestA + "\" setup=\"s\"/>";
  const Manifest m = ParseManifest(text);
  // The parser may refuse the document or keep the reference as written; both pass. A version
  // holding anything else, such as the content of the named file, fails.
  if (m.status == Manifest::Status::Ok) {
    EXPECT_EQ(m.root.ver, "&x;");
  }
}

// Both slash and backslash separate folders, and only the last part is kept. When that part is
// empty, "." or "..", there is no name at all, so "a/.." is refused while ".bashrc" stands.
// Control characters are refused too, and 255 characters is the longest name accepted.
TEST(SetupFileName, ReducesServerNamesToABaseNameInsideTheFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"lumavist-4.13.run", "lumavist-4.13.run"},
      {"../x.run", "x.run"},
      {"../../../../home/user/.bashrc", ".bashrc"},
      {"..\\..\\setup.exe", "setup.exe"},
      {"/etc/passwd", "passwd"},
      {"sub/dir/", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"a/..", std::nullopt},
      {"", std::nullopt},
      {"bad\nname", std::nullopt},
      {std::string("nul\0x", 5), std::nullopt},
      {std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SetupFileName(c.name), c.file) << c.name;
}

TEST(ManifestHelpers, DigestTextAndBaseAddress) {
  // Two digits make one byte, in either case: the pair "11" gives byte 1 and the final "Ff" gives
  // byte 15.
  const auto d = ParseMd5Hex("00112233445566778899AaBbCcDdEeFf");
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)[0], 0x00);
  EXPECT_EQ((*d)[1], 0x11);
  EXPECT_EQ((*d)[15], 0xFF);
  EXPECT_FALSE(ParseMd5Hex("00112233445566778899aabbccddeef"));    // 31
  EXPECT_FALSE(ParseMd5Hex("00112233445566778899aabbccddeeffa"));  // 33
  EXPECT_FALSE(ParseMd5Hex("0011223344556677889900aabbccddgg"));   // not hex

  // Keeps everything up to and including the last slash, so a file name can be appended directly;
  // text without an address gives nothing.
  EXPECT_EQ(BaseAddress("https://h.example/a/b/manifest.xml"), "https://h.example/a/b/");
  EXPECT_EQ(BaseAddress("https://h.example/"), "https://h.example/");
  EXPECT_FALSE(BaseAddress("manifest.xml"));
}

TEST(UrlPolicy, UpdatesUseHttpsAndPlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool update;
    bool web;
  };
  const Case cases[] = {
      {"https://updates.example.org/m.xml", true, true},
      {"HTTPS://UPDATES.EXAMPLE.ORG/m.xml", true, true},
      {"http://127.0.0.1:8080/m.xml", true, true},
      {"http://127.1.2.3/m.xml", true, true},
      {"http://localhost/m.xml", true, true},
      {"http://[::1]:99/m.xml", true, true},
      {"http://example.org/m.xml", false, true},
      {"http://127.0.0.1.example.org/m.xml", false, true},
      {"http://128.0.0.1/m.xml", false, true},
      {"ftp://127.0.0.1/m.xml", false, false},
      {"file:///etc/passwd", false, false},
      {"gopher://127.0.0.1/", false, false},
      {"", false, false},
      {"just text", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlAllowed(UrlPolicy::SecureUpdates, c.url), c.update) << c.url;
    EXPECT_EQ(UrlAllowed(UrlPolicy::WebOnly, c.url), c.web) << c.url;
  }
}

}  // namespace
}  // namespace lumavist::update
