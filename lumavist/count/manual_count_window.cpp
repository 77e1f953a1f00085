#include "count/manual_count_window.h"

#include <utility>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/tglbtn.h>

#include "ui/ui_text.h"

namespace lumavist::count {

namespace {
enum : int { kIdList = 1136, kIdAdd = 1092, kIdDelete = 1101, kIdReset = 1120, kIdErase = 1063 };
}  // namespace

bool CanStartManualCount(view::ImageViewWindow& view) {
  const view::ImageViewWindow::CountHooks& hooks = view.Counting();
  return view.HasImage() && !hooks.dialogOpen && hooks.manual == nullptr;
}

ManualCountWindow* ManualCountWindow::Open(view::ImageViewWindow& view) {
  if (!CanStartManualCount(view)) return nullptr;
  auto* window = new ManualCountWindow(view);
  window->CentreOnParent();
  window->Show();
  view.Refresh(false);
  return window;
}

ManualCountWindow::ManualCountWindow(view::ImageViewWindow& view)
    : wxDialog(wxGetTopLevelParent(&view), wxID_ANY, "Manual Count", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      view_(&view) {
  // The view's categories are this window's while it is open.
  std::swap(count_, view.Counting().own);
  view.Counting().manual = &count_;
  view.Counting().manualChanged = [this] { Fill(); };
  view.Bind(wxEVT_DESTROY, &ManualCountWindow::OnViewDestroyed, this);

  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, FromDIP(wxSize(420, 180)), wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->AppendColumn(ui::UiText("ids_current"), wxLIST_FORMAT_LEFT, FromDIP(50));
  list_->AppendColumn(ui::UiText("ids_type"), wxLIST_FORMAT_RIGHT, FromDIP(140));
  list_->AppendColumn(ui::UiText("ids_color"), wxLIST_FORMAT_RIGHT, FromDIP(50));
  list_->AppendColumn(ui::UiText("ids_count"), wxLIST_FORMAT_RIGHT, FromDIP(64));
  list_->AppendColumn(ui::UiText("ids_perct"), wxLIST_FORMAT_RIGHT, FromDIP(64));
  auto* add = new wxButton(this, kIdAdd, "Add...");
  delete_ = new wxButton(this, kIdDelete, "Delete");
  reset_ = new wxButton(this, kIdReset, "Reset");
  erase_ = new wxToggleButton(this, kIdErase, "Erase");
  auto* close = new wxButton(this, wxID_CANCEL, "Close");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* b : std::initializer_list<wxWindow*>{add, delete_, reset_, erase_})
    buttons->Add(b, 0, wxRIGHT, FromDIP(4));
  buttons->AddStretchSpacer();
  buttons->Add(close);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND | wxALL, FromDIP(6));
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(6));
  SetSizerAndFit(sizer);

  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxTextEntryDialog ask(this, ui::UiText("ids_type"), "Add");
    if (ask.ShowModal() == wxID_OK) AddCategory(ask.GetValue());
  });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteCurrent(); });
  reset_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetMarks(); });
  erase_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { SetEraseMode(e.IsChecked()); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    if (e.GetIndex() != count_.category) SetCurrent(static_cast<std::int32_t>(e.GetIndex()));
  });
  // Close and Esc end the window; the categories go back to the view.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  Fill();
}

ManualCountWindow::~ManualCountWindow() { ReturnMarksToView(); }

void ManualCountWindow::OnViewDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  if (event.GetEventObject() != view_) return;
  // The view goes: nothing is handed back, and the window goes with it.
  view_ = nullptr;
  Destroy();
}

void ManualCountWindow::ReturnMarksToView() {
  if (!view_) return;
  view::ImageViewWindow& view = *view_;
  view_ = nullptr;
  view.Unbind(wxEVT_DESTROY, &ManualCountWindow::OnViewDestroyed, this);
  view.Counting().manual = nullptr;
  view.Counting().manualChanged = nullptr;
  count_.deleteMode = false;
  count_.category = -1;
  std::swap(count_, view.Counting().own);
  view.Refresh(false);
}

void ManualCountWindow::AddCategory(const wxString& name) {
  view::CountCategory c;
  c.name = name.utf8_string();
  c.markSize = 4;
  count_.categories.push_back(std::move(c));
  count_.category = static_cast<std::int32_t>(count_.categories.size()) - 1;
  Fill();
}

void ManualCountWindow::SetCurrent(std::int32_t index) {
  count_.category = index >= 0 && index < static_cast<std::int32_t>(count_.categories.size()) ? index : -1;
  Fill();
}

void ManualCountWindow::DeleteCurrent() {
  if (count_.category < 0 || count_.category >= static_cast<std::int32_t>(count_.categories.size())) return;
  count_.categories.erase(count_.categories.begin() + count_.category);
  count_.category = count_.categories.empty() ? -1 : std::min<std::int32_t>(count_.category, static_cast<std::int32_t>(count_.categories.size()) - 1);
  Fill();
}

void ManualCountWindow::ResetMarks() {
  for (view::CountCategory& c : count_.categories) c.marks.clear();
  Fill();
}

void ManualCountWindow::SetEraseMode(bool on) {
  count_.deleteMode = on;
  if (erase_->GetValue() != on) erase_->SetValue(on);
}

void ManualCountWindow::Fill() {
  std::size_t total = 0;
  for (const view::CountCategory& c : count_.categories) total += c.marks.size();
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < count_.categories.size(); ++i) {
    const view::CountCategory& c = count_.categories[i];
    const long row = list_->InsertItem(static_cast<long>(i), static_cast<std::int32_t>(i) == count_.category ? "*" : "");
    list_->SetItem(row, 1, c.name.empty() ? ui::UiText("ids_noname") : wxString::FromUTF8(c.name));
    list_->SetItem(row, 3, wxString::Format("%zu", c.marks.size()));
    list_->SetItem(row, 4, total ? wxString::Format("%.1f%%", 100.0 * static_cast<double>(c.marks.size()) / total) : wxString("-"));
  }
  if (count_.category >= 0) list_->SetItemState(count_.category, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  delete_->Enable(count_.category >= 0);
  reset_->Enable(total > 0);
  if (view_) view_->Refresh(false);
}

}  // namespace lumavist::count
