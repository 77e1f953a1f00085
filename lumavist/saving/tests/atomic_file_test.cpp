// Replacing a file through a temporary one beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "saving/atomic_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

// A file that cannot be opened gives an empty string, so a missing target shows up as a failed
// comparison.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t EntryCount(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFile, ReplacesOnlyAfterTheWholeBodySucceeded) {
  testsupport::TempDir dir{"atomic"};
  const auto target = dir / "name (1) [a].dat";
  ASSERT_TRUE(WriteFileAtomically(target, [](std::FILE* f) { return std::fputs("first", f) >= 0; }));
  EXPECT_EQ(Read(target), "first");
  ASSERT_TRUE(WriteFileAtomically(target, [](std::FILE* f) { return std::fputs("second", f) >= 0; }));
  EXPECT_EQ(Read(target), "second");
  // The body has already written "half" when it returns false, so its return value alone must keep
  // the partial text from the target.
  EXPECT_FALSE(WriteFileAtomically(target, [](std::FILE* f) {
    std::fputs("half", f);
    return false;
  }));
  EXPECT_EQ(Read(target), "second");
  // A temporary file left by any of the three calls would raise this count above 1.
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, TempNamesStayInTheFolderAndAreFresh) {
  testsupport::TempDir dir{"atomic"};
  const auto a = TempPathBeside(dir / "x(1).fits");
  const auto b = TempPathBeside(dir / "x(1).fits");
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_NE(a, b);
  // CFITSIO treats parentheses and brackets in a file name as its extended syntax, so the target's
  // "(1)" must not carry over.
  EXPECT_EQ(a.filename().string().find_first_of("()[]"), std::string::npos);
  {
    testsupport::WriteFile(a, "t");
    // This guard is never committed, so its destructor has to remove the file when the block ends.
    TempFileGuard guard(a);
  }
  EXPECT_FALSE(std::filesystem::exists(a));
}

TEST(AtomicFile, AReadOnlyFolderFailsAndKeepsTheOlderFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop writes";
  testsupport::TempDir dir{"atomic"};
  const auto folder = dir / "ro";
  std::filesystem::create_directory(folder);
  testsupport::WriteFile(folder / "a.raw", "older");
  // Read and execute permission keep "a.raw" reachable, while the missing write permission stops
  // new entries in the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_FALSE(WriteFileAtomically(folder / "a.raw", [](std::FILE* f) { return std::fputs("new", f) >= 0; }));
  // Write permission is restored because deleting the folder's contents later needs it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(Read(folder / "a.raw"), "older");
}

}  // namespace
}  // namespace lumavist::saving
