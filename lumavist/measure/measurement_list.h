// The measurement list and property panes as the program uses them so far: refills that
// have nothing to refill yet.
#pragma once

namespace lumavist::measure {

inline void RebuildMeasureList() {}
inline void ShowSelectedMeasureObject() {}
inline void RebuildPropertyList() {}

}  // namespace lumavist::measure
