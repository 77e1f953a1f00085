// The checks of the metadata page's two dialogs and the rows the page lists: what the
// edit dialog accepts for a field or keyword value, what the add dialog accepts for a
// new FITS keyword, and the rows of each edition. The windows show the message keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "capture/metadata_model.h"

namespace lumavist::capture {

// "" when accepted, else the text key of the message: "ids_inputv" (not a value of the
// type) or "ids_outofrange". `type` is null (free text), "latitude", "longitude",
// "real", "int" or "str"; `minimum` and `maximum` may be null.
const char* CheckMetadataEntry(const wxString& text, const char* type, const char* minimum, const char* maximum);

// The add dialog: the keyword (1 to 8 ASCII letters or digits, not a keyword already
// kept), the type from the list position (1 "real", 2 "int", else "str") and the value.
struct FitsKeywordCheck {
  const char* message = "";     // "", "ids_inputv" or "ids_fitssame"
  enum class Focus { None, Keyword, Value } focus = Focus::None;
  const char* type = "str";
};
FitsKeywordCheck CheckFitsKeywordEntry(const MetadataModel& model, const wxString& keyword, int typeIndex,
                                       const wxString& value);

// One row of the page's list.
struct MetadataRow {
  enum class Kind { Field, Keyword, Add } kind = Kind::Field;
  std::string_view key;         // Field
  std::size_t keywordNumber = 0;  // Keyword, 1-based
};
std::vector<MetadataRow> MetadataPageRows(const MetadataModel& model);
// The value column of a field row: the value, or "[<auto text>]" for an automatic field.
wxString FieldValueText(const MetadataField& field, const wxString& autoText);
// Delete on a keyword row (astronomy only): removes it; false for any other row.
bool DeleteKeywordRow(MetadataModel& model, const MetadataRow& row);

// The page's columns: astronomy "ids_fits" 15 %, "ids_exif" 20 %, "ids_en" 10 % (centred),
// "ids_value" 50 %, "ids_desc" 80 %; microscope without the first, "ids_value" 60 %.
enum class MetadataColumn { Fits, Exif, Enable, Value, Description };
struct MetadataColumnSpec {
  MetadataColumn column;
  const char* titleKey;
  int percent;
  bool centred;
};
std::vector<MetadataColumnSpec> MetadataColumns(bool astronomy);
// Column widths: each percentage of the client width less `margin` on each side.
std::vector<int> MetadataColumnWidths(bool astronomy, int clientWidth, int margin);

// The text of one cell; `text` translates a key (empty when it has no text).
template <typename Translate>
wxString MetadataCellText(const MetadataModel& model, const MetadataRow& row, MetadataColumn column,
                          Translate text);
// The enabled flag a row shows in the enable column; nullopt for the add row.
std::optional<bool> RowEnabled(const MetadataModel& model, const MetadataRow& row);
// A click in the enable column of an existing row flips its flag; false for the add row.
bool ToggleRowEnabled(MetadataModel& model, const MetadataRow& row);

template <typename Translate>
wxString MetadataCellText(const MetadataModel& model, const MetadataRow& row, MetadataColumn column,
                          Translate text) {
  const auto trimmed = [](wxString s) { return s.Trim(true); };
  switch (row.kind) {
    case MetadataRow::Kind::Add:
      if (column == MetadataColumn::Fits) return "[" + text("ids_add") + "]";
      if (column == MetadataColumn::Description) return text("ids_fitsadd");
      return {};
    case MetadataRow::Kind::Keyword: {
      if (row.keywordNumber == 0 || row.keywordNumber > model.Keywords().size()) return {};
      const UserFitsKeyword& k = model.Keywords()[row.keywordNumber - 1];
      if (column == MetadataColumn::Fits) return trimmed(k.keyword);
      if (column == MetadataColumn::Value) return k.value;
      return {};
    }
    case MetadataRow::Kind::Field: {
      const MetadataField& f = model.FindField(row.key);
      switch (column) {
        case MetadataColumn::Fits: return trimmed(f.fitsKeyword);
        case MetadataColumn::Exif: return f.exifName;
        case MetadataColumn::Value: return FieldValueText(f, text("ids_auto"));
        case MetadataColumn::Description:
          return f.textKey.empty() ? wxString() : text(std::string_view(f.textKey.utf8_string()));
        case MetadataColumn::Enable: return {};
      }
    }
  }
  return {};
}

}  // namespace lumavist::capture
