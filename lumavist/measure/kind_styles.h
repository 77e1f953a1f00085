// The text and scale-bar style settings turned into what a new object of those kinds takes,
// and the style defaults the property grid offers for their colour rows.
#pragma once

#include <cstdint>
#include <optional>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/poly.h"
#include "measure/rect_kind.h"
#include "measure/scalebar.h"
#include "measure/style_defaults.h"
#include "measure/text_kind.h"

namespace lumavist::measure {

ScalebarDefaults ScalebarDefaultsOf(const ScaleBarStyle& style);
TextDefaults TextDefaultsOf(const TextStyle& style);
// The style group of a circle subtype (CIRCLE, ARC, ANNULUS, TWOCIRCLE, CIRCLEHOLLOWNESS) and
// what a new circle of the subtype takes from it.
StyleGroupId CircleStyleGroup(std::int32_t subtype);
CircleStyle CircleStyleOf(const StyleDefaults& styles, std::int32_t subtype);
// What a new vertex object of a geometry category takes from its style group; the freehand
// spacing is the polygon group's, the label colour the "Label_Color" setting.
PolyDefaults PolyDefaultsOf(const StyleDefaults& styles, std::int32_t category, std::uint32_t labelColor);
// The style group of a vertex kind (8, 24, 25, 30 ... 43); -1 for other kinds.
std::int32_t PolyStyleGroupOfKind(std::int32_t kind);
// The style group of a rectangle, ellipse, line, arrow or dimension-line subtype (-1 for
// another subtype), and the defaults a new object of it takes.
std::int32_t RectStyleGroup(std::int32_t subtype);
RectDefaults RectDefaultsOf(const StyleDefaults& styles, std::int32_t subtype);
// What a new angle takes from the "ANGLE_" (ANGLE3) or "ANGLE4P_" (ANGLE4) settings.
AngleDefaults AngleDefaultsOf(const StyleDefaults& styles, bool fourPoint, std::uint32_t labelColor);
// What a new line object of a subtype takes: the main pen and label mix of its family, the
// auxiliary pen of its family (PROFILEDEGREE and FLATNESSRATIO: the PARALLEL family's; PARALLEL3
// none) and PARALLELANY's cumulative switch.
StyleGroupId Line2StyleGroup(std::int32_t subtype);
Line2Defaults Line2DefaultsOf(const StyleDefaults& styles, std::int32_t subtype, std::uint32_t labelColor);
// The default of a colour row of the text (9 text, 5 fill), scale-bar (9 text, 20
// background) or circle (2 pen, 5 fill) kinds, or the pen (2) or fill (5) colour of a vertex
// rectangle or angle kind; nothing for other kinds and rows.
std::optional<std::uint32_t> KindRowDefaultColour(const StyleDefaults& styles, std::int32_t kind, std::int32_t rowType);

}  // namespace lumavist::measure
