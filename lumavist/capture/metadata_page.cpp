/*
 * Presents a MetadataModel as a virtual list whose rows can be switched, edited, added and
 * deleted. The list stores no texts of its own: it asks the page for each cell, and the page
 * answers from rows_, columns_ and the model. Mouse and key events are reduced to a row and a
 * column, the model is changed, and then either one row is redrawn or FillList rebuilds rows_ when
 * the number of rows has changed. Value entry goes through runner_, whose default modal dialogs
 * stay open until the entry passes its check or is cancelled. Changes set modified_ and reach the
 * profile when Apply runs.
 */
#include "capture/metadata_page.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "ui/dpi.h"
#include "ui/list_ctrl_ex.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::capture {
namespace {

wxString Text(std::string_view key) { return ui::UiText(key); }

// Closes a dialog with OK whether it runs modally or not.
void CloseWithOk(wxDialog* dialog) {
  // EndModal may be called only while ShowModal is running, so a modeless dialog records the
  // return code and hides instead. Neither path destroys the dialog, and its value can still be
  // read afterwards.
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_OK);
  } else {
    dialog->SetReturnCode(wxID_OK);
    dialog->Hide();
  }
}

}  // namespace

// ---- the edit dialog ----

CEditDlg::CEditDlg(wxWindow* parent, const wxString& value, const char* type, const char* minimum,
                   const char* maximum)
    : ThemedDialog(parent, "IDD_EDIT", "Edit"), type_(type), minimum_(minimum), maximum_(maximum) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  edit_ = new wxTextCtrl(this, kIdEditValue, value, wxDefaultPosition, wxSize(ui::ScaleX(300), -1));
  sizer->Add(edit_, 0, wxEXPAND | wxALL, ui::ScaleX(10));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
             ui::ScaleX(10));
  SetSizerAndFit(sizer);
  // OnOk does not skip the event, so the default OK handling cannot close the dialog behind a
  // refused entry. Cancel keeps its default behaviour.
  Bind(wxEVT_BUTTON, &CEditDlg::OnOk, this, wxID_OK);
  edit_->SetFocus();
}

wxString CEditDlg::Value() const { return edit_->GetValue(); }

bool CEditDlg::Accept() {
  // The check answers with a text key, and an empty string means the entry is accepted. type_,
  // minimum_ and maximum_ are kept as plain pointers, so their strings must outlive the dialog.
  const char* message = CheckMetadataEntry(edit_->GetValue(), type_, minimum_, maximum_);
  if (*message == '\0') return true;
  edit_->SetFocus();
  edit_->SelectAll();
  ui::ShowMessageBox(this, Text(message), wxOK | wxICON_ERROR);
  return false;
}

void CEditDlg::OnOk(wxCommandEvent&) {
  if (Accept()) CloseWithOk(this);
}

// ---- the add dialog ----

CFitsAddDlg::CFitsAddDlg(wxWindow* parent, const MetadataModel& model)
    : ThemedDialog(parent, "IDD_FITSADD", "FITS Keyword"), model_(model) {
  const int gap = ui::ScaleX(6);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  grid->AddGrowableCol(1);
  keyword_ = new wxTextCtrl(this, kIdFitsKeyword, wxString(), wxDefaultPosition, wxSize(ui::ScaleX(120), -1));
  type_ = new wxChoice(this, kIdFitsType);
  for (const char* key : {"ids_text", "ids_real", "ids_int"}) type_->Append(Text(key));
  // Preselecting the first type gives Accept a valid index from the start. The index follows the
  // order of the appended keys: 0 text, 1 real, 2 int.
  type_->SetSelection(0);
  value_ = new wxTextCtrl(this, kIdFitsValue, wxString(), wxDefaultPosition, wxSize(ui::ScaleX(240), -1));
  grid->Add(new wxStaticText(this, wxID_ANY, "Keyword:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(keyword_, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Type:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(type_, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Value:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(value_, 1, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxALL, ui::ScaleX(10));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
             ui::ScaleX(10));
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CFitsAddDlg::OnOk, this, wxID_OK);
  keyword_->SetFocus();
}

bool CFitsAddDlg::Accept() {
  const FitsKeywordCheck check =
      CheckFitsKeywordEntry(model_, keyword_->GetValue(), type_->GetSelection(), value_->GetValue());
  if (*check.message != '\0') {
    // The check also names the control at fault; anything other than Focus::Value leads back to
    // the keyword.
    wxTextCtrl* focus = check.focus == FitsKeywordCheck::Focus::Value ? value_ : keyword_;
    focus->SetFocus();
    focus->SelectAll();
    ui::ShowMessageBox(this, Text(check.message), wxOK | wxICON_ERROR);
    return false;
  }
  // Filled only after a passed check, so Entry() is meaningful once OK has closed the dialog. The
  // type comes from the check's result, not from the translated label in the choice.
  entry_ = {keyword_->GetValue(), value_->GetValue(), check.type};
  return true;
}

void CFitsAddDlg::OnOk(wxCommandEvent&) {
  if (Accept()) CloseWithOk(this);
}

std::optional<wxString> ModalMetadataDialogs::Edit(wxWindow* parent, const wxString& value, const char* type,
                                                   const char* minimum, const char* maximum) {
  CEditDlg dialog(parent, value, type, minimum, maximum);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Value();
}

std::optional<FitsKeywordEntry> ModalMetadataDialogs::Add(wxWindow* parent, const MetadataModel& model) {
  CFitsAddDlg dialog(parent, model);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Entry();
}

// ---- the list ----

MetadataList::MetadataList(CMetadataPage* page, wxWindow* parent)
    : CListCtrlEx(parent, kIdMetadataList, wxDefaultPosition, wxDefaultSize,
                  wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES),
      page_(page) {}

wxString MetadataList::OnGetItemText(long item, long column) const { return page_->CellText(item, column); }
int MetadataList::OnGetItemColumnImage(long item, long column) const { return page_->CellImage(item, column); }
// This form has no column argument and stands for the first column, hence the 0.
int MetadataList::OnGetItemImage(long item) const { return page_->CellImage(item, 0); }

// ---- the page ----

CMetadataPage::CMetadataPage(wxWindow* parent, MetadataModel& model, const settings::Profile& profile)
    : wxPanel(parent, wxID_ANY), model_(model), profile_(profile), columns_(MetadataColumns(model.Astronomy())) {
  // The page holds references to the model and the profile, so both must outlive it.
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = new MetadataList(this, this);
  description_ = new wxStaticText(this, kIdMetadataDescription,
                                  Text(model_.Astronomy() ? "ids_metadescascom" : "ids_metadescmicro"));
  sizer->Add(list_, 1, wxEXPAND | wxALL, ui::ScaleX(6));
  sizer->Add(description_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, ui::ScaleX(6));
  SetSizer(sizer);
  lorvan_dialog(this, "IDD_METADATA");

  // SetImageList does not take ownership, unlike AssignImageList, so the page keeps the images in
  // checks_.
  checks_ = ui::CheckBoxImages(list_);
  list_->SetImageList(checks_.get(), wxIMAGE_LIST_SMALL);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    list_->InsertColumn(static_cast<long>(i), Text(columns_[i].titleKey),
                        columns_[i].centred ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
  }
  FillList();

  wxWindow* area = list_->ItemArea();
  area->Bind(wxEVT_LEFT_DOWN, &CMetadataPage::OnItemAreaDown, this);
  // A double click that hits a row is not skipped. If the list handled it too, it could report an
  // activation as well, and OnActivated would open a second dialog.
  area->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    int flags = 0;
    const long item = list_->HitTest(event.GetPosition(), flags);
    if (item < 0) {
      event.Skip();
      return;
    }
    OnListDblClick(item, ColumnAt(item, event.GetPosition()));
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CMetadataPage::OnActivated, this);
  list_->Bind(wxEVT_LIST_KEY_DOWN, &CMetadataPage::OnKeyDown, this);
  Bind(wxEVT_SIZE, &CMetadataPage::OnSize, this);
}

wxString CMetadataPage::CellText(long item, long column) const {
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return {};
  if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return {};
  return MetadataCellText(model_, rows_[static_cast<std::size_t>(item)], columns_[static_cast<std::size_t>(column)].column,
                          [](std::string_view key) {
                            return key == "ids_auto" || key == "ids_add" || key == "ids_fitsadd"
                                       ? ui::UiText(key)
                                       : ui::TranslatedOrEmpty(key);
                          });
}

int CMetadataPage::CellImage(long item, long column) const {
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return -1;
  if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return -1;
  if (columns_[static_cast<std::size_t>(column)].column != MetadataColumn::Enable) return -1;
  const auto enabled = RowEnabled(model_, rows_[static_cast<std::size_t>(item)]);
  // The outer test asks whether the row has a state at all, the inner one reads it: an empty
  // optional gives -1, a held false gives 0.
  return enabled ? (*enabled ? 1 : 0) : -1;
}

bool CMetadataPage::Apply() {
  // Both results are taken before they are tested, so a failed first save does not prevent the
  // second. If the fields are saved but the keywords are not, modified_ stays set and the next
  // Apply writes both again.
  const bool fields = model_.SaveFields(profile_);
  const bool keywords = model_.SaveFitsKeywords(profile_);
  if (fields && keywords) modified_ = false;
  return fields && keywords;
}

void CMetadataPage::FillList() {
  // Rows refer to keywords by their place, so this must run after a keyword is added or removed.
  // The item count is set after rows_, since the list uses it to decide which rows to ask for.
  rows_ = MetadataPageRows(model_);
  list_->SetItemCount(static_cast<long>(rows_.size()));
  list_->Refresh();
}

void CMetadataPage::SizeColumns() {
  const std::vector<int> widths =
      MetadataColumnWidths(model_.Astronomy(), list_->GetClientSize().x, ui::ScaleX(3));
  for (std::size_t i = 0; i < widths.size(); ++i) list_->SetColumnWidth(static_cast<int>(i), widths[i]);
}

void CMetadataPage::RefreshRow(long item) {
  if (item >= 0 && item < list_->GetItemCount()) list_->RefreshItem(item);
}

std::optional<MetadataColumn> CMetadataPage::ColumnAt(long item, const wxPoint& areaPoint) const {
  wxRect row;  // in the list's coordinates
  if (!list_->GetItemRect(item, row)) return std::nullopt;
  // Mouse points are relative to the item area, while row and column positions are relative to the
  // list, so the point is converted by way of screen coordinates.
  const wxPoint p = list_->ScreenToClient(list_->ItemArea()->ClientToScreen(areaPoint));
  int x = row.x;  // the first column's left edge, scrolled
  // Adds up the widths from the row's left edge, which is negative when scrolled sideways. With
  // row.x = -40 and widths 60 and 200, the columns cover -40 to 19 and 20 to 219, so p.x = 30
  // falls in the second. List column indices must match those of columns_.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const int w = list_->GetColumnWidth(static_cast<int>(i));
    if (p.x >= x && p.x < x + w) return columns_[i].column;
    x += w;
  }
  return std::nullopt;
}

void CMetadataPage::OnItemAreaDown(wxMouseEvent& event) {
  event.Skip();  // the list still selects
  int flags = 0;
  const long item = list_->HitTest(event.GetPosition(), flags);
  if (item < 0) return;
  OnListClick(item, ColumnAt(item, event.GetPosition()));
}

void CMetadataPage::OnListClick(long item, std::optional<MetadataColumn> column) {
  // An empty column never equals Enable, so a click beside the columns ends here too.
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size() || column != MetadataColumn::Enable) return;
  if (!ToggleRowEnabled(model_, rows_[static_cast<std::size_t>(item)])) return;
  RefreshRow(item);
  modified_ = true;
}

void CMetadataPage::OnListDblClick(long item, std::optional<MetadataColumn> column) {
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return;
  // A copy rather than a reference, because FillList replaces the contents of rows_.
  const MetadataRow row = rows_[static_cast<std::size_t>(item)];
  // Tested before the column, so a double click in any cell of the add row opens the add dialog.
  if (row.kind == MetadataRow::Kind::Add) {
    if (!model_.Astronomy()) return;
    const auto entry = runner_->Add(this, model_);
    // A keyword equal to a field's FITS keyword is dropped without a word.
    if (!entry || !model_.AddFitsKeyword(entry->keyword, entry->value, entry->type, true)) return;
    modified_ = true;
    FillList();
    list_->EnsureVisible(list_->GetItemCount() - 1);
    return;
  }
  if (column == MetadataColumn::Enable) return;  // the click has switched it
  if (row.kind == MetadataRow::Kind::Field) {
    const MetadataField& f = model_.FindField(row.key);
    // A null key means the model has no such field. Both cases must stop here: SetValue would
    // leave the field alone, yet the end of this method would still mark the page modified.
    if (!f.key || f.IsAutomatic()) return;
    const auto value = runner_->Edit(this, f.value, f.type, f.minimum, f.maximum);
    if (!value) return;
    model_.SetValue(MetadataTarget::Field(row.key), &*value);
  } else {
    // Keyword numbers start at 1, so 0 is no keyword and number 3 is read from index 2.
    if (row.keywordNumber == 0 || row.keywordNumber > model_.Keywords().size()) return;
    const UserFitsKeyword& k = model_.Keywords()[row.keywordNumber - 1];
    // Keywords have a type but no range, hence the two null limits.
    const auto value = runner_->Edit(this, k.value, k.type, nullptr, nullptr);
    if (!value) return;
    model_.SetValue(MetadataTarget::Keyword(row.keywordNumber), &*value);
  }
  RefreshRow(item);
  modified_ = true;
}

void CMetadataPage::OnListKeyDown(int keyCode) {
  if (!model_.Astronomy() || keyCode != WXK_DELETE || list_->GetSelectedItemCount() != 1) return;
  const long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (item < 0 || static_cast<std::size_t>(item) >= rows_.size()) return;
  const MetadataRow row = rows_[static_cast<std::size_t>(item)];
  if (row.kind != MetadataRow::Kind::Keyword) return;
  if (ui::ShowMessageBox(this, Text("ids_deleteitem"), wxYES_NO | wxICON_QUESTION) != wxYES) return;
  if (!DeleteKeywordRow(model_, row)) return;
  FillList();
  // The following row has moved up to this index. Clearing its selection keeps a second Delete
  // from being aimed at it.
  list_->SetItemState(item, 0, wxLIST_STATE_SELECTED);
  // Keeps the row above the deleted one in view; for row 0 the index is held at 0 instead of
  // becoming -1.
  list_->EnsureVisible(std::max(0L, item - 1));
  modified_ = true;
}

// An activation, for example by Enter, names no column. The empty column passes the Enable test,
// so the row's value is edited or the add dialog opens.
void CMetadataPage::OnActivated(wxListEvent& event) { OnListDblClick(event.GetIndex(), std::nullopt); }

void CMetadataPage::OnKeyDown(wxListEvent& event) {
  OnListKeyDown(event.GetKeyCode());
  event.Skip();
}

void CMetadataPage::OnSize(wxSizeEvent& event) {
  event.Skip();
  // The sizer gives the children their new sizes only after this handler has returned. Deferring
  // the work lets SizeColumns read the list's new width.
  CallAfter([this] {
    SizeColumns();
    const wxString text = Text(model_.Astronomy() ? "ids_metadescascom" : "ids_metadescmicro");
    // Wrap puts line breaks into the label itself, so the plain text must be restored first, or a
    // widened page would keep the old breaks.
    if (description_->GetLabel() != text) description_->SetLabel(text);  // unwrapped again
    // Takes off the left and right borders the sizer gives the description. The minimum of 1
    // matters on a very narrow page, because a negative width tells Wrap not to wrap at all.
    description_->Wrap(std::max(1, GetClientSize().x - 2 * ui::ScaleX(6)));
    // The wrapped text may have a new height, so the space is shared out again between it and the
    // list.
    Layout();
  });
}

}  // namespace lumavist::capture
