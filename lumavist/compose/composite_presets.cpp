/*
 * Turns composite presets into one byte blob and back, and carries that blob between the profile,
 * imported files and memory. Storing writes the whole list as one profile value; loading and file
 * import both end in the same parser, so they share its tag, digest and length tests. The writer
 * and the parser follow one field order without markers between fields, so a change to one has to
 * be matched in the other.
 */
#include "compose/composite_presets.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/regular_file.h"
#include "platform/utf16.h"
#include "settings/digest_blob.h"
#include "settings/profile.h"

namespace lumavist::compose {
namespace {

using Tag = std::array<std::uint8_t, 16>;
constexpr Tag kTagV3{0x9c, 0xaf, 0x1a, 0xb6, 0x7d, 0xee, 0x46, 0x4c, 0xab, 0x56, 0x85, 0x88, 0x79, 0x57, 0x90, 0xb2};
constexpr Tag kTagV2{0x50, 0xad, 0xdb, 0x63, 0xa3, 0xe8, 0xbb, 0x47, 0x9c, 0x49, 0xc7, 0xe1, 0xac, 0x68, 0x87, 0x70};
constexpr Tag kTagV1{0x24, 0x88, 0x2e, 0x52, 0x42, 0x28, 0x63, 0x4a, 0xb2, 0x19, 0x95, 0x16, 0x07, 0x88, 0x5d, 0xf9};
using settings::digest_blob::kDigestedFrom;
// 32 bytes of tag and digest plus the 4-byte preset count: an empty list still fills this much.
constexpr std::size_t kMinimumBlob = 36;

using settings::digest_blob::PutText;
using settings::digest_blob::PutU32;
using settings::digest_blob::Reader;

// A count from the blob, bounded by what the remaining bytes can hold at `minimum` a record.
std::size_t Plausible(std::uint32_t count, std::size_t remaining, std::size_t minimum) {
  // Used for reserve only, so a huge count cannot force a huge allocation. A count of 1000000 with
  // 56 bytes left at 28 a record gives 2.
  return std::min<std::size_t>(count, remaining / minimum);
}

}  // namespace

std::vector<std::uint8_t> SerializeCompositePresets(const CompositePresets& presets) {
  // The tag takes the first 16 of these bytes; the rest stay zero until Seal.
  std::vector<std::uint8_t> out(kDigestedFrom, 0);
  std::copy(kTagV3.begin(), kTagV3.end(), out.begin());
  PutU32(out, static_cast<std::uint32_t>(presets.size()));
  for (const CompositePreset& p : presets) {
    PutText(out, p.name);
    // The cast keeps the bit pattern, so a negative offset such as -1 is stored as 0xFFFFFFFF.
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
  // Has to come after the last Put call, because the digest covers everything written behind it.
  settings::digest_blob::Seal(out);
  return out;
}

CompositePresets ParseCompositePresets(std::span<const std::uint8_t> blob) {
  CompositePresets presets;
  if (blob.size() < kMinimumBlob) return presets;
  int version = 0;
  // The size test above guarantees the 16 bytes each comparison reads. The tag alone decides which
  // channel fields are expected below.
  if (std::equal(kTagV3.begin(), kTagV3.end(), blob.begin()))
    version = 3;
  else if (std::equal(kTagV2.begin(), kTagV2.end(), blob.begin()))
    version = 2;
  else if (std::equal(kTagV1.begin(), kTagV1.end(), blob.begin()))
    version = 1;
  else
    return presets;
  if (!settings::digest_blob::Holds(blob)) return presets;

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
    // A preset cut within these fields is dropped, and the ones before it are returned.
    if (!in.Text(p.name) || !in.I32(p.brightness) || !in.I32(p.contrast) || !in.I32(p.gamma) ||
        !in.I32(p.offsetX) || !in.I32(p.offsetY) || !in.U32(channels))
      return presets;
    p.channels.reserve(Plausible(channels, in.Remaining(), channelBytes));
    bool whole = true;
    for (std::uint32_t j = 0; j < channels && whole; ++j) {
      CompositePresetChannel c;
      whole = in.I32(c.colour) && in.I32(c.brightness) && in.I32(c.contrast) && in.I32(c.gamma) && in.I32(c.offsetX) &&
              in.I32(c.offsetY) && in.I32(c.background);
      // Older versions lack these fields; the channel then keeps its defaults, zero for the
      // exposure values and an empty dye name.
      if (whole && version >= 2) whole = in.I32(c.autoExposure) && in.I32(c.exposureTime) && in.I32(c.gain);
      if (whole && version == 3) whole = in.Text(c.dyeName);
      // A channel cut in the middle is dropped, while the preset keeps the channels read before
      // it.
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

// Replaces the stored value as a whole, so the caller passes the complete list and not just the
// new presets. False without a profile.
bool StoreCompositePresets(const settings::Profile* profile, const CompositePresets& presets) {
  return profile && profile->WriteBinary(kCompositeSection, "save", SerializeCompositePresets(presets));
}

// Edits the caller's text in place, so what is compared is also what the caller goes on to use.
// The initial name is tested first, since a preset being renamed is itself in the list and would
// otherwise clash with its own name.
PresetNameCheck CheckPresetName(wxString& text, const wxString& initial, const CompositePresets& presets) {
  text.Trim(true).Trim(false);
  if (text.length() > kMaxCompositePresetName) text.Truncate(kMaxCompositePresetName);
  if (!initial.empty() && text == initial) return PresetNameCheck::Accepted;
  const std::u16string name = ToUtf16(text);
  for (const CompositePreset& p : presets)
    if (p.name == name) return PresetNameCheck::SameName;
  return PresetNameCheck::Accepted;
}

// Clearing first means a failed read leaves no presets of an earlier file behind.
int ReadCompositePresetFile(const std::filesystem::path& path, CompositePresets& out) {
  out.clear();
  // A file of a few presets; one far larger is none.
  constexpr std::size_t kMaxPresetFileBytes = 16 << 20;
  std::vector<std::uint8_t> bytes;
  if (const int error = platform::ReadRegularFile(path, kMaxPresetFileBytes, bytes); error != 0) return error;
  if (bytes.size() > 32) out = ParseCompositePresets(bytes);
  return 0;
}

}  // namespace lumavist::compose
