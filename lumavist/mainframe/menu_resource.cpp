/*
 * Describes the frame's menus as trees of MenuNode values and turns such trees into wxWidgets
 * menus. MainMenuResource builds the main tree, ApplyMainMenuEdits and TranslateMenu change it in
 * place, and BuildWxMenuBar makes the real bar from the result. Some smaller menus are cut out of
 * the same builders: BarsContextMenu copies the start of the View menu and ToolBarDropDownMenu
 * copies pop-ups of the Measurements menu, so rearranging those changes the derived menus too.
 * Trees are built afresh on each call, and the edits find some menus by position, so the order of
 * the top-level entries matters.
 */
#include "mainframe/menu_resource.h"

#include <algorithm>

#include <wx/menu.h>

#include "shell/command_ids.h"

namespace lumavist::mainframe {
namespace {

using N = MenuNode;

// Both the View menu and the kMenuZoomSteps context menu take this list, so a step added here
// appears in both. The part after the tab character is the shortcut, which wxWidgets reads from
// the item text.
std::vector<MenuNode> ZoomSteps() {
  // The zoom keys of the frame show on the steps they reach.
  return {N::Item(31384, "10%"),           N::Item(31385, "20%\tCtrl+5"),   N::Item(31176, "25%\tCtrl+4"),
          N::Item(31177, "50%\tCtrl+2"),   N::Item(31178, "75%"),           N::Item(31179, "100%\tCtrl+1"),
          N::Item(31180, "150%"),          N::Item(31181, "200%"),          N::Item(31182, "300%"),
          N::Item(31183, "400%"),          N::Separator(),                  N::Item(31185, "Fit to W&idth"),
          N::Item(31186, "Fit to &Height"), N::Item(31187, "Fit to &Window\tCtrl+0"),
          N::Item(30779, "B&est Fit\tCtrl+Num *")};
}

MenuNode FileMenu(bool astronomy) {
  std::vector<MenuNode> items = {
      N::Item(kCmdFileOpen, "&Open Image...\tCtrl+O"),
      N::Item(31393, "Open &Video..."),
      N::Item(30202, "Open Broad&cast..."),
      N::Item(kCmdOpenUrl, "Open &URL...\tCtrl+L"),
      N::Separator(),
      N::Item(kCmdFileSave, "&Save\tCtrl+S"),
      N::Item(kCmdFileSaveAs, "Save &As..."),
      N::Item(kCmdQuickSave, "&Quick Save...\tF4"),
      N::Item(kCmdBatchSave, "&Batch Save..."),
      N::Item(kCmdExternalApplication, "Externa&l Application\tF7"),
  };
  if (!astronomy) items.push_back(N::Item(30773, "Paste as &New File"));
  if (!astronomy) {
    // Report templates belong to the microscope edition; the submenu is filled on opening.
    items.push_back(N::Separator());
    items.push_back(N::Item(kCmdCurrentReport, "Current &Report"));
    items.push_back(N::Popup("Re&port", {N::Item(kCmdFirstReportTemplate, "No Report")}));
  }
  items.push_back(N::Separator());
  items.push_back(N::Item(31190, "&File Properties..."));
  items.push_back(N::Separator());
  // The pop-up is built with a single entry that says the list is empty and uses the first
  // recent-file command.
  items.push_back(N::Popup("&Recent Files", {N::Item(kCmdFirstRecentFile, "No Recent Files")}));
  items.push_back(N::Separator());
  items.push_back(N::Item(kCmdAppExit, "E&xit"));
  return N::Popup("&File", std::move(items));
}

MenuNode EditMenu() {
  return N::Popup("&Edit", {N::Item(kCmdEditUndo, "&Undo\tCtrl+Z"), N::Item(kCmdEditRedo, "&Redo\tCtrl+Y"),
                            N::Separator(), N::Item(kCmdEditCut, "Cu&t\tCtrl+X"),
                            N::Item(kCmdEditCopy, "&Copy\tCtrl+C"), N::Item(kCmdEditPaste, "&Paste\tCtrl+V"),
                            N::Item(30231, "&Delete\tDelete"), N::Separator(), N::Item(30778, "Select &All\tCtrl+A"),
                            N::Item(30777, "Select &None\tCtrl+D"), N::Item(kCmdDeepCopy, "&Deep Copy")});
}

MenuNode ViewMenu(bool astronomy) {
  // BarsContextMenu copies the leading run of items from this menu, so only pane toggles belong
  // here. Any plain item placed among them would also turn up in the bars' context menu.
  std::vector<MenuNode> items = {N::CheckItem(30235, "&Camera", false), N::CheckItem(30987, "&Folders", false),
                                 N::CheckItem(30988, "&Undo/Redo", false), N::CheckItem(31451, "&Histogram", false)};
  if (!astronomy) {
    items.push_back(N::CheckItem(31671, "Segmentation && &Count", false));
    items.push_back(N::CheckItem(30860, "&Measurement Sheet", false));
    items.push_back(N::CheckItem(30859, "&Layer", false));
    items.push_back(N::CheckItem(30989, "&Measurement", false));
  }
  if (!astronomy)
    items.push_back(N::Popup("Data&base", {N::Item(kCmdDbNew, "&New..."), N::Item(kCmdDbConnect, "&Connect..."),
                                           N::Item(kCmdDbDisconnect, "&Disconnect"), N::Item(kCmdDbDrop, "D&rop"),
                                           N::Item(kCmdDbOptions, "&Options..."), N::Separator(),
                                           N::Item(kCmdInsertIntoDatabase, "&Insert...\tCtrl+I")}));
  // In the astronomy edition this separator is what ends the run copied by BarsContextMenu, as
  // there is no Database pop-up before it. Without it, Browse and the items after it would be
  // copied as well.
  items.push_back(N::Separator());
  items.push_back(N::Item(kCmdBrowse, "&Browse"));
  items.push_back(N::Item(31476, "&Thumbnail"));
  items.push_back(N::Item(kCmdFullScreen, "&Full Screen\tF11"));
  items.push_back(N::Separator());
  items.push_back(N::Popup("&Zoom", ZoomSteps()));
  items.push_back(N::Item(30780, "&Actual Size\tCtrl+Num /"));
  // The view's mouse modes (the tool bar carries Track only).
  items.push_back(N::Separator());
  items.push_back(N::CheckItem(30775, "Trac&k", false));
  items.push_back(N::CheckItem(30774, "&Image Select", false));
  items.push_back(N::CheckItem(31564, "&Pipette", false));
  return N::Popup("&View", std::move(items));
}

// Three entries are left out of the astronomy edition: White Balance, BM3D and Profile. The
// pop-ups are prepared first and put in order at the end.
MenuNode ImageMenu(bool astronomy) {
  // The pixel commands: the view enables what it runs.
  const MenuNode mode =
      N::Popup("&Mode", {N::Item(30883, "&Gray Scale"), N::Item(31021, "&Contrast Preserving Decolorization"),
                         N::Item(30882, "Color &Quantize..."), N::Item(30894, "&Extract Color..."),
                         N::Item(30893, "&Filter Color...")});
  std::vector<MenuNode> adjustItems = {
      N::Item(30890, "C&olor..."), N::Item(30891, "&HMS..."), N::Item(30889, "Brightness/Contr&ast..."),
      N::Item(30884, "C&urve..."), N::Separator(), N::Item(30885, "Auto &Level"), N::Item(30886, "Auto Contras&t"),
      N::Item(30895, "&Invert"), N::Item(31663, "D&yeing..."), N::Separator(), N::Item(30781, "Edge Preserving &Smooth..."),
      N::Item(30782, "&Detail Enhance...")};
  if (!astronomy) adjustItems.push_back(N::Item(31577, "&White Balance"));
  const MenuNode adjust = N::Popup("&Adjust", std::move(adjustItems));
  const MenuNode rotate =
      N::Popup("&Rotate", {N::Item(30900, "Flip &Horizontal"), N::Item(30901, "Flip &Vertical"), N::Separator(),
                           N::Item(30896, "&90(CW)"), N::Item(30897, "&180(CW)"), N::Item(30898, "&270(CW)"),
                           N::Item(30899, "&Arbitary...")});
  // Built step by step so that BM3D comes second in the microscope edition, while the astronomy
  // list goes straight from Non Local Means to Bilateral Filter.
  std::vector<MenuNode> denoise = {N::Item(30263, "&Non Local Means...")};
  if (!astronomy) denoise.push_back(N::Item(31524, "BM&3D..."));
  denoise.push_back(N::Item(30264, "&Bilateral Filter..."));
  denoise.push_back(N::Item(31444, "&Adaptive Wiener Filter"));
  const MenuNode process = N::Popup(
      "&Process",
      {N::Item(30892, "&Gamma..."), N::Item(30905, "F&ilter...\tCtrl+Shift+I"), N::Item(30910, "&Pseudo Color..."),
       N::Item(30906, "&Range...\tCtrl+Shift+R"), N::Item(30908, "&Binary...\tCtrl+Shift+B"), N::Separator(),
       N::Popup("&Denoise", std::move(denoise)),
       N::Popup("&Sharpen", {N::Item(31403, "&UnSharp Mask..."), N::Item(31401, "&Laplacian Sharpen")}),
       N::Popup("Color &Toning", {N::Item(31400, "Histogram E&qualization...\tCtrl+Shift+Q"),
                                  N::Item(30955, "Local Color Co&rrection..."), N::Item(31445, "&AMSR")}),
       N::Item(31449, "Deinterl&ace")});
  std::vector<MenuNode> items = {mode, adjust, rotate, process, N::Separator(), N::Item(30902, "&Crop\tCtrl+Shift+C"),
                                 N::Item(30903, "&Image Size..."), N::Item(30866, "&Resolution..."),
                                 N::Item(31517, "&DPI..."), N::Separator(), N::Item(30904, "&Auto Correction...")};
  // The graphs; Profile in the microscope edition only.
  items.push_back(N::Separator());
  items.push_back(N::Item(30954, "&Histogram...\tCtrl+H"));
  if (!astronomy) items.push_back(N::Item(30916, "Profi&le..."));
  items.push_back(N::Item(30915, "Surface Pl&ot..."));
  return N::Popup("&Image", std::move(items));
}

// Both editions use the same entries. In the microscope edition ApplyMainMenuEdits may append a
// separator and the extra programs to this pop-up, which it finds by its position in the bar.
MenuNode SetupMenu() {
  return N::Popup("&Setup", {N::Item(31107, "&Preferences..."), N::Item(kCmdCustomizeToolbar, "&Customize Toolbar..."),
                             N::CheckItem(31685, "Real&time", false)});
}

// The editions are written out separately because the order and the texts differ as well as the
// entries. Command 30844 reads "Auto Capture" in one and "Start Time-lapse (Auto Capture)..." in
// the other, and only the astronomy menu has Batch Record and the two folder commands.
MenuNode CaptureMenu(bool astronomy) {
  if (astronomy)
    return N::Popup("&Capture", {N::Item(30835, "&Capture Image\tF8"), N::CheckItem(31246, "&Freeze", false),
                                 N::Item(30823, "Start/Stop &Record..."), N::Item(30844, "&Auto Capture"), N::Item(31452, "&Batch Record"),
                                 N::Item(30201, "Start/Stop &Broadcast..."), N::Separator(),
                                 N::Item(30502, "Open Recor&d Folder"), N::Item(30501, "Open &Image Folder"),
                                 N::Separator(), N::Item(31477, "Activate &Video Window"),
                                 N::Item(30236, "Video &Overlay...")});
  return N::Popup("&Capture", {N::Item(30835, "&Capture Image\tF8"), N::CheckItem(31246, "&Freeze", false),
                               N::Item(30823, "Start/Stop &Record..."),
                               N::Item(30844, "Start &Time-lapse (Auto Capture)..."),
                               N::Item(30201, "Start/Stop &Broadcast..."), N::Separator(),
                               N::Item(31477, "Activate &Video Window"), N::Item(30985, "Video &Watermark..."),
                               N::Item(30236, "Video &Overlay...")});
}

MenuNode ProcessMenu(bool astronomy) {
  std::vector<MenuNode> items = {N::Item(30244, "S&titch..."), N::Item(31078, "ED&F..."),
                                 N::Item(30261, "&High Dynamic Range (HDR)..."), N::Item(30253, "Image &Stacking...")};
  if (!astronomy) items.push_back(N::Item(30920, "M&osaic..."));
  items.push_back(N::Separator());
  items.push_back(N::Item(31409, "Color Co&mposite..."));
  items.push_back(N::Item(kCmdCompare, "Co&mpare"));
  items.push_back(N::Item(31408, "&Edit Dye List..."));
  items.push_back(N::Popup("Co&unt", {N::Item(30237, "&Manual..."), N::Item(31672, "&Auto...")}));
  return N::Popup("&Process", std::move(items));
}

// The measurement kinds, the scale bar, the drawing order and the user object types.
MenuNode MeasurementsMenu() {
  // Makes the children of a pop-up that offers two ways to draw the same kind, both unchecked at
  // first.
  const auto pair = [](std::int32_t a, const char* ta, std::int32_t b, const char* tb) {
    return std::vector<MenuNode>{N::CheckItem(a, ta, false), N::CheckItem(b, tb, false)};
  };
  // The pop-ups directly below this node also serve as the tool bar's drop-down menus.
  // ToolBarDropDownMenu recognises each by one member command, so moving such a command to another
  // pop-up changes which menu its button opens. The Custom pop-up is found by its single entry
  // 32000; without that entry the custom object button would have an empty menu.
  return N::Popup(
      "Measure&ments",
      {N::CheckItem(30864, "Ob&ject Select", false), N::CheckItem(30852, "&Point", false),
       N::Popup("An&gle", pair(30851, "&3 Points", 30850, "&4 Points")),
       N::Popup("&Line", {N::CheckItem(31017, "&Arbitrary", false), N::CheckItem(31019, "&Horizontal", false),
                          N::CheckItem(31020, "&Vertical", false), N::CheckItem(30887, "&Multipoint Connection", false)}),
       N::Popup("Line (&3 Points)", {N::CheckItem(31475, "&Arbitrary", false), N::CheckItem(31514, "&Horizontal", false),
                                     N::CheckItem(31515, "&Vertical", false)}),
       N::Popup("Pa&rallel", {N::CheckItem(31642, "&3 Points", false), N::CheckItem(30925, "&4 Points", false),
                              N::CheckItem(30936, "&8 Points", false), N::CheckItem(31660, "&Arbitrary", false)}),
       N::Popup("&Vertical", {N::CheckItem(30924, "&4 Points", false), N::CheckItem(30934, "&3 Points", false),
                              N::CheckItem(31669, "&Arbitrary", false)}),
       N::Popup("&Rectangle", pair(31624, "&2 Points", 31623, "&3 Points")),
       N::Popup("&Ellipse", {N::CheckItem(31621, "&2 Points", false), N::CheckItem(31626, "&3 Points", false),
                             N::CheckItem(31622, "&5 Points", false)}),
       N::Popup("&Circle", {N::CheckItem(30928, "&Center+Radius", false), N::CheckItem(30930, "&2 Points", false),
                            N::CheckItem(30931, "&3 Points", false)}),
       N::Popup("A&nnulus", pair(31589, "&Center+Radius", 31590, "&3 Points")),
       N::Popup("T&wo Circles", pair(31434, "&Center+Radius", 31433, "&3 Points")),
       N::CheckItem(30932, "&Arc", false), N::CheckItem(30858, "&Text", false),
       N::Popup("P&olygon", pair(31191, "&Multipoint Connection", 31192, "&Random Connection")),
       N::Popup("C&urve", pair(31442, "&Random Connection", 31443, "&Multipoint Connection")),
       N::Popup("E&xtras", {N::CheckItem(31573, "&Profile Degree", false), N::CheckItem(31574, "&Flatness Ratio", false),
                            N::Popup("&Nuclear/Cytoplasmic Ratio",
                                     pair(31568, "&Multipoint Connection", 31581, "&Random Connection")),
                            N::Popup("&Hollowness", pair(31571, "&Circle Hollowness", 31572, "&Polygon Hollowness"))}),
       N::CheckItem(31474, "Arro&w", false), N::Separator(),
       N::Popup("Custo&m", {N::CheckItem(32000, "ID_MEAOBJ_00", false)}),
       N::Item(31439, "Scale &Bar..."),
       N::Popup("&Order", {N::Item(30950, "&Top"), N::Item(30951, "&Bottom"), N::Item(30952, "Move &up"),
                           N::Item(30953, "Move &down")})});
}

// The layers of the active view's measurements.
MenuNode LayerMenu() {
  return N::Popup("La&yer", {N::Item(30505, "&New..."), N::Item(31105, "&Remove..."), N::Item(31106, "Curren&t..."),
                             N::Item(31104, "&Show/Hide..."), N::Item(30503, "R&ename..."), N::Separator(),
                             N::Item(31579, "Co&mbine"), N::Item(31580, "&Uncombine"), N::Separator(),
                             N::Item(31588, "E&xport..."), N::Item(31587, "&Import...")});
}

// Only the microscope bar contains this menu. ApplyMainMenuEdits looks for Nosepieces in it and
// expects the menu third from the end of the bar.
MenuNode MeasureMenu() {
  return N::Popup("&Measure",
                  {N::Item(kCmdMeasurementOptions, "&Measurement..."), N::Item(kCmdMagnification, "Magni&fication..."),
                   N::Item(kCmdNosepieces, "&Nosepieces..."), N::Item(kCmdAngleUnit, "&Angle Unit..."),
                   N::Popup("&Grids", {N::Popup("Prese&t", {N::Item(31522, "&Save..."), N::Item(31523, "&Management..."),
                                                            N::Separator(),
                                                            N::Item(30210, "No Preset")}),
                                       N::Item(30978, "&Settings...")}),
                   N::Separator(), N::Item(kCmdMergeToImage, "&Merge to Image...\tF2"), N::Separator(),
                   MeasurementsMenu(), LayerMenu()});
}

MenuNode WindowMenu() {
  return N::Popup("&Window", {N::Item(30208, "&Close All"), N::Item(30432, "Close All &Temporary Images"),
                              N::Separator(), N::Item(kCmdResetWindowLayout, "&Reset Window Layout"),
                              N::Separator(), N::Item(171, "&Windows...")});
}

MenuNode HelpMenu() {
  return N::Popup("&Help", {N::Item(kCmdHelpContents, "&Help Contents"), N::Separator(),
                            N::Item(kCmdAppAbout, "&About...")});
}

// The tab character stays with the shortcut, so LabelPart followed by this gives the whole text
// again. For the Save entry the two parts are "&Save" and a tab with "Ctrl+S"; a text without a
// tab has an empty accelerator part.
wxString AcceleratorPart(const wxString& text) {
  const int tab = text.Find('\t');
  return tab == wxNOT_FOUND ? wxString() : text.Mid(tab);
}
wxString LabelPart(const wxString& text) {
  const int tab = text.Find('\t');
  return tab == wxNOT_FOUND ? text : text.Left(tab);
}

// Only the label goes to the translator, with its ampersand, so lookup keys hold no shortcut and
// the shortcut survives in any language. Pop-ups have their own text translated and then their
// children, down to any depth; separators have nothing to translate.
void TranslateNodes(std::vector<MenuNode>& nodes, const std::function<wxString(const wxString&)>& translate) {
  for (MenuNode& n : nodes) {
    if (n.kind == MenuNode::Kind::Separator) continue;
    n.text = translate(LabelPart(n.text)) + AcceleratorPart(n.text);
    TranslateNodes(n.children, translate);
  }
}

void AppendNodes(wxMenu& menu, const std::vector<MenuNode>& nodes) {
  for (const MenuNode& n : nodes) {
    switch (n.kind) {
      case MenuNode::Kind::Separator:
        menu.AppendSeparator();
        break;
      case MenuNode::Kind::Popup:
        // The parent menu takes ownership of the submenu, hence the release. BuildWxMenu calls
        // back into this function, which is how nested pop-ups are built.
        menu.AppendSubMenu(BuildWxMenu(n.children).release(), n.text);
        break;
      case MenuNode::Kind::Item:
        // A command whose wx id is not positive gets no entry, because wxWidgets gives zero and
        // negative ids meanings of their own, such as "any id" or "separator".
        if (const int id = ToWxId(n.command); id > 0) {
          if (n.check)
            menu.AppendCheckItem(id, n.text)->Check(n.checked);
          else
            menu.Append(id, n.text);
        }
        break;
    }
  }
}

}  // namespace

// ApplyMainMenuEdits relies on this order. Setup has index 4 in both editions and Help is last; in
// the microscope list of ten entries Measure has index 7, the third from the end. A menu inserted
// or moved here needs those positions adjusted.
MenuResource MainMenuResource(bool astronomy) {
  if (astronomy)
    return {FileMenu(true),    EditMenu(),         ViewMenu(true), ImageMenu(true), SetupMenu(),
            CaptureMenu(true), ProcessMenu(true), WindowMenu(),   HelpMenu()};
  return {FileMenu(false),    EditMenu(),          ViewMenu(false), ImageMenu(false),   SetupMenu(),
          CaptureMenu(false), ProcessMenu(false), MeasureMenu(),   WindowMenu(), HelpMenu()};
}

// A known id gives a list with one outer pop-up, whose children are the actual entries. An unknown
// id gives an empty list, so test for that before taking the first element.
MenuResource ContextMenuResource(int id) {
  switch (id) {
    case kMenuFileCommands:
      return {N::Popup("File", {N::Item(kCmdFileSave, "&Save"), N::Item(kCmdFileSaveAs, "Save &As..."),
                                N::Separator(), N::Item(31190, "&File Properties...")})};
    case kMenuZoomSteps:
      return {N::Popup("Zoom", ZoomSteps())};
    case kMenuUnitsAndGrids:
      // Length Unit is created without children, so whoever shows this menu has to supply the
      // units.
      return {N::Popup("Units", {N::Popup("Length &Unit", {}), N::Item(kCmdAngleUnit, "&Angle Unit..."),
                                 N::Popup("&Grids", {N::Popup("Prese&t", {N::Item(31523, "&Management..."),
                                                                          N::Separator(),
                                                                          N::Item(30210, "No Preset")}),
                                                     N::Item(30978, "&Settings...")})})};
    default:
      return {};
  }
}

// Offers the pane toggles for any bar, and the customize and reset commands for the main tool bar
// only. The astronomy edition has four toggles, which makes eight entries for the main tool bar
// and four for another bar; the microscope edition has eight toggles, which makes twelve and
// eight.
std::vector<MenuNode> BarsContextMenu(bool astronomy, bool mainToolBar, const wxString& resetText) {
  std::vector<MenuNode> items;
  // The pane toggles are the View menu's check items before its first separator.
  for (const MenuNode& n : ViewMenu(astronomy).children) {
    // Check items are of kind Item too, so the toggles pass. The run ends at the Database pop-up
    // in the microscope edition and at the first separator in the astronomy edition.
    if (n.kind != MenuNode::Kind::Item) break;
    items.push_back(n);
  }
  items.push_back(MenuNode::Separator());
  items.push_back(MenuNode::Item(kCmdCustomizeToolbar, "&Customize Toolbar..."));
  if (mainToolBar) {
    items.push_back(MenuNode::Separator());
    items.push_back(MenuNode::Item(kCmdResetToolbar, resetText));
  } else if (items.size() > 2) {
    // Takes off the separator and the Customize entry just added, leaving the toggles alone. The
    // size test keeps the subtraction from emptying a list that holds nothing but those two.
    items.resize(items.size() - 2);
  }
  return items;
}

// Example: kMenuCircleGroup maps to member 30928, which sits in the Circle pop-up, so the result
// is its three entries: Center+Radius, 2 Points and 3 Points. An id that is neither Go To Folder
// nor a group gives an empty list.
std::vector<MenuNode> ToolBarDropDownMenu(int id) {
  if (id == kMenuGoToFolder)
    return {MenuNode::Item(kCmdOpenRecordFolder, "Open Recor&d Folder"),
            MenuNode::Item(kCmdOpenImageFolder, "Open &Image Folder")};
  // Each group's menu is its pop-up of the Measurements menu, found by one of its commands.
  const struct {
    int id;
    // Any command of the wanted pop-up will do, as long as no earlier pop-up of the Measurements
    // menu contains it, because the first match is taken.
    std::int32_t member;
  } groups[] = {{kMenuCircleGroup, 30928},    {kMenuAnnulusGroup, 31589},   {kMenuTwoCirclesGroup, 31434},
                {kMenuVerticalGroup, 30924},  {kMenuAngleGroup, 30851},     {kMenuCustomObjects, 32000},
                {kMenuEllipseGroup, 31621},   {kMenuRectangleGroup, 31624}, {kMenuParallelGroup, 31642},
                {kMenuPolygonGroup, 31191},   {kMenuCurveGroup, 31442}};
  for (const auto& g : groups) {
    if (g.id != id) continue;
    // The named copy keeps the tree alive during the loop. The matching children are returned by
    // value, so nothing refers to the tree afterwards.
    const MenuNode measurements = MeasurementsMenu();
    for (const MenuNode& popup : measurements.children)
      if (popup.kind == MenuNode::Kind::Popup && FindCommand(popup.children, g.member)) return popup.children;
  }
  return {};
}

// Searches depth first in menu order and returns the first match, or null. Only items are
// compared, never a pop-up's own command. The pointer leads into the given tree and is no longer
// valid once the vector that holds the node is changed.
const MenuNode* FindCommand(const MenuResource& menu, std::int32_t command) {
  for (const MenuNode& n : menu) {
    if (n.kind == MenuNode::Kind::Item && n.command == command) return &n;
    if (const MenuNode* found = FindCommand(n.children, command)) return found;
  }
  return nullptr;
}

MenuNode* FindCommand(MenuResource& menu, std::int32_t command) {
  // The cast to const selects the other overload; without it this function would call itself
  // without end. Casting the result back is allowed because the caller's tree is not const.
  return const_cast<MenuNode*>(FindCommand(static_cast<const MenuResource&>(menu), command));
}

// Removes every occurrence at any depth and reports whether there was one. Neighbouring separators
// stay, and so does a pop-up that becomes empty.
bool RemoveCommand(std::vector<MenuNode>& nodes, std::int32_t command) {
  bool removed = false;
  for (auto it = nodes.begin(); it != nodes.end();) {
    if (it->kind == MenuNode::Kind::Item && it->command == command) {
      // Erasing invalidates the iterator, so the loop goes on from the one returned, which already
      // points at the next node and must not be advanced again.
      it = nodes.erase(it);
      removed = true;
      continue;
    }
    // The recursive call stands on the left so that it runs even when something was removed
    // before; the other way round, the short circuit would skip the remaining submenus.
    removed = RemoveCommand(it->children, command) || removed;
    ++it;
  }
  return removed;
}

void TranslateMenu(MenuResource& menu, const std::function<wxString(const wxString&)>& translate) {
  TranslateNodes(menu, translate);
}

// Prepares the About text for use as a title in the menu bar. The shortcut goes first, then the
// label is cut to 255 characters, and last all trailing full stops are dropped: "&About..."
// becomes "&About". A label of nothing but full stops ends up empty.
wxString AboutEntryText(const wxString& aboutText) {
  wxString text = LabelPart(aboutText).Left(255);
  while (text.EndsWith(".")) text.RemoveLast();
  return text;
}

// Expects the tree in the order MainMenuResource gives it, since the menus are found by position.
// The Help change applies to both editions, the others to the microscope edition only. No step
// adds or removes a top-level entry, so the positions used further down stay right.
void ApplyMainMenuEdits(MenuResource& menu, const MainMenuEdits& edits) {
  if (!edits.helpAvailable && !menu.empty()) {
    // Without help the whole Help pop-up is replaced by a plain About entry. If the pop-up has no
    // About command, it stays and only loses Help Contents.
    MenuNode& last = menu.back();
    RemoveCommand(last.children, kCmdHelpContents);
    if (const MenuNode* about = FindCommand(last.children, kCmdAppAbout)) {
      // The text must be copied out first: about points into the children of last, which the next
      // assignment destroys.
      const wxString text = AboutEntryText(about->text);
      last = MenuNode::Item(kCmdAppAbout, text);
    }
  }
  if (edits.astronomy) return;

  // The index of Setup in the list from MainMenuResource. The size and kind tests below make a
  // shorter or different tree pass through unchanged.
  constexpr std::size_t kSetupPosition = 4;
  if (!edits.extras.empty() && menu.size() > kSetupPosition && menu[kSetupPosition].kind == MenuNode::Kind::Popup) {
    auto& setup = menu[kSetupPosition].children;
    setup.push_back(MenuNode::Separator());
    // Extra programs use consecutive command ids, so the third one (i = 2) gets
    // kCmdFirstExtraProgram + 2. The count is capped so that the ids stay within the range set
    // aside for them; programs beyond it get no entry.
    const std::size_t count = std::min<std::size_t>(edits.extras.size(), kExtraProgramCommandCount);
    for (std::size_t i = 0; i < count; ++i)
      setup.push_back(MenuNode::Item(kCmdFirstExtraProgram + static_cast<std::int32_t>(i), edits.extras[i].title));
  }
  // Measure is third from the end: with ten entries that is index 10 - 3 = 7. The size test keeps
  // the unsigned subtraction from wrapping around.
  if (edits.nose && menu.size() >= 3) RemoveCommand(menu[menu.size() - 3].children, kCmdNosepieces);
}

// The caller owns the menu until it releases it to a parent menu or a menu bar, as AppendNodes and
// BuildWxMenuBar do.
std::unique_ptr<wxMenu> BuildWxMenu(const std::vector<MenuNode>& nodes) {
  auto menu = std::make_unique<wxMenu>();
  AppendNodes(*menu, nodes);
  return menu;
}

std::unique_ptr<wxMenuBar> BuildWxMenuBar(const MenuResource& resource) {
  auto bar = std::make_unique<wxMenuBar>();
  for (const MenuNode& n : resource) {
    // Top-level pop-ups become menus of the bar and the bar takes ownership of them. A plain item
    // at this level comes from ApplyMainMenuEdits when it replaces Help by About; a separator at
    // this level is ignored.
    if (n.kind == MenuNode::Kind::Popup) {
      bar->Append(BuildWxMenu(n.children).release(), n.text);
    } else if (n.kind == MenuNode::Kind::Item) {
      // A menu bar holds pop-ups only: the plain entry opens a pop-up with its one item.
      bar->Append(BuildWxMenu({n}).release(), n.text);
    }
  }
  return bar;
}

// The menu grows with the kind of tab: three entries for an ordinary window and nine for a scope
// window, which adds the temporary images command and five file commands. The tab group entries
// follow only when tabGroups is set.
std::vector<MenuNode> TabContextMenu(bool scopeWindow, bool tabGroups, std::uint32_t allowed) {
  std::vector<MenuNode> items = {MenuNode::Item(kCmdClose, "&Close"),
                                 MenuNode::Item(kCmdCloseAllButThis, "Close All &But This")};
  if (scopeWindow) items.push_back(MenuNode::Item(kCmdCloseTemporaryImages, "Close All &Temporary Images"));
  items.push_back(MenuNode::Item(kCmdActivateVideoWindow, "Activate &Video Window"));
  if (scopeWindow) {
    // Elements of a braced list are const, so each node is copied into the loop variable and that
    // copy is moved into the menu.
    for (MenuNode node : {MenuNode::Item(kCmdFileProperties, "File &Properties..."),
                          MenuNode::Item(kCmdRename, "&Rename..."), MenuNode::Item(kCmdCopyFullPath, "Copy &Full Path"),
                          MenuNode::Item(kCmdBrowseContainingFolder, "B&rowse Containing Folder"),
                          MenuNode::Item(kCmdOpenContainingFolder, "&Open Containing Folder")})
      items.push_back(std::move(node));
  }
  if (!tabGroups) return items;  // the group items and the separator before them go
  items.push_back(MenuNode::Separator());
  const struct {
    std::int32_t command;
    std::uint32_t bit;
    const char* text;
  } groups[] = {{kCmdNewHorizontalTabGroup, kTabAllowNewHorizontal, "New Hori&zontal Tab Group"},
                {kCmdNewVerticalTabGroup, kTabAllowNewVertical, "New &Vertical Tab Group"},
                {kCmdMoveToNextTabGroup, kTabAllowMoveNext, "Move to Ne&xt Tab Group"},
                {kCmdMoveToPreviousTabGroup, kTabAllowMovePrevious, "Move to P&revious Tab Group"}};
  // The bits of allowed choose the entries, and a command without its bit is left out rather than
  // greyed. With kTabAllowNewVertical and kTabAllowMoveNext set, just those two follow the
  // separator, in the table's order.
  for (const auto& g : groups)
    if (allowed & g.bit) items.push_back(MenuNode::Item(g.command, g.text));
  return items;
}

}  // namespace lumavist::mainframe
