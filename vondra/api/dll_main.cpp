// The shared object's load hook. This unit defines nothing that other code refers to,
// so a program that links vondra_core statically never pulls it in; the shared library
// takes it through its whole-archive link.
#include <cstdlib>
#include <exception>
#include <string>

#include "base/cpu_policy.h"
#include "api/library.h"
#include "api/library_entry.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"

namespace {

void VondraProcessDetach() { vondra::FiniDll(); }

__attribute__((constructor)) void VondraProcessAttach() {
  try {
    const std::string self = platform::ModulePathOf(reinterpret_cast<const void*>(&VondraProcessAttach));
    // Built into a program instead of loaded as the library: no library entry.
    if (self.empty() || self == platform::ExecutablePath()) return;
    vondra::InitDll(vondra::SystemEntryEnvironment(self), vondra::ProcessLibrary().Config());
    // The library end runs through the exit handlers of this library (at unload and at
    // process exit), registered after every process-wide object it uses is built, so it
    // runs before any of them is destroyed. A plain destructor function would run at
    // process exit only after the C++ objects of the library are gone.
    (void)platform::CurrentClock();
    (void)platform::DebugOutputEnabled();
    (void)vondra::ProcessLog();
    (void)vondra::ProcessCpuPolicy();
    std::atexit(VondraProcessDetach);
  } catch (...) {
    // A failure inside the entry never refuses the load.
  }
}

}  // namespace
