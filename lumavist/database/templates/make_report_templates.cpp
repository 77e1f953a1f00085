// Build step: writes the program's default report templates into the given folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "database/default_templates.h"
#include "office/package.h"

// Exits with 2 on a wrong argument count, 1 when an exception stops the work and 0 otherwise, so
// the calling build can tell a failure.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_report_templates FOLDER NAME\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    // Arguments "out" and "report" give "out/report", hence out/report.docx and out/report.xlsx.
    const std::string stem = std::string(argv[1]) + "/" + argv[2];
    lumavist::database::WriteDefaultWordTemplate(stem + ".docx");
    lumavist::database::WriteDefaultExcelTemplate(stem + ".xlsx");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_report_templates: %s\n", e.what());
    return 1;
  }
  return 0;
}
