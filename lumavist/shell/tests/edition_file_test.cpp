/*
 * Checks the edition file in two stages: finding, reading and decoding the signed bytes, and
 * turning the XML inside them into settings. Parse and ParseOk hand plain XML directly to the
 * document parser, while DecodeSigned and the file tests sign it with the test key first, so a
 * failure points at one stage. Many tests are tables of a spelling and its expected value, with
 * the case printed on failure. The last test switches to the program's own key and the shipped
 * files.
 */
#include "edition_file.h"

#include <gtest/gtest.h>

#include <random>
#include <fstream>
#include <iterator>
#include <sstream>

#include "program_files.h"
#include "temp_dir.h"
#include "test_key.h"

namespace {

using namespace lumavist::shell;
using shell_test::SignWithTestKey;
using shell_test::TempDir;
using shell_test::TestKeyRecord;
using shell_test::WriteFile;

// The span only views the string's bytes, without a terminator, so the text must stay alive during
// the call.
EditionResult Parse(const std::string& xml) {
  return ParseEditionDocument(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
}

// A parse fault is recorded together with its XML, but the settings are still returned, so a table
// loop carries on with its other cases.
EditionSettings ParseOk(const std::string& xml) {
  const EditionResult r = Parse(xml);
  EXPECT_TRUE(r.ok()) << r.message() << "\n" << xml;
  return r.settings;
}

// Covers signing, decoding and parsing without touching the disk.
EditionResult DecodeSigned(const std::string& xml) { return DecodeEditionFile(SignWithTestKey(xml), TestKeyRecord()); }

// ---- Finding and reading the file ----

TEST(EditionFile, FaultMessagesAreExact) {
  // The comparison is case-sensitive, and it matters here: this text and the one for Missing
  // differ only in their first letter.
  EXPECT_STREQ(EditionFaultMessage(EditionFault::ProgramNameUnknown), "the exml file is missing.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::Missing), "The exml file is missing.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::Corrupted), "The exml file is corrupted.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::ReadFailed), "Failed to read the exml file.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::NoDocument),
               "Cannot parse the exml file. MSXML 3.0 or above is required, you can download it from Microsoft "
               "website.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::LoadFailed), "Failed to parse the exml file, loadXML error.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::BadSyntax), "Bad syntax in the exml file.");
  EXPECT_STREQ(EditionFaultMessage(EditionFault::BadVersion), "Bad version of the exml file.");
  EXPECT_EQ(kEditionFaultExitCode, 0);
}

// The cases follow the order in which a file can fail. Bytes that do not decode are Corrupted,
// decoded text that is not well-formed XML is LoadFailed, a wrong root element is BadSyntax, and
// only then does the version count. The version is compared as text, so "2.0" is refused although
// it equals 2 as a number.
TEST(EditionFile, FileFaults) {
  TempDir dir;
  const auto exe = dir.path() / "app" / "bin" / "lumavist";
  const auto beside = dir.path() / "app" / "bin" / "lumavist.exml";
  // Exactly 1 MiB of noise from a fixed seed, so the same bytes are tried on each run.
  std::vector<std::uint8_t> random(1048576);
  std::mt19937 rng(5);
  for (auto& b : random) b = std::uint8_t(rng());

  const std::string good = "<lumavist version=\"2\"/>";
  const std::vector<std::uint8_t> goodSigned = SignWithTestKey(good);
  const std::string emptyBlockHex = test_edition_key::kBlockCases[5].blockHex;  // decodes to no bytes
  // Ties the index 5 to the case it is meant to be. If the table is reordered, the test stops here
  // and does not quietly use another block.
  ASSERT_STREQ(test_edition_key::kBlockCases[5].name, "SeparatorLastYieldsNothing");

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    EditionFault fault;
  } cases[] = {
      {"empty file", {}, EditionFault::Corrupted},
      {"129 bytes", std::vector<std::uint8_t>(129, 1), EditionFault::Corrupted},
      {"one byte short", std::vector<std::uint8_t>(goodSigned.begin(), goodSigned.end() - 1), EditionFault::Corrupted},
      {"1 MiB of noise", random, EditionFault::Corrupted},
      {"1 MiB + 1", std::vector<std::uint8_t>(1048577, 0), EditionFault::Corrupted},
      {"no plain text", shell_test::Bytes(emptyBlockHex), EditionFault::Corrupted},
      {"not XML", SignWithTestKey("this is not xml"), EditionFault::LoadFailed},
      {"truncated XML", SignWithTestKey("<lumavist version=\"2\">"), EditionFault::LoadFailed},
      {"two roots", SignWithTestKey("<lumavist version=\"2\"/><lumavist version=\"2\"/>"), EditionFault::LoadFailed},
      {"other root", SignWithTestKey("<lumavista version=\"2\"/>"), EditionFault::BadSyntax},
      {"root differs in case", SignWithTestKey("<Lumavist version=\"2\"/>"), EditionFault::BadSyntax},
      {"no version", SignWithTestKey("<lumavist/>"), EditionFault::BadVersion},
      {"version 3", SignWithTestKey("<lumavist version=\"3\"/>"), EditionFault::BadVersion},
      {"version 2.0", SignWithTestKey("<lumavist version=\"2.0\"/>"), EditionFault::BadVersion},
      {"good", goodSigned, EditionFault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so no case sees the bytes of an earlier one.
    WriteFile(beside, c.bytes);
    const EditionResult r = ReadEditionFile(exe, TestKeyRecord());
    EXPECT_EQ(r.fault, c.fault) << r.message();
  }

  // The loop leaves its last, good file behind; it has to go before Missing can be seen.
  std::filesystem::remove(beside);
  EXPECT_EQ(ReadEditionFile(exe, TestKeyRecord()).fault, EditionFault::Missing);
  // An empty program path is a different fault from a missing file, because there is no folder to
  // search at all.
  EXPECT_EQ(ReadEditionFile(std::filesystem::path(), TestKeyRecord()).fault, EditionFault::ProgramNameUnknown);
  // The file must be signed with the key the program holds.
  WriteFile(beside, SignWithTestKey(good));
  // With no key argument the program's own record applies. The same bytes were accepted under the
  // test key in the loop, so only the key makes the difference.
  EXPECT_EQ(ReadEditionFile(exe).fault, EditionFault::Corrupted);
}

// The caller announces the full size but the stream ends ten bytes early, which must be told apart
// from damage. In the "one byte short" case above, the measured size is itself the shorter one, so
// the read succeeds and decoding fails.
TEST(EditionFile, ShortReadIsItsOwnFault) {
  const auto signedBytes = SignWithTestKey("<lumavist version=\"2\"/>");
  std::istringstream in(std::string(signedBytes.begin(), signedBytes.end() - 10));
  EXPECT_EQ(ReadEditionStream(in, signedBytes.size(), TestKeyRecord()).fault, EditionFault::ReadFailed);
}

// `ascom` serves as a marker for which file was read. At first only the program folder has one,
// with the switch off; once the parent folder has one with the switch on, both exist and the
// parent's must be used.
TEST(EditionFile, ParentFolderWinsOverProgramFolder) {
  TempDir dir;
  const auto exe = dir.path() / "app" / "bin" / "lumavist";
  WriteFile(dir.path() / "app" / "bin" / "lumavist.exml", SignWithTestKey("<lumavist version=\"2\"/>"));
  EXPECT_FALSE(ReadEditionFile(exe, TestKeyRecord()).settings.switches.ascom);
  WriteFile(dir.path() / "app" / "lumavist.exml", SignWithTestKey("<lumavist version=\"2\" ascom=\"1\"/>"));
  EXPECT_TRUE(ReadEditionFile(exe, TestKeyRecord()).settings.switches.ascom);

  std::filesystem::path path;
  EXPECT_TRUE(GetProgramFilePath(path, ".exml", exe));
  EXPECT_EQ(path, dir.path() / "app" / "lumavist.exml");
  // False means that neither folder has the file. The path is set all the same, to the place in
  // the program folder.
  EXPECT_FALSE(GetProgramFilePath(path, ".dis", exe));
  EXPECT_EQ(path, dir.path() / "app" / "bin" / "lumavist.dis");
  // An extension of the program's own name is replaced.
  EXPECT_FALSE(GetProgramFilePath(path, ".dis", dir.path() / "bin" / "lumavist.bin"));
  // The result is "lumavist.dis" and not "lumavist.bin.dis".
  EXPECT_EQ(path.filename(), "lumavist.dis");
}

TEST(EditionFile, FaultEndsTheProgramWithExitCodeZero) {
  // The statement runs in a child process, so neither the exit nor the replaced message box
  // reaches the other tests. The box text goes to stderr, where the pattern looks for it; the
  // brackets are escaped because they are special in a regular expression.
  EXPECT_EXIT(
      {
        SetFatalMessageBox([](const wxString& text) { fprintf(stderr, "BOX[%s]", text.utf8_str().data()); });
        EndWithEditionFault(EditionFault::BadVersion);
      },
      testing::ExitedWithCode(0), "BOX\\[Bad version of the exml file.\\]");
}

// ---- The document ----

TEST(EditionFile, DefaultsOfAMinimalDocument) {
  // Only gige, tarnelm and uvc start switched on. Texts start empty and numbers start at zero,
  // which the later tests rely on when they expect a refused value to change nothing.
  const EditionSettings s = ParseOk("<lumavist version=\"2\"/>");
  EXPECT_FALSE(s.switches.ascom);
  EXPECT_TRUE(s.switches.gige);
  EXPECT_TRUE(s.switches.tarnelm);
  EXPECT_TRUE(s.switches.uvc);
  EXPECT_FALSE(s.switches.gentl);
  EXPECT_FALSE(s.switches.rtpoverrtsp);
  EXPECT_FALSE(s.switches.enumname);
  EXPECT_FALSE(s.switches.vnupdate);
  EXPECT_TRUE(s.oem.app.empty());
  EXPECT_EQ(s.oem.uistyle, 0);
  EXPECT_EQ(s.oem.camerasidebar, 0);
  EXPECT_EQ(s.oem.quicksave, 0);
  EXPECT_EQ(s.oem.dorvil, 0u);
  EXPECT_TRUE(s.titles.empty() && s.extras.empty() && s.hiddenCameraGroups.empty() && s.uvcNames.empty());
}

// On means "true" in any mixture of case or exactly "1". Nothing is trimmed or read as a number,
// so "1 ", " true" and "01" are off.
TEST(EditionFile, SwitchSpellings) {
  const struct {
    const char* text;
    bool on;
  } cases[] = {{"true", true},  {"TRUE", true},   {"True", true},  {"tRuE", true}, {"1", true},
               {"yes", false},  {"on", false},    {"01", false},   {"1 ", false},  {" true", false},
               {"true ", false}, {"truee", false}, {"", false},     {"2", false},   {"0", false}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    // The same spellings are tried on a root attribute and on one of `oem`, since both must follow
    // one rule.
    EXPECT_EQ(ParseOk("<lumavist version=\"2\" ascom=\"" + text + "\"/>").switches.ascom, c.on) << '"' << text << '"';
    EXPECT_EQ(ParseOk("<lumavist version=\"2\"><oem nose=\"" + text + "\"/></lumavist>").oem.nose, c.on)
        << '"' << text << '"';
  }
}

TEST(EditionFile, SwitchesOnlyTurnOn) {
  // The three switches that start on stay on whatever is written, because a value other than true
  // is ignored and not stored as off.
  const EditionSettings s = ParseOk(
      "<lumavist version=\"2\" gige=\"false\" tarnelm=\"0\" uvc=\"no\" gentl=\"true\" rtpoverrtsp=\"1\" "
      "enumname=\"TRUE\" vnupdate=\"true\"/>");
  EXPECT_TRUE(s.switches.gige);
  EXPECT_TRUE(s.switches.tarnelm);
  EXPECT_TRUE(s.switches.uvc);
  EXPECT_TRUE(s.switches.gentl);  // read, used by nothing
  EXPECT_TRUE(s.switches.rtpoverrtsp);
  EXPECT_TRUE(s.switches.enumname);
  EXPECT_TRUE(s.switches.vnupdate);
  // Attribute names are case-sensitive.
  EXPECT_FALSE(ParseOk("<lumavist version=\"2\" ASCOM=\"true\"/>").switches.ascom);
}

// The keywords are case-sensitive, unlike the switch values: "aqua" is 5, but "Aqua" and "aqua "
// match nothing and leave the default 0.
TEST(EditionFile, UiStyleKeywords) {
  const struct {
    const char* text;
    int style;
  } cases[] = {{"windows", 0}, {"windows7", 1},      {"vs2008", 2},     {"lunablue", 3},   {"obsidianblack", 4},
               {"aqua", 5},    {"silver", 6},        {"vs2005", 7},     {"office2003", 8}, {"officexp", 9},
               {"vs97", 10},   {"Aqua", 0},          {"AQUA", 0},       {"aqua ", 0},      {"", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseOk(std::string("<lumavist version=\"2\"><oem uistyle=\"") + c.text + "\"/></lumavist>").oem.uistyle,
              c.style)
        << c.text;
  }
  // An unknown keyword changes nothing, also after an earlier element set a style.
  EXPECT_EQ(ParseOk("<lumavist version=\"2\"><oem uistyle=\"silver\"/><oem uistyle=\"Aqua\"/></lumavist>").oem.uistyle,
            6);
}

// Known keywords count from 1, which leaves 0 for "none recognised". Case matters here as well:
// "uvc" is 1, "UVC" is 0.
TEST(EditionFile, DeviceTypeKeywords) {
  const struct {
    const char* text;
    int type;
  } cases[] = {{"uvc", 1},    {"tarnelm", 2},     {"tarnelmcheck", 3}, {"netuvc", 4},   {"vreld", 5},
               {"tarnelmgain", 6}, {"tarnelmcheckgain", 7}, {"trigger1", 8}, {"uvcwithoutwb", 9}, {"nxp", 10},
               {"4k", 11},    {"quib", 12},       {"trigger2", 13},    {"his", 14},     {"gh", 15},
               {"UVC", 0},    {"other", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(
        ParseOk(std::string("<lumavist version=\"2\"><oem camerasidebar=\"") + c.text + "\"/></lumavist>").oem.camerasidebar,
        c.type)
        << c.text;
  }
}

TEST(EditionFile, NumbersInOem) {
  // Builds a document around the given attributes, so each line below starts from fresh defaults.
  auto oem = [](const std::string& attrs) { return ParseOk("<lumavist version=\"2\"><oem " + attrs + "/></lumavist>").oem; };
  EXPECT_EQ(oem("quicksave=\"7\"").quicksave, 7);  // the start-up clamps it to 2
  EXPECT_EQ(oem("quicksave=\"-3\"").quicksave, -3);
  // Leading spaces and a sign are accepted, and reading stops at the first character that is not a
  // digit.
  EXPECT_EQ(oem("quicksave=\"  +12abc\"").quicksave, 12);
  EXPECT_EQ(oem("quicksave=\"abc\"").quicksave, 0);
  // A number too large for an int is held at the maximum and does not wrap round.
  EXPECT_EQ(oem("quicksave=\"99999999999\"").quicksave, INT_MAX);
  EXPECT_EQ(oem("dorvil=\"0x1F\"").dorvil, 0x1fu);
  // Hexadecimal with or without a prefix, ending at the first other character: "  ffz9" gives
  // 0xff.
  EXPECT_EQ(oem("dorvil=\"  ffz9\"").dorvil, 0xffu);
  EXPECT_EQ(oem("dorvil=\"0X8000000a\"").dorvil, 0x8000000au);
  EXPECT_EQ(oem("dorvil=\"zz\"").dorvil, 0u);
  // Nine hex digits need more than 32 bits, so the value is held at the highest one.
  EXPECT_EQ(oem("dorvil=\"123456789\"").dorvil, 0xffffffffu);
  // "10" is read as hexadecimal, 16 in decimal, and the empty attribute of the second element
  // leaves it alone.
  EXPECT_EQ(ParseOk("<lumavist version=\"2\"><oem dorvil=\"10\"/><oem dorvil=\"\"/></lumavist>").oem.dorvil, 0x10u);
}

// Repeated `oem` elements are merged attribute by attribute: the second replaces `app` and `tel`,
// while everything it omits keeps the value from the first.
TEST(EditionFile, OemTextsAndTheSecondElement) {
  const EditionSettings s = ParseOk(
      "<lumavist version=\"2\">"
      "<oem app=\"Scope One\" company=\"Acme Optics\" url=\"https://acme.example\" ver=\"5.0\" tel=\"123\" "
      "email=\"a@b\" apptmr=\"r\" companytmr=\"tm\" appdisplay=\"Scope\" showcompanyonmainwindow=\"1\"/>"
      "<oem app=\"Scope Two\" company=\"\" tel=\"456\"/>"
      "</lumavist>");
  EXPECT_EQ(s.oem.app, "Scope Two");
  EXPECT_EQ(s.oem.company, "Acme Optics");  // an empty text is not stored
  EXPECT_EQ(s.oem.url, "https://acme.example");
  EXPECT_EQ(s.oem.display, "https://acme.example");  // display follows url when not given
  EXPECT_EQ(s.oem.ver, "5.0");
  EXPECT_EQ(s.oem.tel, "456");
  EXPECT_EQ(s.oem.email, "a@b");
  EXPECT_EQ(s.oem.apptmr, "r");
  EXPECT_EQ(s.oem.companytmr, "tm");
  EXPECT_EQ(s.oem.appdisplay, "Scope");
  EXPECT_TRUE(s.oem.showcompanyonmainwindow);
  EXPECT_FALSE(s.oem.showappdisplayonmainwindow);

  // "0" is kept as an ordinary text for `url`. A `display` that is given wins over the copy of the
  // address.
  const EditionSettings hidden = ParseOk("<lumavist version=\"2\"><oem url=\"0\" display=\"Home\"/></lumavist>");
  EXPECT_EQ(hidden.oem.url, "0");
  EXPECT_EQ(hidden.oem.display, "Home");
}

TEST(EditionFile, LibraryNames) {
  // The same name goes into both attributes, so either result can be checked from one document.
  auto lib = [](const std::string& name) {
    return ParseOk("<lumavist version=\"2\"><oem pelnora=\"" + name + "\" tarnelm=\"" + name + "\"/></lumavist>").oem;
  };
  // ".dll" is added only to a name without an extension, so "libvondra.so" and "cam.dll" stay as
  // they are.
  EXPECT_EQ(lib("vondra").pelnora, "vondra.dll");
  EXPECT_EQ(lib("vondra").tarnelm, "vondra.dll");
  EXPECT_EQ(lib("libvondra.so").pelnora, "libvondra.so");
  EXPECT_EQ(lib("cam.dll").pelnora, "cam.dll");
  // Code is loaded from the program's folder only: no paths.
  EXPECT_TRUE(lib("../evil").pelnora.empty());
  EXPECT_TRUE(lib("/tmp/evil.so").pelnora.empty());
  EXPECT_TRUE(lib("sub\\evil.dll").pelnora.empty());
  EXPECT_TRUE(lib(std::string(256, 'a')).pelnora.empty());  // 260 with ".dll" and the terminator
  // The longest name kept: 255 letters plus ".dll" make 259 characters, while 256 letters would
  // make 260.
  EXPECT_EQ(lib(std::string(255, 'a')).pelnora.length(), 259u);
}

// Refused are the two dot names, both kinds of slash and control characters; spaces, hyphens and
// letters outside ASCII are fine. The tab and newline are written as character references because
// an XML parser turns literal ones in an attribute into spaces, and the check would never see
// them.
TEST(EditionFile, NamesAreValidatedBeforeTheyBecomeFolders) {
  const struct {
    const char* name;
    bool kept;
  } cases[] = {{"Lumavist Pro", true}, {"Acme-Optik GmbH", true}, {"\xc3\x9c" "ber", true}, {".", false},
               {"..", false},          {"a/b", false},            {"a\\b", false},          {"tab&#9;x", false},
               {"nl&#10;x", false},    {"x&#127;", false}};
  for (const auto& c : cases) {
    const EditionSettings s =
        ParseOk(std::string("<lumavist version=\"2\"><oem app=\"") + c.name + "\" company=\"" + c.name + "\"/></lumavist>");
    // Both attributes carry the same name, so the rule is checked for the application and the
    // company alike.
    EXPECT_EQ(!s.oem.app.empty(), c.kept) << c.name;
    EXPECT_EQ(!s.oem.company.empty(), c.kept) << c.name;
  }
  // The limit is 255 characters: that many pass, one more does not.
  EXPECT_FALSE(IsSafeNameComponent(wxString(256, 'n')));
  EXPECT_TRUE(IsSafeNameComponent(wxString(255, 'n')));
  // A refused name keeps what an earlier element gave.
  EXPECT_EQ(ParseOk("<lumavist version=\"2\"><oem app=\"Good\"/><oem app=\"..\"/></lumavist>").oem.app, "Good");
}

// Each group of four hex digits is one UTF-16 unit with its low byte first: "4100" is 0x0041, the
// letter A, and "e5652c67" is 0x65E5 followed by 0x672C.
TEST(EditionFile, HexTitles) {
  EXPECT_EQ(DecodeHexTitle("4100"), "A");
  EXPECT_EQ(DecodeHexTitle("41004200"), "AB");
  EXPECT_EQ(DecodeHexTitle("e5652c67"), wxString::FromUTF8("\xe6\x97\xa5\xe6\x9c\xac"));  // two CJK characters
  EXPECT_EQ(DecodeHexTitle("E500"), wxString::FromUTF8("\xc3\xa5"));
  // The length must be a multiple of four and each character a hex digit; otherwise the whole
  // title is empty, not just the bad part.
  EXPECT_EQ(DecodeHexTitle("410"), "");
  EXPECT_EQ(DecodeHexTitle("41 0"), "");
  EXPECT_EQ(DecodeHexTitle("41g0"), "");
  EXPECT_EQ(DecodeHexTitle(""), "");
  EXPECT_EQ(DecodeHexTitle("0000"), "");
  EXPECT_EQ(DecodeHexTitle("410000004200"), "A");  // a wide C string ends at its zero

  const EditionSettings s = ParseOk(
      "<lumavist version=\"2\">"
      "<title><t lang=\"ja\" val=\"4100\"/><t lang=\"ja\" val=\"4200\"/><t lang=\"de\" val=\"410\"/>"
      "<t lang=\"\" val=\"4300\"/><t lang=\"fr\"/><x lang=\"pl\" val=\"4400\"/></title>"
      "<title><y lang=\"pl\" val=\"4500\"/></title>"
      "</lumavist>");
  // Only "ja" and "pl" remain. "de" has an incomplete code, one entry has an empty language and
  // "fr" has no value. Element names are not checked, so `x` counts like `t`, and its "pl" comes
  // before the one in the second `title` block.
  ASSERT_EQ(s.titles.size(), 2u);
  EXPECT_EQ(s.titles.at("ja"), "A");  // first entry wins
  EXPECT_EQ(s.titles.at("pl"), "D");
}

// An entry needs a title that is not empty and at least one of `x86` and `x64`, which may itself
// be empty. Of the five, the one with an empty title and the one without a path attribute are
// dropped.
TEST(EditionFile, ExtraPrograms) {
  const EditionSettings s = ParseOk(
      "<lumavist version=\"2\">"
      "<extra x86=\"tools/a.exe\" title=\"Tool A\"><c lang=\"en\" val=\"5800\"/><c lang=\"de\" val=\"4400\"/></extra>"
      "<extra x86=\"b32\" x64=\"b64\" title=\"Tool B\"/>"
      "<extra x86=\"c\" title=\"\"/>"
      "<extra title=\"No path\"/>"
      "<extra x64=\"\" title=\"Empty path\"/>"
      "</lumavist>");
  ASSERT_EQ(s.extras.size(), 3u);
  EXPECT_EQ(s.extras[0].x86, "tools/a.exe");
  EXPECT_TRUE(s.extras[0].x64.empty());
  // The child's "5800" would decode to "X"; the `title` attribute was there first and stays.
  EXPECT_EQ(s.extras[0].titles.at("en"), "Tool A");  // a child "en" never replaces the attribute
  EXPECT_EQ(s.extras[0].titles.at("de"), "D");
  EXPECT_EQ(s.extras[1].x64, "b64");
  // The fifth element in the document, third in the list because two before it were dropped.
  EXPECT_EQ(s.extras[2].titles.at("en"), "Empty path");
}

TEST(EditionFile, CameraPaneGroups) {
  const EditionSettings s = ParseOk(
      "<lumavist version=\"2\">"
      "<camerapane><g e=\"bitdepth\"/><g e=\"exposure\"/><g e=\"ffc\"/><g e=\"FFC\"/><g e=\"ffc\"/></camerapane>"
      "<camerapane><g e=\"voltagebias\"/><g e=\"overclock\"/><g e=\"cds\"/><g/></camerapane>"
      "</lumavist>");
  // Numbers are appended in document order across both elements, and repeats are kept, hence 25
  // twice. "exposure", "FFC" and the element without `e` match nothing and add nothing.
  EXPECT_EQ(s.hiddenCameraGroups, (std::vector<int>{2, 25, 25, 44, 34, 39}));

  const char* keywords[] = {"bitdepth", "whitebalance", "coloradjust", "power", "framerate", "color", "flip",
                            "rotate", "sample", "roi", "digitalbin", "histogram", "dfc", "bl", "livestack",
                            "cool", "misc", "preset", "bps", "format", "cg", "blackbalance", "pixelformat",
                            "ffc", "usm", "focus", "nr", "heat", "codec", "lightsource", "dynamicdefect"};
  // The position in this table plus 2 is the group number, from "bitdepth" at 2 to "dynamicdefect"
  // at 32. Moving a keyword in the table would therefore change what is expected of it.
  for (int i = 0; i < 31; ++i) {
    const EditionSettings one = ParseOk(std::string("<lumavist version=\"2\"><camerapane><g e=\"") + keywords[i] +
                                        "\"/></camerapane></lumavist>");
    EXPECT_EQ(one.hiddenCameraGroups, std::vector<int>{i + 2}) << keywords[i];
  }
  // These lie outside the run above, so each carries its number explicitly.
  const std::pair<const char*, int> late[] = {{"shutter", 40}, {"readout", 41}, {"hardwarebin", 42}, {"lane", 43}};
  for (const auto& [k, id] : late) {
    EXPECT_EQ(ParseOk(std::string("<lumavist version=\"2\"><camerapane><g e=\"") + k + "\"/></camerapane></lumavist>")
                  .hiddenCameraGroups,
              std::vector<int>{id});
  }
}

// An entry needs a `pidvid` that is not empty and a `name` attribute, which may be empty. Of the
// four, the first and the last qualify.
TEST(EditionFile, UvcNamesOnlyInTheMicroscopeEdition) {
  // Holds everything after the root's start tag, closing tag included, so the same list can be put
  // into both editions.
  const std::string body =
      "<uvc><c pidvid=\"vid_1234&amp;pid_5678\" name=\"Eyepiece cam\"/><c pidvid=\"\" name=\"x\"/>"
      "<c pidvid=\"vid_9\"/><c pidvid=\"vid_a\" name=\"\"/></uvc><unit/></lumavist>";
  const EditionSettings micro = ParseOk("<lumavist version=\"2\">" + body);
  ASSERT_EQ(micro.uvcNames.size(), 2u);
  // "&amp;" in the source arrives as a plain "&".
  EXPECT_EQ(micro.uvcNames[0].pidvid, "vid_1234&pid_5678");
  EXPECT_EQ(micro.uvcNames[0].name, "Eyepiece cam");
  EXPECT_TRUE(micro.uvcNames[1].name.empty());
  // With `ascom` on, the same list is ignored altogether.
  EXPECT_TRUE(ParseOk("<lumavist version=\"2\" ascom=\"true\">" + body).uvcNames.empty());
}

TEST(EditionFile, EncodingsAndEntities) {
  // UTF-16LE with a byte-order mark.
  const std::u16string text = u"\uFEFF<lumavist version=\"2\"><oem app=\"\u00C5ngstr\u00F6m\"/></lumavist>";
  std::vector<std::uint8_t> utf16;
  for (char16_t c : text) {
    // Low byte first, so the mark comes out as FF FE. There is no XML declaration, which leaves
    // the mark as the only statement of the encoding.
    utf16.push_back(std::uint8_t(c));
    utf16.push_back(std::uint8_t(c >> 8));
  }
  const EditionResult wide = ParseEditionDocument(utf16);
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide.settings.oem.app, wxString::FromUTF8("\xc3\x85ngstr\xc3\xb6m"));

  // An external entity is never resolved.
  const EditionSettings s = ParseOk(
      "<?xml version=\"1.0\"?><!DOCTYPE lumavist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<lumavist version=\"2\"><oem appdisplay=\"&x;\"/></lumavist>");
  // On Unix systems that file normally has an entry beginning with "root:", so finding it would
  // mean that the entity had been read in. ParseOk also expects the document to parse despite the
  // reference.
  EXPECT_EQ(s.oem.appdisplay.Find("root:"), wxNOT_FOUND);

  // Through the whole path, signed, with a comment and unknown elements in between.
  const EditionResult full = DecodeSigned(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- edition -->\n<lumavist version=\"2\" ascom=\"1\">"
      "<unknown a=\"b\"/><oem app=\"Sky\" uistyle=\"obsidianblack\"/>text<unit/></lumavist>\n");
  // The unknown elements and the loose text are passed over without a fault. The check has to stop
  // the test, because the settings mean nothing after a failure.
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_TRUE(full.settings.switches.ascom);
  EXPECT_EQ(full.settings.oem.app, "Sky");
  EXPECT_EQ(full.settings.oem.uistyle, 4);
}

}  // namespace

namespace {

// The edition files shipped with the program are signed with the key it holds.
TEST(EditionFile, ShippedEditionsDecodeWithTheProgramKey) {
  // The folder comes from a macro that the build must define.
  const std::filesystem::path dir = SHIPPED_EDITION_DIR;
  const struct {
    const char* file;
    bool astronomy;
    const char* app;
  } cases[] = {{"lumavist.exml", false, "Lumavist"}, {"lumavist-astro.exml", true, "Lumavist Astro"}};
  for (const auto& c : cases) {
    // Binary mode keeps line-end translation from altering bytes that have to decode exactly.
    std::ifstream in(dir / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No key is passed, so this uses the record built into the program.
    const EditionResult r = DecodeEditionFile(bytes);
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.message();
    EXPECT_EQ(r.settings.switches.ascom, c.astronomy);
    EXPECT_EQ(r.settings.oem.app, c.app);
    EXPECT_EQ(r.settings.oem.pelnora, "vondra.dll");
    // The test key cannot have made them.
    EXPECT_FALSE(DecodeEditionFile(bytes, TestKeyRecord()).ok());
  }
}

}  // namespace
