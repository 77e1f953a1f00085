/*
 * Ties the generic call table loader to the FITS entry point and version.
 */
#include "saving/fits_module_loader.h"

#include "saving/fits_module.h"

namespace lumavist::saving {

FitsModule::FitsModule(std::string name)
    : CallTableModule(std::move(name), "lfm_calls", kLfmVersion, "Reading and writing FITS files") {}

const FitsModule& TheFitsModule() {
  // Constructed once, on the first call, even when threads race.
  static const FitsModule module;
  return module;
}

}  // namespace lumavist::saving
