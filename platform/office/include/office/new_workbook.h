// New spreadsheets written from scratch (exports of lists, histograms and counts): sheets
// filled cell by cell, the file appearing only when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "office/workbook.h"

namespace office {

class NewWorkbook {
 public:
  // Nothing is written at `path` until Close succeeds.
  explicit NewWorkbook(std::string path);
  NewWorkbook(const NewWorkbook&) = delete;
  NewWorkbook& operator=(const NewWorkbook&) = delete;
  ~NewWorkbook();  // without Close: nothing is left behind

  // Returns the sheet's index; throws DocumentError on a bad or repeated name.
  int AddSheet(const std::string& name);
  void Put(int sheet, CellRef ref, const CellValue& value);
  // A PNG picture with its top left corner at the cell, shown at `scale` of its pixel size;
  // throws DocumentError when the bytes are not a picture the sheet can hold.
  void InsertPicture(int sheet, CellRef at, std::vector<std::uint8_t> png, double scale);
  // Writes the file (temporary beside it, then renamed); throws DocumentError on failure.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens a written document with the desktop's program for its type, without a shell.
// Returns false when the program could not be started.
bool OpenWithDesktopProgram(const std::string& path);

}  // namespace office
