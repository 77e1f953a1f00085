#include "compose/composite_presets.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/md5.h"
#include "platform/utf16.h"
#include "settings/profile.h"

namespace lumavist::compose {
namespace {

using Tag = std::array<std::uint8_t, 16>;
constexpr Tag kTagV3{0x9c, 0xaf, 0x1a, 0xb6, 0x7d, 0xee, 0x46, 0x4c, 0xab, 0x56, 0x85, 0x88, 0x79, 0x57, 0x90, 0xb2};
constexpr Tag kTagV2{0x50, 0xad, 0xdb, 0x63, 0xa3, 0xe8, 0xbb, 0x47, 0x9c, 0x49, 0xc7, 0xe1, 0xac, 0x68, 0x87, 0x70};
constexpr Tag kTagV1{0x24, 0x88, 0x2e, 0x52, 0x42, 0x28, 0x63, 0x4a, 0xb2, 0x19, 0x95, 0x16, 0x07, 0x88, 0x5d, 0xf9};
constexpr std::size_t kDigestAt = 16;
constexpr std::size_t kDigestedFrom = 32;
constexpr std::size_t kMinimumBlob = 36;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<std::uint8_t>& out, const std::u16string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, std::size_t at) : data_(data), at_(at) {}
  bool U32(std::uint32_t& v) {
    if (data_.size() - at_ < 4) return false;
    v = static_cast<std::uint32_t>(data_[at_]) | static_cast<std::uint32_t>(data_[at_ + 1]) << 8 |
        static_cast<std::uint32_t>(data_[at_ + 2]) << 16 | static_cast<std::uint32_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool I32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool Text(std::u16string& text) {
    std::uint32_t n = 0;
    if (!U32(n) || (data_.size() - at_) / 2 < n) return false;
    text.resize(n);
    for (std::uint32_t i = 0; i < n; ++i, at_ += 2)
      text[i] = static_cast<char16_t>(data_[at_] | data_[at_ + 1] << 8);
    return true;
  }
  std::size_t Remaining() const { return data_.size() - at_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_;
};

// A count from the blob, bounded by what the remaining bytes can hold at `minimum` a record.
std::size_t Plausible(std::uint32_t count, std::size_t remaining, std::size_t minimum) {
  return std::min<std::size_t>(count, remaining / minimum);
}

}  // namespace

std::vector<std::uint8_t> SerializeCompositePresets(const CompositePresets& presets) {
  std::vector<std::uint8_t> out(kDigestedFrom, 0);
  std::copy(kTagV3.begin(), kTagV3.end(), out.begin());
  PutU32(out, static_cast<std::uint32_t>(presets.size()));
  for (const CompositePreset& p : presets) {
    PutText(out, p.name);
    for (std::int32_t v : {p.brightness, p.contrast, p.gamma, p.offsetX, p.offsetY})
      PutU32(out, static_cast<std::uint32_t>(v));
    PutU32(out, static_cast<std::uint32_t>(p.channels.size()));
    for (const CompositePresetChannel& c : p.channels) {
      for (std::int32_t v : {c.colour, c.brightness, c.contrast, c.gamma, c.offsetX, c.offsetY, c.background,
                             c.autoExposure, c.exposureTime, c.gain})
        PutU32(out, static_cast<std::uint32_t>(v));
      PutText(out, c.dyeName);
    }
  }
  const platform::MD5Digest digest = platform::Md5Of(std::span<const std::uint8_t>(out).subspan(kDigestedFrom));
  std::copy(digest.begin(), digest.end(), out.begin() + kDigestAt);
  return out;
}

CompositePresets ParseCompositePresets(std::span<const std::uint8_t> blob) {
  CompositePresets presets;
  if (blob.size() < kMinimumBlob) return presets;
  int version = 0;
  if (std::equal(kTagV3.begin(), kTagV3.end(), blob.begin()))
    version = 3;
  else if (std::equal(kTagV2.begin(), kTagV2.end(), blob.begin()))
    version = 2;
  else if (std::equal(kTagV1.begin(), kTagV1.end(), blob.begin()))
    version = 1;
  else
    return presets;
  const platform::MD5Digest digest = platform::Md5Of(blob.subspan(kDigestedFrom));
  if (!std::equal(digest.begin(), digest.end(), blob.begin() + kDigestAt)) return presets;

  Reader in(blob, kDigestedFrom);
  std::uint32_t count = 0;
  in.U32(count);
  // A preset takes at least 28 bytes (name length, five levels, channel count); a channel
  // 28 (version 1) or 40 bytes: a count promising more than the data holds is cut.
  const std::size_t channelBytes = version == 1 ? 28 : version == 2 ? 40 : 44;
  presets.reserve(Plausible(count, in.Remaining(), 28));
  for (std::uint32_t i = 0; i < count; ++i) {
    CompositePreset p;
    std::uint32_t channels = 0;
    if (!in.Text(p.name) || !in.I32(p.brightness) || !in.I32(p.contrast) || !in.I32(p.gamma) ||
        !in.I32(p.offsetX) || !in.I32(p.offsetY) || !in.U32(channels))
      return presets;
    p.channels.reserve(Plausible(channels, in.Remaining(), channelBytes));
    bool whole = true;
    for (std::uint32_t j = 0; j < channels && whole; ++j) {
      CompositePresetChannel c;
      whole = in.I32(c.colour) && in.I32(c.brightness) && in.I32(c.contrast) && in.I32(c.gamma) && in.I32(c.offsetX) &&
              in.I32(c.offsetY) && in.I32(c.background);
      if (whole && version >= 2) whole = in.I32(c.autoExposure) && in.I32(c.exposureTime) && in.I32(c.gain);
      if (whole && version == 3) whole = in.Text(c.dyeName);
      if (whole) p.channels.push_back(std::move(c));
    }
    // What was read of a cut preset is kept; reading ends there.
    presets.push_back(std::move(p));
    if (!whole) return presets;
  }
  return presets;
}

std::u16string ToUtf16(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }
wxString FromUtf16(std::u16string_view text) { return wxString::FromUTF8(platform::Utf16ToUtf8(text)); }

void LoadCompositePresets(const settings::Profile* profile, CompositePresets& presets) {
  if (!profile) return;
  const auto blob = profile->GetBinary(kCompositeSection, "save");
  if (!blob || blob->size() <= kDigestedFrom) return;
  CompositePresets read = ParseCompositePresets(*blob);
  presets.insert(presets.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
}

bool StoreCompositePresets(const settings::Profile* profile, const CompositePresets& presets) {
  return profile && profile->WriteBinary(kCompositeSection, "save", SerializeCompositePresets(presets));
}

PresetNameCheck CheckPresetName(wxString& text, const wxString& initial, const CompositePresets& presets) {
  text.Trim(true).Trim(false);
  if (text.length() > kMaxCompositePresetName) text.Truncate(kMaxCompositePresetName);
  if (!initial.empty() && text == initial) return PresetNameCheck::Accepted;
  const std::u16string name = ToUtf16(text);
  for (const CompositePreset& p : presets)
    if (p.name == name) return PresetNameCheck::SameName;
  return PresetNameCheck::Accepted;
}

}  // namespace lumavist::compose
