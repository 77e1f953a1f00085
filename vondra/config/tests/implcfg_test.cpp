/*
 * Runs the settings store against real files, an EEPROM held in memory and a registry kept in a
 * folder, and checks both what it returns and what it leaves behind. The fixture makes a fresh
 * temporary folder and points the per-user registry at it before a store exists. The usual path is
 * to seed a source, make a store on it, read or put values, then dump and inspect the file, key or
 * bytes directly. An EEPROM store needs init_eeprom before stored values can be read, since its
 * constructor gets no camera. A second store on the same source shows what a later use would load.
 */
#include "config/implcfg.h"
#include "config/settings_tree.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/dll_config.h"
#include "base/trace.h"
#include "config/cfg_block.h"
#include "config/cfg_text.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;
using platform::RegistryStore;
using platform::RegRoot;
using platform::RegValue;

// The expected registry keys and ini file names below spell this name out, so they must change
// with it.
constexpr char16_t kCamera[] = u"VD8300C";

// An EEPROM window in memory that records how far anything reached.
class MemoryEeprom : public EepromWindow {
 public:
  // Filled with 0xFF, so an unwritten window has no "CFBZ" header, and a byte still at 0xFF shows
  // that nothing was stored there.
  explicit MemoryEeprom(std::uint32_t size) : bytes(size, 0xFF) {}

  // A read that starts inside the window but runs past its end is cut short, and the result is the
  // count of bytes copied. A start outside the window is an error.
  HRESULT ReadEeprom(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override {
    ++reads;
    if (address >= bytes.size()) return E_INVALIDARG;
    std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(bytes.size() - address));
    // The 12-byte header still arrives whole, so the failure hits the read of the body that
    // follows it.
    if (shortReadAfterHeader && length != kCfgBlockHeaderSize) n /= 2;
    highestRead = std::max<std::uint64_t>(highestRead, std::uint64_t{address} + n);
    std::memcpy(buffer, bytes.data() + address, n);
    return static_cast<HRESULT>(n);
  }
  HRESULT WriteEeprom(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) override {
    ++writes;
    if (address >= bytes.size()) return E_INVALIDARG;
    std::uint32_t n = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(bytes.size() - address));
    // Half the data is really stored and the smaller count returned, so a caller that tests just
    // for a negative result would take this for success.
    if (shortWrite) n /= 2;
    std::memcpy(bytes.data() + address, data, n);
    return static_cast<HRESULT>(n);
  }
  std::uint32_t EepromSize() override { return static_cast<std::uint32_t>(bytes.size()); }

  // Seeds the memory without touching the counters. The data must fit behind `address`, as nothing
  // here checks it.
  void Put(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    std::copy(data.begin(), data.end(), bytes.begin() + address);
  }

  std::vector<std::uint8_t> bytes;
  int reads = 0;
  int writes = 0;
  std::uint64_t highestRead = 0;
  bool shortReadAfterHeader = false;
  bool shortWrite = false;
};

// Binary mode keeps line ends as they are, so exact comparisons hold. A file that cannot be opened
// reads as empty text.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ImplcfgTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the template has to be a writable array, not a
  // pointer to a literal.
  void SetUp() override {
    char tmpl[] = "/tmp/implcfg_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "hkcu");
    ::setenv("VONDRA_HKCU_DIR", (dir_ / "hkcu").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VONDRA_HKCU_DIR");
    // With an error code, remove_all reports a failure there instead of throwing, so a failed
    // cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Defaults with no configured source, as a library without configuration has them.
  static ImplcfgDefaults Plain() { return ImplcfgDefaults{}; }

  // The store can be neither copied nor moved, hence the pointer. It keeps no reference to the
  // defaults, so the temporary from Plain() may end with this call.
  std::unique_ptr<Implcfg> Make(const char16_t* params, const ImplcfgDefaults& d = Plain()) {
    return std::make_unique<Implcfg>(kCamera, params, d);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Gives a parameter such as "ini=<test folder>/cam.ini", in the UTF-16 that the store takes.
  std::u16string Param(const std::string& key, const std::string& name) const {
    return platform::Utf8ToUtf16(key + "=" + Path(name));
  }

  // Files in the test folder whose names start with a dot: temporary files left behind.
  std::vector<std::string> StrayTempFiles() const {
    std::vector<std::string> found;
    // Looks at the top level of the folder, not into its subfolders.
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().front() == '.') found.push_back(e.path().filename().string());
    }
    return found;
  }

  fs::path dir_;
};

// A row states just what its parameters change; fields left out take the values of a store with no
// parameters. A bare "eeprom" has a tree because its block is loaded later, while "json" or "ini"
// without a path has nothing to open and gets none.
TEST_F(ImplcfgTest, ParameterLists) {
  struct Case {
    const char16_t* params;
    char source;
    const char* location;
    bool tree;
    bool tempTint = true;
    bool autoExposure = true;
    bool god = false;
    std::uint32_t usbBlockPercent = 100;
  };
  // For "god" it is having a value that counts: "god=0" turns it on and a bare "god" does not.
  // "ae" is parsed as a boolean, so "yes" is false. A block size of 5, 1001 or "abc" leaves the
  // default 100, and 99.9 is cut to 99. An unknown "wb" value keeps the earlier choice, and the
  // odd item "a=b=c" does not stop the list.
  const Case cases[] = {
      {u"eeprom=256", 'e', "256", true},
      {u"eeprom=0x100", 'e', "0x100", true},
      {u"eeprom", 'e', "", true},
      {u"json", 'j', "", false},
      {u"ini", 'i', "", false},
      {u"Ini=/x.ini", '\0', "", false},  // keys compare with case
      {u"god", '\0', "", false, true, true, false},
      {u"god=0", '\0', "", false, true, true, true},
      {u"usbblocksize=5", '\0', "", false, true, true, false, 100},
      {u"usbblocksize=250", '\0', "", false, true, true, false, 250},
      {u"usbblocksize=99.9", '\0', "", false, true, true, false, 99},
      {u"usbblocksize=1001", '\0', "", false, true, true, false, 100},
      {u"usbblocksize=abc", '\0', "", false, true, true, false, 100},
      {u"wb=rgb;ae=false", '\0', "", false, false, false},
      {u"wb=rgb;wb=other", '\0', "", false, false, true},
      {u"wb=rgb;wb=temptint", '\0', "", false, true, true},
      {u"ae=2", '\0', "", false, true, true},
      {u"ae=yes", '\0', "", false, true, false},
      {u"ae", '\0', "", false, true, true},
      {u"a=b=c;god=1", '\0', "", false, true, true, true},
      {u";;eeprom=12;", 'e', "12", true},
      // The last source key wins and brings its own location.
      {u"eeprom=256;json", 'j', "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.params));
    auto cfg = Make(c.params);
    EXPECT_EQ(cfg->source(), c.source);
    EXPECT_EQ(cfg->location(), c.location);
    EXPECT_EQ(cfg->hasTree(), c.tree);
    EXPECT_EQ(cfg->tempTint, c.tempTint);
    EXPECT_EQ(cfg->autoExposure, c.autoExposure);
    EXPECT_EQ(cfg->god, c.god);
    EXPECT_EQ(cfg->usbBlockPercent, c.usbBlockPercent);
  }
}

TEST_F(ImplcfgTest, SwitchesAndDefaults) {
  ImplcfgDefaults d;
  d.tempTint = false;
  d.hflip = true;
  d.ispEnable = -1;
  d.cpuLatency = 7;
  d.gigeBusy = true;
  // "vflip=0" and "disableaf=x" switch on because a value is present, whatever it says, but
  // "gigebusy=false" is read as a boolean. hflip and ispMode are not named here, so they show the
  // library defaults coming through.
  auto cfg = Make(u"vflip=0;disableaf=x;cpulatency=-5;gigebusy=false;wb=temptint", d);
  EXPECT_TRUE(cfg->vflip);
  EXPECT_TRUE(cfg->hflip);
  EXPECT_TRUE(cfg->disableAf);
  EXPECT_EQ(cfg->cpuLatency, -5);
  EXPECT_FALSE(cfg->gigeBusy);
  EXPECT_TRUE(cfg->tempTint);
  EXPECT_EQ(cfg->ispMode, -1);
  EXPECT_FALSE(cfg->rawOn);
  EXPECT_FALSE(cfg->raw2);

  // A null list leaves the library defaults untouched, including the three that the list above
  // replaced.
  auto plain = Make(nullptr, d);
  EXPECT_FALSE(plain->tempTint);
  EXPECT_EQ(plain->cpuLatency, 7);
  EXPECT_TRUE(plain->gigeBusy);
  EXPECT_FALSE(plain->vflip);
}

TEST_F(ImplcfgTest, TooLongParameterListIsIgnored) {
  std::u16string params = u"god=1;";
  // The list is now 5006 characters long. It is dropped as a whole, not cut at a limit, so even
  // the valid "god=1" at its start has no effect.
  params.append(5000, u'a');
  auto cfg = Make(params.c_str());
  EXPECT_FALSE(cfg->god);
  EXPECT_EQ(cfg->source(), Implcfg::kNone);
}

TEST_F(ImplcfgTest, WithoutSourceEverythingIsDefault) {
  auto cfg = Make(nullptr);
  EXPECT_EQ(cfg->source(), Implcfg::kNone);
  EXPECT_FALSE(cfg->hasTree());
  // Without a tree the put is dropped in silence, which is why the read gives the caller's 42 and
  // not 5.
  cfg->PutInt("Expo", 5);
  EXPECT_EQ(cfg->GetInt("Expo", 42), 42);
  EXPECT_TRUE(cfg->GetBlob("Blob").empty());
  MemoryEeprom eeprom(1024);
  // Having an EEPROM at hand does not help: the source letter decides where dump writes, and there
  // is none. The export to a file fails with a different code and must not create the file.
  EXPECT_EQ(cfg->dump(&eeprom), E_INVALIDARG);
  EXPECT_EQ(cfg->dump_to_file(Path("x.ini")), E_NOTIMPL);
  EXPECT_FALSE(fs::exists(Path("x.ini")));
}

TEST_F(ImplcfgTest, SkipSwitchOpensNoSource) {
  // The file exists and would give 5, and an EEPROM is configured too. Reading the default 1
  // proves that the switch beats both the parameter and the library configuration.
  WriteFile(Path("cam.ini"), "Expo=5\n");
  ImplcfgDefaults d;
  d.skipSources = true;
  d.cfgEeprom = true;
  auto cfg = Make(Param("ini", "cam.ini").c_str(), d);
  EXPECT_EQ(cfg->source(), Implcfg::kNone);
  EXPECT_FALSE(cfg->hasTree());
  EXPECT_EQ(cfg->GetInt("Expo", 1), 1);

  // The library's trace word is where the switch comes from.
  const DllCfg config;
  EXPECT_TRUE(ImplcfgDefaults::FromLibrary(config, kTraceSkipChecks, "").skipSources);
  EXPECT_FALSE(ImplcfgDefaults::FromLibrary(config, 0, "").skipSources);
  EXPECT_EQ(ImplcfgDefaults::FromLibrary(config, 0, "Lumavist").appName, "Lumavist");
}

TEST_F(ImplcfgTest, SourcePrecedence) {
  // The three files hold the same key with different values, so the value read back tells which
  // file was opened.
  WriteFile(Path("VD8300C.ini"), "Where=folder\n");
  WriteFile(Path("given.json"), R"({"Where": "json"})");
  WriteFile(Path("given.ini"), "Where=ini\n");

  ImplcfgDefaults eepromAndFolder;
  eepromAndFolder.cfgEeprom = true;
  eepromAndFolder.addrEeprom = 300;
  eepromAndFolder.cfgIni = dir_.string();
  ImplcfgDefaults folderOnly;
  // A trailing slash on the folder must not be doubled: the location is compared as text with the
  // path built without it.
  folderOnly.cfgIni = dir_.string() + "/";
  // The address stays 0 here, and the location is then expected to be empty instead of "0".
  ImplcfgDefaults eepromAtZero;
  eepromAtZero.cfgEeprom = true;

  struct Case {
    std::u16string params;
    const ImplcfgDefaults* defaults;
    char source;
    std::string location;
  };
  // The first row has both an EEPROM and a folder configured, and the EEPROM wins. A parameter
  // beats both, and of two source parameters the later one decides.
  const Case cases[] = {
      {u"", &eepromAndFolder, 'e', "300"},
      {u"", &eepromAtZero, 'e', ""},
      {u"", &folderOnly, 'i', Path("VD8300C.ini")},
      {Param("json", "given.json"), &eepromAndFolder, 'j', Path("given.json")},
      {Param("ini", "given.ini"), &eepromAndFolder, 'i', Path("given.ini")},
      {u"registry", &folderOnly, 'r', ""},
      {Param("ini", "given.ini") + u";" + Param("json", "given.json"), &folderOnly, 'j', Path("given.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.params));
    auto cfg = Make(c.params.c_str(), *c.defaults);
    EXPECT_EQ(cfg->source(), c.source);
    EXPECT_EQ(cfg->location(), c.location);
  }

  // Each file source reads its own file.
  EXPECT_EQ(Make(u"", folderOnly)->snapshot().get<std::string>("Where"), "folder");
  EXPECT_EQ(Make(Param("json", "given.json").c_str(), folderOnly)->snapshot().get<std::string>("Where"), "json");
  EXPECT_EQ(Make(Param("ini", "given.ini").c_str(), folderOnly)->snapshot().get<std::string>("Where"), "ini");
}

TEST_F(ImplcfgTest, CameraNameCannotLeaveTheSettingsFolder) {
  ImplcfgDefaults d;
  d.cfgIni = (dir_ / "settings").string();
  // The slashes in the name become underscores, so "../../etc/x" is one file name,
  // ".._.._etc_x.ini", and its parent is still the settings folder.
  Implcfg cfg(u"../../etc/x", nullptr, d);
  EXPECT_EQ(cfg.source(), Implcfg::kIni);
  EXPECT_EQ(fs::path(cfg.location()).parent_path(), dir_ / "settings");
  EXPECT_EQ(fs::path(cfg.location()).filename(), ".._.._etc_x.ini");

  // A name of two dots has no slash to replace, yet as a path element it would mean the parent
  // folder. It becomes a single underscore.
  Implcfg dots(u"..", u"registry", d);
  EXPECT_EQ(dots.registryKey(), "Software\\MERIVO\\capi\\_");
}

TEST_F(ImplcfgTest, RegistryKeyNamesCompanyApplicationAndCamera) {
  auto cfg = Make(u"registry");
  EXPECT_EQ(cfg->registryKey(), "Software\\MERIVO\\capi\\VD8300C");
  // The key exists as soon as the store is made, before a value is put or dumped.
  EXPECT_TRUE(RegistryStore::KeyExists(RegRoot::CurrentUser, "Software\\MERIVO\\capi\\VD8300C"));

  ImplcfgDefaults named;
  named.appName = "lumavist";
  EXPECT_EQ(Make(u"registry", named)->registryKey(), "Software\\MERIVO\\lumavist\\VD8300C");
  // A key given as a parameter is taken whole: neither the application name nor the camera name is
  // added to it.
  EXPECT_EQ(Make(u"registry=Software\\Other\\Cam", named)->registryKey(), "Software\\Other\\Cam");
}

TEST_F(ImplcfgTest, TypedReadsFallBackToTheRegistry) {
  const std::string key = "Software\\MERIVO\\capi\\VD8300C";
  // 300 is 0x12C, whose low byte 0x2C is the 44 expected from the 8-bit read below.
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Small", RegValue::Dword(300)), 0u);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Wide", RegValue::Dword(1234)), 0u);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Neg", RegValue::Dword(0xFFFFFFFF)), 0u);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Text", RegValue::String("12")), 0u);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Big", RegValue::Qword(5)), 0u);

  auto cfg = Make(u"registry");
  ASSERT_TRUE(cfg->hasTree());
  // Only the low 8 bits of the DWORD count.
  EXPECT_EQ(cfg->GetUChar("Small", 7, 0, 255), 44);
  // The value found is copied into the tree, so that dump writes it back.
  EXPECT_EQ(cfg->snapshot().get<std::string>("Small"), "44");
  // The signed reader takes the same 32 bits, so 0xFFFFFFFF becomes -1 and does not fail as out of
  // range.
  EXPECT_EQ(cfg->GetInt("Neg", 0), -1);
  EXPECT_EQ(cfg->GetUShort("Wide", 0, 0, 1000), 1000);  // clamped
  // Only REG_DWORD values count for numbers.
  EXPECT_EQ(cfg->GetInt("Text", 9), 9);
  EXPECT_EQ(cfg->GetInt("Big", 9), 9);
  EXPECT_EQ(cfg->GetInt("Missing", 9), 9);

  // A tree text that does not convert falls back to the registry, then to the default.
  cfg->PutUInt("Wide", 70000);
  EXPECT_EQ(cfg->GetUShort("Wide", 3, 0, 65535), 1234);
  cfg->PutUInt("Other", 70000);
  EXPECT_EQ(cfg->GetUShort("Other", 3, 0, 65535), 3);
}

TEST_F(ImplcfgTest, TypedReadsFromTheTree) {
  // "Junk" and "Neg" separate texts that fail to convert from texts that convert but lie out of
  // range, such as "Huge"; the two are treated differently below.
  WriteFile(Path("cam.ini"),
            "Pad=12  \nJunk=12abc\nNeg=-7\nHuge=500\nBlob=x0a0bff\nOdd=x0a0\n");
  auto cfg = Make(Param("ini", "cam.ini").c_str());
  EXPECT_EQ(cfg->GetUInt("Pad", 0, 0, 100), 12u);  // trailing blanks allowed
  EXPECT_EQ(cfg->GetUInt("Junk", 5, 0, 100), 5u);
  EXPECT_EQ(cfg->GetInt("Neg", 0), -7);
  EXPECT_EQ(cfg->GetUInt("Neg", 5, 0, 100), 5u);      // no negative unsigned
  EXPECT_EQ(cfg->GetUInt("Huge", 0, 0, 100), 100u);   // what is found is clamped...
  EXPECT_EQ(cfg->GetUInt("Missing", 500, 0, 100), 500u);  // ...the default is not
  // Conversion comes before clamping: 500 fails as an 8-bit number, so the result is the default 1
  // and not the maximum 255.
  EXPECT_EQ(cfg->GetUChar("Huge", 1, 0, 255), 1);     // 500 is no 8-bit value
  // Clamping works upwards too: the 500 found is raised to the minimum 600.
  EXPECT_EQ(cfg->GetUShort("Huge", 0, 600, 700), 600);
  EXPECT_EQ(cfg->GetBlob("Blob"), (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF}));
  EXPECT_TRUE(cfg->GetBlob("Odd").empty());

  cfg->PutUChar("U8", 200);
  cfg->PutInt("I32", -2147483647 - 1);
  const std::uint8_t bytes[] = {0x00, 0xAB};
  cfg->PutBlob("B", bytes, 2);
  EXPECT_EQ(cfg->GetUChar("U8", 0, 0, 255), 200);
  EXPECT_EQ(cfg->GetInt("I32", 0), -2147483647 - 1);
  const pt::ptree tree = cfg->snapshot();
  EXPECT_EQ(tree.get<std::string>("U8"), "200");
  EXPECT_EQ(tree.get<std::string>("B"), "x00ab");
}

TEST_F(ImplcfgTest, BlobFallsBackToTheRegistry) {
  const std::string key = "Software\\MERIVO\\capi\\VD8300C";
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Bin", RegValue::Binary({1, 2, 3})), 0u);
  ASSERT_EQ(RegistryStore::SetValue(RegRoot::CurrentUser, key, "Num", RegValue::Dword(0x04030201)), 0u);
  auto cfg = Make(u"registry");
  EXPECT_EQ(cfg->GetBlob("Bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(cfg->snapshot().get<std::string>("Bin"), "x010203");
  // A blob read accepts a DWORD as well, as its four bytes with the lowest first.
  EXPECT_EQ(cfg->GetBlob("Num"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(cfg->GetBlob("None").empty());
}

TEST_F(ImplcfgTest, WriteRegistryWritesNumbersAndBytesOnly) {
  const std::string key = "Software\\MERIVO\\capi\\VD8300C";
  {
    auto cfg = Make(u"registry");
    const std::uint8_t blob[] = {0x0A, 0x0B};
    cfg->PutBlob("Blob", blob, 2);
    cfg->PutInt("Expo", 1000);
    cfg->PutInt("Neg", -1);
    const std::uint16_t low[4] = {0, 0, 0, 0};
    const std::uint16_t high[4] = {255, 255, 255, 255};
    // Four channels of 255 pack to 0xFFFFFFFF, which is beyond a signed 32-bit number, so the
    // registry writer has to accept unsigned texts as well as the -1 above.
    cfg->PutLevelRange(1, low, high);  // LevelRangeHigh = 4294967295
    cfg->PutText("Gamma", "abc");
    // The leading "x" makes this a binary value although its digits do not decode. An empty binary
    // is therefore written, whereas "abc" and the empty text write no value at all.
    cfg->PutText("Odd", "x0a0");
    cfg->PutText("Plus", "+5");
    cfg->PutText("Empty", "");
    // Nothing reaches the registry before dump.
    EXPECT_FALSE(RegistryStore::GetValue(RegRoot::CurrentUser, key, "Expo"));
    // The registry source needs no camera, so a null pointer is accepted here.
    EXPECT_EQ(cfg->dump(nullptr), S_OK);
  }
  EXPECT_EQ(RegistryStore::GetBinary(RegRoot::CurrentUser, key, "Blob"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "Expo"), 1000u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "Neg"), 0xFFFFFFFFu);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "LevelRange"), 1u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "LevelRangeHigh"), 0xFFFFFFFFu);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "LevelRangeLow"), 0u);
  EXPECT_EQ(RegistryStore::GetDword(RegRoot::CurrentUser, key, "Plus"), 5u);
  EXPECT_EQ(RegistryStore::GetBinary(RegRoot::CurrentUser, key, "Odd"), std::vector<std::uint8_t>{});
  EXPECT_FALSE(RegistryStore::GetValue(RegRoot::CurrentUser, key, "Gamma"));
  EXPECT_FALSE(RegistryStore::GetValue(RegRoot::CurrentUser, key, "Empty"));

  // What was written reads back through a new store.
  auto back = Make(u"registry");
  EXPECT_EQ(back->GetInt("Expo", 0), 1000);
  EXPECT_EQ(back->GetUInt("LevelRangeHigh", 0, 0, 0xFFFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(back->GetBlob("Blob"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
}

TEST_F(ImplcfgTest, EepromBlockRoundTrip) {
  MemoryEeprom eeprom(2048);
  {
    auto cfg = Make(u"eeprom=256");
    // init_eeprom must still be called on a blank chip in real use, and it has to leave a tree
    // behind so that the puts below are kept.
    cfg->init_eeprom(eeprom);  // blank EEPROM: bad header, empty tree
    EXPECT_EQ(cfg->GetInt("ExpoTime", 0), 0);
    cfg->PutUInt("ExpoTime", 12345);
    cfg->PutUShort("Gain", 150);
    const std::uint8_t blob[] = {1, 2, 3};
    cfg->PutBlob("Wb", blob, 3);
    const HRESULT hr = cfg->dump(&eeprom);
    // An EEPROM write reports success as a positive number, unlike the S_OK of the file and
    // registry sources, so callers must not compare with S_OK.
    EXPECT_GT(hr, 0);
  }
  // The block sits at the store's address, in the pinned layout.
  const std::uint8_t* block = eeprom.bytes.data() + 256;
  EXPECT_EQ(std::memcmp(block, "CFBZ", 4), 0);
  const std::uint32_t n = block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
  const std::uint32_t m = block[8] | block[9] << 8 | block[10] << 16 | std::uint32_t{block[11]} << 24;
  // The block holds ini text with the keys in the order they were put. Its lines are 15, 9 and 11
  // bytes long, so the stated text length is 35.
  const std::string text = "ExpoTime=12345\nGain=150\nWb=x010203\n";
  EXPECT_EQ(m, text.size());
  EXPECT_EQ(CfgExpand(std::span<const std::uint8_t>(block + 12, n), m), text);
  EXPECT_EQ(eeprom.bytes[255], 0xFF);  // nothing before the address
  EXPECT_EQ(eeprom.bytes[256 + 12 + n], 0xFF);  // nor after the block

  // A new store starts with an empty tree, so these values can have come from the chip alone.
  auto again = Make(u"eeprom=256");
  again->init_eeprom(eeprom);
  EXPECT_EQ(again->GetUInt("ExpoTime", 0, 0, 0xFFFFFFFF), 12345u);
  EXPECT_EQ(again->GetUShort("Gain", 0, 0, 1000), 150);
  EXPECT_EQ(again->GetBlob("Wb"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(ImplcfgTest, EepromAddressIsReadAsDecimal) {
  MemoryEeprom eeprom(1024);
  // Reading stops at the "x", so "0x100" means address 0 and not 256; the text itself is kept
  // unchanged as the location.
  auto cfg = Make(u"eeprom=0x100");
  cfg->PutInt("A", 1);
  EXPECT_GT(cfg->dump(&eeprom), 0);
  EXPECT_EQ(std::memcmp(eeprom.bytes.data(), "CFBZ", 4), 0);  // address 0

  // Explicit export addresses; -1 is the store's own.
  auto other = Make(u"eeprom=512");
  other->PutInt("B", 2);
  // An address given here overrides the store's own 512, and writing to it leaves that setting
  // alone, as the -1 call further down shows.
  EXPECT_GT(other->dump_to_eeprom(eeprom, 700), 0);
  EXPECT_EQ(std::memcmp(eeprom.bytes.data() + 700, "CFBZ", 4), 0);
  EXPECT_GT(other->dump_to_eeprom(eeprom, -1), 0);
  EXPECT_EQ(std::memcmp(eeprom.bytes.data() + 512, "CFBZ", 4), 0);
  // -1 is the one negative address with a meaning; others are refused, not wrapped to a large
  // unsigned value.
  EXPECT_EQ(other->dump_to_eeprom(eeprom, -2), E_INVALIDARG);
  EXPECT_EQ(Make(u"eeprom=-5")->dump_to_eeprom(eeprom, -1), E_FAIL);  // empty tree: nothing to write

  auto negative = Make(u"eeprom=-5");
  // With something to write, the address check is reached and -5 is refused. The write count
  // proves that the refusal comes before the chip is touched.
  negative->PutInt("C", 3);
  const int writes = eeprom.writes;
  EXPECT_EQ(negative->dump(&eeprom), E_INVALIDARG);
  EXPECT_EQ(eeprom.writes, writes);
}

// A block whose header is good but whose lengths or body are not.
std::vector<std::uint8_t> BlockWithHeader(const std::string& text, std::uint32_t n, std::uint32_t m) {
  // Starts from a good block and overwrites just the two lengths, lowest byte first. Magic and
  // body stay valid, so a refusal can be put down to the lengths.
  std::vector<std::uint8_t> block = CfgCompress(text);
  for (int i = 0; i < 4; ++i) {
    block[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    block[8 + i] = static_cast<std::uint8_t>(m >> (8 * i));
  }
  return block;
}

TEST_F(ImplcfgTest, EepromBlockRefusals) {
  const std::string text = "ExpoTime=777\n";
  const std::vector<std::uint8_t> good = CfgCompress(text);
  const std::uint32_t n = static_cast<std::uint32_t>(good.size() - 12);
  const std::uint32_t m = static_cast<std::uint32_t>(text.size());

  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    std::uint32_t address;
    bool loads;
    int reads = -1;  // -1: not pinned
  };
  std::vector<std::uint8_t> badMagic = good;
  badMagic[0] = 'X';
  // With 1024 bytes, a length of 2000 at address 100 would end at 100 + 12 + 2000 = 2112; it is
  // within the 65535 limit but outside the chip, so one read, the header, is allowed. A header at
  // 1020 would end at 1032, so not even that is read.
  const Case cases[] = {
      {"good", good, 100, true},
      {"bad magic", badMagic, 100, false},
      {"n = 0", BlockWithHeader(text, 0, m), 100, false},
      {"m = 0", BlockWithHeader(text, n, 0), 100, false},
      {"n > 65535", BlockWithHeader(text, 65536, m), 100, false},
      {"m > 65535", BlockWithHeader(text, n, 70000), 100, false},
      {"m too small", BlockWithHeader(text, n, m - 1), 100, false},
      {"m too large", BlockWithHeader(text, n, m + 1), 100, false},
      {"n too small", BlockWithHeader(text, n - 4, m), 100, false},
      // A length that would run past the end of the EEPROM: refused without reading there.
      {"n past the end", BlockWithHeader(text, 2000, m), 100, false, 1},
      // The header itself does not fit.
      {"header past the end", good, 1020, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryEeprom eeprom(1024);
    // At address 1020 just 4 bytes are left, and the block is cut to them so that Put stays inside
    // the vector.
    const std::size_t room = eeprom.bytes.size() - c.address;
    eeprom.Put(c.address, std::vector<std::uint8_t>(c.block.begin(), c.block.begin() + std::min(room, c.block.size())));
    auto cfg = Make(platform::Utf8ToUtf16("eeprom=" + std::to_string(c.address)).c_str());
    cfg->init_eeprom(eeprom);
    EXPECT_EQ(cfg->GetInt("ExpoTime", -1), c.loads ? 777 : -1);
    EXPECT_LE(eeprom.highestRead, eeprom.bytes.size());
    if (c.reads >= 0) {
      EXPECT_EQ(eeprom.reads, c.reads);
    }
    EXPECT_TRUE(cfg->hasTree());  // still usable: settings made now are written at stop
  }
}

TEST_F(ImplcfgTest, TruncatedEepromReadLoadsNothing) {
  MemoryEeprom eeprom(1024);
  eeprom.Put(0, CfgCompress("ExpoTime=777\n"));
  // The header is intact and promises a full body, of which half arrives. The store must compare
  // the count returned with the length it asked for or fail in decoding, and keep no partial
  // settings.
  eeprom.shortReadAfterHeader = true;
  auto cfg = Make(u"eeprom");
  cfg->init_eeprom(eeprom);
  EXPECT_EQ(cfg->GetInt("ExpoTime", -1), -1);
}

TEST_F(ImplcfgTest, EepromBlockThatCannotFitIsNotWritten) {
  // Past the window: the device would wrap the address round onto the chip's first records.
  MemoryEeprom small(64);
  auto cfg = Make(u"eeprom=16");
  // From address 16 the window has 48 bytes, 36 of them for the body after the header. Twenty keys
  // with varied values do not compress that far.
  for (int i = 0; i < 20; ++i) cfg->PutInt(("Key" + std::to_string(i)).c_str(), i * 7919);
  EXPECT_EQ(cfg->dump(&small), E_INVALIDARG);
  EXPECT_EQ(small.writes, 0);

  // Too large to be read back (text over 65,535 bytes).
  MemoryEeprom big(1 << 20);
  auto huge = Make(u"eeprom");
  std::mt19937 rng(1);
  std::vector<std::uint8_t> noise(40000);
  // As hex with its "x", the blob takes 80,001 characters. The window of 1 MiB has room for the
  // block, so it is the text length that causes the refusal.
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  huge->PutBlob("Presets", noise.data(), noise.size());
  EXPECT_EQ(huge->dump(&big), E_INVALIDARG);
  EXPECT_EQ(big.writes, 0);

  // A short write is a failure, not a success.
  MemoryEeprom flaky(1024);
  flaky.shortWrite = true;
  auto some = Make(u"eeprom");
  some->PutInt("A", 1);
  EXPECT_EQ(some->dump(&flaky), E_LENGTHMISMATCH);

  // An EEPROM store cannot write without a camera, and this has its own code, apart from a bad
  // address or a short write.
  EXPECT_EQ(some->dump(nullptr), E_POINTER);
}

TEST_F(ImplcfgTest, FileSourcesReadAndWriteTheirFormats) {
  WriteFile(Path("cam.ini"), "Expo=100\nGain=2\n");
  auto ini = Make(Param("ini", "cam.ini").c_str());
  EXPECT_EQ(ini->GetInt("Expo", 0), 100);
  ini->PutInt("Expo", 200);
  EXPECT_EQ(ini->dump(nullptr), S_OK);
  // The whole file is written anew from the tree, so the untouched "Gain" survives because it was
  // loaded, and it keeps its place.
  EXPECT_EQ(ReadFile(Path("cam.ini")), "Expo=200\nGain=2\n");

  // One value is quoted and one is a bare number. The tree holds text for both, so the typed
  // readers do not see a difference.
  WriteFile(Path("cam.json"), R"({"Expo": "100", "Gain": 3})");
  auto json = Make(Param("json", "cam.json").c_str());
  EXPECT_EQ(json->GetInt("Gain", 0), 3);
  json->PutInt("Expo", 300);
  EXPECT_EQ(json->dump(nullptr), S_OK);
  pt::ptree back;
  std::istringstream in(ReadFile(Path("cam.json")));
  pt::read_json(in, back);
  EXPECT_EQ(back.get<std::string>("Expo"), "300");
  EXPECT_EQ(back.get<std::string>("Gain"), "3");

  // A missing file gives an empty tree; the first dump creates it.
  auto fresh = Make(Param("ini", "new.ini").c_str());
  EXPECT_TRUE(fresh->hasTree());
  fresh->PutInt("A", 1);
  EXPECT_EQ(fresh->dump(nullptr), S_OK);
  EXPECT_EQ(ReadFile(Path("new.ini")), "A=1\n");

  // A malformed file gives an empty tree.
  WriteFile(Path("bad.json"), R"({"Expo": )");
  auto bad = Make(Param("json", "bad.json").c_str());
  EXPECT_TRUE(bad->hasTree());
  EXPECT_EQ(bad->GetInt("Expo", -1), -1);
  WriteFile(Path("dup.ini"), "A=1\nA=2\n");
  // Boost's ini reader refuses a repeated key. The result is an empty tree, not one with the first
  // or last value.
  EXPECT_TRUE(Make(Param("ini", "dup.ini").c_str())->snapshot().empty());
  EXPECT_TRUE(StrayTempFiles().empty());
}

TEST_F(ImplcfgTest, DumpToFileChoosesTheFormatByExtension) {
  // The EEPROM source gives a tree without a file or a camera; an export needs just the tree, and
  // its format does not depend on the source.
  auto cfg = Make(u"eeprom");
  cfg->PutInt("Expo", 5);
  EXPECT_EQ(cfg->dump_to_file(Path("out.JSON")), S_OK);
  const std::string json = ReadFile(Path("out.JSON"));
  // Values are kept as text, so the JSON writer puts the number in quotes.
  EXPECT_NE(json.find("\"Expo\": \"5\""), std::string::npos) << json;
  EXPECT_EQ(cfg->dump_to_file(Path("out.txt")), S_OK);
  EXPECT_EQ(ReadFile(Path("out.txt")), "Expo=5\n");
  fs::create_directories(dir_ / "dir.json.d");
  // Only the end of the path counts: ".json" inside a folder name still gives ini.
  EXPECT_EQ(cfg->dump_to_file(Path("dir.json.d") + "/plain"), S_OK);
  EXPECT_EQ(ReadFile(dir_ / "dir.json.d" / "plain"), "Expo=5\n");
  // This path names an existing folder, which a file cannot replace; the line after it shows that
  // missing parent folders are not created.
  EXPECT_EQ(cfg->dump_to_file(Path("dir.json.d")), E_FAIL);
  EXPECT_EQ(cfg->dump_to_file(Path("missing/folder/x.ini")), E_FAIL);
}

TEST_F(ImplcfgTest, FailedWriteLosesNothingAlreadyStored) {
  // Settings read from JSON may nest deeper than ini can hold: the ini writer fails
  // part-way through. The file on disk must stay as it was.
  WriteFile(Path("deep.json"), R"({"Top": "1", "A": {"B": {"C": "2"}}})");
  const std::string stored = "Expo=100\nGain=2\n";
  WriteFile(Path("keep.ini"), stored);
  ::chmod(Path("keep.ini").c_str(), 0640);

  // "Top" comes before the nested part, so writing straight into keep.ini would already have
  // destroyed its contents by the time the writer failed.
  auto cfg = Make(Param("json", "deep.json").c_str());
  ASSERT_EQ(cfg->snapshot().get<std::string>("Top"), "1");
  EXPECT_EQ(cfg->dump_to_file(Path("keep.ini")), E_FAIL);
  EXPECT_EQ(ReadFile(Path("keep.ini")), stored);

  // The same through the store's own ini file.
  auto ini = Make(Param("ini", "keep.ini").c_str());
  ASSERT_EQ(ini->GetInt("Expo", 0), 100);
  EXPECT_EQ(cfg->dump_to_file(Path("keep.ini")), E_FAIL);
  EXPECT_EQ(ReadFile(Path("keep.ini")), stored);
  // A failed write has to remove its temporary file too, or each attempt would leave one behind.
  EXPECT_TRUE(StrayTempFiles().empty());

  // A successful replace keeps the file's permission bits.
  ini->PutInt("Expo", 101);
  EXPECT_EQ(ini->dump(nullptr), S_OK);
  EXPECT_EQ(ReadFile(Path("keep.ini")), "Expo=101\nGain=2\n");
  // The file was set to 0640 at the start. A replacement made as a new file would have a mode of
  // its own unless the old one is carried over.
  struct stat st {};
  ASSERT_EQ(::stat(Path("keep.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(StrayTempFiles().empty());
}

TEST_F(ImplcfgTest, DumpThroughALinkReplacesTheFileItNames) {
  fs::create_directories(dir_ / "real");
  WriteFile(dir_ / "real" / "cam.ini", "A=1\n");
  // Replacing the path as given would turn the link into a plain file and leave the real one at
  // A=1. The store has to follow the link first.
  fs::create_symlink(dir_ / "real" / "cam.ini", dir_ / "link.ini");
  auto cfg = Make(Param("ini", "link.ini").c_str());
  cfg->PutInt("A", 2);
  EXPECT_EQ(cfg->dump(nullptr), S_OK);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "cam.ini"), "A=2\n");
}

TEST_F(ImplcfgTest, PreciseAndLevelRangeKeys) {
  auto cfg = Make(u"eeprom");
  // The arguments are resolution 3, then format 2, but the key has the format first: "Precise23".
  cfg->PutPrecise(250, 3, 2);
  EXPECT_EQ(cfg->snapshot().get<std::string>("Precise23"), "250");
  std::int32_t value = -1;
  cfg->GetPrecise(value, 3, 2);
  EXPECT_EQ(value, 250);
  // The variable passed in doubles as the default, so callers must set it before the call.
  value = 77;
  cfg->GetPrecise(value, 1, 2);  // no key: the current value stays
  EXPECT_EQ(value, 77);

  const std::uint16_t low[4] = {1, 2, 3, 4};
  const std::uint16_t high[4] = {250, 251, 252, 253};
  // The 16-bit channels are packed as bytes with channel 0 lowest: 1, 2, 3, 4 become 0x04030201,
  // and 250 (0xFA) ends up as the low byte of the high limits.
  cfg->PutLevelRange(2, low, high);
  const pt::ptree tree = cfg->snapshot();
  EXPECT_EQ(tree.get<std::string>("LevelRange"), "2");
  EXPECT_EQ(tree.get<std::uint32_t>("LevelRangeLow"), 0x04030201u);
  EXPECT_EQ(tree.get<std::uint32_t>("LevelRangeHigh"), 0xFDFCFBFAu);

  auto modeOnly = Make(u"eeprom");
  // With one of the two arrays missing, neither range key is written, so a lone low limit is never
  // stored; the mode is the single entry.
  modeOnly->PutLevelRange(1, low, nullptr);
  EXPECT_EQ(modeOnly->snapshot().size(), 1u);
}

}  // namespace
}  // namespace vondra
