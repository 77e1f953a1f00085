// Sets, layers, selection and groups over small sets: drawing order with group runs,
// combine and uncombine, selection rules, deletion, and the set's own rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Ord = std::vector<std::int32_t>;

// Fixture for the layer tests: one layer holding six objects whose tails run 0 to 5 in drawing
// order. Each test builds its own, so a reorder or a deletion in one test can't affect the next.
// Going by the rectangles the tests expect, object i covers (i, i)-(i+1, i+1).
class LayerTest : public ::testing::Test, public SetFixture {
 protected:
  LayerTest() : SetFixture(1, 6) {}
  CLayer& L() { return *set->Layers()[0]; }
  // Member order is kept as listed, and the tests rely on it: it decides the order of a moved run
  // and of a group selection. The layer takes ownership of the group.
  void Group(std::initializer_list<std::int32_t> members) {
    auto g = std::make_unique<ObjectGroup>();
    for (const std::int32_t m : members) g->members.push_back(ByTail(m));
    g->labelled = 1;
    L().AddGroup(std::move(g));
  }
  // Looks an object up by its tail instead of its list position, so it still finds the right one
  // after a reorder or removal. Gives null once the object has left the layer.
  Mobj* ByTail(std::int32_t tail) {
    for (const auto& o : L().Objects()) {
      if (static_cast<TailKind&>(*o).tail == tail) return o.get();
    }
    return nullptr;
  }
  // Replaces the selection: the null object clears it, then each object is added alone, without
  // its group mates. Events raised on the way are dropped, so a test hears only what follows.
  void Select(std::initializer_list<std::int32_t> tails) {
    set->Selection().SelectObject(nullptr, false, false, false);
    for (const std::int32_t t : tails) set->Selection().SelectObject(ByTail(t), false, true, false);
    Forget();
  }
};

enum class Op { Top, Bottom, Up, Down };

struct ReorderCase {
  const char* what;
  std::vector<std::vector<std::int32_t>> groups;
  std::vector<std::int32_t> selected;
  Op op;
  Ord expected;
  // Expected both of CanReorder before the move and of the event after it. It is true even where
  // the order can't change, as for "up of the last".
  bool announced;
};

TEST_F(LayerTest, DrawingOrderWithGroupRuns) {
  const ReorderCase cases[] = {
      {"top moves the whole group", {{1, 2, 3}}, {1}, Op::Top, {0, 4, 5, 1, 2, 3}, true},
      {"top of two groups' objects does nothing", {{1, 2}, {3, 4}}, {1, 3}, Op::Top, {0, 1, 2, 3, 4, 5}, false},
      {"top of several ungrouped does nothing", {}, {1, 3}, Op::Top, {0, 1, 2, 3, 4, 5}, false},
      {"bottom of a lone object", {}, {4}, Op::Bottom, {4, 0, 1, 2, 3, 5}, true},
      {"bottom keeps member order", {{2, 3}}, {3}, Op::Bottom, {2, 3, 0, 1, 4, 5}, true},
      {"top in member order", {{2, 1}}, {1}, Op::Top, {0, 3, 4, 5, 2, 1}, true},
      {"whole group selected moves it", {{1, 2}}, {2, 1}, Op::Top, {0, 3, 4, 5, 1, 2}, true},
      {"up of the last", {}, {5}, Op::Up, {0, 1, 2, 3, 4, 5}, true},
      {"down of the first", {}, {0}, Op::Down, {0, 1, 2, 3, 4, 5}, true},
      {"down past a two-member run", {{1, 2}}, {3}, Op::Down, {0, 3, 1, 2, 4, 5}, true},
      {"up past a two-member run", {{1, 2}}, {0}, Op::Up, {1, 2, 0, 3, 4, 5}, true},
      {"up of a group run", {{1, 2}}, {1}, Op::Up, {0, 3, 1, 2, 4, 5}, true},
      {"down of a group past a group", {{0, 1}, {2, 3}}, {2}, Op::Down, {2, 3, 0, 1, 4, 5}, true},
      {"up of a group past a group", {{0, 1}, {2, 3}}, {0}, Op::Up, {2, 3, 0, 1, 4, 5}, true},
      {"a scattered group ends as one run", {{1, 4}}, {1}, Op::Up, {0, 2, 1, 4, 3, 5}, true},
      {"nothing selected", {}, {}, Op::Down, {0, 1, 2, 3, 4, 5}, false},
  };
  for (const ReorderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set per case, since the operation changes the order that the next case would start
    // from.
    SetFixture f(1, 6);
    CLayer& layer = *f.set->Layers()[0];
    // Used only before the reorder, while tail and list position are still the same number.
    auto byTail = [&](std::int32_t tail) { return f.Obj(static_cast<std::size_t>(tail)); };
    for (const auto& members : c.groups) {
      auto g = std::make_unique<ObjectGroup>();
      for (const std::int32_t m : members) g->members.push_back(byTail(m));
      layer.AddGroup(std::move(g));
    }
    for (const std::int32_t s : c.selected) f.set->Selection().SelectObject(byTail(s), false, true, false);
    // Asked before the operation: the answer must agree with whether the operation then announces
    // anything.
    EXPECT_EQ(f.set->CanReorder(), c.announced);
    // Selecting raises events of its own; without this they would be counted as the reorder's.
    f.Forget();
    switch (c.op) {
      case Op::Top: layer.BringToTop(); break;
      case Op::Bottom: layer.SendToBottom(); break;
      case Op::Up: layer.MoveUp(); break;
      case Op::Down: layer.MoveDown(); break;
    }
    // Worked example, "a scattered group ends as one run": with 1 and 4 taken out, 0 2 3 5 remain.
    // Moving up passes the neighbour 2, and the run 1 4 goes in behind it, giving 0 2 1 4 3 5.
    EXPECT_EQ(f.Order(), c.expected);
    if (c.announced) {
      // Fatal on a mismatch, so the payload is read only when exactly one event was heard.
      ASSERT_EQ(f.Events(), std::vector<std::int32_t>{kEventDrawingOrder});
      EXPECT_EQ(std::get<std::int32_t>(f.heard[0].payload), 0);
      EXPECT_GE(f.changes, 1);
    } else {
      EXPECT_TRUE(f.heard.empty());
    }
  }
}

TEST_F(LayerTest, CombineAndUncombineRoundTrip) {
  // Set before combining, because the new group takes its colour from the session.
  session.labelColor = 0x00FF00;
  Select({1, 3});
  ASSERT_TRUE(L().CanCombine());
  L().CombineSelection(true);
  ASSERT_EQ(L().Groups().size(), 1u);
  const ObjectGroup& g = *L().Groups()[0];
  EXPECT_EQ(g.members, (std::vector<Mobj*>{ByTail(1), ByTail(3)}));
  EXPECT_EQ(g.labelled, 1);
  EXPECT_EQ(g.switchFlag, 1);
  EXPECT_EQ(g.colour, 0x00FF00u);
  EXPECT_FALSE(g.type);
  EXPECT_TRUE(heard.empty());  // combining announces nothing
  EXPECT_FALSE(L().CanCombine());  // already grouped
  // Reversed on purpose: the selection is matched to the group by membership, not by order.
  Select({3, 1});
  EXPECT_TRUE(L().CanUncombine());
  L().CombineSelection(false);
  EXPECT_TRUE(L().Groups().empty());
  // Neither combining nor uncombining moves objects, although 1 and 3 aren't neighbours.
  EXPECT_EQ(Order(), (Ord{0, 1, 2, 3, 4, 5}));
  Select({1, 3});
  EXPECT_TRUE(L().CanCombine());
}

// Tries a selection smaller than the group, one larger, then the exact members in another order.
// Only the last may be uncombined, and a type on the group rules out even that.
TEST_F(LayerTest, UncombineNeedsAnUntypedGroupThatIsExactlyTheSelection) {
  Group({1, 2});
  Select({1});
  EXPECT_FALSE(L().CanUncombine());
  Select({1, 2, 3});
  EXPECT_FALSE(L().CanUncombine());
  Select({2, 1});
  EXPECT_TRUE(L().CanUncombine());
  // The layer hands out its groups as const. The cast is well defined because Group() created the
  // object as non-const.
  const_cast<ObjectGroup&>(*L().Groups()[0]).type = "cell";
  EXPECT_FALSE(L().CanUncombine());
  // One grouped object in the selection, here 1, is enough to prevent combining, even though 4 is
  // free.
  Select({1, 4});
  EXPECT_FALSE(L().CanCombine());
}

TEST_F(LayerTest, DeletingAMemberDestroysItsGroupOnly) {
  Group({1, 2});
  Group({4, 5});
  L().RemoveObject(ByTail(2));
  EXPECT_EQ(Order(), (Ord{0, 1, 3, 4, 5}));
  ASSERT_EQ(L().Groups().size(), 1u);
  // Object 1 survives its group; the group left over is recognised by its first member, 4.
  EXPECT_EQ(L().Groups()[0]->members[0], ByTail(4));
  EXPECT_EQ(Events(), std::vector<std::int32_t>{kEventObjectsRemoved});
}

TEST_F(LayerTest, SelectAllAnnouncesOnlyAChange) {
  L().SelectAll();
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventSelection, kEventSelectionNotEmpty}));
  EXPECT_EQ(std::get<ViewHandle*>(heard[0].payload), &view);
  // All six are already selected, only in reverse order. SelectAll stays silent because the
  // membership doesn't change, yet it leaves object 0, the first in drawing order, at the front.
  Select({5, 4, 3, 2, 1, 0});
  L().SelectAll();
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(set->Selection().Selected().front(), ByTail(0));
}

TEST_F(LayerTest, SelectingAGroupMember) {
  Group({3, 1});
  // Picking 1 with the second argument true brings in the whole group, in member order 3, 1 and
  // not with the picked object first.
  set->Selection().SelectObject(ByTail(1), true, false, true);
  EXPECT_EQ(set->Selection().Selected(), (std::vector<Mobj*>{ByTail(3), ByTail(1)}));
  Forget();
  set->Selection().SelectGroupMembers(*L().Groups()[0]);
  EXPECT_TRUE(heard.empty());
  // Clearing announces the selection event alone; the not-empty event follows only when something
  // is selected afterwards.
  set->Selection().SelectObject(nullptr, true, false, false);
  EXPECT_EQ(Events(), std::vector<std::int32_t>{kEventSelection});
  Forget();
  set->Selection().SelectGroupMembers(*L().Groups()[0]);
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventSelection, kEventSelectionNotEmpty}));
}

TEST_F(LayerTest, SelectAtPicksTheHitPart) {
  SelectionSet& sel = set->Selection();
  // Point (2, 2) is a corner of object 2, whose part 0 is hit. A miss gives -1.
  EXPECT_EQ(sel.SelectAt(ByTail(2), {2, 2}), 0);
  EXPECT_EQ(sel.Selected(), std::vector<Mobj*>{ByTail(2)});
  EXPECT_EQ(sel.SelectAt(ByTail(3), {50, 50}), -1);  // missed: nothing selected
  EXPECT_TRUE(sel.Selected().empty());
  Group({4, 5});
  // Unlike the ungrouped object 3 above, a grouped object stays selected on a miss, and its mate 5
  // is not brought in.
  EXPECT_EQ(sel.SelectAt(ByTail(4), {50, 50}), -1);  // a member is selected alone
  EXPECT_EQ(sel.Selected(), std::vector<Mobj*>{ByTail(4)});
  sel.currentIndex = 3;
  // With no object there is nothing to hit: the selection is cleared and the index set just before
  // comes back.
  EXPECT_EQ(sel.SelectAt(nullptr, {0, 0}), 3);
  EXPECT_TRUE(sel.Selected().empty());
}

TEST_F(LayerTest, RubberBandWorksInViewCoordinates) {
  SelectionSet& sel = set->Selection();
  // View = image * 2 + scroll, so the view rectangle (12, 22)-(18, 30) maps back to ((12-10)/2,
  // (22-20)/2)-((18-10)/2, (30-20)/2).
  sel.zoomNumerator = 2;
  sel.zoomDenominator = 1;
  sel.scrollX = 10;
  sel.scrollY = 20;
  Group({4, 0});
  // Image rectangle (1, 1)-(4, 5): objects 1, 2 and 3 lie inside.
  L().SelectInRect({12, 22, 18, 30}, false);
  // Touching edges count as inside: object 3 ends at x = 4, the rectangle's right edge. Object 4
  // reaches 5 and stays out.
  EXPECT_EQ(sel.Selected(), (std::vector<Mobj*>{ByTail(1), ByTail(2), ByTail(3)}));
  EXPECT_EQ(Events(), (std::vector<std::int32_t>{kEventSelection, kEventSelectionNotEmpty}));
  Forget();
  L().SelectInRect({12, 22, 18, 30}, false);
  EXPECT_TRUE(heard.empty());
  // With groups, a member inside brings its whole group; the selection only grows.
  L().SelectInRect({18, 28, 20, 30}, true);
  // The second rectangle maps to (4, 4)-(5, 5), exactly object 4. Its group then adds 4 and 0 in
  // member order behind the earlier three.
  EXPECT_EQ(sel.Selected(), (std::vector<Mobj*>{ByTail(1), ByTail(2), ByTail(3), ByTail(4), ByTail(0)}));
}

TEST_F(LayerTest, DeleteAsksAndAnnouncesThePositions) {
  Select({4, 1});
  prompt.answer = false;
  // A declined question returns false and must leave objects and change count alone.
  EXPECT_FALSE(L().DeleteSelection(false, true));
  EXPECT_EQ(prompt.asked, std::vector<std::string>{"ids_removeitem"});
  EXPECT_EQ(L().Objects().size(), 6u);
  EXPECT_EQ(changes, 0);
  prompt.answer = true;
  EXPECT_TRUE(L().DeleteSelection(false, true));
  EXPECT_EQ(Order(), (Ord{0, 2, 3, 5}));
  EXPECT_TRUE(set->Selection().Selected().empty());
  ASSERT_EQ(Events(), std::vector<std::int32_t>{kEventObjectsRemoved});
  // The list holds the objects' positions in selection order, 4 before 1, not sorted.
  EXPECT_EQ(std::get<ChangeRecord>(heard[0].payload), (ChangeRecord{0, 2, 0, true, {4, 1}}));
  EXPECT_EQ(changes, 1);
}

// Stores only how many objects each call passed, so nothing here points at objects the deletion
// removes.
class RecordingLog : public DeletionLog {
 public:
  void AppendObjects(std::span<Mobj* const> objects) override { counts.push_back(objects.size()); }
  std::vector<std::size_t> counts;
};

class RecordingClipboard : public ObjectClipboard {
 public:
  bool CopyObjects(std::span<Mobj* const> objects) override {
    copied = objects.size();
    return ok;
  }
  bool ok = true;
  std::size_t copied = 0;
};

TEST_F(LayerTest, DeletionLogAndCut) {
  RecordingLog log;
  session.deletionLog = &log;
  session.deletionLogOn = true;
  Select({0});
  EXPECT_TRUE(L().DeleteSelection(false, true));
  EXPECT_TRUE(prompt.asked.empty());  // the log replaces the question
  EXPECT_EQ(log.counts, std::vector<std::size_t>{1});

  // A cut needs the clipboard; without it nothing is removed.
  Select({1});
  EXPECT_FALSE(L().DeleteSelection(true, true));
  EXPECT_EQ(L().Objects().size(), 5u);
  RecordingClipboard clip;
  clip.ok = false;
  session.clipboard = &clip;
  // A failed copy must stop the cut, or the object would be lost from both places.
  EXPECT_FALSE(L().DeleteSelection(true, true));
  EXPECT_EQ(L().Objects().size(), 5u);
  clip.ok = true;
  // With the log off a plain deletion would ask, so the silence checked below comes from the cut
  // itself.
  session.deletionLogOn = false;
  EXPECT_TRUE(L().DeleteSelection(true, true));
  EXPECT_EQ(clip.copied, 1u);
  EXPECT_TRUE(prompt.asked.empty());  // a cut asks nothing
  EXPECT_EQ(log.counts.size(), 1u);   // and is not logged
  EXPECT_EQ(Order(), (Ord{2, 3, 4, 5}));
}

TEST_F(LayerTest, RemoveByListPositions) {
  // Valid positions are 0 to 5. With none of them in the list, the call returns false and asks
  // nothing.
  const std::int32_t beyond[] = {6, 7, -1};
  EXPECT_FALSE(L().RemoveObjectsByIndex(beyond));
  EXPECT_TRUE(prompt.asked.empty());
  prompt.answer = false;
  // 9 is skipped and the repeated 2 counts once, leaving 0 and 2. Removing position 2 twice would
  // also take object 3.
  const std::int32_t twice[] = {2, 9, 2, 0};
  EXPECT_TRUE(L().RemoveObjectsByIndex(twice));  // found, though declined
  EXPECT_EQ(L().Objects().size(), 6u);
  prompt.answer = true;
  // Selects an object about to be removed, to check that it leaves the selection too.
  Select({2});
  Forget();
  EXPECT_TRUE(L().RemoveObjectsByIndex(twice));
  EXPECT_EQ(Order(), (Ord{1, 3, 4, 5}));
  EXPECT_TRUE(set->Selection().Selected().empty());
  ASSERT_EQ(Events(), std::vector<std::int32_t>{kEventObjectsRemoved});
  // Unlike DeleteSelection, this path announces the removal without a change record.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(heard[0].payload));
}

TEST_F(LayerTest, AddObjectMasksLabelItemsByCategory) {
  auto o = MakeObject(0, 9);
  o->labelMix = (1u << 1) | (1u << 9) | (1u << 11);
  Mobj* raw = o.get();
  L().AddObject(std::move(o));
  // Bit 9 is dropped for this object, while 1 and 11 are kept. The raw pointer stays usable
  // because moving the unique_ptr doesn't move the object.
  EXPECT_EQ(raw->labelMix, (1u << 1) | (1u << 11));
  EXPECT_EQ(raw->layer, &L());
  EXPECT_EQ(Events(), std::vector<std::int32_t>{kEventObjectsAdded});
}

TEST(MeasurementSetRules, NewSetAndCalibration) {
  SessionFixture f;
  MeasurementSet set(f.session, nullptr, nullptr);
  EXPECT_TRUE(set.Layers().empty());
  EXPECT_EQ(set.CurrentIndex(), -1);
  EXPECT_FALSE(set.CurrentLayer());
  EXPECT_TRUE(set.ImageBounds().IsEmpty());
  EXPECT_EQ(set.Resolution(), 0);
  EXPECT_EQ(set.calibrationName[0], 0);
  EXPECT_FALSE(set.IsCalibrated());
  FixedUnits units;
  units.ratios = {-1, 1, 100, 1000};
  f.session.units = &units;
  struct Case {
    double resolution;
    std::int32_t unit;
    bool calibrated;
    double pixelsPerUnit;
  };
  // Calibration needs both a resolution clearly above zero and a nonzero unit; otherwise the scale
  // falls back to 1. With unit 3 the ratio is 1000, so 1000 gives 1 and 5000 gives 5. Only the
  // last case tells the quotient from the fallback.
  const Case cases[] = {{1.0e-16, 3, false, 1}, {1000, 0, false, 1}, {1000, 3, true, 1}, {5000, 3, true, 5}};
  CLayer* layer = set.AddLayer(nullptr);
  layer->AddObject(MakeObject(0, 1));
  Mobj* o = layer->Objects()[0].get();
  for (const Case& c : cases) {
    set.SetResolution(c.resolution);
    units.current = c.unit;
    EXPECT_EQ(set.IsCalibrated(), c.calibrated) << c.resolution << " " << c.unit;
    EXPECT_DOUBLE_EQ(o->PixelsPerUnit(), c.pixelsPerUnit);
  }
}

TEST(MeasurementSetRules, ImageBoundsAndTranslate) {
  SetFixture f(1, 2);
  f.set->SetImageBounds({0, 0, 640, 480});
  EXPECT_EQ(f.set->ImageBounds(), (IRect{0, 0, 640, 480}));
  EXPECT_EQ(f.Events(), std::vector<std::int32_t>{kEventImageBounds});
  EXPECT_EQ(std::get<IRect>(f.heard[0].payload), (IRect{0, 0, 640, 480}));
  f.Forget();
  // Inverted and zero-width bounds are both ignored: the old bounds stay and nothing is announced.
  f.set->SetImageBounds({100, 50, 10, 5});
  f.set->SetImageBounds({0, 0, 0, 480});
  EXPECT_EQ(f.set->ImageBounds(), (IRect{0, 0, 640, 480}));
  EXPECT_TRUE(f.heard.empty());
  f.set->TranslateAll(0, 0);
  EXPECT_TRUE(f.heard.empty());
  f.set->TranslateAll(10, 20);
  // The offset is subtracted: (1, 1)-(2, 2) less (10, 20) gives (-9, -19)-(-8, -18).
  EXPECT_EQ(f.Obj(1)->rect, (IRect{-9, -19, -8, -18}));
  EXPECT_EQ(f.Events(), std::vector<std::int32_t>{kEventTranslated});
  EXPECT_EQ(f.changes, 0);
}

TEST(MeasurementSetRules, LayersAndTheCurrentLayer) {
  SetFixture f(3, 1);
  EXPECT_FALSE(f.set->RemoveLayer(0, true));  // the current layer
  EXPECT_EQ(f.prompt.errors, std::vector<std::string>{"ids_removecurrent"});
  EXPECT_FALSE(f.set->RemoveLayer(3, true));
  f.set->SetCurrentLayer(2);
  CLayer* current = f.set->CurrentLayer();
  f.prompt.answer = false;
  EXPECT_FALSE(f.set->RemoveLayer(0, true));
  f.prompt.answer = true;
  f.Forget();
  EXPECT_TRUE(f.set->RemoveLayer(0, true));
  // The same layer stays current while its index drops from 2 to 1. That shift raises no
  // current-layer event.
  EXPECT_EQ(f.set->CurrentLayer(), current);
  EXPECT_EQ(f.set->CurrentIndex(), 1);
  EXPECT_EQ(f.Events(), std::vector<std::int32_t>{kEventLayerRemoved});
  EXPECT_EQ(std::get<std::int32_t>(f.heard[0].payload), 0);

  f.set->Layers()[0]->visible = false;
  f.set->SetCurrentLayer(0);
  EXPECT_TRUE(f.set->Layers()[0]->visible);  // a current layer is shown
  f.Forget();
  // An index out of range leaves no current layer. The payload pairs the old index with the new
  // one, 0 and -1.
  f.set->SetCurrentLayer(5);
  EXPECT_FALSE(f.set->CurrentLayer());
  EXPECT_EQ(f.set->CurrentIndex(), -1);
  ASSERT_EQ(f.Events(), std::vector<std::int32_t>{kEventCurrentLayer});
  EXPECT_EQ(std::get<LayerIndexPair>(f.heard[0].payload), (LayerIndexPair{0, -1}));
  f.Forget();
  // There is already no current layer, so nothing is announced.
  f.set->SetCurrentLayer(-1);
  EXPECT_TRUE(f.heard.empty());

  MeasurementSet empty(f.session, nullptr, nullptr);
  f.prompt.errors.clear();
  EXPECT_FALSE(empty.RemoveLayer(0, true));
  EXPECT_EQ(f.prompt.errors, std::vector<std::string>{"ids_only1layer"});
}

TEST(MeasurementSetRules, LayerNamesKeepSixtyThreeUnits) {
  SessionFixture f;
  MeasurementSet set(f.session, nullptr, nullptr);
  // One name over the limit, which is cut, and one exactly at it, which must survive whole.
  const std::u16string n70(70, u'x'), n63(63, u'y');
  EXPECT_EQ(set.AddLayer(n70.c_str())->Name(), std::u16string(63, u'x'));
  EXPECT_EQ(set.AddLayer(n63.c_str())->Name(), n63);
  EXPECT_EQ(set.AddLayer(nullptr)->Name(), u"");
}

TEST(MeasurementSetRules, FindByViewWithMemo) {
  SessionFixture f;
  CountingView v1, v2;
  // Held by pointer so that it can be destroyed mid-test while b lives on. Sets join the session's
  // list when built and leave it when destroyed.
  auto a = std::make_unique<MeasurementSet>(f.session, &v1, nullptr);
  MeasurementSet b(f.session, &v2, nullptr);
  EXPECT_EQ(f.session.Sets().size(), 2u);
  EXPECT_EQ(f.session.FindMeasurementSet(&v1), a.get());
  // Repeats the lookup, then switches view and back, so a remembered answer must never be given
  // for another view.
  EXPECT_EQ(f.session.FindMeasurementSet(&v1), a.get());
  EXPECT_EQ(f.session.FindMeasurementSet(&v2), &b);
  EXPECT_EQ(f.session.FindMeasurementSet(&v1), a.get());
  a.reset();
  // The remembered result must go with the set, or this would return a dangling pointer.
  EXPECT_EQ(f.session.FindMeasurementSet(&v1), nullptr);
  EXPECT_EQ(f.session.FindMeasurementSet(nullptr), nullptr);
  EXPECT_EQ(f.session.Sets(), std::vector<MeasurementSet*>{&b});
}

TEST(MeasurementSetRules, AddObjectNeedsACurrentLayer) {
  SetFixture f(0, 0);
  // Without a current layer the object is handed back, so the caller still owns it. Null means the
  // set took it, which works after AddLayer because the first layer becomes current.
  auto kept = f.set->AddObject(MakeObject(0, 1));
  EXPECT_TRUE(kept);
  f.set->AddLayer(nullptr);
  EXPECT_FALSE(f.set->AddObject(std::move(kept)));
  EXPECT_EQ(f.set->CountObjects(), 1);
}

TEST(MeasurementSetRules, ViewMapping) {
  SetFixture f(1, 0);
  SelectionSet& sel = f.set->Selection();
  sel.zoomNumerator = 3;
  sel.zoomDenominator = 2;
  sel.scrollX = -5;
  sel.scrollY = 7;
  IRect r{1, 2, 10, 20};
  f.set->ImageRectToView(r);
  // Zoom comes first, then scroll: 1 * 3/2 rounds to 2, less 5 is -3; 20 * 3/2 is 30, plus 7 is
  // 37. ViewToImage undoes this in reverse: (37 - 7) * 2/3 is 20.
  EXPECT_EQ(r, (IRect{-3, 10, 10, 37}));  // MulDiv rounds 1.5 to 2
  EXPECT_EQ(sel.ViewToImage({10, 37}), (IPoint{10, 20}));
}

}  // namespace
}  // namespace measuretest
