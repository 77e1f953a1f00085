// What the library knows of the process it was loaded into: its own file and the processor
// count read at load. Set by the library entry; read by any layer.
#pragma once

#include <string>

namespace vondra {

// The library's own file (ini and log files sit beside it) and the logical processors.
const std::string& LibraryPath();
unsigned ProcessorCount();
void SetProcessFacts(const std::string& libraryPath, unsigned processors);

}  // namespace vondra
