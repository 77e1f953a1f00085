// The edition file <program>.exml: 128-byte RSA blocks under the edition public key
// whose joined plain text is an XML document with the root `lumavist` (version "2").
// It fixes which edition runs and under which names, the camera back-end switches, a few
// profile defaults and four tables. It is read once, before any window exists; every
// fault ends the program with an English message (see EditionFault).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <span>
#include <vector>

#include <wx/string.h>

namespace lumavist::shell {

// Switches of the root element. Reading can only turn a switch on. The astronomy
// edition's overrides (gige, tarnelm, uvc and rtpoverrtsp off) are the start-up's, not
// the reader's. `vnupdate` only records the switch: the start-up starts the update check
// after the updater's initialisation, with the manifest address it owns.
struct EditionSwitches {
  bool ascom = false;  // astronomy edition
  bool gige = true;
  bool gentl = false;  // read, no effect
  bool tarnelm = true;
  bool rtpoverrtsp = false;
  bool uvc = true;
  bool enumname = false;
  bool vnupdate = false;
};

// Values of the `oem` elements. Texts are empty when the file did not give them; the
// names step fills in the built-in defaults.
struct EditionOem {
  wxString app;
  wxString appdisplay;
  wxString company;
  wxString url;
  wxString display;
  wxString ver;
  wxString pelnora;  // camera-library file name, ".dll" added when it had no extension
  wxString tarnelm;  // network-camera library file name, same rule
  wxString tel;
  wxString email;
  wxString apptmr;      // "r" or "tm" (others show no mark)
  wxString companytmr;
  int uistyle = 0;       // default of Settings\UIStyle
  std::uint32_t dorvil = 0;
  bool showcompanyonmainwindow = false;
  bool showappdisplayonmainwindow = false;
  int camerasidebar = 0;  // default of CameraPane\DeviceType
  bool nose = false;
  int quicksave = 0;      // default of CameraSidebar\button (start-up clamps it to 0..2)
};

struct ExtraProgram {
  wxString x86;
  wxString x64;
  std::map<wxString, wxString> titles;  // language code -> menu text; "en" from the `title` attribute
};

struct UvcCameraName {
  wxString pidvid;
  wxString name;
};

struct EditionSettings {
  EditionSwitches switches;
  EditionOem oem;
  std::map<wxString, wxString> titles;    // localized main-window titles; first entry per language wins
  std::vector<ExtraProgram> extras;        // in file order
  std::vector<int> hiddenCameraGroups;     // camera-pane group ids, file order, duplicates kept
  std::vector<UvcCameraName> uvcNames;     // microscope edition only
};

enum class EditionFault {
  None,
  ProgramNameUnknown,
  Missing,
  Corrupted,
  ReadFailed,
  NoDocument,
  LoadFailed,
  BadSyntax,
  BadVersion,
};

// The exact English message of a fault (empty for None).
const char* EditionFaultMessage(EditionFault fault);
// A fault is shown in a message box with an error icon, then the process ends with this code.
inline constexpr int kEditionFaultExitCode = 0;

inline constexpr std::uintmax_t kEditionFileMaxSize = 1048576;

struct EditionResult {
  EditionFault fault = EditionFault::None;
  EditionSettings settings;  // meaningful when ok()
  bool ok() const { return fault == EditionFault::None; }
  const char* message() const { return EditionFaultMessage(fault); }
};

// Shows the fault's text in a message box with an error icon (no translation exists yet)
// and ends the process with kEditionFaultExitCode.
[[noreturn]] void EndWithEditionFault(EditionFault fault);
// The message box EndWithEditionFault uses; tests replace it.
using FatalMessageBox = std::function<void(const wxString& text)>;
void SetFatalMessageBox(FatalMessageBox box);

// The program's edition public key (260-byte key record).
std::span<const std::uint8_t> EditionPublicKey();

// Finds <program>.exml (folder above the program's folder first), reads, decodes and
// parses it. The names step (InitNamesAndTranslation) runs after this, on success.
EditionResult ReadEditionFile(const std::filesystem::path& executable,
                              std::span<const std::uint8_t> keyRecord = EditionPublicKey());
// The same for the running program.
EditionResult ReadEditionFile();
// From an opened file of `length` bytes on: size rules, reading, decoding, parsing.
EditionResult ReadEditionStream(std::istream& in, std::uintmax_t length,
                                std::span<const std::uint8_t> keyRecord = EditionPublicKey());
// From the file's bytes on: size rules, decoding, parsing.
EditionResult DecodeEditionFile(std::span<const std::uint8_t> fileBytes,
                                std::span<const std::uint8_t> keyRecord = EditionPublicKey());
// The decoded XML document alone.
EditionResult ParseEditionDocument(std::span<const std::uint8_t> xml);

// Whether a text may become a single folder or file name (and registry key part): not
// empty, not "." or "..", no '/' or '\\', no control characters, at most 255 bytes.
bool IsSafeNameComponent(const wxString& name);

// A title `val`: UTF-16LE bytes as hexadecimal, four digits a character ("4100" is "A").
// Any length that is not a non-zero multiple of 4, or any other character, gives "".
wxString DecodeHexTitle(const wxString& hex);

}  // namespace lumavist::shell
