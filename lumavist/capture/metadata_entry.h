// The checks of the metadata page's two dialogs and the rows the page lists: what the
// edit dialog accepts for a field or keyword value, what the add dialog accepts for a
// new FITS keyword, and the rows of each edition. The windows show the message keys.
#pragma once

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

}  // namespace lumavist::capture
