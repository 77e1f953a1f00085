// The count result tables: statistics, shares that add up, sorting, rows and CSV bytes.
#include "count/count_results.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace lumavist::count {
namespace {

// Checks the path from counted objects to the tables built from them. ComputeClassStats reduces
// objects to one record per class, the sort functions reorder records in place, and a
// CountTableInput carries objects, class records, names and the reference total to the builders of
// list rows, CSV, sheet cells and clipboard text. By-category tables need the class statistics
// computed before the input is used. Expected values are small enough to work out by hand, which
// matters most for the shares, where rounding and the remainder interact.
CountObjectRecord Object(std::int32_t id, std::int32_t cls, double area, double perimeter = 0, double intensity = 0,
                         float x = 0, float y = 0) {
  CountObjectRecord o;
  o.id = id;
  o.classIndex = cls;
  o.area = area;
  o.perimeter = perimeter;
  o.intensity = intensity;
  o.x = x;
  o.y = y;
  return o;
}

std::vector<std::string> Column(const std::vector<CountRow>& rows, std::size_t c) {
  std::vector<std::string> out;
  for (const CountRow& r : rows) out.push_back(c < r.cells.size() ? r.cells[c] : "<none>");
  return out;
}

TEST(CountResults, ClassStatisticsUsePopulationDeviation) {
  // Areas 1, 2 and 3 have mean 2 and deviation sqrt(2 / 3) = 0.8165; dividing by n - 1 would give
  // 1. The object of class 7 lies outside the two classes, so its area of 100 must not enter these
  // values.
  const std::vector<CountObjectRecord> objects = {Object(1, 0, 1, 4, 10), Object(2, 0, 2, 4, 20), Object(3, 0, 3, 4, 30),
                                                  Object(4, 7, 100)};  // class 7 does not exist
  const std::vector<CountClassStats> stats = ComputeClassStats(objects, 2);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].count, 3);
  EXPECT_DOUBLE_EQ(stats[0].areaMean, 2);
  EXPECT_NEAR(stats[0].areaDeviation, 0.8165, 1e-4);
  EXPECT_DOUBLE_EQ(stats[0].perimeterDeviation, 0);
  EXPECT_NEAR(stats[0].intensityDeviation, std::sqrt(200.0 / 3), 1e-9);
  EXPECT_EQ(stats[1].classIndex, 1);
  // A class without objects still gets its record, with zeros in place of a division by zero.
  EXPECT_EQ(stats[1].count, 0);
  EXPECT_EQ(stats[1].areaMean, 0);
  EXPECT_TRUE(ComputeClassStats(objects, 0).empty());
}

TEST(CountResults, SharesAddUpToExactlyOneHundred) {
  struct Case {
    std::int32_t decimals;
    std::vector<double> taken;
    std::vector<std::string> texts;
    std::string rest;
  };
  // Rest is 100 minus the rounded shares: three times 33.34 is 100.02, which leaves -0.02. A share
  // of -0.004 rounds to zero and must lose its sign.
  const std::vector<Case> cases = {
      {2, {33.334, 33.334, 33.334}, {"33.33", "33.33", "33.33"}, "0.01"},
      {2, {33.335, 33.335, 33.335}, {"33.34", "33.34", "33.34"}, "-0.02"},
      {9, {50, 25}, {"50.00", "25.00"}, "25.00"},  // decimals outside 0..6 count as 2
      {0, {33.5, 66.4}, {"34", "66"}, "0"},
      {2, {-0.004}, {"0.00"}, "100.00"},
  };
  for (const Case& c : cases) {
    // The distributor sums up what it has handed out, so each table needs its own, and Rest comes
    // after the last Take.
    PercentDistributor d(c.decimals);
    std::vector<std::string> texts;
    for (const double x : c.taken) texts.push_back(d.Take(x));
    EXPECT_EQ(texts, c.texts) << c.decimals;
    EXPECT_EQ(d.Rest(), c.rest) << c.decimals;
  }
}

TEST(CountResults, SortKeysPerTable) {
  std::vector<CountObjectRecord> objects = {Object(1, 0, 5, 1, 0, 3, 9), Object(2, 0, 1, 3, 0, 3, 2),
                                            Object(3, 0, 3, 2, 0, 1, 5)};
  const auto ids = [&] {
    std::vector<std::int32_t> v;
    for (const auto& o : objects) v.push_back(o.id);
    return v;
  };
  SortCountObjects(objects, CountTableKind::ByObject, 1);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 2, 3})) << "the name column keeps the library order";
  SortCountObjects(objects, CountTableKind::ByObject, 2);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{3, 2, 1})) << "x, then y";
  // Perimeters are 1, 3 and 2 for ids 1, 2 and 3. The sorts work in place, so each starts from the
  // order the previous one left.
  SortCountObjects(objects, CountTableKind::ByObject, 3);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 3, 2}));
  // Column 2 is the position in the by-object table but the area here, so a column number needs
  // its table kind.
  SortCountObjects(objects, CountTableKind::Scenario2, 2);
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{2, 3, 1}));

  std::vector<CountClassStats> classes(3);
  // The index is stored in the record, so it still tells the class after sorting has moved it.
  for (std::int32_t i = 0; i < 3; ++i) classes[i].classIndex = i;
  classes[0].count = 5;
  classes[1].count = 1;
  classes[2].count = 3;
  SortCountClasses(classes, 1);
  EXPECT_EQ(classes[0].classIndex, 1) << "the count column sorts by count";
  EXPECT_EQ(classes[2].classIndex, 0);
}

// Three equal areas fill the total, so no area remains, yet the shares round to a sum of 99.99.
// The remainder row therefore shows area 0.00 with share 0.01.
CountTableInput ThreeThirds() {
  CountTableInput in;
  in.kind = CountTableKind::Scenario2;
  in.objects = {Object(1, 0, 100), Object(2, 1, 100), Object(3, 0, 100)};
  in.total = 300;
  in.classNames = {"A", "B"};
  in.remainderName = "Other";
  return in;
}

TEST(CountResults, ListRowsOfEachTable) {
  CountTableInput s2 = ThreeThirds();
  std::vector<CountRow> rows = BuildCountRows(s2);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Column(rows, 2), (std::vector<std::string>{"33.33", "33.33", "33.33", "0.01"}));
  EXPECT_EQ(rows[3].cells[0], "Other");
  EXPECT_EQ(rows[3].cells[1], "0.00");
  EXPECT_EQ(rows[3].itemData, 4);

  CountTableInput one;
  one.kind = CountTableKind::ByObject;
  one.classNames = {"A"};
  one.total = 1000;
  one.objects = {Object(7, 0, 10, 12, 50, 1.5f, 2.25f)};
  rows = BuildCountRows(one);
  ASSERT_EQ(rows.size(), 1u) << "one object: no total and no average row";
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"7", "A", "(1.50, 2.25)", "12.00", "10.00", "1.00", "50.00"}));
  EXPECT_EQ(rows[0].itemData, 7);

  CountTableInput two = one;
  two.objects.push_back(Object(8, 0, 30, 8, 70, 4, 4));
  two.totalName = "Total";
  two.averageName = "Avg";
  // For object 8 the perimeter is 8 x 2 = 16 and the area 30 x 4 = 120, while the share 30 / 1000
  // = 3.00 comes from the unscaled area, as the total is unscaled too.
  two.unitFactor = 2;  // calibrated: lengths x2, areas x4, shares as before
  rows = BuildCountRows(two);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"8", "A", "(8.00, 8.00)", "16.00", "120.00", "3.00", "70.00"}));
  EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"Total", "", "", "40.00", "160.00", "4.00", "120.00"}));
  EXPECT_EQ(rows[3].cells, (std::vector<std::string>{"Avg", "", "", "20.00", "80.00", "2.00", "60.00"}));
  // Object rows carry the object's id here; the negative values keep the two summary rows apart
  // from them.
  EXPECT_EQ(rows[2].itemData, -1);
  EXPECT_EQ(rows[3].itemData, -2);
  two.ascending = false;
  rows = BuildCountRows(two);
  EXPECT_EQ(rows[0].cells[0], "8") << "descending shows the records last to first";

  CountTableInput none = one;
  none.objects.clear();
  EXPECT_TRUE(BuildCountRows(none).empty());
}

TEST(CountResults, CsvBytesByCategoryAndScenarioTwo) {
  CountTableInput cat;
  cat.kind = CountTableKind::ByCategory;
  cat.classNames = {"A", "B"};
  cat.objects = {Object(1, 0, 10, 4, 100), Object(2, 0, 30, 8, 50)};
  cat.classes = ComputeClassStats(cat.objects, 2);
  cat.total = 400;
  // For A, 2 of 2 objects are 100.00 percent, intensities 100 and 50 give 75 and 25, areas give 20
  // and 10, 40 of 400 is a 10.00 percent share, and perimeters give 6 and 2. B keeps its empty
  // fields, so both lines have ten. No line break follows the last line.
  EXPECT_EQ(CountCsv(cat, true),
            "\xEF\xBB\xBF"
            "A,2,100.00,75.00,25.00,20.00,10.00,10.00,6.00,2.00\r\n"
            "B,0,0.00,,,,,,,");
  EXPECT_EQ(CountCsv(cat, false).substr(0, 2), "A,") << "no byte-order mark in the code-page form";

  CountTableInput s2 = ThreeThirds();
  EXPECT_EQ(CountCsv(s2, false), "A,100.00,33.33\r\nB,100.00,33.33\r\nA,100.00,33.33\r\nOther,0.00,0.01");

  CountTableInput obj;
  obj.kind = CountTableKind::ByObject;
  obj.classNames = {"say \"hi\", twice"};
  obj.objects = {Object(1, 0, 10, 4, 100, 1, 2)};
  obj.total = 0;  // no reference area: an empty share
  EXPECT_EQ(CountCsv(obj, false), "\"say \"\"hi\"\", twice\",\"(1.00, 2.00)\",4.00,10.00,,100.00")
      << "no id field, positions always quoted, names with commas or quotes quoted";
  obj.objects.push_back(Object(2, 0, 20, 4, 100, 3, 4));
  obj.ascending = false;
  const std::string two = CountCsv(obj, false);
  EXPECT_EQ(two.substr(0, two.find("\r\n")), "\"say \"\"hi\"\", twice\",\"(3.00, 4.00)\",4.00,20.00,,100.00")
      << "descending writes the rows in reverse";
  EXPECT_EQ(two.find("Total"), std::string::npos);
}

// The spreadsheet cells and the clipboard text carry the CSV's rows under a heading row:
// the by-category count as a number, empty cells left out, the scenario-2 remainder row.
TEST(CountResults, SheetCellsAndClipboardText) {
  CountTableInput cat;
  cat.kind = CountTableKind::ByCategory;
  cat.classNames = {"A", "B\tC"};
  cat.objects = {Object(1, 0, 10, 4, 100), Object(2, 0, 30, 8, 50)};
  cat.classes = ComputeClassStats(cat.objects, 2);
  cat.total = 400;
  const std::vector<std::string> headings = {"Category", "Count"};
  const std::vector<CountSheetCell> cells = CountSheetCells(cat, headings);
  // Two headings, ten cells for A and three for B, whose seven empty statistics are skipped. A
  // cell's index in this list is therefore not row times columns.
  ASSERT_EQ(cells.size(), 2u + 10u + 3u);
  EXPECT_EQ(cells[0], (CountSheetCell{0, 0, false, 0, "Category"}));
  EXPECT_EQ(cells[3], (CountSheetCell{1, 1, true, 2, ""})) << "the count is a number";
  EXPECT_EQ(cells[11], (CountSheetCell{1, 9, false, 0, "2.00"}));
  EXPECT_EQ(cells[13], (CountSheetCell{2, 1, true, 0, ""}));
  EXPECT_EQ(cells[14], (CountSheetCell{2, 2, false, 0, "0.00"})) << "nothing after it: the empty statistics are left out";
  // Pasted text has no cell addresses, so B's empty cells must stay as tabs here. Unlike the CSV,
  // the last line ends in a line break too.
  EXPECT_EQ(CountClipboardText(cat, headings),
            "Category\tCount\r\n"
            "A\t2\t100.00\t75.00\t25.00\t20.00\t10.00\t10.00\t6.00\t2.00\r\n"
            "B C\t0\t0.00\t\t\t\t\t\t\t\r\n")
      << "a tab in a name would shift the pasted cells";

  const std::vector<CountSheetCell> shares = CountSheetCells(ThreeThirds(), {"Category", "Area", "Percent"});
  ASSERT_EQ(shares.size(), 3u + 4u * 3u);
  EXPECT_EQ(shares.back(), (CountSheetCell{4, 2, false, 0, "0.01"})) << "the remainder row closes the shares";
  EXPECT_EQ(shares[shares.size() - 3].text, "Other");
}

TEST(CountResults, UnitFactor) {
  EXPECT_DOUBLE_EQ(CountUnitFactor(1e6, 2e6), 0.5);  // micrometres at 2 pixels per micrometre
  // A zero on either side gives 1, which leaves lengths unscaled instead of zero or infinite.
  EXPECT_DOUBLE_EQ(CountUnitFactor(1e6, 0), 1);
  EXPECT_DOUBLE_EQ(CountUnitFactor(0, 2e6), 1);
}


TEST(CountResults, ColumnWidthsFromStoredFractions) {
  // The fractions 0.1, 0.3 and 0.6 take eight bytes each, 24 in all; applied to a width of 500
  // they give 50, 150 and 300.
  const std::vector<std::uint8_t> stored = CountColumnFractions({100, 300, 600}, 1000);
  ASSERT_EQ(stored.size(), 24u);
  EXPECT_EQ(CountColumnWidths(500, 3, &stored, 8), (std::vector<int>{50, 150, 300}));
  EXPECT_EQ(CountColumnWidths(300, 3, nullptr, 8), (std::vector<int>{100, 100, 100})) << "nothing stored";
  // 16 bytes are two columns' worth; a length that does not match the three columns drops the
  // stored widths altogether.
  const std::vector<std::uint8_t> wrongLength(stored.begin(), stored.begin() + 16);
  EXPECT_EQ(CountColumnWidths(300, 3, &wrongLength, 8), (std::vector<int>{100, 100, 100}));
  // Only the column with fraction 0 falls back to the even share of 100; the others keep 0.5 x 300
  // = 150, so the widths add up to 400 and exceed the 300 given.
  const std::vector<std::uint8_t> tiny = CountColumnFractions({0, 500, 500}, 1000);
  EXPECT_EQ(CountColumnWidths(300, 3, &tiny, 8), (std::vector<int>{100, 150, 150})) << "a fraction below 0.001";
  // 10 / 2 = 5 is raised to 8, so the minimum wins over fitting the width.
  EXPECT_EQ(CountColumnWidths(10, 2, nullptr, 8), (std::vector<int>{8, 8})) << "at least the minimum";
}

}  // namespace
}  // namespace lumavist::count
