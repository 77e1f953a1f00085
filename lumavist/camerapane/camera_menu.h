// The camera pane's own menu items: which appear for the attached camera, the test-pattern
// values, the EEPROM address text, the temperature-log lines, the camera-name rules and the
// network address record the camera library exchanges.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

namespace lumavist::camerapane {

// Menu command ids.
inline constexpr int kCmdExportCfgFile = 31673, kCmdExportCfgEeprom = 31674, kCmdExportCfgAddress = 31582,
                     kCmdRenameCamera = 31679, kCmdGigeAddress = 31684, kCmdExportTemperature = 31231,
                     kCmdTestPatternNone = 30710, kCmdTestPatternMonoDiagonal = 30711,
                     kCmdTestPatternMonoVertical = 30712, kCmdTestPatternMonoHorizontal = 30713,
                     kCmdTestPatternChromaDiagonal = 30714;

// The test pattern of each command, in command order (option 40 of the camera).
struct TestPatternItem {
  int command;
  std::int32_t value;
  const char* text;  // English menu text; the first item's text is "ids_none"
};
inline constexpr std::array<TestPatternItem, 5> kTestPatterns = {{
    {kCmdTestPatternNone, 0, nullptr},
    {kCmdTestPatternMonoDiagonal, 3, "Monochrome &Diagonal Stripes"},
    {kCmdTestPatternMonoVertical, 5, "Monochrome &Vertical Stripes"},
    {kCmdTestPatternMonoHorizontal, 7, "Monochrome &Horizontal Stripes"},
    {kCmdTestPatternChromaDiagonal, 9, "&Chromatic Diagonal Stripes"},
}};
// The value of a test-pattern command; nullopt for any other id.
std::optional<std::int32_t> TestPatternValue(int command);

// What decides the camera sub-menu.
struct CameraMenuInputs {
  bool libraryCamera = false;  // kind 1 with capture handle and camera object
  std::uint64_t modelFlags = 0;
  bool eepromSpace = false;     // the camera has room for its configuration
  bool enumByName = false;      // the capture engine enumerates cameras by name
  bool temperatureLog = false;  // the temperature log holds records
  std::optional<std::int32_t> testPattern;  // option 40, when it can be read
};

// One item of the menu model: a command, a separator, or a sub-menu start/end.
struct CameraMenuItem {
  enum class Kind { Command, Separator, SubMenuStart, SubMenuEnd };
  Kind kind = Kind::Command;
  int command = 0;
  wxString text;  // command text or sub-menu title (translated)
  bool enabled = true;
  bool checked = false;
  friend bool operator==(const CameraMenuItem&, const CameraMenuItem&) = default;
};

// The items the pane appends to its window-position menu, in order: for a camera-library
// camera a separator and the "&Camera" sub-menu, then always a separator, Collapse All and
// Expand All.
std::vector<CameraMenuItem> BuildCameraMenuItems(const CameraMenuInputs& in);

// The address of the EEPROM export: the trimmed text in hexadecimal after "0x"/"0X",
// decimal otherwise. Nullopt for an empty number, trailing characters or a value beyond
// 32 bits.
std::optional<std::uint32_t> ParseEepromAddress(const wxString& text);
// "0x%08x".
std::string EepromAddressText(std::uint32_t address);

// One line of the temperature-log export: "\"YYYYMMDDTHH:MM:SS\", T\n", T the tenths of a
// degree Celsius with one decimal.
std::string TemperatureCsvLine(const std::tm& local, std::int16_t tenths);
// One reading of the camera's temperature log.
struct TemperatureLogEntry {
  std::int64_t seconds = 0;  // since 1970, UTC
  std::int16_t tenths = 0;
};
// Writes every record, in order, with its time in local time. False when the file cannot
// be written.
bool WriteTemperatureCsv(const std::string& path, const std::vector<TemperatureLogEntry>& records);

// Camera names: at most 64 characters, none of the nine characters no file name may hold.
inline constexpr int kCameraNameMaxLength = 64;
bool IsCameraNameAllowed(const wxString& name);
// The name as the library takes it: UTF-8 in a zeroed 256-byte text, cut on a character
// boundary so that a terminator always fits.
std::array<char, 256> CameraNameBytes(const wxString& name);

// The 49-byte network address record of a GigE camera (key "ip").
inline constexpr std::size_t kGigeAddressRecordSize = 49;
struct GigeAddressRecord {
  std::array<std::uint8_t, kGigeAddressRecordSize> bytes{};
  static constexpr std::uint8_t kModeLinkLocal = 0, kModeManual = 2;
  std::uint8_t Mode() const { return bytes[0]; }
  void SetMode(std::uint8_t mode) { bytes[0] = mode; }
  // Host-order addresses at offsets 1 and 33 (little-endian in the record).
  std::uint32_t Address() const { return Get(1); }
  void SetAddress(std::uint32_t a) { Put(1, a); }
  std::uint32_t Mask() const { return Get(33); }
  void SetMask(std::uint32_t m) { Put(33, m); }
  friend bool operator==(const GigeAddressRecord&, const GigeAddressRecord&) = default;

 private:
  std::uint32_t Get(std::size_t at) const;
  void Put(std::size_t at, std::uint32_t v);
};

// A dotted-quad IPv4 text ("192.168.1.10") as a host-order number; nullopt unless it is
// four decimal fields of 0..255. An empty text is nullopt too.
std::optional<std::uint32_t> ParseDottedQuad(const wxString& text);
wxString DottedQuadText(std::uint32_t address);

}  // namespace lumavist::camerapane
