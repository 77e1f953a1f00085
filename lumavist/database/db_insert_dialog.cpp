#include "database/db_insert_dialog.h"

#include <cerrno>
#include <cstdlib>

#include <wx/button.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::database {
namespace {

constexpr char kTimestampFormat[] = "%Y-%m-%d %H:%M:%S";
constexpr char kDateFormat[] = "%Y-%m-%d";

// The whole text as a number; leading white space is allowed, anything left over is not.
bool WholeDouble(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}
bool WholeInteger(const std::string& text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && errno != ERANGE;
}

// "%u and %u" of the translation filled with signed bounds.
wxString FillBounds(wxString text, long long low, long long high) {
  text.Replace("%u", std::to_string(low), false);
  text.Replace("%u", std::to_string(high), false);
  return text;
}

}  // namespace

DbValueCheck CheckColumnValue(DbColumnKind kind, const wxString& text) {
  DbValueCheck r;
  const std::string t = text.utf8_string();
  switch (kind) {
    case DbColumnKind::Decimal:
    case DbColumnKind::Float:
      if (t.empty()) {
        r.value = "0.0";
      } else if (!WholeDouble(t)) {
        r.errorKey = "ids_inputv";
        return r;
      } else {
        r.value = t;
      }
      break;
    case DbColumnKind::SmallInt:
    case DbColumnKind::Int32:
    case DbColumnKind::BigInt: {
      long long v = 0;
      if (t.empty()) {
        r.value = "0";
        break;
      }
      if (!WholeInteger(t, v)) {
        r.errorKey = "ids_integerinvalid";
        return r;
      }
      if (kind == DbColumnKind::SmallInt) r.low = -32768, r.high = 32767;
      if (kind == DbColumnKind::Int32) r.low = -2147483648LL, r.high = 2147483647LL;
      if (kind != DbColumnKind::BigInt && (v < r.low || v > r.high)) {
        r.errorKey = "ids_intminmax";
        return r;
      }
      r.value = t;
      break;
    }
    case DbColumnKind::Bool: r.value = text == "1" || text.IsSameAs("true", false) ? "1" : "0"; break;
    case DbColumnKind::Date:
    case DbColumnKind::Timestamp: {
      wxDateTime when;
      wxString::const_iterator end;
      const char* format = kind == DbColumnKind::Date ? kDateFormat : kTimestampFormat;
      if (!when.ParseFormat(text, format, &end) || end != text.end()) {
        r.errorKey = "ids_inputv";
        return r;
      }
      r.value = when.Format(format).utf8_string();
      break;
    }
    case DbColumnKind::Text: r.value = t; break;
  }
  r.ok = true;
  return r;
}

DbInsertDialog::DbInsertDialog(wxWindow* parent, std::vector<DbColumn> columns, const wxDateTime& now)
    : wxDialog(parent, wxID_ANY, "Insert into database", wxDefaultPosition, wxSize(420, 320),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      columns_(std::move(columns)) {
  grid_ = new wxPropertyGrid(this, 1548, wxDefaultPosition, wxSize(400, 240), wxPG_DEFAULT_STYLE);
  grid_->SetBoolChoices(ui::UiText("ids_true"), ui::UiText("ids_false"));
  wxDateTime start = now;
  start.SetMillisecond(0);
  for (const DbColumn& c : columns_) {
    const wxString name = wxString::FromUTF8(c.name);
    wxPGProperty* p = nullptr;
    switch (c.kind) {
      case DbColumnKind::Bool: p = new wxBoolProperty(name, wxPG_LABEL, true); break;
      case DbColumnKind::Date: p = new wxStringProperty(name, wxPG_LABEL, start.Format(kDateFormat)); break;
      case DbColumnKind::Timestamp: p = new wxStringProperty(name, wxPG_LABEL, start.Format(kTimestampFormat)); break;
      default: p = new wxStringProperty(name, wxPG_LABEL, wxString()); break;
    }
    grid_->Append(p);
  }
  // The name column takes 30% of the grid.
  grid_->SetSplitterPosition(grid_->GetClientSize().x * 30 / 100);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid_, 1, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 8);
  SetSizer(top);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { grid_->SetSplitterPosition(grid_->GetClientSize().x * 30 / 100); });
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (TakeValues()) EndModal(wxID_OK);
  }, wxID_OK);
}

bool DbInsertDialog::TakeValues() {
  grid_->CommitChangesFromEditor();
  std::vector<std::string> values;
  unsigned index = 0;
  for (wxPropertyGridIterator it = grid_->GetIterator(); !it.AtEnd(); ++it, ++index) {
    wxPGProperty* p = *it;
    const DbColumn& c = columns_[index];
    const wxString text = c.kind == DbColumnKind::Bool ? wxString(p->GetValue().GetBool() ? "1" : "0")
                                                      : p->GetValueAsString();
    const DbValueCheck check = CheckColumnValue(c.kind, text);
    if (!check.ok) {
      grid_->SelectProperty(p, false);
      wxString message = ui::UiText(check.errorKey);
      if (check.errorKey == std::string("ids_intminmax")) message = FillBounds(message, check.low, check.high);
      ui::ShowMessageBox(this, message, wxOK | wxICON_EXCLAMATION);
      return false;
    }
    values.push_back(check.value);
  }
  values_ = std::move(values);
  return true;
}

}  // namespace lumavist::database
