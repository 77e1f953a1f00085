/*
 * Supplies what pipeline tests run on: log lines held behind one mutex, ready-made models and
 * filled creation records. A model is handed to the fixture, which copies it and points the record
 * at its own copy. Lines() returns a copy, so a test can inspect the log without holding the lock.
 */
#include "test_support.h"

#include <algorithm>

namespace vondra::test {

void FakeServices::LogLine(std::string_view line) {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.emplace_back(line);
}

std::vector<std::string> FakeServices::Lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

bool FakeServices::Logged(const std::string& line) const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void FakeServices::ClearLines() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

PipelineModel ColourModel() {
  PipelineModel m;
  m.flags = 0;
  m.gainMin = 100;
  m.gainMax = 1600;
  m.gainDefault = 100;
  m.maxBitDepth = 12;
  m.maxWidth = 1920;
  m.maxHeight = 1080;
  return m;
}

PipelineModel MonoModel() {
  PipelineModel m = ColourModel();
  m.flags = model_flags::kMonochrome;
  return m;
}

ParamsFixture::ParamsFixture(const PipelineModel& m, LibraryServices* services, SettingsStore* store) : model(m) {
  params.pixelFormat = 0;
  params.bayerPhase = 1;
  params.outputKind = kOutputRgb24;
  params.bandThreadsAllowed = 1;
  params.width = 1920;
  params.height = 1080;
  // These pointers lead into the fixture's own members, so params must not be used after the
  // fixture is gone.
  params.expoRange = expoRange;
  params.model = &model;
  params.cfg = store;
  params.services = services;
}

}  // namespace vondra::test
