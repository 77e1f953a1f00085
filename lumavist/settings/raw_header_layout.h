// The stored RAW header layout (profile Settings/traw): a 16-byte MD5 digest of the text
// that follows, then a JSON array of six objects {"e": field name, "b": size in bytes}
// in file order.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "settings/startup_settings.h"

namespace lumavist::settings {

// The six (kind, size) pairs, or nullopt when the blob is not longer than 16 bytes,
// its digest does not match, the text is not a JSON array of exactly six objects, or a
// size is not 0, 1, 2 or 4. A field name outside the table reads as kind 0.
std::optional<RawHeaderLayout> ReadRawHeaderLayout(std::span<const std::uint8_t> blob);
// The stored form of a layout (JSON indented by four blanks).
std::vector<std::uint8_t> EncodeRawHeaderLayout(const RawHeaderLayout& layout);

}  // namespace lumavist::settings
