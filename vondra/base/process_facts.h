// What the library knows of the process it was loaded into: its own file, the processor
// count read at load and the application name a host gives. Set by the library entry and
// the exports; read by any layer.
#pragma once

#include <string>

namespace vondra {

// The library's own file (ini and log files sit beside it) and the logical processors.
const std::string& LibraryPath();
unsigned ProcessorCount();
void SetProcessFacts(const std::string& libraryPath, unsigned processors);

// The application name a host gave with DllAppName; empty by default.
std::string ApplicationName();
void SetApplicationName(const char* name);

}  // namespace vondra
