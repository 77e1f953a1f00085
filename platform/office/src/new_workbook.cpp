/*
 * Builds a new spreadsheet through a table of library calls, writing to a temporary file that is
 * renamed over the target at the end. A sheet has to be added first, because the index AddSheet
 * returns is what the cell, column and picture methods take. Put also notes the widest content of
 * each column, and FitColumns turns those notes into widths, so fitting belongs after the cells
 * are written. Close finishes the file and moves it into place; an object destroyed without Close
 * leaves the target untouched. A separate function hands a path to the desktop's opener and waits
 * for its result.
 */
#include "office/new_workbook.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "xlsx_module.h"

extern char** environ;

namespace office {

XlsxModule::XlsxModule(std::string name)
    : CallTableModule(std::move(name), "lxm_calls", kLxmVersion, "Writing spreadsheets") {}

// The static is built on the first call, and once even when several threads arrive together.
const XlsxModule& TheXlsxModule() {
  static const XlsxModule module;
  return module;
}

struct NewWorkbook::Impl {
  const LxmCalls* x = nullptr;
  std::string path;
  // Lies in the target's folder, because rename cannot move a file between file systems. Process
  // 42 writing "a.xlsx" uses "a.xlsx.part42".
  std::string temporary;
  // Null once Close has passed it to the library; Close and the destructor both test this.
  lxw_workbook* book = nullptr;
  // The position here is the sheet number handed to callers; `widest` grows in step with it.
  std::vector<lxw_worksheet*> sheets;
  std::vector<std::map<int, double>> widest;  // per sheet: column -> widest content put
  std::vector<std::vector<std::uint8_t>> pictures;  // kept until the workbook is written
};

// Both throws come while no book is open. That matters because the destructor does not run for a
// constructor that throws.
NewWorkbook::NewWorkbook(std::string path, const XlsxModule& module) : impl_(std::make_unique<Impl>()) {
  impl_->x = module.Calls();
  if (!impl_->x) throw DocumentError(module.Error());
  impl_->path = std::move(path);
  impl_->temporary = impl_->path + ".part" + std::to_string(::getpid());
  impl_->book = impl_->x->newWorkbook(impl_->temporary.c_str());
  if (!impl_->book) throw DocumentError("cannot start the workbook " + impl_->path);
}

NewWorkbook::~NewWorkbook() {
  if (impl_ && impl_->book) {
    // No way to abandon a workbook in the library: write it to the temporary and remove that.
    impl_->x->closeWorkbook(impl_->book);
    std::remove(impl_->temporary.c_str());
  }
}

int NewWorkbook::AddSheet(const std::string& name) {
  if (impl_->x->validateSheetName(impl_->book, name.c_str()) != LXW_NO_ERROR)
    throw DocumentError("not a valid sheet name: " + name);
  lxw_worksheet* sheet = impl_->x->addWorksheet(impl_->book, name.c_str());
  if (!sheet) throw DocumentError("cannot add the sheet " + name);
  impl_->sheets.push_back(sheet);
  impl_->widest.emplace_back();
  return static_cast<int>(impl_->sheets.size()) - 1;
}

void NewWorkbook::Put(int sheet, CellRef ref, const CellValue& value) {
  if (sheet < 0 || sheet >= static_cast<int>(impl_->sheets.size()))
    throw DocumentError("no sheet number " + std::to_string(sheet + 1));
  lxw_worksheet* ws = impl_->sheets[static_cast<std::size_t>(sheet)];
  lxw_error rc = LXW_NO_ERROR;
  if (ref.row < 0 || ref.row >= kMaxRows || ref.column < 0 || ref.column >= kMaxColumns)
    throw DocumentError("cell outside the sheet");
  // The casts must follow the range check: the library's column type has 16 bits, so column 65536
  // would silently become 0.
  const auto row = static_cast<lxw_row_t>(ref.row);
  const auto col = static_cast<lxw_col_t>(ref.column);
  // Stays 0 for an empty value, so a blank cell leaves no entry and does not affect the fitted
  // width.
  double width = 0;
  if (const double* number = std::get_if<double>(&value)) {
    rc = impl_->x->writeNumber(ws, row, col, *number, nullptr);
    width = FittedColumnWidth(GeneralNumberText(*number));
  } else if (const std::string* text = std::get_if<std::string>(&value)) {
    rc = impl_->x->writeString(ws, row, col, text->c_str(), nullptr);
    width = FittedColumnWidth(*text);
  } else {
    rc = impl_->x->writeBlank(ws, row, col, nullptr);
  }
  // The ignored-parameter code means the library had nothing to write, which counts as success
  // here.
  if (rc != LXW_NO_ERROR && rc != LXW_ERROR_NULL_PARAMETER_IGNORED)
    throw DocumentError("cannot write the cell " + CellName(ref) + ": " + impl_->x->errorText(rc));
  if (width > 0) {
    // A column seen for the first time starts at 0, so the maximum below needs no special case.
    double& widest = impl_->widest[static_cast<std::size_t>(sheet)][ref.column];
    widest = std::max(widest, width);
  }
}

void NewWorkbook::FitColumns(int sheet, int firstColumn, int lastColumn) {
  if (sheet < 0 || sheet >= static_cast<int>(impl_->sheets.size()))
    throw DocumentError("no sheet number " + std::to_string(sheet + 1));
  if (firstColumn < 0 || lastColumn >= kMaxColumns || firstColumn > lastColumn)
    throw DocumentError("columns outside the sheet");
  lxw_worksheet* ws = impl_->sheets[static_cast<std::size_t>(sheet)];
  const std::map<int, double>& widest = impl_->widest[static_cast<std::size_t>(sheet)];
  // Visits the columns that have noted content, both bounds included. For columns 0 to 16383 with
  // content in 0 and 3 this makes two calls, and the others keep their default width.
  for (auto it = widest.lower_bound(firstColumn); it != widest.end() && it->first <= lastColumn; ++it) {
    const auto col = static_cast<lxw_col_t>(it->first);
    const lxw_error rc = impl_->x->setColumn(ws, col, col, it->second, nullptr);
    if (rc != LXW_NO_ERROR) throw DocumentError("cannot set the column width: " + std::string(impl_->x->errorText(rc)));
  }
}

// Decodes UTF-8 by hand and adds one or two units per character. "A" followed by the bytes E4 B8
// AD gives 1 + 2 = 3, since the three bytes decode to 0x4E2D, which lies in the wide range 0x2E80
// to 0xA4CF.
double FittedColumnWidth(std::string_view utf8) {
  double units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A stray continuation byte (0x80 to 0xBF) falls through to length 1 and counts as one narrow
    // character.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The second condition keeps a sequence cut off by the end of the text from reading past it.
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Hangul Jamo, CJK (radicals to Yi), Hangul syllables, compatibility ideographs, the
    // full-width forms and the supplementary ideographs take two cells of a terminal, and
    // about two digits of the sheet's font.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    units += wide ? 2 : 1;
  }
  // 255 is the widest column a spreadsheet accepts.
  return std::min(units, 255.0);
}

// Drops digits until the text has at most 11 characters. One third takes 12 with ten digits and 11
// with nine, giving "0.333333333"; 123456789012 ends as "1.23457e+11". Put uses the result for the
// width alone, while the cell receives the full number.
std::string GeneralNumberText(double value) {
  char text[32];
  for (int digits = 10; digits > 0; --digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strlen(text) <= 11) break;
  }
  return text;
}

void NewWorkbook::InsertPicture(int sheet, CellRef at, std::vector<std::uint8_t> png, double scale) {
  if (sheet < 0 || sheet >= static_cast<int>(impl_->sheets.size()))
    throw DocumentError("no sheet number " + std::to_string(sheet + 1));
  if (at.row < 0 || at.row >= kMaxRows || at.column < 0 || at.column >= kMaxColumns)
    throw DocumentError("cell outside the sheet");
  if (png.empty()) throw DocumentError("no picture to insert");
  lxw_image_options options{};
  options.x_scale = scale;
  options.y_scale = scale;
  options.description = const_cast<char*>("");
  // Stored before the call so that the pointer given to the library outlives it. When the outer
  // vector grows, the inner vectors are moved and keep their buffers, so pointers from earlier
  // pictures stay valid.
  impl_->pictures.push_back(std::move(png));
  const std::vector<std::uint8_t>& bytes = impl_->pictures.back();
  const lxw_error rc = impl_->x->insertImage(impl_->sheets[static_cast<std::size_t>(sheet)],
                                             static_cast<lxw_row_t>(at.row), static_cast<lxw_col_t>(at.column),
                                             bytes.data(), bytes.size(), &options);
  if (rc != LXW_NO_ERROR) throw DocumentError(std::string("cannot insert the picture: ") + impl_->x->errorText(rc));
}

void NewWorkbook::Close() {
  if (!impl_->book) throw DocumentError("the workbook is closed already");
  // A workbook file needs at least one sheet.
  if (impl_->sheets.empty()) AddSheet("Sheet1");
  const lxw_error rc = impl_->x->closeWorkbook(impl_->book);
  // Cleared whatever the result, so that neither the destructor nor a second Close passes the same
  // pointer to the library again.
  impl_->book = nullptr;
  if (rc != LXW_NO_ERROR) {
    std::remove(impl_->temporary.c_str());
    throw DocumentError("cannot write " + impl_->path + ": " + impl_->x->errorText(rc));
  }
  // Replaces an existing target in one step; readers see the old file or the complete new one.
  if (std::rename(impl_->temporary.c_str(), impl_->path.c_str()) != 0) {
    // Saved first, since remove may overwrite errno.
    const int error = errno;
    std::remove(impl_->temporary.c_str());
    throw DocumentError("cannot write " + impl_->path + ": " + std::strerror(error));
  }
}

// Blocks until the started program ends, and reports true for exit status 0 alone. The path goes
// straight into argv without a shell, so spaces and quotes in it need no escaping.
bool OpenWithDesktopProgram(const std::string& path) {
  const char* program = "xdg-open";
  std::vector<char*> argv{const_cast<char*>(program), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
  // xdg-open hands the file on and ends soon; reap it so no zombie is left.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace office
