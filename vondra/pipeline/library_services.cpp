/*
 * Backs the pipeline's service interface with the process's trace word, log and processor count,
 * and copies configuration values out by value.
 */
#include "pipeline/library_services.h"

#include <string>

#include "base/dll_config.h"
#include "base/process_facts.h"
#include "base/log.h"
#include "platform/utf16.h"

namespace vondra {

void LibraryServices::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = platform::VFormat(format, args);
  va_end(args);
  LogLine(line);
}

std::uint32_t ProcessLibraryServices::TraceFlags() const { return TraceWord(); }

// A string_view need not end in a null character, so a std::string copy supplies one.
void ProcessLibraryServices::LogLine(std::string_view line) { LogWrite(std::string(line).c_str()); }

std::uint32_t ProcessLibraryServices::ProcessorCount() const {
  // The qualifier picks the free function; the bare name would find this method and recurse.
  const unsigned count = vondra::ProcessorCount();
  return count > 0 ? count : 1u;
}

LibraryValues ProcessLibraryServices::Values() const {
  LibraryValues values;
  if (config_ == nullptr) return values;
  const DllCfg& cfg = *config_;
  values.pipelineWB = cfg.pipelineWB;
  values.pipelineMatrix = cfg.pipelineMatrix;
  values.tempTint = cfg.tempTint;
  values.thisMatrix = cfg.thisMatrix;
  values.ispWB = cfg.ispWB;
  values.ispMatrix = cfg.ispMatrix;
  values.ispGamma = cfg.ispGamma;
  values.enableDefect = cfg.enableDefect;
  values.frameRateHistogramV2 = cfg.frameRateHistogramV2;
  return values;
}

ProcessLibraryServices& DefaultLibraryServices() {
  // Built on the first call without a configuration, so Values() returns the defaults of
  // LibraryValues.
  static ProcessLibraryServices services;
  return services;
}

}  // namespace vondra
