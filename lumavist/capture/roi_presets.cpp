/*
 * Turns lists of named regions into a blob and back, and keeps that blob as a binary profile value
 * or as a file of its own. Both stores go through BuildRoiPresetBlob and ParseRoiPresetBlob, so
 * they hold the same bytes and pass the same checks. Parsing ties a blob to one model and
 * resolution index, then drops regions that do not fit the binning in use. No state is kept
 * between calls: the caller owns the list, and an edit such as SetDefaultPreset lasts only once
 * SaveRoiPresets or WriteRoiPresetFile has run.
 */
#include "capture/roi_presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::capture {
namespace {

// A null name becomes an empty string, because building a u16string from a null pointer is
// undefined.
std::u16string ModelName(const VondraModel& model) { return model.name ? std::u16string(model.name) : std::u16string(); }

// A resolution's size, or nothing when the model has no such entry.
std::optional<VondraResolution> ResolutionAt(const VondraModel& model, std::uint32_t index) {
  // Both bounds are needed: the model's own count may be smaller than the fixed array, and a count
  // larger than the array must not lead past its end.
  if (index >= model.preview || index >= std::size(model.res)) return std::nullopt;
  return model.res[index];
}

// The largest right or bottom edge under a bin factor. Width 1936 at bin 3 gives 645, and clearing
// the lowest bit lowers it to 644. Without binning the size is returned as it is, even when odd.
std::int64_t BinnedLimit(std::uint32_t size, std::int32_t bin) {
  if (bin <= 1) return size;
  std::int64_t v = static_cast<std::int64_t>(size) / bin;
  return v & ~std::int64_t{1};
}

// A JSON number or boolean as an int32; nothing for another type or a value outside the
// range (it could fit no resolution anyway).
std::optional<std::int32_t> ReadEdge(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) {
    // The JSON parser stores non-negative integers as unsigned, so they are compared as uint64
    // first; read as int64, a huge value could turn negative.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
      return static_cast<std::int32_t>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is checked before the cast, since converting an out-of-range double to an integer
    // is undefined. NaN passes both comparisons, so isfinite has to catch it.
    if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    // The fraction is cut toward zero: 12.9 becomes 12.
    return static_cast<std::int32_t>(d);
  }
  return std::nullopt;
}

}  // namespace

const char* RoiPresetErrorKey(int result) {
  switch (result) {
    case kRoiErrOpen: return "ids_erropenfile";
    case kRoiErrModel: return "ids_errmsgproduct";
    case kRoiErrIndex: return "ids_errmode";
    // Covers kRoiErrFormat and any unlisted value, kRoiOk included, so ask only after a failure.
    default: return "ids_errfileformat";
  }
}

bool RoiPresetFits(std::uint32_t width, std::uint32_t height, std::int32_t binX, std::int32_t binY,
                   const RoiPreset& p) {
  // All-zero edges stand for a preset without a region, so they fit at any size and skip the
  // 8-pixel minimum.
  if (p.left == 0 && p.top == 0 && p.right == 0 && p.bottom == 0) return true;
  if (p.left < 0 || p.top < 0) return false;
  // Subtracted in 64 bits because edges read from a file may lie anywhere in the int32 range,
  // where a 32-bit difference could overflow.
  const std::int64_t w = static_cast<std::int64_t>(p.right) - p.left, h = static_cast<std::int64_t>(p.bottom) - p.top;
  if (w < 8 || h < 8) return false;
  const std::int64_t maxW = BinnedLimit(width, binX), maxH = BinnedLimit(height, binY);
  return w <= maxW && h <= maxH && p.right <= maxW && p.bottom <= maxH;
}

// Writes the name and index low byte first whatever the machine's byte order. The binning is not
// recorded in the blob; the profile keeps it in the value name, and a file leaves it to the
// reader's fit check.
std::vector<std::uint8_t> BuildRoiPresetBlob(const RoiPresetList& presets, const VondraModel& model,
                                             std::uint32_t index) {
  // The ordered variant keeps the keys as inserted; the plain json type would sort them by name.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const RoiPreset& p : presets) {
    nlohmann::ordered_json o;
    o["left"] = p.left;
    o["top"] = p.top;
    o["right"] = p.right;
    o["bottom"] = p.bottom;
    o["def"] = p.isDefault ? 1 : 0;
    o["name"] = p.name.utf8_string();
    array.push_back(std::move(o));
  }
  const std::string json = array.dump(4);
  const std::u16string name = ModelName(model);
  std::vector<std::uint8_t> blob(kRoiPresetTag.begin(), kRoiPresetTag.end());
  for (char16_t c : name) {
    blob.push_back(static_cast<std::uint8_t>(c & 0xFF));
    blob.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  blob.push_back(0);
  blob.push_back(0);
  for (int i = 0; i < 4; ++i) blob.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
  blob.insert(blob.end(), json.begin(), json.end());
  return blob;
}

// The checks run from the outside in, so the result names the first mismatch: tag or length, then
// model, then index, then JSON. One malformed item refuses the whole list, while a well-formed
// item that does not fit is left out without an error.
int ParseRoiPresetBlob(std::span<const std::uint8_t> blob, const VondraModel& model, std::uint32_t index,
                       std::int32_t binX, std::int32_t binY, RoiPresetList& out) {
  const std::u16string name = ModelName(model);
  const std::size_t n = name.size();
  // Tag 16, terminator 2 and index 4 make 22 bytes, plus two per name unit. Using <= demands at
  // least one byte of JSON after them.
  if (blob.size() <= 22 + 2 * n || !std::equal(kRoiPresetTag.begin(), kRoiPresetTag.end(), blob.begin()))
    return kRoiErrFormat;
  // The length check above keeps the name, its terminator and the index inside the blob.
  for (std::size_t i = 0; i <= n; ++i) {
    const char16_t c = static_cast<char16_t>(blob[16 + 2 * i] | (blob[17 + 2 * i] << 8));
    // The pass at i == n compares the terminator, so a stored "ABC" is refused for the model "AB"
    // instead of matching as a prefix.
    if (c != (i < n ? name[i] : u'\0')) return kRoiErrModel;
  }
  // For a two-letter name the units start at 16 and 18, the terminator at 20, the index at 22 and
  // the JSON at 26.
  const std::size_t at = 18 + 2 * n;
  const std::uint32_t stored = static_cast<std::uint32_t>(blob[at]) | static_cast<std::uint32_t>(blob[at + 1]) << 8 |
                               static_cast<std::uint32_t>(blob[at + 2]) << 16 |
                               static_cast<std::uint32_t>(blob[at + 3]) << 24;
  if (stored != index) return kRoiErrIndex;
  const auto* text = reinterpret_cast<const char*>(blob.data() + at + 4);
  // The last argument turns exceptions off; bad text comes back as a discarded value, tested next.
  const nlohmann::json json = nlohmann::json::parse(text, text + (blob.size() - at - 4), nullptr, false);
  if (json.is_discarded() || !json.is_array()) return kRoiErrFormat;
  // When the model has no such resolution nothing can be kept, yet the items are still checked and
  // the result is kRoiOk with an empty list.
  const std::optional<VondraResolution> res = ResolutionAt(model, index);
  // Collected apart from `out`, so a bad item late in the array leaves the caller's list
  // untouched.
  RoiPresetList kept;
  for (const nlohmann::json& item : json) {
    if (!item.is_object()) return kRoiErrFormat;
    RoiPreset p;
    std::int32_t* edges[] = {&p.left, &p.top, &p.right, &p.bottom, &p.isDefault};
    const char* keys[] = {"left", "top", "right", "bottom", "def"};
    for (std::size_t k = 0; k < std::size(keys); ++k) {
      const auto it = item.find(keys[k]);
      if (it == item.end()) return kRoiErrFormat;
      const std::optional<std::int32_t> v = ReadEdge(*it);
      if (!v) return kRoiErrFormat;
      *edges[k] = *v;
    }
    const auto nameIt = item.find("name");
    if (nameIt == item.end() || !nameIt->is_string()) return kRoiErrFormat;
    p.name = wxString::FromUTF8(nameIt->get_ref<const std::string&>());
    // Any non-zero number counts as set. Normalising to 0 or 1 keeps the defaulted operator==
    // meaningful between lists.
    p.isDefault = p.isDefault != 0 ? 1 : 0;
    if (res && RoiPresetFits(res->width, res->height, binX, binY, p)) kept.push_back(std::move(p));
  }
  out = std::move(kept);
  return kRoiOk;
}

// A model "Cam" at index 0 gives "Cam0" without binning and "Cam022" at 2 x 2. Loading and saving
// both take the name from here; a change to it would orphan the values already stored.
wxString RoiPresetValueName(const VondraModel& model, std::uint32_t index, std::int32_t binX, std::int32_t binY) {
  const wxString name = wxString::FromUTF8(platform::Utf16ToUtf8(ModelName(model)));
  if (binX == 1 && binY == 1) return wxString::Format("%s%u", name, index);
  return wxString::Format("%s%u%d%d", name, index, binX, binY);
}

std::optional<std::pair<std::int32_t, std::int32_t>> ParseBinningText(const char* text) {
  int x = 0, y = 0;
  // sscanf stops after the second number, so "2x2 average" reads as 2 and 2, while "2" converts
  // one field and is refused.
  if (!text || std::sscanf(text, "%dx%d", &x, &y) != 2 || x < 1 || y < 1) return std::nullopt;
  return std::make_pair(x, y);
}

RoiPresetList LoadRoiPresets(const settings::Profile& profile, const VondraModel& model, std::uint32_t index,
                             std::int32_t binX, std::int32_t binY) {
  RoiPresetList list;
  const std::optional<std::vector<std::uint8_t>> blob =
      profile.GetBinary(kRoiSection, RoiPresetValueName(model, index, binX, binY));
  // The result code can be ignored because a failed parse does not touch `list`, which is then
  // returned empty.
  if (blob) ParseRoiPresetBlob(*blob, model, index, binX, binY, list);
  return list;
}

bool SaveRoiPresets(const settings::Profile& profile, const RoiPresetList& presets, const VondraModel& model,
                    std::uint32_t index, std::int32_t binX, std::int32_t binY) {
  return profile.WriteBinary(kRoiSection, RoiPresetValueName(model, index, binX, binY),
                             BuildRoiPresetBlob(presets, model, index));
}

int ReadRoiPresetFile(const std::filesystem::path& file, const VondraModel& model, std::uint32_t index,
                      std::int32_t binX, std::int32_t binY, RoiPresetList& out) {
  // A list holds a few dozen presets; a file far larger is not one.
  constexpr std::size_t kMaxRoiFileBytes = 16 << 20;
  std::vector<std::uint8_t> bytes;
  // An empty file is reported like one that cannot be read, before the parser could call it a
  // format error.
  if (platform::ReadRegularFile(file, kMaxRoiFileBytes, bytes) != 0 || bytes.empty()) return kRoiErrOpen;
  return ParseRoiPresetBlob(bytes, model, index, binX, binY, out);
}

bool WriteRoiPresetFile(const std::filesystem::path& file, const RoiPresetList& presets, const VondraModel& model,
                        std::uint32_t index) {
  return platform::ReplaceFileAtomically(file.string(), BuildRoiPresetBlob(presets, model, index)) == 0;
}

// The pointer leads into `presets` and is valid only until that list is changed or destroyed; null
// when no preset is marked.
const RoiPreset* FirstDefaultPreset(const RoiPresetList& presets) {
  for (const RoiPreset& p : presets)
    if (p.isDefault) return &p;
  return nullptr;
}

bool SetDefaultPreset(RoiPresetList& presets, std::size_t index, bool on) {
  // Tested before anything is cleared, so a bad index leaves the current default in place.
  if (index >= presets.size()) return false;
  if (on)
    for (RoiPreset& p : presets) p.isDefault = 0;
  presets[index].isDefault = on ? 1 : 0;
  return true;
}

std::vector<RoiRect> DefaultRoiTable(const settings::Profile& profile, const VondraModel& model,
                                     std::uint32_t binningCount,
                                     const std::function<const char*(std::uint32_t)>& binningValue) {
  const auto entry = [&](std::uint32_t index, std::int32_t bx, std::int32_t by) {
    const RoiPresetList list = LoadRoiPresets(profile, model, index, bx, by);
    const RoiPreset* d = FirstDefaultPreset(list);
    // The edges are copied out here because `d` points into the local `list`.
    return d ? RoiRect{d->left, d->top, d->right, d->bottom} : RoiRect{};
  };
  const std::uint32_t previews = std::min<std::uint32_t>(model.preview, std::size(model.res));
  std::vector<RoiRect> table;
  if (binningCount < 2) {
    for (std::uint32_t i = 0; i < previews; ++i) table.push_back(entry(i, 1, 1));
    return table;
  }
  table.assign(static_cast<std::size_t>(binningCount) * previews, RoiRect{});
  // With 3 binnings and 2 previews the table has 6 entries, of which only 0 to 2 are looked up.
  // The size test matters when there are no previews and the table is empty.
  for (std::uint32_t i = 0; i < binningCount && i < table.size(); ++i)
    if (const auto bins = ParseBinningText(binningValue ? binningValue(i) : nullptr))
      table[i] = entry(0, bins->first, bins->second);
  return table;
}

wxString RoiPresetMenuText(const RoiPreset& preset, const wxString& mul) {
  wxString name = preset.name;
  // Menus take a single "&" as the mark of a shortcut letter; doubled, it shows as typed.
  name.Replace("&", "&&");
  return wxString::Format("%s [%d %s %d]%s", name, preset.right - preset.left, mul, preset.bottom - preset.top,
                          preset.isDefault ? "*" : "");
}

// Edits `text` in place, so the caller goes on with the cleaned name.
RoiNameCheck CheckRoiPresetName(wxString& text, const wxString& startName, const std::vector<wxString>& names) {
  text.Trim(true).Trim(false);
  if (text.length() > kRoiPresetNameMax) text.Truncate(kRoiPresetNameMax);
  if (text.empty()) return RoiNameCheck::Empty;
  // Must precede the duplicate search: an unchanged name may itself be in `names` and would be
  // refused.
  if (text == startName) return RoiNameCheck::Accept;
  if (std::find(names.begin(), names.end(), text) != names.end()) return RoiNameCheck::Duplicate;
  return RoiNameCheck::Accept;
}

}  // namespace lumavist::capture
