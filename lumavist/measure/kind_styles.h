// The text and scale-bar style settings turned into what a new object of those kinds takes,
// and the style defaults the property grid offers for their colour rows.
#pragma once

#include <cstdint>
#include <optional>

#include "measure/scalebar.h"
#include "measure/style_defaults.h"
#include "measure/text_kind.h"

namespace lumavist::measure {

ScalebarDefaults ScalebarDefaultsOf(const ScaleBarStyle& style);
TextDefaults TextDefaultsOf(const TextStyle& style);
// The default of a colour row of the text (9 text, 5 fill) or scale-bar (9 text, 20
// background) kind; nothing for other kinds and rows.
std::optional<std::uint32_t> KindRowDefaultColour(const StyleDefaults& styles, std::int32_t kind, std::int32_t rowType);

}  // namespace lumavist::measure
