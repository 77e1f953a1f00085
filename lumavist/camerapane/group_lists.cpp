/*
 * Decides which groups the camera pane shows, in what order, and with which dialog and template.
 * BuildGroupList adds the optional nosepiece row and a preview or trigger row, then hands over to
 * the one ListBuilder method that suits the device type. That method appends the remaining rows
 * according to capabilities and settings, so the order of its calls is the order of the list.
 * Titles come from kGroupTable unless a row brings its own, and separate lookups turn edition
 * names into group ids and dialog classes into template names.
 */
#include "camerapane/group_lists.h"

#include <array>

namespace lumavist::camerapane {

// ListBuilder::Add uses the group number as an index, so the row at position n must carry id n and
// new groups belong at the end. An empty last column means the group cannot be found by edition
// name.
const GroupInfo kGroupTable[kGroupCount] = {
    {0, "ids_capres", 453, ""},
    {1, "ids_expandgain", 439, ""},
    {2, "ids_bitdepth", 494, "bitdepth"},
    {3, "ids_whitebalance", 438, "whitebalance"},
    {4, "ids_coloradjust", 435, "coloradjust"},
    {5, "ids_power", 450, "power"},
    {6, "ids_framerate", 451, "framerate"},
    {7, "ids_colorgray", 403, "color"},
    {8, "ids_flip", 211, "flip"},
    {9, "ids_rotate", 102, "rotate"},
    {10, "ids_sampling", 432, "sample"},
    {11, "ids_roi", 108, "roi"},
    {12, "ids_digbin", 103, "digitalbin"},
    {13, "ids_histogram", 436, "histogram"},
    {14, "ids_dfc", 497, "dfc"},
    {15, "ids_bl", 113, "bl"},
    {16, "ids_livestack", 354, "livestack"},
    {17, "ids_cool", 199, "cool"},
    {18, "ids_misc", 478, "misc"},
    {19, "ids_preset", 472, "preset"},
    {20, "ids_bpsmb", 245, "bps"},
    {21, "ids_propfmt", 498, "format"},
    {22, "ids_cvtgain", 114, "cg"},
    {23, "ids_blackbalance", 120, "blackbalance"},
    {24, "ids_pxf", 494, "pixelformat"},
    {25, "ids_ffc", 121, "ffc"},
    {26, "ids_sharpen", 281, "usm"},
    {27, "ids_af", 551, "focus"},
    {28, "ids_den", 562, "nr"},
    {29, "ids_heat", 233, "heat"},
    {30, "ids_codec", 402, "codec"},
    {31, "ids_lightsource", 410, "lightsource"},
    {32, "ids_dynamicdefect", 567, "dynamicdefect"},
    {33, "ids_hdr", 568, ""},
    {34, "ids_oclock", 305, "overclock"},
    {35, "ids_fw", 351, ""},
    {36, "ids_pdpseudocolor", 411, ""},
    {37, "ids_fpnc", 202, ""},
    {38, "ids_nosep", 522, ""},
    {39, "ids_cds", 571, "cds"},
    {40, "ids_shtt", 572, "shutter"},
    {41, "ids_exporm", 433, "readout"},
    {42, "ids_hwbin", 280, "hardwarebin"},
    {43, "ids_lane", 573, "lane"},
    {44, "ids_vbias", 195, "voltagebias"},
};

// The empty name is turned away first because several rows have an empty edition name and the
// first of them, group 0, would match. "roi" gives 11; a name not in the table gives no value.
std::optional<int> GroupIdByEditionName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const GroupInfo& g : kGroupTable)
    if (g.editionName == name) return g.id;
  return std::nullopt;
}

namespace {

// Indexed by DialogClass, so the order must follow that enum. Too few names would still compile
// and leave empty ones at the end, which DialogTemplateName cannot trim. The trigger name stands
// three times because three enum values share it.
constexpr std::array<std::string_view, kDialogClassCount> kClassNames = {
    "CCameraPreviewDlg", "CCameraTriggerDlg", "CCameraTriggerDlg", "CCameraTriggerDlg", "CCameraExposureDlg",
    "CCameraMotorDlg", "CCameraEflDlg", "CCameraAfDlg", "CCameraAfdmDlg", "CCameraBitDepthDlg",
    "CCameraPixelFormatDlg", "CCameraPixelFormat3Dlg", "CCameraWBRgbgainDlg", "CCameraWBTemptintDlg",
    "CCameraAbbRgbDlg", "CCameraAbbMonoDlg", "CCameraHSBDlg", "CCameraHSBUvcDlg", "CCameraHSBVreldDlg",
    "CCameraLsDlg", "CCameraLsUvcDlg", "CCameraSpeedDlg", "CCameraPreciseDlg", "CCameraFramerateDlg",
    "CCameraOverclockDlg", "CCameraModeDlg", "CCameraModeVreldDlg", "CCameraFlipDlg", "CCameraRotateDlg",
    "CCameraSampleDlg", "CCameraReadoutDlg", "CCameraRoiDlg", "CCameraHardwareBinDlg", "CCameraDigitalBinDlg",
    "CCameraHistogramDlg", "CCameraBlackLevelDlg", "CCameraLiveStackDlg", "CCameraCGDlg", "CCameraCGHDRDlg",
    "CCameraCGHMLDlg", "CCameraHdrDlg", "CCameraDfcDlg", "CCameraFfcDlg", "CCameraFpncDlg",
    "CCameraDynamicDefectDlg", "CCameraCoolDlg", "CCameraHeatDlg", "CCameraUsmDlg", "CCameraNrDlg", "CCameraCdsDlg",
    "CCameraShutterDlg", "CCameraLaneDlg", "CCameraVoltageBiasDlg", "CCameraLightSourceDlg", "CCameraPseudoDlg",
    "CCameraMiscMicroDlg", "CCameraMiscAstroDlg", "CCameraFwDlg", "CCameraPresetDlg", "CCameraExposureUvcDlg",
    "CCameraWBUvcDlg", "CCameraMiscUvcNetDlg", "CCameraFormatDlg", "CCameraExposureVreldHisQuibDlg",
    "CCameraWBVreldNxpDlg", "CCameraMiscVreldDlg", "CCameraWBQuibDlg", "CCameraWBHisDlg", "CCameraCodecDlg",
    "CCameraBpsDlg", "CCameraExposureTarnelmDlg", "CCameraNetOnceWBDlg", "CCameraNetOnceGainWBDlg",
    "CCameraNetHisWBDlg", "CCameraNetCheckWBDlg", "CCameraNetCheckGainWBDlg", "CCameraNoseDlg",
};

using D = DialogClass;
using S = GroupSlot;

// Collects the rows for one device. It keeps only a reference to the inputs, so they must outlive
// the builder. `list` is public because BuildGroupList also sets a field of it and returns it.
class ListBuilder {
 public:
  explicit ListBuilder(const GroupListInputs& in) : in_(in) {}
  // Without a title the group's own key is used; the focus rows pass one, since their group can
  // show different dialogs. `group` indexes the table unchecked and must be a valid row.
  void Add(int group, D dialog, int templateId, S slot = S::None, std::string_view title = {}) {
    list.entries.push_back({group, dialog, templateId, title.empty() ? kGroupTable[group].titleKey : title, slot});
  }
  bool Cap(Capability c) const { return in_.capabilities.Has(c); }
  std::int32_t Type() const { return in_.deviceType; }

  // Adds at most one row: bit depth in group 2, or either pixel-format dialog in group 24. The two
  // pixel-format dialogs test the same format type before they touch the camera, so this choice
  // and theirs must agree.
  void FormatGroup() {
    switch (in_.formatType) {
      case kFormatBitDepth: Add(2, D::BitDepth, 1370); break;
      case kFormatPixel: Add(24, D::PixelFormat, 1563); break;
      case kFormatThree: Add(24, D::PixelFormat3, 1739); break;
      default: break;
    }
  }
  // Row 2 of the family and network lists: one focus dialog by the focus capability.
  void FocusGroup() {
    // The order is a priority: a device that reports several focus capabilities gets only the
    // first dialog that matches.
    if (Cap(kSupportEfl))
      Add(kGroupFocus, D::Efl, 1763, S::Efl, "ids_af");
    else if (Cap(kSupportAFDM))
      Add(kGroupFocus, D::Afdm, 1721, S::Afdm, "ids_af");
    else if (Cap(kSupportAF))
      Add(kGroupFocus, D::Af, 1580, S::Af, "ids_af");
  }

  // Builds the longest list, for library cameras and the trigger devices. The latter pass false
  // because their trigger row already fills the Exposure slot.
  void SdkCamera(bool withExposure) {
    if (withExposure) Add(1, D::Exposure, 125, S::Exposure);
    // Differs from FocusGroup: a motor comes first, and the plain kSupportAF capability opens the
    // Efl dialog here, not the Af one.
    if (Cap(kSupportMotor))
      Add(kGroupFocus, D::Motor, 1592, S::None, "ids_focus");
    else if (Cap(kSupportAF))
      Add(kGroupFocus, D::Efl, 1763, S::Efl, "ids_af");
    // Astronomy mode puts the format group ahead of white balance; otherwise it follows the colour
    // adjustment. The two conditions are opposites, so it is added once.
    if (in_.astronomy) FormatGroup();
    if (Cap(kColorMode)) {
      if (in_.rgbGain)
        Add(3, D::WbRgbGain, 1357, S::WhiteBalance);
      else
        Add(3, D::WbTempTint, WhiteBalanceTemplate(in_.language), S::WhiteBalance);
    }
    // Black balance is present either way, in an RGB or a mono form, whereas the white-balance row
    // above is left out for cameras without colour mode.
    if (Cap(kColorMode))
      Add(23, D::AbbRgb, 549, S::AbbRgb);
    else
      Add(23, D::AbbMono, 550, S::AbbMono);
    Add(4, D::Hsb, 441);
    if (!in_.astronomy) FormatGroup();
    Add(5, D::Ls, 443);
    // One of three dialogs fills the frame-rate row. AnnounceFormatChange repeats this choice to
    // find the dialog to notify, so a change here has to be made there too.
    if (!Cap(kPrecise))
      Add(6, D::Speed, 126);
    else if (Cap(kSupportBandwidth))
      Add(6, D::Precise, 1645);
    else
      Add(6, D::Framerate, 1767);
    if (Cap(kSupportOverclock)) Add(34, D::Overclock, 570);
    if (Cap(kColorMode)) Add(7, D::Mode, 445);
    Add(8, D::Flip, 444);
    Add(9, D::Rotate, 1560);
    if (Cap(kIsSampling)) Add(10, D::Sample, 446);
    if (Cap(kReadout)) Add(41, D::Readout, 1754);
    Add(11, D::Roi, 1371, S::Roi);
    if (Cap(kSupportHardwareBin)) Add(42, D::HardwareBin, 104);
    Add(12, D::DigitalBin, 104);
    Add(13, D::Histogram, 127, S::Histogram);
    if (Cap(kIsBlackLevel)) Add(15, D::BlackLevel, 1553);
    if (in_.astronomy) Add(16, D::LiveStack, 1550);
    // This capability holds a value instead of a yes or no, so it is read by index and not through
    // Cap. Values other than these three add no row.
    switch (in_.capabilities[kSupportCG]) {
      case kCgTwoLevel: Add(22, D::Cg, 115); break;
      case kCgHdr: Add(22, D::CgHdr, 1741); break;
      case kCgThreeLevel: Add(22, D::CgHml, 1742); break;
      default: break;
    }
    if (Cap(kSupportHDR)) Add(33, D::Hdr, 1728);
    Add(14, D::Dfc, 1348);
    Add(25, D::Ffc, 1565);
    Add(37, D::Fpnc, 1744);
    Add(32, D::DynamicDefect, 1727);
    if (Cap(kIsCool)) Add(17, D::Cool, 1380, S::Cool);
    if (Cap(kIsHeat)) Add(29, D::Heat, 282);
    Add(26, D::Usm, 1579);
    if (Cap(kSupportNR)) Add(28, D::Nr, 1695);
    if (Cap(kSupportCDS)) Add(39, D::Cds, 1765);
    if (Cap(kSupportShutter)) Add(40, D::Shutter, 1766);
    if (Cap(kSupportLane)) Add(43, D::Lane, 1768);
    if (Cap(kSupportVoltageBias)) Add(44, D::VoltageBias, 1769);
    if (Cap(kSupportLightSource)) Add(31, D::LightSource, 1717, S::LightSource);
    if (!in_.astronomy) Add(36, D::Pseudo, 1740);
    // The last column of rows differs by use: astronomy and microscopy have separate dialogs in
    // the same group.
    if (in_.astronomy)
      Add(18, D::MiscAstro, 1292);
    else
      Add(18, D::MiscMicro, 1578);
    if (Cap(kFw)) Add(35, D::Fw, 1737);
    Add(19, D::Preset, 1250);
  }

  // A fixed list: no capability is asked, and no row takes a slot.
  void Uvc() {
    Add(1, D::ExposureUvc, 1283);
    Add(3, D::WbUvc, 1277);
    Add(4, D::HsbUvc, 1286);
    Add(5, D::LsUvc, 1281);
    Add(7, D::Mode, 445);
    Add(8, D::Flip, 444);
    Add(14, D::Dfc, 1348);
    Add(18, D::MiscUvcNet, 1289);
    Add(21, D::Format, 1549);
  }

  // Close to Uvc(), but without the colour-or-grey and format rows, and with white balance placed
  // in its slot.
  void NetUvc() {
    Add(1, D::ExposureUvc, 1283);
    Add(3, D::WbUvc, 1277, S::WhiteBalance);
    Add(4, D::HsbUvc, 1286);
    Add(5, D::LsUvc, 1281);
    Add(8, D::Flip, 444);
    Add(14, D::Dfc, 1348);
    Add(18, D::MiscUvcNet, 1289);
  }

  void Vreld() {
    Add(1, D::ExposureFamily, 501);
    Add(3, D::WbVreldNxp, 1373, S::WhiteBalance);
    Add(4, D::HsbVreld, 502);
    // Records which exposure dialog goes with the LsUvc row in this list. Uvc() and NetUvc() leave
    // the field at its default.
    list.lsUvcExposure = D::ExposureFamily;
    Add(5, D::LsUvc, 1281);
    Add(7, D::ModeVreld, 499);
    Add(8, D::Flip, 444);
    Add(14, D::Dfc, 1348);
    Add(18, D::MiscVreld, 503);
  }

  // Serves three device types that share most rows. Quib adds region and histogram, His adds
  // presets and, when supported, the bit rate; Nxp gets none of these.
  void DirectShowFamily() {
    const std::int32_t t = Type();
    const bool quibOrHis = t == kDeviceQuib || t == kDeviceHis;
    Add(1, D::ExposureFamily, 501, S::Exposure);
    FocusGroup();
    if (t == kDeviceQuib)
      Add(3, D::WbQuib, 1647, S::WhiteBalance);
    else if (t == kDeviceHis)
      Add(3, D::WbHis, 1607, S::WhiteBalance);
    else
      Add(3, D::WbVreldNxp, 1373, S::WhiteBalance);
    Add(4, D::HsbUvc, 1286);
    list.lsUvcExposure = D::ExposureFamily;
    Add(5, D::LsUvc, 1281);
    Add(7, D::Mode, 445);
    // Codec and light source need both the right family and the capability, so a capability flag
    // alone does not bring the row up.
    if (quibOrHis && Cap(kSupportCodec)) Add(kGroupCodec, D::Codec, 1591);
    Add(8, D::Flip, 444);
    if (t == kDeviceQuib) Add(11, D::Roi, 1371, S::Roi);
    if (t == kDeviceQuib) Add(13, D::Histogram, 127, S::Histogram);
    Add(14, D::Dfc, 1348);
    if (quibOrHis) Add(25, D::Ffc, 1565);
    if (t == kDeviceHis && Cap(kSupportBps)) Add(20, D::Bps, 1269);
    if (quibOrHis && Cap(kSupportLightSource)) Add(31, D::LightSource, 1717, S::LightSource);
    Add(18, D::MiscUvcNet, 1289);
    if (t == kDeviceHis) Add(19, D::Preset, 1250);
  }

  // `check` is true for the two Check device types. They have no codec row and use the same misc
  // dialogs as library cameras, chosen by the astronomy setting.
  void NetCamera(bool check) {
    const std::int32_t t = Type();
    Add(1, D::ExposureNet, 1736, S::Exposure);
    FocusGroup();
    // Each of the five device types sent here has its own white-balance dialog, all in the same
    // group and slot.
    switch (t) {
      case kDeviceNet: Add(3, D::NetOnceWb, 1295, S::WhiteBalance); break;
      case kDeviceNetGain: Add(3, D::NetOnceGainWb, 1375, S::WhiteBalance); break;
      case kDeviceNetHis: Add(3, D::NetHisWb, 1607, S::WhiteBalance); break;
      case kDeviceNetCheck: Add(3, D::NetCheckWb, 1299, S::WhiteBalance); break;
      case kDeviceNetCheckGain: Add(3, D::NetCheckGainWb, 1376, S::WhiteBalance); break;
      default: break;
    }
    Add(4, D::Hsb, 441);
    list.lsUvcExposure = D::ExposureNet;
    Add(5, D::LsUvc, 1281);
    if (!check && Cap(kSupportCodec)) Add(kGroupCodec, D::Codec, 1591);
    if (Cap(kSupportBps)) Add(20, D::Bps, 1269);
    Add(7, D::Mode, 445);
    Add(8, D::Flip, 444);
    Add(14, D::Dfc, 1348);
    if (Cap(kSupportLightSource)) Add(31, D::LightSource, 1717, S::LightSource);
    if (!check)
      Add(18, D::MiscUvcNet, 1289);
    else if (in_.astronomy)
      Add(18, D::MiscAstro, 1292);
    else
      Add(18, D::MiscMicro, 1578);
  }

  GroupList list;

 private:
  const GroupListInputs& in_;
};

}  // namespace

// Unchecked indexing: `c` must be a real dialog class, not a count or a cast from outside the
// enum.
std::string_view DialogClassName(DialogClass c) { return kClassNames[static_cast<std::size_t>(c)]; }

// Derives the template name from the class name, so renaming an entry in kClassNames changes which
// template is looked for. The trigger dialogs share one class name and have to be told apart
// before that step.
wxString DialogTemplateName(DialogClass c) {
  // "CCameraExposureDlg" -> "IDD_CAMERAEXPOSURE"; the three trigger dialogs by device type.
  switch (c) {
    case DialogClass::Trigger8: return "IDD_CAMERATRIGGER1";
    case DialogClass::Trigger13: return "IDD_CAMERATRIGGER2";
    case DialogClass::Trigger15: return "IDD_CAMERATRIGGERQZ";
    default: break;
  }
  // Trimming moves only the ends of this view; the text in the table is unchanged.
  // "CCameraPixelFormat3Dlg" becomes "IDD_CAMERAPIXELFORMAT3".
  std::string_view name = DialogClassName(c);
  name.remove_prefix(1);                   // "C"
  name.remove_suffix(3);                   // "Dlg"
  return "IDD_" + wxString::FromUTF8(name.data(), name.size()).Upper();
}

// The codes are compared exactly, so "pl" gives 1358 while a longer form such as "pl-PL" falls
// through to 124.
int WhiteBalanceTemplate(const wxString& language) {
  if (language == "pl") return 1358;
  if (language == "hans" || language == "hant") return 1359;
  return 124;
}

GroupList BuildGroupList(const GroupListInputs& in) {
  ListBuilder b(in);
  // Added before anything else, so the nosepiece row, when there is one, heads the list.
  if (in.nosepiece) b.Add(kGroupNosepiece, DialogClass::Nose, 545);
  const std::int32_t t = in.deviceType;
  // Group 0 is present for each device type: a trigger dialog for the three trigger types, the
  // preview for the rest. Only the trigger dialogs occupy the Exposure slot.
  switch (t) {
    case kDeviceTrigger1: b.Add(0, DialogClass::Trigger8, 1381, GroupSlot::Exposure); break;
    case kDeviceTrigger2: b.Add(0, DialogClass::Trigger13, 1689, GroupSlot::Exposure); break;
    case kDeviceTriggerNoGain: b.Add(0, DialogClass::Trigger15, 1743, GroupSlot::Exposure); break;
    default: b.Add(0, DialogClass::Preview, 449); break;
  }
  // Names the exposure dialog for the Ls row. Trigger devices have no exposure row of their own,
  // so their trigger dialog takes that part.
  switch (t) {
    case kDeviceTrigger1: b.list.lsExposure = DialogClass::Trigger8; break;
    case kDeviceTrigger2: b.list.lsExposure = DialogClass::Trigger13; break;
    case kDeviceTriggerNoGain: b.list.lsExposure = DialogClass::Trigger15; break;
    default: b.list.lsExposure = DialogClass::Exposure; break;
  }
  // A device type not listed here ends up with only the rows added above: the preview and, if
  // present, the nosepiece.
  switch (t) {
    case kDeviceLibrary: b.SdkCamera(true); break;
    case kDeviceTrigger1:
    case kDeviceTrigger2:
    case kDeviceTriggerNoGain: b.SdkCamera(false); break;
    case kDeviceUvc:
    case kDeviceUvcWithoutWb: b.Uvc(); break;
    case kDeviceVreld: b.Vreld(); break;
    case kDeviceNxp:
    case kDeviceQuib:
    case kDeviceHis: b.DirectShowFamily(); break;
    case kDeviceNetUvc: b.NetUvc(); break;
    case kDeviceNet:
    case kDeviceNetGain:
    case kDeviceNetHis: b.NetCamera(false); break;
    case kDeviceNetCheck:
    case kDeviceNetCheckGain: b.NetCamera(true); break;
    default: break;
  }
  return b.list;
}

}  // namespace lumavist::camerapane
