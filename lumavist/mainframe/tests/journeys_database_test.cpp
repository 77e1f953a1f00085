// The image database as a person keeps one, on a display of the test's own: a new
// database made with View > Database > New (the wizard's fields typed, its columns added
// with the column dialog), pictures opened through File > Open Image and inserted with the
// values typed into the insert dialog, searched through the window's find boxes, cells
// edited in place, and then what the user keeps read with the database's own client
// (sqlite3, psql, mariadb): the values as typed and the stored pictures pixel for pixel.
// The program then starts again, connects through View > Database > Connect, and finds
// its records, columns and thumbnails. SQLite through ODBC, and PostgreSQL and MariaDB on
// private servers when they are installed. Run under Xvfb.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wizard.h>

#include "database/db_insert_dialog.h"
#include "database/db_setup.h"
#include "database/db_window.h"
#include "frames/child_frame.h"
#include "journey_steps.h"
#include "journeys_database_servers.h"
#include "settings/user_folders.h"
#include "testsupport/program_output.h"
#include "testsupport/user_input.h"
#include "ui/message_box.h"

namespace lumavist::mainframe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace journeys;

void ForEachWindow(wxWindow* root, const std::function<void(wxWindow*)>& visit) {
  visit(root);
  for (wxWindow* child : root->GetChildren()) ForEachWindow(child, visit);
}

// A picture of its own: a colour ramp over a ground of `ground`, no two rows alike.
wxImage Picture(int width, int height, const wxColour& ground) {
  wxImage p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool ramp = x < width / 4;
      p.SetRGB(x, y, ramp ? static_cast<unsigned char>(x * 9 + y) : ground.Red(),
               ramp ? static_cast<unsigned char>(y * 5) : ground.Green(), ramp ? 200 : ground.Blue());
    }
  return p;
}

// Whether two pictures hold the same samples.
bool SameSamples(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lines of tab-separated fields.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    rows.emplace_back();
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      rows.back().push_back(line.substr(start, tab - start));
    rows.back().push_back(line.substr(start));
  }
  return rows;
}

// One database the journey runs on: the wizard's fields and how its own client reads it.
struct Kind {
  std::string what;
  std::string driver;  // as the wizard's driver list shows it
  std::string server;  // empty: the field left as offered
  std::string user;
  std::string database;
  // The client's output of one statement, tab-separated rows; nothing when it failed.
  std::function<std::optional<std::string>(const std::string& sql)> query;
  // An identifier as the client's SQL quotes it, and a blob as hexadecimal text.
  std::function<std::string(const std::string&)> quote;
  std::function<std::string(const std::string&)> hex;
};

class DatabaseJourney : public JourneyFixture {
 protected:
  DatabaseJourney() : JourneyFixture("journeys-database", "Software\\Varnoth\\DatabaseJourney\\Lumavist") {}

  void SetUp() override {
    // The file dialogs' places and the database files are the test's own.
    JourneyFixture::SetUp();
    if (HasFatalFailure()) return;
    // The toolkit's messages go to the error output: a message box nobody answers would
    // hold the test until its time runs out.
    previousLog_ = wxLog::SetActiveTarget(&log_);
    StartProgram();
  }
  void TearDown() override {
    JourneyFixture::TearDown();
    wxLog::SetActiveTarget(previousLog_);
  }

  void StartProgram() {
    context_.names.company = "Varnoth";
    context_.names.application = "Lumavist";
    ASSERT_NE(OpenFrame(FrameSetup(false), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
  }
  // The main window closed and the program started again on the same settings: nothing
  // kept in memory.
  void RestartProgram() {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    if (frame_) frame_->Close(true);
    frame_ = nullptr;
    Flush();
    RenewProgramState();
    StartProgram();
  }

  ::testing::AssertionResult Menu(const std::vector<wxString>& path) { return ChooseMenu(path); }

  // Steps: a click into the text field `find` gives, once it settles on the screen; the
  // text typed over what it holds; a wait until it holds it.
  static std::vector<std::function<bool()>> TypeInto(std::function<wxTextCtrl*()> find, wxString text) {
    auto settled = std::make_shared<SettledOnScreen>();
    auto ticks = std::make_shared<int>(0);
    return {[=] {
              wxTextCtrl* field = find();
              if (!field || !(*settled)(field)) return false;
              if (field->HasFocus()) return true;
              // A click while a window is still being placed may miss: clicked again.
              if ((*ticks)++ % 20 == 0) Click(field);
              return false;
            },
            [=] {
              TypeOver(text);
              return true;
            },
            [=] { return find()->GetValue() == text; }};
  }
  static std::function<bool()> ClickLabelled(std::function<wxWindow*()> find, wxString label) {
    return ClickWhenSettled([=]() -> wxWindow* {
      wxWindow* top = find();
      return top ? wxWindow::FindWindowByLabel(label, top) : nullptr;
    });
  }

  // The database window wherever it is.
  database::DbWindow* DbWindow() const { return Anywhere<database::DbWindow>(); }

  // A user column as the wizard's column dialog takes it: the id typed, the type picked.
  struct NewColumn {
    wxString id;
    wxString type;
  };
  // View > Database > New: the data source typed on the first page, the columns added on
  // the second, Finish.
  void NewDatabase(const Kind& kind, const std::vector<NewColumn>& columns) {
    const auto wizard = [] { return Shown<database::DbWizard>(); };
    const auto source = [] { return Shown<database::DbWizard>()->Source(); };
    std::vector<std::function<bool()>> steps = {
        [] { return Shown<database::DbWizard>() && Shown<database::DbWizard>()->IsModal(); }};
    const auto type = [&](std::function<wxTextCtrl*()> field, const std::string& text) {
      for (auto& s : TypeInto(std::move(field), wxString::FromUTF8(text))) steps.push_back(std::move(s));
    };
    if (!kind.server.empty()) type([source] { return source()->Server(); }, kind.server);
    if (!kind.user.empty()) type([source] { return source()->User(); }, kind.user);
    type([source] { return source()->Database(); }, kind.database);
    steps.push_back(WheelToEntry([source] { return source()->Driver(); }, wxString::FromUTF8(kind.driver)));
    steps.push_back(ClickButton(wizard, wxID_FORWARD));
    steps.push_back([wizard] { return wizard()->GetCurrentPage() == wizard()->ColumnsPage(); });
    for (const NewColumn& c : columns) {
      const auto dialog = [] { return Shown<database::DbColumnDialog>(); };
      steps.push_back(ClickLabelled(wizard, "Add..."));
      steps.push_back([dialog] { return dialog() && dialog()->IsModal(); });
      for (auto& s : TypeInto([dialog] { return dialog()->Id(); }, c.id)) steps.push_back(std::move(s));
      steps.push_back(WheelToEntry([dialog] { return dialog()->Type(); }, c.type));
      steps.push_back(ClickButton(dialog, wxID_OK));
      steps.push_back([wizard, id = c.id] {
        const auto& user = wizard()->UserColumns();
        return Shown<database::DbColumnDialog>() == nullptr && !user.empty() && user.back().name == id.utf8_string();
      });
    }
    steps.push_back(ClickButton(wizard, wxID_FORWARD));
    steps.push_back([] { return Shown<database::DbWizard>() == nullptr; });
    WithDialog([&] { EXPECT_TRUE(Menu({"View", "Database", "New..."})); }, std::move(steps), "New database", 120s);
    EXPECT_TRUE(PumpUntil([&] { return DbWindow() != nullptr; })) << "no database window after New: " << Boxes();
  }

  // File > Open Image with the path typed into the file dialog.
  void OpenPicture(const fs::path& file) {
    WithDialog([&] { EXPECT_TRUE(Menu({"File", "Open Image..."})); },
               {TypeFileName(file), FileDialogGone()}, "Open Image");
    EXPECT_TRUE(PumpUntil([&] {
      auto* active = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
      return active && active->GetTitle().Contains(wxString::FromUTF8(file.filename().string()));
    })) << file << " did not open";
  }

  // The value area of the insert dialog's property `name`, clicked; the value typed over
  // what it holds and taken with Return.
  // A step: a click on the value area of the insert dialog's property `name` (its editor
  // opens), once the dialog settles.
  static std::function<bool()> ClickProperty(const wxString& name) {
    auto settled = std::make_shared<SettledOnScreen>();
    return [=] {
      wxPropertyGrid* g = Shown<database::DbInsertDialog>()->Grid();
      if (!(*settled)(g)) return false;
      wxPGProperty* p = g->GetPropertyByName(name);
      if (!p) {
        ADD_FAILURE() << "no property " << name;
        return true;
      }
      const wxRect r = g->GetPropertyRect(p, p);
      const wxPoint at = g->CalcScrolledPosition(
          wxPoint(g->GetSplitterPosition() + (r.width - g->GetSplitterPosition()) / 2, r.y + r.height / 2));
      ClickAt(g->ClientToScreen(at));
      return true;
    };
  }
  // Steps: the property's value area clicked; the value typed over what it holds and taken
  // with Return.
  static std::vector<std::function<bool()>> TypeProperty(const wxString& name, const wxString& value) {
    const auto grid = [] { return Shown<database::DbInsertDialog>()->Grid(); };
    return {ClickProperty(name),
            [=] {
              wxWindow* editor = grid()->GetEditorControl();
              return grid()->GetSelection() == grid()->GetPropertyByName(name) && editor && editor->HasFocus();
            },
            [=] {
              TypeOver(value);
              wxUIActionSimulator input;
              input.Char(WXK_RETURN);
              return true;
            },
            [=] { return grid()->GetPropertyByName(name)->GetValueAsString() == value; }};
  }
  // Steps: the file property's button clicked and the file chosen in the file dialog.
  static std::vector<std::function<bool()>> ChooseFileProperty(const wxString& name, const fs::path& file) {
    const auto grid = [] { return Shown<database::DbInsertDialog>()->Grid(); };
    auto settled = std::make_shared<SettledOnScreen>();
    return {ClickProperty(name),
            [=] {
              wxWindow* button = grid()->GetEditorControlSecondary();
              if (grid()->GetSelection() != grid()->GetPropertyByName(name) || !button || !(*settled)(button))
                return false;
              Click(button);
              return true;
            },
            TypeFileName(file), FileDialogGone(),
            [=] { return grid()->GetPropertyByName(name)->GetValue().GetString() == wxString(file.string()); }};
  }

  // View > Database > Insert... over the active picture, the values typed, OK.
  // `attached`: a file for the Notes column, chosen through the file dialog.
  void InsertActivePicture(const std::vector<std::pair<wxString, wxString>>& values, const fs::path& attached) {
    std::vector<std::function<bool()>> steps = {
        [] { return Shown<database::DbInsertDialog>() && Shown<database::DbInsertDialog>()->IsModal(); }};
    for (const auto& [name, value] : values)
      for (auto& s : TypeProperty(name, value)) steps.push_back(std::move(s));
    if (!attached.empty())
      for (auto& s : ChooseFileProperty("Notes", attached)) steps.push_back(std::move(s));
    steps.push_back(ClickButton([] { return Shown<database::DbInsertDialog>(); }, wxID_OK));
    steps.push_back([] { return Shown<database::DbInsertDialog>() == nullptr; });
    WithDialog([&] { EXPECT_TRUE(Menu({"View", "Database", "Insert..."})); }, std::move(steps), "Insert");
  }

  // The find boxes of the window: the column picked with the wheel, the text typed, Return.
  void Find(const wxString& column, const wxString& text) {
    database::DbWindow* w = DbWindow();
    ASSERT_NE(w, nullptr);
    wxChoice* columns = nullptr;
    wxComboBox* box = nullptr;
    ForEachWindow(w, [&](wxWindow* c) {
      if (!columns) columns = dynamic_cast<wxChoice*>(c);
      if (!box) box = dynamic_cast<wxComboBox*>(c);
    });
    ASSERT_TRUE(columns && box) << "no find boxes";
    auto wheel = WheelToEntry([columns] { return columns; }, column);
    ASSERT_TRUE(PumpUntil([&] { return wheel(); }, 20s)) << "the find column " << column << " was not picked";
    ClickAt(testsupport::ScreenCentre(*box));
    ASSERT_TRUE(PumpUntil([&] { return box->HasFocus(); }, 10s)) << "the click did not reach the find text";
    TypeOver(text);
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == text; }, 10s)) << "typed " << box->GetValue();
    wxUIActionSimulator input;
    input.Char(WXK_RETURN);
    Flush();
  }
  // The Sample texts of the rows the window shows, waiting (bounded) for `expected`.
  std::multiset<std::string> ShownSamples(const std::multiset<std::string>& expected) {
    std::multiset<std::string> seen;
    PumpUntil([&] {
      seen.clear();
      database::DbWindow* w = DbWindow();
      if (!w || w->GridColumn("Sample") < 0) return false;
      for (int row = 0; row < w->Grid()->GetNumberRows(); ++row)
        seen.insert(w->Grid()->GetCellValue(row, w->GridColumn("Sample")).utf8_string());
      return seen == expected;
    }, 10s);
    return seen;
  }
  // The window shows the records stamped within its date range, today's when it was made
  // (its end follows the clock past midnight). A window opened anew after midnight shows
  // the new day: the journey then widens the range to the days of the run, as a person
  // does; otherwise the range stays as offered.
  void ShowTheDaysSince(const wxDateTime& began) {
    database::DbWindow* w = DbWindow();
    ASSERT_NE(w, nullptr);
    const auto [from, to] = w->DateRange();
    const wxDateTime now = wxDateTime::Now();
    if (from.IsValid() && to.IsValid() && from <= began && now <= to) return;
    std::cerr << "the run went over midnight: the date range set from " << began.FormatISODate() << " to "
              << now.FormatISODate() << "\n";
    w->SetDateRange(wxDateTime(began).ResetTime(), wxDateTime(now).SetHour(23).SetMinute(59).SetSecond(59));
    Flush();
  }
  // The grid row showing `sample`, -1 when none.
  int RowOf(const std::string& sample) const {
    database::DbWindow* w = DbWindow();
    for (int row = 0; w && row < w->Grid()->GetNumberRows(); ++row)
      if (w->Grid()->GetCellValue(row, w->GridColumn("Sample")).utf8_string() == sample) return row;
    return -1;
  }
  // A cell of the window's grid typed over in place: a click on it, the text typed (which
  // opens its editor), Return.
  void EditCell(int row, const std::string& column, const wxString& text) {
    database::DbWindow* w = DbWindow();
    ASSERT_NE(w, nullptr);
    wxGrid* grid = w->Grid();
    const int col = w->GridColumn(column);
    ASSERT_GE(col, 0) << column;
    grid->MakeCellVisible(row, col);
    Flush();
    const wxRect r = grid->CellToRect(row, col);
    const wxPoint at = grid->GetGridWindow()->ClientToScreen(
        grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    ClickAt(at);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetGridCursorRow() == row && grid->GetGridCursorCol() == col; }, 10s))
        << "the click did not reach the cell";
    wxUIActionSimulator input;
    input.Text(text.utf8_str());
    ASSERT_TRUE(PumpUntil([&] {
      if (!grid->IsCellEditControlEnabled()) return false;
      wxGridCellEditor* editor = grid->GetCellEditor(row, col);
      const bool typed = editor->GetValue() == text;
      editor->DecRef();
      return typed;
    }, 10s)) << "typing did not fill the cell's editor";
    input.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !grid->IsCellEditControlEnabled(); }, 10s));
    Flush();
  }

  wxString Boxes() const {
    wxString all;
    for (const wxString& b : boxes_) all += "[" + b + "] ";
    return all;
  }

  wxLogStderr log_;
  wxLog* previousLog_ = nullptr;
  std::vector<wxString> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

// A record as the user typed it.
struct Typed {
  std::string sample, taken, cells, weight;
  fs::path picture;
  wxColour ground;
  fs::path notes;  // a file kept in the record's file column; empty for none
};

// The whole job on one kind of database: made, filled, searched, edited, read with the
// database's own client, and found again after a restart. One program run per kind, so the
// three run side by side.
class DatabaseJourneyOn : public DatabaseJourney {
 protected:
  void Run(std::string_view which);
};

void DatabaseJourneyOn::Run(std::string_view which) {
  std::vector<Kind> kinds;
  const auto doubleQuoted = [](const std::string& id) { return "\"" + id + "\""; };
  const fs::path sqliteFile =
      settings::UserDataFolderPath(context_.names.company, context_.names.application) / "Journey.sqlite";
  if (which == "SQLite")
    kinds.push_back(
      {"SQLite", "SQLite3", "", "", "Journey",
       [sqliteFile](const std::string& sql) {
         return testsupport::OutputOnSuccess({"sqlite3", "-readonly", "-separator", "\t", sqliteFile.string(), sql});
       },
       doubleQuoted, [](const std::string& c) { return "hex(" + c + ")"; }});
  std::string why;
  if (which != "PostgreSQL") {
  } else if (const std::optional<JourneyServer> pg = PostgresJourneyServer(why)) {
    kinds.push_back({"PostgreSQL", pg->driver, pg->host, pg->user, "journeypg",
                     [socket = pg->socket, port = pg->port](const std::string& sql) {
                       return testsupport::OutputOnSuccess({"psql", "-X", "-q", "-A", "-t", "-F", "\t", "-h", socket,
                                                            "-p", port, "-U", "postgres", "-d", "journeypg", "-c",
                                                            sql});
                     },
                     doubleQuoted, [](const std::string& c) { return "encode(" + c + ", 'hex')"; }});
  } else {
    std::cout << "PostgreSQL case skipped: " << why << "\n";
  }
  bool installed = false;
  if (which != "MariaDB") {
  } else if (const std::optional<JourneyServer> maria = MariaDbJourneyServer(installed, why)) {
    kinds.push_back({"MariaDB", maria->driver, maria->host, maria->user, "journeymaria",
                     [socket = maria->socket, user = maria->user](const std::string& sql) {
                       return testsupport::OutputOnSuccess({"mariadb", "--no-defaults", "-S", socket, "-u", user, "-N",
                                                            "-B", "-r", "journeymaria", "-e", sql});
                     },
                     [](const std::string& id) { return "`" + id + "`"; },
                     [](const std::string& c) { return "HEX(" + c + ")"; }});
  } else {
    std::cout << "MariaDB case skipped: " << why << "\n";
    if (installed) ADD_FAILURE() << "MariaDB is installed but did not start: " << why;
  }

  if (kinds.empty()) GTEST_SKIP() << which << " is not available here";

  const std::vector<Typed> records = {{"Leaf 1", "2024-05-06", "4", "12.5", {}, wxColour(200, 40, 40), {}},
                                      {"Leaf 2", "2024-05-20", "12", "7.25", {}, wxColour(40, 190, 60), {}},
                                      {"Root 1", "2023-11-02", "7", "0.75", {}, wxColour(30, 50, 210), {}}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    boxes_.clear();
    const wxDateTime began = wxDateTime::Now();
    NewDatabase(kind, {{"Sample", "Text"}, {"Taken", "Date"}, {"Cells", "Integer (32 bits)"},
                       {"Weight", "Fixed point number"}, {"Notes", "File"}});
    ASSERT_NE(DbWindow(), nullptr);
    ASSERT_TRUE(boxes_.empty()) << Boxes();

    // Pictures opened and inserted with their values typed.
    std::vector<Typed> kept = records;
    // The first record keeps a file of notes, every byte value in it.
    kept[0].notes = folder_.path() / (kind.what + "-notes.bin");
    std::vector<std::uint8_t> notes(700);
    for (std::size_t b = 0; b < notes.size(); ++b) notes[b] = static_cast<std::uint8_t>(b * 7 + b / 256);
    {
      std::ofstream out(kept[0].notes, std::ios::binary);
      out.write(reinterpret_cast<const char*>(notes.data()), static_cast<std::streamsize>(notes.size()));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      kept[i].picture = folder_.path() / (kind.what + "-picture" + std::to_string(i) + ".png");
      ASSERT_TRUE(Picture(48 + 8 * static_cast<int>(i), 40, kept[i].ground).SaveFile(kept[i].picture.string(),
                                                                                     wxBITMAP_TYPE_PNG));
      OpenPicture(kept[i].picture);
      InsertActivePicture({{"Sample", kept[i].sample},
                           {"Taken", kept[i].taken},
                           {"Cells", kept[i].cells},
                           {"Weight", kept[i].weight}},
                          kept[i].notes);
    }
    ASSERT_TRUE(boxes_.empty()) << Boxes();
    // The window is a tab of the main frame; it is brought to the front.
    frames::CChildFrame* document = frames::ChildFrameOf(DbWindow());
    ASSERT_NE(document, nullptr);
    document->Activate();
    Flush();
    ASSERT_NO_FATAL_FAILURE(ShowTheDaysSince(began));
    EXPECT_EQ(ShownSamples({"Leaf 1", "Leaf 2", "Root 1"}), (std::multiset<std::string>{"Leaf 1", "Leaf 2", "Root 1"}));

    // Searches: a wildcard on the text, a month on the date, a range on the number.
    {
      SCOPED_TRACE("search");
      ASSERT_NO_FATAL_FAILURE(Find("Sample", "Leaf*"));
      EXPECT_EQ(ShownSamples({"Leaf 1", "Leaf 2"}), (std::multiset<std::string>{"Leaf 1", "Leaf 2"}));
      EXPECT_EQ(DbWindow()->TotalStatus(), "Total: 2/3");
      ASSERT_NO_FATAL_FAILURE(Find("Taken", "2023-11"));
      EXPECT_EQ(ShownSamples({"Root 1"}), (std::multiset<std::string>{"Root 1"}));
      ASSERT_NO_FATAL_FAILURE(Find("Cells", "10;5"));
      EXPECT_EQ(ShownSamples({"Root 1"}), (std::multiset<std::string>{"Root 1"}));
      ASSERT_NO_FATAL_FAILURE(Find("Cells", ""));
      EXPECT_EQ(ShownSamples({"Leaf 1", "Leaf 2", "Root 1"}),
                (std::multiset<std::string>{"Leaf 1", "Leaf 2", "Root 1"}));
      EXPECT_TRUE(boxes_.empty()) << Boxes();
    }

    // Edits typed into the cells.
    {
      SCOPED_TRACE("edit");
      ASSERT_NO_FATAL_FAILURE(EditCell(RowOf("Root 1"), "Cells", "8"));
      kept[2].cells = "8";
      ASSERT_NO_FATAL_FAILURE(EditCell(RowOf("Leaf 1"), "Taken", "2024-05-07"));
      kept[0].taken = "2024-05-07";
      EXPECT_TRUE(boxes_.empty()) << Boxes();
    }

    // What the database's own client reads.
    {
      SCOPED_TRACE("read with the database's client");
      const std::optional<std::string> text =
          kind.query("SELECT " + kind.quote("Sample") + ", " + kind.quote("Taken") + ", " + kind.quote("Cells") + ", " +
                     kind.quote("Weight") + ", CIMAGE, " + kind.quote("Notes") + " FROM TBMAINZY ORDER BY CID");
      ASSERT_TRUE(text) << "the client could not read the records";
      const auto rows = Rows(*text);
      ASSERT_EQ(rows.size(), kept.size()) << *text;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_GE(rows[i].size(), 5u) << *text;
        EXPECT_EQ(rows[i][0], kept[i].sample);
        EXPECT_EQ(rows[i][1].substr(0, 10), kept[i].taken) << "the date as typed";
        EXPECT_EQ(rows[i][2], kept[i].cells);
        EXPECT_DOUBLE_EQ(std::stod(rows[i][3]), std::stod(kept[i].weight)) << rows[i][3];
        // The record's picture, decoded by the toolkit's reader, holds the samples of the file.
        const std::optional<std::string> blob = kind.query("SELECT CFNAME, " + kind.hex("CVAL") +
                                                           " FROM TBIMGTX WHERE CID = '" + rows[i][4] + "'");
        ASSERT_TRUE(blob) << "no picture " << rows[i][4];
        const auto blobRows = Rows(*blob);
        ASSERT_EQ(blobRows.size(), 1u) << rows[i][4];
        ASSERT_EQ(blobRows[0].size(), 2u);
        EXPECT_EQ(blobRows[0][0], kept[i].picture.filename().string());
        const std::vector<std::uint8_t> bytes = FromHex(blobRows[0][1]);
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxImage stored;
        {
          wxLogNull quiet;  // a broken picture is this test's finding, not a message box
          stored.LoadFile(in, wxBITMAP_TYPE_ANY);
        }
        wxImage original(wxString(kept[i].picture.string()));
        EXPECT_TRUE(SameSamples(stored, original)) << "the stored picture of " << kept[i].sample;
        // The file of the Notes cell: its blob id, "*" and its name; the blob the file to the byte.
        const std::string cell = rows[i].size() > 5 ? rows[i][5] : std::string();
        if (kept[i].notes.empty()) {
          EXPECT_EQ(cell, "") << "a record without notes";
          continue;
        }
        const std::size_t star = cell.find('*');
        ASSERT_NE(star, std::string::npos) << cell;
        EXPECT_EQ(cell.substr(star + 1), kept[i].notes.filename().string());
        const std::optional<std::string> file =
            kind.query("SELECT " + kind.hex("CVAL") + " FROM TBIMGTX WHERE CID = '" + cell.substr(0, star) + "'");
        ASSERT_TRUE(file) << "no blob " << cell;
        const auto fileRows = Rows(*file);
        ASSERT_EQ(fileRows.size(), 1u) << cell;
        EXPECT_EQ(FromHex(fileRows[0][0]), notes) << "the stored notes are not the file";
      }
    }

    // The program started again: View > Database > Connect finds it all.
    {
      SCOPED_TRACE("after a restart");
      RestartProgram();
      ASSERT_EQ(DbWindow(), nullptr);
      WithDialog([&] { EXPECT_TRUE(Menu({"View", "Database", "Connect..."})); },
                 {ClickButton([] { return Shown<database::DbConnectDialog>(); }, wxID_OK),
                  [] { return Shown<database::DbConnectDialog>() == nullptr; }},
                 "Connect");
      ASSERT_TRUE(PumpUntil([&] { return DbWindow() != nullptr; })) << "no database window: " << Boxes();
      ASSERT_NO_FATAL_FAILURE(ShowTheDaysSince(began));
      database::DbWindow* w = DbWindow();
      // Every column shown under its name.
      for (const char* column : {"Sample", "Taken", "Cells", "Weight", "Notes"}) {
        const int col = w->GridColumn(column);
        ASSERT_GE(col, 0) << column;
        EXPECT_TRUE(w->Grid()->IsColShown(col) && w->Grid()->GetColSize(col) > 0) << column << " is hidden";
        EXPECT_EQ(w->Grid()->GetColLabelValue(col).utf8_string(), column);
      }
      ASSERT_EQ(ShownSamples({"Leaf 1", "Leaf 2", "Root 1"}),
                (std::multiset<std::string>{"Leaf 1", "Leaf 2", "Root 1"}));
      EXPECT_TRUE(PumpUntil([&] { return !w->ThumbnailsPending(); }, 30s)) << "the thumbnails were not made";
      for (const Typed& t : kept) {
        const int row = RowOf(t.sample);
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->Grid()->GetCellValue(row, w->GridColumn("Cells")).utf8_string(), t.cells);
        EXPECT_TRUE(w->Grid()->GetCellValue(row, w->GridColumn("Taken")).StartsWith(t.taken))
            << w->Grid()->GetCellValue(row, w->GridColumn("Taken"));
        const wxBitmap& thumb = w->Thumbnail(row);
        ASSERT_TRUE(thumb.IsOk()) << "no thumbnail for " << t.sample;
        const wxImage shown = thumb.ConvertToImage();
        const int x = shown.GetWidth() * 3 / 4, y = shown.GetHeight() / 2;
        EXPECT_EQ(wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)).GetAsString().utf8_string(),
                  t.ground.GetAsString().utf8_string())
            << "the thumbnail of " << t.sample;
      }
      EXPECT_TRUE(boxes_.empty()) << Boxes();
      // Disconnected for the next kind.
      ASSERT_TRUE(Menu({"View", "Database", "Disconnect"}));
      ASSERT_TRUE(PumpUntil([&] { return DbWindow() == nullptr; }));
    }
  }
}

class SQLiteJourney : public DatabaseJourneyOn {};
class PostgreSQLJourney : public DatabaseJourneyOn {};
class MariaDBJourney : public DatabaseJourneyOn {};
TEST_F(SQLiteJourney, RecordsTypedSearchedAndEditedAreKeptAndFoundAgain) { Run("SQLite"); }
TEST_F(PostgreSQLJourney, RecordsTypedSearchedAndEditedAreKeptAndFoundAgain) { Run("PostgreSQL"); }
TEST_F(MariaDBJourney, RecordsTypedSearchedAndEditedAreKeptAndFoundAgain) { Run("MariaDB"); }

// A night at the telescope on SQLite, on a clock the test sets: the window opened in the
// evening keeps the evening's records in view and shows those inserted after midnight;
// once the user has typed a start date of their own, the range stays as they set it.
// The journey runs in a process of its own with libfaketime preloaded, which reads the
// clock's offset from a file the test writes: the program and the SQLite library that
// stamps the records both read that clock (the toolkit's timers and the test's waits keep
// the machine's steady clock).
constexpr const char* kTestClockFile = "LUMAVIST_TEST_CLOCK_FILE";
constexpr const char* kTestClockDone = "LUMAVIST_TEST_CLOCK_DONE";

class MidnightJourney : public DatabaseJourney {
 protected:
  static bool OnTestClock() { return std::getenv(kTestClockFile) != nullptr; }
  static void SetUpTestSuite() {
    if (!OnTestClock()) return;
    // The X server and other programs started from here keep the machine's clock.
    unsetenv("LD_PRELOAD");
    DatabaseJourney::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if (OnTestClock()) DatabaseJourney::TearDownTestSuite();
  }
  void SetUp() override {
    if (OnTestClock()) DatabaseJourney::SetUp();
  }
  void TearDown() override {
    if (OnTestClock()) DatabaseJourney::TearDown();
  }

  // This test once more, in a process of its own on the test's clock.
  void RunOnTestClock();
  // Sets the clock to `to` (local time) and waits until the program reads it.
  void SetClock(const wxDateTime& to);
  // The window's "from" date typed over by the user as the picker shows dates, taken when
  // the focus moves on.
  void TypeFromDate(const wxDateTime& date);
  // Each record: a picture opened and inserted with its Sample typed.
  void InsertSample(const wxString& sample, const fs::path& picture);

  long offset_ = 0;  // seconds the clock is ahead of the machine's
};

void MidnightJourney::RunOnTestClock() {
  fs::path library;
  for (const char* place : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                            "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                            "/usr/lib/faketime/libfaketimeMT.so.1", "/usr/local/lib/faketime/libfaketimeMT.so.1"})
    if (fs::exists(place)) {
      library = place;
      break;
    }
  if (library.empty()) GTEST_SKIP() << "libfaketime is not installed (package libfaketime)";
  const fs::path clock = folder_.path() / "clock", done = folder_.path() / "journey-done";
  std::ofstream(clock) << "+0\n";
  const std::map<std::string, std::string> set = {{"LD_PRELOAD", library.string()},
                                                  {"FAKETIME_TIMESTAMP_FILE", clock.string()},
                                                  {"FAKETIME_CACHE_DURATION", "1"},
                                                  {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                                                  {"NO_FAKE_STAT", "1"},
                                                  {kTestClockFile, clock.string()},
                                                  {kTestClockDone, done.string()}};
  std::vector<std::string> environment;
  std::string asan = "verify_asan_link_order=0";  // a sanitizer build preloads after its runtime
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "ASAN_OPTIONS")
      asan = entry.substr(name.size() + 1) + ":" + asan;
    else if (!set.count(name))
      environment.push_back(entry);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  environment.push_back("ASAN_OPTIONS=" + asan);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string brief = "--gtest_brief=1";
  char* argv[] = {self.data(), filter.data(), brief.data(), nullptr};
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0) << "the journey's process could not start";
  const auto deadline = std::chrono::steady_clock::now() + 170s * testsupport::kDeadlineFactor;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the journey on the test's clock did not end in time";
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the journey on the test's clock failed (its messages above), status " << status;
  EXPECT_TRUE(fs::exists(done)) << "the journey on the test's clock did not run to its end";
}

void MidnightJourney::SetClock(const wxDateTime& to) {
  offset_ += static_cast<long>((to - wxDateTime::Now()).GetSeconds().GetValue());
  const fs::path file = std::getenv(kTestClockFile);
  // Written whole and renamed: the library never reads half a line.
  const fs::path next = file.string() + ".next";
  std::ofstream(next) << (offset_ >= 0 ? "+" : "") << offset_ << "\n";
  fs::rename(next, file);
  ASSERT_TRUE(PumpUntil([&] {
    const wxTimeSpan off = wxDateTime::Now() - to;
    return off >= wxTimeSpan::Seconds(-2) && off <= wxTimeSpan::Seconds(10);
  }, 30s)) << "the clock reads " << wxDateTime::Now().FormatISOCombined(' ') << ", not "
           << to.FormatISOCombined(' ');
}

void MidnightJourney::InsertSample(const wxString& sample, const fs::path& picture) {
  OpenPicture(picture);
  InsertActivePicture({{"Sample", sample}}, {});
  ASSERT_TRUE(boxes_.empty()) << Boxes();
  frames::CChildFrame* document = frames::ChildFrameOf(DbWindow());
  ASSERT_NE(document, nullptr);
  document->Activate();
  Flush();
}

void MidnightJourney::TypeFromDate(const wxDateTime& date) {
  database::DbWindow* w = DbWindow();
  ASSERT_NE(w, nullptr);
  wxDatePickerCtrl* from = nullptr;
  ForEachWindow(w, [&](wxWindow* c) {
    if (!from) from = dynamic_cast<wxDatePickerCtrl*>(c);
  });
  ASSERT_NE(from, nullptr) << "no date picker";
  wxTextCtrl* text = nullptr;
  ForEachWindow(from, [&](wxWindow* c) {
    if (!text) text = dynamic_cast<wxTextCtrl*>(c);
  });
  ASSERT_NE(text, nullptr) << "the date picker has no text field";
  // The date typed as the picker shows its own: the desktop's short form, with the century
  // or without.
  const wxDateTime shown = from->GetValue();
  wxString format = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT);
  if (shown.Format(format) != text->GetValue()) format.Replace("%y", "%Y");
  ASSERT_EQ(shown.Format(format), text->GetValue()) << "the picker's date form is not " << format;
  ClickAt(testsupport::ScreenCentre(*text));
  ASSERT_TRUE(PumpUntil([&] { return text->HasFocus(); }, 10s)) << "the click did not reach the date";
  TypeOver(date.Format(format));
  ASSERT_TRUE(PumpUntil([&] { return text->GetValue() == date.Format(format); }, 10s)) << text->GetValue();
  wxUIActionSimulator input;
  input.Char(WXK_TAB);
  ASSERT_TRUE(PumpUntil([&] { return from->GetValue().IsSameDate(date) && !text->HasFocus(); }, 10s))
      << "the typed date was not taken: " << from->GetValue().FormatISODate();
  Flush();
}

TEST_F(MidnightJourney, TheNightsRecordsStayInViewAndARangeTheUserSetStays) {
  if (!OnTestClock()) return RunOnTestClock();
  const Kind sqlite{"SQLite", "SQLite3", "", "", "Night", {}, {}, {}};
  const wxDateSpan day = wxDateSpan::Day();
  const wxDateTime evening = wxDateTime::Today().SetHour(22);
  const auto endOf = [](wxDateTime d) { return d.ResetTime().SetHour(23).SetMinute(59).SetSecond(59); };
  const auto range = [&] {
    const auto [from, to] = DbWindow()->DateRange();
    return (from.FormatISOCombined(' ') + " to " + to.FormatISOCombined(' ')).utf8_string();
  };
  const auto text = [](const wxDateTime& from, const wxDateTime& to) {
    return (from.FormatISOCombined(' ') + " to " + to.FormatISOCombined(' ')).utf8_string();
  };
  const fs::path picture = folder_.path() / "night.png";
  ASSERT_TRUE(Picture(48, 40, wxColour(20, 30, 90)).SaveFile(picture.string(), wxBITMAP_TYPE_PNG));

  ASSERT_NO_FATAL_FAILURE(SetClock(evening));
  NewDatabase(sqlite, {{"Sample", "Text"}});
  ASSERT_NE(DbWindow(), nullptr);
  ASSERT_NO_FATAL_FAILURE(InsertSample("Evening", picture));
  EXPECT_EQ(ShownSamples({"Evening"}), (std::multiset<std::string>{"Evening"}));

  // Past midnight a record comes: the evening's stays in view beside it.
  ASSERT_NO_FATAL_FAILURE(SetClock(wxDateTime(evening).ResetTime() + day + wxTimeSpan::Minutes(20)));
  ASSERT_NO_FATAL_FAILURE(InsertSample("Night", picture));
  EXPECT_EQ(ShownSamples({"Evening", "Night"}), (std::multiset<std::string>{"Evening", "Night"}));
  EXPECT_EQ(range(), text(wxDateTime(evening).ResetTime(), endOf(evening + day)));
  EXPECT_EQ(DbWindow()->TotalStatus(), "Total: 2");

  // The user starts the range at the new day: the evening's record leaves the view, and the
  // range stays so when the next day comes.
  ASSERT_NO_FATAL_FAILURE(TypeFromDate(evening + day));
  EXPECT_EQ(ShownSamples({"Night"}), (std::multiset<std::string>{"Night"}));
  const std::string users = text(wxDateTime(evening + day).ResetTime(), endOf(evening + day));
  EXPECT_EQ(range(), users);
  ASSERT_NO_FATAL_FAILURE(SetClock(wxDateTime(evening).ResetTime() + day + day + wxTimeSpan::Minutes(20)));
  ASSERT_NO_FATAL_FAILURE(InsertSample("Dawn", picture));
  EXPECT_TRUE(PumpUntil([&] { return DbWindow()->TotalStatus() == "Total: 1/3"; }, 10s))
      << "the insert's requery: " << DbWindow()->TotalStatus();
  EXPECT_EQ(ShownSamples({"Night"}), (std::multiset<std::string>{"Night"}));
  EXPECT_EQ(range(), users);
  EXPECT_TRUE(boxes_.empty()) << Boxes();
  std::ofstream(std::getenv(kTestClockDone)) << "done\n";
}

}  // namespace
}  // namespace lumavist::mainframe
