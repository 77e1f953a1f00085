/*
 * Fills one ShellSettings record from the profile at program start and writes a small part of it
 * back at shutdown. ReadStartupSettings passes the same record through the splash, block and
 * last-group readers, which bring many numbers into range as they are read, so an odd stored value
 * becomes a usable one. The astronomy flag of the context decides which groups are read and
 * several defaults. The file-type table built on the way is later queried by extension and saved
 * again.
 */
#include "settings/startup_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "settings/raw_header_layout.h"
#include "settings/text_rules.h"

namespace lumavist::settings {

namespace {

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::clamp(v, lo, hi); }
// "Unsigned above `hi` becomes `hi`": a negative stored value is a large unsigned one.
std::uint32_t CapUnsigned(std::uint32_t v, std::uint32_t hi) { return v > hi ? hi : v; }
// Frame and time limits: negative becomes 0, 0 becomes 1, above `hi` becomes `hi`.
std::int32_t Limit(std::int32_t v, std::int32_t hi) {
  if (v < 0) return 0;
  if (v == 0) return 1;
  return std::min(v, hi);
}
// Counts and intervals: 0 becomes 1, unsigned above `hi` becomes `hi`.
std::uint32_t AtLeastOne(std::uint32_t v, std::uint32_t hi) { return v == 0 ? 1 : CapUnsigned(v, hi); }

// A stored value other than 0 counts as true; `def` applies only when the value is missing.
bool Flag(const Profile& p, const char* section, const char* name, bool def) {
  return p.GetUInt(section, name, def ? 1 : 0) != 0;
}

}  // namespace

// The first variable that is set and not empty decides alone. "zh_CN.UTF-8" is cut after the
// underscore to "CN.UTF-8", then at the dot to "CN".
wxString UserTerritoryFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    // language[_territory][.codeset][@modifier]
    std::string_view text(value);
    const auto underscore = text.find('_');
    // A locale without a territory, such as "C", ends the search with an empty result; the later
    // variables are not consulted.
    if (underscore == std::string_view::npos) return wxString();
    text.remove_prefix(underscore + 1);
    const auto end = text.find_first_of(".@");
    if (end != std::string_view::npos) text = text.substr(0, end);
    return wxString::FromUTF8(text.data(), text.size()).Upper();
  }
  return wxString();
}

void ReadSplashSetting(const Profile& p, ShellSettings& s) { s.splashWnd = p.GetUInt("Settings", "SplashWnd", 1) != 0; }

void ReadSettingsBlock1(const Profile& p, const StartupContext& ctx, ShellSettings& s) {
  s.externalProgram = p.GetString("Settings", "External");
  s.ctrlZoom = Flag(p, "Settings", "CtrlZoom", true);
  s.imageInterp = Clamp(p.GetInt("Settings", "imageInterp", -1), -1, 4);
  s.videoInterp = Clamp(p.GetInt("Settings", "videoInterp", -1), -1, 4);
  s.cameraSidebarButton = Clamp(p.GetInt("CameraSidebar", "button", ctx.editionQuickSave), 0, 2);
  s.quickSaveRenameDlg = Flag(p, "QuickSave", "ShowRenameDlg", false);
  // The H-style calibration line end is the custom in China.
  s.endPoint = CapUnsigned(p.GetUInt("Settings", "EndPoint", ctx.userTerritory == "CN" ? 1 : 0), 1);
  s.dblclickFolders = p.GetInt("Settings", "DblclickFolders", 1);
  s.autoMeasurePane = p.GetInt("Settings", "AutoMeasurePane", 1);
  s.autoFoldersPane = p.GetInt("Settings", "AutoFoldersPane", 1);
  s.startupCameraPane = p.GetInt("Settings", "StartupCameraPane", 1);
  s.frontEnd = Clamp(p.GetInt("Settings", "FrontEnd", 4), 2, 1024);
  s.backEnd = Clamp(p.GetInt("Settings", "BackEnd", 3), 2, 1024);
  s.centigrade = Flag(p, "Settings", "Centigrade", true);
  // In astronomy mode this is on whatever the profile holds, as the stored flag is not even read.
  s.rgbGain = ctx.astronomy || Flag(p, "Settings", "RGBGain", false);
  s.greyCalibration = p.GetInt("Settings", "GreyCalibration", 0);
  s.uiStyle = Clamp(p.GetInt("Settings", "UIStyle", ctx.astronomy ? 4 : ctx.editionUiStyle), 0, 10);
  s.openclDevice = p.GetString("Settings", "OpenclDev");
  s.opencl = Flag(p, "Settings", "Opencl", false);
}

void ReadSettingsBlock2(const Profile& p, const StartupContext& ctx, const ImageFormatLibrary& formats,
                        ShellSettings& s) {
  s.triggerSeqNew = Flag(p, "Settings", "TriggerSeqNew", false);
  // Only the low byte counts, and it is masked before the cap: a stored 258 becomes 2, and 256
  // becomes 0.
  std::uint8_t seq = static_cast<std::uint8_t>(p.GetUInt("Auto", "seqmode", 0) & 0xFF);
  if (seq > 2) seq = 2;
  // Mode 1 is kept only with triggerSeqNew on, so that flag has to be read before this test.
  if (seq == 1 && !s.triggerSeqNew) seq = 0;
  s.seqMode = seq;
  s.seqStart = p.GetInt("Sequence", "SeqStart", 1);
  s.seqEnable = Flag(p, "Sequence", "SeqEnable", false);
  s.fileTypes = BuildFileTypeTable(p, ctx.astronomy, formats);
  s.recordRenameDlg = Flag(p, "Record", "ShowRenameDlg", false);

  if (ctx.astronomy) {
    RecordSettings& r = s.record;
    r.format = Clamp(p.GetInt("Record", "Format", 4), 0, 4);
    r.ext = Clamp(p.GetInt("Record", "Ext", 0), 0, 2);
    r.title = CleanNamePrefix(p.GetString("Record", "Title"));
    // A stored 2,000,000 becomes 1,000,000, 0 becomes 1 and -5 becomes 0; the on/off switches for
    // both limits are separate flags read below.
    r.limitFrame = Limit(p.GetInt("Record", "LimitFrame", 1000), 1000000);
    r.limitTime = Limit(p.GetInt("Record", "LimitTime", 60), 36000);
    r.limitTimeOn = Flag(p, "Record", "bLimitTime", false);
    r.limitFrameOn = Flag(p, "Record", "bLimitFrame", false);
    r.subdir = CapUnsigned(p.GetUInt("Record", "Subdir", 6), 7);

    AutoastroSettings& a = s.autoastro;
    a.all = Flag(p, "Autoastro", "AutoastroAll", false);
    a.timesOn = Flag(p, "Autoastro", "bAutoastroTimes", true);
    // A stored 0 gives 1, while a stored -1 reads as 4,294,967,295 and is capped to 99,999.
    a.times = AtLeastOne(p.GetUInt("Autoastro", "AutoastroTimes", 100), 99999);
    a.interval = AtLeastOne(p.GetUInt("Autoastro", "AutoastroInteval", 6), 86400);
    a.subdir = CapUnsigned(p.GetUInt("Autoastro", "Subdir", 6), 7);
  } else {
    s.quickRecord = Flag(p, "Record", "QuickRecord", false);
    s.dbDecimal = Clamp(p.GetInt("Db", "Decimal", 2), 0, 6);
    // The doubled percent sign yields a literal one, so 2 decimals give the format "%.2f". The
    // clamp above keeps the precision to a single digit from 0 to 6.
    s.dbNumberFormat = wxString::Format("%%.%df", s.dbDecimal);
    const std::int32_t dateFormat = p.GetInt("Db", "DateFormat", 0);
    // The sign is tested before the cast: the unsigned cap alone would turn -1 into 8 instead of
    // 0.
    s.dbDateFormat = dateFormat < 0 ? 0 : CapUnsigned(static_cast<std::uint32_t>(dateFormat), 8);
  }
}

void ReadSettingsBlock3(const Profile& p, const StartupContext& ctx, ShellSettings& s) {
  s.maxRecentFiles = Clamp(p.GetInt("Settings", "MaxRecentFiles", 4), 0, 16);
  s.previewPages = p.GetInt("Settings", "PreviewPages", 0);
  if (ctx.astronomy) {
    s.currentTarget = p.GetString("Settings", "Target", "NA");
    // The default above covers only a missing value, so a target stored as empty text needs this
    // second step.
    if (s.currentTarget.empty()) s.currentTarget = "NA";
  } else {
    CountDefaults& c = s.count;
    c.scene = Clamp(p.GetInt("CountGlobal", "scene", 0), 0, 2);
    c.label = Clamp(p.GetInt("CountGlobal", "label", 0), 0, 2);
    c.labeltype = Clamp(p.GetInt("CountGlobal", "labeltype", 0), 0, 2);
    c.os = Clamp(p.GetInt("CountGlobal", "os", 1), 0, 2);
    c.withholes = p.GetInt("CountGlobal", "withholes", 0);
    c.border = p.GetInt("CountGlobal", "border", 0);
  }
  s.gridColour = p.GetUInt("Ruler", "clrGrid", 255);
  s.gridStyle = Clamp(p.GetInt("Ruler", "GridStyle", 0), 0, 3);
  s.gridPixel = Clamp(p.GetInt("Ruler", "GridPixel", 0), 0, 3);
  s.crossHair = Clamp(p.GetInt("imgMouse", "hv", -1), -1, 5);
  if (ctx.astronomy) s.reticuleColour = p.GetUInt("Ruler", "clrReticule", 255);
  s.stitchScrollMode = Flag(p, "Stitch", "ScrollMode", true);
  s.stitchBackground = Clamp(p.GetInt("Stitch", "Background", 0), 0, 2);
  s.stitchThreshold = Clamp(p.GetInt("Stitch", "Threshold", 2), 0, 4);
  s.stitchPrecision = Clamp(p.GetInt("Stitch", "Precision", 2), 0, 4);
}

void ReadSettingsLastGroup(const Profile& p, const StartupContext& ctx, ShellSettings& s) {
  s.naming.prefix = CleanNamePrefix(p.GetString("titleext", "title"));
  s.imageExtension = CleanExtension(p.GetString("titleext", "ext"), ctx.astronomy ? "png" : "tif");
  if (!ctx.astronomy) {
    s.rawExtension = CleanExtension(p.GetString("titleext", "raw"), "dng");
    s.rawByteOrder = Clamp(p.GetInt("Settings", "RawByteOrder", 0), 0, 1);
    s.rawStretch = Clamp(p.GetInt("Settings", "RawStretch", 1), 0, 1);
    // The default goes in first and is replaced only by a blob that decodes, so a missing or
    // rejected one leaves a complete layout.
    s.rawHeaderLayout = kDefaultRawHeaderLayout;
    if (const auto blob = p.GetBinary("Settings", "traw"))
      if (const auto layout = ReadRawHeaderLayout(*blob)) s.rawHeaderLayout = *layout;
  }
  // The default differs by mode, 0 for astronomy and 4 otherwise, and applies only when nothing is
  // stored; a stored 9 becomes 6.
  s.naming.fileNameFormat = Clamp(p.GetInt("Auto", "filenameFormat", ctx.astronomy ? 0 : 4), 0, 6);
  s.naming.subfolderMode = CapUnsigned(p.GetUInt("Auto", "Subdir", 0), 2);
  if (!ctx.astronomy) s.dbAutoConnect = p.GetUInt("Db", "AutoConnect", 0) != 0;
}

// The readers share one record, and each fills its own fields. The format library is passed on
// only to the second block, which needs it for the file-type table.
ShellSettings ReadStartupSettings(const Profile& profile, const StartupContext& ctx,
                                  const ImageFormatLibrary& formats) {
  ShellSettings s;
  ReadSplashSetting(profile, s);
  ReadSettingsBlock1(profile, ctx, s);
  ReadSettingsBlock2(profile, ctx, formats, s);
  ReadSettingsBlock3(profile, ctx, s);
  ReadSettingsLastGroup(profile, ctx, s);
  return s;
}

// The fixed rows come first, followed by the library's extensions in its own order. Because
// lookups take the first match, a fixed row wins over a library row with the same extension.
std::vector<FileTypeEntry> BuildFileTypeTable(const Profile& profile, bool astronomy,
                                              const ImageFormatLibrary& formats) {
  std::vector<FileTypeEntry> table;
  if (astronomy) {
    table.push_back({"ser", "SER", "SER"});
    table.push_back({"fits", "FITS", "FITS"});
    table.push_back({"fit", "FITS", "FITS"});
  } else {
    table.push_back({"raw", "RAW", "RAW"});
  }
  for (const ExtensionFormat& row : formats.ExtensionTable()) {
    // Counts the fixed rows as well and stops one short of the capacity, so the table never holds
    // more than kFileTypeTableCapacity - 1 entries.
    if (table.size() >= kFileTypeTableCapacity - 1) break;
    // An entry without extension would end the table early.
    if (row.extension.empty()) continue;
    // An extension whose format has no info is left out of the table.
    if (const auto info = formats.GetFormatInfo(row.id)) table.push_back({row.extension, info->description, info->name});
  }
  // Runs after the table is complete, so fixed and library rows alike get their switch from the
  // profile; a type without a stored value is enabled.
  for (FileTypeEntry& e : table) e.enabled = profile.GetInt("filefmt", e.extension, 1);
  return table;
}

// Compares without regard to case, and the first match decides. An extension that is not in the
// table counts as disabled.
bool IsFileTypeEnabled(const std::vector<FileTypeEntry>& table, const wxString& extension) {
  for (const FileTypeEntry& e : table)
    if (e.extension.IsSameAs(extension, false)) return e.enabled != 0;
  return false;
}

void WriteShutdownSettings(const Profile& p, const ShellSettings& s) {
  p.WriteString("titleext", "title", s.naming.prefix);
  // An empty extension is not written, so the stored one survives; the prefix above is written
  // even when empty, which lets a cleared prefix persist.
  if (!s.imageExtension.empty()) p.WriteString("titleext", "ext", s.imageExtension);
  if (!s.rawExtension.empty()) p.WriteString("titleext", "raw", s.rawExtension);
  p.WriteInt("Auto", "filenameFormat", static_cast<std::uint32_t>(s.naming.fileNameFormat));
  for (const FileTypeEntry& e : s.fileTypes) {
    // An empty extension marks the end of the table here, which is why BuildFileTypeTable skips
    // such rows.
    if (e.extension.empty()) break;
    p.WriteInt("filefmt", e.extension, static_cast<std::uint32_t>(e.enabled));
  }
}

// Changes "bmp" to "tif" only in the record, and only when Auto/BMP is 0 or missing. The profile
// gets the new extension when WriteShutdownSettings runs afterwards. The comparison is
// case-sensitive, so "BMP" would stay.
void ResetBmpCaptureFormat(const Profile& p, ShellSettings& s) {
  if (p.GetUInt("Auto", "BMP", 0) == 0 && s.imageExtension == "bmp") s.imageExtension = "tif";
}

}  // namespace lumavist::settings
