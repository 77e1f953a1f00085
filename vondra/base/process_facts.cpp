/*
 * Holds the library path and processor count in one record created on first use. Nothing locks it,
 * so set it before other threads read; until then the count is 1.
 */
#include "base/process_facts.h"

#include <mutex>

namespace vondra {
namespace {

struct Facts {
  std::string libraryPath;
  unsigned processors = 1;
};

Facts& TheFacts() {
  static Facts* const facts = new Facts;  // outlives the library end
  return *facts;
}

}  // namespace

const std::string& LibraryPath() { return TheFacts().libraryPath; }
unsigned ProcessorCount() { return TheFacts().processors; }

void SetProcessFacts(const std::string& libraryPath, unsigned processors) {
  Facts& f = TheFacts();
  f.libraryPath = libraryPath;
  f.processors = processors;
}

}  // namespace vondra
