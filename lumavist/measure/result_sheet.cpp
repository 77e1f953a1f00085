/*
 * Appends rows to a property sheet, so rows of one list stay in the order of the calls. Texts are
 * shortened to the header's unit limits on the way in. The mask is not consulted here: the caller
 * tests it before adding a group.
 */
#include "measure/result_sheet.h"

#include <algorithm>

namespace lumavist::measure {

namespace {
// Copies at most `units` UTF-16 code units, so the row owns its text and the caller's view may end
// after the call.
std::u16string Cut(std::u16string_view s, std::size_t units) { return std::u16string(s.substr(0, std::min(s.size(), units))); }
}  // namespace

void ResultSheet::AddIntRow(std::int32_t type, std::int32_t value) {
  ResultRow row;
  row.type = type;
  row.value = value;
  typedRows.push_back(std::move(row));
}

void ResultSheet::AddIntRangeRow(std::int32_t type, std::int32_t value, std::int32_t minimum, std::int32_t maximum) {
  ResultRow row;
  row.type = type;
  row.value = value;
  row.minimum = minimum;
  // Range rows keep their maximum in the field that pair rows use for their second value, so a
  // reader must go by the row type.
  row.second = maximum;
  typedRows.push_back(std::move(row));
}

void ResultSheet::AddIntPairRow(std::int32_t type, std::int32_t value, std::int32_t second) {
  ResultRow row;
  row.type = type;
  row.value = value;
  row.second = second;
  typedRows.push_back(std::move(row));
}

void ResultSheet::AddStringRow(std::int32_t type, std::u16string_view text) {
  ResultRow row;
  row.type = type;
  row.text = Cut(text, kRowTextUnits);
  typedRows.push_back(std::move(row));
}

void ResultSheet::AddPointRow(std::u16string_view caption, const IPoint& p) {
  pointRows.push_back({Cut(caption, kRowCaptionUnits), p});
}

void ResultSheet::AddTextRow(std::u16string_view caption, std::u16string_view value, std::int32_t type) {
  textRows.push_back({type, nullptr, Cut(caption, kRowCaptionUnits), Cut(value, kRowValueUnits)});
}

void ResultSheet::AddObjectRow(Mobj* object, std::u16string_view caption, std::int32_t type) {
  textRows.push_back({type, object, Cut(caption, kRowCaptionUnits), {}});
}

}  // namespace lumavist::measure
