// The measurement stand-ins: a user's magnification file is never overwritten, and the
// fixed length units.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "measure/measurement.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace lumavist::measure;

namespace {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("measure-test") {}
};

// The stream is a temporary, so it is flushed and closed at the end of its statement and a later
// read sees the whole text. The folder is made first because an output stream does not create one.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A file that cannot be opened reads as an empty string, so a deleted file also fails the
// comparison with the user's text.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Measurement, MagnificationTableIsNeverWrittenEmpty) {
  TempDir dir;
  const fs::path file = dir.path() / "user.magn";
  WriteText(file, "user data");
  MagnificationTable table;
  EXPECT_EQ(table.entries.size(), 1024u);
  EXPECT_EQ(table.current, -1);
  EXPECT_FALSE(ReadMagnificationTable(table, file));
  EXPECT_FALSE(WriteMagnificationTable(table, file));
  // Checking the two false results is not enough: a write that truncated the file before giving up
  // would show only here.
  EXPECT_EQ(ReadText(file), "user data");

  const LengthUnitTable units = DefaultLengthUnits();
  EXPECT_TRUE(units.units[9].defined);
  EXPECT_FALSE(units.units[10].defined);
  EXPECT_DOUBLE_EQ(units.units[3].ratio, 1000.0);
  // This literal is rounded to eight decimals, hence a tolerance where the ratio above is compared
  // as exact.
  EXPECT_NEAR(units.units[7].ratio, 39.37007874, 1e-8);
}

}  // namespace
