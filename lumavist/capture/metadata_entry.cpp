/*
 * Checks what the user types for metadata values and new keywords, and turns the model into the
 * rows, columns and enable flags of the metadata page. The checks change nothing and answer with
 * text keys, an empty one meaning accepted. Rows carry only a field key or a 1-based keyword
 * number, so an operation on a row looks it up in the model again and refuses one that finds
 * nothing.
 */
#include "capture/metadata_entry.h"

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace lumavist::capture {
namespace {

// The whole text is a decimal number (C locale).
bool ParseReal(const wxString& text, double& out) {
  return text.ToCDouble(&out) && std::isfinite(out);
}

bool ParseInteger(const wxString& text, long long& out) {
  const std::string s(text.utf8_str());
  // strtoll skips leading blanks by itself, so they are refused first; the end test then refuses
  // trailing text such as "12x", and errno a number too large for the type.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

bool IsAsciiAlnum(wxUniChar c) {
  const auto v = c.GetValue();
  return (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
}

}  // namespace

const char* CheckMetadataEntry(const wxString& text, const char* type, const char* minimum, const char* maximum) {
  // An empty text is accepted for any type, so a value can be cleared.
  if (text.empty() || !type) return "";
  const std::string_view t(type);
  if (t == "latitude" || t == "longitude" || t == "real") {
    double v = 0;
    const bool ok = t == "real" ? ParseReal(text, v) : ParseLatLong(text, v, t == "latitude");
    if (!ok) return "ids_inputv";
    // The limits themselves are accepted: with a maximum of 90, "90" passes and "90.5" does not.
    if (minimum && v < std::strtod(minimum, nullptr)) return "ids_outofrange";
    if (maximum && v > std::strtod(maximum, nullptr)) return "ids_outofrange";
    return "";
  }
  if (t == "int") {
    long long v = 0;
    if (!ParseInteger(text, v)) return "ids_inputv";
    if (minimum && v < std::strtoll(minimum, nullptr, 10)) return "ids_outofrange";
    if (maximum && v > std::strtoll(maximum, nullptr, 10)) return "ids_outofrange";
  }
  return "";
}

FitsKeywordCheck CheckFitsKeywordEntry(const MetadataModel& model, const wxString& keyword, int typeIndex,
                                       const wxString& value) {
  FitsKeywordCheck check;
  bool shaped = !keyword.empty() && keyword.length() <= 8;
  for (const wxUniChar c : keyword) shaped = shaped && IsAsciiAlnum(c);
  if (!shaped) {
    check.message = "ids_inputv";
    check.focus = FitsKeywordCheck::Focus::Keyword;
    return check;
  }
  // The comparison is case-sensitive, so "Seeing" and "SEEING" count as two keywords.
  for (const UserFitsKeyword& k : model.Keywords()) {
    if (k.keyword == keyword) {
      check.message = "ids_fitssame";
      check.focus = FitsKeywordCheck::Focus::Keyword;
      return check;
    }
  }
  check.type = typeIndex == 1 ? "real" : typeIndex == 2 ? "int" : "str";
  // The value is checked for form only, as a user keyword has no limits.
  if (!value.empty() && *CheckMetadataEntry(value, check.type, nullptr, nullptr) != '\0') {
    check.message = "ids_inputv";
    check.focus = FitsKeywordCheck::Focus::Value;
  }
  return check;
}

std::vector<MetadataRow> MetadataPageRows(const MetadataModel& model) {
  std::vector<MetadataRow> rows;
  for (const MetadataField& f : model.Fields()) {
    if (model.InEdition(f)) rows.push_back({MetadataRow::Kind::Field, f.key, 0});
  }
  // Keyword rows follow their order in the model, numbered from 1, and the add row stays last.
  if (model.Astronomy()) {
    for (std::size_t i = 0; i < model.Keywords().size(); ++i) rows.push_back({MetadataRow::Kind::Keyword, {}, i + 1});
    rows.push_back({MetadataRow::Kind::Add, {}, 0});
  }
  return rows;
}

wxString FieldValueText(const MetadataField& field, const wxString& autoText) {
  return field.IsAutomatic() ? "[" + autoText + "]" : field.value;
}

bool DeleteKeywordRow(MetadataModel& model, const MetadataRow& row) {
  if (!model.Astronomy() || row.kind != MetadataRow::Kind::Keyword) return false;
  if (row.keywordNumber == 0 || row.keywordNumber > model.Keywords().size()) return false;
  // Erasing moves later keywords down by one, so rows listed before are stale and the list must be
  // built again.
  model.Keywords().erase(model.Keywords().begin() + static_cast<std::ptrdiff_t>(row.keywordNumber - 1));
  return true;
}

std::vector<MetadataColumnSpec> MetadataColumns(bool astronomy) {
  using C = MetadataColumn;
  if (astronomy) {
    // The percentages add up to 175 here and 170 below, so the columns together are wider than the
    // page.
    return {{C::Fits, "ids_fits", 15, false}, {C::Exif, "ids_exif", 20, false}, {C::Enable, "ids_en", 10, true},
            {C::Value, "ids_value", 50, false}, {C::Description, "ids_desc", 80, false}};
  }
  return {{C::Exif, "ids_exif", 20, false}, {C::Enable, "ids_en", 10, true}, {C::Value, "ids_value", 60, false},
          {C::Description, "ids_desc", 80, false}};
}

std::vector<int> MetadataColumnWidths(bool astronomy, int clientWidth, int margin) {
  const int usable = std::max(0, clientWidth - 2 * margin);
  std::vector<int> widths;
  // Integer division rounds down: with a client width of 820 and a margin of 10, 800 is usable and
  // the 15 % column gets 120.
  for (const MetadataColumnSpec& c : MetadataColumns(astronomy)) widths.push_back(usable * c.percent / 100);
  return widths;
}

std::optional<bool> RowEnabled(const MetadataModel& model, const MetadataRow& row) {
  if (row.kind == MetadataRow::Kind::Field) {
    const MetadataField& f = model.FindField(row.key);
    // An unknown key yields the blank field, whose null key tells it from a real one.
    if (!f.key) return std::nullopt;
    return f.enabled;
  }
  if (row.kind == MetadataRow::Kind::Keyword && row.keywordNumber >= 1 && row.keywordNumber <= model.Keywords().size()) {
    return model.Keywords()[row.keywordNumber - 1].enabled;
  }
  return std::nullopt;
}

bool ToggleRowEnabled(MetadataModel& model, const MetadataRow& row) {
  if (row.kind == MetadataRow::Kind::Field) {
    MetadataField* f = model.FindFieldForEdit(row.key);
    if (!f) return false;
    f->enabled = !f->enabled;
    return true;
  }
  if (row.kind == MetadataRow::Kind::Keyword && row.keywordNumber >= 1 && row.keywordNumber <= model.Keywords().size()) {
    UserFitsKeyword& k = model.Keywords()[row.keywordNumber - 1];
    k.enabled = !k.enabled;
    return true;
  }
  return false;
}

}  // namespace lumavist::capture
