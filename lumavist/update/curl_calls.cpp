/*
 * Hands out the process-wide table of libcurl calls: both free functions go through one static
 * module object, whose Calls() finishes curl_global_init once before any caller, on whichever
 * thread, receives the table.
 */
#include "update/curl_module_loader.h"

namespace lumavist::update {

CurlModule::CurlModule(std::string name)
    : CallTableModule(std::move(name), "lcu_calls", kLcuVersion, "Fetching from a web address") {}

const LcuCalls* CurlModule::Calls() const {
  const LcuCalls* calls = CallTableModule::Calls();
  if (calls) std::call_once(initialised_, [calls] { calls->global_init(CURL_GLOBAL_ALL); });
  return calls;
}

const CurlModule& TheCurlModule() {
  static const CurlModule module;
  return module;
}

const LcuCalls* Curl() { return TheCurlModule().Calls(); }

std::string CurlModuleError() { return TheCurlModule().Error(); }

}  // namespace lumavist::update
