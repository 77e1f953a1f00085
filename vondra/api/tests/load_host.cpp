// A minimal host program for the tests: loads the camera library by path, as hosts do,
// uses its private flag exports, and unloads it.
//   vondra_load_host <library> [<set> <clear>]
//   vondra_load_host <library> stay      (keeps it loaded until the process exits)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using Get = unsigned (*)();
  using Put = int (*)(unsigned, unsigned);
  const auto get = reinterpret_cast<Get>(dlsym(lib, "DllgetPrivateFlag"));
  const auto put = reinterpret_cast<Put>(dlsym(lib, "DllputPrivateFlag"));
  if (!get || !put) return 3;
  std::printf("flags=0x%x\n", get());
  const bool stay = argc == 3 && std::strcmp(argv[2], "stay") == 0;
  if (argc >= 4) {
    std::printf("put=%d\n", put(std::strtoul(argv[2], nullptr, 0), std::strtoul(argv[3], nullptr, 0)));
    std::printf("flags=0x%x\n", get());
  }
  // The library's internals stay out of the dynamic symbol table.
  std::printf("internal=%s\n", dlsym(lib, "_ZN6vondra7InitDllERKNS_16EntryEnvironmentE") ? "visible" : "hidden");
  std::fflush(stdout);
  if (!stay) dlclose(lib);
  return 0;
}
