#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("atomic_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  std::size_t EntryCount() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesWholeContentAndLeavesNoTemporary) {
  const fs::path file = dir_ / "a.unit";
  ASSERT_EQ(platform::ReplaceFileAtomically(file, Bytes("first version, long")), 0);
  ASSERT_EQ(platform::ReplaceFileAtomically(file, Bytes("second")), 0);
  EXPECT_EQ(Read(file), "second");
  EXPECT_EQ(EntryCount(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(AtomicFileTest, CrashBetweenWritingAndRenamingKeepsThePreviousFile) {
  const fs::path file = dir_ / "b.magn";
  ASSERT_EQ(platform::ReplaceFileAtomically(file, Bytes("previous")), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The process dies with the new bytes complete on disk but not yet renamed.
    platform::ReplaceFileAtomically(file, Bytes("new content that never lands"), 0644, [] { ::_exit(7); });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Read(file), "previous");
}

TEST_F(AtomicFileTest, UnwritableFolderFailsAndKeepsNothing) {
  EXPECT_NE(platform::ReplaceFileAtomically(dir_ / "missing" / "c.unit", Bytes("x")), 0);
  EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
