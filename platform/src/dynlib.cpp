/*
 * Loads shared libraries by Windows-style or plain names and finds symbols and file paths in the
 * running process. A DynamicLibrary turns its name into a file name, then tries the folder of the
 * executable, the loader's own search and last the program's search folders. It owns the handle it
 * gets: success leaves path_ set, failure leaves a null handle with the reason in error_.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace platform {

// "codec.dll" becomes "libcodec.so" and "libz.DLL" becomes "libz.so"; a name with a slash or
// without the ending stays as it is.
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
  // The loader's name may be relative or a link; when it cannot be resolved, it is returned as it
  // stands.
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
      // RTLD_NOW makes a missing function fail here and not at its first call; RTLD_LOCAL keeps
      // the library's symbols out of the global scope.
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
      if (besideError.empty() && file.find('/') == std::string::npos) LoadFromProgramSearchPath(file);
    }
  }
}

// The loader searches a bare name by the run path of the object that calls dlopen. A
// sanitizer's runtime intercepts dlopen and calls it itself, so the program's run path is
// skipped; its folders, as the loader lists them for the program, are tried here in order.
void DynamicLibrary::LoadFromProgramSearchPath(const std::string& file) {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (!program) return;
  Dl_serinfo size{};
  // The first call yields only the size and count, which the second needs filled in at the head of
  // its buffer.
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) {
    dlclose(program);
    return;
  }
  // Rounded up to whole aligned units: with 32-byte units, 100 bytes take (100 + 31) / 32 = 4.
  std::vector<std::max_align_t> storage((size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
  info->dls_size = size.dls_size;
  info->dls_cnt = size.dls_cnt;
  const bool listed = dlinfo(program, RTLD_DI_SERINFO, info) == 0;
  dlclose(program);
  if (!listed) return;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const std::string candidate = std::string(info->dls_serpath[i].dls_name) + "/" + file;
    if (!std::filesystem::exists(candidate)) continue;
    handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      path_ = candidate;
      error_.clear();
      return;
    }
    if (const char* e = dlerror()) error_ = e;
    // The first folder that has the file decides, even if loading it fails.
    return;
  }
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& o) noexcept
    : handle_(o.handle_), error_(std::move(o.error_)), path_(std::move(o.path_)) {
  // Otherwise both destructors would close the same handle.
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
