#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>

namespace platform {

std::string LibraryFileName(std::string_view name) {
  std::string n(name);
  if (n.find('/') != std::string::npos) return n;
  constexpr std::string_view kDll = ".dll";
  if (n.size() > kDll.size()) {
    std::string tail = n.substr(n.size() - kDll.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == kDll) {
      n.resize(n.size() - kDll.size());
      if (n.rfind("lib", 0) != 0) n = "lib" + n;
      return n + ".so";
    }
  }
  return n;
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableDirectory() {
  return std::filesystem::path(ExecutablePath()).parent_path().string();
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::error_code ec;
  auto p = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : p.string();
}

void* ProcessSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

DynamicLibrary::DynamicLibrary(std::string_view name) {
  const std::string file = LibraryFileName(name);
  std::string besideError;
  if (file.find('/') == std::string::npos) {
    const std::string beside = ExecutableDirectory() + "/" + file;
    if (std::filesystem::exists(beside)) {
      handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_) {
        path_ = beside;
      } else if (const char* e = dlerror()) {
        besideError = e;
      }
    }
  }
  if (!handle_) {
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      path_ = file;
    } else {
      // The file beside the program failed for a reason (a library it needs is missing)
      // that says more than the search by name.
      const char* e = dlerror();
      error_ = !besideError.empty() ? besideError : e ? e : "cannot load " + file;
    }
  }
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& o) noexcept
    : handle_(o.handle_), error_(std::move(o.error_)), path_(std::move(o.path_)) {
  o.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& o) noexcept {
  if (this != &o) {
    if (handle_) dlclose(handle_);
    handle_ = o.handle_;
    error_ = std::move(o.error_);
    path_ = std::move(o.path_);
    o.handle_ = nullptr;
  }
  return *this;
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace platform
