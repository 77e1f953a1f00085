// A small host of the camera library: loads libvondra.so the way the program does (by
// name, binding its entry points through the prefix the library reports), lists the
// cameras, and pulls a few frames from the first one.
//   vondra_demo [frames]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace {

// Resolves exports by operation name, so the callers do not depend on the prefix a build uses. It
// keeps only a reference to the loaded library, which must outlive it and every function pointer
// it hands out.
class Library {
 public:
  explicit Library(const platform::DynamicLibrary& lib) : lib_(lib) {
    // A build without this export keeps the default prefix.
    if (auto prefix = lib.Function<decltype(&DllPrefix)>("DllPrefix")) prefix_ = prefix();
  }
  // An export by its operation name, as "<prefix>_<name>"; null when the build lacks it.
  template <class F>
  F Bind(const char* name) const {
    // "Open" becomes "Vondra_Open" under the default prefix. The function type comes from the
    // caller's template argument, so it must match the export named here.
    return lib_.Function<F>((prefix_ + "_" + name).c_str());
  }

 private:
  const platform::DynamicLibrary& lib_;
  std::string prefix_ = "Vondra";
};

// `units` is the capacity of the fixed-size field in UTF-16 units, not the length of its text.
std::string Text(const vondra_char16* field, std::size_t units) {
  return platform::Utf16ToUtf8(platform::FieldText({field, units}));
}

int PullFrames(const Library& vondra, const DeviceEntry& entry, unsigned frames) {
  const auto open = vondra.Bind<decltype(&Vondra_Open)>("Open");
  const auto close = vondra.Bind<decltype(&Vondra_Close)>("Close");
  const auto finalSize = vondra.Bind<decltype(&Vondra_get_FinalSize)>("get_FinalSize");
  const auto start = vondra.Bind<decltype(&Vondra_StartPullModeWithCallback)>("StartPullModeWithCallback");
  const auto wait = vondra.Bind<decltype(&Vondra_WaitImageV4)>("WaitImageV4");
  const auto stop = vondra.Bind<decltype(&Vondra_Stop)>("Stop");
  // All entry points are checked before the camera is opened, so this exit has nothing to release.
  if (!open || !close || !finalSize || !start || !wait || !stop) {
    std::printf("this build of the library cannot stream\n");
    return 1;
  }

  HVondra camera = open(entry.id);
  if (!camera) {
    std::printf("could not open %s\n", Text(entry.id, 64).c_str());
    return 1;
  }
  int width = 0;
  int height = 0;
  HRESULT hr = finalSize(camera, &width, &height);
  if (hr < 0 || width <= 0 || height <= 0) {
    std::printf("no image size (0x%08x)\n", static_cast<unsigned>(hr));
    close(camera);
    return 1;
  }
  // 24-bit rows padded to 4 bytes.
  const std::size_t pitch = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
  // A width of 5 needs 15 bytes a row and gets (120 + 31) / 32 * 4 = 16. The wait call receives no
  // buffer size, so the buffer must hold a whole image of the final size.
  std::vector<unsigned char> image(pitch * static_cast<std::size_t>(height));

  hr = start(camera, nullptr, nullptr);
  if (hr < 0) {
    std::printf("start failed (0x%08x)\n", static_cast<unsigned>(hr));
    close(camera);
    // A start that is not implemented counts as a normal end of the demo; other failures give exit
    // status 1.
    return hr == VONDRA_E_NOTIMPL ? 0 : 1;
  }
  int status = 0;
  for (unsigned i = 0; i < frames; ++i) {
    FrameInfoV4 info{};
    hr = wait(camera, 5000, image.data(), 0, 24, 0, &info);
    if (hr < 0) {
      std::printf("no frame (0x%08x)\n", static_cast<unsigned>(hr));
      status = 1;
      // Leaving the loop instead of returning lets the stop and close below still run.
      break;
    }
    std::printf("frame %u: %u x %u", i + 1, info.width, info.height);
    // The sequence number and exposure time are printed only when their flag marks them as filled
    // in.
    if (info.flag & VONDRA_FRAMEINFO_FLAG_SEQ) std::printf(", seq %u", info.seq);
    if (info.flag & VONDRA_FRAMEINFO_FLAG_EXPOTIME) std::printf(", %u us", info.expotime);
    std::printf("\n");
  }
  stop(camera);
  close(camera);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number parses as 0, which lists the cameras without streaming.
  const unsigned frames = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 5;
  platform::DynamicLibrary lib("vondra.dll");
  if (!lib.IsLoaded()) {
    std::fprintf(stderr, "libvondra.so is missing: %s\n", lib.Error().c_str());
    return 1;
  }
  std::printf("loaded %s\n", lib.Path().c_str());
  const Library vondra(lib);

  const auto enumerate = vondra.Bind<decltype(&Vondra_EnumV2)>("EnumV2");
  if (!enumerate) {
    std::printf("this build of the library has no enumeration\n");
    return 1;
  }
  // The enumeration is not told the array's size, so the array must have room for the maximum
  // number of devices.
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  const unsigned n = enumerate(entries.data());
  std::printf("%u camera(s)\n", n);
  for (unsigned i = 0; i < n && i < VONDRA_MAX_DEVICES; ++i) {
    std::printf("  %s  [%s]\n", Text(entries[i].displayname, 64).c_str(), Text(entries[i].id, 64).c_str());
  }
  if (n == 0) {
    std::printf("no camera found (set VONDRA_SIMULATE to list simulated cameras)\n");
    return 0;
  }
  if (frames == 0) return 0;
  return PullFrames(vondra, entries[0], frames);
}
