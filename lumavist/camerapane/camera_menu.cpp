/*
 * Decides which camera items the pane's menu shows and converts the values its commands exchange
 * with files, the user and the camera. The menu is built as a flat list from a snapshot of inputs,
 * so no camera is asked while it is put together. The text parsers give nullopt for malformed
 * input instead of a partial number. The functions share no mutable state and can be called in any
 * order.
 */
#include "camerapane/camera_menu.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "lorvan/lorvan.h"
#include "platform/atomic_file.h"
#include "settings/text_rules.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

std::optional<std::int32_t> TestPatternValue(int command) {
  for (const TestPatternItem& t : kTestPatterns)
    if (t.command == command) return t.value;
  return std::nullopt;
}

namespace {

// Model-flag bits that offer a rename (45..48, 51, 52) and the network address (45..48).
constexpr std::uint64_t Bits(std::initializer_list<int> bits) {
  // The 1 has to be 64 bits wide: the bits listed below go up to 52, and shifting a plain int that
  // far is undefined.
  std::uint64_t v = 0;
  for (int b : bits) v |= 1ull << b;
  return v;
}
constexpr std::uint64_t kRenameBits = Bits({45, 46, 47, 48, 51, 52});
constexpr std::uint64_t kGigeBits = Bits({45, 46, 47, 48});
// Ties the bit list to the library's own mask, so the build stops if the two ever differ.
static_assert(kGigeBits == VONDRA_FLAG_GIGE);
constexpr std::uint64_t kTemperatureBit = 1ull << 10;
static_assert(kTemperatureBit == VONDRA_FLAG_SENSOR_TEMPERATURE);

CameraMenuItem Command(int id, const wxString& text, bool enabled = true, bool checked = false) {
  return {CameraMenuItem::Kind::Command, id, text, enabled, checked};
}
CameraMenuItem Separator() { return {CameraMenuItem::Kind::Separator, 0, {}, true, false}; }
CameraMenuItem SubStart(const wxString& title) { return {CameraMenuItem::Kind::SubMenuStart, 0, title, true, false}; }
CameraMenuItem SubEnd() { return {CameraMenuItem::Kind::SubMenuEnd, 0, {}, true, false}; }

}  // namespace

// Sub-menus are not nested objects: a start item opens one and the matching end item closes it. An
// early return or a dropped end item would pull the items that follow into the wrong sub-menu.
std::vector<CameraMenuItem> BuildCameraMenuItems(const CameraMenuInputs& in) {
  std::vector<CameraMenuItem> items;
  if (in.libraryCamera) {
    items.push_back(Separator());
    items.push_back(SubStart(lorvan_menutext("&Camera")));
    items.push_back(Command(kCmdExportCfgFile, lorvan_string("ids_exsf")));
    items.push_back(SubStart(lorvan_string("ids_exse")));
    items.push_back(Command(kCmdExportCfgEeprom, lorvan_string("ids_exs0"), in.eepromSpace));
    items.push_back(Command(kCmdExportCfgAddress, lorvan_string("ids_exsa"), in.eepromSpace));
    items.push_back(SubEnd());
    if ((in.modelFlags & kRenameBits) || in.enumByName) {
      items.push_back(Separator());
      items.push_back(Command(kCmdRenameCamera, lorvan_menutext("&Rename...")));
    }
    if (in.modelFlags & kGigeBits) items.push_back(Command(kCmdGigeAddress, lorvan_menutext("&IP Address...")));
    if (in.modelFlags & kTemperatureBit) {
      items.push_back(Separator());
      items.push_back(Command(kCmdExportTemperature, lorvan_string("ids_extemp"), in.temperatureLog));
    }
    // An unreadable option leaves the whole sub-menu out. A value that is not in the table, such
    // as 4, still shows it, with no item checked.
    if (in.testPattern) {
      items.push_back(Separator());
      items.push_back(SubStart("Test Pattern"));
      for (const TestPatternItem& t : kTestPatterns)
        items.push_back(Command(t.command, t.text ? wxString(t.text) : lorvan_string("ids_none"), true,
                                t.value == *in.testPattern));
      items.push_back(SubEnd());
    }
    items.push_back(SubEnd());
  }
  items.push_back(Separator());
  items.push_back(Command(30241, lorvan_string("ids_collapseall")));
  items.push_back(Command(30240, lorvan_string("ids_expandall")));
  return items;
}

// "0x1F" takes base 16 and gives 1, then 1 * 16 + 15 = 31; "1F" stays decimal and is refused at
// the F.
std::optional<std::uint32_t> ParseEepromAddress(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  int base = 10;
  if (t.StartsWith("0x") || t.StartsWith("0X")) {
    base = 16;
    t = t.Mid(2);
  }
  // Tested after the prefix is cut off, so a bare "0x" is refused as well as blank text.
  if (t.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wxUniChar c : t) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = static_cast<int>(c.GetValue() - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<int>(c.GetValue() - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<int>(c.GetValue() - 'A' + 10);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the value stays small enough that the next multiplication
    // cannot overflow 64 bits. "4294967296" is refused at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string EepromAddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", address);
  return text;
}

std::string TemperatureCsvLine(const std::tm& t, std::int16_t tenths) {
  char line[96];
  // tm_year counts from 1900 and tm_mon from 0: 124, 0 and 5 print as 20240105. Dividing by 10.0
  // keeps the fraction, so -5 tenths become -0.5.
  std::snprintf(line, sizeof line, "\"%04d%02d%02dT%02d:%02d:%02d\", %.1f\n", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, tenths / 10.0);
  return line;
}

bool WriteTemperatureCsv(const std::string& path, const std::vector<TemperatureLogEntry>& records) {
  std::string text;
  for (const TemperatureLogEntry& r : records) {
    const std::time_t seconds = static_cast<std::time_t>(r.seconds);
    std::tm local{};
    // A time that cannot be converted loses its line; the remaining records are still written.
    if (!localtime_r(&seconds, &local)) continue;
    text += TemperatureCsvLine(local, r.tenths);
  }
  // An older file stays whole when the new one cannot be written.
  return platform::ReplaceFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) == 0;
}

bool IsCameraNameAllowed(const wxString& name) {
  // This counts characters, not UTF-8 bytes; CameraNameBytes applies the byte limit. An empty name
  // passes both tests.
  if (static_cast<int>(name.length()) > kCameraNameMaxLength) return false;
  return name.find_first_of(wxString::FromUTF8(settings::kInvalidFileNameChars)) == wxString::npos;
}

std::array<char, 256> CameraNameBytes(const wxString& name) {
  std::array<char, 256> bytes{};
  std::size_t used = 0;
  for (wxUniChar c : name) {
    const wxString character(c);
    const wxScopedCharBuffer one = character.utf8_str();
    // Using >= leaves the last byte zero as terminator. With four-byte characters, 63 of them fill
    // 252 bytes; the next would reach 256, so the loop stops before it.
    if (used + one.length() >= bytes.size()) break;
    std::memcpy(bytes.data() + used, one.data(), one.length());
    used += one.length();
  }
  return bytes;
}

std::uint32_t GigeAddressRecord::Get(std::size_t at) const {
  // The casts come before the shifts because a byte promotes to signed int, where a high byte
  // shifted by 24 would overflow. The caller must keep at + 3 inside the record.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void GigeAddressRecord::Put(std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::optional<std::uint32_t> ParseDottedQuad(const wxString& text) {
  wxString t = text;
  t.Trim(true).Trim(false);
  std::uint32_t address = 0;
  int fields = 0;
  std::size_t i = 0;
  while (fields < 4) {
    std::uint32_t field = 0;
    std::size_t digits = 0;
    // Stopping at three digits bounds the field at 999. In "1234.0.0.1" the 4 is left over and
    // fails the test for a dot.
    while (i < t.length() && t[i] >= '0' && t[i] <= '9' && digits < 3) {
      field = field * 10 + static_cast<std::uint32_t>(t[i].GetValue() - '0');
      ++i, ++digits;
    }
    if (digits == 0 || field > 255) return std::nullopt;
    address = address << 8 | field;
    if (++fields < 4) {
      if (i >= t.length() || t[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // Refuses leftovers such as a fifth field, a trailing dot or a fourth digit in the last field.
  if (i != t.length()) return std::nullopt;
  return address;
}

wxString DottedQuadText(std::uint32_t a) {
  return wxString::Format("%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

}  // namespace lumavist::camerapane
