/*
 * Turns lists of counting presets into sealed JSON blobs and back, and carries those blobs through
 * profile values and, for automatic classes, preset files. Writing goes from the structs through
 * the ToJson helpers to an indented dump, which Sealed prefixes with its digest. Reading runs the
 * other way: Unsealed checks size and digest, the text is parsed, and the FromJson helpers throw
 * on the first value they can't take. The FromBlob functions catch that and return an empty list,
 * so one bad entry drops its whole list. The rest supplies starting options, limit parsing and
 * colour-cube tolerances, sharing profile sections with the preset lists but no state in memory.
 */
#include "count/count_presets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/md5.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"
#include "settings/profile.h"

namespace lumavist::count {

namespace {

using Json = nlohmann::json;  // keys sorted, as the stored text has them

// Both the offset of the text inside a blob and the size up to which the loaders take a profile
// value as holding no text.
constexpr std::size_t kDigestBytes = 16;

// A JSON number (or, where allowed, a boolean) as a 32-bit integer. Floats are cut toward
// zero; a value no 32-bit field holds is refused instead of wrapped or left undefined.
std::int64_t Number(const Json& j, bool booleans) {
  // With booleans refused, true or false falls through all the number tests to the throw at the
  // end.
  if (j.is_boolean() && booleans) return j.get<bool>() ? 1 : 0;
  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values. Read as signed, 18446744073709551615 would become -1 and pass the range check below.
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > 0xFFFFFFFFull) throw std::range_error("number out of range");
    return static_cast<std::int64_t>(v);
  }
  if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    // The accepted range joins those of int32 and uint32, -2147483648 to 4294967295, since Signed
    // and Unsigned share this function and do the final narrowing.
    if (v < std::numeric_limits<std::int32_t>::min() || v > 0xFFFFFFFFll) throw std::range_error("number out of range");
    return v;
  }
  if (j.is_number_float()) {
    const double v = j.get<double>();
    // The bounds are exclusive and lie one beyond the integer range because the cut comes
    // afterwards: 4294967295.9 still gives 4294967295 and -2147483648.9 gives -2147483648. NaN
    // needs the isfinite test, as it would pass both comparisons.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 4294967296.0) throw std::range_error("number out of range");
    return static_cast<std::int64_t>(v);
  }
  throw std::invalid_argument(std::string("type must be number, but is ") + j.type_name());
}
// Values above 2147483647 wrap to negative ones, so 4294967295 reads as -1.
std::int32_t Signed(const Json& j, bool booleans = true) { return static_cast<std::int32_t>(Number(j, booleans)); }
// Negative numbers wrap the other way, so -1 reads as 4294967295.
std::uint32_t Unsigned(const Json& j) { return static_cast<std::uint32_t>(Number(j, true)); }

// Hands back its argument so the check can sit inside an expression. Without it a JSON object or a
// null would pass for a list, since the library lets both be iterated and sized.
const Json& Array(const Json& j) {
  if (!j.is_array()) throw std::invalid_argument(std::string("type must be array, but is ") + j.type_name());
  return j;
}
// A value that isn't a string makes get throw, which ends in the catch of the calling FromBlob
// function.
std::u16string Text(const Json& j) { return platform::Utf8ToUtf16(j.get<std::string>()); }
std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// Turns an unreadable limit into an exception, so that it rejects the preset list instead of
// passing as a number. The text isn't trimmed here: a stored "10 " with a trailing space is
// refused.
double LimitOrThrow(const std::u16string& text, bool maximum) {
  const std::optional<double> v = ParseLimitText(text, maximum);
  if (!v) throw std::invalid_argument("bad format");
  return *v;
}

Json RangeToJson(const CountRange& r) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
  // an array.
  return Json{{"rmin", r.rmin}, {"rmax", r.rmax}, {"gmin", r.gmin}, {"gmax", r.gmax}, {"bmin", r.bmin}, {"bmax", r.bmax}};
}
// All six keys must be present, as at throws on a missing one. The order of a minimum and its
// maximum isn't checked.
CountRange RangeFromJson(const Json& j) {
  CountRange r;
  r.rmin = Signed(j.at("rmin"));
  r.rmax = Signed(j.at("rmax"));
  r.gmin = Signed(j.at("gmin"));
  r.gmax = Signed(j.at("gmax"));
  r.bmin = Signed(j.at("bmin"));
  r.bmax = Signed(j.at("bmax"));
  return r;
}

// Only the limit texts are stored, not the parsed numbers. Code that changes minArea or another
// limit must change its text too, or the change is lost on the next load.
Json OptionsToJson(const CountOptions& o) {
  return Json{{"labelcolor", o.labelColour},
              {"bEnableArea", o.areaOn},
              {"strminArea", Utf8(o.minAreaText)},
              {"strmaxArea", Utf8(o.maxAreaText)},
              {"bEnablePerimeter", o.perimeterOn},
              {"strminPerimeter", Utf8(o.minPerimeterText)},
              {"strmaxPerimeter", Utf8(o.maxPerimeterText)}};
}
// The limit texts are read only when their switch is on, so those keys may be missing when it is
// off, and texts saved with the switch off don't come back.
CountOptions OptionsFromJson(const Json& j) {
  CountOptions o;
  o.labelColour = Unsigned(j.at("labelcolor"));
  o.areaOn = Signed(j.at("bEnableArea"));
  // Clears whatever a default CountOptions holds for the area, so a switched-off area loads as
  // empty texts with the range 0 to kNoLimit.
  o.minAreaText.clear();
  o.maxAreaText.clear();
  o.minArea = 0;
  o.maxArea = kNoLimit;
  // Any non-zero number counts as on, and areaOn keeps the number as stored.
  if (o.areaOn) {
    o.minAreaText = Text(j.at("strminArea"));
    o.maxAreaText = Text(j.at("strmaxArea"));
    o.minArea = LimitOrThrow(o.minAreaText, false);
    o.maxArea = LimitOrThrow(o.maxAreaText, true);
  }
  o.perimeterOn = Signed(j.at("bEnablePerimeter"));
  // With the perimeter off, its texts and limits stay as a default CountOptions has them.
  if (o.perimeterOn) {
    o.minPerimeterText = Text(j.at("strminPerimeter"));
    o.maxPerimeterText = Text(j.at("strmaxPerimeter"));
    o.minPerimeter = LimitOrThrow(o.minPerimeterText, false);
    o.maxPerimeter = LimitOrThrow(o.maxPerimeterText, true);
  }
  return o;
}

Json CubeToJson(const CountCube& cube) { return Json{{"r", RangeToJson(cube.range)}, {"invert", cube.invert}}; }
// Builds the cube by position, so the range must remain the first field of CountCube and the
// invert flag the second.
CountCube CubeFromJson(const Json& j) { return CountCube{RangeFromJson(j.at("r")), Signed(j.at("invert"))}; }

// The cubes go in a nested array under "v", next to the single range under "r". Both are written
// whatever the method is, and ClassFromJson requires both.
Json ClassToJson(const CountAutoClass& c) {
  Json cubes = Json::array();
  for (const CountCube& cube : c.param.cubes) cubes.push_back(CubeToJson(cube));
  return Json{{"category", Utf8(c.category)},
              {"color", c.colour},
              {"param", Json{{"enable", c.param.enable}, {"method", c.param.method}, {"r", RangeToJson(c.param.range)},
                             {"v", std::move(cubes)}}},
              {"extra", OptionsToJson(c.options)}};
}
CountAutoClass ClassFromJson(const Json& j) {
  CountAutoClass c;
  c.category = Text(j.at("category"));
  c.colour = Unsigned(j.at("color"));
  const Json& p = j.at("param");
  c.param.enable = Signed(p.at("enable"));
  // The one field that refuses a JSON boolean: true would otherwise be read as method 1.
  c.param.method = Signed(p.at("method"), false);
  c.param.range = RangeFromJson(p.at("r"));
  // A reference into the parsed document, which the caller keeps alive while the classes are
  // built.
  const Json& v = Array(p.at("v"));
  c.param.cubes.reserve(v.size());
  for (const Json& cube : v) c.param.cubes.push_back(CubeFromJson(cube));
  c.options = OptionsFromJson(j.at("extra"));
  return c;
}

// The blob: the MD5 digest of the text, then the text.
std::vector<std::uint8_t> Sealed(const std::string& text) {
  // An empty result means there is nothing to store, and the Store functions and PresetFileBytes
  // test for it. An empty list doesn't end here, as it dumps as "[]".
  if (text.empty()) return {};
  const platform::MD5Digest digest =
      platform::Md5Of(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The digest goes first, so the text starts at kDigestBytes, where Unsealed looks for it.
  std::vector<std::uint8_t> blob(digest.begin(), digest.end());
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// The text of a blob whose digest matches.
std::optional<std::span<const std::uint8_t>> Unsealed(std::span<const std::uint8_t> blob) {
  // The lower bound must be checked before subspan, whose offset may not exceed the size. The
  // upper bound comes before the hashing, so an oversized blob costs no work.
  if (blob.size() < kDigestBytes || blob.size() > kMaxPresetBlobBytes) return std::nullopt;
  // A view into the caller's bytes, not a copy: the blob must outlive the parsing of the returned
  // text.
  const std::span<const std::uint8_t> text = blob.subspan(kDigestBytes);
  const platform::MD5Digest digest = platform::Md5Of(text);
  if (std::memcmp(digest.data(), blob.data(), kDigestBytes) != 0) return std::nullopt;
  return text;
}

}  // namespace

// Strips the six ASCII blanks only; a no-break space stays and later makes ParseLimitText refuse
// the text.
std::u16string TrimmedLimit(const std::u16string& text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  // The kept part is the half-open range a to b. For "  12 " a stops at 2 and b at 4, giving "12";
  // for blanks alone a meets b and the result is empty.
  std::size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::optional<double> ParseLimitText(const std::u16string& trimmed, bool maximum) {
  // Handled before the conversion, which would otherwise report that it found no number.
  if (trimmed.empty()) return maximum ? kNoLimit : 0.0;
  // The C runtime's wide conversion, under the user's locale as typed numbers are.
  std::wstring wide(trimmed.begin(), trimmed.end());
  wchar_t* end = nullptr;
  // The decimal sign follows the locale: where it is a comma, "1,5" gives 1.5, while in the C
  // locale the conversion stops at the comma and the text is refused. The sign and range aren't
  // checked, so "-5" gives -5.
  const double v = std::wcstod(wide.c_str(), &end);
  // If end is still at the start, nothing was converted, as for "abc". If it stops short of the
  // terminator, characters follow the number, as in "12px".
  if (end == wide.c_str() || *end != L'\0') return std::nullopt;
  return v;
}

CountOptions FreshCountOptions(const settings::Profile* profile) {
  // Fields not set below, such as the maximum area and the perimeter limits, keep the defaults of
  // CountOptions.
  CountOptions o;
  o.labelColour = profile ? profile->GetUInt(kOptionSection, "color", 65280) : 65280;
  o.areaOn = profile ? profile->GetInt(kOptionSection, "area", 1) : 1;
  o.perimeterOn = profile ? profile->GetInt(kOptionSection, "perimeter", 0) : 0;
  // The number and its text are set as a pair, because OptionsToJson stores just the text.
  o.minArea = 10;
  o.minAreaText = u"10";
  return o;
}

std::uint32_t FreshObjectColour(const settings::Profile* profile) {
  // Reads the "ocolor" value that RememberCountOptions writes; without a profile the same 255
  // applies.
  return profile ? profile->GetUInt(kOptionSection, "ocolor", 255) : 255;
}

// Keeps the two colours and the two switches but no limits, so the next fresh class starts again
// from a minimum area of 10.
void RememberCountOptions(const settings::Profile* profile, std::uint32_t objectColour, const CountOptions& options) {
  if (!profile) return;
  profile->WriteInt(kOptionSection, "color", options.labelColour);
  profile->WriteInt(kOptionSection, "ocolor", objectColour);
  profile->WriteInt(kOptionSection, "area", static_cast<std::uint32_t>(options.areaOn));
  profile->WriteInt(kOptionSection, "perimeter", static_cast<std::uint32_t>(options.perimeterOn));
}

std::vector<std::uint8_t> CountAutoPresetsToBlob(const std::vector<CountAutoSave>& presets) {
  Json list = Json::array();
  for (const CountAutoSave& p : presets) {
    Json classes = Json::array();
    for (const CountAutoClass& c : p.classes) classes.push_back(ClassToJson(c));
    // The bit count is stored with each preset, not once for the list, so one list can mix presets
    // of different bit counts.
    list.push_back(Json{{"name", Utf8(p.name)}, {"bits", p.bits}, {"vec", std::move(classes)}});
  }
  // The digest covers these exact bytes, indentation included. An empty list gives "[]", a blob of
  // 16 + 2 = 18 bytes, which is long enough for the loader to accept, so storing an empty list
  // does clear the saved one.
  return Sealed(list.dump(4));
}

// An empty result stands for a refused blob as well as for a valid empty list; callers can't tell
// the two apart.
std::vector<CountAutoSave> CountAutoPresetsFromBlob(std::span<const std::uint8_t> blob) {
  const std::optional<std::span<const std::uint8_t>> text = Unsealed(blob);
  if (!text) return {};
  // The list is built in a local, so an exception halfway through discards the presets already
  // read.
  try {
    const Json list = Json::parse(text->begin(), text->end());
    std::vector<CountAutoSave> presets;
    presets.reserve(Array(list).size());
    for (const Json& p : list) {
      CountAutoSave save;
      save.name = Text(p.at("name"));
      save.bits = Signed(p.at("bits"));
      const Json& vec = Array(p.at("vec"));
      save.classes.reserve(vec.size());
      for (const Json& c : vec) save.classes.push_back(ClassFromJson(c));
      presets.push_back(std::move(save));
    }
    // Reached only when each preset and class in the list was read in full.
    return presets;
  } catch (const std::exception&) {
    return {};
  }
}

void LoadCountAutoPresets(const settings::Profile* profile, std::vector<CountAutoSave>& presets) {
  if (!profile) return;
  const auto bytes = profile->GetBinary(kAutoPresetSection, kAutoPresetValue);
  // A value this short leaves the caller's list alone. A longer one that is damaged still replaces
  // it, with an empty list.
  if (!bytes || bytes->size() <= kDigestBytes) return;
  presets = CountAutoPresetsFromBlob(*bytes);
}

bool StoreCountAutoPresets(const settings::Profile* profile, const std::vector<CountAutoSave>& presets) {
  const std::vector<std::uint8_t> blob = CountAutoPresetsToBlob(presets);
  // The tests run left to right, so a null profile gives false before WriteBinary is called.
  // Otherwise the result is that of the write.
  return profile && !blob.empty() && profile->WriteBinary(kAutoPresetSection, kAutoPresetValue, blob);
}

std::vector<std::uint8_t> PresetFileBytes(std::u16string_view extension, const std::vector<std::uint8_t>& blob) {
  // Without a blob there is no file either, not one holding just the extension.
  if (blob.empty()) return {};
  std::vector<std::uint8_t> file;
  file.reserve(extension.size() * 2 + blob.size());
  // Writes the low byte first whatever the byte order of the machine: the leading dot becomes 2E
  // 00, and ".capst" takes 12 bytes in all.
  for (const char16_t c : extension) {
    file.push_back(static_cast<std::uint8_t>(c & 0xFF));
    file.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  file.insert(file.end(), blob.begin(), blob.end());
  return file;
}

// The extra 64 bytes leave room for the extension in front of a blob of the largest size. Unsealed
// applies the exact blob limit later.
int ReadPresetFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  // No real preset file comes near the blob limit.
  return platform::ReadRegularFile(path, kMaxPresetBlobBytes + 64, bytes);
}

AutoPresetFileResult PresetFileBlob(std::span<const std::uint8_t> file, std::u16string_view extension,
                                std::span<const std::uint8_t>& blob) {
  const std::size_t prefix = extension.size() * 2;
  // For ".capst" this is 12 + 16, so files of up to 28 bytes are ignored. The check also keeps the
  // indexing in the loop below within the file.
  if (file.size() <= prefix + kDigestBytes) return AutoPresetFileResult::Ignored;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char16_t c = extension[i];
    if (file[2 * i] != (c & 0xFF) || file[2 * i + 1] != (c >> 8)) return AutoPresetFileResult::BadFormat;
  }
  // Set only on success, and a view into the file's bytes, so the caller must keep those while it
  // uses the blob.
  blob = file.subspan(prefix);
  return AutoPresetFileResult::Ok;
}

std::vector<std::uint8_t> CountAutoPresetFile(const std::vector<CountAutoSave>& presets) {
  return PresetFileBytes(kAutoPresetExtension, CountAutoPresetsToBlob(presets));
}

AutoPresetFileResult ReadCountAutoPresetFile(std::span<const std::uint8_t> file, std::vector<CountAutoSave>& out) {
  std::span<const std::uint8_t> blob;
  if (const AutoPresetFileResult r = PresetFileBlob(file, kAutoPresetExtension, blob); r != AutoPresetFileResult::Ok)
    return r;
  std::vector<CountAutoSave> read = CountAutoPresetsFromBlob(blob);
  // A file with a valid but empty list ends here too, since CountAutoPresetsFromBlob returns the
  // same for it as for a damaged blob.
  if (read.empty()) return AutoPresetFileResult::BadFormat;
  out = std::move(read);
  return AutoPresetFileResult::Ok;
}

// Stores neither a bit count nor a method, so the blob alone doesn't tell which method a preset
// was saved for.
std::vector<std::uint8_t> CountOtsuPresetsToBlob(const std::vector<CountOtsuSave>& presets) {
  Json list = Json::array();
  for (const CountOtsuSave& p : presets)
    list.push_back(Json{{"category", Utf8(p.category)}, {"color", p.colour}, {"extra", OptionsToJson(p.options)},
                        {"name", Utf8(p.name)}});
  return Sealed(list.dump(4));
}

std::vector<CountOtsuSave> CountOtsuPresetsFromBlob(std::span<const std::uint8_t> blob) {
  const std::optional<std::span<const std::uint8_t>> text = Unsealed(blob);
  if (!text) return {};
  try {
    const Json list = Json::parse(text->begin(), text->end());
    std::vector<CountOtsuSave> presets;
    presets.reserve(Array(list).size());
    // The fields are filled by position in the order name, category, colour, options, which must
    // match the declaration of CountOtsuSave.
    for (const Json& p : list)
      presets.push_back(CountOtsuSave{Text(p.at("name")), Text(p.at("category")), Unsigned(p.at("color")),
                                      OptionsFromJson(p.at("extra"))});
    return presets;
  } catch (const std::exception&) {
    return {};
  }
}

void LoadCountOtsuPresets(const settings::Profile* profile, std::vector<CountOtsuSave>& presets) {
  if (!profile) return;
  // The value name is the one the automatic presets use; the section alone keeps the two lists
  // apart.
  const auto bytes = profile->GetBinary(kOtsuPresetSection, kAutoPresetValue);
  if (!bytes || bytes->size() <= kDigestBytes) return;
  presets = CountOtsuPresetsFromBlob(*bytes);
}

bool StoreCountOtsuPresets(const settings::Profile* profile, const std::vector<CountOtsuSave>& presets) {
  const std::vector<std::uint8_t> blob = CountOtsuPresetsToBlob(presets);
  return profile && !blob.empty() && profile->WriteBinary(kOtsuPresetSection, kAutoPresetValue, blob);
}

std::vector<std::uint8_t> CountOptionsPresetsToBlob(const std::vector<CountOptionsSave>& presets) {
  Json list = Json::array();
  // These presets carry no category, so a blob of this kind fails in CountOtsuPresetsFromBlob,
  // which requires that key.
  for (const CountOptionsSave& p : presets)
    list.push_back(Json{{"color", p.colour}, {"extra", OptionsToJson(p.options)}, {"name", Utf8(p.name)}});
  return Sealed(list.dump(4));
}

std::vector<CountOptionsSave> CountOptionsPresetsFromBlob(std::span<const std::uint8_t> blob) {
  const std::optional<std::span<const std::uint8_t>> text = Unsealed(blob);
  if (!text) return {};
  try {
    const Json list = Json::parse(text->begin(), text->end());
    std::vector<CountOptionsSave> presets;
    presets.reserve(Array(list).size());
    for (const Json& p : list)
      presets.push_back(CountOptionsSave{Text(p.at("name")), Unsigned(p.at("color")), OptionsFromJson(p.at("extra"))});
    return presets;
  } catch (const std::exception&) {
    return {};
  }
}

void LoadCountOptionsPresets(const settings::Profile* profile, std::vector<CountOptionsSave>& presets) {
  if (!profile) return;
  // Shares its section with the values of FreshCountOptions, so "preset" must stay distinct from
  // names such as "color" and "area".
  const auto bytes = profile->GetBinary(kOptionSection, "preset");
  if (!bytes || bytes->size() <= kDigestBytes) return;
  presets = CountOptionsPresetsFromBlob(*bytes);
}

bool StoreCountOptionsPresets(const settings::Profile* profile, const std::vector<CountOptionsSave>& presets) {
  const std::vector<std::uint8_t> blob = CountOptionsPresetsToBlob(presets);
  return profile && !blob.empty() && profile->WriteBinary(kOptionSection, "preset", blob);
}

std::vector<std::uint8_t> CountColorCubePresetsToBlob(const std::vector<CountColorCubeSave>& presets) {
  Json list = Json::array();
  for (const CountColorCubeSave& p : presets) {
    // The cubes have the form they take in an automatic class, but sit under "vec" directly in the
    // preset, with no enable flag, method or single range.
    Json cubes = Json::array();
    for (const CountCube& cube : p.cubes) cubes.push_back(CubeToJson(cube));
    list.push_back(Json{{"bits", p.bits}, {"category", Utf8(p.category)}, {"color", p.colour},
                        {"extra", OptionsToJson(p.options)}, {"name", Utf8(p.name)}, {"vec", std::move(cubes)}});
  }
  return Sealed(list.dump(4));
}

std::vector<CountColorCubeSave> CountColorCubePresetsFromBlob(std::span<const std::uint8_t> blob) {
  const std::optional<std::span<const std::uint8_t>> text = Unsealed(blob);
  if (!text) return {};
  try {
    const Json list = Json::parse(text->begin(), text->end());
    std::vector<CountColorCubeSave> presets;
    presets.reserve(Array(list).size());
    for (const Json& p : list) {
      // Starts with no cubes; they are added below, once "vec" is known to be an array.
      CountColorCubeSave save{Text(p.at("name")), Text(p.at("category")), Signed(p.at("bits")), Unsigned(p.at("color")),
                              OptionsFromJson(p.at("extra")), {}};
      const Json& vec = Array(p.at("vec"));
      save.cubes.reserve(vec.size());
      for (const Json& cube : vec) save.cubes.push_back(CubeFromJson(cube));
      presets.push_back(std::move(save));
    }
    return presets;
  } catch (const std::exception&) {
    return {};
  }
}

void LoadCountColorCubePresets(const settings::Profile* profile, std::vector<CountColorCubeSave>& presets) {
  if (!profile) return;
  const auto bytes = profile->GetBinary(kCubePresetSection, kAutoPresetValue);
  if (!bytes || bytes->size() <= kDigestBytes) return;
  presets = CountColorCubePresetsFromBlob(*bytes);
}

bool StoreCountColorCubePresets(const settings::Profile* profile, const std::vector<CountColorCubeSave>& presets) {
  const std::vector<std::uint8_t> blob = CountColorCubePresetsToBlob(presets);
  return profile && !blob.empty() && profile->WriteBinary(kCubePresetSection, kAutoPresetValue, blob);
}

namespace {
Json LevelsToJson(const std::array<std::uint16_t, 3>& levels) { return Json::array({levels[0], levels[1], levels[2]}); }
// The first three elements; a number of any kind is cut to 16 bits.
std::array<std::uint16_t, 3> LevelsFromJson(const Json& j) {
  // Called for its check alone; the result isn't needed.
  Array(j);
  std::array<std::uint16_t, 3> levels{};
  // at throws when fewer than three levels are present, while further ones are ignored. The cut to
  // 16 bits wraps: 65541 becomes 5 and -1 becomes 65535.
  for (std::size_t i = 0; i < 3; ++i) levels[i] = static_cast<std::uint16_t>(Number(j.at(i), true));
  return levels;
}
}  // namespace

std::vector<std::uint8_t> CountHistogramPresetsToBlob(const std::vector<CountHistogramSave>& presets) {
  Json list = Json::array();
  for (const CountHistogramSave& p : presets)
    list.push_back(Json{{"bits", p.bits}, {"category", Utf8(p.category)}, {"color", p.colour},
                        {"extra", OptionsToJson(p.options)}, {"high", LevelsToJson(p.high)},
                        {"low", LevelsToJson(p.low)}, {"name", Utf8(p.name)}});
  return Sealed(list.dump(4));
}

std::vector<CountHistogramSave> CountHistogramPresetsFromBlob(std::span<const std::uint8_t> blob) {
  const std::optional<std::span<const std::uint8_t>> text = Unsealed(blob);
  if (!text) return {};
  try {
    const Json list = Json::parse(text->begin(), text->end());
    std::vector<CountHistogramSave> presets;
    presets.reserve(Array(list).size());
    // The low levels come before the high ones in CountHistogramSave, though the stored text sorts
    // "high" first. Both have the same type, so swapping them here would still compile.
    for (const Json& p : list)
      presets.push_back(CountHistogramSave{Text(p.at("name")), Text(p.at("category")), Signed(p.at("bits")),
                                           Unsigned(p.at("color")), LevelsFromJson(p.at("low")),
                                           LevelsFromJson(p.at("high")), OptionsFromJson(p.at("extra"))});
    return presets;
  } catch (const std::exception&) {
    return {};
  }
}

void LoadCountHistogramPresets(const settings::Profile* profile, bool rgb, std::vector<CountHistogramSave>& presets) {
  if (!profile) return;
  // The flag must match the one given when storing. The blob doesn't record whether it holds RGB
  // or HSV levels, so a list read from the other section would load without complaint.
  const auto bytes = profile->GetBinary(rgb ? kHistogramRgbSection : kHistogramHsvSection, kAutoPresetValue);
  if (!bytes || bytes->size() <= kDigestBytes) return;
  presets = CountHistogramPresetsFromBlob(*bytes);
}

bool StoreCountHistogramPresets(const settings::Profile* profile, bool rgb, const std::vector<CountHistogramSave>& presets) {
  const std::vector<std::uint8_t> blob = CountHistogramPresetsToBlob(presets);
  return profile && !blob.empty() &&
         profile->WriteBinary(rgb ? kHistogramRgbSection : kHistogramHsvSection, kAutoPresetValue, blob);
}

CountCube CubeAround(const std::array<std::int32_t, 3>& rgb, const std::array<std::int32_t, 3>& tolerance,
                     std::int32_t levelMax, bool invert) {
  // The sums are made in 64 bits so that extreme colours or tolerances can't overflow. With
  // levelMax 255 and tolerance 10, a level of 5 gives 0 to 15 and one of 250 gives 240 to 255.
  // levelMax must not be negative, as clamp needs ordered bounds.
  const auto low = [&](int c) { return std::clamp<std::int64_t>(std::int64_t{rgb[c]} - tolerance[c], 0, levelMax); };
  const auto high = [&](int c) { return std::clamp<std::int64_t>(std::int64_t{rgb[c]} + tolerance[c], 0, levelMax); };
  CountCube cube;
  // CountRange is filled by position as a minimum and maximum for red, then green, then blue.
  cube.range = CountRange{static_cast<std::int32_t>(low(0)), static_cast<std::int32_t>(high(0)),
                          static_cast<std::int32_t>(low(1)), static_cast<std::int32_t>(high(1)),
                          static_cast<std::int32_t>(low(2)), static_cast<std::int32_t>(high(2))};
  cube.invert = invert ? 1 : 0;
  return cube;
}

std::array<std::int32_t, 3> CubeTolerances(const settings::Profile* profile, std::int32_t bits) {
  const std::int32_t levelMax = LevelMaximum(bits);
  // The default grows with the level scale of the bit count, so it depends on the image's depth.
  const std::int32_t fallback = 10 * LevelScale(bits);
  std::array<std::int32_t, 3> t{};
  const char* keys[3] = {"tr", "tg", "tb"};
  for (int c = 0; c < 3; ++c) {
    // The bit count is part of the name, as in "tr24", so each depth remembers its own tolerances.
    std::string key(keys[c]);
    key.append(std::to_string(bits));
    const std::int32_t stored = profile ? profile->GetInt(kCubePresetSection, key.c_str(), fallback) : fallback;
    // Clamped on reading because RememberCubeTolerances writes values unchecked: with a maximum of
    // 255, a stored 300 becomes 255 and -5 becomes 0.
    t[static_cast<std::size_t>(c)] = std::clamp(stored, 0, levelMax);
  }
  return t;
}

void RememberCubeTolerances(const settings::Profile* profile, std::int32_t bits, const std::array<std::int32_t, 3>& tolerance) {
  if (!profile) return;
  // These names and the appended bit count must stay the same as in CubeTolerances, or the
  // remembered values won't be found again.
  const char* keys[3] = {"tr", "tg", "tb"};
  for (int c = 0; c < 3; ++c) {
    std::string key(keys[c]);
    key.append(std::to_string(bits));
    profile->WriteInt(kCubePresetSection, key.c_str(), static_cast<std::uint32_t>(tolerance[static_cast<std::size_t>(c)]));
  }
}

}  // namespace lumavist::count
