// The display names of the measurement kinds, as the definition dialogs, the type column
// of the measurement list and the object names use them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumavist::measure {

// The translated name of a kind; empty for a kind without a name (none, selection, text,
// arrow, measurement object, scale bar and kinds past the table). A combined name ("Polygon
// (Multiple Connection)") is built on its first use and kept in that language.
class KindNames {
 public:
  explicit KindNames(std::function<std::u16string(std::string_view key)> translate);
  std::u16string KindDisplayName(std::int32_t kind);

 private:
  std::function<std::u16string(std::string_view)> translate_;
  std::u16string combined_[64];
  bool built_[64] = {};
};

}  // namespace lumavist::measure
