/*
 * Shows the current set's layers in a report list under a tool bar, and asks for names, choices
 * and visibility in dialogs. Clicks, keys, the context menu and the tool bar test their row with
 * the functions of layer_commands, then change the set or the session. The rows are only a picture
 * of the set: they are rewritten from it after a change, directly or through OnSetEvent. The list
 * enters itself as the session's layerList while it lives, which is where RenameLayerTo finds it.
 * The name and show/hide dialogs hold their own copy of the data, and the set changes only after
 * OK.
 */
#include "measure/layers/layer_pane.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "lorvan/lorvan.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

namespace {

wxString ToWx(const std::u16string& s) {
  wxString out;
  for (char16_t c : s) out += wxUniChar(static_cast<unsigned>(c));
  return out;
}

std::u16string FromWx(const wxString& s) {
  std::u16string out;
  for (wxUniChar c : s) {
    const auto v = static_cast<std::uint32_t>(c.GetValue());
    if (v < 0x10000) {
      out.push_back(static_cast<char16_t>(v));
    } else {
      // Values from 0x10000 up become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // gives 0xD83D and 0xDE00. Such a character counts as two units when AddNamedLayer or
      // RenameLayerTo cuts the name.
      out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// Unchecked (0) and checked (1) check boxes drawn by the toolkit's renderer.
wxImageList* MakeCheckBoxes(wxWindow* window, wxSize& size) {
  size = wxRendererNative::Get().GetCheckBoxSize(window);
  // A renderer that reports no size would give an empty image list, so a 13-pixel box, scaled for
  // the display, stands in.
  if (size.x <= 0 || size.y <= 0) size = window->FromDIP(wxSize(13, 13));
  auto* list = new wxImageList(size.x, size.y, true, 2);
  // The order fixes the image indexes: 0 is unchecked and 1 is checked, as UpdateRow and
  // LayerManageDialog::Redraw expect.
  for (const int flags : {0, static_cast<int>(wxCONTROL_CHECKED)}) {
    wxBitmap bitmap(size.x, size.y);
    {
      // The inner block ends the device context before the bitmap is added, because a bitmap still
      // selected into a memory DC must not be used elsewhere.
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(size), flags);
    }
    list->Add(bitmap);
  }
  // The caller owns the list: SetImageList, unlike AssignImageList, does not take it over, so the
  // destructors delete it.
  return list;
}

// The child of a report list that holds the rows: the one below the header (the list
// itself where it has no children).
wxWindow* RowsWindow(wxListCtrl* list) {
  wxWindow* rows = list;
  for (wxWindow* child : list->GetChildren()) {
    // The first child replaces the list as the starting value; after that the one lying lowest
    // wins. With a header at y 0 and another child at y 24, the second is returned.
    if (rows == list || child->GetPosition().y > rows->GetPosition().y) rows = child;
  }
  return rows;
}

int HeaderWidth(wxWindow* window, const wxString& text, int minimum) {
  // Takes the wider of the minimum and the caption plus 6 scaled pixels, so that a long translated
  // caption still fits.
  return std::max(window->FromDIP(minimum), window->GetTextExtent(text).x + window->FromDIP(6));
}

}  // namespace

// ---- LayerList

LayerList::LayerList(wxWindow* parent, MeasureSession& session)
    : wxListCtrl(parent, 1, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES),
      session_(session) {
  const wxString layer0 = ui::UiText("ids_layer0");
  const wxString current = ui::UiText("ids_current");
  AppendColumn(layer0, wxLIST_FORMAT_LEFT, HeaderWidth(this, layer0, 16));
  AppendColumn(current, wxLIST_FORMAT_CENTRE, HeaderWidth(this, current, 24));
  AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, FromDIP(128));
  // The rows live in a child of the list (below its header): clicks arrive there and are
  // turned into that child's coordinates once the header is laid out.
  for (wxWindow* child : GetChildren()) {
    child->Bind(wxEVT_LEFT_DOWN, [this, child](wxMouseEvent& e) {
      wxWindow* rows = RowsWindow(this);
      // Which child holds the rows is asked at click time, since positions are not final in the
      // constructor. A click on the header does nothing here.
      if (rows == child) ClickAt(e.GetPosition());
      // Passed on so that the list still does its own selecting after a check box was handled.
      e.Skip();
    });
    child->Bind(wxEVT_RIGHT_DOWN, [this, child](wxMouseEvent& e) {
      // A right click on the rows ends with the menu; elsewhere it goes on to the default
      // handling.
      if (RowsWindow(this) == child) ShowContextMenu(e.GetPosition());
      else e.Skip();
    });
    // Key events do not travel up to the parent window, so a child that has the focus needs its
    // own handler.
    child->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnListKey(e); });
  }
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { OnListKey(e); });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    MeasurementSet* set = session_.CurrentSet();
    // Activating row 0 passes -1 and leaves the set with no current layer.
    if (set && e.GetIndex() >= 0 && e.GetIndex() < LayerRowCount(set)) set->SetCurrentLayer(static_cast<std::int32_t>(e.GetIndex()) - 1);
  });
  session_.layerList = this;
  Populate();
}

LayerList::~LayerList() {
  // Cleared only while it still points here, since a list built later may have put itself in its
  // place.
  if (session_.layerList == this) session_.layerList = nullptr;
  delete boxes_;
}

void LayerList::OnListKey(wxKeyEvent& e) {
  MeasurementSet* set = session_.CurrentSet();
  if (e.GetKeyCode() == WXK_DELETE && set && GetItemCount() > 0) {
    // The key is used up even when no row is selected: SelectedRow then gives -1, which
    // DeleteLayerRow refuses. Other keys are skipped below so that the list can still move its
    // selection.
    DeleteLayerRow(*set, SelectedRow(), e.ShiftDown());
    return;
  }
  e.Skip();
}

void LayerList::Populate() {
  DeleteAllItems();
  const std::int32_t count = LayerRowCount(session_.CurrentSet());
  // All rows are inserted before the first is filled, because UpdateRow ignores a row the list
  // does not have yet. Without a set the count is 0 and the list stays empty.
  for (std::int32_t i = 0; i < count; ++i) InsertItem(i, wxString(), -1);
  for (std::int32_t i = 0; i < count; ++i) UpdateRow(i);
}

void LayerList::UpdateRow(long row) {
  MeasurementSet* set = session_.CurrentSet();
  // Checked against both the set and the list, as the two can differ until an event is handled. If
  // a layer is gone and the set has 3 rows while the list still has 4, row 3 is left alone.
  if (!set || row < 0 || row >= LayerRowCount(set) || row >= GetItemCount()) return;
  const LayerRow r = DescribeLayerRow(*set, static_cast<std::int32_t>(row));
  // The check boxes are drawn with the first row: the toolkit's renderer loads its picture
  // loaders (several megabytes) to draw them, which an empty list at start does not need.
  if (!boxes_) {
    // Also fills box_, from which CheckBoxRect works out how wide the clickable area is.
    boxes_ = MakeCheckBoxes(this, box_);
    SetImageList(boxes_, wxIMAGE_LIST_SMALL);
  }
  SetItemColumnImage(row, 0, r.visible ? 1 : 0);
  SetItemColumnImage(row, 1, r.current ? 1 : 0);
  SetItem(row, 2, ToWx(r.text));
}

void LayerList::RedrawLayerRows() {
  for (long i = 0; i < GetItemCount(); ++i) UpdateRow(i);
}

void LayerList::OnSetEvent(MeasurementSet* set, std::int32_t event, const EventPayload&) {
  // These events can change the number of layers by more than one, so the rows are built anew.
  // They are handled ahead of the test for the current set and so count from any set.
  if (event == kEventCleared || event == kEventLoaded || event == kEventLayersCleared) {
    Populate();
    return;
  }
  if (set != session_.CurrentSet()) return;
  switch (event) {
    case kEventLayerAdded:
      // A blank row at the end is enough wherever the new layer sits, since the redraw rewrites
      // every row from the set.
      InsertItem(GetItemCount(), wxString(), -1);
      RedrawLayerRows();
      break;
    case kEventLayerRemoved:
      // The last row goes, whichever layer was removed, and the redraw moves the texts up.
      // Removing the first of three layers drops row 3, and rows 1 and 2 then show the two that
      // remain.
      if (GetItemCount() > 0) DeleteItem(GetItemCount() - 1);
      // The selection is dropped because the same row number may now stand for another layer,
      // which a following Delete would hit.
      for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, 0, wxLIST_STATE_SELECTED);
      RedrawLayerRows();
      break;
    case kEventLayerVisibility:
    case kEventCurrentLayer:
    case 23:
      RedrawLayerRows();
      break;
    default: break;
  }
}

std::int32_t LayerList::SelectedRow() const {
  // Anything but exactly one selected row gives -1, which the commands needing a row refuse.
  if (GetSelectedItemCount() != 1) return -1;
  return static_cast<std::int32_t>(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

wxRect LayerList::CheckBoxRect(long row, int column) const {
  wxRect line;
  // The empty rectangle contains no point, so a failed lookup simply counts as a miss in ClickAt.
  if (column < 0 || column >= GetColumnCount() || !GetItemRect(row, line, wxLIST_RECT_BOUNDS)) return {};
  // Item rectangles count from the list's top; clicks from the rows' window below the header.
  const wxPoint origin = RowsWindow(const_cast<LayerList*>(this))->GetPosition();
  int left = line.x - origin.x;
  for (int c = 0; c < column; ++c) left += GetColumnWidth(c);
  // The list draws a column's image at the cell's left, after a small margin.
  const int width = std::min(GetColumnWidth(column), box_.x + FromDIP(8));
  // With the rows' window at y 24, an item rectangle at y 44 comes out at y 20, in the same
  // coordinates as the point given to ClickAt.
  return wxRect(left, line.y - origin.y, width, line.height);
}

void LayerList::ClickAt(const wxPoint& point) {
  MeasurementSet* set = session_.CurrentSet();
  if (!set) return;
  int flags = 0;
  const long row = HitTest(point, flags);
  // HitTest gives a negative row for a point below the last one.
  if (row < 0) return;
  // Only the two check box columns are tried; a click on the name or beside a box changes no
  // layer.
  for (int column : {0, 1}) {
    if (!CheckBoxRect(row, column).Contains(point)) continue;
    // All rows are redrawn, not just the clicked one, because making a row current also unchecks
    // the row that was current before.
    if (ClickLayerCell(*set, static_cast<std::int32_t>(row), column)) RedrawLayerRows();
    return;
  }
}

void LayerList::ShowContextMenu(const wxPoint& point) {
  int flags = 0;
  // Below the last row this is -1, and LayerMenuEnabled then leaves only New enabled.
  menuRow = static_cast<std::int32_t>(HitTest(point, flags));
  MeasurementSet* set = session_.CurrentSet();
  wxMenu menu;
  menu.Append(kMenuLayerNew, "&New...");
  menu.Append(kMenuLayerRemove, "&Remove");
  menu.AppendSeparator();
  menu.Append(kMenuLayerCurrent, "&Current");
  menu.Append(kMenuLayerShow, "&Show/Hide");
  menu.AppendSeparator();
  menu.Append(kMenuLayerRename, "R&ename...");
  lorvan_menu(&menu);
  for (int id : {kMenuLayerNew, kMenuLayerRemove, kMenuLayerCurrent, kMenuLayerShow, kMenuLayerRename}) {
    menu.Enable(id, LayerMenuEnabled(id, set, menuRow));
  }
  // Blocks until the menu closes and gives wxID_NONE when it is dismissed, so the menu can live on
  // the stack.
  const int chosen = GetPopupMenuSelectionFromUser(menu, point);
  if (chosen != wxID_NONE) RunMenuCommand(chosen, menuRow);
}

void LayerList::RunMenuCommand(int command, std::int32_t row) {
  MeasurementSet* set = session_.CurrentSet();
  // Tested again because the method can be called without the menu. The set needs its own test,
  // since LayerMenuEnabled allows New without one.
  if (!set || !LayerMenuEnabled(command, set, row)) return;
  switch (command) {
    case kMenuLayerNew: NewLayerCommand(GetParent(), *set); break;
    case kMenuLayerRemove: set->RemoveLayer(row - 1, true); break;
    case kMenuLayerCurrent: set->SetCurrentLayer(row - 1); break;
    case kMenuLayerShow:
      session_.ToggleLayerVisibility(row - 1);
      UpdateRow(row);
      break;
    case kMenuLayerRename: RenameLayerCommand(GetParent(), *set, row - 1); break;
    default: break;
  }
}

// ---- LayerPane

namespace {

// The constructor repeats these ids and keys in its calls of tip, so a change here belongs there
// too.
constexpr ui::ToolTipKey kLayerPaneTips[] = {
    {kCmdLayerNew, "ids_new"},
    {kCmdLayerRemove, "ids_remove"},
    {kCmdLayerCurrent, "ids_current"},
    {kCmdLayerShow, "ids_ltoolbarshow"},
    {kCmdLayerRename, "ids_rename"},
    {kCmdLayerClear, "ids_layercleartip"},
    {kCmdLayerClearObjects, "ids_layerclearobjtip"},
    {0, nullptr},
};

}  // namespace

void RegisterLayerPaneTips(settings::ToolTipKeyMap& tips) { ui::RegisterToolTips(kLayerPaneTips, tips); }

LayerPane::LayerPane(wxWindow* parent, MeasureSession& session, settings::ToolTipKeyMap* tips)
    : wxPanel(parent, wxID_ANY), session_(session) {
  // Registered before the buttons are made, so that tip already finds the texts in the table.
  if (tips) RegisterLayerPaneTips(*tips);
  auto tip = [tips](int id, const char* key) {
    const wxString* text = tips ? tips->Find(static_cast<std::uint32_t>(id)) : nullptr;
    // Falls back to the interface text when there is no table or the table has no entry for the
    // id.
    return text ? *text : ui::UiText(key);
  };
  tools_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
  const wxSize icon = FromDIP(wxSize(16, 16));
  auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, icon); };
  tools_->SetToolBitmapSize(icon);
  tools_->AddTool(kCmdLayerNew, "", art(wxART_NEW), tip(kCmdLayerNew, "ids_new"));
  tools_->AddTool(kCmdLayerRemove, "", art(wxART_DELETE), tip(kCmdLayerRemove, "ids_remove"));
  tools_->AddSeparator();
  tools_->AddTool(kCmdLayerCurrent, "", art(wxART_TICK_MARK), tip(kCmdLayerCurrent, "ids_current"));
  tools_->AddTool(kCmdLayerShow, "", art(wxART_FIND), tip(kCmdLayerShow, "ids_ltoolbarshow"));
  tools_->AddSeparator();
  tools_->AddTool(kCmdLayerRename, "", art(wxART_EDIT), tip(kCmdLayerRename, "ids_rename"));
  tools_->AddSeparator();
  tools_->AddTool(kCmdLayerClear, "", art(wxART_CROSS_MARK), tip(kCmdLayerClear, "ids_layercleartip"));
  tools_->AddTool(kCmdLayerClearObjects, "", art(wxART_MINUS), tip(kCmdLayerClearObjects, "ids_layerclearobjtip"));
  // Has to follow the last AddTool, as wxWidgets shows added tools only after Realize.
  tools_->Realize();
  list_ = new LayerList(this, session_);
  for (int id : {kCmdLayerNew, kCmdLayerRemove, kCmdLayerCurrent, kCmdLayerShow, kCmdLayerRename, kCmdLayerClear,
                 kCmdLayerClearObjects}) {
    Bind(wxEVT_TOOL, [this, id](wxCommandEvent&) { RunCommand(id); }, id);
    // wxWidgets sends these events when idle, so the buttons follow the selection and the set
    // without each command having to update them. They read list_, which therefore exists before
    // the handlers are bound.
    Bind(wxEVT_UPDATE_UI,
         [this, id](wxUpdateUIEvent& e) { e.Enable(LayerToolEnabled(id, session_.CurrentSet(), list_->SelectedRow())); },
         id);
  }
  // The tool bar across the top; the list below it with a one-pixel margin.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tools_, 0, wxEXPAND);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    // Put off until the size event has been handled, so that the column is fitted to the pane's
    // new width.
    CallAfter([this] { AdjustLayout(); });
  });
  AdjustLayout();
}

LayerPane::~LayerPane() = default;

void LayerPane::AdjustLayout() {
  Layout();
  const int client = GetClientSize().x;
  // At normal scaling a client width of 300 with columns of 40 and 60 leaves 194 for the name. If
  // 64 or less would remain, the column keeps the width it has.
  const int name = client - list_->GetColumnWidth(0) - list_->GetColumnWidth(1) - FromDIP(6);
  if (name > FromDIP(64)) list_->SetColumnWidth(2, name);
}

void LayerPane::SetColors(const wxColour& text, const wxColour& background) {
  list_->SetBackgroundColour(background);
  list_->SetTextColour(text);
  for (long i = 0; i < list_->GetItemCount(); ++i) {
    list_->SetItemBackgroundColour(i, background);
    list_->SetItemTextColour(i, text);
  }
  list_->Refresh();
}

void LayerPane::RunCommand(int command) {
  MeasurementSet* set = session_.CurrentSet();
  const std::int32_t row = list_->SelectedRow();
  // Covers a missing set as well, since LayerToolEnabled is false for null; the cases below can
  // use the set without a test of their own.
  if (!LayerToolEnabled(command, set, row)) return;
  switch (command) {
    case kCmdLayerNew: NewLayerCommand(this, *set); break;
    case kCmdLayerRemove: set->RemoveLayer(row - 1, true); break;
    case kCmdLayerCurrent: set->SetCurrentLayer(row - 1); break;
    case kCmdLayerShow: session_.ToggleLayerVisibility(row - 1); break;
    case kCmdLayerRename: RenameLayerCommand(this, *set, row - 1); break;
    case kCmdLayerClear: session_.ClearCurrentSetLayers(false); break;
    case kCmdLayerClearObjects: session_.ClearCurrentSetLayers(true); break;
    default: break;
  }
}

// ---- dialogs

LayerNameDialog::LayerNameDialog(wxWindow* parent, const CLayer* layer, bool layerMode, const wxString& initial)
    : wxDialog(parent, wxID_ANY, layerMode ? "Layer" : "Name") {
  // Shows the stored name, not the display name, so pressing OK without typing gives RenameLayerTo
  // an equal name and changes nothing. Without a layer the field starts empty in layer mode and
  // with the caller's text otherwise.
  edit_ = new wxTextCtrl(this, 1412, layer ? ToWx(layer->Name()) : layerMode ? wxString() : initial,
                         wxDefaultPosition, wxSize(FromDIP(220), -1));
  edit_->SetMaxLength(kTypedLayerNameLength);
  auto* top = new wxBoxSizer(wxVERTICAL);
  if (layerMode) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Name");
    box->Add(edit_, 0, wxEXPAND | wxALL, 6);
    top->Add(box, 0, wxEXPAND | wxALL, 10);
  } else {
    top->Add(edit_, 0, wxEXPAND | wxALL, 10);
  }
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_LAYERNAME");
  // Set after lorvan_dialog, so this title stands whatever that call did to the caption.
  if (!layerMode) SetTitle("Name");
  CentreOnParent();
}

// Limits the text once more on reading, so the result does not depend on the control having kept
// to its maximum length.
wxString LayerNameDialog::Name() const { return edit_->GetValue().Left(kTypedLayerNameLength); }

LayerChoiceDialog::LayerChoiceDialog(wxWindow* parent, MeasurementSet& set, Purpose purpose)
    : wxDialog(parent, wxID_ANY, purpose == Purpose::Current ? "Current Layer" : "Remove Layer"), purpose_(purpose) {
  choice_ = new wxChoice(this, 1143, wxDefaultPosition, wxSize(FromDIP(200), -1));
  const auto texts = purpose == Purpose::Current ? CurrentLayerChoices(set) : RemoveLayerChoices(set);
  for (const auto& t : texts) choice_->Append(ToWx(t));
  if (purpose == Purpose::Current) {
    // No current layer is -1 and selects entry 0, the background; layer 2 selects entry 3.
    choice_->SetSelection(set.CurrentIndex() + 1);
  } else if (!texts.empty()) {
    choice_->SetSelection(0);
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(choice_, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, purpose == Purpose::Current ? "IDD_LAYER_CURRENT" : "IDD_LAYER_DELETE");
  CentreOnParent();
}

std::int32_t LayerChoiceDialog::Index() const {
  const int s = choice_->GetSelection();
  if (s == wxNOT_FOUND) return -1;
  // Undoes the shift of the Current list: entry 3 means layer 2 there, but layer 3 in the Remove
  // list, which has no background entry.
  return purpose_ == Purpose::Current ? s - 1 : s;
}

LayerManageDialog::LayerManageDialog(wxWindow* parent, MeasurementSet& set)
    : wxDialog(parent, wxID_ANY, "Show/Hide Layer", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      set_(set),
      flags_(LayerVisibilityFlags(set)) {
  list_ = new wxListCtrl(this, 1136, wxDefaultPosition, wxSize(FromDIP(300), FromDIP(200)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  wxSize box;
  boxes_ = MakeCheckBoxes(this, box);
  list_->SetImageList(boxes_, wxIMAGE_LIST_SMALL);
  const wxString index = ui::UiText("ids_index");
  const wxString layer0 = ui::UiText("ids_layer0");
  const int w0 = HeaderWidth(this, index, 24);
  const int w1 = HeaderWidth(this, layer0, 24);
  // What the first two columns leave, less a small margin; a negative rest is replaced by a fixed
  // width when the column is added.
  const int w2 = list_->GetClientSize().x - w0 - w1 - FromDIP(4);
  list_->AppendColumn(index, wxLIST_FORMAT_LEFT, w0);
  list_->AppendColumn(layer0, wxLIST_FORMAT_CENTRE, w1);
  list_->AppendColumn(ui::UiText("ids_name"), wxLIST_FORMAT_LEFT, w2 < 0 ? FromDIP(128) : w2);
  // There is no background row here, so row, flag and layer share one index; only the number shown
  // counts from 1.
  for (std::size_t i = 0; i < set.Layers().size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wxString::Format("%d", static_cast<int>(i + 1)), -1);
    list_->SetItem(row, 2, ToWx(set.Layers()[i]->DisplayName()));
    Redraw(static_cast<std::int32_t>(i));
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_LAYER_MANAGE");
  list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    int flags = 0;
    long column = -1;
    const long row = list_->HitTest(e.GetPosition(), flags, &column);
    // The whole cell of column 1 reacts, not just the box drawn in it.
    if (row >= 0 && column == 1) Toggle(static_cast<std::int32_t>(row));
    e.Skip();
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { Toggle(static_cast<std::int32_t>(e.GetIndex())); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    Apply();
    // The flags are applied first, and the skipped event then reaches the dialog's own OK
    // handling, which closes it.
    e.Skip();
  }, wxID_OK);
  CentreOnParent();
}

// The list control only borrows the images, so they are deleted here.
LayerManageDialog::~LayerManageDialog() { delete boxes_; }

void LayerManageDialog::Redraw(std::int32_t index) {
  // The index must lie within flags_: the constructor takes it from the layers the flags were
  // copied from, and Toggle has it checked by ToggleWorkingFlag.
  list_->SetItemColumnImage(index, 1, flags_[static_cast<std::size_t>(index)] ? 1 : 0);
}

void LayerManageDialog::Toggle(std::int32_t index) {
  // An index out of range or the current layer's is refused, and its box stays as drawn.
  if (ToggleWorkingFlag(set_, flags_, index)) Redraw(index);
}

void LayerManageDialog::Apply() { ApplyLayerVisibility(set_, flags_); }

// ---- commands

CLayer* NewLayerCommand(wxWindow* parent, MeasurementSet& set) {
  LayerNameDialog dialog(parent, nullptr, true);
  if (dialog.ShowModal() != wxID_OK) return nullptr;
  // A refused name clash gives null just as Cancel does, so a caller cannot tell the two apart.
  return AddNamedLayer(set, FromWx(dialog.Name()));
}

int RenameLayerCommand(wxWindow* parent, MeasurementSet& set, std::int32_t index) {
  // Checked before the dialog opens, because the layer is looked up by this index to fill the name
  // field.
  if (index < 0 || static_cast<std::size_t>(index) >= set.Layers().size()) return 0;
  LayerNameDialog dialog(parent, set.Layers()[static_cast<std::size_t>(index)].get(), true);
  if (dialog.ShowModal() != wxID_OK) return 0;
  // The result is dropped on purpose of the return value: 1 stands for OK, even when the name was
  // unchanged or the clash was refused.
  RenameLayerTo(set, index, FromWx(dialog.Name()));
  return 1;
}

}  // namespace lumavist::measure
