/*
 * Three windows over one measurement session: a virtual report list, a toolbar pane around that
 * list, and a property grid for the selected object, group or pair. The list stores no cell texts;
 * it collects its table again whenever a row, count or text is wanted, and set events tell it
 * whether to repaint, recount or check its columns too. The toolbar pane turns the same rows into
 * workbook, CSV and HTML files and owns the log of deleted objects. Edits in the grid go to a
 * model, whose items are then shown again. The windows put their addresses into the session when
 * built and take them back when destroyed, so the session must outlive them.
 */
#include "measure/panes/measure_panes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "image/private_temp.h"
#include "lorvan/lorvan.h"
#include "measure/panes/column_preset_dialog.h"
#include "measure/panes/column_presets.h"
#include "measure/measurement_set.h"
#include "measure/result_sheet.h"
#include "office/new_workbook.h"
#include "platform/atomic_file.h"
#include "platform/utf16.h"
#include "ui/message_box.h"
#include "measure/mobj.h"
#include "ui/ui_text.h"
#include "ui/colorref.h"

namespace lumavist::measure {
namespace {

// The length passed is in bytes, two for each UTF-16 unit: a text of 3 units passes 6. With the
// length given, no terminator is looked for.
wxString Wx(const std::u16string& s) {
  return wxString(reinterpret_cast<const char*>(s.data()), wxMBConvUTF16LE(), s.size() * 2);
}
// The reverse of Wx(). The converted buffer counts bytes, so its length is halved, and it is held
// in a local because the string is copied out of it.
std::u16string U16(const wxString& s) {
  const wxScopedCharBuffer b = s.mb_str(wxMBConvUTF16LE());
  return std::u16string(reinterpret_cast<const char16_t*>(b.data()), b.length() / 2);
}

// False for the events the list handles whichever set sends them. The two case lines repeat the
// first and third groups of OnSetEvent(): event 16 from a set in the background still repaints,
// while event 3 from it is dropped. An event moved between groups there has to be moved here as
// well.
bool ForCurrentSetOnly(std::int32_t event) {
  switch (event) {
    case 16: case 17: case 18: case 19: case 20: case 22:
    case 0: case 2: case 8: case 28: case 30:
      return false;
    default:
      return true;
  }
}

// What the user reads when a file cannot be written: the file and the system's reason.
wxString ErrorText(const std::string& path, int error) {
  // Without an error number there is no system reason to show, so the general text stands alone,
  // without the path.
  if (error == 0) return ui::UiText("ids_errgeneric");
  return wxString::Format("%s\n%s", wxString::FromUTF8(path), wxString::FromUTF8(std::strerror(error)));
}

// A name typed without an extension gets ".csv".
wxString WithCsvExtension(const wxString& path) {
  wxFileName name(path);
  // An extension the user typed stays: "list" becomes "list.csv", "list.txt" is left as it is.
  if (!name.HasExt()) name.SetExt("csv");
  return name.GetFullPath();
}


// Heights are pixels at 96 DPI (negative: the character height); the grid's fonts go by
// points, so the size passes as points and comes back to the same pixels.
wxFont FontFromLogFont(const LogFontW& f) {
  // A height of -16 gives 16 * 72 / 96 = 12 points, and LogFontFromFont() turns 12 points back
  // into -16. A height of 0 counts as 16. The sign is dropped here, so a positive 16 also comes
  // back as -16 after an edit.
  const int height = f.height == 0 ? 16 : std::abs(f.height);
  wxFontInfo info(height * 72.0 / 96.0);
  // The face name is a fixed array. When no terminator is found the whole array is the name, so
  // nothing is read past its end.
  const auto end = std::find(f.faceName.begin(), f.faceName.end(), u'\0');
  const wxString face = Wx(std::u16string(f.faceName.begin(), end));
  if (!face.empty()) info.FaceName(face);
  info.Italic(f.italic != 0).Underlined(f.underline != 0).Strikethrough(f.strikeOut != 0);
  wxFont font(info);
  // A weight of 0 or less leaves the font's default weight; others are held to 1..1000 before they
  // are passed on.
  if (f.weight > 0) font.SetNumericWeight(std::clamp(f.weight, 1, 1000));
  return font;
}

// The chosen font's members over the row's font; members wx has no notion of stay.
LogFontW LogFontFromFont(const wxFont& font, LogFontW f) {
  const double points = font.GetFractionalPointSize();
  // Heights are written back negative, as character heights. A font that reports no point size
  // keeps the row's former height.
  if (points > 0) f.height = -static_cast<std::int32_t>(std::lround(points * 96.0 / 72.0));
  f.weight = font.GetNumericWeight();
  f.italic = font.GetStyle() == wxFONTSTYLE_ITALIC ? 1 : 0;
  f.underline = font.GetUnderlined() ? 1 : 0;
  f.strikeOut = font.GetStrikethrough() ? 1 : 0;
  const std::u16string face = platform::Utf8ToUtf16(font.GetFaceName().utf8_string());
  // The array is cleared first and at most size - 1 units are copied, so a terminator remains even
  // when a long face name is cut.
  f.faceName.fill(0);
  std::copy_n(face.begin(), std::min(face.size(), f.faceName.size() - 1), f.faceName.begin());
  return f;
}

// A colour item whose first choice is the row's default colour ("Default"), the second
// the colour dialog.
class DefaultColourProperty final : public wxSystemColourProperty {
 public:
  // The item starts on the custom choice with the given colour, even when that colour equals the
  // fallback. The fallback comes into play when the user picks the first choice.
  DefaultColourProperty(const wxString& label, const wxString& name, const wxColour& colour, const wxColour& fallback,
                        const char* defaultText)
      : wxSystemColourProperty(label, name, Labels(defaultText), kValues, &Cache(),
                               wxColourPropertyValue(wxPG_COLOUR_CUSTOM, colour)),
        fallback_(fallback) {}
  // Index 0 is the "Default" entry of Labels(); other indexes have no fixed colour and get an
  // invalid one.
  wxColour GetColour(int index) const override { return index == 0 ? fallback_ : wxColour(); }
  const wxColour& Fallback() const { return fallback_; }

 private:
  // The grid keeps the label pointers: they live as long as the process, translated once.
  static const char* const* Labels(const char* defaultText) {
    // The first caller's text is copied and serves all later items, so `defaultText` need not
    // outlive the call, and a language changed afterwards does not reach this label.
    static std::string text = defaultText;
    static const char* labels[] = {text.c_str(), "Custom", nullptr};
    return labels;
  }
  // One choice list shared by the items of this class, kept as long as the process like the labels
  // it refers to.
  static wxPGChoices& Cache() {
    static wxPGChoices choices;
    return choices;
  }
  // Runs parallel to Labels(): value 0 belongs to "Default". ApplyPropertyChange() tests for that
  // 0 to tell a picked default from a colour chosen in the dialog, so the order of both arrays
  // must stay in step.
  static constexpr long kValues[] = {0, wxPG_COLOUR_CUSTOM};
  wxColour fallback_;
};

}  // namespace

// --- the list ---------------------------------------------------------------------------

MeasureList::MeasureList(wxWindow* parent, MeasureSession& session, MeasureListSource source)
    : wxListCtrl(parent, 1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      session_(session),
      source_(std::move(source)),
      table_(session) {
  // Registered before the first fill. Columns come before rows because Cell() looks up a text by
  // its index in `columns_`.
  session_.measureList = this;
  SetupColumns();
  Rebuild();
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    e.Skip();
    OnClick();
  });
  Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this](wxListEvent& e) {
    // BuildHeaderMenu() hands over ownership, hence the unique_ptr. The popup returns the chosen
    // id instead of sending a menu event, and wxID_NONE when it is dismissed.
    std::unique_ptr<wxMenu> menu(BuildHeaderMenu(e.GetColumn()));
    const int command = GetPopupMenuSelectionFromUser(*menu);
    if (command != wxID_NONE) RunHeaderCommand(command);
  });
  Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
    const int key = e.GetKeyCode();
    // The key counts as used when DeleteSelectedRows() had object rows to work on. Otherwise it
    // runs on to Skip() and gets the control's usual handling.
    if (key == WXK_DELETE && DeleteSelectedRows(wxGetKeyState(WXK_SHIFT))) return;
    // The key can arrive as the letter or as control character 3, so both are accepted while Ctrl
    // is down.
    if ((key == 'C' || key == 3) && wxGetKeyState(WXK_CONTROL)) {
      CopyRowsToClipboard();
      return;
    }
    e.Skip();
  });
}

// The widths are read here because the native columns still exist; the base class destroys them
// afterwards. The session's pointer is cleared only when it still names this list, so a list
// registered later keeps its place.
MeasureList::~MeasureList() {
  ReadColumnWidths();
  if (session_.measureList == this) session_.measureList = nullptr;
}

// Takes the widths the user dragged back into the layout, by slot and not by position on screen:
// with slots 0, 2 and 5 shown, the width of the second column goes to width[2]. A width of 0 is
// not stored, so the former one stays. Without an editable layout nothing happens.
void MeasureList::ReadColumnWidths() {
  ColumnLayout* layout = source_.editColumns ? source_.editColumns() : nullptr;
  if (!layout) return;
  for (std::size_t i = 0; i < columns_.size() && static_cast<int>(i) < GetColumnCount(); ++i) {
    const int width = GetColumnWidth(static_cast<int>(i));
    if (width > 0) layout->width[static_cast<std::size_t>(columns_[i].slot)] = width;
  }
}

// Builds columns and rows again from the layout. Widths dragged since the last ReadColumnWidths()
// are lost here, so a caller that wants to keep them reads them first, as HideColumn() does.
void MeasureList::Reset() {
  DeleteAllItems();
  SetupColumns();
  Rebuild();
}

// The caller owns the returned menu; the preset submenu belongs to it once appended. The clicked
// column is remembered because RunHeaderCommand() is given no more than the command id.
wxMenu* MeasureList::BuildHeaderMenu(int column) {
  headerColumn_ = column;
  // The resource's English texts, translated as one menu before the preset names go in
  // (those are the user's and stay as typed).
  auto* menu = new wxMenu;
  menu->Append(kCmdHideColumn, "&Hide");
  menu->Append(kCmdSelectColumns, "&Select...");
  menu->AppendSeparator();
  auto* presets = new wxMenu;
  presets->Append(kCmdSavePreset, "&Save...");
  presets->Append(kCmdPresetManagement, "&Management...");
  presets->AppendSeparator();
  menu->AppendSubMenu(presets, "Prese&t");
  lorvan_menu(menu);
  const MeasureDefinitions* defs = source_.definitions ? source_.definitions() : nullptr;
  if (defs && defs->columnPresets && !defs->columnPresets->empty()) {
    // Presets after the twentieth are listed but have no command of their own.
    for (std::size_t i = 0; i < defs->columnPresets->size(); ++i) {
      const wxString name = wxString::FromUTF8((*defs->columnPresets)[i].name);
      // Preset i gets the id kCmdFirstPreset + i, which RunHeaderCommand() turns back into the
      // index. Entries past the limit take an automatic id and are disabled, so they cannot be
      // picked.
      wxMenuItem* item = presets->Append(i < kHandledPresetCommands ? kCmdFirstPreset + static_cast<int>(i) : wxID_ANY, name);
      if (i >= kHandledPresetCommands) item->Enable(false);
    }
  } else {
    // The placeholder for an empty list borrows the first preset's id; being disabled, it is never
    // chosen.
    presets->Append(kCmdFirstPreset, ui::UiText("ids_none"))->Enable(false);
  }
  // The callback may be unset, or set and yet return no layout; both mean that nothing can be
  // changed.
  const bool editable = source_.editColumns && source_.editColumns();
  // A right click beside the columns can bring an index outside `columns_`, and then there is
  // nothing to hide.
  menu->Enable(kCmdHideColumn, editable && column >= 0 && column < static_cast<int>(columns_.size()));
  menu->Enable(kCmdSelectColumns, static_cast<bool>(openSettings));
  presets->Enable(kCmdSavePreset, editable && defs);
  presets->Enable(kCmdPresetManagement, defs != nullptr);
  return menu;
}

void MeasureList::RunHeaderCommand(int command) {
  if (command == kCmdHideColumn) {
    HideColumn(headerColumn_);
  } else if (command == kCmdSelectColumns) {
    // The dragged widths go into the layout before the settings open, so the layout is up to date
    // while they are in use.
    ReadColumnWidths();
    if (openSettings) openSettings();
  } else if (command == kCmdSavePreset) {
    SavePreset();
  } else if (command == kCmdPresetManagement) {
    ManagePresets();
  } else if (command >= kCmdFirstPreset && command < kCmdFirstPreset + static_cast<int>(kHandledPresetCommands)) {
    ApplyPreset(static_cast<std::size_t>(command - kCmdFirstPreset));
  }
}

// `column` is a position on screen and is translated to its slot: with slots 0, 2 and 5 shown,
// column 1 clears visible[2]. Returns false, with the layout untouched, for a position out of
// range or a layout that cannot be edited.
bool MeasureList::HideColumn(int column) {
  ColumnLayout* layout = source_.editColumns ? source_.editColumns() : nullptr;
  if (!layout || column < 0 || column >= static_cast<int>(columns_.size())) return false;
  ReadColumnWidths();
  layout->visible[static_cast<std::size_t>(columns_[static_cast<std::size_t>(column)].slot)] = 0;
  Reset();
  return true;
}

bool MeasureList::SavePreset() {
  ColumnLayout* layout = source_.editColumns ? source_.editColumns() : nullptr;
  MeasureDefinitions* defs = source_.definitions ? source_.definitions() : nullptr;
  if (!layout || !defs) return false;
  // Stands in for a list that does not exist yet, so that asking for a name creates nothing.
  const std::vector<ColumnPreset> none;
  const auto name = AskPresetName(this, defs->columnPresets ? *defs->columnPresets : none, wxString(), kPresetNameUnits,
                                  std::nullopt, askPresetName);
  if (!name) return false;
  // Read after the name is confirmed, so a cancelled dialog leaves the layout alone, and before
  // PresetFromLayout(), so the preset holds the widths on screen.
  ReadColumnWidths();
  // The first preset creates the list; until then its absence is distinct from an empty list, a
  // difference ManagePresets() relies on.
  if (!defs->columnPresets) defs->columnPresets.emplace();
  defs->columnPresets->push_back(PresetFromLayout(*layout, *name, source_.dpiX));
  if (source_.savePresets) source_.savePresets();
  return true;
}

bool MeasureList::ApplyPreset(std::size_t index) {
  ColumnLayout* layout = source_.editColumns ? source_.editColumns() : nullptr;
  MeasureDefinitions* defs = source_.definitions ? source_.definitions() : nullptr;
  if (!layout || !defs || !defs->columnPresets || index >= defs->columnPresets->size()) return false;
  // Normalizing works on a copy, so the stored preset keeps its form. When it is refused, the user
  // is told and neither the layout nor the list has been touched.
  ColumnPreset preset = (*defs->columnPresets)[index];
  if (!NormalizeColumnPreset(preset, defs->columns, source_.dpiX)) {
    ui::ShowMessageBox(this, ui::UiText("ids_inputv"), wxOK | wxICON_WARNING);
    return false;
  }
  ApplyColumnPreset(preset, *layout, defs->columns, source_.titleText);
  Reset();
  return true;
}

void MeasureList::ManagePresets() {
  MeasureDefinitions* defs = source_.definitions ? source_.definitions() : nullptr;
  if (!defs) return;
  // The dialog edits a copy; on cancel `confirmed` stays empty and the definitions are unchanged.
  std::vector<ColumnPreset> copy = defs->columnPresets ? *defs->columnPresets : std::vector<ColumnPreset>{};
  std::optional<std::vector<ColumnPreset>> confirmed;
  if (managePresets) {
    confirmed = managePresets(std::move(copy));
  } else {
    ColumnPresetDialog dialog(this, std::move(copy));
    if (dialog.ShowModal() == wxID_OK) confirmed = dialog.Presets();
  }
  // Only an existing list is replaced (or, emptied, removed with its file).
  if (!confirmed || !defs->columnPresets) return;
  // An emptied list becomes an absent one, and savePresets() runs in both cases so that the stored
  // presets follow.
  if (confirmed->empty()) defs->columnPresets.reset();
  else defs->columnPresets = std::move(*confirmed);
  if (source_.savePresets) source_.savePresets();
}

// Fills `columns_` in step with the control, so index i means the same column in both; Cell(),
// HideColumn() and ReadColumnWidths() depend on that. Returns false at the first column that
// cannot be inserted, with the columns before it still matching.
bool MeasureList::SetupColumns() {
  DeleteAllColumns();
  columns_.clear();
  if (!source_.columns) return true;
  std::vector<ListColumn> shown = ShownColumns(source_.columns(), source_.dpiX);
  for (const ListColumn& c : shown) {
    // A column without a title falls back to its title key. The key is read up to its terminator,
    // so it has to be a NUL-terminated text.
    const wxString title = c.title.empty() ? wxString(BuiltinColumnTitleKey(c.id.builtin).data()) : wxString::FromUTF8(c.title);
    if (InsertColumn(GetColumnCount(), title, c.slot == 0 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE, c.width) < 0)
      return false;
    columns_.push_back(c);
  }
  return true;
}

// Collect() runs on every call, so readers go through it before they see rows or counts. It works
// on the one `table_`: a reference or row taken from it should not be relied on across a call that
// may come back here.
const MeasureTable& MeasureList::Table() const {
  table_.Collect(source_.statistics ? source_.statistics() : std::nullopt);
  return table_;
}

// A column outside `columns_` gives an empty text; the row number is passed on unchecked.
// OnGetItemText() and RowsText() both come through here, so the copied text matches the screen
// apart from its length limit.
std::u16string MeasureList::Cell(long item, long column) const {
  if (column < 0 || column >= static_cast<long>(columns_.size())) return {};
  return Table().CellText(static_cast<std::int32_t>(item), columns_[static_cast<std::size_t>(column)]);
}

wxString MeasureList::OnGetItemText(long item, long column) const { return Wx(Cell(item, column)); }

void MeasureList::Rebuild() {
  // A changed column layout (the options sheet) brings new columns first.
  if (source_.columns) {
    const std::vector<ListColumn> shown = ShownColumns(source_.columns(), source_.dpiX);
    // Slot, id and title decide whether the columns are still the same. Widths are left out on
    // purpose of this comparison: a column the user dragged differs from the layout until it is
    // read back, and must not cause a rebuild that undoes the drag.
    bool same = shown.size() == columns_.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i)
      same = shown[i].slot == columns_[i].slot && shown[i].id == columns_[i].id && shown[i].title == columns_[i].title;
    if (!same) SetupColumns();
  }
  // In a virtual list the item count is what makes rows exist; their texts are asked for later,
  // when painted.
  SetItemCount(Table().ItemCount());
  Refresh();
}

// The lighter sibling of Rebuild(): it leaves the columns alone and sets the count when it
// changed, but repaints in either case because texts can change while the number of rows stays the
// same.
void MeasureList::SyncItemCount() {
  const std::int32_t n = Table().ItemCount();
  if (GetItemCount() != n) SetItemCount(n);
  Refresh();
}

void MeasureList::RedrawAllRows() {
  SyncItemCount();
}

// The layer, position and flag are ignored: cell texts are made when painted, so a full repaint
// covers the object's rows.
void MeasureList::RedrawObjectRows(CLayer*, std::int32_t, bool) { RedrawAllRows(); }

// Moves the focus to the row of the object selected last and scrolls to it. It sets the focus
// state and not the selected state, so OnClick(), which answers to selected rows, is not set off
// by it. With no selection, or an object that has no row, the focus mark is removed.
void MeasureList::ShowSelectedObject() {
  MeasurementSet* set = session_.CurrentSet();
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  if (!set || set->Selection().Selected().empty()) {
    if (focused >= 0) SetItemState(focused, 0, wxLIST_STATE_FOCUSED);
    return;
  }
  const std::int32_t item = Table().ItemOfObject(set->Selection().Selected().back());
  if (item < 0) {
    if (focused >= 0) SetItemState(focused, 0, wxLIST_STATE_FOCUSED);
    return;
  }
  // The selection event can arrive before the count was brought up to date, and a row past the old
  // count could not be scrolled to.
  if (item >= GetItemCount()) SetItemCount(Table().ItemCount());
  EnsureVisible(item);
  SetItemState(item, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void MeasureList::OnSetEvent(MeasurementSet* set, std::int32_t event, const EventPayload&) {
  // The filter has to come first: without it, work on a background set would repaint and refocus
  // the list, which shows the current set.
  if (ForCurrentSetOnly(event) && set != session_.CurrentSet()) return;
  switch (event) {
    case 16: case 17: case 18: case 19: case 20: case 22:
    case 3: case 9: case 24: case 12: case 25:
      RedrawAllRows();
      break;
    case 0: case 2: case 8: case 28: case 30:
      Rebuild();
      break;
    case 10: case 11: case 27:
      SyncItemCount();
      break;
    case 14:
      ShowSelectedObject();
      break;
    default:
      break;
  }
}

void MeasureList::OnClick() {
  MeasurementSet* set = session_.CurrentSet();
  // With several rows marked, the topmost one decides, not the one clicked last.
  const long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (!set || GetItemCount() == 0 || item < 0) return;
  const MeasureTable& table = Table();
  SelectionSet& selection = set->Selection();
  if (table.IsStatisticItem(static_cast<std::int32_t>(item))) {
    // A statistic row belongs to no object, so a click on it asks for an empty selection, and does
    // so only when something is selected.
    if (!selection.Selected().empty()) selection.SelectObject(nullptr, true, false, false);
    return;
  }
  if (item >= static_cast<long>(table.Rows().size())) return;
  // The row is copied, not referenced: selecting can raise set events, and their handlers call
  // Table() again on the same table.
  const ListRowItem row = table.Rows()[static_cast<std::size_t>(item)];
  if (row.object) {
    // An object already in the selection is left alone, so clicking one of several selected
    // objects does not drop the others.
    if (!selection.Contains(row.object)) selection.SelectObject(row.object, true, false, true);
  } else if (row.group) {
    // The group is selected as a whole unless all its members already are. For a group without
    // members all_of() is true, so nothing happens.
    const bool all = std::all_of(row.group->members.begin(), row.group->members.end(),
                                 [&](const Mobj* m) { return selection.Contains(m); });
    if (!all) selection.SelectGroupMembers(*row.group);
  }
}

// Returns true when object rows were marked and the layer was asked to remove them, also if the
// user then declines; the key handler reads this as "key used". False means there was nothing to
// remove.
bool MeasureList::DeleteSelectedRows(bool shift) {
  MeasurementSet* set = session_.CurrentSet();
  if (!set || GetItemCount() == 0) return false;
  const MeasureTable& table = Table();
  std::vector<std::int32_t> positions;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // Marked rows with no position in the layer, given as a negative number, are passed over. The
    // positions are gathered in full before anything is removed, since removing would shift the
    // rows still to be visited.
    const std::int32_t p = table.LayerPosition(static_cast<std::int32_t>(i));
    if (p >= 0) positions.push_back(p);
  }
  CLayer* layer = table.Layer();
  if (positions.empty() || !layer) return false;
  // The layer asks unless Shift is held; the session reads the key through its seam.
  auto held = session_.shiftHeld;
  session_.shiftHeld = [shift] { return shift; };
  layer->RemoveObjectsByIndex(positions);
  // The former key reader goes back as soon as the layer is done; otherwise later questions would
  // keep getting this call's answer for Shift.
  session_.shiftHeld = std::move(held);
  SyncItemCount();
  return true;
}

// Takes the marked rows, or all rows when none is marked. Tabs stand between cells and CR LF
// between rows, with none after the last: two rows of two columns give "a", tab, "b", CR LF, "c",
// tab, "d". Without columns the text is empty.
wxString MeasureList::RowsText() const {
  if (columns_.empty()) return {};
  std::vector<long> rows;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(i);
  if (rows.empty())
    for (long i = 0; i < GetItemCount(); ++i) rows.push_back(i);
  wxString text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) text += "\r\n";
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (c) text += '\t';
      // A cell is cut to its first 4,096 UTF-16 units.
      text += Wx(Cell(rows[r], static_cast<long>(c)).substr(0, 4096));
    }
  }
  return text;
}

bool MeasureList::CopyRowsToClipboard() const {
  const wxString text = RowsText();
  // An empty text leaves the clipboard as it was. Once it is open it must be closed again, or
  // other programs could not use it.
  if (text.empty() || !wxTheClipboard->Open()) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(text));
  wxTheClipboard->Close();
  return true;
}

// --- the measurement pane ---------------------------------------------------------------

MeasurementPane::MeasurementPane(wxWindow* parent, MeasureSession& session, MeasureListSource source,
                                 settings::ToolTipKeyMap* tips)
    : wxPanel(parent, wxID_ANY),
      session_(session),
      source_(source),
      log_(session, source.columns, source.csvUtf8, [this](int error) {
        // The path is read when the error comes, not when the pane is built, because
        // ToggleDeletionLog() sets it later and can change it.
        ui::ShowMessageBox(this, ErrorText(log_.path, error), wxOK | wxICON_WARNING);
      }) {
  // A text from the tool tip map wins; without a map or an entry in it, the translated key is
  // used.
  auto tip = [tips](int id, const char* key) {
    const wxString* text = tips ? tips->Find(static_cast<std::uint32_t>(id)) : nullptr;
    return text ? *text : ui::UiText(key);
  };
  tools_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_VERTICAL | wxTB_FLAT | wxTB_NODIVIDER);
  const wxSize icon = FromDIP(wxSize(16, 16));
  auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, icon); };
  tools_->SetToolBitmapSize(icon);
  tools_->AddTool(kCmdExportExcel, "", art(wxART_REPORT_VIEW), tip(kCmdExportExcel, "ids_exportexcel"));
  tools_->AddTool(kCmdExportCsv, "", art(wxART_FILE_SAVE), tip(kCmdExportCsv, "ids_exportcsv"));
  tools_->AddTool(kCmdExportHtml, "", art(wxART_HELP_PAGE), tip(kCmdExportHtml, "ids_toolbarhtml"));
  tools_->AddSeparator();
  tools_->AddCheckTool(kCmdDeletionLog, "", art(wxART_LIST_VIEW), wxNullBitmap, tip(kCmdDeletionLog, "ids_csvplus"));
  tools_->AddSeparator();
  tools_->AddCheckTool(kCmdShowSubobjects, "", art(wxART_GO_DIR_UP), wxNullBitmap, tip(kCmdShowSubobjects, "ids_showsub"));
  tools_->AddSeparator();
  tools_->AddTool(kCmdListSettings, "", art(wxART_EXECUTABLE_FILE), tip(kCmdListSettings, "ids_settings"));
  // Realize() has to follow the last tool added, since tools added after it would not appear.
  tools_->Realize();
  list_ = new MeasureList(this, session_, source);
  // The callback is looked up when it is needed, so the owner can set openListSettings after the
  // pane was built.
  list_->openSettings = [this] {
    if (openListSettings) openListSettings();
  };
  for (int id : {kCmdExportExcel, kCmdExportCsv, kCmdExportHtml, kCmdDeletionLog, kCmdShowSubobjects, kCmdListSettings})
    Bind(wxEVT_TOOL, [this, id](wxCommandEvent&) { RunCommand(id); }, id);
  // The state of the export tools is asked for again and again by the toolkit, so no event has to
  // enable or disable them.
  for (int id : {kCmdExportExcel, kCmdExportCsv, kCmdExportHtml})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanExport()); }, id);
  // The check mark follows the session's flag and not the click: when the user cancels the file
  // dialog in ToggleDeletionLog(), the tool pops up again by itself.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(session_.deletionLogOn); }, kCmdDeletionLog);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(session_.showSubobj); }, kCmdShowSubobjects);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(static_cast<bool>(openListSettings)); }, kCmdListSettings);
  openDocument = [](const std::string& path) { return office::OpenWithDesktopProgram(path); };
  // The session learns of the log here, but logging starts when ToggleDeletionLog() has a path and
  // sets the flag.
  session_.deletionLog = &log_;
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(tools_, 0, wxEXPAND);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);
}

MeasurementPane::~MeasurementPane() {
  // The log is a member and dies with the pane, so the session must drop its pointer and the flag
  // together. A log registered by another pane is left alone.
  if (session_.deletionLog == &log_) {
    session_.deletionLog = nullptr;
    session_.deletionLogOn = false;
  }
}

void MeasurementPane::RunCommand(int command) {
  switch (command) {
    case kCmdExportExcel:
      ExportCurrentLayerToExcel();
      break;
    case kCmdExportCsv:
      ExportListToCsv();
      break;
    case kCmdExportHtml:
      ExportListToHtml();
      break;
    case kCmdDeletionLog:
      ToggleDeletionLog();
      break;
    case kCmdShowSubobjects:
      session_.OnShowSubobjects();
      break;
    case kCmdListSettings:
      list_->ReadColumnWidths();
      if (openListSettings) openListSettings();
      break;
    default:
      break;
  }
}

// True when some layer holds an object. The workbook export takes the current layer alone, so it
// can be enabled and still return without a file when that layer is empty.
bool MeasurementPane::CanExport() const {
  const MeasurementSet* set = session_.CurrentSet();
  if (!set) return false;
  for (const auto& layer : set->Layers())
    if (!layer->Objects().empty()) return true;
  return false;
}

ListExportTexts MeasurementPane::Texts() const {
  ListExportTexts texts = source_.exportTexts ? source_.exportTexts() : ListExportTexts{};
  // A source without a translator gets the session's. The closure keeps `this`, so the returned
  // texts must not outlive the pane.
  if (!texts.translate) texts.translate = [this](std::string_view key) { return session_.Translate(key); };
  return texts;
}

// Creates the file under the given suffix and returns its path, or nothing on failure. The
// workbook export passes no content, just to have the file in place before it is written.
std::optional<std::string> MeasurementPane::WriteExportFile(const std::string& suffix, const std::string& content) {
  const auto path = image::CreateExportFile("measurements-", suffix, content);
  if (!path) return std::nullopt;
  return path->string();
}

std::optional<std::string> MeasurementPane::ExportCurrentLayerToExcel() {
  MeasurementSet* set = session_.CurrentSet();
  CLayer* layer = set ? set->CurrentLayer() : nullptr;
  if (!layer || layer->Objects().empty() || !source_.columns) return std::nullopt;
  wxBusyCursor wait;
  std::vector<ListTable> tables(1);
  BuildLayerListTable(*layer, source_.columns(), source_.statistics ? source_.statistics() : std::nullopt, tables[0]);
  // BuildLayerListTable() appends rows and leaves the flag to its caller. It has to be set before
  // writing because the headers add length and area units for calibrated tables only.
  tables[0].calibrated = set->IsCalibrated();
  // The workbook goes where only this user can reach it, under a name nobody can guess,
  // and outlives the run: the spreadsheet program may still hold it.
  const auto path = WriteExportFile(".xlsx", {});
  if (!path) {
    ui::ShowMessageBox(this, ui::UiText("ids_errgeneric"), wxOK | wxICON_INFORMATION);
    return std::nullopt;
  }
  try {
    WriteListWorkbook(*path, tables, source_.columns(), Texts());
  } catch (const std::exception& e) {
    // The file already exists at this point, so a failed write removes it instead of leaving an
    // empty or partial workbook behind.
    unlink(path->c_str());
    ui::ShowMessageBox(this, wxString::FromUTF8(e.what()), wxOK | wxICON_INFORMATION);
    return std::nullopt;
  }
  // The export counts as done even if no program opens it: the user is told, and the path is still
  // returned.
  if (openDocument && !openDocument(*path)) ui::ShowMessageBox(this, ui::UiText("ids_noexcel"), wxOK | wxICON_EXCLAMATION);
  return path;
}

std::optional<std::string> MeasurementPane::ExportListToCsv() {
  MeasurementSet* set = session_.CurrentSet();
  if (!set || !source_.columns) return std::nullopt;
  const ColumnLayout& columns = source_.columns();
  ListTable table;
  // All layers go into one table, each followed by its own statistic rows. Rows and reduced layout
  // are made before the dialog opens, so the file holds the list as it was when the command was
  // given.
  for (const auto& layer : set->Layers())
    BuildLayerListTable(*layer, columns, source_.statistics ? source_.statistics() : std::nullopt, table);
  // With no rows the user is not asked for a file at all.
  if (table.rows.empty()) return std::nullopt;
  const ColumnLayout reduced = ReduceToFilledColumns(columns, std::span<const ListTable>(&table, 1));
  std::optional<wxString> chosen;
  if (askPath) {
    chosen = askPath(false);
  } else {
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                        "CSV Files (*.csv)|*.csv|" + ui::UiText("ids_allfiles") + "|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) chosen = WithCsvExtension(dialog.GetPath());
  }
  if (!chosen) return std::nullopt;
  const std::string path = chosen->utf8_string();
  // The rows are made in memory and replace the file in one step: an older file stays
  // whole when the new one cannot be written, and the reason is shown.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&buffer, &size);
  if (!memory) {
    ui::ShowMessageBox(this, ErrorText(path, errno), wxOK | wxICON_WARNING);
    return std::nullopt;
  }
  const bool utf8 = source_.csvUtf8 && source_.csvUtf8();
  const bool made = WriteListCsv(memory, reduced, table, utf8, Texts());
  // The stream must be closed before `buffer` and `size` are read; until then they need not be
  // current. It is closed even if writing failed, so the stream is not leaked.
  const bool closed = std::fclose(memory) == 0;
  // The memory behind the stream is the caller's to free after closing, on success and on failure.
  const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
  // A failure while filling the memory stream is reported as ENOMEM and the file is not touched.
  // Otherwise the result is that of the replacement, where 0 means success.
  const int error = !made || !closed ? ENOMEM
                                     : platform::ReplaceFileAtomically(
                                           path, {reinterpret_cast<const std::uint8_t*>(buffer), size});
  if (error != 0) {
    ui::ShowMessageBox(this, ErrorText(path, error), wxOK | wxICON_WARNING);
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> MeasurementPane::ExportListToHtml() {
  MeasurementSet* set = session_.CurrentSet();
  if (!set || !source_.columns) return std::nullopt;
  const std::string html =
      ListHtml(*set, source_.columns(), source_.statistics ? source_.statistics() : std::nullopt, Texts());
  // The page stays in the exports folder for the browser, past the end of the run.
  const auto path = WriteExportFile(".html", html);
  if (path && openDocument) openDocument(*path);
  return path;
}

void MeasurementPane::ToggleDeletionLog() {
  if (session_.deletionLogOn) {
    // Switching off asks nothing and keeps the old path; switching on again asks for a file anew.
    session_.deletionLogOn = false;
    return;
  }
  std::optional<wxString> chosen;
  if (askPath) {
    chosen = askPath(true);
  } else {
    // No overwrite question, unlike the CSV export: the log adds to a file that already exists.
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                        "CSV Files (*.csv)|*.csv|" + ui::UiText("ids_allfiles") + "|*.*", wxFD_SAVE);
    if (dialog.ShowModal() == wxID_OK) chosen = WithCsvExtension(dialog.GetPath());
  }
  if (!chosen) return;
  // The path is set before the flag, because a log with an empty path writes nothing.
  log_.path = chosen->utf8_string();
  session_.deletionLogOn = true;
}

void MeasurementPane::SetColors(const wxColour& text, const wxColour& background) {
  list_->SetBackgroundColour(background);
  list_->SetTextColour(text);
  list_->Refresh();
}

// --- the property pane ------------------------------------------------------------------

PropertyPane::PropertyPane(wxWindow* parent, MeasureSession& session, PropertyText text,
                           std::function<std::u16string(std::int32_t)> labelItemText)
    : wxPanel(parent, wxID_ANY), session_(session), model_(session, text, std::move(labelItemText)), text_(text) {
  grid_ = new wxPropertyGrid(this, 1, wxDefaultPosition, wxDefaultSize, wxPG_SPLITTER_AUTO_CENTER | wxPG_DEFAULT_STYLE);
  // The categories are made once, in the order of the keys; an item's `section` is an index into
  // them. ShowItems() empties them but never removes them.
  for (const char* key : kPropertySectionKeys)
    sections_.push_back(grid_->Append(new wxPropertyCategory(Wx(text_(key)))));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid_, 1, wxEXPAND);
  SetSizer(sizer);
  grid_->Bind(wxEVT_PG_CHANGED, &PropertyPane::OnChanged, this);
  // The export entries of a segment list: the clipboard, a CSV file the user names, or a
  // new workbook in the private temporary folder opened with the desktop's program.
  SegmentExportSeams& seams = model_.segmentExport;
  // If the clipboard cannot be opened, the text is dropped without a message.
  seams.copyText = [](const std::u16string& text) {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(platform::Utf16ToUtf8(text))));
    wxTheClipboard->Close();
  };
  seams.askCsvPath = [this]() -> std::optional<std::filesystem::path> {
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                        "CSV Files (*.csv)|*.csv|" + ui::UiText("ids_allfiles") + "|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::filesystem::path(WithCsvExtension(dialog.GetPath()).utf8_string());
  };
  // As with the list's workbook, an empty file is created first and its path handed on.
  seams.newWorkbookPath = [] { return image::CreateExportFile("segments-", ".xlsx", {}); };
  seams.openDocument = [](const std::filesystem::path& path) { return office::OpenWithDesktopProgram(path.string()); };
  seams.tell = [this](const std::string& why) {
    ui::ShowMessageBox(this, wxString::FromUTF8(why), wxOK | wxICON_INFORMATION);
  };
  // Finds the row by its property, whose index is the same in `properties_` and `shownItems_`.
  // Dialog rows are read-only in the grid, so a double click is the way to change them.
  // CallAfter() lets the grid finish its own handling first, since the outcome can rebuild it and
  // delete the property that sent the event.
  grid_->Bind(wxEVT_PG_DOUBLE_CLICK, [this](wxPropertyGridEvent& e) {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
      if (properties_[i] != e.GetProperty() || shownItems_[i].editor != PropertyEditor::Dialog) continue;
      if (shownItems_[i].rowType == kRowName) {
        CallAfter([this] { RenameShown(); });
      } else {
        // The text or the length: the object's own dialog, then the grid shows the outcome.
        CallAfter([this, i] { OpenItemDialog(i); });
      }
    }
  });
  // Hidden, the grid lets go of what it showed; shown again, it starts afresh. A docked tab
  // page is hidden and shown without show events, so the change is looked for when idle.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
    // Skip() lets other idle handlers run too; the test below then costs almost nothing while the
    // visibility is unchanged.
    e.Skip();
    const bool now = IsShownOnScreen();
    if (now == onScreen_) return;
    onScreen_ = now;
    ForgetShown();
    if (now) Rebuild();
  });
  session_.propertyGrid = this;
  Rebuild();
}

PropertyPane::~PropertyPane() {
  if (session_.propertyGrid == this) session_.propertyGrid = nullptr;
}

bool PropertyPane::IsVisible() const { return IsShownOnScreen(); }

// Clears the model and lets ShowItems() compare as usual, so the grid follows the model on the
// same path as for other changes.
void PropertyPane::ForgetShown() {
  model_.Forget();
  ShowItems();
}

void PropertyPane::Rebuild() {
  if (model_.Rebuild()) ShowItems();
}

// With nothing shown, the condition is settled before Rebuild() is called and the items are shown
// as they are. With something shown, a Rebuild() that returns true has made new items already, so
// the Refill() after it is skipped.
void PropertyPane::Refill(bool reuse) {
  // A shown object that went away without an event is noticed here.
  if ((!model_.ShownObject() && !model_.ShownGroup() && !model_.ShownPair()[0]) || model_.Rebuild()) {
    ShowItems();
    return;
  }
  model_.Refill(reuse);
  ShowItems();
}

wxPGProperty* PropertyPane::ItemProperty(std::size_t index) const {
  return index < properties_.size() ? properties_[index] : nullptr;
}

void PropertyPane::ShowItems() {
  const std::vector<PropertyItem>& items = model_.Items();
  // Same number of items and the same shape one by one: then the existing properties can stay, and
  // rows whose item differs get a new value. If one item in ten changed, one value is set and the
  // other nine rows are untouched. Any difference in shape takes the long way below.
  bool same = items.size() == shownItems_.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) same = items[i].SameShape(shownItems_[i]);
  auto setValue = [](wxPGProperty* p, const PropertyItem& it) {
    switch (it.editor) {
      case PropertyEditor::Integer: p->SetValue(static_cast<long>(it.value)); break;
      case PropertyEditor::Colour: {
        wxVariant v;
        v << wxColourPropertyValue(wxPG_COLOUR_CUSTOM, ui::ToWxColour(static_cast<std::uint32_t>(it.value)));
        p->SetValue(v);
        break;
      }
      case PropertyEditor::LineStyle:
      case PropertyEditor::Arrow:
      case PropertyEditor::Choice: p->SetChoiceSelection(static_cast<int>(it.value)); break;
      case PropertyEditor::YesNo: p->SetValue(it.value != 0); break;
      case PropertyEditor::Label: {
        wxArrayString ticked;
        // The value of a multi-choice property is the list of ticked texts, not of indexes;
        // ApplyPropertyChange() matches them back by text.
        for (const LabelChoice& c : it.labels)
          if (c.ticked) ticked.Add(Wx(c.text));
        p->SetValue(wxVariant(ticked));
        break;
      }
      case PropertyEditor::Dialog:
      case PropertyEditor::Text: p->SetValue(Wx(it.text)); break;
      case PropertyEditor::Font: {
        wxVariant v;
        v << FontFromLogFont(it.font);
        p->SetValue(v);
        break;
      }
    }
  };
  if (same) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!(items[i] == shownItems_[i])) setValue(properties_[i], items[i]);
    // Stored after the loop, which still needed the old items to see what changed.
    shownItems_ = items;
    grid_->Refresh();
    return;
  }
  ++rebuilds;
  // Painting is held back until Thaw(), so the half-built grid is not seen. The two calls must
  // stay paired.
  grid_->Freeze();
  // This deletes the properties, so the pointers in `properties_` are void from here on and the
  // list is cleared at once.
  for (wxPGProperty* s : sections_) s->DeleteChildren();
  properties_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PropertyItem& it = items[i];
    // Names are made from the index because captions can repeat, while the grid finds properties
    // by name.
    const wxString name = wxString::Format("item%zu", i);
    const wxString label = Wx(it.caption);
    wxPGProperty* p = nullptr;
    switch (it.editor) {
      case PropertyEditor::Integer:
        // No bounds in the grid: a value outside them is clamped and shown, without a message.
        p = new wxIntProperty(label, name);
        break;
      case PropertyEditor::Colour: {
        static const std::string defaultText = platform::Utf16ToUtf8(text_("ids_default"));
        p = new DefaultColourProperty(label, name, ui::ToWxColour(static_cast<std::uint32_t>(it.value)),
                                      ui::ToWxColour(it.defaultColour), defaultText.c_str());
        break;
      }
      case PropertyEditor::LineStyle:
      case PropertyEditor::Arrow: {
        wxPGChoices choices;
        // Both ends are included: from 0 to 4 there would be five entries. Label and value are the
        // same number, so the value read back needs no translation.
        for (int k = it.lo; k <= it.hi; ++k) choices.Add(wxString::Format("%d", k), k);
        p = new wxEnumProperty(label, name, choices);
        break;
      }
      case PropertyEditor::Choice: {
        wxPGChoices choices;
        // The value of a choice is its index in the options, and this index is what EditValue()
        // receives after a change.
        for (std::size_t k = 0; k < it.options.size(); ++k) choices.Add(Wx(it.options[k]), static_cast<int>(k));
        p = new wxEnumProperty(label, name, choices);
        break;
      }
      case PropertyEditor::Label: {
        wxArrayString texts;
        for (const LabelChoice& c : it.labels) texts.Add(Wx(c.text));
        p = new wxMultiChoiceProperty(label, name, texts);
        break;
      }
      case PropertyEditor::YesNo:
        p = new wxBoolProperty(label, name);
        break;
      case PropertyEditor::Dialog:
      case PropertyEditor::Text:
        p = new wxStringProperty(label, name);
        break;
      case PropertyEditor::Font:
        p = new wxFontProperty(label, name, FontFromLogFont(it.font));
        break;
    }
    // From here on the grid owns the property; `properties_` holds plain pointers for finding rows
    // again.
    grid_->AppendIn(sections_[static_cast<std::size_t>(it.section)], p);
    setValue(p, it);
    // Text and Dialog rows cannot be typed into. ApplyPropertyChange() accordingly has no case for
    // them.
    if (it.editor == PropertyEditor::Text || it.editor == PropertyEditor::Dialog) p->ChangeFlag(wxPG_PROP_READONLY, true);
    properties_.push_back(p);
  }
  for (wxPGProperty* s : sections_)
    if (s->GetChildCount() > 0) grid_->Expand(s);
  shownItems_ = items;
  grid_->Thaw();
  grid_->Refresh();
}

void PropertyPane::ApplyPropertyChange(wxPGProperty* property) {
  const auto it = std::find(properties_.begin(), properties_.end(), property);
  // A property that is no longer in the list belongs to an earlier build of the grid, and its
  // change is dropped.
  if (it == properties_.end()) return;
  const auto index = static_cast<std::size_t>(it - properties_.begin());
  const PropertyItem& item = shownItems_[index];
  const wxVariant v = property->GetValue();
  if (item.editor == PropertyEditor::Label) {
    // The value holds the ticked options' texts.
    std::vector<bool> ticks(item.labels.size(), false);
    const wxArrayString chosen = v.GetArrayString();
    // One tick per label in the item's own order, which is what the model expects, whatever order
    // the grid gives the texts in.
    for (std::size_t k = 0; k < item.labels.size(); ++k)
      ticks[k] = chosen.Index(Wx(item.labels[k].text)) != wxNOT_FOUND;
    model_.EditLabels(index, ticks);
    return;
  }
  if (item.editor == PropertyEditor::Font) {
    wxFont f;
    f << v;
    // The row's font is the base, so members that a wxFont cannot carry survive the edit. An
    // invalid font changes nothing.
    if (f.IsOk()) model_.EditFont(index, LogFontFromFont(f, item.font));
    return;
  }
  std::int64_t value = 0;
  switch (item.editor) {
    case PropertyEditor::Colour: {
      wxColour c;
      // The variant holds either a colour together with its choice or a bare colour, and each
      // needs its own way of reading.
      if (v.GetType() == "wxColourPropertyValue") {
        wxColourPropertyValue cpv;
        cpv << v;
        // The first choice stands for the row's default colour.
        auto* own = dynamic_cast<DefaultColourProperty*>(property);
        // Choice 0 is "Default", so the row's fallback colour is taken in place of the colour
        // stored in the value.
        c = cpv.m_type == 0 && own ? own->Fallback() : cpv.m_colour;
      } else {
        c << v;
      }
      value = ui::ToColorref(c);
      break;
    }
    case PropertyEditor::YesNo: value = v.GetBool() ? 1 : 0; break;
    case PropertyEditor::LineStyle:
    case PropertyEditor::Arrow:
    case PropertyEditor::Choice:
    case PropertyEditor::Integer: value = v.GetLong(); break;
    default: return;
  }
  // The model may give back another value than the one typed, such as one moved into the allowed
  // range. It is then written into the grid so the row does not keep showing the rejected input.
  if (const auto corrected = model_.EditValue(index, value)) {
    if (item.editor == PropertyEditor::Integer) property->SetValue(static_cast<long>(*corrected));
    else property->SetChoiceSelection(static_cast<int>(*corrected));
    grid_->Refresh();
  }
  // The object's events bring the other items up to date; this one holds its value already.
  if (index < shownItems_.size() && index < model_.Items().size()) shownItems_[index].value = model_.Items()[index].value;
}

// Returns false, without touching the grid, when the model reports that its dialog changed
// nothing; after a change the items are read again.
bool PropertyPane::OpenItemDialog(std::size_t index) {
  if (!model_.OpenItemDialog(index)) return false;
  Refill(true);
  return true;
}

void PropertyPane::OnChanged(wxPropertyGridEvent& e) {
  wxPGProperty* p = e.GetProperty();
  // Applying raises set events that may rebuild the grid: finish the grid's own handling first.
  CallAfter([this, p] {
    // By now the property may have been deleted. The pointer is compared as an address with the
    // current ones and is used only when found among them.
    if (std::find(properties_.begin(), properties_.end(), p) != properties_.end()) ApplyPropertyChange(p);
  });
}

void PropertyPane::RenameShown() {
  const std::optional<std::u16string> shownName = model_.ShownName();
  if (!shownName) return;
  const std::u16string current = *shownName;
  std::optional<std::u16string> next;
  // The callback replaces the dialog when it is set. In both cases an empty optional means
  // cancelled and nothing is renamed, while an empty name is still passed to the model.
  if (askName) {
    next = askName(current);
  } else {
    wxTextEntryDialog dialog(this, ui::UiText("ids_name"), ui::UiText("ids_name"), Wx(current));
    if (dialog.ShowModal() == wxID_OK) next = U16(dialog.GetValue());
  }
  if (next) model_.Rename(*next);
}

void PropertyPane::SetColors(const wxColour& text, const wxColour& background, const wxColour& groupBackground) {
  // Only the dark style asks for colours of its own; otherwise the grid keeps the toolkit's.
  if (!groupBackground.IsOk()) {
    // An invalid group colour is the sign for the toolkit's own look; the text and background
    // colours given with it are then ignored, and colours set by an earlier call are undone.
    grid_->ResetColours();
    grid_->Refresh();
    return;
  }
  grid_->SetCellBackgroundColour(background);
  grid_->SetCellTextColour(text);
  grid_->SetEmptySpaceColour(background);
  grid_->SetCaptionBackgroundColour(groupBackground);
  grid_->SetLineColour(groupBackground);
  grid_->SetCaptionTextColour(text);
  grid_->Refresh();
}

}  // namespace lumavist::measure
