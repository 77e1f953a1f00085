// New spreadsheets written from scratch (exports of lists, histograms and counts): sheets
// filled cell by cell, the file appearing only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/workbook.h"
#include "platform/call_table_module.h"

// The spreadsheet module's table of calls (office/src/xlsx_module.h).
extern "C" struct LxmCalls;

namespace office {

// The module's name as the program looks it up.
inline constexpr const char* kXlsxModuleName = "lumavist_xlsx.dll";

// libxlsxwriter comes from a module loaded with the first new workbook (liblumavist_xlsx.so),
// so the program starts without it.
class XlsxModule : public platform::CallTableModule<LxmCalls> {
 public:
  explicit XlsxModule(std::string name = kXlsxModuleName);
};

// The program's module, by its own name.
const XlsxModule& TheXlsxModule();

class NewWorkbook {
 public:
  // Nothing is written at `path` until Close succeeds. Throws DocumentError when the workbook
  // cannot be started, or when the module is missing (the error names it).
  explicit NewWorkbook(std::string path, const XlsxModule& module = TheXlsxModule());
  NewWorkbook(const NewWorkbook&) = delete;
  NewWorkbook& operator=(const NewWorkbook&) = delete;
  ~NewWorkbook();  // without Close: nothing is left behind

  // Returns the sheet's index; throws DocumentError on a bad or repeated name.
  int AddSheet(const std::string& name);
  void Put(int sheet, CellRef ref, const CellValue& value);
  // A PNG picture with its top left corner at the cell, shown at `scale` of its pixel size;
  // throws DocumentError when the bytes are not a picture the sheet can hold.
  void InsertPicture(int sheet, CellRef at, std::vector<std::uint8_t> png, double scale);
  // Sets the columns first..last (zero-based) to the width of their longest content put so
  // far (FittedColumnWidth of each text, of each number as General shows it). A column
  // holding nothing keeps the sheet's standard width.
  void FitColumns(int sheet, int firstColumn, int lastColumn);
  // Writes the file (temporary beside it, then renamed); throws DocumentError on failure.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The column width, in the sheet's character units (the width of a digit in the standard
// font), that shows `utf8` whole: one unit per character, two for the wide East Asian
// forms; at most 255, the most a column takes. The spreadsheet adds its own cell padding.
double FittedColumnWidth(std::string_view utf8);
// A number as a General cell shows it: at most 11 characters ("%.10g", shortened).
std::string GeneralNumberText(double value);

// Opens a written document with the desktop's program for its type, without a shell.
// Returns false when the program could not be started.
bool OpenWithDesktopProgram(const std::string& path);

}  // namespace office
