#include "office/new_workbook.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace office {

struct NewWorkbook::Impl {
  std::string path;
  std::string temporary;
  lxw_workbook* book = nullptr;
  std::vector<lxw_worksheet*> sheets;
  std::vector<std::vector<std::uint8_t>> pictures;  // kept until the workbook is written
};

NewWorkbook::NewWorkbook(std::string path) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(path);
  impl_->temporary = impl_->path + ".part" + std::to_string(::getpid());
  impl_->book = workbook_new(impl_->temporary.c_str());
  if (!impl_->book) throw DocumentError("cannot start the workbook " + impl_->path);
}

NewWorkbook::~NewWorkbook() {
  if (impl_ && impl_->book) {
    // No way to abandon a workbook in the library: write it to the temporary and remove that.
    workbook_close(impl_->book);
    std::remove(impl_->temporary.c_str());
  }
}

int NewWorkbook::AddSheet(const std::string& name) {
  if (workbook_validate_sheet_name(impl_->book, name.c_str()) != LXW_NO_ERROR)
    throw DocumentError("not a valid sheet name: " + name);
  lxw_worksheet* sheet = workbook_add_worksheet(impl_->book, name.c_str());
  if (!sheet) throw DocumentError("cannot add the sheet " + name);
  impl_->sheets.push_back(sheet);
  return static_cast<int>(impl_->sheets.size()) - 1;
}

void NewWorkbook::Put(int sheet, CellRef ref, const CellValue& value) {
  if (sheet < 0 || sheet >= static_cast<int>(impl_->sheets.size()))
    throw DocumentError("no sheet number " + std::to_string(sheet + 1));
  lxw_worksheet* ws = impl_->sheets[static_cast<std::size_t>(sheet)];
  lxw_error rc = LXW_NO_ERROR;
  if (ref.row < 0 || ref.row >= kMaxRows || ref.column < 0 || ref.column >= kMaxColumns)
    throw DocumentError("cell outside the sheet");
  const auto row = static_cast<lxw_row_t>(ref.row);
  const auto col = static_cast<lxw_col_t>(ref.column);
  if (const double* number = std::get_if<double>(&value))
    rc = worksheet_write_number(ws, row, col, *number, nullptr);
  else if (const std::string* text = std::get_if<std::string>(&value))
    rc = worksheet_write_string(ws, row, col, text->c_str(), nullptr);
  else
    rc = worksheet_write_blank(ws, row, col, nullptr);
  if (rc != LXW_NO_ERROR && rc != LXW_ERROR_NULL_PARAMETER_IGNORED)
    throw DocumentError("cannot write the cell " + CellName(ref) + ": " + lxw_strerror(rc));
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
  impl_->pictures.push_back(std::move(png));
  const std::vector<std::uint8_t>& bytes = impl_->pictures.back();
  const lxw_error rc = worksheet_insert_image_buffer_opt(impl_->sheets[static_cast<std::size_t>(sheet)],
                                                         static_cast<lxw_row_t>(at.row), static_cast<lxw_col_t>(at.column),
                                                         bytes.data(), bytes.size(), &options);
  if (rc != LXW_NO_ERROR) throw DocumentError(std::string("cannot insert the picture: ") + lxw_strerror(rc));
}

void NewWorkbook::Close() {
  if (!impl_->book) throw DocumentError("the workbook is closed already");
  if (impl_->sheets.empty()) AddSheet("Sheet1");
  const lxw_error rc = workbook_close(impl_->book);
  impl_->book = nullptr;
  if (rc != LXW_NO_ERROR) {
    std::remove(impl_->temporary.c_str());
    throw DocumentError("cannot write " + impl_->path + ": " + lxw_strerror(rc));
  }
  if (std::rename(impl_->temporary.c_str(), impl_->path.c_str()) != 0) {
    const int error = errno;
    std::remove(impl_->temporary.c_str());
    throw DocumentError("cannot write " + impl_->path + ": " + std::strerror(error));
  }
}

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
