/*
 * Joins an image view and its two rulers in one page and routes the program's commands to that
 * view. State flows from the view to the rulers through the callbacks set in the constructor;
 * commands flow the other way, from menu events bound on the page to methods of the view. Enabling
 * that depends on the view is read from it when an update event asks, not when the handler is
 * bound. The order of the bindings matters, because wxWidgets asks the handler bound last first.
 * OpenImageWindow builds the frame and page around a picture, then fits the zoom and sets the
 * focus.
 */
#include "view/image_frame.h"
#include "view/tab_child_frame.h"

#include <algorithm>


#include "processing/enhance_commands.h"
#include "processing/image_commands.h"
#include "processing/quantize_dialog.h"

#include <wx/filedlg.h>

#include "measure/layers/layer_pane.h"

#include "measure/unit_commands.h"

#include <wx/filename.h>
#include <wx/sizer.h>

#include "context/app_context.h"
#include "measure/tools/drawing_tools.h"
#include "measure/unit_commands.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/grid_overlay.h"
#include "view/resolution_dialog.h"
#include "view/value_dialog.h"
#include "view/value_entry.h"

namespace lumavist::view {

// The view is made first because the rulers and the callbacks refer to it. Its constructor loads
// the grid and works out an origin before any callback is set, so the page passes on calibration
// and grid mode by hand. The LayoutChildren call at the end gives the view its size, and the
// view's size handler then reports the origin. View and rulers are child windows of the page, so
// wxWidgets deletes them with it.
ImagePage::ImagePage(wxWindow* parent, AppContext& context, image::PackedDib document, const wxString& path,
                     ViewKind kind)
    : wxPanel(parent, wxID_ANY),
      context_(context),
      thickness_(context.view.metrics.rulerThickness) {
  view_ = new ImageViewWindow(this, context, std::move(document), path, wxID_ANY, kind);
  const std::int32_t dpi = context.startup.dpiY;
  horizontal_ = new ScopeRuler(this, RulerOrientation::Horizontal, thickness_, dpi);
  vertical_ = new ScopeRuler(this, RulerOrientation::Vertical, thickness_, dpi);
  horizontal_->SetView(view_);
  vertical_->SetView(view_);
  UpdateRulerCalibration();
  ViewEvents& events = view_->Events();
  events.zoomChanged = [this](ZoomFraction z) {
    horizontal_->SetZoom(z);
    vertical_->SetZoom(z);
  };
  events.originChanged = [this](IntPoint origin) {
    horizontal_->SetOrigin(origin.x, origin.y);
    vertical_->SetOrigin(origin.x, origin.y);
  };
  events.resolutionChanged = [this](double) { UpdateRulerCalibration(); };
  events.gridChanged = [this] {
    horizontal_->SetGridMode(view_->Grid().Mode());
    vertical_->SetGridMode(view_->Grid().Mode());
  };
  // The position is relative to the view, which starts one ruler thickness in from the left and
  // from the top. The horizontal ruler starts at the page's left edge, so x is shifted; the
  // vertical ruler starts level with the view, so y is not. With a thickness of 20, a pointer at
  // (100, 50) becomes 120 and 50. An empty position is passed on as empty.
  events.pointerMoved = [this](std::optional<IntPoint> p) {
    horizontal_->SetPointer(p ? std::optional<std::int32_t>(p->x + thickness_) : std::nullopt);
    vertical_->SetPointer(p ? std::optional<std::int32_t>(p->y) : std::nullopt);
  };
  // The view loaded its grid before gridChanged was connected, so without these two calls the
  // rulers would miss the mode it starts with.
  horizontal_->SetGridMode(view_->Grid().Mode());
  vertical_->SetGridMode(view_->Grid().Mode());
  BindCommands();
  // Under any other kind of parent the cast gives null and no activation is heard; the view's own
  // focus handler still brings the panes over to it.
  if (auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(parent))
    frame->Bind(wxEVT_ACTIVATE, &ImagePage::OnFrameActivate, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    LayoutChildren();
  });
  LayoutChildren();
}

// OnActivateView is put off until the activation event has been handled. It ends in PushStatus,
// which writes only if the main frame already names this document window as its active child, and
// during the event that may not be so yet. Losing activation needs no work here.
void ImagePage::OnFrameActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive()) CallAfter([this] { view_->OnActivateView(); });
}

void ImagePage::UpdateRulerCalibration() {
  // Rulers in the current length unit when the image is calibrated, else in pixels.
  const measure::LengthUnitTable& units = context_.measure.units;
  // Slot 0 is the pixel unit, so it gets ratio 0, and so does an index outside the table. The size
  // is cast to a signed type so that a negative index is compared as negative and not as a huge
  // number.
  const double ratio = units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())
                           ? units.units[static_cast<std::size_t>(units.current)].ratio
                           : 0.0;
  horizontal_->SetCalibration(view_->Resolution(), ratio);
  vertical_->SetCalibration(view_->Resolution(), ratio);
}

// The handlers are bound on the page itself, so capturing `this` is sound: they go when the page
// goes. The groups call one another in a chain, with image commands binding the measuring ones and
// those binding the layer ones.
void ImagePage::BindCommands() {
  // Commands reach the active child first; the view answers them.
  for (std::int32_t id : ZoomCommandIds()) {
    // The dereference relies on each id that ZoomCommandIds lists having a percentage.
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->SetZoomPercent(*ZoomCommandPercent(id)); }, id);
    // For other zoom ids the handler sets nothing on the event, and wxWidgets then leaves the
    // item's state as it was.
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      // Live views: Actual Size while the engine delivers pictures.
      if (id == kCmdActualSize)
        e.Enable(view_->ActualSizeEnabled());
      else if (id == kCmdBestFit)
        e.Enable(view_->HasPicture());
    }, id);
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ZoomStep(true); }, kCmdZoomIn);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ZoomStep(false); }, kCmdZoomOut);
  BindGridCommands();
  BindImageCommands();
  BindPixelCommands();
  // A unit chosen on a ruler: the rulers follow at once; the main frame hears it too.
  const auto chooseUnit = [this](wxCommandEvent& e) {
    measure::LengthUnitTable& units = context_.measure.units;
    const std::optional<std::int32_t> j = measure::UnitFromCommand(e.GetId());
    // The command ranges can be wider than the table, so an index at or past the unit count
    // changes nothing: with 5 units, 0 to 4 are taken. The event is skipped in either case.
    if (j && *j < measure::UnitCount(units)) {
      units.current = *j;
      UpdateRulerCalibration();
      view_->Refresh();
    }
    e.Skip();
  };
  Bind(wxEVT_MENU, chooseUnit, measure::kCmdFirstUnit, measure::kCmdLastUnit);
  Bind(wxEVT_MENU, chooseUnit, measure::kCmdFirstExtraUnit, measure::kCmdLastExtraUnit);
}

void ImagePage::BindGridCommands() {
  // The handlers below copy this small lambda, since the local one ends with the function. It
  // holds nothing but `this`.
  auto setMode = [this](GridMode mode) { view_->SetGridMode(mode); };
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::Auto); }, kCmdAutoGrids);
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::None); }, kCmdNoGrids);
  Bind(wxEVT_MENU, [setMode](wxCommandEvent&) { setMode(GridMode::Manual); }, kCmdManualGrids);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    const GridMode m = view_->Grid().Mode();
    if (m != GridMode::Manual && m != GridMode::Divided) return;
    // The lines are removed on the grid object directly, not through a method of the view, so the
    // view and both rulers are repainted by hand. The profile may be null, in which case a null
    // pointer is handed over.
    view_->Grid().RemoveAll(context_.profile.get());
    view_->Refresh();
    horizontal_->Refresh();
    vertical_->Refresh();
  }, kCmdRemoveAllGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(true);
    e.Check(view_->Grid().Mode() == GridMode::Auto);
  }, kCmdAutoGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const GridMode m = view_->Grid().Mode();
    e.Enable(true);
    // Stated as what it is not, so that a mode without an entry of its own counts as no grid.
    e.Check(m != GridMode::Auto && m != GridMode::Manual && m != GridMode::Divided);
  }, kCmdNoGrids);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(true);
    e.Check(view_->Grid().Mode() == GridMode::Manual);
  }, kCmdManualGrids);
  // Presets: always enabled; an id beyond the list does nothing.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, kCmdFirstGridPreset, kCmdLastGridPreset);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const GridMode m = view_->Grid().Mode();
    e.Enable((m == GridMode::Manual || m == GridMode::Divided) && !view_->Grid().Lines().empty());
  }, kCmdRemoveAllGrids);

  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->MergeGridToImage(); }, kCmdMergeGrid);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(view_->CanMergeGrid()); }, kCmdMergeGrid);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDivide(); }, kCmdDivideGrid);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    // A live view needs an attached capture, any other an image. OnDivide tests the same condition
    // again before it opens its dialog; keep the two alike.
    e.Enable(view_->IsLiveKind() ? view_->LiveCapture() != nullptr : view_->HasImage());
    e.Check(view_->Grid().Mode() == GridMode::Divided);
  }, kCmdDivideGrid);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSavePreset(); }, kCmdSaveGridPreset);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(context_.view.gridPresets.CanAdd(view_->Grid().Mode(), view_->Grid().Lines()));
  }, kCmdSaveGridPreset);
  // Preset i; ids beyond the list do nothing.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { view_->ApplyGridPreset(static_cast<std::size_t>(e.GetId() - kCmdFirstGridPreset)); },
       kCmdFirstGridPreset, kCmdLastGridPreset);
}

void ImagePage::BindImageCommands() {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnResolution(); }, kCmdResolution);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDpi(); }, kCmdDpi);
  for (std::int32_t id : {kCmdResolution, kCmdDpi})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(view_->CanEditImage()); }, id);
  // The calibration dialog works on image views of the microscope edition.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->OpenCalibration(); }, kCmdCalibrate);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(view_->CanCalibrate() && !context_.edition.switches.ascom);
  }, kCmdCalibrate);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ModeCommand(MouseMode::ImageSelect); }, kCmdImageSelect);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ModeCommand(MouseMode::Track); }, kCmdTrack);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ModeCommand(MouseMode::Pipette); }, kCmdPipette);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->SelectAllCommand(); }, kCmdSelectAll);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->SelectNoneCommand(); }, kCmdSelectNone);
  for (std::int32_t id : {kCmdImageSelect, kCmdTrack, kCmdPipette, kCmdSelectAll, kCmdSelectNone}) {
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      const CommandState s = view_->ModeCommandState(id);
      e.Enable(s.enabled);
      // Select All and Select None are single actions and not modes that stay on, so they get no
      // check state.
      if (id != kCmdSelectAll && id != kCmdSelectNone) e.Check(s.checked);
    }, id);
  }
  BindMeasureCommands();
}

// `set` is a reference to the measurement set the view made in its constructor, and the handlers
// keep it for as long as the page lives. The view must therefore hold on to that one set and not
// replace it. `owner` is evaluated when a command runs, so the dialogs get the top-level window
// the page has at that moment.
void ImagePage::BindLayerCommands() {
  // The layer dialogs are modal over the main window.
  auto owner = [this]() -> wxWindow* { return wxGetTopLevelParent(this); };
  auto& set = view_->Measurements();
  Bind(wxEVT_MENU, [this, owner, &set](wxCommandEvent&) {
    measure::NewLayerCommand(owner(), set);
    view_->Refresh(false);
  }, kCmdLayerMenuNew);
  Bind(wxEVT_MENU, [this, owner, &set](wxCommandEvent&) {
    measure::LayerChoiceDialog dialog(owner(), set, measure::LayerChoiceDialog::Purpose::Remove);
    // OK with nothing chosen leaves a negative index, and then no layer is removed.
    if (dialog.ShowModal() == wxID_OK && dialog.Index() >= 0) set.RemoveLayer(dialog.Index(), true);
    view_->Refresh(false);
  }, kCmdLayerMenuRemove);
  Bind(wxEVT_MENU, [this, owner, &set](wxCommandEvent&) {
    measure::LayerChoiceDialog dialog(owner(), set, measure::LayerChoiceDialog::Purpose::Current);
    if (dialog.ShowModal() == wxID_OK) set.SetCurrentLayer(dialog.Index());
    view_->Refresh(false);
  }, kCmdLayerMenuCurrent);
  Bind(wxEVT_MENU, [this, owner, &set](wxCommandEvent&) {
    measure::LayerManageDialog dialog(owner(), set);
    // The dialog is given the set itself, so its result is not read and the view is repainted
    // however it was closed.
    dialog.ShowModal();
    view_->Refresh(false);
  }, kCmdLayerMenuShowHide);
  Bind(wxEVT_MENU, [owner, &set](wxCommandEvent&) {
    measure::RenameLayerCommand(owner(), set, set.CurrentIndex());
  }, kCmdLayerMenuRename);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->CombineCommand(true); }, kCmdCombine);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->CombineCommand(false); }, kCmdUncombine);
  Bind(wxEVT_MENU, [this, owner](wxCommandEvent&) {
    const wxString filter = wxString::Format("%s|%s|*.*", kMsmFilter, ui::UiText("ids_allfiles"));
    wxFileDialog dialog(owner(), wxEmptyString, wxEmptyString, wxEmptyString, filter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) view_->ImportMeasurements(dialog.GetPath());
  }, kCmdImportMsm);
  Bind(wxEVT_MENU, [this, owner](wxCommandEvent&) {
    // The measurement filter has to stay the first entry, because the test below takes filter
    // index 0 to mean it.
    const wxString filter = wxString::Format("%s|%s|*.*", kMsmFilter, ui::UiText("ids_allfiles"));
    wxFileDialog dialog(owner(), wxEmptyString, wxEmptyString, wxEmptyString, filter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString path = dialog.GetPath();
    if (dialog.GetFilterIndex() == 0 && !path.Lower().EndsWith(".msm")) path += ".msm";
    view_->ExportMeasurements(path);
  }, kCmdExportMsm);
  for (std::int32_t id : {kCmdLayerMenuNew, kCmdLayerMenuRemove, kCmdLayerMenuCurrent, kCmdLayerMenuShowHide,
                          kCmdLayerMenuRename, kCmdCombine, kCmdUncombine, kCmdExportMsm, kCmdImportMsm}) {
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      e.Enable(LayerCommandEnabled(id, view_->CurrentLayerFacts()));
    }, id);
  }
  // The user object types: one command each; their entries follow the view's layer and kind.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { view_->CustomObjectCommand(e.GetId()); }, kCmdFirstObjectType,
       kCmdLastObjectType);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    // The items are fetched anew for each query. An id with no item leaves the event as it came,
    // and an item without text gets no check state.
    for (const ObjectTypeItem& item : view_->CustomObjectItems()) {
      if (item.id != e.GetId()) continue;
      e.Enable(item.enabled);
      if (!item.text.empty()) e.Check(item.checked);
    }
  }, kCmdFirstObjectType, kCmdLastObjectType);
  // The custom object button: enabled with a picture, pressed while the object-to-object kind is current.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const bool on = view_->HasPicture();
    e.Enable(on);
    e.Check(on && view_->CurrentMeasureKind() == measure::kKindObjectToObject);
  }, kCmdCustomObject);
}

void ImagePage::BindMeasureCommands() {
  for (const KindCommand& k : KindCommands()) {
    const std::int32_t kind = k.kind;
    Bind(wxEVT_MENU, [this, kind](wxCommandEvent&) { view_->SetMeasureKind(kind); }, k.id);
    // A kind whose tool the program lacks would take presses and draw nothing.
    const bool built = measure::DrawingTools::IsToolBuilt(kind);
    Bind(wxEVT_UPDATE_UI, [this, kind, built](wxUpdateUIEvent& e) {
      const CommandState s = KindCommandState(kind, view_->CurrentKindFacts());
      e.Enable(s.enabled && built);
      e.Check(s.checked);
    }, k.id);
  }
  for (const KindGroup& g : KindGroups()) {
    // The handler keeps a pointer into the table, so KindGroups must hand out storage that
    // outlives the page; a temporary table would leave the pointer dangling.
    const KindGroup* group = &g;
    // One kind with a tool is enough: a group of three kinds with a single tool built still gets
    // its button, if its state allows it.
    const bool built = std::any_of(g.kinds.begin(), g.kinds.end(), measure::DrawingTools::IsToolBuilt);
    Bind(wxEVT_UPDATE_UI, [this, group, built](wxUpdateUIEvent& e) {
      const CommandState s = GroupButtonState(*group, view_->CurrentKindFacts());
      e.Enable(s.enabled && built);
      e.Check(s.checked);
    }, g.id);
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->ScaleBarCommand(); }, kCmdScaleBar);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const KindFacts f = view_->CurrentKindFacts();
    e.Enable(!context_.edition.switches.ascom && f.content && !f.imageBoundsEmpty);
  }, kCmdScaleBar);
  for (std::int32_t id : {kCmdOrderTop, kCmdOrderBottom, kCmdOrderUp, kCmdOrderDown}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->OrderCommand(id); }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(view_->CanReorder()); }, id);
  }
  BindLayerCommands();
  // Edit commands: measurements in layer mode, the picture otherwise.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->EditCut(); }, wxID_CUT);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->EditCopy(); }, wxID_COPY);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->EditPaste(); }, wxID_PASTE);
  // A menu command event carries no modifier keys, so Shift is read from the keyboard at the
  // moment the command runs.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->EditDelete(wxGetKeyState(WXK_SHIFT)); }, kCmdEditDelete);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(EditCommandStates(view_->CurrentEditFacts()).cut.enabled); }, wxID_CUT);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(EditCommandStates(view_->CurrentEditFacts()).copy.enabled); }, wxID_COPY);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(EditCommandStates(view_->CurrentEditFacts()).paste.enabled); }, wxID_PASTE);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(EditCommandStates(view_->CurrentEditFacts()).del.enabled); }, kCmdEditDelete);
}

namespace {

// "name (abbreviation)" of the defined units from `first`, at most up to slot 23.
wxArrayString UnitChoices(const measure::LengthUnitTable& units, std::size_t first) {
  wxArrayString out;
  // The loop stops at the first undefined unit instead of skipping it, so row i of the list is
  // always unit first + i. OnDivide uses the chosen row as an index into the unit table and
  // depends on this.
  for (std::size_t i = first; i < units.units.size() && units.units[i].defined; ++i)
    out.Add(wxString::Format("%s (%s)", units.units[i].name, units.units[i].abbreviation));
  return out;
}

}  // namespace

void ImagePage::OnResolution() {
  if (!view_->CanEditImage()) return;
  // Slot 0 is pixels, so at least one more unit is needed to state a resolution in a length.
  if (measure::UnitCount(context_.measure.units) < 2) return;
  const std::int32_t stored = context_.profile ? context_.profile->GetInt("Settings", "ResDlgCombo", 3) : 3;
  ResolutionDialog dialog(this, context_.measure, view_->Resolution(), stored, context_.profile.get());
  if (dialog.ShowModal() != wxID_OK) return;
  // A magnification entry names the calibration it gave.
  const std::int32_t entry = dialog.MagnificationIndex();
  // SetResolution has to stay first in this condition because it does the work: with the index
  // test ahead of it, a resolution given without a magnification entry (a negative index) would
  // never be applied. It returns false when the value is unchanged, and then the calibration name
  // stays as it is too.
  if (view_->SetResolution(dialog.Resolution()) && entry >= 0 &&
      static_cast<std::size_t>(entry) < context_.measure.magnifications.entries.size())
    view_->SetCalibrationName(context_.measure.magnifications.entries[static_cast<std::size_t>(entry)].name);
}

void ImagePage::OnDpi() {
  if (!view_->CanEditImage()) return;
  // `chosen` serves as the starting text and as the result. The check writes to it only when the
  // text parses, and an empty string means accepted. If the value is left as it was,
  // SetHeaderDpiResolution finds it equal to the header's and does not mark the image modified.
  std::int32_t chosen = view_->Image().Header().biXPelsPerMeter;
  ValueDialog dialog(this, "DPI", wxString(), wxString::Format("%d", chosen), {}, -1,
                     [&](const wxString& text, int) -> std::string {
                       const auto dpi = ParseDpi(text.utf8_string());
                       if (!dpi) return "ids_integerinvalid";
                       chosen = *dpi;
                       return {};
                     },
                     wxICON_INFORMATION);
  if (dialog.ShowModal() == wxID_OK) view_->SetHeaderDpiResolution(chosen);
}

void ImagePage::OnDivide() {
  if (view_->IsLiveKind() ? !view_->LiveCapture() : !view_->HasImage()) return;
  const measure::LengthUnitTable& units = context_.measure.units;
  // Only a pixel count on an uncalibrated image, and in the astronomy edition.
  const bool pixelsOnly = !(view_->Resolution() > 0x1p-52) || context_.edition.switches.ascom;
  wxArrayString choices = UnitChoices(units, 0);
  if (pixelsOnly) choices.resize(1);
  if (choices.empty()) return;
  // The current unit may lie outside the listed ones, so it is clamped to a row: with 5 choices, 7
  // gives 4 and -1 gives 0. The upper bound cannot be negative, since an empty list has returned
  // above.
  const int selection = pixelsOnly ? 0 : std::clamp<int>(units.current, 0, static_cast<int>(choices.size()) - 1);
  GuideLine record;
  ValueDialog dialog(this, "Divide", wxString(), wxString(), choices, selection,
                     [&](const wxString& text, int unit) -> std::string {
                       if (unit < 0) return "ids_inputv";
                       // The list was built from slot 0, so the row is the table index. Row 0,
                       // pixels, passes ratio 0; the others pass their own.
                       const double ratio = unit == 0 ? 0.0 : units.units[static_cast<std::size_t>(unit)].ratio;
                       const DivideSpacing d = ParseDivideSpacing(text.utf8_string(), ratio);
                       // The record is filled only from text that parsed, and the view takes it
                       // over only after OK.
                       if (d.error.empty()) record = DividedGridRecord(d.pixels, d.metres);
                       return d.error;
                     });
  if (dialog.ShowModal() == wxID_OK) view_->SetDividedGrid(record);
}

void ImagePage::OnSavePreset() {
  GridPresets& presets = context_.view.gridPresets;
  if (!presets.CanAdd(view_->Grid().Mode(), view_->Grid().Lines())) return;
  ValueDialog dialog(this, "Grid Preset", wxString(), wxString(), {}, -1,
                     [&](const wxString& text, int) -> std::string {
                       // The preset is added while the dialog is still checking the name, because
                       // Add is what detects an empty name, a duplicate or a full list. Each
                       // refusal becomes the key of a message, and only an empty string accepts
                       // the name.
                       switch (presets.Add(text.ToStdWstring(), view_->Grid().Lines())) {
                         case GridPresets::AddResult::Added: return {};
                         case GridPresets::AddResult::DuplicateName: return "ids_errsamename";
                         case GridPresets::AddResult::Full: return "ids_outofrange";
                         case GridPresets::AddResult::EmptyName: return "ids_inputv";
                       }
                       return {};
                     },
                     wxICON_INFORMATION);
  // The list in memory already holds the preset by now; this step stores it.
  if (dialog.ShowModal() == wxID_OK) presets.Save();
}

void ImagePage::LayoutChildren() {
  const wxSize c = GetClientSize();
  const std::int32_t T = thickness_;
  // The horizontal ruler also covers the top left corner. With a client area of 800 by 600 and a
  // thickness of 20, the rulers get 800 by 20 and 20 by 580, and the view 780 by 580 at (20, 20).
  // The differences are kept at 0 or above because a page smaller than the rulers would give
  // negative sizes, and wxWidgets reads -1 as "use the default".
  horizontal_->SetSize(0, 0, c.x, T);
  vertical_->SetSize(0, T, T, std::max(c.y - T, 0));
  view_->SetSize(T, T, std::max(c.x - T, 0), std::max(c.y - T, 0));
}

void FitNewImagePage(ImagePage& page, wxAuiMDIParentFrame* parent, AppContext& context) {
  ImageViewWindow* view = page.View();
  // A live view has no image of its own, so its zoom is left alone.
  if (!parent || !view->HasImage()) return;
  const image::BitmapInfoHeader h = view->Image().Header();
  // The zoom that fits the client area less a margin and the rulers.
  wxSize area = parent->GetClientWindow() ? parent->GetClientWindow()->GetClientSize() : parent->GetClientSize();
  // The margin grows with the screen's resolution: 28 pixels at 96 dpi, 42 at 144. With a
  // thickness of 20 at 96 dpi, an area 1000 wide leaves 952 for the picture.
  const std::int32_t margin = 28 * context.startup.dpiX / 96;
  area.x -= margin + page.RulerThickness();
  area.y -= margin + page.RulerThickness();
  // A DIB stored from the top down has a negative height, hence the absolute value.
  view->SetZoom(FitZoomForImage(area.x, area.y, h.biWidth, std::abs(h.biHeight), true));
}

ImageViewWindow* OpenImageWindow(wxAuiMDIParentFrame* parent, AppContext& context, image::PackedDib image,
                                 const wxString& path) {
  // Tested before anything else is touched, so a refused picture leaves no empty window behind and
  // ends no drawing. It also has to come before the image is moved into the page.
  if (!parent || !image::IsValidPackedDib(image)) return nullptr;
  // Objects still being built in other views end before a new window comes up.
  if (const auto& tools = context.measure.drawingTools)
    for (measure::MeasurementSet* set : context.measure.session.Sets()) tools->ResetTools(set, nullptr);
  auto* frame = new TabChildFrame(parent, path.empty() ? wxString("Untitled") : wxFileName(path).GetFullName());
  auto* page = new ImagePage(frame, context, std::move(image), path);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizer(sizer);
  // The layout comes before the fit, so the view has its size when the zoom is set; the picture's
  // place in the window is worked out from that size.
  frame->Layout();
  FitNewImagePage(*page, parent, context);
  // Taking the focus also runs the view's focus handler, which points the undo, histogram and
  // measurement panes at the new view.
  page->View()->SetFocus();
  return page->View();
}

}  // namespace lumavist::view

namespace lumavist::view {

void ImagePage::BindPixelCommands() {
  using namespace processing;
  for (std::int32_t id : {kCmdGrayScale, kCmdInvert, kCmdFlipHorizontal, kCmdFlipVertical, kCmdRotate90, kCmdRotate180,
                          kCmdRotate270, kCmdAutoLevel, kCmdAutoContrast, kCmdCrop}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->RunImageCommand(id); }, id);
  }
  for (std::int32_t id : {kCmdExtractColor, kCmdFilterColor}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) {
      // Tested again here so that the channel dialog does not open for a command the view would
      // refuse. Cancelling the dialog runs nothing.
      if (!view_->ImageCommandEnabled(id)) return;
      Channel channel = Channel::Red;
      if (RunChannelSelectDialog(this, channel)) view_->RunChannelCommand(id, channel);
    }, id);
  }
  for (std::int32_t id : {kCmdAdjustColor, kCmdAdjustHms, kCmdBrightnessContrast, kCmdGamma, kCmdRange, kCmdBinary})
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->RunPreviewCommand(id); }, id);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunPseudoColorCommand(); }, kCmdPseudoColor);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunCurveCommand(); }, kCmdCurve);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunRotateArbitraryCommand(); }, kCmdRotateArbitrary);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunImageSizeCommand(); }, kCmdImageSize);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunColorQuantizeCommand(); }, kCmdColorQuantize);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunFilterCommand(); }, kCmdFilter);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunDyeCommand(); }, 31663);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(view_->DyeCommandEnabled()); }, 31663);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { view_->RunCompositeCommand(); }, 31409);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(view_->CompositeCommandEnabled()); }, 31409);
  // The graphs: Histogram, Profile (checked while its dialog shows) and Surface Plot.
  for (std::int32_t id : {30954, 30916, 30915}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) { view_->RunGraphCommand(id); }, id);
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      e.Enable(view_->GraphCommandEnabled(id));
      // The profile dialog is held by the program's context and shared by the views, so the check
      // mark tells that it is showing, not that it samples this view. The pointer is null while
      // there is no dialog.
      if (id == 30916) {
        const wxDialog* profile = context_.processing.profileDialog.get();
        e.Check(profile && profile->IsShown());
      }
    }, id);
  }
  for (const EnhanceCommand& c : EnhanceCommandTable()) {
    // The id is copied into the handler, because the loop's reference is gone by the time a
    // command arrives.
    Bind(wxEVT_MENU, [this, id = c.id](wxCommandEvent&) { view_->RunEnhanceCommand(id); }, c.id);
    Bind(wxEVT_UPDATE_UI, [this, id = c.id](wxUpdateUIEvent& e) { e.Enable(view_->EnhanceCommandEnabled(id)); }, c.id);
  }
  // Every command of the table answers its enable rule; those not built here stay disabled.
  for (const ImageCommand& c : ImageCommandTable()) {
    // Merging the grid already has a handler from BindGridCommands that asks CanMergeGrid. One
    // bound here would come later, be asked first and hide it.
    if (c.id == kCmdMergeGrid) continue;
    Bind(wxEVT_UPDATE_UI, [this, id = c.id](wxUpdateUIEvent& e) { e.Enable(view_->ImageCommandEnabled(id)); }, c.id);
  }
}

}  // namespace lumavist::view
