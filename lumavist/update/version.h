// Version texts of the update component: "4.12.300.5" and patterns like "4.1?.*".
#pragma once

#include <string_view>

namespace lumavist::update {

// True when version `a` is older than `b`. Components separated by '.' compare as unsigned
// 32-bit numbers read from their leading digits (no digits: 0); when one text runs out,
// `a` is older exactly when it ran out first, so 4.12 is older than 4.12.0.
bool version_less(std::string_view a, std::string_view b);

// Whole-text match: '*' any run of characters, '?' any one, anything else itself.
bool VersionPatternMatch(std::string_view pattern, std::string_view text);

}  // namespace lumavist::update
