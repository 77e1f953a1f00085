// The image database through the main frame, as a user meets it: View > Database >
// Connect, pictures inserted from image windows, the database window with the pictures of
// its records.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/uiaction.h>

#include "database/db_insert_dialog.h"
#include "database/db_setup.h"
#include "database/db_window.h"
#include "database/image_database.h"
#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "modal_steps.h"
#include "settings/user_folders.h"
#include "shell/command_ids.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"

namespace lumavist::mainframe {
namespace {

// A baseline TIFF: 8-bit RGB, one strip, uncompressed, little-endian, filled with one colour.
void WriteTiff(const std::filesystem::path& path, int width, int height, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
  std::vector<std::uint8_t> out;
  const auto u16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::uint32_t entries = 9, ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
  const auto size = static_cast<std::uint32_t>(width * height * 3);
  out.insert(out.end(), {'I', 'I', 42, 0});
  u32(ifd);
  u16(entries);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    if (type == 3 && count == 1) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  entry(256, 4, 1, static_cast<std::uint32_t>(width));
  entry(257, 4, 1, static_cast<std::uint32_t>(height));
  entry(258, 3, 3, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, data);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, static_cast<std::uint32_t>(height));
  entry(279, 4, 1, size);
  u32(0);
  for (int i = 0; i < 3; ++i) u16(8);
  for (std::uint32_t i = 0; i < size; i += 3) out.insert(out.end(), {r, g, b});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
}

class DatabaseWindow : public MainFrameFixture {
 protected:
  DatabaseWindow() : MainFrameFixture("database_window", "Software\\Varnoth\\DatabaseWindowTest\\Lumavist") {}

  void SetUp() override {
    MainFrameFixture::SetUp();
    context_.names.company = "Varnoth";
    context_.names.application = "Lumavist";
    // The database file of the "Db" settings goes to the user's data folder.
    context_.profile->WriteString("Db", "Source", "SQLite3");
    context_.profile->WriteString("Db", "Db", "Images");
  }
  std::filesystem::path DatabaseFile() const {
    return settings::UserDataFolderPath(context_.names.company, context_.names.application) / "Images.sqlite";
  }
  // A connection of the test's own to the database file.
  std::unique_ptr<database::ImageDatabase> OpenFile(std::string& error) const {
    database::DbConnectionSettings s;
    s.driver = "SQLite3";
    s.database = DatabaseFile().string();
    return database::ImageDatabase::Open(s, true, error);
  }
  // The schema with one user column, made as New makes it.
  void MakeDatabase() {
    std::filesystem::create_directories(DatabaseFile().parent_path());
    std::string error;
    auto db = OpenFile(error);
    ASSERT_TRUE(db) << error;
    database::DbColumn sample;
    sample.name = "Sample";
    ASSERT_TRUE(db->CreateSchema({sample}, error)) << error;
  }
  // The database window wherever it is: a window of its own or a document of the frame.
  database::DbWindow* FindDbWindow() const { return Anywhere<database::DbWindow>(); }
  // View > Database > Connect, the dialog answered with OK through the X server.
  void ConnectFromTheMenu() {
    ModalSteps steps({[] {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<database::DbConnectDialog*>(w); dialog && dialog->IsModal()) {
          wxWindow* ok = dialog->FindWindow(wxID_OK);
          if (!ok || !ok->IsEnabled()) return false;
          ClickAt(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
          return true;
        }
      return false;
    }});
    Command(kCmdDbConnect);
    ASSERT_EQ(steps.stuckAt, 0u) << "the connection dialog did not take OK";
  }
  // Insert into Database from the active image window, the insert dialog answered with OK.
  void InsertActiveImage() {
    auto answered = std::make_shared<bool>(false);
    frame_->CallAfter([answered] {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<database::DbInsertDialog*>(w); dialog && dialog->IsModal()) {
          *answered = true;
          wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
          press.SetEventObject(dialog);
          dialog->ProcessWindowEvent(press);
        }
    });
    Command(kCmdInsertIntoDatabase);
    ASSERT_TRUE(*answered) << "the insert dialog was not shown";
  }
  // The colour the thumbnail cell of `row` shows at its centre, drawn as the grid draws it.
  static wxColour ThumbnailCentre(wxGrid* grid, int row) {
    wxGridCellAttr* attr = grid->GetOrCreateCellAttr(row, 0);
    wxGridCellRenderer* renderer = grid->GetCellRenderer(row, 0);
    wxBitmap cell(72, 72);
    {
      wxMemoryDC dc(cell);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      renderer->Draw(*grid, *attr, dc, wxRect(0, 0, 72, 72), row, 0, false);
    }
    renderer->DecRef();
    attr->DecRef();
    const wxImage drawn = cell.ConvertToImage();
    return wxColour(drawn.GetRed(36, 36), drawn.GetGreen(36, 36), drawn.GetBlue(36, 36));
  }
  // Waits (bounded) until every row's thumbnail shows; the rows' centre colours.
  std::vector<wxColour> WaitForThumbnails(database::DbWindow* window, const std::vector<wxColour>& expected) {
    std::vector<wxColour> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      Flush();
      seen.clear();
      for (int row = 0; row < window->Grid()->GetNumberRows(); ++row)
        seen.push_back(ThumbnailCentre(window->Grid(), row));
      if (seen == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
  }

  std::vector<wxString> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
  testsupport::TempDir data_{"database_window_data"};
  testsupport::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().string()};
};

// Pictures stored from image windows (TIFF, the program's default still type) show as the
// thumbnails of their records, made without holding up the window.
TEST_F(DatabaseWindow, ShowsThePicturesOfItsRecords) {
  ASSERT_TRUE(OpenFrame(FrameSetup(false), wxSize(1100, 800)));
  ASSERT_NO_FATAL_FAILURE(MakeDatabase());
  ASSERT_NO_FATAL_FAILURE(ConnectFromTheMenu());
  database::DbWindow* window = FindDbWindow();
  ASSERT_NE(window, nullptr) << "Connect opens the database window" << (boxes_.empty() ? wxString() : boxes_[0]);
  const std::filesystem::path red = folder_.path() / "red.tif", blue = folder_.path() / "blue.tif";
  WriteTiff(red, 120, 80, 220, 20, 20);
  WriteTiff(blue, 60, 90, 20, 20, 220);
  for (const auto& picture : {red, blue}) {
    frame_->OpenDocument(wxString::FromUTF8(picture.string()));
    Flush();
    ASSERT_NO_FATAL_FAILURE(InsertActiveImage());
  }
  Flush();
  ASSERT_EQ(window->Grid()->GetNumberRows(), 2) << "the window shows the new records";
  // Newest first: blue, then red.
  const std::vector<wxColour> expected = {wxColour(20, 20, 220), wxColour(220, 20, 20)};
  const std::vector<wxColour> seen = WaitForThumbnails(window, expected);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], expected[0]) << seen[0].GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_EQ(seen[1], expected[1]) << seen[1].GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// What SQLite itself reads from the database file: the Sample values in record order, and
// its own integrity check.
struct StoredFile {
  std::vector<std::string> samples;
  std::string integrity;
};
StoredFile ReadWithSqlite(const std::filesystem::path& file) {
  StoredFile out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  const auto each = [db](const char* sql, const std::function<void(const char*)>& row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      row(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
  };
  each("SELECT Sample FROM TBMAINZY ORDER BY CID", [&](const char* v) { out.samples.emplace_back(v); });
  each("PRAGMA integrity_check", [&](const char* v) { out.integrity += v; });
  sqlite3_close(db);
  return out;
}

// Connect from the View menu opens the database window as a document of the main frame,
// beside the image windows; a value being typed when the document is closed, or when the
// program is closed with it open, is in the file afterwards, and the file is whole.
TEST_F(DatabaseWindow, IsADocumentOfTheMainFrameAndClosesWithRecordsWhole) {
  ASSERT_TRUE(OpenFrame(FrameSetup(false), wxSize(1100, 800)));
  ASSERT_NO_FATAL_FAILURE(MakeDatabase());
  {
    std::string error;
    auto db = OpenFile(error);
    ASSERT_TRUE(db) << error;
    std::vector<database::DbBlob> blobs(1);
    blobs[0].data = {1, 2, 3};
    ASSERT_TRUE(db->InsertImageRecord(blobs, {"before"}, error)) << error;
  }
  const std::size_t pagesBefore = Pages();
  ASSERT_NO_FATAL_FAILURE(ConnectFromTheMenu());
  database::DbWindow* window = FindDbWindow();
  ASSERT_NE(window, nullptr) << (boxes_.empty() ? wxString() : boxes_[0]);
  frames::CChildFrame* document = frames::ChildFrameOf(window);
  ASSERT_NE(document, nullptr) << "a document of the main frame";
  EXPECT_EQ(document->Kind(), frames::FrameKind::Database);
  EXPECT_EQ(wxGetTopLevelParent(window), frame_) << "no window of its own";
  EXPECT_EQ(Pages(), pagesBefore + 1);
  EXPECT_NE(frame_->GetNotebook()->GetPageIndex(document), wxNOT_FOUND);
  EXPECT_EQ(document->GetTitle(), "Database");
  EXPECT_EQ(window->PageStatus(), "Page: 1/1");
  // Connect again brings the same document forward.
  Command(kCmdDbConnect);
  EXPECT_EQ(FindDbWindow(), window);
  EXPECT_EQ(Pages(), pagesBefore + 1);

  // Types into the Sample cell through the X server and leaves the cell open.
  const auto typeIntoSample = [&](database::DbWindow* w, const char* text) {
    wxGrid* grid = w->Grid();
    const int col = w->GridColumn("Sample");
    ASSERT_GE(col, 0);
    grid->SetGridCursor(0, col);
    grid->SetFocus();
    Flush();
    wxUIActionSimulator input;
    input.Text(text);
    const auto typed = [&] {
      if (!grid->IsCellEditControlEnabled()) return false;
      wxGridCellEditor* editor = grid->GetCellEditor(0, col);
      const bool done = editor->GetValue() == text;
      editor->DecRef();
      return done;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !typed()) Flush();
    ASSERT_TRUE(grid->IsCellEditControlEnabled()) << "typing opens the cell";
  };
  ASSERT_NO_FATAL_FAILURE(typeIntoSample(window, "typed1"));
  // The document closed as its tab's close button closes it.
  ASSERT_TRUE(document->Close());
  Flush();
  EXPECT_EQ(FindDbWindow(), nullptr);
  EXPECT_EQ(Pages(), pagesBefore);
  StoredFile stored = ReadWithSqlite(DatabaseFile());
  EXPECT_EQ(stored.samples, std::vector<std::string>{"typed1"}) << "the value typed is kept";
  EXPECT_EQ(stored.integrity, "ok");

  // Opened again, a value typed, and the program closed.
  ASSERT_NO_FATAL_FAILURE(ConnectFromTheMenu());
  window = FindDbWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->GetCellValue(0, window->GridColumn("Sample")), "typed1");
  ASSERT_NO_FATAL_FAILURE(typeIntoSample(window, "typed2"));
  ASSERT_TRUE(frame_->Close());
  Flush();
  frame_ = nullptr;  // deleted with the program's close
  EXPECT_EQ(FindDbWindow(), nullptr);
  stored = ReadWithSqlite(DatabaseFile());
  EXPECT_EQ(stored.samples, std::vector<std::string>{"typed2"}) << "the value typed is kept";
  EXPECT_EQ(stored.integrity, "ok");
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
}  // namespace lumavist::mainframe
