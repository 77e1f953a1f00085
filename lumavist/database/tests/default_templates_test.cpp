// The program's default report templates: present where the program looks for them,
// readable as documents with the report placeholders, and copied on first start or Reset.
#include <gtest/gtest.h>

#include <filesystem>

#include "database/database.h"
#include "database/default_templates.h"
#include "office/word_document.h"
#include "office/workbook.h"

namespace lumavist::database {
namespace {

namespace fs = std::filesystem;

TEST(DefaultReportTemplates, ShippedWhereTheProgramLooksAndCopiedToTheUser) {
  const fs::path source = ReportTemplateSourceFolder(fs::path(PROGRAM_BIN_DIR) / "lumavist");
  EXPECT_EQ(fs::weakly_canonical(source), fs::weakly_canonical(REPORT_TEMPLATE_FOLDER));
  const fs::path user = fs::temp_directory_path() / ("default_templates_" + std::to_string(::getpid()));
  fs::remove_all(user);
  EXPECT_EQ(CopyDefaultReportTemplates("*.docx", source, user), 1u);
  EXPECT_EQ(CopyDefaultReportTemplates("*.xlsx", source, user), 1u);

  office::WordDocument doc = office::WordDocument::Open((user / "Lumavist.docx").string());
  EXPECT_EQ(doc.BodyText(),
            "Measurement report\nDate: {{SD}} {{HH}}:{{MM}}\n"
            "Length unit: {{LU}} ({{lu}}), area unit: {{su}}, angle unit: {{AU}}\n{{MH}}\n{{MT}}\n");
  // Filling works on the copy as a report would do it.
  EXPECT_EQ(doc.ReplaceText("{{LU}}", "micrometre"), 1);

  office::Workbook book = office::Workbook::Open((user / "Lumavist.xlsx").string());
  EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"Report"}));
  EXPECT_EQ(book.GetRange(0, office::ParseRange("A1", "B6")),
            (std::vector<std::vector<std::string>>{{"Measurement report", ""},
                                                   {"Date", "{{SD}} {{HH}}:{{MM}}"},
                                                   {"Length unit", "{{LU}} ({{lu}})"},
                                                   {"", ""},
                                                   {"{{MH}}", ""},
                                                   {"{{MT}}", ""}}));
  fs::remove_all(user);
}

}  // namespace
}  // namespace lumavist::database
