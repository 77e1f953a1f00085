#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

// A picture file read into a block of its own holds the file's bytes exactly, whatever its
// size; what is not a regular file, or is larger than the bound, is refused with the reason.
TEST(ReadRegularFileIntoBlock, HoldsTheFilesBytesAndRefusesWhatItMust) {
  testsupport::TempDir dir("platform-byte-block");
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
    const auto path = dir / "file.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    platform::ByteBlock block;
    ASSERT_EQ(platform::ReadRegularFile(path, std::size_t{16} << 20, block), 0);
    ASSERT_EQ(block.size(), size);
    EXPECT_TRUE(size == 0 || std::memcmp(block.data(), bytes.data(), size) == 0);
    if (size > 1) {
      EXPECT_EQ(platform::ReadRegularFile(path, size - 1, block), EFBIG);
      EXPECT_EQ(block.size(), 0u);
    }
  }
  platform::ByteBlock block;
  EXPECT_EQ(platform::ReadRegularFile(dir.path(), 1 << 20, block), EISDIR);
  EXPECT_EQ(platform::ReadRegularFile(dir / "missing", 1 << 20, block), ENOENT);
}

}  // namespace
