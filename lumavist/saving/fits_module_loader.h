// The FITS module (liblumavist_fits.so) loaded on the first FITS file read or written: beside
// the program first, then through the loader's search.
#pragma once

#include <string>

#include "platform/call_table_module.h"

// The module's table of calls (saving/fits_module.h, which brings CFITSIO's header).
extern "C" struct LfmCalls;

namespace lumavist::saving {

// The module's name as the program looks it up.
inline constexpr const char* kFitsModuleName = "lumavist_fits.dll";

class FitsModule : public platform::CallTableModule<LfmCalls> {
 public:
  explicit FitsModule(std::string name = kFitsModuleName);
};

// The program's module, by its own name.
const FitsModule& TheFitsModule();

}  // namespace lumavist::saving
