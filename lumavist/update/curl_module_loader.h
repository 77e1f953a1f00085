// The libcurl module (liblumavist_curl.so) loaded with the first fetch, download or address
// check: beside the program first, then through the loader's search.
#pragma once

#include <mutex>
#include <string>

#include "platform/call_table_module.h"
#include "update/curl_module.h"

namespace lumavist::update {

// The module's name as the program looks it up.
inline constexpr const char* kCurlModuleName = "lumavist_curl.dll";

class CurlModule : public platform::CallTableModule<LcuCalls> {
 public:
  explicit CurlModule(std::string name = kCurlModuleName);
  // The module's calls with curl_global_init done once, before any thread has them (it is not
  // safe beside other libcurl calls); null when the module cannot be loaded.
  const LcuCalls* Calls() const;

 private:
  mutable std::once_flag initialised_;
};

// The program's module, by its own name.
const CurlModule& TheCurlModule();

}  // namespace lumavist::update
