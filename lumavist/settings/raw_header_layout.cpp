/*
 * Converts the RAW header layout between its stored blob and the flat array of kind and size bytes
 * used in memory. Reading checks the digest over the text before parsing it, then validates the
 * fields one by one and gives up on the first bad one, so a caller never gets a half-filled
 * layout. Encoding builds the text first and puts its digest in front.
 */
#include "settings/raw_header_layout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/md5.h"

namespace lumavist::settings {

namespace {

// A name's position is the kind number kept in the layout ("Bitdepth" is 3), so reordering the
// table would change the meaning of layouts already held as numbers.
constexpr std::array<std::string_view, 6> kFieldNames = {"Width", "Height", "Bayer", "Bitdepth", "ExpoTime",
                                                         "ExpoGain"};
constexpr std::size_t kDigestBytes = 16;

bool IsHeaderFieldSize(std::int64_t size) { return size == 0 || size == 1 || size == 2 || size == 4; }

}  // namespace

std::optional<RawHeaderLayout> ReadRawHeaderLayout(std::span<const std::uint8_t> blob) {
  if (blob.size() <= kDigestBytes) return std::nullopt;
  const auto text = blob.subspan(kDigestBytes);
  const platform::MD5Digest digest = platform::Md5Of(text);
  if (!std::equal(digest.begin(), digest.end(), blob.begin())) return std::nullopt;

  // With exceptions switched off, malformed text gives a discarded value that is not an array, so
  // the next test rejects it too.
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_array() || doc.size() != 6) return std::nullopt;
  RawHeaderLayout layout{};
  for (std::size_t i = 0; i < 6; ++i) {
    const nlohmann::json& field = doc[i];
    if (!field.is_object()) return std::nullopt;
    std::uint8_t kind = 0;
    if (const auto e = field.find("e"); e != field.end() && e->is_string()) {
      const auto& name = e->get_ref<const std::string&>();
      const auto it = std::find(kFieldNames.begin(), kFieldNames.end(), name);
      if (it != kFieldNames.end()) kind = static_cast<std::uint8_t>(it - kFieldNames.begin());
    }
    const auto b = field.find("b");
    // The size is tested at 64 bits before it is narrowed: 257 cast to a byte first would pass as
    // 1.
    if (b == field.end() || !b->is_number_integer() || !IsHeaderFieldSize(b->get<std::int64_t>())) return std::nullopt;
    // Field i fills bytes 2i and 2i+1, so field 2 lands in bytes 4 and 5.
    layout[2 * i] = kind;
    layout[2 * i + 1] = static_cast<std::uint8_t>(b->get<std::int64_t>());
  }
  return layout;
}

std::vector<std::uint8_t> EncodeRawHeaderLayout(const RawHeaderLayout& layout) {
  nlohmann::json doc = nlohmann::json::array();
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint8_t kind = layout[2 * i];
    nlohmann::json field;
    // A kind outside the table is written as "Width", the name of kind 0.
    field["e"] = std::string(kind < kFieldNames.size() ? kFieldNames[kind] : kFieldNames[0]);
    field["b"] = layout[2 * i + 1];
    doc.push_back(std::move(field));
  }
  const std::string text = doc.dump(4);
  const platform::MD5Digest digest =
      platform::Md5Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<std::uint8_t> blob(kDigestBytes + text.size());
  std::copy(digest.begin(), digest.end(), blob.begin());
  std::copy(text.begin(), text.end(), blob.begin() + kDigestBytes);
  return blob;
}

}  // namespace lumavist::settings
