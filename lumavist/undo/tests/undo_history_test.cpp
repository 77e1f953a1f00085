#include "undo/undo_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumavist::undo {
namespace {

// A view as its history sees it: an image (marked by its first pixel byte), an origin,
// and a record of what the history asked of it.
struct FakeView {
  std::uint8_t shown = 1;  // the opened image
  ImageOrigin origin;
  bool failCopies = false;
  std::vector<std::uint32_t> removedIds, removedStarts;
  int applies = 0, restores = 0, measurementRestores = 0;
  std::vector<std::uint8_t> measured;  // the measurements shown; none until a test keeps them
  bool keepsMeasurements = false;
  UndoOwner owner() { return reinterpret_cast<UndoOwner>(this); }
  UndoCallbacks callbacks() {
    UndoCallbacks c;
    c.apply = [this](UndoOwner, const UndoEntry& e) {
      ++applies;
      if (e.type != UndoEntryType::Image) return ApplyResult::Applied;
      if (!e.snapshot) return ApplyResult::Nothing;
      if (failCopies) return ApplyResult::Failed;
      shown = e.snapshot.Pixels()[0];
      origin = e.origin;
      return ApplyResult::Applied;
    };
    c.restore = [this](UndoOwner, const image::PackedDib& s) {
      ++restores;
      if (failCopies) return false;
      shown = s.Pixels()[0];
      return true;
    };
    c.snapshot = [this](UndoOwner) { return Image(shown); };
    c.removed = [this](UndoOwner, std::int32_t kind, std::uint32_t id) {
      EXPECT_TRUE(kind == 1 || kind == 2) << kind;
      (kind == 1 ? removedIds : removedStarts).push_back(id);
    };
    c.origin = [this](UndoOwner) { return origin; };
    c.measurements = [this](UndoOwner) { return keepsMeasurements ? measured : std::vector<std::uint8_t>{}; };
    c.restoreMeasurements = [this](UndoOwner, const std::vector<std::uint8_t>& m) {
      ++measurementRestores;
      measured = m;
      return true;
    };
    return c;
  }
  static image::PackedDib Image(std::uint8_t mark) {
    image::BitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 24;
    image::PackedDib d = image::NewPackedDib(h);
    d.Pixels()[0] = mark;
    return d;
  }
  // An image command: changes the image and records it.
  bool Edit(UndoHistories& undo, std::uint8_t mark, const wxString& name = "edit") {
    shown = mark;
    const image::PackedDib img = Image(mark);
    return undo.AddUndoEntry(owner(), name, &img, UndoEntryType::Image, 0);
  }
};

struct PaneLog : UndoPane {
  std::vector<std::string> lines;
  std::int32_t checked = -2;
  int modeChanges = 0;
  bool segmentation = false;
  void Show(const UndoHistory* h) override {
    lines.clear();
    if (h) {
      for (std::size_t i = 0; i < h->entries().size(); ++i) {
        lines.push_back(std::to_string(i + 1) + " " + h->entries()[i].name.ToStdString());
      }
    }
    checked = h ? h->currentIndex() : -1;
  }
  void InsertLine(std::int32_t index, const wxString& number, const wxString& name) override {
    lines.insert(lines.begin() + index, number.ToStdString() + " " + name.ToStdString());
  }
  void RemoveLine(std::int32_t index) override { lines.erase(lines.begin() + index); }
  void CheckOnly(std::int32_t index) override { checked = index; }
  void SetSegmentationMode(bool s) override {
    segmentation = s;
    ++modeChanges;
  }
};

class Undo : public ::testing::Test {
 protected:
  UndoHistories undo;
  PaneLog pane;
  FakeView view;
  void SetUp() override {
    undo.SetPane(&pane);
    undo.CreateUndoHistory("/data/a.tif", view.owner(), view.callbacks());
    undo.ShowUndoHistory(view.owner());
  }
  UndoHistory& history() { return *undo.FindUndoList(view.owner()); }
};

TEST_F(Undo, OpeningEntryHasNoSnapshotAndUndoStaysOff) {
  EXPECT_EQ(history().currentIndex(), -1);
  const image::PackedDib img = FakeView::Image(1);
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0));
  EXPECT_EQ(history().currentIndex(), 0);
  EXPECT_FALSE(history().entries()[0].snapshot);
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 ids_open"}));
  EXPECT_EQ(pane.checked, 0);
  // Type 0 needs an image.
  EXPECT_FALSE(undo.AddUndoEntry(view.owner(), "x", nullptr, UndoEntryType::Image, 0));
  const image::PackedDib none;
  EXPECT_FALSE(undo.AddUndoEntry(view.owner(), "x", &none, UndoEntryType::Image, 0));
  // No history, no entry.
  FakeView stranger;
  EXPECT_FALSE(undo.AddUndoEntry(stranger.owner(), "x", &img, UndoEntryType::Image, 0));
  EXPECT_FALSE(undo.RestoreUndoImage(stranger.owner()));
}

// An image entry shares the view's block, no copy: the opening entry takes none, a later one
// holds the very block; the view's next write goes into a block of its own, and the entry
// keeps its bytes when the view lets go of the block.
TEST_F(Undo, EntriesShareTheViewsImage) {
  image::PackedDib img = FakeView::Image(1), changed = FakeView::Image(2);
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0));
  EXPECT_FALSE(history().entries()[0].snapshot);
  EXPECT_FALSE(img.IsShared());
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "changed", &changed, UndoEntryType::Image, 0));
  ASSERT_EQ(history().entries().size(), 2u);
  const image::PackedDib& kept = history().entries()[1].snapshot;
  EXPECT_TRUE(kept.SharesWith(changed));
  EXPECT_TRUE(changed.IsShared());
  const std::vector<std::uint8_t> before(kept.data(), kept.data() + kept.size());
  // A write through the view's image: a block of its own, the entry as it was.
  changed.Pixels()[0] = 9;
  EXPECT_FALSE(kept.SharesWith(changed));
  EXPECT_FALSE(changed.IsShared());
  EXPECT_FALSE(kept.IsShared());
  EXPECT_EQ(changed.Pixels()[0], 9);
  EXPECT_EQ(std::vector<std::uint8_t>(kept.data(), kept.data() + kept.size()), before);
  // Shared again, then dropped by the view: the entry's block lives on.
  image::PackedDib shown = kept.Share();
  ASSERT_TRUE(shown.SharesWith(kept));
  shown = image::PackedDib();
  EXPECT_FALSE(kept.IsShared());
  EXPECT_EQ(std::vector<std::uint8_t>(kept.data(), kept.data() + kept.size()), before);
  const image::PackedDib none;
  EXPECT_FALSE(undo.AddUndoEntry(view.owner(), "none", &none, UndoEntryType::Image, 0));
  EXPECT_EQ(history().entries().size(), 2u);
}

TEST_F(Undo, ANewOperationAfterUndoDropsTheRedoTail) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  // The opening entry gets its snapshot before the first change.
  ASSERT_TRUE(undo.FillOpeningSnapshot(view.owner()));
  view.Edit(undo, 2, "a");
  view.Edit(undo, 3, "b");
  undo.UndoStep();
  undo.UndoStep();
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(history().currentIndex(), 0);
  EXPECT_TRUE(undo.CanRedo());
  view.Edit(undo, 4, "c");
  ASSERT_EQ(history().entries().size(), 2u);
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_EQ(history().entries()[1].name, "c");
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 ids_open", "2 c"}));
  EXPECT_EQ(pane.checked, 1);
  undo.UndoStep();
  EXPECT_EQ(view.shown, 1);
  undo.RedoStep();
  EXPECT_EQ(view.shown, 4);
  EXPECT_EQ(pane.checked, 1);
}

TEST_F(Undo, UndoToAnOpeningEntryWithoutSnapshotMovesOnlyTheIndex) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  view.Edit(undo, 2);
  undo.UndoStep();
  EXPECT_EQ(history().currentIndex(), 0);
  EXPECT_EQ(view.shown, 2);
  EXPECT_EQ(pane.checked, 0);
}

TEST_F(Undo, AFailedApplyKeepsTheIndexOnTheStateTheViewShows) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  undo.FillOpeningSnapshot(view.owner());
  view.Edit(undo, 2);
  view.Edit(undo, 3);
  view.failCopies = true;
  undo.UndoStep();
  EXPECT_EQ(history().currentIndex(), 2);
  EXPECT_EQ(pane.checked, 2);
  EXPECT_EQ(undo.SelectUndoEntry(0), ApplyResult::Failed);
  EXPECT_EQ(history().currentIndex(), 2);
  EXPECT_EQ(pane.checked, 2);
  view.failCopies = false;
  undo.UndoStep();
  EXPECT_EQ(history().currentIndex(), 1);
  view.failCopies = true;
  undo.RedoStep();
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_FALSE(undo.RestoreUndoImage(view.owner()));
  view.failCopies = false;
  view.shown = 9;
  EXPECT_TRUE(undo.RestoreUndoImage(view.owner()));
  EXPECT_EQ(view.shown, 2);
  EXPECT_EQ(undo.SelectUndoEntry(0), ApplyResult::Applied);
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(undo.SelectUndoEntry(0), ApplyResult::Nothing);
  EXPECT_EQ(undo.SelectUndoEntry(-1), ApplyResult::Nothing);
}

TEST_F(Undo, EntriesAfterACropCarryTheCroppedOrigin) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  undo.FillOpeningSnapshot(view.owner());
  view.origin = {10, 20};  // a crop moved the image origin
  view.Edit(undo, 2, "crop");
  view.Edit(undo, 3, "sharpen");
  EXPECT_EQ(history().entries()[2].origin, (ImageOrigin{10, 20}));
  undo.UndoStep();  // back to the crop: the origin stays where the crop put it
  EXPECT_EQ(view.origin, (ImageOrigin{10, 20}));
  undo.UndoStep();
  EXPECT_EQ(view.origin, (ImageOrigin{0, 0}));
  undo.RedoStep();
  undo.RedoStep();
  EXPECT_EQ(view.origin, (ImageOrigin{10, 20}));
}

TEST_F(Undo, NamesIdsAndDroppingTheNewest) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  const wxString longName(wxUniChar('n'), 100);
  undo.AddUndoEntry(view.owner(), longName, &img, UndoEntryType::Image, 0);
  EXPECT_EQ(history().entries()[1].name, longName.Left(79));
  undo.AddUndoEntry(view.owner(), "given", &img, UndoEntryType::Image, 500);
  EXPECT_EQ(history().entries()[2].id, 500u);

  // Ids from the counter are unique across views; the first is 1.
  FakeView other;
  undo.CreateUndoHistory("/data/b.tif", other.owner(), other.callbacks());
  undo.AddUndoEntry(other.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  const std::vector<std::uint32_t> ids = {history().entries()[0].id, history().entries()[1].id,
                                          undo.FindUndoList(other.owner())->entries()[0].id};
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
  // Adding to a history the pane does not show leaves the pane's list alone.
  EXPECT_EQ(pane.lines.size(), 3u);

  undo.DropNewestUndoEntry(other.owner());  // one entry: nothing happens
  EXPECT_EQ(undo.FindUndoList(other.owner())->entries().size(), 1u);
  view.shown = 7;
  undo.DropNewestUndoEntry(view.owner());
  EXPECT_EQ(history().entries().size(), 2u);
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_EQ(view.shown, 1);  // the new current entry was applied
  EXPECT_EQ(pane.lines.size(), 2u);
  EXPECT_EQ(pane.checked, 1);
}

TEST_F(Undo, SegmentationEntriesSwitchThePaneAndAreCut) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  view.Edit(undo, 2);
  EXPECT_EQ(pane.modeChanges, 0);
  undo.AddUndoEntry(view.owner(), "ids_objcount", nullptr, UndoEntryType::SegmentationStart, 0);
  EXPECT_EQ(pane.modeChanges, 1);
  EXPECT_TRUE(pane.segmentation);
  undo.AddUndoEntry(view.owner(), "ids_objsplit", nullptr, UndoEntryType::SegmentationSplit, 77);
  undo.AddUndoEntry(view.owner(), "ids_objsplit", nullptr, UndoEntryType::SegmentationSplit, 78);
  undo.UndoStep();  // the view is told to go back to split 77
  EXPECT_EQ(history().currentIndex(), 3);
  view.Edit(undo, 5);  // drops split 78
  EXPECT_EQ(view.removedIds, (std::vector<std::uint32_t>{78}));
  undo.CutAtSegmentationStart(view.owner());
  EXPECT_EQ(history().entries().size(), 2u);
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_EQ(view.removedIds, (std::vector<std::uint32_t>{78, 77}));
  EXPECT_EQ(view.removedStarts.size(), 1u) << "the view hears that its count has no step left";
  EXPECT_FALSE(pane.segmentation);
  EXPECT_EQ(pane.lines.size(), 2u);
}

TEST_F(Undo, DeletingAndReplacingHistories) {
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  view.Edit(undo, 2);
  // A new history for the same view replaces the old one.
  undo.CreateUndoHistory("/data/c.tif", view.owner(), view.callbacks());
  EXPECT_EQ(history().entries().size(), 0u);
  EXPECT_EQ(history().currentIndex(), -1);
  EXPECT_TRUE(pane.lines.empty());
  const wxString longPath(wxUniChar('p'), 300);
  FakeView other;
  undo.CreateUndoHistory(longPath, other.owner(), other.callbacks());
  EXPECT_EQ(undo.FindUndoList(other.owner())->name().length(), 259u);
  undo.DeleteUndoHistory(view.owner());
  EXPECT_EQ(undo.FindUndoList(view.owner()), nullptr);
  EXPECT_EQ(undo.ShownOwner(), nullptr);
  EXPECT_EQ(pane.checked, -1);
  EXPECT_FALSE(undo.CanUndo());
  undo.UndoStep();  // nothing shown: nothing happens
  undo.RedoStep();
}


// The pane's remove, open-copy and drag commands on the shown history.
class PaneCommands : public Undo {
 protected:
  std::vector<std::uint8_t> opened;
  void SetUp() override {
    Undo::SetUp();
    const image::PackedDib img = FakeView::Image(1);
    undo.AddUndoEntry(view.owner(), "open", &img, UndoEntryType::Image, 0);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const UndoEntry& e : history().entries()) n.push_back(e.name.ToStdString());
    return n;
  }
};

TEST_F(PaneCommands, OnlyTheOpenEntryDisablesEverythingButOpenCopy) {
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_FALSE(undo.CanRemoveEntries(1));
  ASSERT_TRUE(undo.CanOpenCopy());
  std::vector<std::uint8_t> copies;
  // The view's callbacks with an open-copy callback.
  UndoCallbacks cb = view.callbacks();
  cb.openCopy = [&copies](const image::PackedDib& s) { copies.push_back(s.Pixels()[0]); };
  undo.CreateUndoHistory("/data/a.tif", view.owner(), cb);
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "open", &img, UndoEntryType::Image, 0);
  ASSERT_TRUE(undo.OpenCopyOfCurrent());
  // The opening entry was filled from the view and its image opened.
  EXPECT_EQ(copies, (std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(history().entries()[0].snapshot);
}

TEST_F(PaneCommands, RemovingSelectedLinesKeepsLineZeroAndFollowsTheCurrentEntry) {
  for (std::uint8_t m : {2, 3, 4}) ASSERT_TRUE(view.Edit(undo, m, "e" + std::to_string(m)));
  EXPECT_FALSE(undo.CanRemoveEntries(0));
  EXPECT_TRUE(undo.CanRemoveEntries(3));
  // The current (last) line: the check mark and the image go to the line before.
  undo.RemoveEntries({3});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open", "e2", "e3"}));
  EXPECT_EQ(history().currentIndex(), 2);
  EXPECT_EQ(view.shown, 3);
  EXPECT_EQ(pane.checked, 2);
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 open", "2 e2", "3 e3"}));
  // A selection with line 0 removes every selected line but line 0; the current entry was
  // among them, so the opening image is shown.
  undo.RemoveEntries({0, 1, 2});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open"}));
  EXPECT_EQ(history().currentIndex(), 0);
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 open"}));
}

TEST_F(PaneCommands, RemovingAnEarlierLineKeepsTheShownImage) {
  for (std::uint8_t m : {2, 3, 4}) ASSERT_TRUE(view.Edit(undo, m, "e" + std::to_string(m)));
  undo.UndoStep();  // current 2 (e3)
  const int applies = view.applies;
  undo.RemoveEntries({1});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open", "e3", "e4"}));
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_EQ(view.shown, 3);
  EXPECT_EQ(view.applies, applies);  // the shown entry stayed: nothing applied
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 open", "2 e3", "3 e4"}));  // renumbered
}

TEST_F(PaneCommands, WhileCountingOneLineAtATimeAndTheStartStays) {
  ASSERT_TRUE(view.Edit(undo, 2, "e2"));
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "count", nullptr, UndoEntryType::SegmentationStart, 0));
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "split a", nullptr, UndoEntryType::SegmentationSplit, 70));
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "split b", nullptr, UndoEntryType::SegmentationSplit, 71));
  EXPECT_TRUE(pane.segmentation);
  EXPECT_FALSE(undo.CanRemoveEntries(2));
  EXPECT_TRUE(undo.CanRemoveEntries(1));
  // A split: removed, the view told its id, the current index moves back.
  undo.RemoveEntries({3});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open", "e2", "count", "split b"}));
  EXPECT_EQ(view.removedIds, (std::vector<std::uint32_t>{70}));
  EXPECT_EQ(history().currentIndex(), 3);
  // Only the first of several selected lines counts; a counting start stays and the entry
  // before it becomes current.
  undo.RemoveEntries({2, 3});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open", "e2", "count", "split b"}));
  EXPECT_EQ(history().currentIndex(), 1);
  EXPECT_EQ(view.shown, 2);
  // An image entry while counting: removed as in plain mode.
  undo.RemoveEntries({1});
  EXPECT_EQ(Names(), (std::vector<std::string>{"open", "count", "split b"}));
  EXPECT_EQ(history().currentIndex(), 0);
  undo.RemoveEntries({});
  EXPECT_EQ(history().entries().size(), 3u);
}

TEST_F(PaneCommands, DragCarriesTheEntryBlockUnchanged) {
  EXPECT_EQ(undo.DragSnapshot(5), nullptr);
  EXPECT_EQ(undo.DragSnapshot(-1), nullptr);
  // Dragging the opening line fills it first.
  const image::PackedDib* first = undo.DragSnapshot(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Pixels()[0], 1);
  // A deep-colour block is handed over byte for byte.
  image::BitmapInfoHeader h;
  h.biWidth = 3;
  h.biHeight = 1;
  h.biBitCount = 42;
  image::PackedDib deep = image::NewPackedDib(h);
  for (std::size_t i = 0; i < deep.size() - 40; ++i) deep.Pixels()[i] = static_cast<std::uint8_t>(i * 37 + 5);
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "deep", &deep, UndoEntryType::Image, 0));
  const image::PackedDib* dragged = undo.DragSnapshot(1);
  ASSERT_NE(dragged, nullptr);
  ASSERT_EQ(dragged->size(), deep.size());
  EXPECT_EQ(std::memcmp(dragged->data(), deep.data(), deep.size()), 0);
  // A counting entry has no image to drag.
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "count", nullptr, UndoEntryType::SegmentationStart, 0));
  EXPECT_EQ(undo.DragSnapshot(2), nullptr);
  EXPECT_FALSE(undo.CanOpenCopy());
}
// Measurement edits are entries of their own. A step restores the measurements of the entry
// it reaches (those of the nearest entry before it that knows them) and shows the image of
// the nearest image entry, which is put back only when it is another one than was shown.
TEST_F(Undo, MeasurementEditsStepTogetherWithTheImageSteps) {
  using Bytes = std::vector<std::uint8_t>;
  view.keepsMeasurements = true;
  const image::PackedDib img = FakeView::Image(1);
  undo.AddUndoEntry(view.owner(), "ids_open", &img, UndoEntryType::Image, 0);
  EXPECT_TRUE(history().entries()[0].measurements.empty()) << "the file's measurements are not in yet";
  EXPECT_EQ(undo.CurrentMeasurements(view.owner()), nullptr);
  view.measured = {0};
  EXPECT_TRUE(undo.SetCurrentMeasurements(view.owner(), {0}));
  EXPECT_FALSE(undo.SetCurrentMeasurements(view.owner(), {9}));  // known already
  view.measured = {1};
  ASSERT_TRUE(undo.AddMeasurementEntry(view.owner(), "mark", {1}));
  view.measured = {1, 2};
  ASSERT_TRUE(undo.AddMeasurementEntry(view.owner(), "mark", {1, 2}));
  EXPECT_FALSE(undo.AddMeasurementEntry(view.owner(), "mark", {}));
  // An image command after them: the opening image is still the one shown, and the new
  // entry keeps the measurements of its moment.
  ASSERT_TRUE(undo.FillOpeningSnapshot(view.owner()));
  ASSERT_TRUE(view.Edit(undo, 7));
  ASSERT_EQ(history().entries().size(), 4u);
  EXPECT_EQ(history().entries()[3].measurements, (Bytes{1, 2}));
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"1 ids_open", "2 mark", "3 mark", "4 edit"}));

  const int applies = view.applies;
  undo.UndoStep();  // to the second mark: the opening image again, the same measurements
  EXPECT_EQ(view.shown, 1);
  EXPECT_EQ(view.measured, (Bytes{1, 2}));
  EXPECT_EQ(view.applies, applies + 1);
  undo.UndoStep();  // to the first mark: the image stays as it is
  EXPECT_EQ(view.applies, applies + 1);
  EXPECT_EQ(view.measured, (Bytes{1}));
  undo.UndoStep();  // to the opening: its measurements
  EXPECT_EQ(view.measured, (Bytes{0}));
  EXPECT_EQ(view.shown, 1);
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_EQ(pane.checked, 0);
  EXPECT_EQ(undo.SelectUndoEntry(3), ApplyResult::Applied);
  EXPECT_EQ(view.shown, 7);
  EXPECT_EQ(view.measured, (Bytes{1, 2}));
  undo.UndoStep();
  undo.RedoStep();
  EXPECT_EQ(view.shown, 7);
  EXPECT_EQ(pane.checked, 3);

  // An edit after stepping back drops the redo tail, the image entry with it.
  undo.UndoStep();
  undo.UndoStep();
  ASSERT_TRUE(undo.AddMeasurementEntry(view.owner(), "mark", {5}));
  EXPECT_EQ(history().entries().size(), 3u);
  EXPECT_FALSE(undo.CanRedo());
  EXPECT_FALSE(history().HasSegmentationEntries());
  undo.UndoStep();
  EXPECT_EQ(view.measured, (Bytes{1}));

  // While a count is in force its steps are the only ones.
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "ids_objcount", nullptr, UndoEntryType::SegmentationStart, 41));
  ASSERT_TRUE(undo.AddUndoEntry(view.owner(), "ids_objsplit", nullptr, UndoEntryType::SegmentationSplit, 42));
  EXPECT_FALSE(undo.AddMeasurementEntry(view.owner(), "mark", {6}));
  undo.UndoStep();
  EXPECT_FALSE(undo.AddMeasurementEntry(view.owner(), "mark", {6})) << "at the count's start";
  // Stepped back before the count, an edit drops the count's steps as any redo tail, and the
  // view hears that the count's start went.
  undo.UndoStep();
  EXPECT_TRUE(undo.CanRedo());
  ASSERT_TRUE(undo.AddMeasurementEntry(view.owner(), "mark", {6}));
  EXPECT_FALSE(history().HasSegmentationEntries());
  EXPECT_FALSE(pane.segmentation) << "the pane leaves its counting mode";
  EXPECT_EQ(view.removedIds, (std::vector<std::uint32_t>{42}));
  EXPECT_EQ(view.removedStarts, (std::vector<std::uint32_t>{41}));
  EXPECT_FALSE(undo.CanRedo());
}

}  // namespace
}  // namespace lumavist::undo
