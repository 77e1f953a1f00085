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

// What a test pipeline is made for; everything else comes from ParamsFixture.
struct PipelineShape {
  std::uint8_t format = 0;  // pixel format: 0 RAW8, 2 RAW12, ...
  std::uint32_t outputKind = kOutputRgb24;
  std::int32_t width = 8;
  std::int32_t height = 4;
  bool bgr = false;
  std::uint8_t phase = 1;
  bool bandThreads = true;
};

template <class T>
PipelinePtr<T> MakePipeline(LibraryServices& services, const PipelineModel& model, const PipelineShape& shape) {
  ParamsFixture f(model, &services, nullptr);
  f.params.pixelFormat = shape.format;
  f.params.outputKind = shape.outputKind;
  f.params.width = shape.width;
  f.params.height = shape.height;
  f.params.bgr = shape.bgr ? 1 : 0;
  f.params.bayerPhase = shape.phase;
  f.params.bandThreadsAllowed = shape.bandThreads ? 1 : 0;
  return PipelinePtr<T>(PL_New<T>(f.params));
}

}  // namespace vondra::test
