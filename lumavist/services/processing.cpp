/*
 * Stores one table of image hooks for the program; installing a table replaces all hooks together.
 */
#include "services/processing.h"

namespace lumavist::services {
namespace {
ImageHookTable& Slot() {
  static ImageHookTable table;
  return table;
}
}  // namespace

void InstallImageHookTable(ImageHookTable table) { Slot() = std::move(table); }
const ImageHookTable& InstalledImageHookTable() { return Slot(); }

}  // namespace lumavist::services
