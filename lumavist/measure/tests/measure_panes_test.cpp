// The measurement list and the property grid over a real set: which objects become rows,
// the statistic texts, selecting and deleting through rows, copying the table, and the
// property items of a point with their edits reaching the object.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <wx/frame.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>

#include "image/packed_dib.h"
#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/panes/measure_panes.h"
#include "measure/line2.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/text_kind.h"
#include "measure_fixtures.h"
#include "office/workbook.h"
#include "testsupport/temp_dir.h"

namespace measuretest {
namespace {

// The group holds plain pointers, since its members belong to the layer they were added to.
// Leaving the type out gives "t"; passing std::nullopt makes an untyped group, which the row
// collection treats differently.
std::unique_ptr<ObjectGroup> TypedGroup(std::vector<Mobj*> members, std::optional<std::string> type = "t") {
  auto g = std::make_unique<ObjectGroup>();
  g->type = std::move(type);
  g->members = std::move(members);
  return g;
}

TEST(MeasureTableRows, SkippedKindsTypedGroupsAndSubObjects) {
  SetFixture f(1, 0);
  CLayer& layer = *f.set->Layers()[0];
  // Categories: 0 point, 7 text, 3 box, 15 scale bar, 18 arrow, 0 point.
  for (auto [cat, tail] : {std::pair{0, 1}, {7, 2}, {3, 3}, {15, 4}, {18, 5}, {0, 6}}) layer.AddObject(MakeObject(cat, tail));
  // Obj() counts in the order of adding, so 0, 2 and 5 are the first point, the box and the second
  // point. The text, the scale bar and the arrow sit at 1, 3 and 4.
  Mobj* a = f.Obj(0);
  Mobj* box = f.Obj(2);
  Mobj* last = f.Obj(5);
  // The layer takes the group over and hands back a pointer to it, which stays usable for the
  // switch further down.
  ObjectGroup* typed = layer.AddGroup(TypedGroup({a, box}));
  layer.AddGroup(TypedGroup({last}, std::nullopt));  // untyped: the member keeps its row

  // With true the members of a typed group keep their own rows beside the group's. Six objects
  // less the three skipped kinds, plus one row for the typed group, make four.
  const auto on = CollectRowItems(layer, true);
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[0], (ListRowItem{a, nullptr}));
  EXPECT_EQ(on[1], (ListRowItem{box, nullptr}));
  EXPECT_EQ(on[2], (ListRowItem{nullptr, typed}));  // right after its last member
  EXPECT_EQ(on[3], (ListRowItem{last, nullptr}));

  // With false the typed group stands in for its two members, which leaves it and the last point.
  // The untyped group takes no row away from its member.
  const auto off = CollectRowItems(layer, false);
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0], (ListRowItem{nullptr, typed}));  // where its last member would be
  EXPECT_EQ(off[1], (ListRowItem{last, nullptr}));

  // A group switched off gives no row, and its members none either.
  typed->switchFlag = 0;
  // The two members stay hidden although their group has no row now, so the last point alone is
  // left.
  EXPECT_EQ(CollectRowItems(layer, false).size(), 1u);
}

TEST(MeasureTableRows, LayerOfTextsHasNoRowsAndNoStatistics) {
  SetFixture f(1, 0);
  f.set->Layers()[0]->AddObject(MakeObject(7, 1));
  f.session.RefreshMeasurementPanes(&f.view);
  MeasureTable table(f.session);
  // A statistic row is asked for, yet the count stays 0: the text gives no object row, and without
  // object rows the statistic rows are dropped too.
  table.Collect(std::vector<StatisticRow>{{"d03e285c-b110-44b0-b434-d05b24832546", "Count"}});
  EXPECT_EQ(table.ItemCount(), 0);
}

TEST(MeasureTableStatistics, TextsFollowTheDefinitions) {
  // The mean is 10 / 4 = 2.5. The squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5, which
  // is divided by n = 4 for the population and by n - 1 = 3 for the sample.
  const std::vector<double> values{1, 2, 3, 4};
  struct Case {
    Statistic s;
    std::optional<std::string> text;
  } cases[] = {{Statistic::Count, "4"},      {Statistic::Mean, "2.50"},       {Statistic::Maximum, "4.00"},
               {Statistic::Minimum, "1.00"}, {Statistic::Population, "1.12"},  // sqrt(5/4)
               {Statistic::Sample, "1.29"}};                                   // sqrt(5/3)
  // The last argument is the number of decimals. The count ignores it and stays "4", while the
  // other statistics are written with two.
  for (const Case& c : cases) EXPECT_EQ(FormatStatistic(c.s, values, 2), c.text) << static_cast<int>(c.s);
  for (Statistic s : {Statistic::Count, Statistic::Mean, Statistic::Sample})
    EXPECT_FALSE(FormatStatistic(s, {}, 2)) << "no values, no text";
  // The sample deviation divides by n - 1, which is 0 for a single value, so there must be no
  // text. The population deviation below divides by 1 and is a plain 0.
  EXPECT_FALSE(FormatStatistic(Statistic::Sample, {5}, 2)) << "one value has no sample deviation";
  EXPECT_EQ(FormatStatistic(Statistic::Population, {5}, 0), "0");
}

TEST(MeasureTableStatistics, ValuesOfBuiltinColumnsFollowTheCategoryRules) {
  SetFixture f(1, 0);
  Point p({3, 4}, 2);
  // A point measures nothing: no built-in column gives it a value.
  for (std::int32_t column = 0; column < kBuiltinColumnCount; ++column)
    EXPECT_FALSE(StatisticValue(p, column, true, 1)) << column;
}

// User values stand in for the statistics: where an object has no built-in value, in user
// columns, and for typed groups; only numbers count, the length column leaves its excluded
// kinds out, and the list takes cached values while the exports evaluate afresh.
TEST(MeasureTableStatistics, UserValuesCountWhereBuiltinValuesAreMissing) {
  SetFixture f(1, 0);
  CLayer& layer = *f.set->Layers()[0];
  // The second number of each pair is the object's tail, which the evaluator below returns as its
  // value. The objects are marked finished before they are added, because an unfinished one is not
  // evaluated.
  for (auto [cat, tail] : {std::pair{0, 10}, {0, 20}, {8, 30}}) {
    auto o = MakeObject(cat, tail);
    o->finished = true;
    layer.AddObject(std::move(o));
  }
  Mobj* a = f.Obj(0);
  Mobj* c = f.Obj(2);
  layer.AddGroup(TypedGroup({a, f.Obj(1)}));
  f.session.showSubobj = true;
  // Two entries share the key "user1": the one without a type serves single objects, the one with
  // type "t" serves the group. The keys "column5" and "column6" supply values to the built-in
  // columns 5 and 6.
  f.session.userMeasures = std::vector<UserMeasureEntry>{
      {"u", "user1", u"", 0, 2, 0, std::nullopt, {}},  {"g", "user1", u"", 0, 0, 0, "t", {}},
      {"a", "column6", u"", 0, 2, 0, std::nullopt, {}}, {"l", "column5", u"", 0, 2, 0, std::nullopt, {}},
      {"n", "note", u"", 0, 2, 0, std::nullopt, {}}};
  int calls = 0;
  // The counter shows whether a cell came from a cache or from a fresh evaluation. The cast to
  // TailKind holds because the objects in this test come from MakeObject. "column5" has no branch
  // of its own and falls through to the tail.
  f.session.evaluateMeasure = [&](Mobj& o, const std::string& key) -> std::optional<UserValue> {
    ++calls;
    const double tail = static_cast<TailKind&>(o).tail;
    if (key == "column6") return UserValue("half", 0.5);
    if (key == "note") return UserValue("words only");
    return UserValue("v", tail);
  };
  // Groups are evaluated through their own callback, so they do not add to calls. For every key
  // but "user1" the group has no value and drops out of count and mean.
  f.session.evaluateGroupMeasure = [](ObjectGroup&, const std::string& key) -> std::optional<UserValue> {
    if (key == "user1") return UserValue("100", 100.0);
    return std::nullopt;
  };
  const std::vector<ListRowItem> rows = CollectRowItems(layer, true);
  // The two grouped points, their group and the object of category 8.
  ASSERT_EQ(rows.size(), 4u);
  const StatisticRow count{"d03e285c-b110-44b0-b434-d05b24832546", "Count"};
  const StatisticRow mean{"90b9e544-33fa-4be6-9a79-63098687fa88", "Mean"};
  const auto cell = [&](const StatisticRow& row, ColumnId column, bool useCache) {
    return StatisticRowCell(layer, rows, row, column, f.session, useCache);
  };
  // Plain texts in the table: GCC 12 warns falsely about an array of strings built in place.
  struct Case {
    std::int32_t builtin;
    const char* user;
    const char16_t *count, *mean;
  };
  // Worked through: (10 + 20 + 100 + 30) / 4 = 40; 0.5 * 180 / pi = 28.65; (10 + 20) / 2 = 15,
  // with the 30 of category 8 left out. A column without numbers gives an empty cell for the count
  // as well, not "0".
  const Case cases[] = {
      {0, "user1", u"4", u"40.00"},  // 10, 20, the group's 100 and 30
      {6, "", u"3", u"28.65"},       // half a radian in degrees; no group measure
      {5, "", u"2", u"15.00"},       // category 8 is left out of lengths
      {0, "note", u"", u""},         // texts are no numbers
  };
  for (const Case& k : cases) {
    const ColumnId column{k.builtin, k.user};
    EXPECT_EQ(cell(count, column, false), k.count) << k.builtin << k.user;
    EXPECT_EQ(cell(mean, column, false), k.mean) << k.builtin << k.user;
  }
  // The list reads the caches: a cached text without a number counts nothing and is not
  // evaluated again; the exports evaluate it afresh.
  a->ClearUserValues();
  // This plants a text without a number in the cache of the first point. Read from the cache,
  // "user1" then has numbers from the second point, the group and the third object, which makes 3.
  a->attributes["user1"] = "typed over";
  // The loop above has evaluated many times already, so the counter starts again here.
  calls = 0;
  EXPECT_EQ(cell(count, {0, "user1"}, true), u"3");
  EXPECT_EQ(calls, 0) << "the other objects kept what the runs above cached";
  EXPECT_EQ(cell(count, {0, "user1"}, false), u"4");
  // One call for each of the three objects. The group was evaluated too, but through the other
  // callback, which does not count.
  EXPECT_EQ(calls, 3);
  // An unfinished object is not evaluated.
  c->finished = false;
  c->ClearUserValues();
  // The numbers 10, 20 and 100 are left; the unfinished object gives none, even with the cache
  // bypassed.
  EXPECT_EQ(cell(count, {0, "user1"}, false), u"3");
}

// A frame holding a pane, shown so that the list and the grid draw.
struct PaneFixture : SetFixture {
  // The image bounds set here are what later coordinate edits are limited to: x ends at 100 and y
  // at 80. Column titles are set to their keys, one for each slot of the layout.
  PaneFixture() : SetFixture(1, 0) {
    frame = new wxFrame(nullptr, wxID_ANY, "panes", wxDefaultPosition, wxSize(800, 600));
    set->SetImageBounds({0, 0, 100, 80});
    session.prompt = &prompt;
    columns = DefaultColumnLayout(96);
    for (std::size_t s = 0; s < kColumnSlots; ++s) columns.title[s] = std::string(BuiltinColumnTitleKey(columns.id[s].builtin));
  }
  // The panes are made with new as children of the frame, so wxWidgets deletes them together with
  // it and a test need not do so itself.
  ~PaneFixture() { frame->Destroy(); }
  // The pointer is taken before the object is moved into the layer and is valid for as long as the
  // layer keeps the object. The point is finished before it is added, so that whatever reacts to
  // the adding sees it in its final state.
  Point* AddPoint(IPoint at) {
    auto p = std::make_unique<Point>(at, 2);
    Point* raw = p.get();
    raw->finished = true;
    set->Layers()[0]->AddObject(std::move(p));
    return raw;
  }
  // Both callbacks capture the fixture and read its members when they are called. A test can
  // therefore change columns or statistics and let the list read them again, but the fixture has
  // to outlive the list.
  MeasureListSource Source() {
    MeasureListSource s;
    s.columns = [this]() -> const ColumnLayout& { return columns; };
    s.statistics = [this] { return statistics; };
    return s;
  }
  wxFrame* frame = nullptr;
  ColumnLayout columns;
  std::optional<std::vector<StatisticRow>> statistics = std::vector<StatisticRow>{
      {"d03e285c-b110-44b0-b434-d05b24832546", "Count"}, {"90b9e544-33fa-4be6-9a79-63098687fa88", "Mean"}};
};

TEST(MeasureListPane, RowsCellsAndStatisticRowsOfTheCurrentLayer) {
  PaneFixture f;
  auto* list = new MeasureList(f.frame, f.session, f.Source());
  // The list enters itself in the session when it is built, which is how the refresh below reaches
  // it. Its destructor takes the entry out again, as the end of this test checks.
  EXPECT_EQ(f.session.measureList, list);
  EXPECT_EQ(list->GetItemCount(), 0) << "no current set: an empty list";
  f.AddPoint({12, 7});
  f.AddPoint({20, 30});
  // Until this call the list does not know the view's set, although the points are already in the
  // layer.
  f.session.RefreshMeasurementPanes(&f.view);
  EXPECT_EQ(list->GetItemCount(), 4) << "two objects and two statistic rows";
  ASSERT_EQ(list->Columns().size(), static_cast<std::size_t>(kVisibleBuiltinColumns));
  // Column 0 shows a number counted from 1, while the row index passed to Cell counts from 0.
  EXPECT_EQ(list->Cell(0, 0), u"1");
  EXPECT_EQ(list->Cell(1, 0), u"2");
  EXPECT_EQ(list->Cell(2, 0), u"3") << "statistic rows go on with the numbering";
  EXPECT_EQ(list->Cell(2, 1), u"Count");
  EXPECT_EQ(list->Cell(3, 1), u"Mean");
  // Objects added later reach the list through the set's event.
  f.AddPoint({40, 40});
  EXPECT_EQ(list->GetItemCount(), 5);
  // Without statistic settings the objects alone.
  f.statistics.reset();
  list->Rebuild();
  EXPECT_EQ(list->GetItemCount(), 3);
  // Deleted by hand and not left to the frame, so that the session's pointer can be checked while
  // the session still exists.
  delete list;
  EXPECT_EQ(f.session.measureList, nullptr);
}

TEST(MeasureListPane, ClickSelectsDeleteRemovesAndStatisticRowsDeleteNothing) {
  PaneFixture f;
  Point* a = f.AddPoint({12, 7});
  Point* b = f.AddPoint({20, 30});
  f.session.RefreshMeasurementPanes(&f.view);
  auto* list = new MeasureList(f.frame, f.session, f.Source());
  // Setting the item state marks the row without a mouse, and OnClick() then carries the list's
  // marked rows over to the set's selection. Rows 0 and 1 are the two points, 2 and 3 the
  // statistics.
  list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  list->OnClick();
  ASSERT_EQ(f.set->Selection().Selected(), std::vector<Mobj*>{b});
  // The old row is unmarked first. Otherwise the second point would still be marked next to the
  // Count row and the selection would not become empty.
  list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // the Count row
  list->OnClick();
  EXPECT_TRUE(f.set->Selection().Selected().empty()) << "a statistic row clears the selection";
  EXPECT_FALSE(list->DeleteSelectedRows(false)) << "nothing to delete on a statistic row";
  EXPECT_TRUE(f.prompt.asked.empty());
  list->SetItemState(2, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  f.prompt.answer = false;
  // The result says that there was an object row to delete, not that something was removed: it is
  // true although the prompt was answered with no. The row stays marked, so the next call works on
  // the same object.
  EXPECT_TRUE(list->DeleteSelectedRows(false));
  EXPECT_EQ(f.prompt.asked, std::vector<std::string>{"ids_removeitem"});
  EXPECT_EQ(f.set->Layers()[0]->Objects().size(), 2u) << "the answer was no";
  f.prompt.asked.clear();
  // The argument true skips the prompt. The remaining point and the two statistic rows then make
  // the three rows checked below.
  EXPECT_TRUE(list->DeleteSelectedRows(true));
  EXPECT_TRUE(f.prompt.asked.empty()) << "Shift deletes without asking";
  ASSERT_EQ(f.set->Layers()[0]->Objects().size(), 1u);
  EXPECT_EQ(f.set->Layers()[0]->Objects()[0].get(), b);
  EXPECT_EQ(list->GetItemCount(), 3);
  (void)a;
}

TEST(MeasureListPane, CopiedRowsAreTabSeparatedWithCrLfAndAllRowsWithoutSelection) {
  testsupport::HoldClipboardForThisProcess();
  PaneFixture f;
  f.AddPoint({12, 7});
  f.AddPoint({20, 30});
  f.statistics.reset();
  f.session.RefreshMeasurementPanes(&f.view);
  // Three columns: number, name and type.
  for (std::size_t s = 3; s < kColumnSlots; ++s) f.columns.visible[s] = 0;
  // Slot 2 is hidden along with those from 3 on, which leaves two columns and so a single tab in
  // each copied row.
  f.columns.visible[2] = 0;
  auto* list = new MeasureList(f.frame, f.session, f.Source());
  ASSERT_EQ(list->Columns().size(), 2u);
  const wxString all = list->RowsText();
  // Converts a cell for comparison with the copied text. The converter takes bytes, hence the size
  // times two, and it reads the lower byte first.
  auto wx = [](const std::u16string& u) { return wxString(reinterpret_cast<const char*>(u.data()), wxMBConvUTF16LE(), u.size() * 2); };
  // CR LF stands between rows and not after the last one, so a single copied row contains no line
  // break at all.
  EXPECT_EQ(all, "1\t" + wx(list->Cell(0, 1)) + "\r\n2\t" + wx(list->Cell(1, 1)));
  list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(list->RowsText().StartsWith("2\t"));
  EXPECT_EQ(list->RowsText().Find("\r\n"), wxNOT_FOUND);
  // Every column hidden: nothing to copy.
  f.columns.visible.fill(0);
  // The visibility was changed in the fixture's layout, and SetupColumns() makes the list take it
  // over. A row is still marked, yet without columns the text is empty and the copying reports
  // false.
  list->SetupColumns();
  EXPECT_TRUE(list->RowsText().empty());
  EXPECT_FALSE(list->CopyRowsToClipboard());
}

// Takes the place of the text table: the key itself becomes the caption, widened character by
// character, which is enough for ASCII keys. That is why the tests compare against texts such as
// "ids_name".
std::u16string Key(std::string_view k) { return std::u16string(k.begin(), k.end()); }

// The point is in the layer and the session refreshed before the pane is built, so the pane starts
// on a current set with nothing selected. Label item texts are made from their numbers, so number
// 11 reads "item11".
struct PropertyFixture : PaneFixture {
  PropertyFixture() {
    point = AddPoint({12, 7});
    session.RefreshMeasurementPanes(&view);
    pane = new PropertyPane(frame, session, Key, [](std::int32_t n) { return u"item" + Key(std::to_string(n)); });
    frame->Show();
  }
  // The index found serves both the model's items and the pane's ItemProperty(), which run in
  // parallel. It is good until another object is shown, because that fills the list anew.
  std::optional<std::size_t> Find(std::u16string_view caption, PropertySection section) const {
    const auto& items = pane->Model().Items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].caption == caption && items[i].section == section) return i;
    return std::nullopt;
  }
  Point* point = nullptr;
  PropertyPane* pane = nullptr;
};

TEST(PropertyPane, ShowsTheOneSelectedObjectAndNothingOtherwise) {
  PropertyFixture f;
  EXPECT_EQ(f.session.propertyGrid, f.pane);
  EXPECT_TRUE(f.pane->Model().Items().empty()) << "nothing selected";
  // The pane follows the selection without a call to Rebuild(). The third argument decides between
  // replacing the selection (false) and adding to it (true), as the second object below uses it.
  f.set->Selection().SelectObject(f.point, true, false, false);
  ASSERT_EQ(f.pane->Model().ShownObject(), f.point);
  // The point's rows in sheet order: name, label items, label colour, size, colour; its
  // position as a value; its defining point as X and Y.
  std::vector<std::u16string> captions;
  for (const PropertyItem& it : f.pane->Model().Items()) captions.push_back(it.caption);
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"ids_name", u"ids_labeltype", u"ids_llcolor", u"ids_lsize",
                                                   u"ids_linecolor", u"ids_position", u"X", u"Y"}));
  const auto size = f.Find(u"ids_lsize", PropertySection::Appearance);
  ASSERT_TRUE(size);
  EXPECT_EQ(f.pane->Model().Items()[*size].lo, kMinPointSize);
  EXPECT_EQ(f.pane->Model().Items()[*size].hi, kMaxPointSize);
  // Properties are named "item" plus their index in the model. This is not the numbering of the
  // label item texts, which happen to look alike.
  EXPECT_EQ(f.pane->Grid()->GetPropertyByName("item0")->GetLabel(), "ids_name");
  // The point's label items: name and its coordinates, texts from the label item table.
  const auto label = f.Find(u"ids_labeltype", PropertySection::Appearance);
  ASSERT_TRUE(label);
  ASSERT_EQ(f.pane->Model().Items()[*label].labels.size(), 2u);
  EXPECT_EQ(f.pane->Model().Items()[*label].labels[0].text, u"item11");
  // The same object again: nothing rebuilt.
  const int rebuilds = f.pane->rebuilds;
  f.pane->Rebuild();
  EXPECT_EQ(f.pane->rebuilds, rebuilds);
  // Two objects selected: nothing shown.
  Point* other = f.AddPoint({30, 30});
  f.set->Selection().SelectObject(other, true, true, false);
  EXPECT_EQ(f.pane->Model().ShownObject(), nullptr);
  EXPECT_TRUE(f.pane->Model().Items().empty());
}

TEST(PropertyPane, IntensityCellsOfARegionOnAnImage) {
  PropertyFixture f;
  auto owned = std::make_unique<DiscKind>();
  DiscKind* disc = owned.get();
  disc->finished = true;
  f.set->Layers()[0]->AddObject(std::move(owned));
  // Filters the intensity section out of the shown items as pairs of caption and text, so that the
  // order of the cells is compared too.
  auto intensity = [&f] {
    std::vector<std::pair<std::u16string, std::u16string>> cells;
    for (const PropertyItem& it : f.pane->Model().Items())
      if (it.section == PropertySection::Intensity) cells.emplace_back(it.caption, it.text);
    return cells;
  };
  f.set->Selection().SelectObject(disc, true, false, false);
  EXPECT_TRUE(intensity().empty()) << "no image: no intensity cells";

  // Sample = column: the disc of radius 5 at (10, 10) holds 79 pixels of mean 785 / 79.
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = h.biHeight = 40;
  h.biBitCount = 16;
  lumavist::image::PackedDib image = lumavist::image::NewPackedDib(h);
  // Writes the lower byte of each 16-bit sample and relies on the upper byte of the new bitmap
  // being zero. The columns go up to 39 and fit in one byte.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) image.Pixels()[image.Stride() * std::size_t(y) + 2 * std::size_t(x)] = std::uint8_t(x);
  f.set->SetImage(&image);
  // Going to the point and back makes the pane build the disc's rows again. Selecting the disc a
  // second time in a row would keep the old ones, since the same object is not rebuilt.
  f.set->Selection().SelectObject(f.point, true, false, false);
  f.set->Selection().SelectObject(disc, true, false, false);
  using Cells = std::vector<std::pair<std::u16string, std::u16string>>;
  // 81 grid points lie within radius 5, with a column sum of 810. The 79 pixels summing to 785 are
  // those without column 15 and without one pixel of column 10, so the maximum is 14 while the
  // minimum is 5.
  EXPECT_EQ(intensity(), (Cells{{u"ids_count", u"79"},
                                {u"ids_mean", u"9.94"},
                                {u"ids_min", u"5"},
                                {u"ids_max", u"14"},
                                {u"ids_starddev", u"2.52"},
                                {u"ids_samstarddev", u"2.53"}}));
  const wxPGProperty* count = f.pane->Grid()->GetPropertyByLabel("ids_count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->GetValueAsString(), "79");
  EXPECT_TRUE(count->HasFlag(wxPG_PROP_READONLY));
  EXPECT_EQ(count->GetParent()->GetLabel(), "ids_intensity");
  // The image was declared after the fixture and is destroyed before it, so the set has to let go
  // of it first.
  f.set->SetImage(nullptr);
}

TEST(PropertyPane, FontRowAndTheTextDialogOfATextObject) {
  PropertyFixture f;
  RegisterTextKind(f.session);
  auto owned = std::make_unique<Text>();
  Text* text = owned.get();
  text->rect = {10, 10, 60, 40};
  text->text = u"Hello";
  // A negative height is the logical font's way of giving the character height in pixels. 16 * 72
  // / 96 gives the 12 points expected below.
  text->font.height = -16;
  text->font.weight = 400;
  // Four UTF-16 units are 8 bytes. The terminating zero is not among them and has to be in the
  // array already.
  std::memcpy(text->font.faceName.data(), u"Sans", 8);
  text->font.charSet = 1;
  text->finished = true;
  f.set->Layers()[0]->AddObject(std::move(owned));
  f.set->Selection().SelectObject(text, true, false, false);
  const auto& items = f.pane->Model().Items();
  // Looks a row up by its type and returns the number of items when there is none, hence the
  // ASSERT_LT after each search. It reads the model's current items at every call.
  auto find = [&](std::int32_t type) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].rowType == type) return i;
    return items.size();
  };
  const std::size_t font = find(kRowFont);
  ASSERT_LT(font, items.size());
  EXPECT_EQ(items[font].editor, PropertyEditor::Font);
  EXPECT_EQ(items[font].caption, u"ids_font");
  auto* property = dynamic_cast<wxFontProperty*>(f.pane->ItemProperty(font));
  ASSERT_NE(property, nullptr);
  wxFont shown;
  shown << property->GetValue();
  EXPECT_EQ(shown.GetFractionalPointSize(), 12) << "16 pixels at 96 DPI";

  // A bold font chosen in the grid reaches the object; the other members stay.
  shown.SetNumericWeight(700);
  wxVariant v;
  v << shown;
  property->SetValue(v);
  // Setting a property's value in code raises no change event in wxPropertyGrid, so the handler is
  // called directly. The other tests apply their edits in the same way.
  f.pane->ApplyPropertyChange(property);
  EXPECT_EQ(text->font.weight, 700);
  EXPECT_EQ(text->font.height, -16);
  EXPECT_EQ(text->font.charSet, 1);

  // The text item opens the text dialog; its answer shows in the grid.
  std::u16string offered;
  f.session.askText = [&offered](std::u16string_view current) -> std::optional<std::u16string> {
    offered = current;
    return u"Hi";
  };
  const std::size_t row = find(kRowText);
  ASSERT_LT(row, f.pane->Model().Items().size());
  // The cell shows a shortened text, while the dialog is offered the full "Hello". The two-letter
  // answer is short enough to be shown whole.
  EXPECT_EQ(f.pane->Model().Items()[row].text, u"H...");
  EXPECT_TRUE(f.pane->OpenItemDialog(row));
  EXPECT_EQ(f.pane->Model().Items()[row].text, u"Hi") << "the grid shows the new text";
  EXPECT_EQ(offered, u"Hello");
  EXPECT_EQ(text->text, u"Hi");
  EXPECT_FALSE(f.pane->OpenItemDialog(find(kRowFont))) << "only dialog items";
}

TEST(PropertyPane, IntensityCellTextsFollowTheDecimals) {
  IntensityStats s;
  s.count = 12;
  s.minimum = 3;
  // Beyond the range of a signed 32-bit number, so it comes out right only if the cell is written
  // as unsigned.
  s.maximum = 4000000000u;
  s.mean = 2.125;
  s.deviation = 0.5;
  s.sampleDeviation = 1.0 / 3;
  // The cells are count, mean, minimum, maximum and the two deviations. The decimals apply to the
  // mean and the deviations. With none, 0.5 becomes "0", because the exact half goes to the even
  // neighbour.
  EXPECT_EQ(FormatIntensityRow(s, 0), (std::vector<std::u16string>{u"12", u"2", u"3", u"4000000000", u"0", u"0"}));
  EXPECT_EQ(FormatIntensityRow(s, 6),
            (std::vector<std::u16string>{u"12", u"2.125000", u"3", u"4000000000", u"0.500000", u"0.333333"}));
}

TEST(PropertyPane, EditsAreClampedAndReachTheObject) {
  PropertyFixture f;
  f.set->Selection().SelectObject(f.point, true, false, false);
  const auto size = f.Find(u"ids_lsize", PropertySection::Appearance);
  ASSERT_TRUE(size);
  f.pane->ItemProperty(*size)->SetValue(40L);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*size));
  EXPECT_EQ(f.point->size, kMaxPointSize) << "40 is above the bound 16";
  EXPECT_EQ(f.pane->ItemProperty(*size)->GetValue().GetLong(), kMaxPointSize) << "the item shows the corrected value";

  const auto colour = f.Find(u"ids_linecolor", PropertySection::Appearance);
  ASSERT_TRUE(colour);
  wxVariant green;
  green << wxColour(0, 255, 0);
  f.pane->ItemProperty(*colour)->SetValue(green);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*colour));
  EXPECT_EQ(f.point->logpen.color, 0x00FF00u);

  // A coordinate beyond the right edge becomes the edge, in the item and in the object.
  std::optional<std::size_t> x;
  // The coordinate rows are recognised by their axis and not by their caption.
  for (std::size_t i = 0; i < f.pane->Model().Items().size(); ++i)
    if (f.pane->Model().Items()[i].axis == 'X') x = i;
  ASSERT_TRUE(x);
  f.pane->ItemProperty(*x)->SetValue(500L);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*x));
  // 500 is cut to the right bound 100 set in the fixture, and y keeps its 7.
  EXPECT_EQ(f.point->Position(), (IPoint{100, 7}));
  // The object's change event refilled the grid in place: the value row follows.
  const auto position = f.Find(u"ids_position", PropertySection::Geometry);
  ASSERT_TRUE(position);
  EXPECT_NE(f.pane->Model().Items()[*position].text.find(u"100"), std::u16string::npos);
  EXPECT_EQ(f.pane->ItemProperty(*x)->GetValue().GetLong(), 100);

  // Label items: ticking the first (the name) sets its bit.
  const auto label = f.Find(u"ids_labeltype", PropertySection::Appearance);
  ASSERT_TRUE(label);
  // The property takes the ticked texts, not bits. The text "item11" leads back to label item 11
  // and so to bit 11, and no other bit is set.
  wxArrayString ticked;
  ticked.Add("item11");
  f.pane->ItemProperty(*label)->SetValue(wxVariant(ticked));
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*label));
  EXPECT_EQ(f.point->labelMix, std::uint64_t{1} << 11);
}

TEST(PropertyPane, RenameAndTheObjectGoingAway) {
  PropertyFixture f;
  f.set->Selection().SelectObject(f.point, true, false, false);
  // Answers in place of the rename dialog. The point has no name yet, so the dialog is offered an
  // empty text.
  f.pane->askName = [](const std::u16string& current) {
    EXPECT_TRUE(current.empty());
    return std::optional<std::u16string>(u"Spots");
  };
  f.pane->RenameShown();
  EXPECT_EQ(std::u16string(f.point->name.data()), u"Spots");
  // The name row shows the shortened name after the rename's event.
  EXPECT_EQ(f.pane->Model().Items()[0].text, u"S...");
  // Deleting the object empties the grid.
  f.set->Layers()[0]->RemoveObject(f.point);
  EXPECT_EQ(f.pane->Model().ShownObject(), nullptr);
  EXPECT_TRUE(f.pane->Model().Items().empty());
}

// The segment-length and vertex-angle rows of polylines and polygons: a list of the values,
// "..." past ten, then the three export entries, whose choice runs the export and leaves
// the item on its first value.
TEST(PropertyPane, SegmentListsShowTheValuesAndRunTheirExports) {
  PropertyFixture f;
  std::vector<std::u16string> copied;
  int workbooks = 0;
  // The export's outputs are replaced, so nothing reaches the clipboard. The workbook callback
  // counts its calls and returns no path, which ends that export before a file is written.
  f.pane->SegmentExport().copyText = [&copied](const std::u16string& t) { copied.push_back(t); };
  f.pane->SegmentExport().newWorkbookPath = [&workbooks]() -> std::optional<std::filesystem::path> {
    ++workbooks;
    return std::nullopt;
  };
  // Twelve segments of 3 pixels along a zigzag-free line.
  auto curve = std::make_unique<Poly>(17);
  // Thirteen points make twelve segments, two more than the list shows.
  for (int i = 0; i <= 12; ++i) curve->outer.push_back({3 * i, 5});
  curve->finished = true;
  Poly* raw = curve.get();
  f.set->Layers()[0]->AddObject(std::move(curve));
  f.set->Selection().SelectObject(raw, true, false, false);
  const auto lengths = f.Find(u"ids_seglength", PropertySection::Geometry);
  ASSERT_TRUE(lengths);
  const PropertyItem& item = f.pane->Model().Items()[*lengths];
  EXPECT_EQ(item.editor, PropertyEditor::Choice);
  // Ten values take the indexes 0 to 9 and "..." takes 10, so the exports are 11, 12 and 13. With
  // ten values or fewer there is no "..." and the exports follow the last value directly.
  std::vector<std::u16string> want(10, u"3.00");
  want.insert(want.end(), {u"...", u"ids_expseglen0", u"ids_expseglen1", u"ids_expseglen2"});
  EXPECT_EQ(item.options, want);
  EXPECT_EQ(item.value, 0);
  EXPECT_EQ(f.pane->ItemProperty(*lengths)->GetValueAsString(), "3.00");

  // The first export entry (index 11) copies all twelve values.
  f.pane->ItemProperty(*lengths)->SetChoiceSelection(11);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*lengths));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], u"3.00,3.00,3.00,3.00,3.00,3.00,3.00,3.00,3.00,3.00,3.00,3.00");
  EXPECT_EQ(f.pane->ItemProperty(*lengths)->GetChoiceSelection(), 0) << "back on the first value";
  // The third starts a workbook; a value entry exports nothing.
  f.pane->ItemProperty(*lengths)->SetChoiceSelection(13);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*lengths));
  EXPECT_EQ(workbooks, 1);
  f.pane->ItemProperty(*lengths)->SetChoiceSelection(4);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*lengths));
  EXPECT_EQ(copied.size(), 1u);
  EXPECT_EQ(workbooks, 1);

  // A right triangle: three angles in degrees, the export entries from index 3.
  auto triangle = std::make_unique<Poly>(6);
  // The corner at (0, 0) is the right angle, at (40, 0) it is atan(30 / 40) = 36.87 degrees, and
  // at (0, 30) the remaining 53.13. The list follows the order of the vertices.
  triangle->outer = {{0, 0}, {40, 0}, {0, 30}};
  triangle->finished = true;
  Poly* tri = triangle.get();
  f.set->Layers()[0]->AddObject(std::move(triangle));
  f.set->Selection().SelectObject(tri, true, false, false);
  const auto angles = f.Find(u"ids_angle", PropertySection::Geometry);
  ASSERT_TRUE(angles);
  EXPECT_EQ(f.pane->Model().Items()[*angles].options,
            (std::vector<std::u16string>{u"90.00", u"36.87", u"53.13", u"ids_expseglen0", u"ids_expseglen1",
                                         u"ids_expseglen2"}));
  f.pane->ItemProperty(*angles)->SetChoiceSelection(3);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*angles));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[1], u"90.00,36.87,53.13");
}

// A PARALLELANY object's list of point distances exports like a polyline's lengths: the CSV
// entry writes the distances worked by hand (2, 5 and 9 from the base: 2, 3 and 4 from each
// previous parallel) to the file the user names, the workbook entry one per cell.
TEST(PropertyPane, LineDistanceListExportsToCsvAndWorkbook) {
  PropertyFixture f;
  testsupport::TempDir dir("line-distance-export");
  const auto csv = dir.path() / "distances.csv";
  const auto xlsx = dir.path() / "distances.xlsx";
  std::vector<std::filesystem::path> opened;
  f.pane->SegmentExport().askCsvPath = [&csv]() -> std::optional<std::filesystem::path> { return csv; };
  f.pane->SegmentExport().newWorkbookPath = [&xlsx]() -> std::optional<std::filesystem::path> { return xlsx; };
  f.pane->SegmentExport().openDocument = [&opened](const std::filesystem::path& p) {
    opened.push_back(p);
    return true;
  };
  auto any = std::make_unique<Line2>(kLine2ParallelAny, IPoint{0, 0}, Line2Defaults{});
  // The first two points are the base line along y = 0; the others lie 2, 5 and 9 away from it.
  // The list holds the steps between neighbours: 2 - 0, 5 - 2 and 9 - 5.
  any->anyPoints = {{0, 0}, {100, 0}, {50, 2}, {50, 5}, {50, 9}};
  any->finished = true;
  Line2* raw = any.get();
  f.set->Layers()[0]->AddObject(std::move(any));
  f.set->Selection().SelectObject(raw, true, false, false);
  const auto list = f.Find(u"ids_segdistance", PropertySection::Geometry);
  ASSERT_TRUE(list);
  EXPECT_EQ(f.pane->Model().Items()[*list].options,
            (std::vector<std::u16string>{u"2.00", u"3.00", u"4.00", u"ids_expseglen0", u"ids_expseglen1",
                                         u"ids_expseglen2"}));
  // After three values the exports start at index 3, so 4 is the CSV entry and 5 the workbook.
  f.pane->ItemProperty(*list)->SetChoiceSelection(4);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*list));
  std::ifstream in(csv, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "2.00,3.00,4.00");
  f.pane->ItemProperty(*list)->SetChoiceSelection(5);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*list));
  // The workbook is opened after it is written and the CSV file is not, or its path would stand
  // here as well.
  ASSERT_EQ(opened, std::vector<std::filesystem::path>{xlsx});
  office::Workbook book = office::Workbook::Open(xlsx.string());
  EXPECT_EQ(book.GetCell(0, {0, 0}), "2.00");
  EXPECT_EQ(book.GetCell(0, {0, 2}), "4.00");
}

TEST(PropertyPane, ColourItemsOfferTheRowsDefault) {
  PropertyFixture f;
  // Set before the selection, because the item takes its default colour when the rows are built.
  f.session.defaultPenColour = [](std::int32_t) { return 0x123456u; };
  f.point->logpen.color = 0x0000FFu;
  f.set->Selection().SelectObject(f.point, true, false, false);
  const auto colour = f.Find(u"ids_linecolor", PropertySection::Appearance);
  ASSERT_TRUE(colour);
  EXPECT_EQ(f.pane->Model().Items()[*colour].defaultColour, 0x123456u);
  // The first choice is the default colour, whatever colour came with it.
  wxVariant automatic;
  automatic << wxColourPropertyValue(0, wxColour(1, 2, 3));
  f.pane->ItemProperty(*colour)->SetValue(automatic);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*colour));
  EXPECT_EQ(f.point->logpen.color, 0x123456u);
  wxVariant custom;
  // With the custom type the colour given is the one that counts, unlike the first choice above.
  custom << wxColourPropertyValue(wxPG_COLOUR_CUSTOM, wxColour(0, 0, 255));
  f.pane->ItemProperty(*colour)->SetValue(custom);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(*colour));
  // The object keeps blue in the high byte and red in the low one, so wxColour(0, 0, 255) becomes
  // 0xFF0000.
  EXPECT_EQ(f.point->logpen.color, 0xFF0000u);
}

// Two points made into a typed group, a third alone; a measurement of the group's type.
struct GroupFixture : PropertyFixture {
  // The "Bone" measurement must not show up for a group of type "Cell". The evaluator returns the
  // key and the number of members, so the expected cell is "size=2".
  GroupFixture() {
    second = AddPoint({30, 30});
    third = AddPoint({50, 50});
    session.rowTypes = {{"Cell", u"Cell"}};
    session.userMeasures = std::vector<UserMeasureEntry>{{"m1", "size", u"Size", 0, 0, 0, std::string("Cell"), {}},
                                                         {"m2", "other", u"Other", 0, 0, 0, std::string("Bone"), {}}};
    session.evaluateGroupMeasure = [](ObjectGroup& g, const std::string& key) {
      return std::optional<std::string>(key + "=" + std::to_string(g.members.size()));
    };
    auto g = std::make_unique<ObjectGroup>();
    g->type = "Cell";
    g->name = u"Nucleus";
    g->members = {point, second};
    g->labelIds = {"name"};
    group = set->Layers()[0]->AddGroup(std::move(g));
  }
  std::vector<std::u16string> Captions() const {
    std::vector<std::u16string> c;
    for (const PropertyItem& it : pane->Model().Items()) c.push_back(it.caption);
    return c;
  }
  Point* second = nullptr;
  Point* third = nullptr;
  ObjectGroup* group = nullptr;
};

TEST(PropertyPane, WhatIsShownFollowsTheSelection) {
  GroupFixture f;
  int relations = 0;
  f.session.relateObjects = [&](ResultSheet& sheet, Mobj& a, Mobj& b) {
    ++relations;
    sheet.AddTextRow(u"ids_distance", a.GetCategory() == b.GetCategory() ? u"same" : u"other", 10);
    return true;
  };
  // Clears the selection with a null object first and then adds the objects one by one, so no case
  // inherits from the one before.
  auto select = [&](std::vector<Mobj*> objects) {
    f.set->Selection().SelectObject(nullptr, true, false, false);
    for (Mobj* o : objects) f.set->Selection().SelectObject(o, true, true, false);
  };
  // Being in a group is not enough to show it: the second point belongs to one, but together with
  // the third it counts as a pair.
  struct Case {
    const char* what;
    std::vector<Mobj*> selection;
    bool object, group, pair;
  } cases[] = {
      {"nothing", {}, false, false, false},
      {"one object", {f.third}, true, false, false},
      {"the group's members", {f.point, f.second}, false, true, false},
      {"two objects of no group", {f.second, f.third}, false, false, true},
      {"three objects", {f.point, f.second, f.third}, false, false, false},
  };
  for (const Case& c : cases) {
    select(c.selection);
    EXPECT_EQ(f.pane->Model().ShownObject() != nullptr, c.object) << c.what;
    EXPECT_EQ(f.pane->Model().ShownGroup() != nullptr, c.group) << c.what;
    EXPECT_EQ(f.pane->Model().ShownPair()[0] != nullptr, c.pair) << c.what;
    if (!c.object && !c.group && !c.pair) {
      EXPECT_TRUE(f.pane->Model().Items().empty()) << c.what;
    }
  }
  select({f.second, f.third});
  ASSERT_EQ(f.pane->Model().Items().size(), 1u);
  EXPECT_EQ(f.pane->Model().Items()[0].section, PropertySection::Geometry);
  EXPECT_EQ(f.pane->Model().Items()[0].text, u"same");
  // The same pair or the same group again: nothing is rebuilt.
  const int runs = relations;
  EXPECT_FALSE(f.pane->Model().ShownGroup());
  f.pane->Rebuild();
  EXPECT_EQ(relations, runs);
  select({f.point, f.second});
  const int rebuilds = f.pane->rebuilds;
  f.pane->Rebuild();
  EXPECT_EQ(f.pane->rebuilds, rebuilds);
  // A plain combination (no type) of two objects is a pair.
  f.group->type.reset();
  // The type was changed directly and the selection is the same, so Rebuild() alone would keep the
  // group's rows. ForgetShown() makes it decide again.
  f.pane->ForgetShown();
  f.pane->Rebuild();
  EXPECT_TRUE(f.pane->Model().ShownPair()[0]);
}

TEST(PropertyPane, TypedGroupRowsAndTheirEdits) {
  GroupFixture f;
  f.session.labelColor = 0x00FFFFu;
  f.set->Selection().SelectGroupMembers(*f.group);
  ASSERT_TRUE(f.pane->Model().ShownGroup());
  // The edits below address the rows by their place in this list: 1 labels, 2 colour, 3 member
  // labels, 4 the measurement.
  EXPECT_EQ(f.Captions(), (std::vector<std::u16string>{u"ids_name", u"ids_labeltype", u"ids_llcolor", u"ids_showsublabel", u"Size"}));
  const auto& items = f.pane->Model().Items();
  EXPECT_EQ(items[0].text, u"N...") << "the name shortened";
  ASSERT_EQ(items[1].labels.size(), 2u) << "the name, then the type's own measurement";
  // A label choice is the text shown, the id stored in the group and whether it is ticked. "name"
  // is ticked because the fixture put it into labelIds.
  EXPECT_EQ(items[1].labels[0], (LabelChoice{u"ids_name", "name", true}));
  EXPECT_EQ(items[1].labels[1], (LabelChoice{u"Size", "m1", false}));
  EXPECT_EQ(items[2].defaultColour, 0x00FFFFu);
  EXPECT_EQ(items[4].text, u"size=2");

  // Colour, member labels and label choices reach the layer's group.
  wxVariant green;
  green << wxColourPropertyValue(wxPG_COLOUR_CUSTOM, wxColour(0, 255, 0));
  f.pane->ItemProperty(2)->SetValue(green);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(2));
  EXPECT_EQ(f.group->colour, 0x00FF00u);
  wxArrayString both;
  both.Add("ids_name");
  both.Add("Size");
  f.pane->ItemProperty(1)->SetValue(wxVariant(both));
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(1));
  // The ticked texts are turned back into ids before they are stored.
  EXPECT_EQ(f.group->labelIds, (std::vector<std::string>{"name", "m1"}));
  f.pane->ItemProperty(3)->SetValue(false);
  f.pane->ApplyPropertyChange(f.pane->ItemProperty(3));
  EXPECT_EQ(f.group->switchFlag, 0) << "members' labels back on";

  // The rename dialog holds the full name; the layer's group takes the new one.
  f.group->switchFlag = 1;
  f.pane->ForgetShown();
  f.pane->Rebuild();
  f.pane->askName = [](const std::u16string& current) {
    EXPECT_EQ(current, u"Nucleus");
    return std::optional<std::u16string>(u"Kernel");
  };
  // Drops the events recorded so far, so that the grid edit found below can only come from the
  // rename.
  f.Forget();
  f.pane->RenameShown();
  EXPECT_EQ(f.group->name, u"Kernel");
  EXPECT_NE(std::find(f.Events().begin(), f.Events().end(), kEventGridEdit), f.Events().end());
  EXPECT_EQ(f.pane->Model().Items()[0].text, u"K...");
}

}  // namespace
}  // namespace measuretest
