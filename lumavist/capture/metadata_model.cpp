/*
 * Builds the list of metadata fields from a fixed table, overlays the user's saved flags, values
 * and extra FITS keywords, and writes them back. Saved state is a text of ";"-ended records with
 * "=" between parts, escaped so that values cannot contain either sign, and stored in the profile
 * as UTF-16 bytes. Fields must be built before anything is loaded, because loading finds fields by
 * key and checks new keywords against them. Parsing skips records it cannot use, so damaged
 * settings fall back on the table's defaults piece by piece. The position parser stands apart and
 * serves both the entry check and the collector.
 */
#include "capture/metadata_model.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>

#include "platform/utf16.h"

namespace lumavist::capture {
namespace {

// The saved text and the collector look a field up by its key, so renaming one loses the user's
// setting for it. Row order becomes the order of the fields, of the saved text and of the page. A
// null type means free text, and only latitude and longitude carry limits. Fewer rows than
// kVocabularySize would leave rows without a key at the end.
constexpr VocabularyRow kVocabulary[kVocabularySize] = {
    {"model", "Model", "INSTRUME", "ids_model", true, true, true, nullptr, nullptr, nullptr},
    {"sn", "SerialNumber", "", "ids_cameraid", true, true, true, nullptr, nullptr, nullptr},
    {"imageid", "ImageUniqueID", "", "ids_imageid", true, true, true, nullptr, nullptr, nullptr},
    {"datetimeorg", "DateTimeOriginal", "DATE-OBS", "ids_fitsdateobs", true, true, true, nullptr, nullptr, nullptr},
    {"datetimedig", "DateTimeDigitized", "DATE", "", true, true, true, nullptr, nullptr, nullptr},
    {"exptime", "ExposureTime", "EXPTIME", "ids_expti", true, true, true, nullptr, nullptr, nullptr},
    {"copyright", "Copyright", "", "ids_copyright", false, true, true, nullptr, nullptr, nullptr},
    {"observer", "Artist", "OBSERVER", "ids_observer", false, true, true, nullptr, nullptr, nullptr},
    {"comment", "UserComment", "COMMENT", "ids_comment", false, true, true, nullptr, nullptr, nullptr},
    {"description", "ImageDescription", "NOTES", "ids_desc", false, true, true, nullptr, nullptr, nullptr},
    {"latitude", "Latitude", "LATITUDE", "ids_latitude", false, true, true, "latitude", "-90", "90"},
    {"longitude", "Longitude", "LONGITUD", "ids_longitude", false, true, true, "longitude", "-180", "180"},
    {"timestamp", "Timestamp", "TIMESTAM", "ids_timestamp", true, true, false, nullptr, nullptr, nullptr},
    {"creator", "", "CREATOR", "ids_fitscreator", true, false, true, nullptr, nullptr, nullptr},
    {"program", "", "PROGRAM", "ids_fitscreator", true, false, true, nullptr, nullptr, nullptr},
    {"swcreate", "", "SWCREATE", "ids_fitsswcreate", true, false, true, nullptr, nullptr, nullptr},
    {"imagetype", "", "IMAGETYP", "ids_fitsimagetype", true, false, true, nullptr, nullptr, nullptr},
    {"sitelat", "", "SITELAT", "ids_latitude", false, false, true, nullptr, nullptr, nullptr},
    {"sitelong", "", "SITELONG", "ids_longitude", false, false, true, nullptr, nullptr, nullptr},
    {"telescope", "", "TELESCOP", "ids_telescope", false, false, true, nullptr, nullptr, nullptr},
    {"exposure", "", "EXPOSURE", "ids_fitsexptime", true, false, true, nullptr, nullptr, nullptr},
    {"gain", "", "GAIN", "ids_gain", true, false, true, nullptr, nullptr, nullptr},
    {"title", "", "TITLE", "ids_title", false, false, true, nullptr, nullptr, nullptr},
    {"focal", "", "FOCALLEN", "ids_fitsfocal", false, false, true, "real", nullptr, nullptr},
    {"ccdtemp", "", "CCD-TEMP", "ids_fitsccdtemp", true, false, true, nullptr, nullptr, nullptr},
    {"settemp", "", "SET-TEMP", "ids_fitssettemp", true, false, true, nullptr, nullptr, nullptr},
    {"object", "", "OBJECT", "ids_fitsobject", true, false, true, nullptr, nullptr, nullptr},
    {"xpixsz", "", "XPIXSZ", "ids_fitsxpixsz", true, false, true, nullptr, nullptr, nullptr},
    {"ypixsz", "", "YPIXSZ", "ids_fitsypixsz", true, false, true, nullptr, nullptr, nullptr},
    {"xbinning", "", "XBINNING", "ids_fitsxbinning", true, false, true, nullptr, nullptr, nullptr},
    {"ybinning", "", "YBINNING", "ids_fitsybinning", true, false, true, nullptr, nullptr, nullptr},
    {"aptdia", "", "APTDIA", "ids_fitsaptdia", false, false, true, "real", nullptr, nullptr},
    {"filter", "", "FILTER", "ids_fitsfilter", false, false, true, nullptr, nullptr, nullptr},
    {"airmass", "", "AIRMASS", "ids_fitsairmass", false, false, true, "real", nullptr, nullptr},
    {"aptarea", "", "APTAREA", "ids_fitsaptarea", false, false, true, "real", nullptr, nullptr},
    {"centaz", "", "CENTAZ", "ids_fitscentaz", false, false, true, "real", nullptr, nullptr},
    {"centalt", "", "CENTALT", "ids_fitscentalt", false, false, true, "real", nullptr, nullptr},
    {"rotatang", "", "ROTATANG", "ids_fitsrotatang", false, false, true, "real", nullptr, nullptr},
    {"author", "", "AUTHOR", "ids_author", false, false, true, nullptr, nullptr, nullptr},
    {"origin", "", "ORIGIN", "ids_fitsorg", false, false, true, nullptr, nullptr, nullptr},
    {"dec", "", "DEC", "ids_fitsdec", false, false, true, "real", nullptr, nullptr},
    {"decnom", "", "DEC_NOM", "ids_fitsdecnom", false, false, true, "real", nullptr, nullptr},
    {"decobj", "", "DEC_OBJ", "ids_fitsdecobj", false, false, true, nullptr, nullptr, nullptr},
    {"decpnt", "", "DEC_PNT", "ids_fitsdecpnt", false, false, true, "real", nullptr, nullptr},
    {"decscx", "", "DEC_SCX", "ids_fitsdecscx", false, false, true, "real", nullptr, nullptr},
    {"decscy", "", "DEC_SCY", "ids_fitsdecscy", false, false, true, "real", nullptr, nullptr},
    {"decscz", "", "DEC_SCZ", "ids_fitsdecscz", false, false, true, "real", nullptr, nullptr},
    {"rascx", "", "RA_SCX", "ids_fitsrascx", false, false, true, "real", nullptr, nullptr},
    {"rascy", "", "RA_SCY", "ids_fitsrascy", false, false, true, "real", nullptr, nullptr},
    {"rascz", "", "RA_SCZ", "ids_fitsrascz", false, false, true, "real", nullptr, nullptr},
    {"detnam", "", "DETNAM", "ids_fitsdetnam", false, false, true, nullptr, nullptr, nullptr},
    {"sunangle", "", "SUNANGLE", "ids_fitssunangle", false, false, true, "real", nullptr, nullptr},
    {"moonangl", "", "MOONANGL", "ids_fitsmoonangl", false, false, true, "real", nullptr, nullptr},
    {"objname", "", "OBJNAME", "ids_fitsobjname", false, false, true, nullptr, nullptr, nullptr},
    {"obsid", "", "OBS_ID", "ids_fitsobsid", false, false, true, nullptr, nullptr, nullptr},
    {"orientat", "", "ORIENTAT", "ids_fitsorientat", false, false, true, "real", nullptr, nullptr},
    {"papnt", "", "PA_PNT", "ids_fitspapnt", false, false, true, "real", nullptr, nullptr},
    {"ra", "", "RA", "ids_fitsra", false, false, true, "real", nullptr, nullptr},
    {"ranom", "", "RA_NOM", "ids_fitsranom", false, false, true, "real", nullptr, nullptr},
    {"raobj", "", "RA_OBJ", "ids_fitsraobj", false, false, true, "real", nullptr, nullptr},
    {"rapnt", "", "RA_PNT", "ids_fitsrapnt", false, false, true, "real", nullptr, nullptr},
};

const wxString kSection = "Metadata";
// FindField returns a reference to this on a miss, so it must live as long as the program.
const MetadataField kBlankField{};

std::vector<wxString> Split(const wxString& text, wxChar sep) {
  std::vector<wxString> parts;
  wxString current;
  for (const wxUniChar c : text) {
    if (c == sep) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// Records separated by ";": the last piece after a final ";" is empty and not a record.
std::vector<std::vector<wxString>> Records(const wxString& text) {
  std::vector<std::vector<wxString>> records;
  for (const wxString& r : Split(text, ';')) {
    if (!r.empty()) records.push_back(Split(r, '='));
  }
  return records;
}

// Text that is not wholly a number counts as 0, so a damaged flag reads as off.
long ToInteger(const wxString& s) {
  long v = 0;
  return s.ToLong(&v) ? v : 0;
}

// Scanning in the "C" locale whatever the program's locale is.
class CLocaleScope {
 public:
  // uselocale changes the calling thread only, so other threads keep their locale. The members are
  // initialised in declaration order, which old_ needs as it uses c_. If newlocale fails, both
  // stay null and the current locale remains in force.
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), old_(c_ ? uselocale(c_) : nullptr) {}
  ~CLocaleScope() {
    if (c_) {
      // The old locale goes back first, because a locale still in use must not be freed.
      uselocale(old_);
      freelocale(c_);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t old_;
};

// The whole text is a decimal number.
bool WholeNumber(const std::wstring& s, double& out) {
  if (s.empty() || std::iswspace(static_cast<wint_t>(s[0]))) return false;
  // wcstod also reads "inf", "nan" and hexadecimal numbers; allowing only these characters keeps
  // them out. The exponent letter stays, so "1e2" is 100.
  for (const wchar_t c : s) {
    if (!(std::iswdigit(static_cast<wint_t>(c)) || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E')) {
      return false;
    }
  }
  wchar_t* end = nullptr;
  const double v = std::wcstod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

const VocabularyRow (&Vocabulary())[kVocabularySize] { return kVocabulary; }

wxString EscapeMetadataValue(const wxString& value) {
  wxString v = value;
  if (v.find_first_of("$;=") == wxString::npos) return v;
  // The dollar goes first, or the dollars added by the other two steps would be escaped again.
  // "a=$5;" turns into "a=$15;", then "a=$15$2", then "a$3$15$2".
  v.Replace("$", "$1");
  v.Replace(";", "$2");
  v.Replace("=", "$3");
  return v;
}

wxString UnescapeMetadataValue(const wxString& value) {
  wxString v = value;
  // The steps run backwards, with the dollar last. Were it first, an escaped "$3", kept as "$13",
  // would become "$3" and then "=", and the text would not come back.
  v.Replace("$3", "=");
  v.Replace("$2", ";");
  v.Replace("$1", "$");
  return v;
}

std::vector<std::uint8_t> ToUtf16Bytes(const wxString& text) {
  const std::u16string u = platform::Utf8ToUtf16(std::string(text.utf8_str()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(u.size() * 2);
  for (const char16_t c : u) {
    // Low byte first, without byte-order mark or terminator: "A" gives 0x41, 0x00. FromUtf16Bytes
    // puts them together in the same order.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::optional<wxString> FromUtf16Bytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string u(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < u.size(); ++i) {
    u[i] = static_cast<char16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8);
  }
  return wxString::FromUTF8(platform::Utf16ToUtf8(u));
}

void MetadataModel::BuildFields() {
  // Appends to the list without clearing it, so it is to be called once on a new model.
  for (const VocabularyRow& row : kVocabulary) {
    MetadataField f;
    f.key = row.key;
    f.type = row.type;
    f.minimum = row.minimum;
    f.maximum = row.maximum;
    f.exifName = row.exifName;
    f.fitsKeyword = row.fitsKeyword;
    f.textKey = row.textKey;
    // The astronomy edition starts with all fields on and ignores the table's flag.
    f.enabled = astronomy_ ? true : row.enabled;
    f.microscope = row.microscope;
    if (row.automatic) f.value = wxString(kAutomaticValue);
    fields_.push_back(std::move(f));
  }
}

wxString MetadataModel::FieldsText() const {
  wxString text;
  for (const MetadataField& f : fields_) {
    if (!InEdition(f)) continue;
    text << f.key << "=en=" << (f.enabled ? "1" : "0") << ";";
    // An automatic field has no text of the user's, so only its flag is kept; another field gives
    // two records, such as "title=en=1;title=val=M31;".
    if (!f.IsAutomatic()) text << f.key << "=val=" << EscapeMetadataValue(f.value) << ";";
  }
  return text;
}

wxString MetadataModel::KeywordsText() const {
  wxString text;
  for (const UserFitsKeyword& k : keywords_) {
    // One record looks like "SEEING=1=real=2.5;". Only the value is escaped, since the add
    // dialog's check limits keywords to letters and digits.
    text << k.keyword << "=" << (k.enabled ? "1" : "0") << "=" << k.type << "=" << EscapeMetadataValue(k.value)
         << ";";
  }
  return text;
}

void MetadataModel::ParseFieldsText(const wxString& text) {
  for (const auto& parts : Records(text)) {
    // Escaping leaves no "=" in a value, so a valid record has exactly three parts. A field with
    // no record keeps what BuildFields gave it.
    if (parts.size() != 3) continue;
    MetadataField* f = FindFieldForEdit(std::string_view(parts[0].utf8_str()));
    if (!f) continue;
    if (parts[1] == "en") {
      f->enabled = ToInteger(parts[2]) != 0;
    } else if (parts[1] == "val" && !f->IsAutomatic()) {
      f->value = UnescapeMetadataValue(parts[2]);
    }
  }
}

void MetadataModel::ParseKeywordsText(const wxString& text) {
  for (const auto& parts : Records(text)) {
    if (parts.size() != 4) continue;
    // Mapping to literals gives a pointer that outlives the parsed parts; an unknown type is read
    // as "str".
    const char* type = parts[2] == "int" ? "int" : parts[2] == "real" ? "real" : "str";
    // A keyword that repeats an earlier one, or belongs to a table field, is refused, so the first
    // record wins.
    AddFitsKeyword(parts[0], UnescapeMetadataValue(parts[3]), type, ToInteger(parts[1]) != 0);
  }
}

void MetadataModel::LoadFields(const settings::Profile& profile) {
  const auto bytes = profile.GetBinary(kSection, "save");
  if (!bytes || bytes->empty()) return;
  if (const auto text = FromUtf16Bytes(*bytes)) ParseFieldsText(*text);
}

void MetadataModel::LoadFitsKeywords(const settings::Profile& profile) {
  const auto bytes = profile.GetBinary(kSection, "save2");
  if (!bytes || bytes->empty()) return;
  if (const auto text = FromUtf16Bytes(*bytes)) ParseKeywordsText(*text);
}

bool MetadataModel::SaveFields(const settings::Profile& profile) const {
  return profile.WriteBinary(kSection, "save", ToUtf16Bytes(FieldsText()));
}

bool MetadataModel::SaveFitsKeywords(const settings::Profile& profile) const {
  return profile.WriteBinary(kSection, "save2", ToUtf16Bytes(KeywordsText()));
}

const MetadataField& MetadataModel::FindField(std::string_view key) const {
  for (const MetadataField& f : fields_) {
    if (f.key && key == f.key) return f;
  }
  return kBlankField;
}

MetadataField* MetadataModel::FindFieldForEdit(std::string_view key) {
  for (MetadataField& f : fields_) {
    if (f.key && key == f.key) return &f;
  }
  return nullptr;
}

bool MetadataModel::SetValue(const MetadataTarget& target, const wxString* text) {
  const wxString value = text ? *text : wxString();
  switch (target.kind) {
    case MetadataTarget::Kind::Keyword:
      if (target.keywordNumber == 0 || target.keywordNumber > keywords_.size()) return false;
      keywords_[target.keywordNumber - 1].value = value;
      return true;
    case MetadataTarget::Kind::Field: {
      MetadataField* f = FindFieldForEdit(target.fieldKey);
      // Overwriting the marker would turn an automatic field into a fixed text.
      if (!f || f->IsAutomatic()) return false;
      f->value = value;
      return true;
    }
    case MetadataTarget::Kind::None: break;
  }
  return false;
}

bool MetadataModel::AddFitsKeyword(const wxString& keyword, const wxString& value, const char* type, bool enabled) {
  if (keyword.empty()) return false;
  // All table fields count, also those the edition does not show, so a user keyword cannot double
  // one of them. Rows without a FITS keyword never match, as an empty keyword was refused above.
  for (const MetadataField& f : fields_) {
    if (f.fitsKeyword == keyword) return false;
  }
  for (const UserFitsKeyword& k : keywords_) {
    if (k.keyword == keyword) return false;
  }
  keywords_.push_back(UserFitsKeyword{enabled, type, keyword, value});
  return true;
}

bool ApplyHemisphere(double& value, wchar_t letter, bool latitude) {
  const wchar_t keep = latitude ? L'N' : L'E';
  const wchar_t flip = latitude ? L'S' : L'W';
  const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
  if (upper == keep) return true;
  if (upper == flip) {
    // S and W force a negative value and leave one that is negative already, so "-33.5S" is still
    // -33.5. N and E keep the sign as typed.
    if (value > 0) value = -value;
    return true;
  }
  return false;
}

bool ParseLatLong(const wxString& text, double& out, bool latitude) {
  const std::wstring s = text.ToStdWstring();
  if (s.empty()) return false;
  // The scope must cover all scans below: they need "." as the decimal point whatever the user's
  // locale.
  CLocaleScope cLocale;
  double v = 0;
  if (WholeNumber(s, v)) {
    out = v;
    return true;
  }
  // A final E looks like the start of an exponent to the number scan, so it is cut off first:
  // "120.5E" becomes 120.5 for a longitude and is refused for a latitude.
  if ((s.back() == L'E' || s.back() == L'e') && WholeNumber(s.substr(0, s.size() - 1), v)) {
    if (!ApplyHemisphere(v, L'E', latitude)) return false;
    out = v;
    return true;
  }
  wchar_t letter = 0;
  // For "33.5S" this reads 33.5 and S, giving -33.5 for a latitude; the same text is refused for a
  // longitude.
  if (std::swscanf(s.c_str(), L"%lf%lc", &v, &letter) == 2) {
    if (!ApplyHemisphere(v, letter, latitude)) return false;
    out = v;
    return true;
  }
  int d = 0, m = 0, sec = 0, end = -1;
  // 33, 52 and 10 give 33 + 0.866667 + 0.002778 = 33.869444; dividing by floating-point 60 and
  // 3600 keeps the fraction.
  const auto dms = [&] { return d + m / 60.0 + sec / 3600.0; };
  // Forms without a letter give the result at once.
  if (std::swscanf(s.c_str(), L"%d.%d.%d", &d, &m, &sec) == 3) {
    out = dms();
    return true;
  }
  end = -1;
  if (std::swscanf(s.c_str(), L"%d\u00BA%d'%d\"%n", &d, &m, &sec, &end) == 3 && end >= 0) {
    out = dms();
    return true;
  }
  if (std::swscanf(s.c_str(), L"%d\u00BA%d.%d'", &d, &m, &sec) == 3) {
    out = dms();
    return true;
  }
  // Forms with a hemisphere letter before or after.
  const auto withLetter = [&](bool matched) {
    if (!matched) return false;
    double value = dms();
    if (!ApplyHemisphere(value, letter, latitude)) return false;
    out = value;
    return true;
  };
  if (std::swscanf(s.c_str(), L"%d.%d.%d%lc", &d, &m, &sec, &letter) == 4) return withLetter(true);
  // "S33.52.10" comes through here as -33.869444 for a latitude.
  if (std::swscanf(s.c_str(), L"%lc%d.%d.%d", &letter, &d, &m, &sec) == 4) return withLetter(true);
  if (std::swscanf(s.c_str(), L"%d\u00BA%d'%d\"%lc", &d, &m, &sec, &letter) == 4) return withLetter(true);
  // %n is not counted in the result and is stored only if the scan gets as far as the closing
  // quote, so a value still at -1 shows that the quote is missing.
  end = -1;
  if (std::swscanf(s.c_str(), L"%lc%d\u00BA%d'%d\"%n", &letter, &d, &m, &sec, &end) == 4 && end >= 0) {
    return withLetter(true);
  }
  if (std::swscanf(s.c_str(), L"%d\u00BA%d.%d'%lc", &d, &m, &sec, &letter) == 4) return withLetter(true);
  if (std::swscanf(s.c_str(), L"%lc%d\u00BA%d.%d'", &letter, &d, &m, &sec) == 4) return withLetter(true);
  return false;
}

MetadataModel LoadMetadataModel(const settings::Profile& profile, bool astronomy) {
  MetadataModel model(astronomy);
  // Both loads work on the built list: with no fields every saved value would be dropped, and a
  // user keyword could take the name of a table field.
  model.BuildFields();
  model.LoadFields(profile);
  model.LoadFitsKeywords(profile);
  return model;
}

}  // namespace lumavist::capture
