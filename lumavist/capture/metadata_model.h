// The metadata fields a picture can carry: the fixed 61-row vocabulary, which fields are
// enabled, the user's texts for those not filled at capture, and the user's own FITS
// keywords; kept in the profile section "Metadata" as the values "save" and "save2".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::capture {

// The value of a field filled at capture, which the user cannot edit.
inline constexpr wchar_t kAutomaticValue = L'\x01';

struct MetadataField {
  const char* key = nullptr;      // null for the blank field
  const char* type = nullptr;     // null (free text), "real", "latitude" or "longitude"
  const char* minimum = nullptr;  // "-90", "-180"
  const char* maximum = nullptr;  // "90", "180"
  wxString exifName;
  wxString fitsKeyword;
  wxString textKey;
  bool enabled = false;
  bool microscope = false;  // exists in the microscope edition (every field does in astronomy)
  wxString value;           // kAutomaticValue alone for automatic fields

  bool IsAutomatic() const { return value.length() == 1 && value[0] == kAutomaticValue; }
};

struct UserFitsKeyword {
  bool enabled = true;
  const char* type = "str";  // "str", "real" or "int"
  wxString keyword;          // 1 to 8 letters or digits (the dialog checks)
  wxString value;
};

// Addresses a value to set: a keyword by its 1-based place, or a field by key.
struct MetadataTarget {
  enum class Kind { None, Keyword, Field } kind = Kind::None;
  std::size_t keywordNumber = 0;  // 1-based
  std::string_view fieldKey;
  static MetadataTarget Keyword(std::size_t number) { return {Kind::Keyword, number, {}}; }
  static MetadataTarget Field(std::string_view key) { return {Kind::Field, 0, key}; }
};

// One row of the built-in vocabulary.
struct VocabularyRow {
  const char* key;
  const char* exifName;     // "" when none
  const char* fitsKeyword;  // "" when none
  const char* textKey;      // "" when none
  bool automatic;
  bool microscope;
  bool enabled;  // microscope edition default; every field starts enabled in astronomy
  const char* type;
  const char* minimum;
  const char* maximum;
};
inline constexpr std::size_t kVocabularySize = 61;
const VocabularyRow (&Vocabulary())[kVocabularySize];

// "$" -> "$1", then ";" -> "$2", then "=" -> "$3"; reading undoes it in reverse order.
wxString EscapeMetadataValue(const wxString& value);
wxString UnescapeMetadataValue(const wxString& value);

// Profile binary values hold UTF-16LE text without a terminating zero.
std::vector<std::uint8_t> ToUtf16Bytes(const wxString& text);
// Nullopt when the byte count is odd.
std::optional<wxString> FromUtf16Bytes(const std::vector<std::uint8_t>& bytes);

class MetadataModel {
 public:
  explicit MetadataModel(bool astronomy) : astronomy_(astronomy) {}

  void BuildFields();
  void LoadFields(const settings::Profile& profile);
  void LoadFitsKeywords(const settings::Profile& profile);
  bool SaveFields(const settings::Profile& profile) const;
  bool SaveFitsKeywords(const settings::Profile& profile) const;
  // The texts the two values hold.
  wxString FieldsText() const;
  wxString KeywordsText() const;
  void ParseFieldsText(const wxString& text);
  void ParseKeywordsText(const wxString& text);

  // The field with this key; a blank field (null key, not enabled) when there is none.
  const MetadataField& FindField(std::string_view key) const;
  MetadataField* FindFieldForEdit(std::string_view key);
  // Sets a keyword's or a field's value (a null text empties it); automatic fields and
  // unknown targets are left alone. False when nothing changed hands.
  bool SetValue(const MetadataTarget& target, const wxString* text);
  // Appends a keyword; false, adding nothing, for an empty keyword, one equal to a
  // field's FITS keyword or to a keyword already kept (exact comparison).
  bool AddFitsKeyword(const wxString& keyword, const wxString& value, const char* type, bool enabled);
  // Whether a field exists in this edition.
  bool InEdition(const MetadataField& f) const { return astronomy_ || f.microscope; }

  bool Astronomy() const { return astronomy_; }
  std::vector<MetadataField>& Fields() { return fields_; }
  const std::vector<MetadataField>& Fields() const { return fields_; }
  std::vector<UserFitsKeyword>& Keywords() { return keywords_; }
  const std::vector<UserFitsKeyword>& Keywords() const { return keywords_; }

 private:
  bool astronomy_;
  std::vector<MetadataField> fields_;
  std::vector<UserFitsKeyword> keywords_;
};

// The model of an edition as start-up makes it: the vocabulary, then the stored fields
// and keywords of the profile section "Metadata".
MetadataModel LoadMetadataModel(const settings::Profile& profile, bool astronomy);

// ParseLatLong: true when the text gives an angle in degrees (see the forms in the
// source). ApplyHemisphere: N/n, S/s for a latitude, E/e, W/w for a longitude; S and W
// make a positive value negative; any other letter is false.
bool ParseLatLong(const wxString& text, double& out, bool latitude);
bool ApplyHemisphere(double& value, wchar_t letter, bool latitude);

}  // namespace lumavist::capture
