#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/file_size_limit.h"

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

// A streamed file larger than the buffer, with a header filled in last and read back on
// the way: the target gets exactly those bytes, and only when committed.
TEST_F(AtomicFileTest, StreamedWritesSeekBackAndReadBack) {
  const fs::path file = dir_ / "d.bin";
  std::vector<std::uint8_t> body(platform::AtomicFileWriter::kBufferBytes * 2 + 12345);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  {
    platform::AtomicFileWriter out(file.string());
    ASSERT_EQ(out.Error(), 0);
    ASSERT_TRUE(out.Write("HDR?", 4));
    // Small pieces, then one larger than the buffer.
    ASSERT_TRUE(out.Write(body.data(), 1000));
    ASSERT_TRUE(out.Write(body.data() + 1000, 3));
    ASSERT_TRUE(out.Write(body.data() + 1003, body.size() - 1003));
    EXPECT_EQ(out.Size(), body.size() + 4);
    out.Seek(3);
    ASSERT_TRUE(out.Write("!", 1));
    out.Seek(4 + 999);
    std::uint8_t back[5] = {};
    EXPECT_EQ(out.Read(back, 5), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 5), std::vector<std::uint8_t>(body.begin() + 999, body.begin() + 1004));
    out.Seek(body.size() + 2);
    EXPECT_EQ(out.Read(back, 5), 2u);  // only what is there
    EXPECT_FALSE(fs::exists(file));   // nothing replaced before the commit
    EXPECT_EQ(out.Commit(), 0);
  }
  std::string expected = "HDR!";
  expected.append(body.begin(), body.end());
  EXPECT_EQ(Read(file), expected);
  EXPECT_EQ(EntryCount(), 1u);
}

// A writer dropped without a commit, and one whose disk fills up, leave the old file as it
// was and no temporary file.
TEST_F(AtomicFileTest, UncommittedOrFullDiskKeepsTheOldFile) {
  const fs::path file = dir_ / "e.bin";
  ASSERT_EQ(platform::ReplaceFileAtomically(file, Bytes("old")), 0);
  {
    platform::AtomicFileWriter out(file.string());
    ASSERT_TRUE(out.Write("new", 3));
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(EntryCount(), 1u);
  {
    const std::vector<std::uint8_t> big(platform::AtomicFileWriter::kBufferBytes * 3, 0x42);
    testsupport::ScopedFileSizeLimit full(100000);
    platform::AtomicFileWriter out(file.string());
    out.Write(big.data(), 1000);
    EXPECT_FALSE(out.Write(big.data(), big.size()));
    EXPECT_EQ(out.Error(), EFBIG);
    EXPECT_FALSE(out.Write("x", 1));  // stays failed
    EXPECT_EQ(out.Commit(), EFBIG);
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
