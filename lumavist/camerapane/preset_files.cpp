/*
 * Turns preset lists into file bytes and back for two formats, and moves property values between a
 * record and a camera. Writers build the complete bytes in memory before WriteWhole touches the
 * disk; readers fetch the whole file through ReadWhole first and then judge its content. The
 * property half is driven by kPropertyFields: position i in that table and in a record's values is
 * the same property, so building, parsing, capturing and applying walk both in step. File failures
 * travel as negative codes that PresetErrorKey turns into text keys, while the camera moves drop
 * the results of their puts.
 */
#include "camerapane/preset_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "camerapane/camera_access.h"
#include "camerapane/uvc_controls.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane {

namespace {

// Stands in front of the JSON in both directions, so changing a byte makes existing property files
// unreadable.
constexpr std::array<std::uint8_t, 16> kPropertyTag = {0xA5, 0x6F, 0x92, 0xE3, 0xBA, 0x93, 0x73, 0x48,
                                                       0xB3, 0xE3, 0xD9, 0x35, 0xD5, 0x7E, 0x26, 0xE5};

// The whole file: nullopt when it cannot be opened or fully read; an oversized file reads
// as an empty block (no preset file is that large).
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::filesystem::path& path) {
  // A folder or a pipe named like a preset file is refused unread (a pipe would hold the
  // program until something writes to it).
  std::vector<std::uint8_t> bytes;
  const int error = platform::ReadRegularFile(path, kMaxPresetFileBytes, bytes);
  // Both readers answer an empty block with kPresetNotAPresetFile, so an oversized file is
  // reported as a wrong format and not as unreadable.
  if (error == EFBIG) return std::vector<std::uint8_t>{};
  if (error != 0) return std::nullopt;
  return bytes;
}

// Write failures share the code of read failures, so a caller sees kPresetFileUnreadable for
// either.
int WriteWhole(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Beside the file and renamed over it: a full disk or a kill leaves the older file whole.
  return platform::ReplaceFileAtomically(path.string(), bytes) == 0 ? 0 : kPresetFileUnreadable;
}

}  // namespace

// 0 has no case and would also give the generic text, so test for success before asking.
std::string_view PresetErrorKey(int code) {
  switch (code) {
    case kPresetEmptyName: return "ids_errnullname";
    case kPresetNameTaken: return "ids_errsamename";
    case kPresetFileUnreadable: return "ids_erropenfile";
    case kPresetNotAPresetFile: return "ids_errfileformat";
    case kPresetOtherModel: return "ids_errmsgproduct";
    case kPresetOtherUsb: return "ids_errusb";
    case kPresetOtherWbMode: return "ids_errmode";
    default: return "ids_errgeneric";
  }
}

// ---- .pgt ------------------------------------------------------------------------------------

std::vector<std::uint8_t> BuildPresetFile(std::u16string_view owner, const std::vector<vondra::PresetItem>& items) {
  auto record = vondra::PresetBlobWrite(items, owner);
  // Empty bytes mean failure to the caller. They can't be confused with an empty list, whose file
  // still has a header and a trailer.
  if (!record) return {};
  // The library leaves the trailer of an empty list 0 (it never stores one); a file carries
  // its checksum whatever its length, so that it reads back.
  const std::uint32_t crc = vondra::PresetCrc32(record->data(), record->size() - 4);
  // In the 148-byte file of an empty list the checksum covers bytes 0 to 143 and fills 144 to 147.
  std::memcpy(record->data() + record->size() - 4, &crc, 4);
  return std::move(*record);
}

int WritePresetFile(const std::filesystem::path& path, std::u16string_view owner,
                    const std::vector<vondra::PresetItem>& items) {
  std::vector<std::uint8_t> bytes;
  // Running out of memory while building becomes a code here; the write stays outside the try.
  try {
    bytes = BuildPresetFile(owner, items);
  } catch (const std::bad_alloc&) {
    return kPresetFailed;
  }
  if (bytes.empty()) return kPresetFailed;
  return WriteWhole(path, bytes);
}

int ReadPresetFile(const std::filesystem::path& path, std::u16string_view owner,
                   std::vector<vondra::PresetItem>& items) {
  const auto bytes = ReadWhole(path);
  if (!bytes) return kPresetFileUnreadable;
  if (bytes->empty()) return kPresetNotAPresetFile;
  // The library's result is passed on as it is, so its failure codes must keep agreeing with the
  // kPreset constants.
  return vondra::PresetBlobRead(bytes->data(), bytes->size(), owner, items);
}

// ---- .hpst -----------------------------------------------------------------------------------

std::int32_t PropertyPreset::Value(std::string_view key) const {
  for (std::size_t i = 0; i < kPropertyFieldCount; ++i)
    if (key == kPropertyFields[i].key) return values[i];
  // An unknown key looks the same as a value that was never read.
  return kPresetValueAbsent;
}

std::vector<std::uint8_t> BuildPropertyPresetText(const std::vector<PropertyPreset>& list) {
  nlohmann::json array = nlohmann::json::array();
  for (const PropertyPreset& p : list) {
    nlohmann::json o = nlohmann::json::object();  // keys come out sorted
    o["name"] = p.name;
    // Absent values are written too, as -2147483648, because the parser refuses an object that
    // lacks a key.
    for (std::size_t i = 0; i < kPropertyFieldCount; ++i) o[kPropertyFields[i].key] = p.values[i];
    array.push_back(std::move(o));
  }
  // With the replace handler, broken UTF-8 in a name becomes replacement characters; the default
  // handler would throw.
  const std::string text = array.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
  // Sized once and copied into (GCC 12 warns falsely of bounds on an insert after the tag).
  std::vector<std::uint8_t> bytes(kPropertyTag.size() + text.size());
  std::memcpy(bytes.data(), kPropertyTag.data(), kPropertyTag.size());
  if (!text.empty()) std::memcpy(bytes.data() + kPropertyTag.size(), text.data(), text.size());
  return bytes;
}

int ParsePropertyPresetText(const std::uint8_t* bytes, std::size_t length, std::vector<PropertyPreset>& list) {
  // The length test comes first so that the comparison never reads past the buffer; a tag with
  // nothing after it is refused.
  if (!bytes || length <= kPropertyTag.size() || std::memcmp(bytes, kPropertyTag.data(), kPropertyTag.size()) != 0)
    return kPresetNotAPresetFile;
  // With exceptions off, broken JSON gives a discarded value, which is no array and leaves by the
  // next line.
  const nlohmann::json doc = nlohmann::json::parse(bytes + kPropertyTag.size(), bytes + length, nullptr, false);
  if (!doc.is_array()) return kPresetNotAPresetFile;
  // Presets gather here first, so a bad tenth object doesn't leave nine in the caller's list.
  std::vector<PropertyPreset> read;
  for (const nlohmann::json& o : doc) {
    if (!o.is_object()) return kPresetNotAPresetFile;
    const auto name = o.find("name");
    if (name == o.end() || !name->is_string()) return kPresetNotAPresetFile;
    PropertyPreset p;
    p.name = name->get<std::string>();
    for (std::size_t i = 0; i < kPropertyFieldCount; ++i) {
      const auto v = o.find(kPropertyFields[i].key);
      if (v == o.end()) return kPresetNotAPresetFile;
      if (v->is_boolean()) {
        p.values[i] = v->get<bool>() ? 1 : 0;
      } else if (v->is_number_integer()) {
        const std::int64_t n = v->get<std::int64_t>();
        // 3000000000 is stored as 2147483647. At the lower end -3000000000 becomes INT32_MIN,
        // which then counts as absent.
        p.values[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
      } else if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d)) return kPresetNotAPresetFile;
        // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. Clamping precedes the cast
        // because converting an out-of-range double is undefined.
        p.values[i] = static_cast<std::int32_t>(std::clamp(std::trunc(d), double{INT32_MIN}, double{INT32_MAX}));
      } else {
        return kPresetNotAPresetFile;
      }
    }
    read.push_back(std::move(p));
  }
  list = std::move(read);
  return 0;
}

int WritePropertyPresetFile(const std::filesystem::path& path, const std::vector<PropertyPreset>& list) {
  return WriteWhole(path, BuildPropertyPresetText(list));
}

int ReadPropertyPresetFile(const std::filesystem::path& path, std::vector<PropertyPreset>& list) {
  const auto bytes = ReadWhole(path);
  if (!bytes) return kPresetFileUnreadable;
  if (bytes->size() <= kPropertyTag.size()) return kPresetNotAPresetFile;
  return ParsePropertyPresetText(bytes->data(), bytes->size(), list);
}

std::string PropertyPresetFileName(std::string_view deviceName) {
  if (deviceName.empty()) return {};
  std::string name;
  for (const char c : deviceName) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and be taken for a control
    // character.
    const auto u = static_cast<unsigned char>(c);
    name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  // No hidden file, and never "." or "..".
  if (name.front() == '.') name.front() = '_';
  // The lower-case copy serves the comparison alone, so "CAM.HPST" is returned unchanged. The
  // leading dot is already replaced by now: ".." has become "_." and ends as "_.hpst", and ".hpst"
  // ends as "_hpst.hpst".
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".hpst") == 0) return name;
  name += name.back() == '.' ? "hpst" : ".hpst";
  return name;
}

// ---- camera moves ----------------------------------------------------------------------------

namespace {

// A failed query and a range with equal ends both count as no hue control.
bool HueRangeUsable(RavekCapture* capture) {
  std::int32_t lo = 0, hi = 0, def = 0;
  return ravek_range_his(capture, kHisHue, &lo, &hi, &def) >= 0 && lo < hi;
}

// The analog gain goes with the exposure mode: automatic unless auto exposure is off.
void PutGain(RavekCapture* capture, std::int32_t gain, std::int32_t autoExposure) {
  (void)uvc::Put(capture, uvc::Property::Gain, gain, autoExposure != 0 ? access::kRangeAuto : access::kRangeManual);
}

}  // namespace

void CapturePropertyPreset(RavekCapture* capture, PropertyPreset& record) {
  const bool hue = capture && HueRangeUsable(capture);
  for (std::size_t i = 0; i < kPropertyFieldCount; ++i) {
    const std::int32_t source = kPropertyFields[i].source;
    std::int32_t& out = record.values[i];
    // Set before reading, so a reused record keeps no old value. Fields with kSourceNone match no
    // branch below and stay absent.
    out = kPresetValueAbsent;
    if (!capture) continue;
    if (source == kSourceNegative) {
      out = ravek_get_negative(capture);
    } else if (source == kSourceGain) {
      if (const auto gain = uvc::Get(capture, uvc::Property::Gain)) out = gain->value;
    } else if (source >= 0 && (source != kHisHue || hue)) {
      std::int32_t v = 0;
      if (ravek_get_his(capture, source, &v) >= 0) out = v;
    }
  }
}

void ApplyPropertyPreset(RavekCapture* capture, const PropertyPreset& record) {
  if (!capture) return;
  const bool hue = HueRangeUsable(capture);
  for (std::size_t i = 0; i < kPropertyFieldCount; ++i) {
    const std::int32_t source = kPropertyFields[i].source, v = record.values[i];
    if (source == kSourceNegative) {
      (void)ravek_put_negative(capture, v);
    } else if (source >= 0 && v != kPresetValueAbsent && (source != kHisHue || hue)) {
      (void)ravek_put_his(capture, source, v);
    }
  }
  // The gain waits until the loop has put the auto exposure. Gain 200 with "aexpo" 0 is put as
  // manual; with 1 it goes as automatic, and so it does with an absent "aexpo", since INT32_MIN is
  // not 0.
  if (const std::int32_t gain = record.Value("again"); gain != kPresetValueAbsent)
    PutGain(capture, gain, record.Value("aexpo"));
}

void ApplyPropertyDefaults(RavekCapture* capture) {
  if (!capture) return;
  for (const PropertyField& f : kPropertyFields) {
    // Gain and negative have sources below 0 and are handled after the loop.
    if (f.source < 0) continue;
    std::int32_t lo = 0, hi = 0, def = 0;
    if (ravek_range_his(capture, f.source, &lo, &hi, &def) >= 0) (void)ravek_put_his(capture, f.source, def);
  }
  (void)ravek_put_negative(capture, 0);
  // Read back after the loop because the default just put may have switched it. A failed read
  // counts as off, which makes the gain manual.
  std::int32_t autoExposure = 0;
  if (ravek_get_his(capture, kHisAutoExposure, &autoExposure) < 0) autoExposure = 0;
  if (const auto range = uvc::GetRange(capture, uvc::Property::Gain)) PutGain(capture, range->defaultValue, autoExposure);
}

}  // namespace lumavist::camerapane
