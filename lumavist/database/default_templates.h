// The program's own report templates, written with the document layer at build time and
// copied into the user's report folder on first start and by Reset.
#pragma once

#include <string>

namespace lumavist::database {

// A word-processor template: title, date, time and unit placeholders, a measurement table cell.
void WriteDefaultWordTemplate(const std::string& path);
// A spreadsheet template with the same placeholders and the measurement table cell.
void WriteDefaultExcelTemplate(const std::string& path);

}  // namespace lumavist::database
