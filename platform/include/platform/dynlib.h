// Dynamic libraries: dlopen/dlsym with the Windows naming rule "x.dll" -> "libx.so",
// looked up beside the executable first.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "x.dll" -> "libx.so"; "libx.so" and paths with a folder are kept as they are.
std::string LibraryFileName(std::string_view configuredName);

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  // Loads `name` (after LibraryFileName): a path with a '/' is loaded as given;
  // a bare name is tried beside the executable first, then through the loader's search (the
  // program's own, also where a sanitizer's runtime makes the dlopen call).
  explicit DynamicLibrary(std::string_view name);
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  // Why the last load failed (dlerror text).
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  void* Symbol(const char* name) const;
  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  // Keeps the library loaded until the process ends.
  void Leak() { handle_ = nullptr; }

 private:
  void LoadFromProgramSearchPath(const std::string& file);

  void* handle_ = nullptr;
  std::string error_;
  std::string path_;
};

// Folder of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ExecutableDirectory();
// Full path of the running executable.
std::string ExecutablePath();
// Full path of the shared object (or executable) that contains `address` (dladdr).
std::string ModulePathOf(const void* address);
// Looks a symbol up in the whole process (RTLD_DEFAULT).
void* ProcessSymbol(const char* name);

}  // namespace platform
