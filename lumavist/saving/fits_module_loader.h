// The FITS module (liblumavist_fits.so) loaded on the first FITS file read or written: beside
// the program first, then through the loader's search.
#pragma once

#include <mutex>
#include <string>

// The module's table of calls (saving/fits_module.h, which brings CFITSIO's header).
extern "C" struct LfmCalls;

namespace lumavist::saving {

// The module's name as the program looks it up.
inline constexpr const char* kFitsModuleName = "lumavist_fits.dll";

class FitsModule {
 public:
  explicit FitsModule(std::string name = kFitsModuleName) : name_(std::move(name)) {}
  FitsModule(const FitsModule&) = delete;
  FitsModule& operator=(const FitsModule&) = delete;

  // CFITSIO's calls, loading the module on the first call (from any thread; once loaded it
  // stays to the end of the process); null when it cannot be had.
  const LfmCalls* Calls() const;
  // Why it cannot be had, in words for the user (empty while it can).
  const std::string& Error() const;

 private:
  std::string name_;
  mutable std::once_flag once_;
  mutable std::string error_;
  mutable const LfmCalls* calls_ = nullptr;
};

// The program's module, by its own name.
const FitsModule& TheFitsModule();

}  // namespace lumavist::saving
