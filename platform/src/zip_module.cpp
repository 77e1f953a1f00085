/*
 * Exports a C entry point that returns the call table only on an exact version match, otherwise
 * null.
 */
#include "platform/zip_module.h"

extern "C" {

__attribute__((visibility("default"))) const ZipCalls* suite_zip_calls(unsigned version) {
  return version == kZipCallsVersion ? DirectZipCalls() : nullptr;
}

}
