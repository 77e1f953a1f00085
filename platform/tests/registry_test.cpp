/*
 * Runs the JSON-backed registry store against real files in a temporary folder, checking both what
 * its calls answer and what lands on disk. The fixture points the store at those folders through
 * environment variables, which the store looks up again on later calls, so a test can switch
 * folders midway. The usual path is to write through RegistryStore, then read back through it or
 * straight from hkcu.json. LastError tells an empty store from one that could not be read, so
 * tests check it beside the answers. Two tests fork children, which leave by _exit so that the
 * fixture's cleanup runs only in the parent.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr RegRoot CU = RegRoot::CurrentUser;
constexpr RegRoot LM = RegRoot::LocalMachine;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test gets its own folders, named by environment; the variables it touches are restored.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      // The text is copied because a later setenv may overwrite what getenv pointed to; nullopt
      // records a variable that was not set, which differs from an empty one.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "registry_test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so pattern must be writable and holds the
    // real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    UseFolders(base_ / "hkcu", base_ / "hklm");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // Sets the members and the environment together, so CuFile keeps naming the file the store uses.
  // A test that changes the environment directly leaves these members as they were.
  void UseFolders(const fs::path& cu, const fs::path& lm) {
    cuDir_ = cu;
    lmDir_ = lm;
    ::setenv("VONDRA_HKCU_DIR", cu.c_str(), 1);
    ::setenv("VONDRA_HKLM_DIR", lm.c_str(), 1);
  }
  fs::path CuFile() const { return cuDir_ / "hkcu.json"; }

  // Any further variable a test changes must be listed here, or its value leaks into the tests
  // that follow in the same process.
  static constexpr const char* kVars[] = {"VONDRA_HKCU_DIR", "VONDRA_HKLM_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  fs::path base_, cuDir_, lmDir_;
};

// The fixed seed gives the same bytes on every run. The top byte is taken because the low bits of
// such a generator repeat after short cycles: the lowest byte of x has a period of 256.
std::vector<std::uint8_t> PseudoRandomBytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = 0x12345678;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  // The order matters further down, where cases[5] is read as the Utf8 entry. The value (1ull <<
  // 53) + 1 is 9007199254740993, which would come back from a double as 9007199254740992.
  const std::vector<std::pair<std::string, RegValue>> cases = {
      {"DwordZero", RegValue::Dword(0)},
      {"DwordMax", RegValue::Dword(0xFFFFFFFFu)},
      {"QwordMax", RegValue::Qword(0xFFFFFFFFFFFFFFFFull)},
      {"QwordPastDouble", RegValue::Qword((1ull << 53) + 1)},  // a double would round this
      {"Empty", RegValue::String("")},
      {"Utf8", RegValue::String("Grüße, 温度 \xF0\x9F\x94\xAD \"q\" \\ tab\t")},
      {"EmbeddedNul", RegValue::String(std::string("a\0b", 3))},
      {"BinaryEmpty", RegValue::Binary({})},
      {"BinaryZeros", RegValue::Binary({0, 0, 1, 0, 0xFF, 0})},
      {"BinaryLarge", RegValue::Binary(PseudoRandomBytes(1 << 20))},
  };
  const std::string key = "Software\\Vendor\\App";
  for (const auto& [name, value] : cases) ASSERT_EQ(RegistryStore::SetValue(CU, key, name, value), ERROR_SUCCESS);

  // Read through a copy of the file in another folder, so the values come from the bytes on disk.
  const fs::path copyDir = base_ / "copy";
  fs::create_directories(copyDir);
  fs::copy_file(CuFile(), copyDir / "hkcu.json");
  UseFolders(copyDir, lmDir_);
  for (const auto& [name, value] : cases) {
    const auto got = RegistryStore::GetValue(CU, key, name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_TRUE(*got == value) << name;
  }
  EXPECT_EQ(RegistryStore::LastError(), "");

  // Typed readers answer only for their own type.
  EXPECT_EQ(RegistryStore::GetDword(CU, key, "DwordMax"), 0xFFFFFFFFu);
  EXPECT_EQ(RegistryStore::GetDword(CU, key, "QwordMax"), std::nullopt);
  EXPECT_EQ(RegistryStore::GetString(CU, key, "Utf8"), std::get<1>(cases[5]).text);
  EXPECT_EQ(RegistryStore::GetString(CU, key, "BinaryZeros"), std::nullopt);
  EXPECT_EQ(RegistryStore::GetBinary(CU, key, "BinaryZeros"), (std::vector<std::uint8_t>{0, 0, 1, 0, 0xFF, 0}));
  EXPECT_EQ(RegistryStore::GetBinary(CU, key, "Empty"), std::nullopt);

  // Values that cannot be stored are refused, and nothing is written.
  const std::string before = ReadFile(copyDir / "hkcu.json");
  RegValue wide = RegValue::Dword(0);
  // number can hold more than 32 bits, so a dword value can carry 0x100000000, one more than
  // 0xFFFFFFFF; SetValue has to check the range itself.
  wide.number = 0x100000000ull;
  EXPECT_EQ(RegistryStore::SetValue(CU, key, "Wide", wide), ERROR_INVALID_PARAMETER);
  // 0xC3 opens a two-byte UTF-8 sequence and "(" cannot continue it; 0xFF, used as a name below,
  // occurs nowhere in UTF-8. Both texts and names must be valid.
  EXPECT_EQ(RegistryStore::SetValue(CU, key, "Bad", RegValue::String("\xC3(")), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegistryStore::SetValue(CU, key, "\xFF", RegValue::Dword(1)), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadFile(copyDir / "hkcu.json"), before);
}

TEST_F(RegistryTest, FileLayoutIsPinned) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Co", "D", RegValue::Dword(7)), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Co", "Q", RegValue::Qword(18446744073709551615ull)),
            ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Co", "S", RegValue::String("ä")), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Co", "B", RegValue::Binary({0x00, 0xFF, 0x10})), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::CreateKey(CU, "Software\\Co\\Empty"), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(LM, "SYSTEM", "Level", RegValue::Dword(3)), ERROR_SUCCESS);

  // Dwords are JSON numbers. Qwords are decimal strings, which keeps 18446744073709551615 exact
  // even for readers that turn numbers into doubles. Binary is lower-case hex without separators,
  // so 0x00, 0xFF, 0x10 gives 00ff10, and a key without values or subkeys is an empty object.
  const auto expected = nlohmann::json::parse(R"({
    "format": "lumavist-registry", "version": 1,
    "root": { "keys": { "Software": { "keys": { "Co": {
      "values": {
        "D": { "type": "dword",  "data": 7 },
        "Q": { "type": "qword",  "data": "18446744073709551615" },
        "S": { "type": "string", "data": "ä" },
        "B": { "type": "binary", "data": "00ff10" } },
      "keys": { "Empty": {} } } } } } } })");
  EXPECT_EQ(nlohmann::json::parse(ReadFile(CuFile())), expected);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(lmDir_ / "hklm.json"))["root"]["keys"]["SYSTEM"]["values"]["Level"],
            nlohmann::json::parse(R"({"type":"dword","data":3})"));
  // Only the owner may read or write the file. The lock file remains after a write, but temporary
  // files must not.
  EXPECT_EQ(fs::status(CuFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(cuDir_ / "hkcu.json.lock"));
  for (const auto& entry : fs::directory_iterator(cuDir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }

  // A file written by hand (upper-case hex, other member order) reads the same.
  WriteFile(CuFile(), R"({"root":{"keys":{"A":{"values":{"b":{"data":"0A0b","type":"binary"}}}}},
                          "version":1,"format":"lumavist-registry"})");
  EXPECT_EQ(RegistryStore::GetBinary(CU, "a", "B"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Vendor\\App", "ScaleBar_HStyle", RegValue::Dword(1)),
            ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "SOFTWARE\\vendor\\APP", "scalebar_hstyle"), 1u);
  // Doubled and trailing backslashes name the same key.
  EXPECT_EQ(RegistryStore::GetDword(CU, "Software\\\\Vendor\\App\\", "SCALEBAR_hstyle"), 1u);

  // Writing through another spelling replaces the value and keeps the first spelling.
  ASSERT_EQ(RegistryStore::SetValue(CU, "software\\VENDOR\\app", "SCALEBAR_hstyle", RegValue::Dword(2)),
            ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "Software\\Vendor\\App", "ScaleBar_HStyle"), 2u);
  // Two spellings must not become two entries: the single name listed is the first one written,
  // while the value read above is the later 2.
  EXPECT_EQ(RegistryStore::ValueNames(CU, "Software\\Vendor\\App"), std::vector<std::string>{"ScaleBar_HStyle"});
  EXPECT_EQ(RegistryStore::SubKeys(CU, "software"), std::vector<std::string>{"Vendor"});
  EXPECT_EQ(RegistryStore::SubKeys(CU, ""), std::vector<std::string>{"Software"});

  // Letters beyond ASCII fold too.
  ASSERT_EQ(RegistryStore::SetValue(CU, "Камера\\Ärger", "Größe", RegValue::Dword(5)), ERROR_SUCCESS);
  // Cyrillic letters fold as well as Ä and Ö, while ß is the same in both spellings. Folding does
  // not mix alphabets: the Latin Kamera below is a different name.
  EXPECT_EQ(RegistryStore::GetDword(CU, "КАМЕРА\\äRGER", "GRÖßE"), 5u);
  EXPECT_TRUE(RegistryStore::KeyExists(CU, "камера"));
  EXPECT_FALSE(RegistryStore::KeyExists(CU, "Kamera"));

  // Listings are in case-insensitive order, as stored.
  for (const char* name : {"b", "A", "C", "a2"})
    ASSERT_EQ(RegistryStore::SetValue(CU, "Order", name, RegValue::Dword(0)), ERROR_SUCCESS);
  // Plain byte order would give A, C, a2, b, since capitals come before small letters; ignoring
  // case puts a2 between A and b.
  EXPECT_EQ(RegistryStore::ValueNames(CU, "order"), (std::vector<std::string>{"A", "a2", "b", "C"}));
  EXPECT_TRUE(RegistryStore::KeyExists(CU, ""));
  EXPECT_EQ(RegistryStore::LastError(), "");
}

TEST_F(RegistryTest, DeletesRemoveKeysWithTheirSubkeys) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "A\\B", "v", RegValue::Dword(1)), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(CU, "A\\B\\C", "w", RegValue::String("x")), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(CU, "A\\D", "keep", RegValue::Dword(2)), ERROR_SUCCESS);

  EXPECT_EQ(RegistryStore::DeleteKey(CU, "a\\b"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryStore::KeyExists(CU, "A\\B"));
  EXPECT_FALSE(RegistryStore::KeyExists(CU, "A\\B\\C"));
  EXPECT_EQ(RegistryStore::GetDword(CU, "A\\D", "keep"), 2u);
  EXPECT_EQ(RegistryStore::SubKeys(CU, "A"), std::vector<std::string>{"D"});
  // A key made again under the old name starts empty.
  ASSERT_EQ(RegistryStore::CreateKey(CU, "A\\B\\C"), ERROR_SUCCESS);
  EXPECT_TRUE(RegistryStore::ValueNames(CU, "A\\B\\C").empty());
  // CreateKey made B again on the way to C, and the old value v has not come back with it.
  EXPECT_TRUE(RegistryStore::ValueNames(CU, "A\\B").empty());

  EXPECT_EQ(RegistryStore::DeleteKey(CU, "A\\Nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryStore::DeleteValue(CU, "A\\D", "nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryStore::DeleteValue(CU, "A\\Nope", "keep"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryStore::DeleteValue(CU, "a\\d", "KEEP"), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetValue(CU, "A\\D", "keep"), std::nullopt);
  EXPECT_TRUE(RegistryStore::KeyExists(CU, "A\\D"));
  // The empty path names the root, which cannot be deleted; A must still be there afterwards.
  EXPECT_NE(RegistryStore::DeleteKey(CU, ""), ERROR_SUCCESS);
  EXPECT_TRUE(RegistryStore::KeyExists(CU, "A"));
}

TEST_F(RegistryTest, MissingFolderReadsAsEmptyAndStaysMissing) {
  // Not even the parent folder exists here. A missing file counts as an empty store, not as a
  // failure, so LastError stays empty even though the deletes answer ERROR_FILE_NOT_FOUND.
  UseFolders(base_ / "no" / "cu", base_ / "no" / "lm");
  for (RegRoot root : {CU, LM}) {
    EXPECT_EQ(RegistryStore::GetValue(root, "Software", "x"), std::nullopt);
    EXPECT_FALSE(RegistryStore::KeyExists(root, "Software"));
    EXPECT_TRUE(RegistryStore::SubKeys(root, "").empty());
    EXPECT_TRUE(RegistryStore::ValueNames(root, "").empty());
    EXPECT_EQ(RegistryStore::DeleteValue(root, "Software", "x"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryStore::DeleteKey(root, "Software"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryStore::LastError(), "");
  }
  // Lookups and deletes that found nothing must not leave folders or lock files behind.
  EXPECT_FALSE(fs::exists(base_ / "no"));

  // The first write makes the folders, parents included.
  EXPECT_EQ(RegistryStore::SetValue(CU, "Software", "x", RegValue::Dword(1)), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "software", "X"), 1u);
  EXPECT_TRUE(fs::exists(base_ / "no" / "cu" / "hkcu.json"));
  EXPECT_FALSE(fs::exists(base_ / "no" / "lm"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 200;
  ASSERT_EQ(RegistryStore::SetValue(CU, "Race", "seed", RegValue::Dword(0)), ERROR_SUCCESS);
  int go[2];
  // The pipe is only a starting signal: no byte is sent. Each child closes its own write end,
  // because read returns 0 only once every copy of that end is closed, and a child still holding
  // one would wait for itself.
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(3);  // wait for the start: the pipe closing
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        // Values are distinct across both children: child 1 stores 1005 under p1_5. This works
        // while kPerProcess stays at or below 1000.
        if (RegistryStore::SetValue(CU, "Race", name, RegValue::Dword(p * 1000 + i)) != ERROR_SUCCESS) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // both start now

  // Meanwhile this process reads: every read sees a whole file.
  int readerProblems = 0;
  std::vector<int> statuses(children.size(), -1);
  for (std::size_t left = children.size(); left > 0;) {
    (void)RegistryStore::ValueNames(CU, "Race");
    // LastError is checked after each read, since a half-written file would be reported there
    // while the listing merely came back empty.
    if (!RegistryStore::LastError().empty()) ++readerProblems;
    for (std::size_t c = 0; c < children.size(); ++c) {
      int status = 0;
      // WNOHANG lets the loop go on reading while the children write. A status of -1 marks a child
      // not yet collected, so waitpid is not called again for one already reaped.
      if (statuses[c] == -1 && ::waitpid(children[c], &status, WNOHANG) == children[c]) {
        statuses[c] = status;
        --left;
      }
    }
  }
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readerProblems, 0) << RegistryStore::LastError();

  // 200 names from each child and the seed make 401. A writer that worked from an older copy of
  // the file would drop the other's names.
  EXPECT_EQ(RegistryStore::ValueNames(CU, "Race").size(), 2u * kPerProcess + 1);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      EXPECT_EQ(RegistryStore::GetDword(CU, "Race", name), static_cast<std::uint32_t>(p * 1000 + i)) << name;
    }
  }
}

// Another writer's file can come back with the inode, size and mtime of the one this process
// read last (inodes are reused, mtime ticks coarsely); its change must still be seen and kept.
TEST_F(RegistryTest, ChangeByAnotherWriterIsSeenWhenTheFileLooksTheSame) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "K", "v", RegValue::Dword(1)), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::GetDword(CU, "K", "v"), 1u);
  struct stat before {};
  ASSERT_EQ(::stat(CuFile().c_str(), &before), 0);
  std::string text = ReadFile(CuFile());
  const std::size_t at = text.find("\"data\": 1");
  ASSERT_NE(at, std::string::npos) << text;
  // In the matched text the digit stands 8 characters after the opening quote. Swapping one digit
  // for another keeps the size the same, which a value such as 10 would not.
  text[at + 8] = '7';
  {
    // Opened without truncation, the file is overwritten in place and keeps its inode. The block
    // closes the stream, so the bytes are written before the times are put back.
    std::fstream io(CuFile(), std::ios::binary | std::ios::in | std::ios::out);
    io << text;
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, CuFile().c_str(), times, 0), 0);

  EXPECT_EQ(RegistryStore::GetDword(CU, "K", "v"), 7u);
  ASSERT_EQ(RegistryStore::SetValue(CU, "K", "w", RegValue::Dword(2)), ERROR_SUCCESS);
  // Writing w must build on the changed file: 7 rather than 1 shows that SetValue did not write
  // back what the process had read earlier.
  EXPECT_EQ(RegistryStore::GetDword(CU, "K", "v"), 7u);
}

TEST_F(RegistryTest, CorruptFileIsReportedReadAsEmptyAndKeptAside) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "Software\\Vendor", "Old", RegValue::String("some text")), ERROR_SUCCESS);
  const std::string good = ReadFile(CuFile());
  std::string deepKeys = R"({"format":"lumavist-registry","version":1,"root":)";
  for (int i = 0; i < 600; ++i) deepKeys += R"({"keys":{"k":)";
  // Each of the 600 rounds opens two objects, so 1200 braces close them and one more closes the
  // outer object. The text is well-formed JSON; what rules it out is a key depth of 600 against
  // the limit of 512.
  deepKeys += "{}" + std::string(1200, '}') + "}";
  // Some entries are not JSON at all, others parse but break a rule of the store: 4294967296 is
  // one more than a dword holds, and abc is one hex digit short of two bytes. The garbage entry
  // gives its length of 12 because its first byte is NUL, which would otherwise end the string.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"keys nested deeper than 512", deepKeys},
      {"deeply nested arrays", std::string(200000, '[') + std::string(200000, ']')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"garbage", std::string("\x00\xFF\x13 not json", 12)},
      {"empty", ""},
      {"other json", R"({"a": 1})"},
      {"names differ only in case",
       R"({"format":"lumavist-registry","version":1,"root":{"values":{
           "Name":{"type":"dword","data":1},"NAME":{"type":"dword","data":2}}}})"},
      {"dword out of range",
       R"({"format":"lumavist-registry","version":1,"root":{"values":{"x":{"type":"dword","data":4294967296}}}})"},
      {"odd hex", R"({"format":"lumavist-registry","version":1,"root":{"values":{"x":{"type":"binary","data":"abc"}}}})"},
  };
  SetDebugOutputEnabled(true);
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::error_code ec;
    // Frees the name .corrupt, so this case's bytes land there and not under the numbered name
    // used when a copy exists.
    fs::remove(cuDir_ / "hkcu.json.corrupt", ec);
    WriteFile(CuFile(), bytes);

    testing::internal::CaptureStderr();
    EXPECT_EQ(RegistryStore::GetValue(CU, "Software\\Vendor", "Old"), std::nullopt);
    const std::string debugLines = testing::internal::GetCapturedStderr();
    EXPECT_NE(RegistryStore::LastError().find(CuFile().string()), std::string::npos) << RegistryStore::LastError();
    EXPECT_NE(debugLines.find("hkcu.json"), std::string::npos) << debugLines;
    EXPECT_TRUE(RegistryStore::SubKeys(CU, "").empty());
    EXPECT_FALSE(RegistryStore::LastError().empty());
    // Reading changes nothing on disk.
    EXPECT_EQ(ReadFile(CuFile()), bytes);
    EXPECT_FALSE(fs::exists(cuDir_ / "hkcu.json.corrupt"));

    // The next write keeps the damaged bytes and starts a fresh store.
    EXPECT_EQ(RegistryStore::SetValue(CU, "Software\\Vendor", "New", RegValue::Dword(9)), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(cuDir_ / "hkcu.json.corrupt"), bytes);
    EXPECT_EQ(RegistryStore::GetDword(CU, "Software\\Vendor", "New"), 9u);
    EXPECT_EQ(RegistryStore::ValueNames(CU, "Software\\Vendor"), std::vector<std::string>{"New"});
    EXPECT_EQ(RegistryStore::LastError(), "");
  }
  SetDebugOutputEnabled(false);

  // An earlier copy is not written over.
  WriteFile(CuFile(), "second damage");
  EXPECT_EQ(RegistryStore::SetValue(CU, "x", "y", RegValue::Dword(1)), ERROR_SUCCESS);
  // The last case's copy is still here, since the loop removes it only at the start of a round;
  // the second damage therefore goes to .corrupt.1.
  EXPECT_EQ(ReadFile(cuDir_ / "hkcu.json.corrupt"), cases.back().second);
  EXPECT_EQ(ReadFile(cuDir_ / "hkcu.json.corrupt.1"), "second damage");
}

TEST_F(RegistryTest, NewerFormatIsReadAsEmptyAndNeverWrittenOver) {
  fs::create_directories(cuDir_);
  const std::string newer = R"({"format":"lumavist-registry","version":2,"root":{"future":true}})";
  WriteFile(CuFile(), newer);
  EXPECT_FALSE(RegistryStore::KeyExists(CU, "x"));
  EXPECT_NE(RegistryStore::LastError().find("newer"), std::string::npos) << RegistryStore::LastError();
  // A newer version is not treated as damage: the write is refused instead of moving the file
  // aside and replacing it, so the program that wrote it still finds its data.
  EXPECT_EQ(RegistryStore::SetValue(CU, "x", "y", RegValue::Dword(1)), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(ReadFile(CuFile()), newer);
  EXPECT_FALSE(fs::exists(cuDir_ / "hkcu.json.corrupt"));
}

// A machine store as under /etc: readable by everyone, writable by its owner only.
TEST_F(RegistryTest, ReadOnlyFolderReadsAndRefusesWrites) {
  ASSERT_EQ(RegistryStore::SetValue(LM, "SYSTEM", "Level", RegValue::Dword(4)), ERROR_SUCCESS);
  // mkdtemp makes base_ open to its owner alone, so the child could not reach the store after
  // changing its user; this lets everyone read and enter it.
  fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As root, become another user; otherwise take the write bit off the folder.
    if (::geteuid() == 0) {
      // The group goes first, because after setuid the process may no longer change it.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    } else if (::chmod(lmDir_.c_str(), 0555) != 0) {
      ::_exit(91);
    }
    // Codes 90 to 94 tell which step in the child failed; otherwise the exit code is the status of
    // SetValue. The second read checks that the refused write left 4 in place.
    if (RegistryStore::GetDword(LM, "system", "level") != 4u) ::_exit(92);
    const RegStatus st = RegistryStore::SetValue(LM, "SYSTEM", "Level", RegValue::Dword(5));
    if (RegistryStore::LastError().empty()) ::_exit(93);
    if (RegistryStore::GetDword(LM, "SYSTEM", "Level") != 4u) ::_exit(94);
    ::_exit(static_cast<int>(st));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(lmDir_.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ERROR_ACCESS_DENIED));

  // A folder path that runs through a file fails plainly as well.
  WriteFile(base_ / "plain", "x");
  UseFolders(base_ / "plain" / "cu", lmDir_);
  // plain is a regular file, so no folder can be made beneath it. The status differs from the one
  // for a folder without write permission.
  EXPECT_EQ(RegistryStore::SetValue(CU, "a", "b", RegValue::Dword(1)), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(RegistryStore::LastError().empty());
}

TEST_F(RegistryTest, EnvironmentSelectsTheFolders) {
  EXPECT_EQ(RegistryStore::RootDirectory(CU), cuDir_.string());
  EXPECT_EQ(RegistryStore::RootDirectory(LM), lmDir_.string());
  ASSERT_EQ(RegistryStore::SetValue(CU, "Same", "v", RegValue::Dword(1)), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(LM, "Same", "v", RegValue::Dword(2)), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "Same", "v"), 1u);
  EXPECT_EQ(RegistryStore::GetDword(LM, "Same", "v"), 2u);
  EXPECT_TRUE(fs::exists(cuDir_ / "hkcu.json"));
  EXPECT_TRUE(fs::exists(lmDir_ / "hklm.json"));

  // Both roots may share one folder.
  UseFolders(base_ / "one", base_ / "one");
  // The two roots keep separate files, hkcu.json and hklm.json, so the same key and name hold 3
  // and 4 side by side.
  ASSERT_EQ(RegistryStore::SetValue(CU, "Same", "v", RegValue::Dword(3)), ERROR_SUCCESS);
  ASSERT_EQ(RegistryStore::SetValue(LM, "Same", "v", RegValue::Dword(4)), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "Same", "v"), 3u);
  EXPECT_EQ(RegistryStore::GetDword(LM, "Same", "v"), 4u);

  ::unsetenv("VONDRA_HKCU_DIR");
  ::unsetenv("VONDRA_HKLM_DIR");
  ::setenv("XDG_CONFIG_HOME", (base_ / "xdg").c_str(), 1);
  ::setenv("HOME", (base_ / "home").c_str(), 1);
  EXPECT_EQ(RegistryStore::RootDirectory(CU), (base_ / "xdg" / "lumavist-registry").string());
  EXPECT_EQ(RegistryStore::RootDirectory(LM), "/etc/lumavist-registry");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative XDG_CONFIG_HOME counts as not set, so the path comes from HOME and .config, just as
  // after the unsetenv below.
  EXPECT_EQ(RegistryStore::RootDirectory(CU), (base_ / "home" / ".config" / "lumavist-registry").string());
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryStore::RootDirectory(CU), (base_ / "home" / ".config" / "lumavist-registry").string());
  ASSERT_EQ(RegistryStore::SetValue(CU, "Home", "v", RegValue::Dword(5)), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(base_ / "home" / ".config" / "lumavist-registry" / "hkcu.json"));
}

}  // namespace

TEST_F(RegistryTest, SetValuesWritesAllOrNothing) {
  ASSERT_EQ(RegistryStore::SetValue(CU, "Soft\\App", "Keep", RegValue::Dword(7)), ERROR_SUCCESS);
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"One", RegValue::Dword(1)}, {"keep", RegValue::Dword(8)}, {"Mask", RegValue::Qword(0x1234567890ull)},
      {"Face", RegValue::String("Sans")}};
  ASSERT_EQ(RegistryStore::SetValues(CU, "Soft\\App", values), ERROR_SUCCESS);
  EXPECT_EQ(RegistryStore::GetDword(CU, "Soft\\App", "one"), 1u);
  EXPECT_EQ(RegistryStore::GetDword(CU, "Soft\\App", "KEEP"), 8u);
  EXPECT_EQ(RegistryStore::GetValue(CU, "Soft\\App", "Mask"), RegValue::Qword(0x1234567890ull));
  EXPECT_EQ(RegistryStore::GetString(CU, "Soft\\App", "Face"), "Sans");
  // The name keeps the spelling it was created with.
  EXPECT_EQ(RegistryStore::ValueNames(CU, "Soft\\App"), (std::vector<std::string>{"Face", "Keep", "Mask", "One"}));

  // One bad name refuses the whole batch: nothing of it is written.
  const std::vector<std::pair<std::string, RegValue>> bad = {{"Two", RegValue::Dword(2)},
                                                             {std::string("\xff\xfe"), RegValue::Dword(3)}};
  // Two is valid and stands before the bad name: a store that wrote entries one by one would
  // already have saved it.
  EXPECT_EQ(RegistryStore::SetValues(CU, "Soft\\App", bad), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(RegistryStore::GetValue(CU, "Soft\\App", "Two").has_value());
}

// Several values of a key in one read answer what GetValue answers for each: any case of the
// name, nullopt for a missing or invalid name, all nullopt for a missing key.
TEST_F(RegistryTest, GetValuesAnswersAsGetValueDoesForEach) {
  ASSERT_EQ(RegistryStore::SetValues(CU, "Soft\\App", {{"One", RegValue::Dword(1)}, {"Face", RegValue::String("Sans")}}),
            ERROR_SUCCESS);
  // Answers come in the order asked, not the order stored, with one slot for each name, so callers
  // can match them by position. An invalid name takes up its slot and does not fail the whole
  // read.
  const std::vector<std::optional<RegValue>> got =
      RegistryStore::GetValues(CU, "soft\\APP", {"face", "Missing", "\xff\xfe", "ONE"});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], RegValue::String("Sans"));
  EXPECT_EQ(got[1], std::nullopt);
  EXPECT_EQ(got[2], std::nullopt);
  EXPECT_EQ(got[3], RegValue::Dword(1));
  EXPECT_EQ(RegistryStore::GetValues(CU, "Soft\\Other", {"One", "Face"}),
            (std::vector<std::optional<RegValue>>{std::nullopt, std::nullopt}));
  EXPECT_TRUE(RegistryStore::GetValues(CU, "Soft\\App", {}).empty());
}
