// What a transport's camera object takes from the library that makes it: the library
// configuration (read by the camera for as long as it lives), the trace word and the host's
// application name. The library object answers it (api/library.h) and hands it in, so the
// transports below the library never reach for the process's library themselves.
#pragma once

#include <cstdint>
#include <string>

namespace vondra {

struct DllCfg;

class LibrarySettings {
 public:
  virtual const DllCfg& Config() const = 0;
  virtual std::uint32_t TraceWord() const = 0;
  virtual std::string ApplicationName() const = 0;

 protected:
  ~LibrarySettings() = default;
};

}  // namespace vondra
