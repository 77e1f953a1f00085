// The C face of the spreadsheet module (liblumavist_xlsx.so): the libxlsxwriter calls new
// workbooks make, in a module of their own so the program starts without the library. Loaded
// with the first new workbook.
#pragma once

#include <xlsxwriter.h>

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLxmVersion = 1;

// libxlsxwriter's own functions.
struct LxmCalls {
  unsigned version;  // kLxmVersion of the module's build
  decltype(&workbook_new) newWorkbook;
  decltype(&workbook_close) closeWorkbook;
  decltype(&workbook_validate_sheet_name) validateSheetName;
  decltype(&workbook_add_worksheet) addWorksheet;
  decltype(&worksheet_write_number) writeNumber;
  decltype(&worksheet_write_string) writeString;
  decltype(&worksheet_write_blank) writeBlank;
  decltype(&worksheet_set_column) setColumn;
  decltype(&worksheet_insert_image_buffer_opt) insertImage;
  decltype(&lxw_strerror) errorText;
};

// The module's calls, or null when the caller asks for another version of the face.
const LxmCalls* lxm_calls(unsigned version);

}
