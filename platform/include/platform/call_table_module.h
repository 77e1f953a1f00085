// A module loaded on its first use that hands out a table of calls: the module's C function
// `entry` (const Table* entry(unsigned version)) answers its table, or null for a version of
// the face it was not built with. Looked up beside the program first (platform/dynlib.h).
#pragma once

#include <mutex>
#include <string>

#include "platform/dynlib.h"

namespace platform {

template <typename Table>
class CallTableModule {
 public:
  // `purpose` opens the sentence that says the module is missing ("Writing spreadsheets").
  CallTableModule(std::string name, const char* entry, unsigned version, std::string purpose)
      : name_(std::move(name)), entry_(entry), version_(version), purpose_(std::move(purpose)) {}
  CallTableModule(const CallTableModule&) = delete;
  CallTableModule& operator=(const CallTableModule&) = delete;

  // The table, loading the module on the first call (from any thread; once loaded it stays to
  // the end of the process); null when it cannot be had.
  const Table* Calls() const {
    std::call_once(once_, [this] {
      DynamicLibrary lib(name_);
      using Entry = const Table* (*)(unsigned);
      const auto entry = lib.IsLoaded() ? lib.Function<Entry>(entry_) : nullptr;
      calls_ = entry ? entry(version_) : nullptr;
      if (calls_) {
        lib.Leak();
        return;
      }
      error_ = purpose_ + " needs the module " + LibraryFileName(name_) + ", which cannot be loaded";
      if (!lib.IsLoaded()) error_ += " (" + lib.Error() + ").";
      else error_ += entry ? " (it was built for another version of the program)." : " (it lacks its entry point).";
    });
    return calls_;
  }
  // Why it cannot be had, in words for the user (empty while it can).
  const std::string& Error() const {
    Calls();
    return error_;
  }

 private:
  std::string name_;
  const char* entry_;
  unsigned version_;
  std::string purpose_;
  mutable std::once_flag once_;
  mutable std::string error_;
  mutable const Table* calls_ = nullptr;
};

}  // namespace platform
