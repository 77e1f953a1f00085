/*
 * Supplies the plain data the main tool bar is built from; no window is created here.
 * MainToolBarResource walks the edition's id list from MainToolBarLayout and completes each button
 * with a text, an image and a check kind. The tip and menu-button tables are keyed by the same
 * commands, so a button added to a layout may need rows in several tables. What is kept between
 * calls is constant tables, so results depend on the arguments, except for the tip table, which
 * the first call fixes.
 */
#include "mainframe/main_toolbar.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "frames/reticle.h"
#include "frames/video_frame.h"
#include "shell/command_ids.h"
#include "mainframe/icons.h"
#include "mainframe/menu_resource.h"
#include "view/view_commands.h"

namespace lumavist::mainframe {

// The ids are raw command numbers; MainToolBarResource passes them through ToWxId later. A
// non-zero id added here also needs a row in ToolCommandText, or its button comes out with an
// empty text.
std::vector<std::int32_t> MainToolBarLayout(bool astronomy) {
  if (astronomy)
    return {57601, 57603, 30844, 0,     30771, 31476, 0,     31456, 0,     31022, 31452, 0,     31597,
            0,     31457, 0,     30980, 0,     30775, 0,     31453, 0,     31441, 31447, 31450, 31458,
            0,     31402, 0,     31448, 31446, 0,     30244, 0,     31107, 31596};
  return {57601, 57603, 30835, 30248, 30844, 0,     30771, 31476, 0,     30232, 31075, 30980, 0,
          30775, 0,     30864, 30849, 31017, 31475, 31661, 30944, 30854, 30856, 30927, 30933, 30947,
          30932, 30858, 30857, 1261,  31439, 31474, 0,     31620, 0,     31002, 31399, 0,     30244,
          31078, 30261, 0,     31516, 0,     31478};
}

// The map is built on the first call and takes no edition, so a command has one text in both bars.
// An unlisted command, the separator 0 included, gives an empty string.
wxString ToolCommandText(std::int32_t command) {
  static const std::map<std::int32_t, const char*> kTexts = {
      {57601, "&Open Image..."},  {57603, "&Save"},          {30835, "&Capture Image"},
      {30248, "&Quick Save"},     {30844, "Start &Time-lapse (Auto Capture)..."},
      {30771, "&Browse"},         {31476, "&Thumbnail"},      {30232, "Length &Unit"},
      {31075, "Magni&fication"},  {30980, "&Zoom"},           {30775, "&Track"},
      {30864, "&Select"},         {30849, "&Angle"},          {31017, "&Line"},
      {31475, "Line (&3 Points)"}, {31661, "&Parallel"},      {30944, "&Vertical"},
      {30854, "&Rectangle"},      {30856, "&Ellipse"},        {30927, "&Circle"},
      {30933, "&Annulus"},        {30947, "T&wo Circles"},    {30932, "A&rc"},
      {30858, "&Text"},           {30857, "&Polygon"},        {1261, "C&urve"},
      {31439, "&Scale Bar"},      {31474, "Arro&w"},          {31620, "Custom &Object"},
      {31002, "&Calibrate"},      {31399, "&Gray"},           {30244, "S&titch..."},
      {31078, "ED&F..."},         {30261, "&High Dynamic Range (HDR)..."},
      {31516, "&Report"},         {31478, "&External Program"},
      {31456, "Tar&get"},         {31022, "&Image Type"},     {31452, "&Batch Record"},
      {31597, "&Pause"},          {31596, "&Resume"},         {31457, "&Go To Folder"},
      {31453, "&Histogram"},      {31441, "&Crosshair"},      {31447, "&Circle"},
      {31450, "Circle with &Hole"}, {31458, "C&enter"},       {31402, "&ST4 Guiding"},
      {31448, "&Previous Frame"}, {31446, "&Next Frame"},     {31107, "&Preferences..."},
  };
  const auto it = kTexts.find(command);
  return it == kTexts.end() ? wxString() : wxString::FromUTF8(it->second);
}

bool IsToolChoiceButton(std::int32_t command) {
  static constexpr std::int32_t kModes[] = {view::kCmdTrack, view::kCmdCustomObject, frames::kCmdGreyCalibration,
                                            frames::kCmdReticleCrosshairs, frames::kCmdReticleCircle,
                                            frames::kCmdReticleCircleHole};
  // Modes without a measuring kind are listed by hand; the kinds and their groups are looked up in
  // the view's own tables, so they need no entry here.
  if (std::find(std::begin(kModes), std::end(kModes), command) != std::end(kModes)) return true;
  if (view::KindOfCommand(command)) return true;
  return view::FindKindGroup(command) != nullptr;
}

ui::ToolBarResource MainToolBarResource(bool astronomy, int imageSize) {
  ui::ToolBarResource resource;
  for (std::int32_t id : MainToolBarLayout(astronomy)) {
    ui::ToolBarButton button;
    button.id = static_cast<std::uint32_t>(ToWxId(id));
    // A separator carries just its id; text, image and kind keep their defaults.
    if (id != 0) {
      button.text = ToolCommandText(id);
      button.image = ToolImage(id, button.text, imageSize);
      if (IsToolChoiceButton(id)) button.kind = wxITEM_CHECK;
    }
    resource.buttons.push_back(button);
  }
  return resource;
}

// The static vector is never changed after it is built, so the returned pointer stays valid for
// later calls. No length goes with it, so new rows belong before the closing {0, nullptr} row.
// Open and Save are keyed through ToWxId because the buttons' ids are made that way too.
const ui::ToolTipKey* MainToolBarTips(bool astronomy) {
  static const std::vector<ui::ToolTipKey> kTable = [astronomy] {
    std::vector<ui::ToolTipKey> rows = {
        {30864, "ids_toolbarselect"}, {31661, "ids_parallel"},   {30927, "ids_circle"},
        {30932, "ids_arc"},           {30933, "ids_annulus"},    {30771, "ids_browse"},
        {30774, "ids_toolbarrectselect"}, {30775, "ids_toolbartrack"}, {30944, "ids_vertical"},
        {30947, "ids_twocircles"},    {30849, "ids_angle"},      {1261, "ids_curve"},
        {30854, "ids_rect"},          {30856, "ids_ellipse"},    {30857, "ids_polygon"},
        {30858, "ids_text"},          {31002, "ids_calibrate"},  {30248, "ids_quicksave"},
        {30980, "ids_zoom"},          {31075, "ids_beilv"},      {30232, "ids_unit"},
        {31017, "ids_line"},          {31475, "ids_line3p"},     {31078, "ids_edf"},
        {30261, "ids_hdr"},           {31399, "ids_toolbargray"}, {30244, "ids_stitch"},
        {31441, "ids_toolbarcrosshair"}, {31447, "ids_circle"},  {31450, "ids_toolbarcirclehole"},
        {static_cast<std::uint32_t>(ToWxId(kCmdFileOpen)), "ids_open"},
        {static_cast<std::uint32_t>(ToWxId(kCmdFileSave)), "ids_save"},
        {31402, "ids_toolbar_st4"},   {31446, "ids_sernext"},    {31448, "ids_serprev"},
        {31452, "ids_batchrecord"},   {31107, "ids_preferences"},
        {30844, astronomy ? "ids_autocapture" : "ids_tl"},
        {31453, "ids_histogram"},     {31456, "ids_target"},     {31457, "ids_toolbargoto"},
        {31458, "ids_toolbarcenter"}, {31439, "ids_scalebar"},   {31474, "ids_arrow"},
        {31476, "ids_thumbnail"},     {31022, "ids_imagetype"},  {31478, "ids_external"},
        {31516, "ids_report"},        {31597, "ids_pause"},      {31620, "ids_custommo"},
        {30835, "ids_edfcapture"},    {0, nullptr},
    };
    return rows;
  }();
  return kTable.data();
}

// The span points into static arrays and so outlives the call. Each menu id here is one that
// ToolBarDropDownMenu can resolve.
std::span<const ToolMenuButton> MainToolBarMenuButtons(bool astronomy) {
  static constexpr ToolMenuButton kAstronomy[] = {{kCmdGoToFolder, kMenuGoToFolder, "ids_toolbargoto"}};
  static constexpr ToolMenuButton kMicroscope[] = {
      {30927, kMenuCircleGroup, "ids_circle"},     {30933, kMenuAnnulusGroup, "ids_annulus"},
      {30947, kMenuTwoCirclesGroup, "ids_twocircles"}, {30944, kMenuVerticalGroup, "ids_vertical"},
      {30849, kMenuAngleGroup, "ids_angle"},       {31620, kMenuCustomObjects, "ids_custommo"},
      {30856, kMenuEllipseGroup, "ids_ellipse"},   {30854, kMenuRectangleGroup, "ids_rect"},
      {31661, kMenuParallelGroup, "ids_parallel"}, {30857, kMenuPolygonGroup, "ids_polygon"},
      {1261, kMenuCurveGroup, "ids_curve"}};
  if (astronomy) return kAstronomy;
  return kMicroscope;
}

// The edition decides the answer: 30927 gives kMenuCircleGroup for the microscope bar and nothing
// for the astronomy bar.
std::optional<int> MenuOfToolButton(std::int32_t command, bool astronomy) {
  for (const ToolMenuButton& b : MainToolBarMenuButtons(astronomy))
    if (b.command == command) return b.menu;
  return std::nullopt;
}

std::vector<std::uint32_t> ToggleToolButton(const std::vector<std::uint32_t>& order,
                                            const std::vector<std::uint32_t>& defaultOrder, std::uint32_t id) {
  std::vector<std::uint32_t> out = order;
  // Separators share the id 0, so toggling it would remove whichever one comes first.
  if (id == 0) return out;
  if (const auto it = std::find(out.begin(), out.end(), id); it != out.end()) {
    out.erase(it);
    return out;
  }
  const auto home = std::find(defaultOrder.begin(), defaultOrder.end(), id);
  if (home == defaultOrder.end()) return out;  // not a button of this bar
  // Stays at the front when no earlier default button is shown.
  auto at = out.begin();
  // The reverse iterator made from home starts at the element before it, and equals rend() when
  // home is the first. Example: with order {10, 0, 30}, default {10, 0, 20, 30} and id 20, the
  // walk skips the 0, finds 10 shown and gives {10, 20, 0, 30}, so the button lands before the
  // separator.
  for (auto before = std::make_reverse_iterator(home); before != defaultOrder.rend(); ++before) {
    if (*before == 0) continue;
    if (const auto shown = std::find(out.begin(), out.end(), *before); shown != out.end()) {
      at = shown + 1;
      break;
    }
  }
  out.insert(at, id);
  return out;
}

// Recording is tested first, so it wins when a time-lapse runs as well.
std::int32_t GoToFolderCommand(bool recording, bool timeLapseRunning) {
  if (recording) return kCmdOpenRecordFolder;
  if (timeLapseRunning) return kCmdOpenImageFolder;
  return 0;
}

}  // namespace lumavist::mainframe
