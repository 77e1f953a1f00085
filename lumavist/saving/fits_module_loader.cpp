#include "saving/fits_module_loader.h"

#include "platform/dynlib.h"
#include "saving/fits_module.h"

namespace lumavist::saving {

const LfmCalls* FitsModule::Calls() const {
  std::call_once(once_, [this] {
    platform::DynamicLibrary lib(name_);
    const auto entry = lib.IsLoaded() ? lib.Function<decltype(&lfm_calls)>("lfm_calls") : nullptr;
    calls_ = entry ? entry(kLfmVersion) : nullptr;
    if (calls_) {
      lib.Leak();
      return;
    }
    const std::string file = platform::LibraryFileName(name_);
    error_ = "Reading and writing FITS files needs the module " + file + ", which cannot be loaded";
    if (!lib.IsLoaded()) error_ += " (" + lib.Error() + ").";
    else error_ += entry ? " (it was built for another version of the program)." : " (it lacks the FITS entry point).";
  });
  return calls_;
}

const std::string& FitsModule::Error() const {
  Calls();
  return error_;
}

const FitsModule& TheFitsModule() {
  static const FitsModule module;
  return module;
}

}  // namespace lumavist::saving
