/*
 * Exports one lookup that hands out a single static table of libxlsxwriter functions once the
 * versions have been compared.
 */
#include "xlsx_module.h"

extern "C" {

__attribute__((visibility("default"))) const LxmCalls* lxm_calls(unsigned version) {
  // Positional initializers: their order must match the fields of LxmCalls.
  static const LxmCalls calls{kLxmVersion,           &workbook_new,           &workbook_close,
                              &workbook_validate_sheet_name, &workbook_add_worksheet, &worksheet_write_number,
                              &worksheet_write_string, &worksheet_write_blank,  &worksheet_set_column,
                              &worksheet_insert_image_buffer_opt, &lxw_strerror};
  return version == kLxmVersion ? &calls : nullptr;
}

}
