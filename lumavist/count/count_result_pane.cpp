/*
 * Shows the object count of one image view as a table that can be sorted, exported and copied, and
 * gives access to a new count and to the count settings. Records come from the bound view's
 * segmentation engine, stay in engine order in one vector and are copied and sorted for display;
 * the helpers of count_results turn them into text rows. The table kind follows from the global
 * scenario and the by-object switch, and it decides columns, sort keys and stored widths together.
 * Selected rows travel back to the view as object ids.
 */
#include "count/count_result_pane.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include "context/app_context.h"
#include "count/auto_count_window.h"
#include "count/segmentation_engine.h"
#include "image/private_temp.h"
#include "measure/panes/list_exports.h"
#include "office/new_workbook.h"
#include "platform/atomic_file.h"
#include "platform/utf16.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/render_overlays.h"

namespace lumavist::count {

namespace {

constexpr char kGlobalSection[] = "CountGlobal";
constexpr char kResultSection[] = "CountResult";

// Brings a stored or selected value into the range of the three-entry choices: 7 becomes 2, and
// wxNOT_FOUND, which is -1, becomes 0.
std::int32_t Clamp02(int v) { return std::clamp(v, 0, 2); }

wxString Heading(const char* key, const char* second = nullptr) {
  return second ? wxString::Format("%s (%s)", ui::UiText(key), ui::UiText(second)) : ui::UiText(key);
}

// The position of a heading is the column number that the sort functions and the row builder work
// with, so a new order here needs the same change there. The tables have 3, 7 and 10 columns, and
// these differing counts also keep their stored widths apart.
std::vector<wxString> ColumnHeadings(CountTableKind kind) {
  std::vector<wxString> headings;
  switch (kind) {
    case CountTableKind::Scenario2: headings = {Heading("ids_cate"), Heading("ids_sheet4"), Heading("ids_perct")}; break;
    case CountTableKind::ByObject:
      headings = {Heading("ids_index"),     Heading("ids_cate"),  Heading("ids_sheet2"),        Heading("ids_perimeter"),
                  Heading("ids_sheet4"),    Heading("ids_perct"), Heading("ids_meanintensity")};
      break;
    case CountTableKind::ByCategory:
      headings = {Heading("ids_cate"),
                  Heading("ids_count"),
                  Heading("ids_count", "ids_perct"),
                  Heading("ids_intensity", "ids_mean"),
                  Heading("ids_intensity", "ids_sstd"),
                  Heading("ids_sheet4", "ids_mean"),
                  Heading("ids_sheet4", "ids_sstd"),
                  Heading("ids_sheet4", "ids_perct"),
                  Heading("ids_perimeter", "ids_mean"),
                  Heading("ids_perimeter", "ids_sstd")};
      break;
  }
  return headings;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Count settings

CountSettingsDialog::CountSettingsDialog(wxWindow* parent, settings::CountDefaults& settings,
                                         const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Settings"), settings_(settings), profile_(profile) {
  // Each inner list fills the choice of the same index. The positions 0 to 2 are the numbers kept
  // in the settings, so reordering the texts would change what a saved number means.
  const std::array<std::array<const char*, 3>, 4> texts = {{{"ids_grc", "ids_pta", "ids_phc"},
                                                            {"ids_objcountosoutline", "ids_objcountosfilled", "ids_none"},
                                                            {"ids_xor", "ids_true", "ids_false"},
                                                            {"ids_index", "ids_sheet4", "ids_perimeter"}}};
  const std::array<int, 4> ids = {1143, 1061, 1070, 1072};
  for (std::size_t i = 0; i < 4; ++i) {
    choices_[i] = new wxChoice(this, ids[i]);
    for (const char* key : texts[i]) choices_[i]->Append(ui::UiText(key));
  }
  fillHoles_ = new wxCheckBox(this, 1447, "Fill holes");
  cleanBorders_ = new wxCheckBox(this, 1484, "Clean borders");
  // The controls start from the settings in use. Nothing is written back before Accept, so Cancel
  // leaves the settings as they were.
  choices_[0]->SetSelection(Clamp02(settings.scene));
  choices_[1]->SetSelection(Clamp02(settings.os));
  choices_[2]->SetSelection(Clamp02(settings.label));
  choices_[3]->SetSelection(Clamp02(settings.labeltype));
  fillHoles_->SetValue(settings.withholes != 0);
  cleanBorders_->SetValue(settings.border != 0);

  auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(6, 6)));
  const std::array<const char*, 4> labels = {"Scenario", "Outline", "Label", "Label type"};
  for (std::size_t i = 0; i < 4; ++i) {
    grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(choices_[i], 1, wxEXPAND);
  }
  grid->Add(fillHoles_);
  grid->Add(cleanBorders_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxALL, FromDIP(8));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);
  // Run once directly, because setting a selection from code sends no choice event.
  ApplyScenarioRule();
  choices_[0]->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ApplyScenarioRule(); });
  // The handler does not skip the event, so wxDialog's own OK handling stays out and Accept has to
  // end the dialog itself.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
}

// Greys controls out without touching their values, so going back to another scenario finds them
// as the user left them.
void CountSettingsDialog::ApplyScenarioRule() {
  // The area-share scenario has no object labels and keeps every object.
  const bool objects = choices_[0]->GetSelection() != 2;
  choices_[2]->Enable(objects);
  choices_[3]->Enable(objects);
  cleanBorders_->Enable(objects);
}

// Writes straight into the settings object passed to the constructor, so the change is in force
// when the dialog closes. Without a profile it is kept in memory alone.
void CountSettingsDialog::Accept() {
  settings_.scene = Clamp02(choices_[0]->GetSelection());
  settings_.os = Clamp02(choices_[1]->GetSelection());
  settings_.withholes = fillHoles_->GetValue() ? 1 : 0;
  if (profile_) {
    profile_->WriteInt(kGlobalSection, "scene", static_cast<std::uint32_t>(settings_.scene));
    profile_->WriteInt(kGlobalSection, "os", static_cast<std::uint32_t>(settings_.os));
    profile_->WriteInt(kGlobalSection, "withholes", static_cast<std::uint32_t>(settings_.withholes));
  }
  // In the area-share scenario these keep their values.
  if (settings_.scene != 2) {
    settings_.border = cleanBorders_->GetValue() ? 1 : 0;
    settings_.label = Clamp02(choices_[2]->GetSelection());
    settings_.labeltype = Clamp02(choices_[3]->GetSelection());
    if (profile_) {
      profile_->WriteInt(kGlobalSection, "border", static_cast<std::uint32_t>(settings_.border));
      profile_->WriteInt(kGlobalSection, "label", static_cast<std::uint32_t>(settings_.label));
      profile_->WriteInt(kGlobalSection, "labeltype", static_cast<std::uint32_t>(settings_.labeltype));
    }
  }
  // EndModal is meant for a dialog run by ShowModal. The test lets Accept also be called on one
  // that is not modal.
  if (IsModal()) EndModal(wxID_OK);
}

// ---------------------------------------------------------------------------------------
// The pane

CountResultPane::CountResultPane(wxWindow* parent, AppContext& context) : wxPanel(parent, wxID_ANY), context_(context) {
  // Without a profile, or without a stored value, the table starts by object.
  byObject_ = !context_.profile || context_.profile->GetInt(kResultSection, "Object", 1) != 0;
  toolBar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_VERTICAL | wxTB_FLAT | wxTB_NODIVIDER);
  const wxSize icon = FromDIP(wxSize(16, 16));
  const auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, icon); };
  toolBar_->AddTool(kCmdAutoCount, ui::UiText("ids_auto"), art(wxART_EXECUTABLE_FILE), ui::UiText("ids_auto"));
  toolBar_->AddSeparator();
  toolBar_->AddCheckTool(kCmdCountSplit, ui::UiText("ids_objsplit"), art(wxART_CUT), wxNullBitmap, ui::UiText("ids_objsplit"));
  toolBar_->AddCheckTool(kCmdCountRoi, ui::UiText("ids_roi"), art(wxART_FIND), wxNullBitmap, ui::UiText("ids_roi"));
  toolBar_->AddSeparator();
  toolBar_->AddCheckTool(kCmdCountByObject, ui::UiText("ids_object"), art(wxART_LIST_VIEW), wxNullBitmap,
                         ui::UiText("ids_object"));
  toolBar_->AddCheckTool(kCmdCountByCategory, ui::UiText("ids_cate"), art(wxART_REPORT_VIEW), wxNullBitmap,
                         ui::UiText("ids_cate"));
  toolBar_->AddSeparator();
  toolBar_->AddTool(kCmdCountExcel, ui::UiText("ids_exportexcel"), art(wxART_NEW), ui::UiText("ids_exportexcel"));
  toolBar_->AddTool(kCmdCountCsv, ui::UiText("ids_exportcsv"), art(wxART_FILE_SAVE), ui::UiText("ids_exportcsv"));
  toolBar_->AddTool(kCmdCountCopy, "Copy", art(wxART_COPY), "Copy");
  toolBar_->AddSeparator();
  toolBar_->AddTool(kCmdCountSettings, ui::UiText("ids_settings"), art(wxART_HELP_SETTINGS), ui::UiText("ids_settings"));
  toolBar_->Realize();
  list_ = new wxListCtrl(this, 1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(toolBar_, 0, wxEXPAND);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);

  // A tool works only if its id is in this list too: clicks are handled on the tool bar, while the
  // update events climb from there to the pane.
  for (const int id : {kCmdAutoCount, kCmdCountSplit, kCmdCountRoi, kCmdCountByObject, kCmdCountByCategory,
                       kCmdCountExcel, kCmdCountCsv, kCmdCountCopy, kCmdCountSettings}) {
    toolBar_->Bind(wxEVT_TOOL, &CountResultPane::OnCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CountResultPane::OnUpdate, this, id);
  }
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
    const std::int32_t column = e.GetColumn();
    Sort(column, column == sortColumn_ ? !ascending_ : true);
  });
  list_->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
    e.Skip();
    // Deferred until the drag event is fully handled, so that the widths read are the final ones.
    CallAfter([this] { SaveColumnWidths(); });
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // Deferred so that the sizer has given the list its new size before the client width is read.
    // Several queued calls cost little, because LayoutColumns stops when the width is unchanged.
    CallAfter([this] { LayoutColumns(false); });
  });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, &CountResultPane::OnSelection, this);
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &CountResultPane::OnSelection, this);
  // The order matters: LayoutColumns takes its number of columns, and with it the key of the
  // stored widths, from what SetupColumns made.
  SetupColumns();
  LayoutColumns(true);
  FillList();

  // The pane shows still images. Activating a live view, or a window that is no image view,
  // unbinds the current one and empties the table.
  context_.count.resultViewActivated = [this](wxWindow* window) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(window);
    BindView(v && !v->IsLiveKind() ? v : nullptr);
  };
  context_.count.resultsChanged = [this](wxWindow* window) {
    // A pane made after its view was activated takes the first view whose count changes.
    auto* v = dynamic_cast<view::ImageViewWindow*>(window);
    // Once a view is bound, a changed count in another view is ignored; a change in the bound one
    // reloads the records.
    if (!bound_ && v && !v->IsLiveKind())
      BindView(v);
    else if (window && window == bound_)
      LoadResults();
  };
  // A pane made after its view became active shows that view at once (else Auto stays off).
  for (view::ScopeView* scope : context_.view.views.All())
    if (auto* v = dynamic_cast<view::ImageViewWindow*>(scope); v && !v->IsLiveKind() && v->IsActiveView()) {
      BindView(v);
      break;
    }
}

// Both callbacks and the destroy handler refer to this pane, and the context and the view can
// outlive it, so all three have to be taken back here.
CountResultPane::~CountResultPane() {
  context_.count.resultViewActivated = nullptr;
  context_.count.resultsChanged = nullptr;
  if (bound_) bound_->Unbind(wxEVT_DESTROY, &CountResultPane::OnViewDestroyed, this);
}

// Moves the destroy handler from the old view to the new one, so that at most one view reports its
// end to the pane. Binding the same view again does nothing and is no way to refresh; LoadResults
// is.
void CountResultPane::BindView(view::ImageViewWindow* view) {
  if (view == bound_) return;
  if (bound_) bound_->Unbind(wxEVT_DESTROY, &CountResultPane::OnViewDestroyed, this);
  bound_ = view;
  if (bound_) {
    bound_->Bind(wxEVT_DESTROY, &CountResultPane::OnViewDestroyed, this);
    LoadResults();
    return;
  }
  // With no view bound, FillList does not take its early return and so clears the rows that are
  // left.
  objects_.clear();
  shownObjects_.clear();
  FillList();
}

void CountResultPane::OnViewDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  // Destroy events are command events and climb from child windows, so the end of a child of the
  // view arrives here as well and must not unbind the view.
  if (event.GetEventObject() != bound_) return;
  // The pointer is cleared before FillList runs, so nothing below reaches into the window that is
  // going away. Its handlers go with it, which is why there is no Unbind.
  bound_ = nullptr;
  objects_.clear();
  shownObjects_.clear();
  FillList();
}

// The area-share scenario (scene 2) overrides the by-object switch. The switch keeps its value and
// counts again once another scenario is chosen.
CountTableKind CountResultPane::Kind() const {
  if (context_.count.defaults.scene == 2) return CountTableKind::Scenario2;
  return byObject_ ? CountTableKind::ByObject : CountTableKind::ByCategory;
}

// Reads the engine's result into objects_, derives the class statistics from it and passes both on
// to SortAndFill. A view without a segmentation engine ends with no records and a total of 0.
void CountResultPane::LoadResults() {
  if (!bound_) return;
  objects_.clear();
  shownClasses_.clear();
  total_ = 0;
  if (auto* engine = dynamic_cast<SegmentationEngine*>(bound_->Segmentation())) {
    CountObjectRecord* block = nullptr;
    const std::int32_t n = engine->Result(&total_, &block);
    if (n > 0 && block) objects_.assign(block, block + n);
    // The block belongs to this method once Result has returned, so it is freed after the copy.
    // Freeing null does nothing, which covers an empty result.
    std::free(block);
  }
  // The class count comes from the view and not from the records, so a class without objects still
  // gets its entry.
  classes_ = ComputeClassStats(objects_, static_cast<std::int32_t>(bound_->Counting().classes.size()));
  SortAndFill();
}

// Sorts a fresh copy each time, so equal keys stay in engine order and a column without a sort key
// brings that order back. The copy is sorted ascending whatever ascending_ says; the row builder
// reads it from the end for descending.
void CountResultPane::SortAndFill() {
  const CountTableKind kind = Kind();
  if (kind == CountTableKind::ByCategory) {
    shownClasses_ = classes_;
    SortCountClasses(shownClasses_, sortColumn_);
  } else {
    shownObjects_ = objects_;
    SortCountObjects(shownObjects_, kind, sortColumn_);
  }
  FillList();
}

void CountResultPane::Sort(std::int32_t column, bool ascending) {
  sortColumn_ = column;
  ascending_ = ascending;
  // Each of the two settings of the by-object switch has its own saved order, which SetByObject
  // brings back.
  savedSort_[byObject_ ? 0 : 1] = {column, ascending};
  // Column -1 stands for the engine's order and gets no arrow.
  if (column >= 0) list_->ShowSortIndicator(column, ascending);
  SortAndFill();
}

// Reuses the columns already there: going from 7 to 10 headings appends three at the right, going
// back deletes three. All texts are then set anew, as a reused column still has the old heading.
void CountResultPane::SetupColumns() {
  const std::vector<wxString> headings = ColumnHeadings(Kind());
  const int count = static_cast<int>(headings.size());
  while (list_->GetColumnCount() < count) list_->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, FromDIP(80));
  while (list_->GetColumnCount() > count) list_->DeleteColumn(list_->GetColumnCount() - 1);
  for (int i = 0; i < count; ++i) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    item.SetText(headings[static_cast<std::size_t>(i)]);
    list_->SetColumn(i, item);
  }
}

// Stores each width as a fraction of the client width, so the layout carries over to other window
// sizes. The key contains the column count, so this has to run before SetupColumns changes that
// count.
void CountResultPane::SaveColumnWidths() {
  const int client = list_->GetClientSize().x;
  // Before the first layout the columns have their creation width, and a list squeezed to a few
  // pixels has no meaningful proportions. Saving either would replace the user's widths.
  if (!widthsLaidOut_ || client <= FromDIP(16) || !context_.profile) return;
  std::vector<int> widths;
  for (int i = 0; i < list_->GetColumnCount(); ++i) widths.push_back(list_->GetColumnWidth(i));
  context_.profile->WriteBinary("Workspace", wxString::Format("CountResult%d", list_->GetColumnCount()),
                                CountColumnFractions(widths, client));
}

// Spreads the stored fractions, or equal shares if there are none, over the list. Pass force after
// a change of columns, when the client width can be the same but the widths no longer fit.
void CountResultPane::LayoutColumns(bool force) {
  const int client = list_->GetClientSize().x;
  if (!force && client == laidOutWidth_) return;
  // Leaves a margin and the thickness of a scroll bar free. With a client width of 1000, a margin
  // of 16 and a bar of 17, the columns share 967.
  const int available = client - FromDIP(16) - wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, list_);
  // Returning here leaves laidOutWidth_ and widthsLaidOut_ alone, so a list that is still too
  // small gets its layout from a later size event.
  if (available <= 0) return;
  const int columns = list_->GetColumnCount();
  std::optional<std::vector<std::uint8_t>> stored;
  if (context_.profile) stored = context_.profile->GetBinary("Workspace", wxString::Format("CountResult%d", columns));
  const std::vector<int> widths = CountColumnWidths(available, columns, stored ? &*stored : nullptr, FromDIP(8));
  for (int i = 0; i < columns; ++i) list_->SetColumnWidth(i, widths[static_cast<std::size_t>(i)]);
  laidOutWidth_ = client;
  widthsLaidOut_ = true;
}

// Gathers all that the list and the exports need, so both show the same rows, order, unit and
// names. Objects and classes stay in pixels here; the factor is applied when the texts are made.
CountTableInput CountResultPane::TableInput() const {
  CountTableInput in;
  in.kind = Kind();
  in.objects = shownObjects_;
  in.classes = shownClasses_;
  in.ascending = ascending_;
  in.total = total_;
  in.decimals = context_.measure.lengthDecimals;
  in.remainderName = ui::UiText("ids_oth").utf8_string();
  in.totalName = ui::UiText("ids_total").utf8_string();
  in.averageName = ui::UiText("ids_avg").utf8_string();
  if (bound_) {
    // The position in classNames is the class index of a record, so no class may be left out, not
    // even one with an empty name.
    for (const CountAutoClass& c : bound_->Counting().classes) in.classNames.push_back(platform::Utf16ToUtf8(c.category));
    const auto& units = context_.measure.units;
    // A current unit outside the list gives -1, which CountUnitFactor turns into a factor of 1, so
    // the values stay in pixels.
    const double ratio = units.current >= 0 && static_cast<std::size_t>(units.current) < units.units.size()
                             ? units.units[static_cast<std::size_t>(units.current)].ratio
                             : -1;
    in.unitFactor = CountUnitFactor(ratio, bound_->Resolution());
  }
  return in;
}

// Rebuilds the whole list from the sorted copies. Freeze and Thaw hold back repainting until the
// rows are complete.
void CountResultPane::FillList() {
  // An empty count over an empty list has nothing to change.
  if (bound_ && objects_.empty() && list_->GetItemCount() == 0) return;
  // Deleting rows can send deselect events. While this flag is set, OnSelection ignores them, so a
  // refill does not wipe the view's selection.
  filling_ = true;
  list_->Freeze();
  list_->DeleteAllItems();
  if (bound_ && !objects_.empty()) {
    const std::vector<CountRow> rows = BuildCountRows(TableInput());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const long item = list_->InsertItem(static_cast<long>(r), wxString::FromUTF8(rows[r].cells[0]));
      // Cell 0 went in with InsertItem. The rest are limited by the columns as well as by the
      // cells, so a longer row cannot address a column that is not there.
      for (std::size_t c = 1; c < rows[r].cells.size() && static_cast<int>(c) < list_->GetColumnCount(); ++c)
        list_->SetItem(item, static_cast<long>(c), wxString::FromUTF8(rows[r].cells[c]));
      // The row's number is kept with the item, because after sorting the position no longer tells
      // which object it is.
      list_->SetItemData(item, static_cast<long>(rows[r].itemData));
    }
  }
  list_->Thaw();
  filling_ = false;
}

// Sends the ids of the selected rows to the view. It works in the by-object table alone, since a
// row elsewhere does not stand for one object picked by id.
void CountResultPane::OnSelection(wxListEvent& event) {
  event.Skip();
  if (filling_ || !bound_ || !byObject_ || Kind() != CountTableKind::ByObject || !bound_->HasSegmentation()) return;
  std::vector<std::int32_t> ids;
  for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // The total and average rows carry -1 and -2 and are passed over, so selecting them marks no
    // object.
    const long data = static_cast<long>(list_->GetItemData(i));
    if (data > 0) ids.push_back(static_cast<std::int32_t>(data));
  }
  // Selecting a range sends one event per row. Comparing first saves a redraw when the ids are the
  // same, for instance when just the total row was added.
  if (ids == bound_->SelectedCountObjects()) return;
  bound_->SelectedCountObjects() = ids;
  bound_->RenderSegmentation();
}

void CountResultPane::SetByObject(bool byObject) {
  if (byObject == byObject_) return;
  // Saved while the list still has the old columns; after SetupColumns the widths would go under
  // the other table's key.
  SaveColumnWidths();
  byObject_ = byObject;
  if (context_.profile) context_.profile->WriteInt(kResultSection, "Object", byObject ? 1 : 0);
  SetupColumns();
  LayoutColumns(true);
  // Each table comes back with the column and direction it had when it was last sorted.
  const auto [column, ascending] = savedSort_[byObject_ ? 0 : 1];
  sortColumn_ = column;
  ascending_ = ascending;
  if (column >= 0) list_->ShowSortIndicator(column, ascending);
  else list_->RemoveSortIndicator();
  SortAndFill();
}

// Tests the vector that the current table is exported from. The exports and the enabled state of
// their tools depend on it.
bool CountResultPane::HasExportRows() const {
  return Kind() == CountTableKind::ByCategory ? !shownClasses_.empty() : !shownObjects_.empty();
}

std::vector<std::string> CountResultPane::ExportHeadings() const {
  std::vector<std::string> out;
  for (const wxString& h : ColumnHeadings(Kind())) out.push_back(h.utf8_string());
  // The exported rows have no id cell, so its heading goes too; otherwise each heading would stand
  // one column to the right of its values.
  if (Kind() == CountTableKind::ByObject && !out.empty()) out.erase(out.begin());  // no id column
  return out;
}

void CountResultPane::SetRoiSwitch(bool on) {
  if (!bound_) return;
  bound_->Counting().roiSwitch = on;
  bound_->RecountInRoi();
}

// Builds the book from the same cells as the list, without total and average rows. An exception on
// the way is shown to the user and gives false; the caller then deals with the file left at the
// path.
bool CountResultPane::ExportWorkbook(const std::string& path) {
  if (!bound_ || !HasExportRows()) return false;
  wxBusyCursor wait;
  try {
    office::NewWorkbook book(path);
    const int sheet = book.AddSheet("Count");
    int lastRow = 0;
    for (const CountSheetCell& cell : CountSheetCells(TableInput(), ExportHeadings())) {
      lastRow = std::max(lastRow, cell.row);
      if (cell.isNumber)
        book.Put(sheet, office::CellRef{cell.column, cell.row}, office::CellValue(cell.number));
      else
        book.Put(sheet, office::CellRef{cell.column, cell.row}, office::CellValue(cell.text));
    }
    // Columns A to J fitted to their texts, whatever the table's width.
    book.FitColumns(sheet, 0, 9);
    // The picture of the view's image one row below the table, at two thirds of a point per
    // image pixel (a pixel is three quarters of a point on the sheet). A picture that cannot
    // be made leaves the table as it is.
    if (bound_->HasImage()) {
      std::vector<std::uint8_t> png = view::PictureToPng(bound_->Image());
      // Rows count from 0 with the headings in row 0. Three table rows make lastRow 3, so row 4
      // stays blank and the picture starts in row 5. The scale is 2/3 divided by 3/4, that is 8/9:
      // 900 image pixels take up 600 points.
      if (!png.empty()) book.InsertPicture(sheet, office::CellRef{0, lastRow + 2}, std::move(png), 8.0 / 9.0);
    }
    // Closed inside the try block, so an error on finishing the file is reported like the others,
    // and before the caller opens it in another program.
    book.Close();
    return true;
  } catch (const std::exception& e) {
    bound_->Counting().interaction = false;
    ui::ShowMessageBox(this, wxString::FromUTF8(e.what()), wxOK | wxICON_ERROR);
    // The message box runs its own event loop, in which the view can be destroyed and bound_ set
    // to null, so the pointer is tested again.
    if (bound_) bound_->Counting().interaction = true;
    return false;
  }
}

bool CountResultPane::CopyToClipboard() {
  if (!bound_ || !HasExportRows()) return false;
  const std::string text = CountClipboardText(TableInput(), ExportHeadings());
  // The locker opens the clipboard and closes it on leaving the method, also on the failing path.
  wxClipboardLocker lock;
  if (!lock) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here.
  return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

bool CountResultPane::ExportCsv(const wxString& path) {
  if (!bound_ || !HasExportRows()) return false;
  // Without a profile the code-page form is written.
  const bool utf8 = context_.profile && context_.profile->GetUInt("Settings", "CSVUTF8", 0) != 0;
  CountTableInput in = TableInput();
  // The code-page form writes the names in the locale's character set.
  if (!utf8) {
    for (std::string& name : in.classNames) name = measure::NarrowText(platform::Utf8ToUtf16(name), false);
    // The total and average names need no conversion, as the CSV has neither row.
    in.remainderName = measure::NarrowText(platform::Utf8ToUtf16(in.remainderName), false);
  }
  const std::string bytes = CountCsv(in, utf8);
  // An older file stays whole when the new one cannot be written.
  const int error = platform::ReplaceFileAtomically(
      path.utf8_string(), {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (error != 0) {
    ui::ShowMessageBox(this, wxString::FromUTF8(std::strerror(error)), wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}

// Takes the scenario from before the change, since the settings already hold the new one. A
// different scenario means other columns, so the sort column is dropped: its number would point at
// another value.
void CountResultPane::SettingsChanged(std::int32_t previousScenario) {
  // Kind already answers for the new scenario here, while the list keeps the old columns until
  // SetupColumns runs.
  if (context_.count.defaults.scene != previousScenario) {
    list_->DeleteAllItems();
    SaveColumnWidths();  // under the old table's column count
    if (sortColumn_ != -1) list_->RemoveSortIndicator();
    sortColumn_ = -1;
    savedSort_[0] = {-1, false};
    SetupColumns();
    LayoutColumns(true);
  }
  // Every view with a count takes the new settings, not only the one shown here.
  for (view::ScopeView* scope : context_.view.views.All()) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(scope);
    if (!v || !v->HasSegmentation()) continue;
    if (auto* engine = dynamic_cast<SegmentationEngine*>(v->Segmentation())) engine->SetSettings(context_.count.defaults);
    // The selected ids belong to the count under the old settings and are dropped before the view
    // is drawn again.
    v->SelectedCountObjects().clear();
    v->RenderSegmentation();
  }
  // Comes last, so that the engine of the bound view has the new settings when its result is read.
  if (bound_) LoadResults();
}

void CountResultPane::OnCommand(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kCmdAutoCount:
      if (bound_) AutoCountWindow::Open(*bound_);
      break;
    case kCmdCountSplit:
      if (bound_ && bound_->HasImage() && bound_->HasSegmentation()) bound_->SetSplitMode(!bound_->SplitMode());
      break;
    case kCmdCountRoi:
      if (bound_) SetRoiSwitch(!bound_->Counting().roiSwitch);
      break;
    // Choosing the table already shown changes nothing in SetByObject. The click still flips the
    // button, and OnUpdate sets it right, so the two tools behave like a radio pair.
    case kCmdCountByObject: SetByObject(true); break;
    case kCmdCountByCategory: SetByObject(false); break;
    case kCmdCountExcel:
      if (bound_ && HasExportRows()) {
        const std::optional<std::filesystem::path> path = image::CreateExportFile("Count-", ".xlsx");
        if (!path) {
          ui::ShowMessageBox(this, ui::UiText("ids_erropenfile"), wxOK | wxICON_EXCLAMATION);
          break;
        }
        if (ExportWorkbook(path->string())) {
          office::OpenWithDesktopProgram(path->string());
        } else {
          std::error_code ignored;  // the name was reserved empty: nothing was written to it
          std::filesystem::remove(*path, ignored);
        }
      }
      break;
    case kCmdCountCopy:
      if (bound_ && HasExportRows()) CopyToClipboard();
      break;
    case kCmdCountCsv: {
      if (!bound_ || !HasExportRows()) break;
      wxString path;
      bound_->Counting().interaction = false;
      {
        wxFileDialog ask(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                         wxString::Format("%s|%s|*.*", "CSV Files|*.csv", ui::UiText("ids_allfiles")),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (ask.ShowModal() == wxID_OK) path = ask.GetPath();
      }
      if (bound_) bound_->Counting().interaction = true;
      if (!path.IsEmpty()) {
        // A name without an extension gets one: "cells" becomes "cells.csv", while "cells.txt"
        // stays as typed.
        if (!path.Lower().EndsWith(".csv") && !wxFileName(path).HasExt()) path += ".csv";
        ExportCsv(path);
      }
      break;
    }
    case kCmdCountSettings: {
      // Kept before the dialog opens, because OK overwrites the same settings object.
      const std::int32_t before = context_.count.defaults.scene;
      if (bound_) bound_->Counting().interaction = false;
      int answer = wxID_CANCEL;
      {
        CountSettingsDialog dialog(this, context_.count.defaults, context_.profile.get());
        answer = dialog.ShowModal();
      }
      if (bound_) bound_->Counting().interaction = true;
      if (answer == wxID_OK) SettingsChanged(before);
      break;
    }
    default: break;
  }
}

// Sets the tools from the state of the view and the pane, not from the last click, so they also
// follow changes made elsewhere. Its conditions match the tests in OnCommand for split and the
// exports.
void CountResultPane::OnUpdate(wxUpdateUIEvent& event) {
  const bool scenario2 = context_.count.defaults.scene == 2;
  switch (event.GetId()) {
    case kCmdAutoCount: event.Enable(bound_ && CanStartAutoCount(*bound_)); break;
    case kCmdCountSplit:
      event.Enable(bound_ && bound_->HasImage() && bound_->HasSegmentation());
      event.Check(bound_ && bound_->SplitMode());
      break;
    case kCmdCountRoi:
      event.Enable(bound_ != nullptr);
      event.Check(bound_ && bound_->Counting().roiSwitch);
      break;
    case kCmdCountByObject:
      event.Enable(!scenario2);
      event.Check(byObject_);
      break;
    case kCmdCountByCategory:
      event.Enable(!scenario2);
      event.Check(!byObject_);
      break;
    case kCmdCountExcel:
    case kCmdCountCopy:
    case kCmdCountCsv: event.Enable(bound_ && HasExportRows()); break;
    case kCmdCountSettings: event.Enable(true); break;
    default: break;
  }
}

}  // namespace lumavist::count
