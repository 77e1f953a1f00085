/*
 * Edits the list of values offered for a column. DefineColumnValues splits the stored list into a
 * local vector, runs a DbValueDialog over it and joins it back after OK; adding a value opens a
 * DbValueNameDialog, whose OK passes the text through CheckListValue. Both dialogs hold a
 * reference to the caller's vector, so it must outlive them. In DbValueDialog the list box and the
 * vector run in parallel: one index means the same value in both, and a change to one must be made
 * to the other.
 */
#include "database/db_column_lists.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "database/db_sql.h"
#include "database/image_database.h"
#include "ui/message_box.h"

namespace lumavist::database {
namespace {

std::string Trimmed(const std::string& text) {
  // The cast matters for UTF-8: bytes above 0x7F are negative where char is signed, and isspace is
  // undefined for those.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The first `count` characters of UTF-8 text (a character is never split).
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so a cut falls just before a lead byte. With
    // count 2, "aéb" is cut at byte 3 and gives "aé", three bytes long.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) return text.substr(0, i);
  }
  return text;
}

bool IsIntegerKind(DbColumnKind kind) {
  return kind == DbColumnKind::SmallInt || kind == DbColumnKind::Int32 || kind == DbColumnKind::BigInt;
}

}  // namespace

std::optional<std::string> CheckListValue(DbColumnKind kind, const std::string& typed,
                                          const std::vector<std::string>& values, std::string& error) {
  // Trimmed before the cut, so blanks in front do not use up the limit.
  std::string value = FirstCharacters(Trimmed(typed), kDbListValueMax);
  if (value.empty()) {
    error = "Enter a value.";
    return std::nullopt;
  }
  // The stored list writes a ";" inside a value as "$$": a "$$" typed would come back as ";".
  if (value.find("$$") != std::string::npos) {
    error = "A value cannot hold \"$$\".";
    return std::nullopt;
  }
  if (kind != DbColumnKind::Text) {
    std::optional<std::string> checked = CheckedValue(kind, value, error);
    if (!checked) return std::nullopt;
    // "inf" and "nan" read as numbers but no database column keeps them.
    if (!IsIntegerKind(kind) && !std::isfinite(std::strtod(checked->c_str(), nullptr))) {
      error = "\"" + value + "\" is not a number.";
      return std::nullopt;
    }
    value = *checked;
  }
  // Compared last, in the form that will be stored: in an integer column "007" has become "7" by
  // now, and is refused if the list holds "7".
  if (std::find(values.begin(), values.end(), value) != values.end()) {
    error = "The list holds \"" + value + "\" already.";
    return std::nullopt;
  }
  return value;
}

DbValueNameDialog::DbValueNameDialog(wxWindow* parent, DbColumnKind kind, const std::vector<std::string>& values)
    : ui::CNameDlg(wxString(), static_cast<int>(kDbListValueMax) + 1, true, parent), kind_(kind), values_(values) {
  SetTitle("Value");
  // Null when the base dialog has no text control under this id, hence the tests of `edit_`
  // further on.
  edit_ = dynamic_cast<wxTextCtrl*>(FindWindow(ui::kNameEditId));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    // Skip hands the click on to the standard OK handling, which closes the dialog; without it the
    // dialog stays open.
    if (TakeValue()) e.Skip();
  }, wxID_OK);
  // Typing goes into the value at once.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    e.Skip();
    // Put off until the init event has been handled, so the default handling cannot move the focus
    // away afterwards.
    if (edit_) CallAfter([this] { edit_->SetFocus(); });
  });
}

bool DbValueNameDialog::TakeValue() {
  std::string error;
  const std::optional<std::string> value =
      CheckListValue(kind_, edit_ ? edit_->GetValue().utf8_string() : std::string(), values_, error);
  if (!value) {
    if (edit_) edit_->SetFocus();
    ui::ShowMessageBox(this, wxString::FromUTF8(error), wxOK | wxICON_EXCLAMATION, "Value");
    return false;
  }
  value_ = *value;
  return true;
}

DbValueDialog::DbValueDialog(wxWindow* parent, DbColumnKind kind, std::vector<std::string>& values, bool& enumerated)
    : wxDialog(parent, wxID_ANY, "Value"), kind_(kind), values_(values), enumerated_(enumerated) {
  // Created without a sort style: the lines must keep the order of `values_`, because
  // DeleteSelected uses one index for both.
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(220, 160)));
  for (const std::string& v : values_) list_->Append(wxString::FromUTF8(v));
  auto* add = new wxButton(this, wxID_ANY, "Add...");
  auto* remove = new wxButton(this, wxID_ANY, "Delete");
  enumType_ = new wxCheckBox(this, wxID_ANY, "Enum type");
  enumType_->SetValue(enumerated);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(add, 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(remove, 0, wxEXPAND | wxBOTTOM, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(list_, 1, wxEXPAND | wxRIGHT, 6);
  row->Add(buttons, 0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(row, 1, wxEXPAND | wxALL, 10);
  sizer->Add(enumType_, 0, wxLEFT | wxRIGHT, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddValue(); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
  enumType_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateOk(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
    Accept();
    e.Skip();
  }, wxID_OK);
  // Sets OK for the opening state, and has to follow the creation of the buttons, since UpdateOk
  // looks OK up by its id.
  UpdateOk();
}

bool DbValueDialog::AddValue(const ValueRunner& run) {
  DbValueNameDialog dialog(this, kind_, values_);
  // A runner can answer wxID_OK without TakeValue having accepted anything; the value is then
  // still empty and nothing is added.
  if ((run ? run(dialog) : dialog.ShowModal()) != wxID_OK || dialog.Value().empty()) return false;
  values_.push_back(dialog.Value());
  list_->Append(wxString::FromUTF8(dialog.Value()));
  UpdateOk();
  return true;
}

bool DbValueDialog::DeleteSelected() {
  const int at = list_->GetSelection();
  if (at == wxNOT_FOUND || static_cast<std::size_t>(at) >= values_.size()) return false;
  list_->Delete(static_cast<unsigned>(at));
  values_.erase(values_.begin() + at);
  UpdateOk();
  return true;
}

void DbValueDialog::Accept() { enumerated_ = enumType_->GetValue(); }

void DbValueDialog::UpdateOk() {
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(!(enumType_->GetValue() && values_.empty()));
}

bool DefineColumnValues(wxWindow* parent, DbColumnKind kind, DbColumn& column,
                        const std::function<int(DbValueDialog&)>& run) {
  if (!TakesValueList(kind)) return false;
  // Local copies, because the dialog changes the vector at once on Add and Delete; on Cancel they
  // are dropped and `column` is untouched.
  std::vector<std::string> values = SplitValueList(column.valueList);
  bool enumerated = column.enumerated;
  DbValueDialog dialog(parent, kind, values, enumerated);
  if ((run ? run(dialog) : dialog.ShowModal()) != wxID_OK) return false;
  column.valueList = JoinValueList(values);
  column.enumerated = enumerated;
  return true;
}

}  // namespace lumavist::database
