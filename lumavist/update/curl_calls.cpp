#include <mutex>

#include "platform/call_table_module.h"
#include "update/curl_module.h"

namespace lumavist::update {
namespace {

const platform::CallTableModule<LcuCalls>& TheCurlModule() {
  static const platform::CallTableModule<LcuCalls> module("lumavist_curl.dll", "lcu_calls", kLcuVersion,
                                                          "Fetching from a web address");
  return module;
}

}  // namespace

const LcuCalls* Curl() {
  const LcuCalls* calls = TheCurlModule().Calls();
  static std::once_flag once;
  if (calls) std::call_once(once, [calls] { calls->global_init(CURL_GLOBAL_ALL); });
  return calls;
}

std::string CurlModuleError() { return TheCurlModule().Error(); }

}  // namespace lumavist::update
