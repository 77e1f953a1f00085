// The camera pane's task groups: the group table (id, title, icon, edition-file name), the
// dialog classes with their templates, and the ordered group list of each device type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "camerapane/pane_context.h"

namespace lumavist::camerapane {

// Group ids 0..44 (the key of "CameraSidebar" and of "Collapse%u").
inline constexpr int kGroupCaptureResolution = 0, kGroupExposure = 1, kGroupWhiteBalance = 3, kGroupFocus = 27,
                     kGroupCodec = 30, kGroupNosepiece = 38, kGroupCount = 45;

struct GroupInfo {
  int id;
  std::string_view titleKey;
  int icon;
  std::string_view editionName;  // empty: the edition file cannot hide it
};
// Indexed by id.
extern const GroupInfo kGroupTable[kGroupCount];
// The id of an edition-file group name, or nullopt.
std::optional<int> GroupIdByEditionName(std::string_view name);

// Every camera dialog class the group lists use.
enum class DialogClass : std::int32_t {
  Preview, Trigger8, Trigger13, Trigger15, Exposure, Motor, Efl, Af, Afdm, BitDepth, PixelFormat, PixelFormat3,
  WbRgbGain, WbTempTint, AbbRgb, AbbMono, Hsb, HsbUvc, HsbVreld, Ls, LsUvc, Speed, Precise, Framerate, Overclock,
  Mode, ModeVreld, Flip, Rotate, Sample, Readout, Roi, HardwareBin, DigitalBin, Histogram, BlackLevel, LiveStack,
  Cg, CgHdr, CgHml, Hdr, Dfc, Ffc, Fpnc, DynamicDefect, Cool, Heat, Usm, Nr, Cds, Shutter, Lane, VoltageBias,
  LightSource, Pseudo, MiscMicro, MiscAstro, Fw, Preset, ExposureUvc, WbUvc, MiscUvcNet, Format, ExposureFamily,
  WbVreldNxp, MiscVreld, WbQuib, WbHis, Codec, Bps, ExposureNet, NetOnceWb, NetOnceGainWb, NetHisWb, NetCheckWb,
  NetCheckGainWb, Nose,
  Count,
};
inline constexpr std::size_t kDialogClassCount = static_cast<std::size_t>(DialogClass::Count);
// The class name ("CCameraExposureDlg") and its template name ("IDD_CAMERAEXPOSURE").
std::string_view DialogClassName(DialogClass c);
wxString DialogTemplateName(DialogClass c);

// Groups whose index the pane remembers.
enum class GroupSlot : std::int32_t {
  None, Exposure, WhiteBalance, AbbRgb, AbbMono, Histogram, Roi, Efl, Af, Afdm, Cool, LightSource, Count,
};

struct GroupEntry {
  int groupId = 0;
  DialogClass dialog = DialogClass::Preview;
  int templateId = 0;
  std::string_view titleKey;  // the table's, or "ids_af"/"ids_focus" for group 27
  GroupSlot slot = GroupSlot::None;
  friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
};

struct GroupListInputs {
  std::int32_t deviceType = kDeviceLibrary;
  std::uint8_t formatType = kFormatBitDepth;
  CapabilityFlags capabilities;
  bool astronomy = false;  // else the microscope edition
  bool rgbGain = false;    // the "RGBGain" setting
  wxString language = "en";
  bool nosepiece = false;  // the objective list is configured
};

struct GroupList {
  std::vector<GroupEntry> entries;  // in pane order, after the camera list
  // The exposure dialog the anti-flicker dialogs refresh (CCameraLsDlg, CCameraLsUvcDlg).
  std::optional<DialogClass> lsExposure, lsUvcExposure;
};

// The groups of `in.deviceType`, before the user's and the edition's hidden groups apply.
GroupList BuildGroupList(const GroupListInputs& in);

// Template id of the temperature/tint white-balance dialog for a language code.
int WhiteBalanceTemplate(const wxString& language);

}  // namespace lumavist::camerapane
