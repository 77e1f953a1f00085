// The objects clipboard of the toolkit: the block of measurement objects and groups under
// its registered format, readable by every running copy of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "measure/measurement_set.h"

namespace lumavist::measure {

class ToolkitObjectClipboard : public ObjectClipboard {
 public:
  // Puts the objects and their groups on the clipboard; false when the clipboard could not
  // be opened or the block not built (the clipboard keeps what it had then).
  bool CopyObjects(std::span<Mobj* const> objects) override;
  // True when the clipboard offers our format.
  static bool CanPaste();
  // The block under our format, if the clipboard offers one.
  static std::optional<std::vector<std::uint8_t>> ReadBlock();
  // The view's paste into its set; false when nothing was pasted.
  static bool Paste(MeasurementSet& set);
};

}  // namespace lumavist::measure
