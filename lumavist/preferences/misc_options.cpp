/*
 * Holds the miscellaneous preferences as a tree of check boxes, radio groups and text items, and
 * moves their values between the profile, the running ShellSettings and the page. Tree builds the
 * nodes and reads the values on its first call, Load turns the values into one NodeState per node,
 * Save takes such a state back, and Apply calls Save and then writes the values that Save only
 * kept in memory. nodes_ ties an option to its node; an option the edition lacks has no node, and
 * the exchange passes over it. WriteImmediate tells the open windows of changes through
 * MiscEffects.
 */
#include "preferences/misc_options.h"

#include <algorithm>

#include "camerapane/camera_pane.h"
#include "preferences/pref_texts.h"

namespace lumavist::preferences {
namespace {

using W = Written;
using E = Editions;

// Rows must stand in the order of the Opt enumerators, because RowOf indexes the table with the
// enumerator's value. The three numbers are default, lowest and highest value, so FrontEnd
// defaults to 4 within 2 to 1024. GreySum and GreyStdDev name the same key, which holds both as
// bits, and CursorStyle has no key at all; none of these three may go through WriteInt.
constexpr std::array<OptionRow, kOptCount> kOptionRows = {{
    {Opt::SplashWnd, "Settings", "SplashWnd", 1, 0, 1, W::Apply, E::Both},
    {Opt::ScreenSaver, "Settings", "ScreenSaver", 1, 0, 1, W::Apply, E::Both},
    {Opt::FullScreenToolbar, "Settings", "FullScreenToolbar", 1, 0, 1, W::Apply, E::Both},
    {Opt::FullScreenFitWindow, "Settings", "FullScreenFitWindow", 0, 0, 1, W::Apply, E::Both},
    {Opt::TriggerSeqNew, "Settings", "TriggerSeqNew", 0, 0, 1, W::Apply, E::Both},
    {Opt::FousNew, "Settings", "FousNew", 1, 0, 1, W::Apply, E::Astronomy},
    {Opt::RgbGain, "Settings", "RGBGain", 0, 0, 1, W::Exchange, E::Microscope},
    {Opt::Centigrade, "Settings", "Centigrade", 1, 0, 1, W::ExchangeWhenChanged, E::Both},
    {Opt::GainShow, "Settings", "GainShow", 0, 0, 2, W::ExchangeWhenChanged, E::Both},
    {Opt::AutoMeasurePane, "Settings", "AutoMeasurePane", 1, 0, 1, W::Apply, E::Microscope},
    {Opt::AutoFoldersPane, "Settings", "AutoFoldersPane", 1, 0, 1, W::Apply, E::Both},
    {Opt::DblclickFolders, "Settings", "DblclickFolders", 1, 0, 1, W::Apply, E::Both},
    {Opt::StartupCameraPane, "Settings", "StartupCameraPane", 1, 0, 1, W::Apply, E::Both},
    {Opt::VideoInterp, "Settings", "videoInterp", -1, -1, 4, W::ExchangeWhenChanged, E::Both},
    {Opt::ImageInterp, "Settings", "imageInterp", -1, -1, 4, W::ExchangeWhenChanged, E::Both},
    {Opt::FrontEnd, "Settings", "FrontEnd", 4, 2, 1024, W::Exchange, E::Both},
    {Opt::BackEnd, "Settings", "BackEnd", 3, 2, 1024, W::Exchange, E::Both},
    {Opt::StitchAutoCrop, "Stitch", "AutoCrop", 1, 0, 1, W::Exchange, E::Both},
    {Opt::StitchDisableAutoExpo, "Stitch", "DisableAutoExpo", 1, 0, 1, W::Exchange, E::Both},
    {Opt::StitchRes, "Stitch", "Res", 1, 0, 1, W::Exchange, E::Both},
    {Opt::StitchPrecision, "Stitch", "Precision", 2, 0, 4, W::Exchange, E::Both},
    {Opt::StitchThreshold, "Stitch", "Threshold", 2, 0, 4, W::Exchange, E::Both},
    {Opt::StitchBackground, "Stitch", "Background", 0, 0, 2, W::Exchange, E::Both},
    {Opt::StitchScrollMode, "Stitch", "ScrollMode", 1, 0, 1, W::Exchange, E::Both},
    {Opt::EdfDisableAutoExpo, "EDF", "DisableAutoExpo", 1, 0, 1, W::Exchange, E::Microscope},
    {Opt::EdfRes, "EDF", "Res", 1, 0, 1, W::Exchange, E::Microscope},
    {Opt::EdfMethod, "EDF", "Method", 0, 0, 2, W::Exchange, E::Microscope},
    {Opt::EdfSize, "EDF", "Size", 3, 0, 6, W::Exchange, E::Microscope},
    {Opt::ExportShowDlg, "ExportOptions", "ShowDlg", 1, 0, 1, W::Exchange, E::Microscope},
    {Opt::GreySum, "Settings", "GreyCalibration", 0, 0, 1, W::ExchangeWhenChanged, E::Both},
    {Opt::GreyStdDev, "Settings", "GreyCalibration", 0, 0, 1, W::ExchangeWhenChanged, E::Both},
    {Opt::CtrlZoom, "Settings", "CtrlZoom", 1, 0, 1, W::Exchange, E::Both},
    {Opt::RemindSaveNotSft, "Settings", "RemindSaveNotSft", 1, 0, 1, W::Apply, E::Microscope},
    {Opt::AutoBmp, "Auto", "BMP", 0, 0, 1, W::Exchange, E::Microscope},
    {Opt::CsvUtf8, "Settings", "CSVUTF8", 0, 0, 1, W::Exchange, E::Microscope},
    {Opt::TimestampTxt, "Timestamp", "Txt", 0, 0, 1, W::Exchange, E::Both},
    {Opt::CameraButton, "CameraSidebar", "button", 0, 0, 2, W::Exchange, E::Microscope},
    {Opt::CrossHair, "imgMouse", "hv", -1, -1, 5, W::Exchange, E::Microscope},
    {Opt::CursorStyle, "", "", 0, 0, 3, W::Exchange, E::Microscope},
    {Opt::UiStyle, "Settings", "UIStyle", 0, 0, 10, W::ExchangeWhenChanged, E::Both},
    {Opt::RecentFiles, "Settings", "MaxRecentFiles", 4, 0, 8, W::Exchange, E::Both},
    {Opt::ClearRecentFiles, "Settings", "ClearRecentFiles", 0, 0, 1, W::Apply, E::Both},
    {Opt::SaveCurrentDirectory, "Settings", "SaveCurrentDirectory", 1, 0, 1, W::Apply, E::Both},
}};

// How a radio group's checked index maps to the stored value.
enum class RadioMap { Index, IndexMinusOne, FirstIsOne };

// IndexMinusOne serves options whose first radio is stored as -1, such as automatic interpolation.
// FirstIsOne serves two-way choices whose first radio is stored as 1, such as Celsius. A new
// option falls under Index unless it is listed here.
RadioMap MapOf(Opt id) {
  switch (id) {
    case Opt::VideoInterp:
    case Opt::ImageInterp:
    case Opt::CrossHair: return RadioMap::IndexMinusOne;
    case Opt::Centigrade:
    case Opt::StitchScrollMode: return RadioMap::FirstIsOne;
    default: return RadioMap::Index;
  }
}

// For a row of a single edition the two comparisons must agree: a Microscope row gives false ==
// false when astronomy is false, and is kept.
bool InEdition(Editions e, bool astronomy) {
  return e == Editions::Both || (e == Editions::Astronomy) == astronomy;
}

// The item's text as a decimal integer: 0 when it does not start with digits.
long long ParseLeadingDecimal(const wxString& text) {
  // Reading stops at the first character that is not a digit: "12abc" gives 12, while "-5" and an
  // empty text give 0. Whether 0 is acceptable is left to the caller's range check.
  long long value = 0;
  for (const wxUniChar c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Pinning the value at 4294967296 keeps a long run of digits from overflowing: the next digit
    // makes it about ten times as large, which long long holds, and it is pinned again.
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL + 1;  // far outside every range
  }
  return value;
}

const std::vector<wxString> Texts(std::initializer_list<wxString> list) { return list; }

}  // namespace

const std::array<OptionRow, kOptCount>& OptionRows() { return kOptionRows; }
// Valid only while the table order follows the enumerators; there is no search by id.
const OptionRow& RowOf(Opt id) { return kOptionRows[static_cast<std::size_t>(id)]; }

// Three defaults depend on the edition or the environment and override the table. A missing
// GainShow, for example, reads as 1 in the astronomy edition and 0 in the microscope edition. The
// edition's UI style is clamped to the range of the style list.
std::int32_t DefaultOf(Opt id, const MiscEnvironment& env) {
  switch (id) {
    case Opt::GainShow: return env.astronomy ? 1 : 0;
    case Opt::UiStyle: return env.astronomy ? 4 : std::clamp(env.editionUiStyle, 0, 10);
    case Opt::CameraButton: return env.editionQuickSave;
    default: return RowOf(id).def;
  }
}

// The row order is the display order. The number is what identifies a group: it names the key
// under "CameraSidebar" and is unrelated to the position, as with 27 for the fourth row. Rows
// numbered 0 become ticked, disabled items and are not stored.
std::vector<CameraGroupRow> CameraGroupRows() {
  return {{"ids_nosep", 0, E::Both},       {"ids_capres", 0, E::Both},        {"ids_expandgain", 0, E::Both},
          {"ids_focus", 27, E::Both},      {"ids_bitdepth", 2, E::Both},      {"ids_pxf", 24, E::Both},
          {"ids_whitebalance", 3, E::Both}, {"ids_blackbalance", 23, E::Microscope},
          {"ids_coloradjust", 4, E::Both}, {"ids_power", 5, E::Both},         {"ids_framerate", 6, E::Both},
          {"ids_oclock", 34, E::Both},     {"ids_bpsmb", 20, E::Both},        {"ids_codec", 30, E::Both},
          {"ids_colorgray", 7, E::Both},   {"ids_flip", 8, E::Both},          {"ids_rotate", 9, E::Both},
          {"ids_sampling", 10, E::Both},   {"ids_exporm", 41, E::Both},       {"ids_roi", 11, E::Both},
          {"ids_hwbin", 42, E::Both},      {"ids_digbin", 12, E::Both},       {"ids_histogram", 13, E::Both},
          {"ids_dfc", 14, E::Both},        {"ids_ffc", 25, E::Both},          {"ids_fpnc", 37, E::Both},
          {"ids_bl", 15, E::Both},         {"ids_cvtgain", 22, E::Both},      {"ids_livestack", 16, E::Astronomy},
          {"ids_cool", 17, E::Both},       {"ids_heat", 29, E::Both},         {"ids_sharpen", 26, E::Both},
          {"ids_den", 28, E::Both},        {"ids_cds", 39, E::Both},          {"ids_dynamicdefect", 32, E::Both},
          {"ids_hdr", 33, E::Both},        {"ids_shtt", 40, E::Both},         {"ids_lane", 43, E::Both},
          {"ids_vbias", 44, E::Both},      {"ids_misc", 18, E::Both},         {"ids_preset", 19, E::Both},
          {"ids_propfmt", 21, E::Both},    {"ids_pdpseudocolor", 36, E::Both}, {"ids_fw", 35, E::Both}};
}

// Removes the menu markers that would show as stray characters in a tree item: "&Gain" becomes
// "Gain" and "A && B" becomes "A & B". A single marker at the very end is dropped too.
wxString StripAccelerators(const wxString& text) {
  wxString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      // Steps over the second half of the pair. Without this, "&&&&" would come out as three
      // ampersands instead of two.
      ++i;
    }
  }
  return out;
}

// Puts the range and default behind the label, as in "[2, 1024]" and "4" for the front-end queue.
// The numbers are printed as unsigned, so this suits options whose bounds are not negative.
wxString NumericItemText(std::string_view key, int lo, int hi, int def) {
  return wxString::Format("%s (%s:[%u, %u], %s:%u)", PrefText(key), PrefText("ids_range"), static_cast<unsigned>(lo),
                          static_cast<unsigned>(hi), PrefText("ids_default"), static_cast<unsigned>(def));
}

// Reads only the values that Save keeps in memory and Apply writes later, plus the language code;
// the rest waits for the first call of Tree. The profile must be set, as it is dereferenced here.
// The -1 in nodes_ means that an option has no node.
MiscOptions::MiscOptions(MiscEnvironment env) : env_(std::move(env)) {
  nodes_.fill(-1);
  const settings::Profile& p = *env_.profile;
  for (const Opt id : {Opt::SplashWnd, Opt::ScreenSaver, Opt::FullScreenToolbar, Opt::FullScreenFitWindow,
                       Opt::TriggerSeqNew, Opt::ClearRecentFiles, Opt::SaveCurrentDirectory,
                       env_.astronomy ? Opt::FousNew : Opt::RemindSaveNotSft}) {
    // Without a splash screen the option gets no node either, and Apply leaves its key alone.
    if (id == Opt::SplashWnd && !env_.splashExists) continue;
    const OptionRow& s = RowOf(id);
    SetValue(id, p.GetInt(s.section, s.name, s.def));
  }
  // When no listed language carries the stored code, ReadTreeValues selects entry 0, the default.
  language_ = p.GetString("Settings", "LanguageName", "auto");
}

// Returns the node's index, which children then use as their parent, so a group has to be added
// before its items. The index is also entered in nodes_; a second node for the same option would
// replace the first there, so an option should have one node.
int MiscOptions::Add(TreeNode node) {
  tree_.push_back(std::move(node));
  const int index = static_cast<int>(tree_.size()) - 1;
  // Read from the stored node, because the parameter has been moved from.
  if (tree_.back().opt) nodes_[static_cast<std::size_t>(*tree_.back().opt)] = index;
  return index;
}

int MiscOptions::Group(const wxString& text, int parent) {
  TreeNode n;
  n.kind = NodeKind::Group;
  n.text = text;
  n.parent = parent;
  return Add(std::move(n));
}

void MiscOptions::Check(std::string_view key, Opt id, int parent) { CheckText(PrefText(key), id, parent); }

void MiscOptions::CheckText(const wxString& text, Opt id, int parent) {
  TreeNode n;
  n.kind = NodeKind::Check;
  n.text = text;
  n.parent = parent;
  n.opt = id;
  Add(std::move(n));
}

// The position of a label is what gets stored, through ValueOfRadio. Reordering labels or
// inserting one in the middle would change the meaning of values already in a profile.
void MiscOptions::Radios(const wxString& text, Opt id, std::vector<wxString> radios, int parent) {
  {
    TreeNode n;
    n.kind = NodeKind::RadioGroup;
    n.text = text;
    n.parent = parent;
    n.opt = id;
    n.radios = std::move(radios);
    Add(std::move(n));
  }
}

// Lays out the tree for the edition at hand. The order of the Add calls fixes the node indexes,
// and with them the positions in every TreeState, so Load and Save need no mapping of their own.
// Leaving a node out is how an option is switched off: Exists then returns false and Save keeps
// the option's value.
void MiscOptions::BuildNodes() {
  const bool astro = env_.astronomy;
  const bool micro = !astro;
  if (env_.splashExists) Check("ids_miscsplash", Opt::SplashWnd);
  Check("ids_miscscreensaver", Opt::ScreenSaver);
  Check("ids_fstbar", Opt::FullScreenToolbar);
  Check("ids_fsamd", Opt::FullScreenFitWindow);
  CheckText(PrefJoin("ids_triggerseqnew", "ids_miscte"), Opt::TriggerSeqNew, -1);
  if (astro) Check("ids_fnew", Opt::FousNew);
  if (micro) {
    Radios(PrefJoin("ids_whitebalance", "ids_miscte"), Opt::RgbGain,
           Texts({PrefText("ids_temptint"), PrefText("ids_rgbgain")}));
  }
  // Celsius has to stay first: FirstIsOne stores the first radio as 1 and the second as 0.
  Radios(PrefText("ids_tempunit"), Opt::Centigrade,
         Texts({PrefJoin("ids_celsius", "ids_ucelsius"), PrefJoin("ids_fahrenheit", "ids_ufahrenheit")}));
  Radios(PrefText("ids_gainshow"), Opt::GainShow,
         Texts({PrefText("ids_gainpercent"), PrefText("ids_gainratio"), PrefText("ids_gaindb")}));

  const int sidebar = Group(PrefText("ids_miscsidebar"));
  if (micro) Check("ids_miscsidebarmeasurement", Opt::AutoMeasurePane, sidebar);
  Check("ids_miscsidebarfolders", Opt::AutoFoldersPane, sidebar);
  Check("ids_miscsidebarbrowse", Opt::DblclickFolders, sidebar);
  Check("ids_miscsidebarcamerastartup", Opt::StartupCameraPane, sidebar);

  const int interp = Group(PrefText("ids_interp"));
  // Six labels cover the stored values -1 to 4, so the automatic entry is -1 and the last one 4.
  // ImageInterp below uses the same numbering.
  Radios(PrefText("ids_video"), Opt::VideoInterp,
         Texts({PrefJoin("ids_auto", "ids_default"), PrefJoin("ids_interpnn", "ids_lowestcpu"),
                PrefJoin("ids_bilinear", "ids_highcpu"), PrefJoin("ids_bicubic", "ids_highercpu"),
                PrefText("ids_interparea"), PrefJoin("ids_interplanczos", "ids_highestcpu")}),
         interp);
  Radios(PrefText("ids_imag"), Opt::ImageInterp,
         Texts({PrefJoin("ids_auto", "ids_default"), PrefText("ids_interpnn"), PrefText("ids_bilinear"),
                PrefText("ids_bicubic"), PrefText("ids_interparea"), PrefText("ids_interplanczos")}),
         interp);

  const int queues = Group(PrefJoin("ids_deqdepth", "ids_tecam"));
  {
    TreeNode n;
    n.kind = NodeKind::Numeric;
    // This text repeats the bounds and default of the FrontEnd row, while Save checks against the
    // row itself. Change both together, or the label will promise a range that is refused; the
    // same holds for BackEnd.
    n.text = NumericItemText("ids_fend", 2, 1024, 4);
    n.parent = queues;
    n.opt = Opt::FrontEnd;
    Add(std::move(n));
  }
  {
    TreeNode n;
    n.kind = NodeKind::Numeric;
    n.text = NumericItemText("ids_bend", 2, 1024, 3);
    n.parent = queues;
    n.opt = Opt::BackEnd;
    Add(std::move(n));
  }

  const int stitch = Group(PrefJoin("ids_stitch", "ids_video"));
  Check("ids_stitchautocrop", Opt::StitchAutoCrop, stitch);
  Check("ids_stitchexpdis", Opt::StitchDisableAutoExpo, stitch);
  Check("ids_stitchres", Opt::StitchRes, stitch);
  Radios(PrefJoin("ids_precs", "ids_stitchpre"), Opt::StitchPrecision,
         Texts({PrefText("ids_lower"), PrefText("ids_low"), PrefText("ids_medium"), PrefText("ids_high"),
                PrefText("ids_higher")}),
         stitch);
  Radios(PrefJoin("ids_threshold", "ids_stitchthr"), Opt::StitchThreshold,
         Texts({PrefText("ids_smaller"), PrefText("ids_small"), PrefText("ids_medium"), PrefText("ids_large"),
                PrefText("ids_larger")}),
         stitch);
  Radios(PrefText("ids_lbkclr"), Opt::StitchBackground,
         Texts({PrefText("ids_cpattern"), PrefText("ids_white"), PrefText("ids_black")}), stitch);
  Radios(PrefText("ids_stitchscroll"), Opt::StitchScrollMode, Texts({PrefText("ids_aggr"), PrefText("ids_pasi")}),
         stitch);

  if (micro) {
    const int edf = Group(PrefJoin("ids_edf", "ids_video"));
    Check("ids_edfexpdis", Opt::EdfDisableAutoExpo, edf);
    Check("ids_edfres", Opt::EdfRes, edf);
    Radios(PrefText("ids_edfmethod") + ":", Opt::EdfMethod,
           Texts({PrefText("ids_edfc"), PrefText("ids_edfw"), PrefText("ids_edfs")}), edf);
    // Seven steps for the stored values 0 to 6; the default of 3 is "25%".
    Radios(PrefText("ids_edfsize"), Opt::EdfSize, Texts({"40%", "35%", "30%", "25%", "20%", "15%", "10%"}), edf);

    const int exportGroup = Group(PrefText("ids_exportmea"));
    Check("ids_exportshowdlg", Opt::ExportShowDlg, exportGroup);
    const int external = Group(PrefText("ids_external"));
    {
    TreeNode n;
    n.kind = NodeKind::File;
    n.text = PrefText("ids_exe");
    n.parent = external;
    // This node has no Opt. It is found by its Special value, and its text goes to external_.
    n.special = Special::External;
    Add(std::move(n));
  }
  }

  const int grey = Group(PrefText("ids_toolbargray"));
  {
    TreeNode n;
    n.kind = NodeKind::Fixed;
    n.text = PrefText("ids_mean");
    n.parent = grey;
    // The mean is a fixed item: Load shows it ticked and Save does not read it back.
    n.disabled = true;
    Add(std::move(n));
  }
  Check("ids_sum", Opt::GreySum, grey);
  Check("ids_starddev", Opt::GreyStdDev, grey);

  Radios(PrefText("ids_zoom"), Opt::CtrlZoom, Texts({PrefText("ids_zoomnoctrl"), PrefText("ids_zoomctrl")}));

  if (micro) {
    const int tft = Group(PrefText("ids_misctft"));
    Check("ids_misctftremind", Opt::RemindSaveNotSft, tft);
    Check("ids_miscbmp", Opt::AutoBmp, tft);
    Check("ids_csvutf8", Opt::CsvUtf8, tft);
  }
  const int timestamp = Group(PrefText("ids_timestamp"));
  Check("ids_timestamptxt", Opt::TimestampTxt, timestamp);

  int groupParent = -1;
  if (astro) {
    groupParent = Group(PrefJoin("ids_shcsidebar", "ids_tecam"));
  } else {
    const int camSidebar = Group(PrefText("ids_camsidebar"));
    Radios(PrefJoin("ids_camsidebarbtn", "ids_miscte"), Opt::CameraButton,
           Texts({PrefPlus("ids_snap", "ids_record"), PrefPlus("ids_snap", "ids_quicksave"),
                  PrefPlus("ids_quicksave", "ids_record")}),
           camSidebar);
    // In the microscope edition this group is nested under the camera sidebar group, beside the
    // button choice; in the astronomy edition it stands alone.
    groupParent = Group(PrefJoin("ids_shsidebar", "ids_tecam"), camSidebar);
  }
  for (const CameraGroupRow& row : CameraGroupRows()) {
    if (!InEdition(row.editions, astro)) continue;
    // This fixed row is shown only if the objective list exists; the other rows numbered 0 do not
    // depend on it.
    if (row.id == 0 && std::string_view(row.key) == "ids_nosep" && !env_.objectiveListExists) continue;
    const wxString text = StripAccelerators(PrefText(row.key));
    if (row.id == 0) {
      {
    TreeNode n;
    n.kind = NodeKind::Fixed;
    n.text = text;
    n.parent = groupParent;
    n.disabled = true;
    Add(std::move(n));
  }
    } else {
      {
    TreeNode n;
    n.kind = NodeKind::Check;
    n.text = text;
    n.parent = groupParent;
    // Camera groups have no Opt either, so nodes_ does not know them. The group number in the node
    // links it to its profile key and to NodeOfCameraGroup.
    n.special = Special::CameraGroup;
    n.cameraGroup = row.id;
    Add(std::move(n));
  }
    }
  }

  if (micro) {
    const int cursor = Group(PrefText("ids_cursor"));
    // Seven labels for the stored values -1 to 5: "none" is -1, so the single cross is 0.
    Radios(PrefText("ids_cursorcross"), Opt::CrossHair,
           Texts({PrefText("ids_none"), PrefText("ids_crosssingle"), PrefText("ids_cross1"), PrefText("ids_cross3"),
                  PrefText("ids_cross5"), PrefText("ids_cross7"), PrefText("ids_cross9")}),
           cursor);
    Radios(PrefText("ids_type"), Opt::CursorStyle,
           Texts({PrefText("ids_cursorcross"), PrefText("ids_cursorcrosshair"), PrefText("ids_cursorpoint"),
                  PrefText("ids_cursornull")}),
           cursor);
  }

  Radios(PrefText("ids_miscuistyle"), Opt::UiStyle,
         Texts({wxString::Format("Windows (%s)", PrefText("ids_default")), "Windows 7", "Visual Studio 2008",
                "Luna Blue", "Obsidian Black", "Aqua", "Silver", "Visual Studio 2005", "Office 2003", "Office XP",
                "Visual Studio 97"}));

  // Entry 0 is the default, which puts language i of the list at radio i + 1. ReadTreeValues and
  // Save both count on this shift.
  std::vector<wxString> languages = {PrefText("ids_default")};
  for (const SelectableLanguage& l : env_.languages) {
    languages.push_back(l.name2.empty() ? l.name : wxString::Format("%s (%s)", l.name, l.name2));
  }
  {
    TreeNode n;
    n.kind = NodeKind::RadioGroup;
    n.text = PrefJoin("ids_misclang", "ids_miscte");
    n.special = Special::Language;
    n.radios = std::move(languages);
    Add(std::move(n));
  }

  // Entry 0 is "no" and each device follows as its own "yes" entry, so device i is radio i + 1.
  // Without a device list there is one plain "yes" and the whole group is disabled.
  std::vector<wxString> opencl = {PrefText("ids_no")};
  if (env_.openclDevices) {
    for (const OpenClDevice& d : *env_.openclDevices) {
      opencl.push_back(wxString::Format("%s (%s)", PrefText("ids_yes"), wxString::FromUTF8(d.name)));
    }
  } else {
    opencl.push_back(PrefText("ids_yes"));
  }
  {
    TreeNode n;
    n.kind = NodeKind::RadioGroup;
    n.text = PrefJoin("ids_miscopencl", "ids_miscte");
    n.special = Special::OpenCl;
    n.radios = std::move(opencl);
    n.disabled = !env_.openclDevices;
    Add(std::move(n));
  }

  const int privacy = Group(PrefText("ids_miscprivacy"));
  {
    TreeNode n;
    n.kind = NodeKind::Numeric;
    n.text = PrefText("ids_miscrecent");
    n.parent = privacy;
    n.opt = Opt::RecentFiles;
    Add(std::move(n));
  }
  Check("ids_miscclear", Opt::ClearRecentFiles, privacy);
  Check("ids_miscrestore", Opt::SaveCurrentDirectory, privacy);
}

// Fills the values for the tree. Where ShellSettings has a field, the running value is taken; the
// other options come from the profile. It must follow BuildNodes, since the camera groups are
// collected by scanning tree_. Values are also set for options without a node, which does no harm
// because the exchange goes by nodes.
void MiscOptions::ReadTreeValues() {
  const settings::Profile& p = *env_.profile;
  const settings::ShellSettings& a = *env_.app;
  auto fromProfile = [&](Opt id) {
    const OptionRow& s = RowOf(id);
    SetValue(id, p.GetInt(s.section, s.name, DefaultOf(id, env_)));
  };
  SetValue(Opt::AutoMeasurePane, a.autoMeasurePane);
  SetValue(Opt::AutoFoldersPane, a.autoFoldersPane);
  SetValue(Opt::DblclickFolders, a.dblclickFolders);
  SetValue(Opt::StartupCameraPane, a.startupCameraPane);
  SetValue(Opt::VideoInterp, a.videoInterp);
  SetValue(Opt::ImageInterp, a.imageInterp);
  SetValue(Opt::FrontEnd, a.frontEnd);
  SetValue(Opt::BackEnd, a.backEnd);
  SetValue(Opt::Centigrade, a.centigrade ? 1 : 0);
  // Bit 0 of the mask is the sum and bit 1 the standard deviation: a mask of 2 gives GreySum 0 and
  // GreyStdDev 1.
  SetValue(Opt::GreySum, a.greyCalibration & 1);
  SetValue(Opt::GreyStdDev, (a.greyCalibration >> 1) & 1);
  SetValue(Opt::StitchPrecision, a.stitchPrecision);
  SetValue(Opt::StitchThreshold, a.stitchThreshold);
  SetValue(Opt::StitchBackground, a.stitchBackground);
  SetValue(Opt::StitchScrollMode, a.stitchScrollMode ? 1 : 0);
  SetValue(Opt::CrossHair, a.crossHair);
  SetValue(Opt::CtrlZoom, a.ctrlZoom ? 1 : 0);
  SetValue(Opt::UiStyle, a.uiStyle);
  SetValue(Opt::CameraButton, a.cameraSidebarButton);
  external_ = a.externalProgram;
  for (const Opt id : {Opt::RgbGain, Opt::GainShow, Opt::AutoBmp, Opt::CsvUtf8, Opt::StitchAutoCrop,
                       Opt::StitchDisableAutoExpo, Opt::StitchRes, Opt::EdfDisableAutoExpo, Opt::EdfRes,
                       Opt::EdfMethod, Opt::EdfSize, Opt::ExportShowDlg, Opt::TimestampTxt}) {
    fromProfile(id);
  }
  // The profile may hold numbers outside the radio groups, so the three are brought into range
  // before they are used as positions.
  SetValue(Opt::GainShow, std::clamp(Value(Opt::GainShow), 0, 2));
  SetValue(Opt::EdfMethod, std::clamp(Value(Opt::EdfMethod), 0, 2));
  SetValue(Opt::EdfSize, std::clamp(Value(Opt::EdfSize), 0, 6));
  SetValue(Opt::RecentFiles, env_.recentFileCount);
  // Called with a null pointer the hook is handed no new style, and its result is taken as the
  // current one. Without the hook the first style is shown.
  SetValue(Opt::CursorStyle, env_.exchangeCursorStyle ? env_.exchangeCursorStyle(nullptr) : 0);

  cameraGroups_.clear();
  for (int i = 0; i < static_cast<int>(tree_.size()); ++i) {
    if (tree_[static_cast<std::size_t>(i)].special != Special::CameraGroup) continue;
    const int id = tree_[static_cast<std::size_t>(i)].cameraGroup;
    // Each entry pairs a node index with its tick. Load and Save rely on that index, so the list
    // has to be rebuilt whenever the tree is.
    cameraGroups_.emplace_back(i, camerapane::IsCameraGroupShown(p, id, env_.hiddenCameraGroups));
  }

  languageIndex_ = 0;
  for (std::size_t i = 0; i < env_.languages.size(); ++i) {
    if (env_.languages[i].code == language_) {
      languageIndex_ = static_cast<int>(i) + 1;
      break;
    }
  }

  // Stays at 0, "no", unless devices are listed and OpenCL is in use. Then the first device is
  // assumed, and the stored id replaces it when it matches: a match with the second device gives
  // 2.
  openclIndex_ = 0;
  if (env_.openclDevices && env_.openclInUse && !env_.openclDevices->empty()) {
    openclIndex_ = 1;
    const std::string stored = env_.app->openclDevice.utf8_string();
    for (std::size_t i = 0; i < env_.openclDevices->size(); ++i) {
      if (!stored.empty() && (*env_.openclDevices)[i].id == stored) {
        openclIndex_ = static_cast<int>(i) + 1;
        break;
      }
    }
  }
}

// Builds on the first call and returns the same tree afterwards, so edits in the page do not reset
// the values. Call it before Load or Save, which use tree_ as it stands.
const std::vector<TreeNode>& MiscOptions::Tree() {
  if (!built_) {
    BuildNodes();
    ReadTreeValues();
    built_ = true;
  }
  return tree_;
}

int MiscOptions::NodeOf(Opt id) const { return nodes_[static_cast<std::size_t>(id)]; }

// Returns the first match, which is enough for the items that occur once; camera groups need
// NodeOfCameraGroup.
int MiscOptions::NodeOf(Special special) const {
  for (std::size_t i = 0; i < tree_.size(); ++i)
    if (tree_[i].special == special) return static_cast<int>(i);
  return -1;
}

int MiscOptions::NodeOfCameraGroup(int groupId) const {
  for (std::size_t i = 0; i < tree_.size(); ++i)
    if (tree_[i].special == Special::CameraGroup && tree_[i].cameraGroup == groupId) return static_cast<int>(i);
  return -1;
}

bool MiscOptions::Exists(Opt id) const { return NodeOf(id) >= 0; }

// Turns a stored value into the radio to check. VideoInterp -1 gives 0, Centigrade 0 gives 1, and
// a value past the end is brought to the last radio. The option must have a node, because the -1
// of NodeOf is not tested before it indexes tree_.
int MiscOptions::RadioIndexOf(Opt id) const {
  const std::int32_t v = Value(id);
  const int radios = static_cast<int>(tree_[static_cast<std::size_t>(NodeOf(id))].radios.size());
  int index = 0;
  switch (MapOf(id)) {
    case RadioMap::IndexMinusOne: index = v + 1; break;
    case RadioMap::FirstIsOne: index = v != 0 ? 0 : 1; break;
    case RadioMap::Index: index = v; break;
  }
  // An unknown button choice falls back to the first radio and not to the nearest one: 5 gives 0,
  // where the clamp below would give 2.
  if (id == Opt::CameraButton) return (v == 1 || v == 2) ? v : 0;
  return std::clamp(index, 0, radios - 1);
}

// The way back from RadioIndexOf: for VideoInterp radio 0 gives -1 and radio 5 gives 4, and for
// Centigrade radio 1 gives 0. Under Index the position is the value and passes through unchanged.
std::int32_t MiscOptions::ValueOfRadio(Opt id, int index) const {
  switch (MapOf(id)) {
    case RadioMap::IndexMinusOne: return std::clamp(index - 1, -1, RowOf(id).hi);
    case RadioMap::FirstIsOne: return index == 0 ? 1 : 0;
    case RadioMap::Index: return index;
  }
  return index;
}

// Produces one state per node at the same index, so an unedited result can go straight back into
// Save. Groups keep an empty state, fixed items count as ticked, and text items carry their value
// as text.
TreeState MiscOptions::Load() const {
  TreeState state(tree_.size());
  for (std::size_t i = 0; i < tree_.size(); ++i) {
    const TreeNode& n = tree_[i];
    NodeState& s = state[i];
    switch (n.kind) {
      case NodeKind::Group: break;
      case NodeKind::Fixed: s.value = 1; break;
      case NodeKind::Check:
        if (n.special == Special::CameraGroup) {
          for (const auto& [node, checked] : cameraGroups_)
            if (node == static_cast<int>(i)) s.value = checked ? 1 : 0;
        } else {
          s.value = Value(*n.opt) != 0 ? 1 : 0;
        }
        break;
      case NodeKind::RadioGroup:
        if (n.special == Special::Language) s.value = languageIndex_;
        else if (n.special == Special::OpenCl) s.value = openclIndex_;
        else s.value = RadioIndexOf(*n.opt);
        break;
      case NodeKind::Numeric: s.text = wxString::Format("%d", Value(*n.opt)); break;
      case NodeKind::File: s.text = external_; break;
    }
  }
  return state;
}

// Writes the value currently held, not the one in ShellSettings, so SetValue or the exchange must
// come first. The cast turns -1 into 4294967295 on its way out.
void MiscOptions::WriteInt(Opt id) const {
  const OptionRow& s = RowOf(id);
  env_.profile->WriteInt(s.section, s.name, static_cast<std::uint32_t>(Value(id)));
}

// Takes the page's state into values_ and ShellSettings and writes the immediate settings. A state
// of the wrong size is refused with node -1, since its positions would not match the tree. On a
// number out of range it returns the message and the node, and WriteImmediate is not reached.
std::optional<ExchangeFault> MiscOptions::Save(const TreeState& state) {
  if (state.size() != tree_.size()) return ExchangeFault{"", -1};
  const settings::Profile& p = *env_.profile;
  settings::ShellSettings& a = *env_.app;
  // Copied before the state is taken in; WriteImmediate needs the old values to tell which options
  // changed.
  const auto before = values_;
  auto check = [&](Opt id) {
    const int node = NodeOf(id);
    // Any value other than 0 counts as ticked and is stored as 1. An option without a node keeps
    // the value it had.
    if (node >= 0) SetValue(id, state[static_cast<std::size_t>(node)].value != 0 ? 1 : 0);
  };
  auto radio = [&](Opt id) {
    const int node = NodeOf(id);
    if (node >= 0) SetValue(id, ValueOfRadio(id, state[static_cast<std::size_t>(node)].value));
  };
  auto numeric = [&](Opt id) -> std::optional<ExchangeFault> {
    const int node = NodeOf(id);
    if (node < 0) return std::nullopt;
    const OptionRow& s = RowOf(id);
    const long long v = ParseLeadingDecimal(state[static_cast<std::size_t>(node)].text);
    // The bounds come from the option's row, so "1" for FrontEnd is refused with a message naming
    // 2 and 1024, while an empty RecentFiles text is taken as 0.
    if (v < s.lo || v > s.hi) {
      return ExchangeFault{wxString::Format(PrefText("ids_intminmax"), static_cast<unsigned>(s.lo),
                                            static_cast<unsigned>(s.hi)),
                           node};
    }
    SetValue(id, static_cast<std::int32_t>(v));
    return std::nullopt;
  };

  // The exchange, in the page's order.
  check(env_.astronomy ? Opt::FousNew : Opt::RemindSaveNotSft);
  // Both options belong to the microscope edition, so one test covers the pair. They are written
  // at this point, ahead of the number checks further down.
  if (Exists(Opt::AutoBmp)) {
    check(Opt::AutoBmp);
    check(Opt::CsvUtf8);
    WriteInt(Opt::AutoBmp);
    WriteInt(Opt::CsvUtf8);
    // Runs at each Save while the option is off, not just when it is switched off.
    if (Value(Opt::AutoBmp) == 0) settings::ResetBmpCaptureFormat(p, a);
  }
  check(Opt::SplashWnd);
  check(Opt::ScreenSaver);
  if (Exists(Opt::CameraButton)) {
    radio(Opt::CameraButton);
    WriteInt(Opt::CameraButton);
  }
  check(Opt::FullScreenToolbar);
  check(Opt::FullScreenFitWindow);
  check(Opt::TriggerSeqNew);
  radio(Opt::UiStyle);
  if (const int node = NodeOf(Special::Language); node >= 0) {
    const int index = state[static_cast<std::size_t>(node)].value;
    languageIndex_ = index;
    // Undoes the shift by one of the language list: radio 2 takes the second language. Radio 0, or
    // a position outside the list, gives "auto".
    language_ = (index >= 1 && index <= static_cast<int>(env_.languages.size()))
                    ? env_.languages[static_cast<std::size_t>(index - 1)].code
                    : wxString("auto");
  }
  for (const Opt id : {Opt::FrontEnd, Opt::BackEnd, Opt::RecentFiles}) {
    // The first number out of range ends the exchange. Values taken in before it stay in values_,
    // but the pane settings and the external program below keep their running values.
    if (auto fault = numeric(id)) return fault;
  }
  check(Opt::ClearRecentFiles);
  check(Opt::SaveCurrentDirectory);
  check(Opt::AutoMeasurePane);
  check(Opt::AutoFoldersPane);
  check(Opt::DblclickFolders);
  check(Opt::StartupCameraPane);
  // The astronomy edition has no node for this pane, so its running setting stays as it was.
  if (Exists(Opt::AutoMeasurePane)) a.autoMeasurePane = Value(Opt::AutoMeasurePane);
  a.autoFoldersPane = Value(Opt::AutoFoldersPane);
  a.dblclickFolders = Value(Opt::DblclickFolders);
  a.startupCameraPane = Value(Opt::StartupCameraPane);
  if (const int node = NodeOf(Special::External); node >= 0) {
    external_ = state[static_cast<std::size_t>(node)].text;
    a.externalProgram = external_;
  }

  // The remaining tree values, then the immediate settings.
  for (const Opt id : {Opt::RgbGain, Opt::Centigrade, Opt::GainShow, Opt::VideoInterp, Opt::ImageInterp,
                       Opt::StitchPrecision, Opt::StitchThreshold, Opt::StitchBackground, Opt::StitchScrollMode,
                       Opt::EdfMethod, Opt::EdfSize, Opt::CtrlZoom, Opt::CrossHair, Opt::CursorStyle}) {
    radio(id);
  }
  for (const Opt id : {Opt::StitchAutoCrop, Opt::StitchDisableAutoExpo, Opt::StitchRes, Opt::EdfDisableAutoExpo,
                       Opt::EdfRes, Opt::ExportShowDlg, Opt::GreySum, Opt::GreyStdDev, Opt::TimestampTxt}) {
    check(id);
  }
  bool groupsChanged = false;
  for (auto& [node, checked] : cameraGroups_) {
    const int id = tree_[static_cast<std::size_t>(node)].cameraGroup;
    checked = state[static_cast<std::size_t>(node)].value != 0;
    // Compared with the state the profile still holds, so this loop has to run before
    // WriteImmediate overwrites the group keys.
    if (checked != camerapane::IsCameraGroupShown(p, id, env_.hiddenCameraGroups)) groupsChanged = true;
  }
  if (const int node = NodeOf(Special::OpenCl); node >= 0) openclIndex_ = state[static_cast<std::size_t>(node)].value;
  WriteImmediate(before, groupsChanged);
  return std::nullopt;
}

// Writes what takes effect without Apply's later writes and calls the matching effects. Options
// with a ShellSettings field are mostly compared with that field, which is updated before the
// effect is called so that redrawn windows see the new value. GainShow and RecentFiles are
// compared with the values from before the exchange.
void MiscOptions::WriteImmediate(const std::array<std::int32_t, kOptCount>& before, bool groupsChanged) {
  const settings::Profile& p = *env_.profile;
  settings::ShellSettings& a = *env_.app;
  MiscEffects none;
  // A plain MiscEffects stands in when the caller supplied none, so the calls below need no null
  // test.
  MiscEffects& fx = env_.effects ? *env_.effects : none;
  auto changed = [&](Opt id) { return Value(id) != before[static_cast<std::size_t>(id)]; };

  WriteInt(Opt::FrontEnd);
  WriteInt(Opt::BackEnd);
  a.frontEnd = Value(Opt::FrontEnd);
  a.backEnd = Value(Opt::BackEnd);

  // Every group is written; the pane hears of it only when one changed.
  for (const auto& [node, checked] : cameraGroups_) {
    p.WriteInt("CameraSidebar", wxString::Format("%u", static_cast<unsigned>(tree_[static_cast<std::size_t>(node)].cameraGroup)),
               checked ? 1U : 0U);
  }
  if (groupsChanged) fx.CameraGroupsChanged();

  // Replaces the two lowest bits and keeps the others: with 5 in the setting, the sum off and the
  // deviation on, 4 | 0 | 2 gives 6. The shared key is written here, and only when the mask
  // changed.
  const std::int32_t mask = (a.greyCalibration & ~3) | Value(Opt::GreySum) | (Value(Opt::GreyStdDev) << 1);
  if (mask != a.greyCalibration) {
    a.greyCalibration = mask;
    p.WriteInt("Settings", "GreyCalibration", static_cast<std::uint32_t>(mask));
    fx.RefreshStillViews();
  }

  for (const Opt id : {Opt::StitchAutoCrop, Opt::StitchDisableAutoExpo, Opt::StitchRes, Opt::StitchScrollMode,
                       Opt::StitchBackground, Opt::StitchPrecision, Opt::StitchThreshold}) {
    WriteInt(id);
  }
  a.stitchScrollMode = Value(Opt::StitchScrollMode) != 0;
  a.stitchBackground = Value(Opt::StitchBackground);
  a.stitchPrecision = Value(Opt::StitchPrecision);
  a.stitchThreshold = Value(Opt::StitchThreshold);

  // The four focus-stacking options come and go together with the edition, so the test of one
  // stands for all.
  if (Exists(Opt::EdfMethod)) {
    for (const Opt id : {Opt::EdfDisableAutoExpo, Opt::EdfRes, Opt::EdfMethod, Opt::EdfSize}) WriteInt(id);
  }
  if (Exists(Opt::ExportShowDlg)) WriteInt(Opt::ExportShowDlg);
  WriteInt(Opt::TimestampTxt);

  if (Exists(Opt::CrossHair)) {
    a.crossHair = Value(Opt::CrossHair);
    WriteInt(Opt::CrossHair);
    fx.CrossHairChanged();
  }
  if (Exists(Opt::CursorStyle) && env_.exchangeCursorStyle) {
    const int style = Value(Opt::CursorStyle);
    // The hook receives the new style, and the effect is called only if what it returns differs
    // from that style.
    if (env_.exchangeCursorStyle(&style) != style) fx.CursorStyleChanged(style);
  }
  if (env_.openclDevices && !env_.openclDevices->empty()) {
    // The radio position is limited to the device count, so index - 1 below stays inside the list.
    // Choosing "no" writes the switch alone and keeps the stored device id.
    const int index = std::clamp(openclIndex_, 0, static_cast<int>(env_.openclDevices->size()));
    p.WriteInt("Settings", "Opencl", index == 0 ? 0U : 1U);
    if (index > 0) {
      p.WriteString("Settings", "OpenclDev",
                    wxString::FromUTF8((*env_.openclDevices)[static_cast<std::size_t>(index - 1)].id));
    }
  }
  if (Value(Opt::ImageInterp) != a.imageInterp) {
    // Set before RefreshStillViews, which may read the mode from the settings and not from a
    // parameter.
    a.imageInterp = Value(Opt::ImageInterp);
    WriteInt(Opt::ImageInterp);
    fx.RefreshStillViews();
  }
  if (Value(Opt::VideoInterp) != a.videoInterp) {
    a.videoInterp = Value(Opt::VideoInterp);
    WriteInt(Opt::VideoInterp);
    fx.VideoInterpolationChanged(a.videoInterp);
  }
  if ((Value(Opt::Centigrade) != 0) != a.centigrade) {
    a.centigrade = Value(Opt::Centigrade) != 0;
    WriteInt(Opt::Centigrade);
    fx.TemperatureUnitChanged();
  }
  if (Exists(Opt::RgbGain)) WriteInt(Opt::RgbGain);
  // Compared with the value before the exchange, as this option has been read from the profile and
  // not from ShellSettings.
  if (changed(Opt::GainShow)) {
    WriteInt(Opt::GainShow);
    fx.GainUnitChanged();
  }
  WriteInt(Opt::CtrlZoom);
  a.ctrlZoom = Value(Opt::CtrlZoom) != 0;
  // The current style chosen again is not applied again.
  if (Value(Opt::UiStyle) != a.uiStyle) {
    a.uiStyle = Value(Opt::UiStyle);
    WriteInt(Opt::UiStyle);
    fx.ApplyUiStyle(a.uiStyle);
  }
  WriteInt(Opt::RecentFiles);
  // The count is written each time, but the recent-file list is told only of a different number.
  if (changed(Opt::RecentFiles)) fx.RecentFileCountChanged(Value(Opt::RecentFiles));
}

// Runs Save first and stops at its fault, so none of the writes below happen with a refused entry.
// What follows are the options Save took in without writing them: the panes, the language, the
// start-up and full-screen switches and the external program.
std::optional<ExchangeFault> MiscOptions::Apply(const TreeState& state) {
  if (auto fault = Save(state)) return fault;
  const settings::Profile& p = *env_.profile;
  const settings::ShellSettings& a = *env_.app;
  p.WriteInt("Settings", "DblclickFolders", static_cast<std::uint32_t>(a.dblclickFolders));
  if (!env_.astronomy) p.WriteInt("Settings", "AutoMeasurePane", static_cast<std::uint32_t>(a.autoMeasurePane));
  p.WriteInt("Settings", "AutoFoldersPane", static_cast<std::uint32_t>(a.autoFoldersPane));
  p.WriteInt("Settings", "StartupCameraPane", static_cast<std::uint32_t>(a.startupCameraPane));
  p.WriteString("Settings", "LanguageName", language_);
  // Exactly one of the two exists in each edition; the same choice is made in the constructor and
  // in Save.
  WriteInt(env_.astronomy ? Opt::FousNew : Opt::RemindSaveNotSft);
  if (env_.splashExists) WriteInt(Opt::SplashWnd);
  for (const Opt id : {Opt::ScreenSaver, Opt::FullScreenToolbar, Opt::FullScreenFitWindow, Opt::TriggerSeqNew,
                       Opt::ClearRecentFiles, Opt::SaveCurrentDirectory}) {
    WriteInt(id);
  }
  // With the option off, the binary value is overwritten with empty data at each Apply.
  if (Value(Opt::SaveCurrentDirectory) == 0) p.WriteBinary("titleext", "bdir", {});
  p.WriteString("Settings", "External", a.externalProgram);
  // Called after each successful Apply, changed or not, and after Save has written the size, so a
  // handler that reads the profile finds the new one.
  if (env_.effects) env_.effects->FocusStackSizeChanged();
  return std::nullopt;
}

}  // namespace lumavist::preferences
