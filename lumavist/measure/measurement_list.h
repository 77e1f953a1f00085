// What the shell uses of the measurement list and property panes before they exist:
// refills that have nothing to refill yet.
#pragma once

namespace lumavist::measure {

inline void RebuildMeasureList() {}
inline void ShowSelectedMeasureObject() {}
inline void RebuildPropertyList() {}

}  // namespace lumavist::measure
