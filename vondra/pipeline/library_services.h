// What the image pipeline uses of the library around it: the process-wide trace-flag
// word, the log, the processor count and the library configuration values read at
// load. A pipeline reaches them only through this interface, so tests give a pipeline
// its own processor count, flags and log without touching the process.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/trace.h"

namespace vondra {

struct DllCfg;

// Library configuration values the pipeline reads; each is fixed once the library has
// loaded.
struct LibraryValues {
  bool pipelineWB = true;      // software white-balance gain stage on
  bool pipelineMatrix = true;  // colour stage on
  bool tempTint = true;        // default white-balance mode of new stores
  bool thisMatrix = true;      // cameras without a matrix take the model's
  bool ispWB = true;           // gains may be written to a camera's processor
  bool ispMatrix = true;
  bool ispGamma = true;
  bool enableDefect = true;    // static and listed hot-pixel defect correction on
  std::uint32_t frameRateHistogramV2 = 0;  // output-histogram calls per second, 0 = no limiter
};

class LibraryServices {
 public:
  virtual ~LibraryServices() = default;
  virtual std::uint32_t TraceFlags() const = 0;
  // Writes one formatted line (no trailing newline) to the library's log.
  virtual void LogLine(std::string_view line) = 0;
  // Logical processors of the machine, never 0.
  virtual std::uint32_t ProcessorCount() const = 0;
  virtual LibraryValues Values() const = 0;

  // Ordinary lines are written when the word has kTraceDebugClass, failure lines of the
  // correction files with kTraceErrorClass.
  bool Wants(std::uint32_t bits) const { return (TraceFlags() & bits) != 0; }
  // printf-style line; callers test the flags first.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The services of this process: the library's trace word, its log, the processor count
// and the values of a library configuration (the built-in values without one).
class ProcessLibraryServices final : public LibraryServices {
 public:
  // `config`, when given, outlives the services.
  explicit ProcessLibraryServices(const DllCfg* config = nullptr) : config_(config) {}
  std::uint32_t TraceFlags() const override;
  void LogLine(std::string_view line) override;
  std::uint32_t ProcessorCount() const override;
  LibraryValues Values() const override;

 private:
  const DllCfg* config_;
};

// The process's services with the built-in configuration values, for a pipeline made
// without services of its own.
ProcessLibraryServices& DefaultLibraryServices();

}  // namespace vondra
