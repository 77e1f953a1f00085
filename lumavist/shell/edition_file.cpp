/*
 * Loads a program's encrypted XML settings and turns them into an EditionResult, which carries
 * either the settings or a fault. ReadEditionFile locates the file, ReadEditionStream loads its
 * bytes, DecodeEditionFile decrypts them and ParseEditionDocument checks the document and hands
 * each known child element to its reader. A problem with the file or the document's frame ends the
 * chain with a fault. An unusable attribute or child entry is passed over instead, so one bad
 * value does not reject the rest.
 */
#include "edition_file.h"

#include <climits>
#include <fstream>
#include <new>
#include <string_view>

#include <pugixml.hpp>

#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "program_files.h"
#include "rsa_block.h"

namespace lumavist::shell {
namespace {

// Library names go into a path buffer of 260 characters with the terminator.
constexpr std::size_t kMaxLibraryName = 259;

wxString Text(const pugi::xml_attribute& a) { return wxString::FromUTF8(a.value()); }

// Accepts "1" or "true" in any mix of case. The length test comes first so that the loop index
// stays inside both strings, and the folding is plain ASCII, independent of the locale.
bool IsSwitchOn(std::string_view text) {
  if (text == "1") return true;
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    if (c != "true"[i]) return false;
  }
  return true;
}

// Can only turn a switch on. "0", "false" or a missing attribute leaves the value as it was, so a
// setting that starts out true cannot be cleared from the file.
void ReadSwitch(const pugi::xml_node& node, const char* name, bool& value) {
  const pugi::xml_attribute a = node.attribute(name);
  if (a && IsSwitchOn(a.value())) value = true;
}

struct Keyword {
  const char* text;
  int value;
};

constexpr Keyword kUiStyles[] = {
    {"windows", 0},  {"windows7", 1}, {"vs2008", 2}, {"lunablue", 3},   {"obsidianblack", 4}, {"aqua", 5},
    {"silver", 6},   {"vs2005", 7},   {"office2003", 8}, {"officexp", 9}, {"vs97", 10},
};

constexpr Keyword kCameraPaneGroups[] = {
    {"bitdepth", 2},      {"whitebalance", 3}, {"coloradjust", 4},  {"power", 5},         {"framerate", 6},
    {"color", 7},         {"flip", 8},         {"rotate", 9},       {"sample", 10},       {"roi", 11},
    {"digitalbin", 12},   {"histogram", 13},   {"dfc", 14},         {"bl", 15},           {"livestack", 16},
    {"cool", 17},         {"misc", 18},        {"preset", 19},      {"bps", 20},          {"format", 21},
    {"cg", 22},           {"blackbalance", 23}, {"pixelformat", 24}, {"ffc", 25},         {"usm", 26},
    {"focus", 27},        {"nr", 28},          {"heat", 29},        {"codec", 30},        {"lightsource", 31},
    {"dynamicdefect", 32}, {"overclock", 34},  {"cds", 39},         {"shutter", 40},      {"readout", 41},
    {"hardwarebin", 42},  {"lane", 43},        {"voltagebias", 44},
};

constexpr Keyword kDeviceTypes[] = {
    {"uvc", 1},           {"tarnelm", 2},  {"tarnelmcheck", 3}, {"netuvc", 4}, {"vreld", 5},
    {"tarnelmgain", 6},   {"tarnelmcheckgain", 7}, {"trigger1", 8}, {"uvcwithoutwb", 9}, {"nxp", 10},
    {"4k", 11},           {"quib", 12},    {"trigger2", 13},     {"his", 14},   {"gh", 15},
};

// Compares exactly, including case: "aqua" is found, "Aqua" is not. Null means no match, and each
// caller decides what that does to its setting.
template <std::size_t N>
const Keyword* Find(const Keyword (&table)[N], std::string_view text) {
  for (const Keyword& k : table) {
    if (text == k.text) return &k;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Base 16 after optional blanks and "0x", stopping at the first other character.
std::uint32_t ParseHex(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  // Wider than the result so that overflow can be seen: v is at most 0xffffffff before each step,
  // so v * 16 + 15 still fits. "0x1F" goes 1, 31; "100000000" passes the limit at its ninth digit
  // and gives 0xffffffff.
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * 16 + d;
    if (v > 0xffffffffu) return 0xffffffffu;  // saturates like the C library's conversion
  }
  return std::uint32_t(v);
}

// Signed decimal after optional blanks and a sign; no digits give 0; saturates.
int ParseDecimal(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // The magnitude may reach 2147483648, one above INT_MAX, because "-2147483648" is a valid
    // INT_MIN once negated. Without the minus sign the same digits are clamped to INT_MAX below.
    // Stopping here also keeps long digit strings from overflowing v.
    if (v > std::int64_t(INT_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// A missing or empty attribute keeps the current value, so defaults survive and a file cannot
// blank a text.
void StoreText(const pugi::xml_node& node, const char* name, wxString& value) {
  const pugi::xml_attribute a = node.attribute(name);
  if (a && *a.value()) value = Text(a);
}

// Names that become folder names and registry keys are checked before they are kept.
void StoreName(const pugi::xml_node& node, const char* name, wxString& value) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a || !*a.value()) return;
  const wxString text = Text(a);
  // A refused name is dropped without a fault and the previous value stays.
  if (IsSafeNameComponent(text)) value = text;
}

// Library file names are loaded from the program's folder only: a bare file name, with
// ".dll" added when it has no extension (the loader maps "x.dll" to "libx.so").
void StoreLibraryName(const pugi::xml_node& node, const char* name, wxString& value) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a || !*a.value()) return;
  wxString text = Text(a);
  if (!IsSafeNameComponent(text)) return;
  // Any dot counts as an extension: "abc" becomes "abc.dll", while "abc.so" and "abc.v2" stay as
  // they are.
  if (text.find('.') == wxString::npos) text += ".dll";
  if (text.length() > kMaxLibraryName) return;
  value = text;
}

// Writes over the settings it is given, so with several "oem" elements a later one replaces just
// the fields it supplies with usable values.
void ReadOem(const pugi::xml_node& node, EditionOem& oem) {
  StoreName(node, "app", oem.app);
  StoreText(node, "appdisplay", oem.appdisplay);
  StoreName(node, "company", oem.company);
  StoreText(node, "url", oem.url);
  StoreText(node, "display", oem.display);
  StoreText(node, "ver", oem.ver);
  StoreLibraryName(node, "pelnora", oem.pelnora);
  StoreLibraryName(node, "tarnelm", oem.tarnelm);
  StoreText(node, "tel", oem.tel);
  StoreText(node, "email", oem.email);
  StoreText(node, "apptmr", oem.apptmr);
  StoreText(node, "companytmr", oem.companytmr);
  if (const pugi::xml_attribute a = node.attribute("uistyle")) {
    // An unknown style keeps the earlier value, unlike camerasidebar below, where an unknown
    // keyword resets the field to 0.
    if (const Keyword* k = Find(kUiStyles, a.value())) oem.uistyle = k->value;
  }
  if (const pugi::xml_attribute a = node.attribute("dorvil"); a && *a.value()) oem.dorvil = ParseHex(a.value());
  ReadSwitch(node, "showcompanyonmainwindow", oem.showcompanyonmainwindow);
  ReadSwitch(node, "showappdisplayonmainwindow", oem.showappdisplayonmainwindow);
  if (const pugi::xml_attribute a = node.attribute("camerasidebar")) {
    const Keyword* k = Find(kDeviceTypes, a.value());
    oem.camerasidebar = k ? k->value : 0;
  }
  ReadSwitch(node, "nose", oem.nose);
  // There is no test for an empty value here: quicksave="" is parsed and stores 0, whereas an
  // empty dorvil is ignored.
  if (const pugi::xml_attribute a = node.attribute("quicksave")) oem.quicksave = ParseDecimal(a.value());
  // Must follow the reading of both fields: the address serves as its own caption when no display
  // text has been set.
  if (!oem.url.empty() && oem.display.empty()) oem.display = oem.url;
}

// Adds the children's {lang, val} pairs; the first entry for a language wins.
void ReadLocalizedTexts(const pugi::xml_node& node, std::map<wxString, wxString>& texts) {
  for (const pugi::xml_node child : node.children()) {
    // Comments and stray text between the entries are also nodes, so they are stepped over.
    if (child.type() != pugi::node_element) continue;
    const pugi::xml_attribute lang = child.attribute("lang");
    const pugi::xml_attribute val = child.attribute("val");
    if (!lang || !*lang.value() || !val || !*val.value()) continue;
    // These values are hex-coded, unlike the plain "title" attribute of an extra program. One that
    // does not decode comes back empty and is skipped, which leaves the language free for a later
    // entry.
    const wxString title = DecodeHexTitle(Text(val));
    if (!title.empty()) texts.emplace(Text(lang), title);
  }
}

// Needs a non-empty title and at least one of the two program attributes; otherwise the entry is
// left out. The attribute that is absent leaves its field empty.
void ReadExtra(const pugi::xml_node& node, std::vector<ExtraProgram>& extras) {
  const pugi::xml_attribute title = node.attribute("title");
  const pugi::xml_attribute x86 = node.attribute("x86");
  const pugi::xml_attribute x64 = node.attribute("x64");
  if (!title || !*title.value() || (!x86 && !x64)) return;
  ExtraProgram extra;
  if (x86) extra.x86 = Text(x86);
  if (x64) extra.x64 = Text(x64);
  // Stored before the children are read, and since the first entry for a language wins, a child
  // with lang "en" cannot replace it.
  extra.titles.emplace("en", Text(title));
  ReadLocalizedTexts(node, extra.titles);
  extras.push_back(std::move(extra));
}

void ReadCameraPane(const pugi::xml_node& node, std::vector<int>& groups) {
  for (const pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // A child without "e" yields an empty string from pugixml, which matches no keyword. Groups
    // are kept in document order, and a repeated one is added again.
    if (const Keyword* k = Find(kCameraPaneGroups, child.attribute("e").value())) groups.push_back(k->value);
  }
}

void ReadUvc(const pugi::xml_node& node, std::vector<UvcCameraName>& names) {
  for (const pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const pugi::xml_attribute pidvid = child.attribute("pidvid");
    const pugi::xml_attribute name = child.attribute("name");
    // The name may be empty but must be present; pidvid must have text. Duplicates are kept in
    // document order.
    if (pidvid && *pidvid.value() && name) names.push_back({Text(pidvid), Text(name)});
  }
}

// The settings of a failed result are left at their defaults.
EditionResult Fail(EditionFault fault) {
  EditionResult r;
  r.fault = fault;
  return r;
}

}  // namespace

// The caller supplies the length, and it is checked against the size limit before any memory is
// reserved for it.
EditionResult ReadEditionStream(std::istream& in, std::uintmax_t length, std::span<const std::uint8_t> keyRecord) {
  if (length == 0 || length > kEditionFileMaxSize) return Fail(EditionFault::Corrupted);
  std::vector<std::uint8_t> raw;
  try {
    raw.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return Fail(EditionFault::Corrupted);
  }
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  // The stream ended before the promised length, for instance because the file shrank after its
  // size was taken. Bytes beyond that length would simply not be read.
  if (static_cast<std::uintmax_t>(in.gcount()) != length) return Fail(EditionFault::ReadFailed);
  return DecodeEditionFile(raw, keyRecord);
}

// Returns string literals, so the pointer stays valid for the whole run and needs no freeing. The
// final return covers values outside the enumeration.
const char* EditionFaultMessage(EditionFault fault) {
  switch (fault) {
    case EditionFault::None: return "";
    case EditionFault::ProgramNameUnknown: return "the exml file is missing.";
    case EditionFault::Missing: return "The exml file is missing.";
    case EditionFault::Corrupted: return "The exml file is corrupted.";
    case EditionFault::ReadFailed: return "Failed to read the exml file.";
    case EditionFault::NoDocument:
      return "Cannot parse the exml file. MSXML 3.0 or above is required, you can download it from Microsoft "
             "website.";
    case EditionFault::LoadFailed: return "Failed to parse the exml file, loadXML error.";
    case EditionFault::BadSyntax: return "Bad syntax in the exml file.";
    case EditionFault::BadVersion: return "Bad version of the exml file.";
  }
  return "";
}

// Tells whether a text can stand as one path component. Both kinds of slash are refused on every
// platform, as are control characters and the two dot names that refer to folders.
bool IsSafeNameComponent(const wxString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const wxUniChar c : name) {
    const wxUniChar::value_type v = c.GetValue();
    if (v < 0x20 || v == 0x7f || v == '/' || v == '\\') return false;
  }
  // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are
  // refused.
  return name.utf8_str().length() <= 255;
}

// Four hex digits make one UTF-16 unit, low byte first: "4100" is the bytes 0x41 and 0x00, giving
// 0x0041, "A". A length that is not a multiple of four, or a single bad digit, makes the whole
// title empty.
wxString DecodeHexTitle(const wxString& hex) {
  const std::string s = hex.ToStdString(wxConvUTF8);
  if (s.empty() || s.size() % 4 != 0) return {};
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::u16string units;
  for (std::size_t i = 0; i < s.size(); i += 4) {
    int d[4];
    for (int j = 0; j < 4; ++j) {
      d[j] = digit(s[i + j]);
      if (d[j] < 0) return {};
    }
    units.push_back(char16_t((d[0] << 4 | d[1]) | (d[2] << 4 | d[3]) << 8));
  }
  // The title is a wide C string: it ends at its first zero character.
  const std::size_t end = units.find(u'\0');
  // "410000004200" therefore gives just "A".
  if (end != std::u16string::npos) units.resize(end);
  return wxString::FromUTF8(platform::Utf16ToUtf8(units));
}

EditionResult ReadEditionFile(const std::filesystem::path& executable, std::span<const std::uint8_t> keyRecord) {
  std::filesystem::path path;
  GetProgramFilePath(path, ".exml", executable);
  if (path.empty()) return Fail(EditionFault::ProgramNameUnknown);
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // Opening a directory as a stream can succeed on POSIX systems, hence the separate test.
  if (!in || std::filesystem::is_directory(path, ec)) return Fail(EditionFault::Missing);
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  // file_size clears ec when it succeeds, so an error left by the directory test does not count
  // here.
  if (ec) return Fail(EditionFault::Corrupted);
  return ReadEditionStream(in, length, keyRecord);
}

EditionResult ReadEditionFile() { return ReadEditionFile(std::filesystem::path(platform::ExecutablePath())); }

EditionResult DecodeEditionFile(std::span<const std::uint8_t> fileBytes, std::span<const std::uint8_t> keyRecord) {
  // Repeats the size limits of ReadEditionStream because this function can also be called directly
  // with bytes.
  if (fileBytes.empty() || fileBytes.size() > kEditionFileMaxSize) return Fail(EditionFault::Corrupted);
  std::vector<std::uint8_t> plain;
  if (ExmlDecrypt(fileBytes, keyRecord, plain) != 0 || plain.empty()) return Fail(EditionFault::Corrupted);
  EditionResult result = ParseEditionDocument(plain);
  // The plain text can be zeroed now because pugixml parsed its own copy and the settings hold
  // strings of their own, with nothing pointing into this buffer.
  std::fill(plain.begin(), plain.end(), 0);
  return result;
}

// Checks the frame first, in the order single root, root name, version, and starts filling the
// settings once all three hold.
EditionResult ParseEditionDocument(std::span<const std::uint8_t> xml) {
  pugi::xml_document doc;
  // pugixml reads no DTD and resolves no entities beyond the five predefined ones.
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return Fail(EditionFault::LoadFailed);
  // A well-formed document has exactly one top-level element.
  pugi::xml_node root;
  int elements = 0;
  for (const pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_element) {
      root = n;
      ++elements;
    } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      return Fail(EditionFault::LoadFailed);
    }
  }
  if (elements != 1) return Fail(EditionFault::LoadFailed);
  if (std::string_view(root.name()) != "lumavist") return Fail(EditionFault::BadSyntax);
  const pugi::xml_attribute version = root.attribute("version");
  // Compared as text, not as a number, so "2.0" or "02" is a bad version.
  if (!version || std::string_view(version.value()) != "2") return Fail(EditionFault::BadVersion);

  EditionResult result;
  EditionSettings& s = result.settings;
  // The root's switches must be read before its children, because ascom decides whether the "uvc"
  // element's camera names are taken at all.
  ReadSwitch(root, "ascom", s.switches.ascom);
  ReadSwitch(root, "gige", s.switches.gige);
  ReadSwitch(root, "gentl", s.switches.gentl);
  ReadSwitch(root, "tarnelm", s.switches.tarnelm);
  ReadSwitch(root, "rtpoverrtsp", s.switches.rtpoverrtsp);
  ReadSwitch(root, "uvc", s.switches.uvc);
  ReadSwitch(root, "enumname", s.switches.enumname);
  ReadSwitch(root, "vnupdate", s.switches.vnupdate);
  // The update check is not started here: it needs the updater's initialisation and a
  // manifest address, both of which the start-up owns.

  for (const pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    // Elements may repeat and come in any order. Titles keep the first entry for a language, while
    // extras, camera groups and camera names accumulate.
    if (name == "oem") ReadOem(child, s.oem);
    else if (name == "title") ReadLocalizedTexts(child, s.titles);
    else if (name == "extra") ReadExtra(child, s.extras);
    else if (name == "camerapane") ReadCameraPane(child, s.hiddenCameraGroups);
    else if (name == "uvc" && !s.switches.ascom) ReadUvc(child, s.uvcNames);
    // "unit" and unknown elements: nothing.
  }
  return result;
}

}  // namespace lumavist::shell
