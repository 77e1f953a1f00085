// The default report templates: their encoded names and the copy into the user folder.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "database/database.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace lumavist::database;

namespace {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("database-test") {}
};

// The parent folders come first because an output stream creates no directories. The unnamed
// stream closes at the end of its statement, so the text is written before the caller goes on.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A file that cannot be opened reads as an empty string, so a missing copy fails the comparison
// with its expected text.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A name after @ is a row of UTF-16 code units, four hex digits each, low byte first: 4100 4200
// gives U+0041 U+0042, so AB, and e400 gives U+00E4. The extension keeps its case, and a name
// without @ comes back unchanged.
TEST(ReportTemplates, TargetNames) {
  struct Case {
    const char* file;
    std::optional<std::string> target;
  } cases[] = {
      {"report.docx", "report.docx"},
      {"@41004200.docx", "AB.docx"},
      {"@41004200.DOCX", "AB.DOCX"},
      {"@e4004f00.xlsx", "\xc3\xa4O.xlsx"},  // "äO"
      {"@3d d8.docx", std::nullopt},           // not a digit
      {"@41004.docx", std::nullopt},           // half a character
      {"@4g00.docx", std::nullopt},
      {"@.docx", std::nullopt},                // empty name
      {"@2f00.docx", std::nullopt},            // "/" would leave the folder
      {"@2e002e002f0061.docx", std::nullopt},  // "../a"
      {"@00d8.docx", std::nullopt},            // unpaired surrogate
      {"@0a00.docx", std::nullopt},            // control character
  };
  for (const Case& c : cases) {
    const auto got = ReportTemplateTargetName(wxString::FromUTF8(c.file));
    if (c.target) {
      // The fatal check keeps the next line from reading an empty optional.
      ASSERT_TRUE(got) << c.file;
      EXPECT_EQ(got->utf8_string(), *c.target) << c.file;
    } else {
      EXPECT_FALSE(got) << c.file;
    }
  }
}

TEST(ReportTemplates, CopiesMatchingFilesUnderTheirDecodedNames) {
  TempDir dir;
  const fs::path program = dir.path() / "app" / "bin" / "lumavist";
  const fs::path source = ReportTemplateSourceFolder(program);
  EXPECT_EQ(source, dir.path() / "app" / "mso");
  WriteText(source / "plain.docx", "plain");
  WriteText(source / "UPPER.DOCX", "upper");
  WriteText(source / "@41004200.docx", "hex");
  WriteText(source / ".hidden.docx", "hidden");
  WriteText(source / "@2f00.docx", "escape");
  WriteText(source / "sheet.xlsx", "sheet");
  fs::create_directories(source / "folder.docx");
  const fs::path user = dir.path() / "user";
  WriteText(user / "plain.docx", "old");

  // Three files count: plain, UPPER (the pattern ignores case) and the decoded AB. The hidden
  // file, the folder and the name that decodes to a slash are left out.
  EXPECT_EQ(CopyDefaultReportTemplates("*.docx", source, user), 3u);
  EXPECT_EQ(ReadText(user / "plain.docx"), "plain");  // replaced
  EXPECT_EQ(ReadText(user / "UPPER.DOCX"), "upper");
  EXPECT_EQ(ReadText(user / "AB.docx"), "hex");
  EXPECT_FALSE(fs::exists(user / ".hidden.docx"));
  EXPECT_FALSE(fs::exists(user / "sheet.xlsx"));
  EXPECT_FALSE(fs::exists(user / "folder.docx"));
  // The total also rules out a copy of @2f00.docx under its raw name.
  EXPECT_EQ(std::distance(fs::directory_iterator(user), fs::directory_iterator()), 3);

  EXPECT_EQ(CopyDefaultReportTemplates("*.xlsx", source, user), 1u);
  EXPECT_EQ(CopyDefaultReportTemplates("*.docx", dir.path() / "missing", user), 0u);
}

}  // namespace
