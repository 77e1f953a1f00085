// The built libvondra.so as a host sees it: loaded by path into a program that exports its
// window-message poster (as the desktop program does), entry points bound by the prefix
// the library reports, and nothing but the C interface in its dynamic symbol table.
//
// This program does not link the library's code; everything goes through dlopen/dlsym.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export_names.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

namespace fs = std::filesystem;

// Checks the built shared object from outside, both as a file and as a loaded library. The file
// checks parse its ELF dynamic symbol table and the linker's version script, and compare each with
// the table of export names. The loading checks share one copy, opened once for the suite with a
// simulated camera configured, and bind functions through the prefix that the library reports.
// That prefix must be fetched before any other entry point is looked up. A file that cannot be
// opened reads as empty, which the comparisons then report as absent names.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The defined, visible symbols of an ELF-64 shared object's dynamic symbol table.
std::set<std::string> DynamicSymbols(const std::string& path) {
  const std::vector<char> file = ReadFile(path);
  std::set<std::string> names;
  // A file too short for the header, or one that is not 64-bit ELF, yields an empty set, so the
  // caller sees every expected name as absent.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  // A header that would reach past the end of the file comes back zeroed. Its type is then
  // SHT_NULL, so the loop below passes over it.
  const auto section = [&](std::size_t i) {
    Elf64_Shdr sh{};
    const std::size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
    return sh;
  };
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    // For a symbol table, sh_link is the index of the string table that holds its names.
    const Elf64_Shdr strtab = section(sh.sh_link);
    // Steps over whole entries only. An Elf64_Sym has 24 bytes, so a section of 72 bytes is read
    // at offsets 0, 24 and 48.
    for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof sym);
      // Undefined symbols are what the library imports from others, not what it offers; the
      // reserved first entry of the table drops out here as well.
      if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
      const int bind = ELF64_ST_BIND(sym.st_info);
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      // Hidden, internal and protected symbols are left out, so only names with default visibility
      // are compared.
      if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
      names.insert(file.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

// Sorted like the other two sets, which std::set_difference requires and which lets whole sets be
// compared directly.
std::set<std::string> ExpectedNames() { return {std::begin(test::kExportNames), std::end(test::kExportNames)}; }

// The names the version script makes global.
std::set<std::string> VersionScriptNames(const std::string& path) {
  std::ifstream in(path);
  std::set<std::string> names;
  std::string line;
  bool global = false;
  while (std::getline(in, line)) {
    // With all white space gone, an indented "  Vondra_Close;" becomes "Vondra_Close;" and the
    // section labels can be matched as whole lines.
    line.erase(std::remove_if(line.begin(), line.end(), ::isspace), line.end());
    if (line == "global:") global = true;
    if (line == "local:") global = false;
    // Relies on the script giving each name a line of its own. The semicolon is cut off, and a
    // pattern after "local:" is not taken because the flag is down by then.
    if (global && !line.empty() && line.back() == ';') names.insert(line.substr(0, line.size() - 1));
  }
  return names;
}

class LoadedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps test programs that run at the same time from sharing
    // a copy.
    dir_ = new std::string((fs::temp_directory_path() / ("vondra-exports-" + std::to_string(getpid()))).string());
    fs::create_directories(*dir_);
    const std::string copy = *dir_ + "/libvondra.so";
    fs::copy_file(VONDRA_SO_PATH, copy, fs::copy_options::overwrite_existing);
    // One simulated camera, so the open and close exports have something to act on.
    setenv("VONDRA_SIMULATE", "usb", 1);
    // Both environment changes come before dlopen, so they are in place for code that the library
    // runs while loading.
    unsetenv("VONDRA_DEBUG_OUTPUT");
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL keeps
    // the library's names out of the global scope, so a lookup through RTLD_DEFAULT is not
    // answered by this copy.
    lib_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    using Prefix = decltype(&DllPrefix);
    // Looked up directly because Entry needs prefix_, which is set only from this function's
    // answer.
    const auto prefix = reinterpret_cast<Prefix>(dlsym(lib_, "DllPrefix"));
    ASSERT_NE(prefix, nullptr);
    prefix_ = new std::string(prefix());
  }
  // The library stays loaded until the process ends, as hosts keep it.
  static void TearDownTestSuite() {
    // The error_code overload reports a failed removal without throwing. Deleting the file does
    // not disturb the mapping that is still loaded.
    std::error_code ec;
    fs::remove_all(*dir_, ec);
  }

  // An entry point as a host forms its name: "<prefix>_<operation>" for the public
  // family, the plain name for the private ones.
  static void* Entry(const std::string& exportName) {
    // With the prefix "Vondra", "Vondra_Close" loses its 7-character head and is rebuilt as
    // "Vondra" + "_" + "Close". A name such as "DllAfStep" lacks the head and is looked up as it
    // stands.
    const std::string publicHead = "Vondra_";
    if (exportName.rfind(publicHead, 0) == 0) {
      return dlsym(lib_, (*prefix_ + "_" + exportName.substr(publicHead.size())).c_str());
    }
    return dlsym(lib_, exportName.c_str());
  }
  template <class F>
  static F Bind(const char* exportName) {
    // The cast is unchecked: F has to be the type declared in the header for the same export, and
    // a missing name gives a null pointer that must not be called.
    return reinterpret_cast<F>(Entry(exportName));
  }

  // Static because the suite set-up fills them once and every test of the suite uses the same
  // loaded library.
  static void* lib_;
  static std::string* prefix_;
  static std::string* dir_;
};

void* LoadedLibrary::lib_ = nullptr;
std::string* LoadedLibrary::prefix_ = nullptr;
std::string* LoadedLibrary::dir_ = nullptr;

TEST_F(LoadedLibrary, EveryExportIsFoundByThePrefixedName) {
  EXPECT_EQ(*prefix_, "Vondra");
  std::vector<std::string> missing;
  for (const char* name : test::kExportNames) {
    if (!Entry(name)) missing.push_back(name);
  }
  // The message is built only when the check fails, and then the list has a first element to show.
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
  // The host side of window-message delivery is in place, as in the desktop program.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "PostMessageW"), nullptr);
}

TEST_F(LoadedLibrary, TheSymbolTableHoldsTheInterfaceAndNothingElse) {
  // Reads the built file itself, not the copy that was loaded.
  const std::set<std::string> have = DynamicSymbols(VONDRA_SO_PATH);
  const std::set<std::string> want = ExpectedNames();
  std::vector<std::string> extra, absent;
  std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(absent));
  EXPECT_TRUE(extra.empty()) << extra.size() << " unexpected, first " << extra.front();
  EXPECT_TRUE(absent.empty()) << absent.size() << " absent, first " << absent.front();
  // The fixed count makes a name added to or removed from both the library and the table show up
  // as well.
  EXPECT_EQ(have.size(), 265u);
  EXPECT_EQ(VersionScriptNames(VONDRA_MAP_PATH), want);
}

TEST_F(LoadedLibrary, NullHandlesAreRefusedThroughTheBinaryInterface) {
  EXPECT_EQ(Bind<decltype(&Vondra_put_ExpoTime)>("Vondra_put_ExpoTime")(nullptr, 1000), VONDRA_E_INVALIDARG);
  FrameInfoV4 info{};
  EXPECT_EQ(Bind<decltype(&Vondra_PullImageV4)>("Vondra_PullImageV4")(nullptr, nullptr, 0, 24, 0, &info),
            VONDRA_E_INVALIDARG);
  EXPECT_EQ(Bind<decltype(&Vondra_get_SerialNumber)>("Vondra_get_SerialNumber")(nullptr, nullptr),
            VONDRA_E_INVALIDARG);
  EXPECT_EQ(Bind<decltype(&Vondra_StartPushModeV4)>("Vondra_StartPushModeV4")(nullptr, nullptr, nullptr, nullptr,
                                                                              nullptr),
            VONDRA_E_INVALIDARG);
  EXPECT_EQ(Bind<decltype(&DllRwcFlash)>("DllRwcFlash")(nullptr, 0, 0, 0, nullptr), VONDRA_E_INVALIDARG);
  EXPECT_EQ(Bind<decltype(&Vondra_query_Model)>("Vondra_query_Model")(nullptr), nullptr);
  // There is no result to compare; the check is that closing a null handle returns at all.
  Bind<decltype(&Vondra_Close)>("Vondra_Close")(nullptr);
}

TEST_F(LoadedLibrary, HandlelessAnswersCrossTheInterface) {
  const auto version = Bind<decltype(&Vondra_Version)>("Vondra_Version");
  const auto narrow = Bind<decltype(&DllVersion)>("DllVersion");
  EXPECT_EQ(platform::Utf16ToUtf8(version()), narrow());
  // Starts at 0 so that the 500 expected below must have been written by the call.
  std::uint16_t target = 0;
  EXPECT_EQ(Bind<decltype(&DllGetDefAE)>("DllGetDefAE")(nullptr, &target), 0);
  EXPECT_EQ(target, 500);
  EXPECT_EQ(Bind<decltype(&DllAfStep)>("DllAfStep")(), 5);
  // The list carries no count: a null pointer ends it, and the loop below walks up to that.
  const VondraModel* const* all = Bind<decltype(&Vondra_all_Model)>("Vondra_all_Model")();
  std::size_t n = 0;
  while (all[n]) ++n;
  // 46 built in, and the simulator's 17 its "usb" camera brings.
  EXPECT_EQ(n, 46u + 17u);
  const VondraModel* model = Bind<decltype(&Vondra_get_Model)>("Vondra_get_Model")(0x0547, 0x6130);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->preview, 3u);
  EXPECT_EQ(model->res[0].width, 1280u);
}

TEST_F(LoadedLibrary, ACameraOpensAndClosesThroughTheInterface) {
  const auto enumerate = Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2");
  const unsigned count = enumerate(nullptr);
  // A null array asks for the count alone; the second call fills the entries.
  ASSERT_EQ(count, 1u);
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  ASSERT_EQ(enumerate(entries.data()), 1u);
  ASSERT_NE(entries[0].model, nullptr);

  HVondra h = Bind<decltype(&Vondra_Open)>("Vondra_Open")(entries[0].id);
  ASSERT_NE(h, nullptr);
  // The handle's model is the entry's model, read by layout.
  EXPECT_EQ(Bind<decltype(&Vondra_query_Model)>("Vondra_query_Model")(h), entries[0].model);
  int w = 0, hgt = 0;
  EXPECT_EQ(Bind<decltype(&Vondra_get_Resolution)>("Vondra_get_Resolution")(h, 0, &w, &hgt), VONDRA_S_OK);
  EXPECT_EQ(static_cast<unsigned>(w), entries[0].model->res[0].width);
  EXPECT_EQ(static_cast<unsigned>(hgt), entries[0].model->res[0].height);
  FrameInfoV2 record;
  // A fill pattern that a real record would hardly have throughout shows whether the failed pull
  // touched any byte of it.
  std::memset(&record, 0xAB, sizeof record);
  const HRESULT pulled = Bind<decltype(&Vondra_PullImageV2)>("Vondra_PullImageV2")(h, nullptr, 24, &record);
  EXPECT_LT(pulled, 0);  // not started: nothing to pull
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0xAB; }));
  // Stopping a camera that was never started counts as success.
  EXPECT_EQ(Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h), VONDRA_S_OK);
  Bind<decltype(&Vondra_Close)>("Vondra_Close")(h);
  // Only one camera is simulated, so index 1 names none and no handle comes back.
  EXPECT_EQ(Bind<decltype(&Vondra_OpenByIndex)>("Vondra_OpenByIndex")(1), nullptr);
}

}  // namespace
}  // namespace vondra
