// Binding the camera library and the network-camera library by name, against real
// shared libraries: three stand-ins for the camera library, the shipped network-camera
// library and the camera library itself.
#include "library_binding.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace lumavist::shell;
namespace fs = std::filesystem;

// Loads shared libraries, resolves their exports through a symbol lookup into a table of entry
// points, and checks which pointers are set and what some of them return. Two tests replace the
// library with a lambda that records the names asked for or supplies a prefix, which exposes the
// lookup order and the naming rules. The tests that load a library keep it in scope while they
// call through the table.
std::string Stub(const char* kind) { return std::string(STUB_LIBRARY_DIR) + "/libstubcam_" + kind + ".so"; }

int BoundCount(const lumavist::capture::CameraLibraryEntryPoints& e) {
  // Function pointers do not convert to const void* implicitly, hence the casts on the typed
  // entries. An entry added to the table has to be added here too, and the count of 13 below
  // raised.
  const void* entries[] = {e.deBayerV2, e.writeUart, e.readUart, reinterpret_cast<void*>(e.enumV2), e.open,
                           reinterpret_cast<void*>(e.putPrivateFlag), reinterpret_cast<void*>(e.getPrivateFlag),
                           reinterpret_cast<void*>(e.getDefAE), e.awbOnce, e.gigeWriteId, e.gigeReadId, e.lensName,
                           reinterpret_cast<void*>(e.afStep)};
  int n = 0;
  for (const void* p : entries) n += p != nullptr;
  return n;
}

TEST(CameraLibraryBinding, FullLibraryBindsEveryEntryPointAndItsDefaults) {
  LoadedLibrary lib = LoadProgramLibrary(wxString::FromUTF8(Stub("full")));
  ASSERT_TRUE(lib.ok()) << lib.error;
  const auto e = BindCameraLibrary(LookupIn(*lib.library));
  ASSERT_NE(e.prefix, nullptr);
  EXPECT_STREQ(e.prefix, "Vondra");
  EXPECT_EQ(BoundCount(e), 13);
  // The prefixed names are the "Vondra_" exports.
  EXPECT_EQ(e.open, lib.library->Symbol("Vondra_Open"));
  EXPECT_EQ(reinterpret_cast<void*>(e.enumV2), lib.library->Symbol("Vondra_EnumV2"));

  const CameraLibraryDefaults d = QueryCameraLibraryDefaults(e);
  // 420 and 7 differ from the fallbacks of 500 and 5, so they can only have come from the library.
  EXPECT_EQ(d.aeTarget, 420);
  EXPECT_EQ(d.afStep, 7);
  // The private flag word: value | (word & ~mask).
  EXPECT_EQ(e.getPrivateFlag(), 0x6000u);
  // Mask 0x4020 clears 0x4000 from 0x6000, and value 0x20 then makes 0x2020; bit 0x2000 lies
  // outside the mask and survives. The library keeps the word between calls, so the check for
  // 0x6000 has to come first.
  EXPECT_EQ(e.putPrivateFlag(0x20, 0x4020), 0);
  EXPECT_EQ(e.getPrivateFlag(), 0x2020u);
}

TEST(CameraLibraryBinding, MissingOptionalExportsStayNullWithFallbackDefaults) {
  for (const char* kind : {"bare", "failing"}) {
    SCOPED_TRACE(kind);
    LoadedLibrary lib = LoadProgramLibrary(wxString::FromUTF8(Stub(kind)));
    ASSERT_TRUE(lib.ok()) << lib.error;
    const auto e = BindCameraLibrary(LookupIn(*lib.library));
    EXPECT_STREQ(e.prefix, "Vondra");
    EXPECT_EQ(e.putPrivateFlag, nullptr);
    EXPECT_EQ(e.getPrivateFlag, nullptr);
    EXPECT_EQ(e.enumV2, nullptr);
    EXPECT_EQ(e.lensName, nullptr);
    const bool failing = std::string(kind) == "failing";
    // The two kinds reach the same defaults by different routes: "bare" has nothing to call, while
    // "failing" binds three entries, so a bad answer has to be rejected as well as a null pointer.
    EXPECT_EQ(BoundCount(e), failing ? 3 : 0);
    EXPECT_EQ(e.open != nullptr, failing);
    // DllGetDefAE failing (it wrote 999) or missing gives 500; DllAfStep 0 or missing 5.
    const CameraLibraryDefaults d = QueryCameraLibraryDefaults(e);
    EXPECT_EQ(d.aeTarget, 500);
    EXPECT_EQ(d.afStep, 5);
  }
}

TEST(CameraLibraryBinding, ThePrefixDecidesWhichNamesAreAskedFor) {
  std::vector<std::string> asked;
  const SymbolLookup lookup = [&](const char* name) -> void* {
    asked.push_back(name);
    if (std::string(name) == "DllPrefix") {
      // The export exists but returns null, which must count as no prefix. The unary plus turns
      // the lambda into a function pointer that can be cast.
      return reinterpret_cast<void*>(+[]() -> const char* { return nullptr; });
    }
    return nullptr;
  };
  const auto e = BindCameraLibrary(lookup);
  EXPECT_EQ(e.prefix, nullptr);
  // Without a prefix only the plain names are looked up, in order.
  const std::vector<std::string> expected = {"DllPrefix",    "DllputPrivateFlag", "DllgetPrivateFlag", "DllGetDefAE",
                                             "DllAwbOnce",   "DllGigeWriteId",    "DllGigeReadId",     "DllLensName",
                                             "DllAfStep"};
  // The exact match also shows that the five prefixed entries, such as open and enumV2, are never
  // asked for under any name.
  EXPECT_EQ(asked, expected);
}

TEST(CameraLibraryBinding, PrefixedNamesAreFormedOrRefused) {
  std::vector<std::string> asked;
  const SymbolLookup lookup = [&](const char* name) -> void* {
    asked.push_back(name);
    return nullptr;
  };
  EXPECT_EQ(GetPrefixedProc(lookup, "Open", "Vondra"), nullptr);
  EXPECT_EQ(GetPrefixedProc(lookup, "Open", nullptr), nullptr);
  // 250 characters, the underscore and the 4 of "Open" make 255; "OpenX" makes one more.
  const std::string longPrefix(250, 'P');
  EXPECT_EQ(GetPrefixedProc(lookup, "Open", longPrefix.c_str()), nullptr);  // 255 fits
  EXPECT_EQ(GetPrefixedProc(lookup, "OpenX", longPrefix.c_str()), nullptr);  // 256 does not
  // All four calls return null, so the recorded names tell a refusal from a failed search: the
  // null prefix and the 256-character name never reach the lookup.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Vondra_Open");
  EXPECT_EQ(asked[1], longPrefix + "_Open");

  // A prefix that is not a plain identifier is not used.
  for (const char* bad : {"", "Von dra", "Vondra_;rm", "9x"}) {
    // Static, because a lambda that captures cannot become a plain function pointer, while a
    // static local can be used without capture.
    static const char* current;
    current = bad;
    const SymbolLookup badPrefix = [](const char* name) -> void* {
      if (std::string(name) == "DllPrefix") return reinterpret_cast<void*>(+[]() -> const char* { return current; });
      return nullptr;
    };
    EXPECT_EQ(ExportPrefix(badPrefix), nullptr) << bad;
  }
}

TEST(NetworkLibraryBinding, TheShippedLibraryBindsByItsPrefix) {
  LoadedLibrary lib = LoadProgramLibrary(std::string(PROGRAM_BIN_DIR) + "/libtarnelm.so");
  ASSERT_TRUE(lib.ok()) << lib.error;
  const NetworkLibraryEntryPoints e = BindNetworkLibrary(LookupIn(*lib.library));
  ASSERT_NE(e.prefix, nullptr);
  EXPECT_STREQ(e.prefix, "Tarnelm");
  int bound = 0;
  for (void* p : e.entries) bound += p != nullptr;
  // The list below holds the same number of names, so an extra bound entry would show up here even
  // though each name is found.
  EXPECT_EQ(bound, 19);
  for (const char* name : {"Open", "PriFlag", "Stop", "get_Para", "put_Para", "get_Device", "get_HFlip", "put_HFlip",
                           "get_VFlip", "put_VFlip", "get_Negative", "put_Negative", "get_Chrome", "put_Chrome",
                           "get_CapSize", "get_Size", "get_Size_ById", "get_Codec", "Capture"}) {
    EXPECT_NE(e.Get(name), nullptr) << name;
  }
  EXPECT_EQ(e.Get("Dfc"), nullptr);  // no defect correction of its own
  // An unknown name gives null just as Dfc does, so a misspelt name looks like an absent export.
  EXPECT_EQ(e.Get("no such name"), nullptr);

  // It opens no real network cameras (only its simulated one, "sim:<name>").
  using OpenFn = void* (*)(const char16_t*);
  // The entries are untyped, so the caller supplies the signature and nothing checks it against
  // the library.
  EXPECT_EQ(reinterpret_cast<OpenFn>(e.Get("Open"))(u"rtsp://127.0.0.1/stream"), nullptr);
  using PriFlagFn = std::uint32_t (*)(std::uint32_t, std::uint32_t);
  const auto priFlag = reinterpret_cast<PriFlagFn>(e.Get("PriFlag"));
  EXPECT_EQ(priFlag(0x20, 0x20), 0x20u);
  // The value comes first and the mask second: this clears the bit set by the call before, so the
  // order of the two calls matters.
  EXPECT_EQ(priFlag(0, 0x20), 0u);
}

TEST(CameraLibraryBinding, TheCameraLibraryLoadsByItsConfiguredName) {
  // "vondra" from the edition file becomes "vondra.dll", which means libvondra.so.
  LoadedLibrary lib = LoadProgramLibrary(std::string(PROGRAM_BIN_DIR) + "/libvondra.so");
  ASSERT_TRUE(lib.ok()) << lib.error;
  const auto e = BindCameraLibrary(LookupIn(*lib.library));
  EXPECT_NE(e.getPrivateFlag, nullptr);
  EXPECT_NE(e.putPrivateFlag, nullptr);
  // This library may have no prefix; the private flag functions use plain names and must bind
  // either way.
  if (e.prefix) {
    EXPECT_STREQ(e.prefix, "Vondra");
  }
  const CameraLibraryDefaults d = QueryCameraLibraryDefaults(e);
  // These equal the fallbacks, so they hold whether the library gives these values or lacks the
  // exports.
  EXPECT_EQ(d.aeTarget, 500);
  EXPECT_EQ(d.afStep, 5);
  // The load above used a full path, so the step from configured name to file name is checked
  // separately.
  EXPECT_EQ(platform::LibraryFileName("vondra.dll"), "libvondra.so");
}

TEST(LibraryLoading, AMissingLibraryNamesItsFile) {
  const LoadedLibrary lib = LoadProgramLibrary("nosuchcamlib.dll");
  EXPECT_FALSE(lib.ok());
  // The mapped file name is filled in even when loading fails, because the message for the user is
  // built from it.
  EXPECT_EQ(lib.fileName, "libnosuchcamlib.so");
  EXPECT_FALSE(lib.error.empty());
  EXPECT_EQ(LibraryMissingText(lib.fileName), "libnosuchcamlib.so is missing.");
}

}  // namespace
