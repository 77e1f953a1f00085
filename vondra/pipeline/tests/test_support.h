// Shared fixtures of the pipeline tests: library services with an injected processor
// count, flag word and captured log, and creation records for hand-made models.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/library_services.h"
#include "pipeline/pipeline.h"
#include "pipeline/settings_store.h"

namespace vondra::test {

class FakeServices final : public LibraryServices {
 public:
  std::uint32_t TraceFlags() const override { return flags; }
  void LogLine(std::string_view line) override;
  std::uint32_t ProcessorCount() const override { return processors; }
  LibraryValues Values() const override { return values; }

  std::vector<std::string> Lines() const;
  bool Logged(const std::string& line) const;
  void ClearLines();

  std::uint32_t flags = kTraceIpp | kTraceSimd;
  std::uint32_t processors = 8;
  LibraryValues values;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// A colour model with a gain range, 12-bit, 1920 x 1080 at most.
PipelineModel ColourModel();
PipelineModel MonoModel();

// A creation record for `model` with the services and store given; 1920 x 1080 RGB24.
struct ParamsFixture {
  explicit ParamsFixture(const PipelineModel& m, LibraryServices* services, SettingsStore* store);
  ParamsFixture(const ParamsFixture&) = delete;
  ParamsFixture& operator=(const ParamsFixture&) = delete;
  PipelineParams params;
  PipelineModel model;
  std::uint32_t expoRange[3] = {100, 2000000, 40000};
};

}  // namespace vondra::test
