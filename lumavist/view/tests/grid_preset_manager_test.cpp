/*
 * Exercises the working copy of the preset list that the manager dialog edits: which buttons apply
 * to a row, reordering, renaming, import and export. Rows are zero-based indexes, and moves return
 * the row where the preset ends up. Checks and file operations return a message id, with an empty
 * string meaning success. Refused renames and failed imports leave the list as it was.
 */
#include "view/grid_preset_manager.h"

#include <fstream>

#include <gtest/gtest.h>

#include "viewstate/grid_preset_file.h"

namespace lumavist::view {
namespace {

std::vector<GridPreset> Three() {
  return {{L"a", {{GuideLine::kVertical, 1, 0}}}, {L"b", {{0, 2, 0}}}, {L"c", {{GuideLine::kDivided, 5, 0}}}};
}

// Joins the names in list order, so with one-letter names a single string shows the whole order.
std::wstring Names(const GridPresetWorkingCopy& copy) {
  std::wstring s;
  for (const GridPreset& p : copy.Presets()) s += p.name;
  return s;
}

TEST(GridPresetManager, ButtonsFollowTheSelection) {
  GridPresetWorkingCopy one(std::vector<GridPreset>{{L"only", {}}});
  EXPECT_TRUE(one.CanRename(0));
  EXPECT_TRUE(one.CanRemove(0));
  EXPECT_FALSE(one.CanMove(0));  // Up and Down need two presets
  EXPECT_FALSE(one.CanRename(std::nullopt));
  GridPresetWorkingCopy three(Three());
  // CanMove looks at the list size and whether the row exists, not at the direction: the first and
  // last rows count as movable, and a move past the end simply does nothing.
  EXPECT_TRUE(three.CanMove(0));
  EXPECT_TRUE(three.CanMove(2));
  EXPECT_FALSE(three.CanMove(3));
}

TEST(GridPresetManager, UpAndDownSwapNeighbours) {
  GridPresetWorkingCopy copy(Three());
  EXPECT_EQ(copy.MoveUp(0), 0u);  // first row: nothing
  EXPECT_EQ(Names(copy), L"abc");
  EXPECT_EQ(copy.MoveDown(2), 2u);  // last row: nothing
  EXPECT_EQ(copy.MoveUp(2), 1u);
  EXPECT_EQ(Names(copy), L"acb");
  // From "acb", moving row 0 down swaps a and c, giving "cab" with a now at row 1.
  EXPECT_EQ(copy.MoveDown(0), 1u);
  EXPECT_EQ(Names(copy), L"cab");
  EXPECT_EQ(copy.Presets()[0].lines.front().flags, GuideLine::kDivided);  // lines travel with the name
  copy.Remove(1);
  EXPECT_EQ(Names(copy), L"cb");
}

TEST(GridPresetManager, RenameRules) {
  GridPresetWorkingCopy copy(Three());
  const std::wstring reserved = L"Factory Settings";
  struct Case {
    std::wstring text;
    std::string error;
  } cases[] = {{L"b", ""},                          // its own name
               {L"  b  ", ""},                      // trimmed first
               {L"a", "ids_errsamename"},           // another preset's
               {L"A", ""},                          // case-sensitive
               {L"Factory Settings", "ids_errsamename"},
               {L"   ", "ids_inputv"}};
  // Row 1 is "b". Its own name passes because the clash check skips the row being renamed.
  for (const Case& c : cases) EXPECT_EQ(copy.CheckRename(1, c.text, reserved).error, c.error) << c.text.size();
  EXPECT_TRUE(copy.Rename(1, L"  new name ", reserved));
  EXPECT_EQ(copy.Presets()[1].name, L"new name");
  // A name that is too long is cut to 255 characters, not refused.
  EXPECT_TRUE(copy.Rename(1, std::wstring(300, L'x'), reserved));
  EXPECT_EQ(copy.Presets()[1].name.size(), 255u);
  EXPECT_FALSE(copy.Rename(1, L"c", reserved));
}

TEST(GridPresetManager, ImportReplacesAndFailuresKeepTheCopy) {
  const auto dir = std::filesystem::temp_directory_path() / ("grid_preset_manager_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  GridPresetWorkingCopy exported(std::vector<GridPreset>{{L"x", {{GuideLine::kVertical, 9, 0}}}});
  EXPECT_EQ(exported.Export(dir / "x.grid"), "");
  EXPECT_EQ(exported.Export(dir / "missing" / "x.grid"), "ids_erropenfile");

  GridPresetWorkingCopy copy(Three());
  // The temporary stream closes at the end of the statement, so the import below reads the
  // finished text.
  std::ofstream(dir / "bad.grid") << "not a preset file";
  EXPECT_EQ(copy.Import(dir / "bad.grid"), "ids_errfileformat");
  EXPECT_EQ(copy.Import(dir / "none.grid"), "ids_erropenfile");
  // Checked after both failures and before the good import, while the original three presets can
  // still show that nothing was lost.
  EXPECT_EQ(Names(copy), L"abc");
  EXPECT_EQ(copy.Import(dir / "x.grid"), "");
  EXPECT_EQ(Names(copy), L"x");  // replaced, not added
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumavist::view
