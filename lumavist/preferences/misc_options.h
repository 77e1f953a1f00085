// The miscellaneous options without windows: the option table (profile value, default,
// range, when it is written), the tree the page shows, and the exchange between the
// tree's control states and the profile, the program's values and the open windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "settings/profile.h"
#include "settings/startup_settings.h"

namespace lumavist::preferences {

// The integer options of the page.
enum class Opt : std::size_t {
  SplashWnd,
  ScreenSaver,
  FullScreenToolbar,
  FullScreenFitWindow,
  TriggerSeqNew,
  FousNew,
  RgbGain,
  Centigrade,
  GainShow,
  AutoMeasurePane,
  AutoFoldersPane,
  DblclickFolders,
  StartupCameraPane,
  VideoInterp,
  ImageInterp,
  FrontEnd,
  BackEnd,
  StitchAutoCrop,
  StitchDisableAutoExpo,
  StitchRes,
  StitchPrecision,
  StitchThreshold,
  StitchBackground,
  StitchScrollMode,
  EdfDisableAutoExpo,
  EdfRes,
  EdfMethod,
  EdfSize,
  ExportShowDlg,
  GreySum,
  GreyStdDev,
  CtrlZoom,
  RemindSaveNotSft,
  AutoBmp,
  CsvUtf8,
  TimestampTxt,
  CameraButton,
  CrossHair,
  CursorStyle,
  UiStyle,
  RecentFiles,
  ClearRecentFiles,
  SaveCurrentDirectory,
  Count
};
inline constexpr std::size_t kOptCount = static_cast<std::size_t>(Opt::Count);

enum class Written { Apply, Exchange, ExchangeWhenChanged };
enum class Editions { Both, Microscope, Astronomy };

// One option: where it is stored (section empty: kept by another part of the program),
// its default (editions differ for a few: see DefaultOf), range and when it is written.
struct OptionRow {
  Opt id;
  const char* section;
  const char* name;
  std::int32_t def;
  std::int32_t lo;
  std::int32_t hi;
  Written written;
  Editions editions;
};
const std::array<OptionRow, kOptCount>& OptionRows();
const OptionRow& RowOf(Opt id);

// Camera-pane groups in tree order with the id each saves under (0: fixed, not saved).
struct CameraGroupRow {
  const char* key;
  int id;
  Editions editions;
};
std::vector<CameraGroupRow> CameraGroupRows();
// "&&" becomes "&", every other "&" is dropped.
wxString StripAccelerators(const wxString& text);
// The numeric item's text "%s (%s:[%u, %u], %s:%u)".
wxString NumericItemText(std::string_view key, int lo, int hi, int def);

// What the page changes in the running program, apart from the profile.
class MiscEffects {
 public:
  virtual ~MiscEffects() = default;
  virtual void VideoInterpolationChanged(int /*mode*/) {}
  // Every still view recomputes and redraws (interpolation, grey statistics).
  virtual void RefreshStillViews() {}
  virtual void TemperatureUnitChanged() {}
  virtual void GainUnitChanged() {}
  // Message 1136: every window redraws its cross-hair.
  virtual void CrossHairChanged() {}
  virtual void CursorStyleChanged(int /*style*/) {}
  // The style switch (it stores the style too).
  virtual void ApplyUiStyle(int /*style*/) {}
  virtual void RecentFileCountChanged(int /*count*/) {}
  // Message 1524 to the camera pane.
  virtual void CameraGroupsChanged() {}
  // Message 1934 to the live focus-stacking view.
  virtual void FocusStackSizeChanged() {}
  // The tool bar's target box is filled again from the program's list.
  virtual void TargetListChanged() {}
  // Message 1926 to the current live window (which overlay record to take).
  virtual void MarkersChanged(std::uint32_t /*which*/) {}
};

// An OpenCL device: name and identifier.
struct OpenClDevice {
  std::string name;
  std::string id;
};

struct SelectableLanguage {
  wxString code;
  wxString name;
  wxString name2;
};

// Everything the page reads and changes besides its own values.
struct MiscEnvironment {
  const settings::Profile* profile = nullptr;  // required
  settings::ShellSettings* app = nullptr;      // required: the program's values
  bool astronomy = false;
  int editionQuickSave = 0;  // default of the capture-button mode
  int editionUiStyle = 0;    // microscope default of the UI style
  bool splashExists = false;
  std::vector<int> hiddenCameraGroups;  // the edition file's
  bool objectiveListExists = false;
  std::vector<SelectableLanguage> languages;  // selectable ones, in list order
  // nullopt: no device list (the library cannot list devices).
  std::optional<std::vector<OpenClDevice>> openclDevices;
  bool openclInUse = false;
  int recentFileCount = 4;  // the recent-file list's size
  // The measurement cursor style: returns the style before, replaces it when non-null.
  std::function<int(const int*)> exchangeCursorStyle;
  MiscEffects* effects = nullptr;  // null: no windows to change
};

// The tree the page shows.
enum class NodeKind { Group, Check, RadioGroup, Numeric, File, Fixed };
enum class Special { None, Language, OpenCl, External, CameraGroup };
struct TreeNode {
  NodeKind kind = NodeKind::Group;
  wxString text;
  int parent = -1;  // index of the parent node, -1 at the root
  std::optional<Opt> opt;
  Special special = Special::None;
  std::vector<wxString> radios;
  bool disabled = false;  // fixed items and the OpenCL radios without a device list
  int cameraGroup = 0;
};

// The control state of each node: a check (0/1), the checked radio's index, or an edit's
// text.
struct NodeState {
  int value = 0;
  wxString text;
};
using TreeState = std::vector<NodeState>;

// A refused save: the box's text and the node whose value was refused.
struct ExchangeFault {
  wxString message;
  int node = -1;
};

class MiscOptions {
 public:
  // Reads the page-held values and the language code.
  explicit MiscOptions(MiscEnvironment env);

  // Builds the tree (once) and reads the values shown at that moment.
  const std::vector<TreeNode>& Tree();
  // Variables to controls.
  TreeState Load() const;
  // Controls to variables, validation, immediate writes and effects. nullopt on success.
  std::optional<ExchangeFault> Save(const TreeState& state);
  // The apply step: a save, then the values written on Apply only. nullopt on success.
  std::optional<ExchangeFault> Apply(const TreeState& state);

  std::int32_t Value(Opt id) const { return values_[static_cast<std::size_t>(id)]; }
  const wxString& LanguageCode() const { return language_; }
  int NodeOf(Opt id) const;
  int NodeOf(Special special) const;
  int NodeOfCameraGroup(int groupId) const;
  bool Exists(Opt id) const;
  const MiscEnvironment& Environment() const { return env_; }

 private:
  int Add(TreeNode node);
  int Group(const wxString& text, int parent = -1);
  void Check(std::string_view key, Opt id, int parent = -1);
  void CheckText(const wxString& text, Opt id, int parent);
  void Radios(const wxString& text, Opt id, std::vector<wxString> radios, int parent = -1);
  void BuildNodes();
  void ReadTreeValues();
  int RadioIndexOf(Opt id) const;
  std::int32_t ValueOfRadio(Opt id, int index) const;
  void SetValue(Opt id, std::int32_t value) { values_[static_cast<std::size_t>(id)] = value; }
  void WriteInt(Opt id) const;
  void WriteImmediate(const std::array<std::int32_t, kOptCount>& before, bool groupsChanged);

  MiscEnvironment env_;
  std::array<std::int32_t, kOptCount> values_{};
  std::array<int, kOptCount> nodes_{};
  wxString language_;
  wxString external_;
  int openclIndex_ = 0;
  int languageIndex_ = 0;
  std::vector<std::pair<int, bool>> cameraGroups_;  // node, checked
  std::vector<TreeNode> tree_;
  bool built_ = false;
};

// Default of an option in this environment.
std::int32_t DefaultOf(Opt id, const MiscEnvironment& env);

}  // namespace lumavist::preferences
