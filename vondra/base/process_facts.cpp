#include "base/process_facts.h"

#include <mutex>

namespace vondra {
namespace {

struct Facts {
  std::mutex lock;  // the application name may be set while a camera opens elsewhere
  std::string libraryPath;
  unsigned processors = 1;
  std::string applicationName;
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

std::string ApplicationName() {
  Facts& f = TheFacts();
  std::lock_guard lock(f.lock);
  return f.applicationName;
}

void SetApplicationName(const char* name) {
  Facts& f = TheFacts();
  std::lock_guard lock(f.lock);
  f.applicationName = name ? name : "";
}

}  // namespace vondra
