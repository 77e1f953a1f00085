// The measurement list's exports read back from the files they write: which columns are
// exported, the CSV bytes with their quoting, mark and line ends, the HTML page's blocks per
// layer, the workbook's cells, and the log of deleted objects in the file's own encoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <wx/frame.h>

#include "image/private_temp.h"
#include "measure/panes/list_exports.h"
#include "measure/panes/measure_panes.h"
#include "measure_fixtures.h"
#include "office/workbook.h"
#include "platform/utf16.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace measuretest {
namespace {

namespace fs = std::filesystem;

// A polyline-like object: a length, three segments and a name.
class Track : public TailKind {
 public:
  Track(double length, std::u16string_view name) : TailKind(6), length_(length) {
    finished = true;
    platform::CopyToField(std::span<char16_t>(this->name), name);
  }
  bool GetLength(double& out) const override {
    out = length_;
    return true;
  }
  std::uint32_t GetSegmentCount() const override { return 3; }
  bool GetSegmentLength(std::int32_t index, double& out) const override {
    out = 1.5 + 0.75 * index;
    return true;
  }

 private:
  double length_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("list-exports-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
  static inline int counter = 0;
};

// Two layers, the first named "Cells" with two tracks, the second unnamed with one; columns
// number, name, centre (empty for every track) and length, each titled by its key.
struct ExportFixture : SetFixture {
  ExportFixture() : SetFixture(2, 0) {
    set->SetImageBounds({0, 0, 100, 80});
    set->Layers()[0]->SetNameField([] {
      std::array<char16_t, kLayerNameUnits> f{};
      platform::CopyToField(std::span<char16_t>(f), u"Cells");
      return f;
    }());
    set->Layers()[0]->AddObject(std::make_unique<Track>(3.5, u"a,b"));
    set->Layers()[0]->AddObject(std::make_unique<Track>(12, u"say \"hi\""));
    set->Layers()[1]->AddObject(std::make_unique<Track>(0.25, u"<b>x</b>"));
    session.RefreshMeasurementPanes(&view);
    columns = DefaultColumnLayout(96);
    columns.visible.fill(0);
    for (std::size_t s : {0, 1, 2, 5}) columns.visible[s] = 1;
    for (std::size_t s = 0; s < kColumnSlots; ++s) columns.title[s] = std::string(BuiltinColumnTitleKey(columns.id[s].builtin));
    texts.translate = [](std::string_view key) { return std::u16string(key.begin(), key.end()); };
    texts.lengthUnitName = u"pixel";
  }
  ListTable SetTable() {
    ListTable t;
    BuildSetListTable(*set, columns, statistics, t);
    return t;
  }
  ColumnLayout columns;
  std::optional<std::vector<StatisticRow>> statistics;
  ListExportTexts texts;
};

std::string Csv(const ColumnLayout& reduced, const ListTable& table, bool utf8, const ListExportTexts& texts) {
  TempDir dir;
  const fs::path file = dir.path / "out.csv";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  EXPECT_TRUE(WriteListCsv(f, reduced, table, utf8, texts));
  std::fclose(f);
  return ReadFile(file);
}

TEST(ListExportColumns, EmptyColumnsAreDroppedAndTheNumberColumnKept) {
  ExportFixture f;
  const ListTable table = f.SetTable();
  ASSERT_EQ(table.rows.size(), 3u);
  const std::vector<ListTable> tables{table};
  ColumnLayout reduced = ReduceToFilledColumns(f.columns, tables);
  EXPECT_EQ(ExportedSlots(reduced, 0), (std::vector<std::size_t>{0, 1, 5})) << "centre is empty in every row";
  EXPECT_EQ(ExportedSlots(reduced, 1), (std::vector<std::size_t>{1, 5}));
  // The number column stays whenever it is visible, even with no text in it.
  ListTable blank;
  blank.rows.resize(1);
  reduced = ReduceToFilledColumns(f.columns, std::vector<ListTable>{blank});
  EXPECT_EQ(ExportedSlots(reduced, 0), (std::vector<std::size_t>{0}));
  f.columns.visible[0] = 0;
  EXPECT_TRUE(ExportedSlots(ReduceToFilledColumns(f.columns, std::vector<ListTable>{blank}), 0).empty());
}

TEST(ListExportCsv, BytesWithQuotingMarkAndCrLf) {
  ExportFixture f;
  const ListTable table = f.SetTable();
  const ColumnLayout reduced = ReduceToFilledColumns(f.columns, std::vector<ListTable>{table});
  // Rows of both layers one after the other; numbers restart with each layer.
  const std::string body =
      "ids_index,ids_name,ids_sheet5\r\n"
      "1,\"a,b\",3.50\r\n"
      "2,\"say \"\"hi\"\"\",12.00\r\n"
      "1,<b>x</b>,0.25\r\n";
  EXPECT_EQ(Csv(reduced, table, false, f.texts), body);
  EXPECT_EQ(Csv(reduced, table, true, f.texts), "\xEF\xBB\xBF" + body);
}

TEST(ListExportCsv, FieldQuotingAndCharacterSets) {
  struct Case {
    std::u16string field;
    std::u16string quoted;
  } cases[] = {
      {u"plain", u"plain"},
      {u"a,b", u"\"a,b\""},
      {u"5\" long", u"\"5\"\" long\""},
      // A line break is quoted too: unquoted it would end the row for every reader.
      {u"two\r\nlines", u"\"two\r\nlines\""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvQuote(c.field), c.quoted) << platform::Utf16ToUtf8(c.field);
  // UTF-8, or the 8-bit set with '?' for what it cannot hold.
  EXPECT_EQ(NarrowText(u"\u00C4\u20ACx", true), "\xC3\x84\xE2\x82\xAC" "x");
  EXPECT_EQ(NarrowText(u"\u00C4\u20ACx", false, "ISO-8859-1"), "\xC4?x");
  EXPECT_EQ(NarrowText(u"\u00C4\u20ACx", false, "WINDOWS-1252"), "\xC4\x80x");
  EXPECT_EQ(NarrowText(u"\u4E2D", false, "WINDOWS-1252"), "?");
  EXPECT_EQ(NarrowText(u"\u00C4", false, "UTF-8"), "\xC3\x84");

  TempDir dir;
  const fs::path file = dir.path / "fields.csv";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  EXPECT_TRUE(CsvWriteField(out, "x,y"));
  EXPECT_TRUE(CsvWriteFormatted(out, "%d;%.2f", 3, 1.5));
  EXPECT_TRUE(CsvWriteFieldW(out, false, u"\u00E9,"));
  std::fclose(out);
  EXPECT_EQ(ReadFile(file), "\"x,y\"3;1.50" + NarrowText(u"\"\u00E9,\"", false));
}

TEST(ListExportCsv, StatisticAndGroupRowsFollowTheObjectRows) {
  ExportFixture f;
  f.statistics = std::vector<StatisticRow>{{"d03e285c-b110-44b0-b434-d05b24832546", "Count"},
                                           {"90b9e544-33fa-4be6-9a79-63098687fa88", "Mean"}};
  ListTable t;
  BuildLayerListTable(*f.set->Layers()[0], f.columns, f.statistics, t);
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows[2].cells[0], u"3");
  EXPECT_EQ(t.rows[2].cells[1], u"Count") << "the name stays: slot 1 has no statistic";
  EXPECT_EQ(t.rows[2].cells[5], u"2");
  EXPECT_EQ(t.rows[3].cells[5], u"7.75") << "(3.5 + 12) / 2";
  EXPECT_TRUE(t.rows[3].cells[2].empty());
  EXPECT_EQ(t.rows[0].segments, u"1.50;2.25;3.00");
  // A layer without rows has no statistic rows either.
  ListTable empty;
  f.set->Layers()[1]->Clear();
  BuildLayerListTable(*f.set->Layers()[1], f.columns, f.statistics, empty);
  EXPECT_TRUE(empty.rows.empty());
}

TEST(ListExportHtml, OneBlockPerLayerEscapedTextsAndTheUnitFooter) {
  ExportFixture f;
  f.set->Layers()[0]->AddObject(std::make_unique<Track>(1, u""));
  f.texts.angleUnit = 1;
  const std::string html = ListHtml(*f.set, f.columns, f.statistics, f.texts);
  const std::string expected =
      "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
      "</head><body><br>\r\n<table border=\"1\" align=\"center\" width=\"100%\">\r\n"
      "<tr align=\"center\"><th>ids_layername</th><th>ids_index</th><th>ids_name</th><th>ids_sheet5</th></tr>\r\n"
      "<tr align=\"center\"><th rowspan=3>Cells</th><td>1</td><td>a,b</td><td>3.50</td></tr>\r\n"
      "<tr align=\"center\"><td>2</td><td>say &quot;hi&quot;</td><td>12.00</td></tr>\r\n"
      "<tr align=\"center\"><td>3</td><td>&nbsp;</td><td>1.00</td></tr>\r\n"
      "<tr align=\"center\"><th rowspan=1>ids_noname</th><td>1</td><td>&lt;b&gt;x&lt;/b&gt;</td><td>0.25</td></tr>\r\n"
      "<tr><td align=\"right\" colspan=4><font size=-2>ids_lengthunit:pixel, ids_angleunit:ids_angle1</font></td></tr>\r\n"
      "</table></body></html>";
  EXPECT_EQ(html, expected);
}

TEST(ListExportWorkbook, HeadersCellsColumnLettersAndSegments) {
  ExportFixture f;
  // 30 user columns after the name, each filled by a user measurement of the kind.
  std::vector<UserMeasureEntry> measures;
  for (int k = 0; k < 30; ++k) {
    const std::string id = "col" + std::to_string(k);
    f.columns.id[static_cast<std::size_t>(2 + k)] = ColumnId{0, id};
    f.columns.visible[static_cast<std::size_t>(2 + k)] = 1;
    f.columns.title[static_cast<std::size_t>(2 + k)] = "U" + std::to_string(k);
    measures.push_back({id, id, u"", 0, 2, 0, std::nullopt, {}});
  }
  f.session.userMeasures = measures;
  int evaluations = 0;
  f.session.evaluateMeasure = [&](Mobj& o, const std::string& key) {
    ++evaluations;
    return std::optional<std::string>(key + "=" + std::to_string(static_cast<TailKind&>(o).tail));
  };
  ListTable t;
  BuildLayerListTable(*f.set->Layers()[0], f.columns, f.statistics, t);
  t.calibrated = false;
  EXPECT_EQ(evaluations, 60) << "every user cell evaluated afresh";
  TempDir dir;
  const std::string path = (dir.path / "list.xlsx").string();
  f.texts.unitsInHeader = true;
  WriteListWorkbook(path, std::vector<ListTable>{t}, f.columns, f.texts);
  office::Workbook book = office::Workbook::Open(path);
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("A1")), "ids_name") << "no number column";
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("B1")), "U0");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AA1")), "U25") << "the 27th column";
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AA2")), "col25=0");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AA3")), "col25=0");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("A3")), "say \"hi\"");
  // The length column (slot 5) was replaced by a user column: segments follow the last column.
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AE2")), "col29=0");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AF2")), "1.50");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AH2")), "3.00");
  EXPECT_EQ(book.GetCell(0, *office::ParseCellName("AI2")), "");
}

TEST(ListExportWorkbook, UnitSuffixesOfTheHeader) {
  ColumnLayout layout = DefaultColumnLayout(96);
  for (std::size_t s = 0; s < kColumnSlots; ++s) layout.title[s] = "T" + std::to_string(layout.id[s].builtin);
  ListExportTexts texts;
  texts.translate = [](std::string_view key) { return key == "ids_anglesym1" ? std::u16string(u"\u00B0") : std::u16string(); };
  texts.unitsInHeader = true;
  texts.lengthSuffix = u"\u00B5m";
  texts.areaSuffix = u"\u00B5m\u00B2";
  texts.angleUnit = 1;
  struct Case {
    std::size_t slot;
    bool calibrated;
    std::u16string header;
  } cases[] = {
      {5, true, u"T5(\u00B5m)"},  {5, false, u"T5"},  {21, true, u"T21(\u00B5m)"}, {4, true, u"T4(\u00B5m\u00B2)"},
      {4, false, u"T4"},          {6, false, u"T6(\u00B0)"}, {13, true, u"T13(\u00B0)"},  {2, true, u"T2"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpreadsheetHeader(layout, c.slot, c.calibrated, texts), c.header) << c.slot;
  texts.unitsInHeader = false;
  EXPECT_EQ(SpreadsheetHeader(layout, 6, true, texts), u"T6");
}

TEST(DeletedObjectsLog, AppendsInTheFilesEncodingAndMarksNewFilesByTheSetting) {
  ExportFixture f;
  f.columns.visible.fill(0);
  for (std::size_t s : {0, 1, 5}) f.columns.visible[s] = 1;
  bool utf8Setting = false;
  std::vector<int> errors;
  DeletedObjectsLog log(f.session, [&]() -> const ColumnLayout& { return f.columns; }, [&] { return utf8Setting; },
                        [&](int e) { errors.push_back(e); });
  TempDir dir;
  Mobj* first = f.Obj(0);
  log.AppendObjects(std::span<Mobj* const>(&first, 1));
  EXPECT_FALSE(fs::exists(dir.path / "none.csv")) << "no path, nothing written";

  struct Case {
    const char* name;
    std::string existing;  // nothing: a new file
    bool setting;
    std::string expected;
  } cases[] = {
      {"new-ansi.csv", "", false, "3.50\r\n"},
      {"new-utf8.csv", "", true, "\xEF\xBB\xBF" "3.50\r\n"},
      {"marked.csv", "\xEF\xBB\xBF" "old\r\n", false, "\xEF\xBB\xBF" "old\r\n3.50\r\n"},
      {"plain.csv", "old\r\n", true, "old\r\n3.50\r\n"},
  };
  for (const Case& c : cases) {
    log.path = (dir.path / c.name).string();
    if (!c.existing.empty()) std::ofstream(log.path, std::ios::binary) << c.existing;
    utf8Setting = c.setting;
    log.AppendObjects(std::span<Mobj* const>(&first, 1));
    EXPECT_EQ(ReadFile(log.path), c.expected) << c.name;
  }
  EXPECT_TRUE(errors.empty());
  // The number and name columns are never logged; an empty shown column keeps its place.
  f.columns.visible[2] = 1;
  log.path = (dir.path / "marked.csv").string();
  Mobj* second = f.Obj(1);
  log.AppendObjects(std::span<Mobj* const>(&second, 1));
  EXPECT_TRUE(ReadFile(log.path).ends_with("old\r\n3.50\r\n,12.00\r\n"));
  // A file that cannot be opened is reported; the deletion goes on elsewhere.
  log.path = (dir.path / "missing" / "x.csv").string();
  log.AppendObjects(std::span<Mobj* const>(&first, 1));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], ENOENT);
}

TEST(DeletedObjectsLog, DeletingASelectionLogsItButNotACut) {
  ExportFixture f;
  f.columns.visible.fill(0);
  f.columns.visible[5] = 1;
  DeletedObjectsLog log(f.session, [&]() -> const ColumnLayout& { return f.columns; }, [] { return false; },
                        [](int) {});
  TempDir dir;
  log.path = (dir.path / "log.csv").string();
  f.session.deletionLog = &log;
  f.session.deletionLogOn = true;
  f.session.prompt = &f.prompt;
  f.set->Selection().SelectObject(f.Obj(1), true, false, false);
  f.set->CurrentLayer()->DeleteSelection(false, true);
  EXPECT_TRUE(f.prompt.asked.empty()) << "with the log on nothing is asked";
  EXPECT_EQ(ReadFile(log.path), "12.00\r\n");
  f.session.deletionLog = nullptr;
}

// An object with two areas: hollowness and NCR have values whatever its category.
class Ring : public TailKind {
 public:
  explicit Ring(std::int32_t category) : TailKind(category) { finished = true; }
  bool GetAreaPair(double& a, double& b) const override {
    a = 4;
    b = 6;
    return true;
  }
};

TEST(ListCells, KindConditionsGroupCellsAndUserStatisticRows) {
  SetFixture f(1, 0);
  CLayer& layer = *f.set->Layers()[0];
  auto ringOwned = std::make_unique<Ring>(21);
  auto flatOwned = std::make_unique<Ring>(6);
  Ring* ring = ringOwned.get();
  Ring* flat = flatOwned.get();
  layer.AddObject(std::move(ringOwned));
  layer.AddObject(std::move(flatOwned));
  auto group = std::make_unique<ObjectGroup>();
  group->type = "cell";
  group->name = u"G";
  group->members = {ring, flat};
  ObjectGroup* g = layer.AddGroup(std::move(group));
  f.session.showSubobj = true;
  f.session.RefreshMeasurementPanes(&f.view);
  // A user column filled for the group's type, and a user row over the layer.
  f.session.userMeasures = std::vector<UserMeasureEntry>{
      {"m1", "area-ratio", u"", 0, 0, 0, std::string("cell"), {}},
      {"m2", "column17", u"", 0, 0, 0, std::nullopt, "user-row"},
  };
  int groupRuns = 0;
  f.session.evaluateGroupMeasure = [&](ObjectGroup& grp, const std::string& key) {
    ++groupRuns;
    return std::optional<std::string>(key + ":" + std::to_string(grp.members.size()));
  };
  std::size_t rowObjects = 0;
  f.session.evaluateRowMeasure = [&](std::span<Mobj* const> objects, const UserMeasureEntry& e) {
    rowObjects = objects.size();
    return std::optional<std::string>(e.id);
  };
  MeasureTable table(f.session);
  table.Collect(std::vector<StatisticRow>{{"user-row", "Mine"}});
  ASSERT_EQ(table.ItemCount(), 4) << "two objects, the group after its last member, one statistic row";
  const ListColumn hollow{17, ColumnId{17, {}}, "", 96};
  const ListColumn ncr{25, ColumnId{25, {}}, "", 96};
  const ListColumn user{30, ColumnId{0, "area-ratio"}, "", 96};
  const ListColumn name{1, ColumnId{1, {}}, "", 96};
  // The list shows hollowness only for categories 21 and 22, NCR only for 29 and 30.
  EXPECT_EQ(table.CellText(0, hollow), u"66.67") << "4 * 100 / 6";
  EXPECT_EQ(table.CellText(1, hollow), u"");
  EXPECT_EQ(table.CellText(0, ncr), u"");
  // The exports write what the object gives.
  ColumnLayout layout = DefaultColumnLayout(96);
  layout.visible[17] = 1;
  ListTable t;
  BuildLayerListTable(layer, layout, std::nullopt, t);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[1].cells[17], u"66.67");
  // The group's row: its name, its type's user measurement (evaluated once, then cached).
  EXPECT_EQ(table.CellText(2, name), u"G");
  EXPECT_EQ(table.CellText(2, user), u"area-ratio:2");
  EXPECT_EQ(table.CellText(2, user), u"area-ratio:2");
  EXPECT_EQ(groupRuns, 1);
  EXPECT_EQ(table.CellText(2, hollow), u"") << "no built-in values for groups";
  EXPECT_EQ(table.CellText(0, user), u"") << "objects are not of the type";
  // Switched off, the group cannot be measured.
  g->valueCache.clear();
  g->switchFlag = 0;
  f.session.showSubobj = true;
  EXPECT_EQ(GroupRowCell(*g, 3, user.id, f.session, true), u"ids_na");
  // The user row: its name, and its measurement over every object of the layer.
  EXPECT_EQ(table.CellText(3, name), u"Mine");
  EXPECT_EQ(table.CellText(3, hollow), u"m2");
  EXPECT_EQ(rowObjects, 2u);
  EXPECT_EQ(table.CellText(3, ncr), u"") << "no measurement for that column";
}

// The pane's commands over a real set, with the file names and the opening scripted.
struct PaneExportFixture : ExportFixture {
  PaneExportFixture() {
    frame = new wxFrame(nullptr, wxID_ANY, "exports", wxDefaultPosition, wxSize(800, 600));
    MeasureListSource source;
    source.columns = [this]() -> const ColumnLayout& { return columns; };
    source.statistics = [this] { return statistics; };
    source.exportTexts = [this] { return texts; };
    source.csvUtf8 = [this] { return utf8; };
    pane = new MeasurementPane(frame, session, source);
    pane->askPath = [this](bool forLog) -> std::optional<wxString> {
      asked.push_back(forLog);
      if (answer.empty()) return std::nullopt;
      return wxString::FromUTF8(answer);
    };
    pane->openDocument = [this](const std::string& path) {
      opened.push_back(path);
      return canOpen;
    };
  }
  ~PaneExportFixture() { frame->Destroy(); }
  wxFrame* frame = nullptr;
  MeasurementPane* pane = nullptr;
  bool utf8 = false;
  bool canOpen = true;
  std::string answer;
  std::vector<bool> asked;
  std::vector<std::string> opened;
};

TEST(MeasurementPaneExports, CommandsWriteTheFilesTheUserAskedFor) {
  PaneExportFixture f;
  std::vector<lumavist::ui::MessageBoxRequest> boxes;
  lumavist::ui::ScopedMessageBoxHook hook([&](const lumavist::ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  TempDir dir;
  EXPECT_TRUE(f.pane->CanExport());
  // CSV: cancelling writes nothing; a name writes every layer there.
  f.pane->RunCommand(kCmdExportCsv);
  EXPECT_EQ(f.asked, std::vector<bool>{false});
  f.answer = (dir.path / "list.csv").string();
  f.utf8 = true;
  f.pane->RunCommand(kCmdExportCsv);
  EXPECT_TRUE(ReadFile(f.answer).starts_with("\xEF\xBB\xBF" "ids_index,ids_name,ids_sheet5\r\n1,\"a,b\",3.50\r\n"));
  EXPECT_NE(ReadFile(f.answer).find("1,<b>x</b>,0.25\r\n"), std::string::npos) << "the second layer too";
  // HTML and Excel: files in the user's exports folder (which exit leaves for the program
  // showing them), handed to the desktop.
  const auto html = f.pane->ExportListToHtml();
  ASSERT_TRUE(html);
  EXPECT_TRUE(html->ends_with(".html"));
  EXPECT_EQ(fs::path(*html).parent_path(), *lumavist::image::ExportsFolder());
  EXPECT_EQ(fs::status(fs::path(*html).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_NE(ReadFile(*html).find("<th rowspan=2>Cells</th>"), std::string::npos);
  const auto xlsx = f.pane->ExportCurrentLayerToExcel();
  ASSERT_TRUE(xlsx);
  EXPECT_EQ(f.opened, (std::vector<std::string>{*html, *xlsx}));
  office::Workbook book = office::Workbook::Open(*xlsx);
  EXPECT_EQ(book.GetCell(0, {1, 2}), "12.00") << "only the current layer";
  EXPECT_EQ(book.GetCell(0, {0, 3}), "");
  EXPECT_TRUE(boxes.empty());
  // Without a program for workbooks the user is told.
  f.canOpen = false;
  const auto again = f.pane->ExportCurrentLayerToExcel();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, lumavist::ui::UiText("ids_noexcel"));
  for (const auto& p : {*html, *xlsx, *again}) fs::remove(p);
  // A CSV file that cannot be made says so.
  f.answer = (dir.path / "missing" / "x.csv").string();
  f.pane->RunCommand(kCmdExportCsv);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].text.Find("missing"), wxNOT_FOUND);
}

TEST(MeasurementPaneExports, NothingToExportAndTheLogSwitch) {
  PaneExportFixture f;
  TempDir dir;
  // A current layer without objects: no workbook.
  f.set->SetCurrentLayer(1);
  f.set->Layers()[1]->Clear();
  EXPECT_FALSE(f.pane->ExportCurrentLayerToExcel());
  EXPECT_TRUE(f.opened.empty());
  // Texts only: the buttons work, but there are no rows to write.
  f.set->Layers()[0]->Clear();
  f.set->Layers()[0]->AddObject(MakeObject(7, 1));
  EXPECT_TRUE(f.pane->CanExport());
  f.answer = (dir.path / "none.csv").string();
  EXPECT_FALSE(f.pane->ExportListToCsv());
  EXPECT_FALSE(fs::exists(f.answer));
  // No current set: nothing.
  f.session.SetCurrentSet(nullptr);
  EXPECT_FALSE(f.pane->CanExport());
  EXPECT_FALSE(f.pane->ExportListToHtml());

  // The log: on only after a file was chosen; off keeps the file for the next time.
  f.answer.clear();
  f.pane->RunCommand(kCmdDeletionLog);
  EXPECT_FALSE(f.session.deletionLogOn);
  f.answer = (dir.path / "log.csv").string();
  f.pane->RunCommand(kCmdDeletionLog);
  EXPECT_TRUE(f.session.deletionLogOn);
  EXPECT_EQ(f.session.deletionLog, &f.pane->DeletionLogFile());
  EXPECT_EQ(f.pane->DeletionLogFile().path, f.answer);
  EXPECT_FALSE(fs::exists(f.answer)) << "nothing written yet";
  f.pane->RunCommand(kCmdDeletionLog);
  EXPECT_FALSE(f.session.deletionLogOn);
  EXPECT_EQ(f.pane->DeletionLogFile().path, f.answer);
}

}  // namespace
}  // namespace measuretest
