/*
 * Asks for the values of a new record in a property grid and turns them into the text the record
 * stores. The constructor appends one property per entry of columns_, and TakeValues walks the
 * grid in the same order, so position alone ties a property to its column. CheckColumnValue judges
 * a single value and knows nothing of the dialog. values_ and the remembered entries change after
 * the last column has passed, so a refused OK leaves both as they were.
 */
#include "database/db_insert_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include <wx/button.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

#include "platform/regular_file.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::database {
namespace {

// These two formats write the starting text of a date property and parse it again on OK, so both
// uses have to change together.
constexpr char kTimestampFormat[] = "%Y-%m-%d %H:%M:%S";
constexpr char kDateFormat[] = "%Y-%m-%d";

// The whole text as a number; leading white space is allowed, anything left over is not.
bool WholeDouble(const std::string& text) {
  // strtod leaves `end` at the first character it cannot use: "1.5x" stops at the x and is
  // refused, and text without a number leaves `end` at the start.
  char* end = nullptr;
  errno = 0;
  std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}
// Reads a whole decimal number into `value`. "12a" is refused for what is left over, and
// 9223372036854775808 for ERANGE, where strtoll would otherwise hand back its largest value as if
// it had been typed.
bool WholeInteger(const std::string& text, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && errno != ERANGE;
}

// "%u and %u" of the translation filled with signed bounds.
wxString FillBounds(wxString text, long long low, long long high) {
  // `false` replaces the first match alone, so the low bound uses up the first "%u" and the high
  // bound finds the second: -32768 and 32767 give "-32768 and 32767".
  text.Replace("%u", std::to_string(low), false);
  text.Replace("%u", std::to_string(high), false);
  return text;
}

}  // namespace

// A refusal returns at once with `ok` still false and errorKey set; a case that breaks out of the
// switch reaches the end and becomes ok. A new kind has to follow the same pattern.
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
        // The typed text is kept, not the parsed number, so "1.50" stays "1.50".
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
      // BigInt sets no bounds because WholeInteger has already refused what 64 bits cannot hold.
      // 40000 passes as Int32, but as SmallInt it is refused with -32768 and 32767 for the
      // message.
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
      // ParseFormat may succeed on the front part of the text; comparing `end` refuses a date with
      // something typed after it.
      if (!when.ParseFormat(text, format, &end) || end != text.end()) {
        r.errorKey = "ids_inputv";
        return r;
      }
      // Written anew from the parsed date, so the stored text has one form however it was typed.
      r.value = when.Format(format).utf8_string();
      break;
    }
    case DbColumnKind::Text:
    case DbColumnKind::File: r.value = t; break;
  }
  r.ok = true;
  return r;
}

// Date, time and file columns get empty text here, as the constructor fills their properties
// itself.
wxString InitialColumnText(const DbColumn& column, const wxString& remembered) {
  const bool remember = column.defaultValue == "~";
  if (column.kind == DbColumnKind::Bool) {
    const wxString value = remember ? remembered : wxString::FromUTF8(column.defaultValue);
    // Anything but "0" starts as true, an empty default or a value not yet remembered included.
    return value == "0" ? "0" : "1";
  }
  if (column.kind == DbColumnKind::File || column.kind == DbColumnKind::Date || column.kind == DbColumnKind::Timestamp)
    return wxString();
  wxString text = remember ? remembered : wxString::FromUTF8(column.defaultValue);
  // With the values red and green, a remembered "blue" becomes "red" if the list is enumerated; in
  // an open list it stays.
  if (TakesValueList(column.kind) && column.enumerated) {
    const std::vector<std::string> values = SplitValueList(column.valueList);
    if (!values.empty() && std::find(values.begin(), values.end(), text.utf8_string()) == values.end())
      text = wxString::FromUTF8(values.front());
  }
  return text;
}

DbInsertDialog::DbInsertDialog(wxWindow* parent, std::vector<DbColumn> columns, const wxDateTime& now,
                               const settings::Profile* profile)
    : wxDialog(parent, wxID_ANY, "Insert into database", wxDefaultPosition, wxSize(420, 320),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      columns_(std::move(columns)),
      profile_(profile) {
  grid_ = new wxPropertyGrid(this, 1548, wxDefaultPosition, wxSize(400, 240), wxPG_DEFAULT_STYLE);
  grid_->SetBoolChoices(ui::UiText("ids_true"), ui::UiText("ids_false"));
  wxDateTime start = now;
  start.SetMillisecond(0);
  for (const DbColumn& c : columns_) {
    const wxString name = wxString::FromUTF8(c.name);
    const wxString label = c.label.empty() ? name : wxString::FromUTF8(c.label);
    // Read under the column's name, the key TakeValues writes it to; without a profile the start
    // is empty.
    const wxString remembered =
        profile_ && c.defaultValue == "~" ? profile_->GetString("DbDef", name) : wxString();
    const wxString initial = InitialColumnText(c, remembered);
    const std::vector<std::string> listed = TakesValueList(c.kind) ? SplitValueList(c.valueList) : std::vector<std::string>();
    wxPGProperty* p = nullptr;
    if (!listed.empty()) {
      wxArrayString choices;
      for (const std::string& v : listed) choices.Add(wxString::FromUTF8(v));
      if (c.enumerated) {
        // Index gives -1 for a text that is not in the list, which max turns into the first
        // choice.
        p = new wxEnumProperty(label, name, choices, wxArrayInt(), std::max(choices.Index(initial), 0));
      } else {
        p = new wxEditEnumProperty(label, name, choices, wxArrayInt(), initial);
      }
    } else {
      switch (c.kind) {
        case DbColumnKind::Bool: p = new wxBoolProperty(label, name, initial == "1"); break;
        case DbColumnKind::Date: p = new wxStringProperty(label, name, start.Format(kDateFormat)); break;
        case DbColumnKind::Timestamp: p = new wxStringProperty(label, name, start.Format(kTimestampFormat)); break;
        case DbColumnKind::File:
          p = new wxFileProperty(label, name, wxString());
          p->SetAttribute(wxPG_FILE_SHOW_FULL_PATH, true);
          break;
        default: p = new wxStringProperty(label, name, initial); break;
      }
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
  // The new width of the grid is known once the skipped event has laid out the dialog, so the
  // splitter is set afterwards through CallAfter.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { grid_->SetSplitterPosition(grid_->GetClientSize().x * 30 / 100); });
  });
  // The event is not skipped, so the default OK handling cannot close the dialog past a failed
  // check.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (TakeValues()) EndModal(wxID_OK);
  }, wxID_OK);
}

bool DbInsertDialog::TakeValues() {
  // Text still in the open cell editor is not yet in its property; without this the last edit
  // would be missed.
  grid_->CommitChangesFromEditor();
  std::vector<std::string> values;
  unsigned index = 0;
  for (wxPropertyGridIterator it = grid_->GetIterator(); !it.AtEnd(); ++it, ++index) {
    wxPGProperty* p = *it;
    const DbColumn& c = columns_[index];
    // A boolean is read as a value because its shown text is the translated word from
    // SetBoolChoices, which CheckColumnValue would not recognise.
    const wxString text = c.kind == DbColumnKind::Bool   ? wxString(p->GetValue().GetBool() ? "1" : "0")
                          : c.kind == DbColumnKind::File ? p->GetValue().GetString()  // the whole path
                                                         : p->GetValueAsString();
    if (c.kind == DbColumnKind::File && !text.empty()) {
      // The file must open, and have bytes, before the record is made of it.
      int error = 0;
      const platform::UniqueStream in(platform::OpenRegularFileStream(text.utf8_string(), error));
      if (!in) {
        grid_->SelectProperty(p, false);
        ui::ShowMessageBox(this, text + "\n" + wxString::FromUTF8(platform::RegularFileErrorText(error)),
                           wxOK | wxICON_EXCLAMATION);
        return false;
      }
      if (std::fgetc(in.get()) == EOF) {
        grid_->SelectProperty(p, false);
        return false;
      }
    }
    const DbValueCheck check = CheckColumnValue(c.kind, text);
    if (!check.ok) {
      grid_->SelectProperty(p, false);
      wxString message = ui::UiText(check.errorKey);
      // The key is compared as a std::string, since == on two char pointers would compare
      // addresses.
      if (check.errorKey == std::string("ids_intminmax")) message = FillBounds(message, check.low, check.high);
      ui::ShowMessageBox(this, message, wxOK | wxICON_EXCLAMATION);
      return false;
    }
    values.push_back(check.value);
  }
  // Remembered for the next insert: every column whose default is "~", dates excepted.
  if (profile_) {
    for (std::size_t i = 0; i < columns_.size() && i < values.size(); ++i) {
      const DbColumn& c = columns_[i];
      if (c.defaultValue != "~" || c.kind == DbColumnKind::Date || c.kind == DbColumnKind::Timestamp) continue;
      // The checked form is remembered, so a number left empty comes back as "0" or "0.0" next
      // time.
      profile_->WriteString("DbDef", wxString::FromUTF8(c.name), wxString::FromUTF8(values[i]));
    }
  }
  values_ = std::move(values);
  return true;
}

}  // namespace lumavist::database
