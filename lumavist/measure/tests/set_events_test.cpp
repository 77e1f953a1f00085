// What listeners and the hook hear: the event sequence of each operation, the change path
// of an object, the property grid's reaction per event, and silence while loading, in the
// astronomy edition and for sets without a view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure_fixtures.h"

namespace measuretest {
namespace {

using Evs = std::vector<std::int32_t>;

// Records what the session tells its panes, then checks it against operations on sets, layers and
// objects. The fakes keep calls in plain vectors and counters, and EventTest plugs them into the
// session, so one operation can be checked at the hook (heard), the grid, the measure list and the
// layer list. The recorders accumulate, so a test calls Forget() or clears a vector before the
// step it wants to see alone. The MobjCache tests use no panes: they check when an object's
// computed values are kept and when they are dropped.
class FakeGrid : public PropertyGridPane {
 public:
  bool IsVisible() const override { return visible; }
  void Rebuild() override { calls.push_back("rebuild"); }
  void RefreshUnits() override { calls.push_back("units"); }
  // The argument becomes part of the entry, so geometry0 and geometry1 tell apart an update that
  // drops the kept values from one that keeps them.
  void UpdateGeometry(std::int32_t keep) override { calls.push_back("geometry" + std::to_string(keep)); }
  void RefreshAppearance() override { calls.push_back("appearance"); }
  void UpdateMeasurements() override { calls.push_back("measurements"); }
  void ForgetShown() override { calls.push_back("forget"); }
  bool visible = true;
  std::vector<std::string> calls;
};

class FakeList : public MeasureListPane {
 public:
  void OnSetEvent(MeasurementSet*, std::int32_t event, const EventPayload&) override { events.push_back(event); }
  // An index of -1 is recorded like any other; ObjectChangePath relies on that for an object its
  // layer does not list.
  void RedrawObjectRows(CLayer*, std::int32_t index, bool keep) override {
    rows.push_back(index);
    keeps.push_back(keep);
  }
  void RedrawAllRows() override { ++allRows; }
  void Rebuild() override { ++rebuilds; }
  // Set by a test to make the list claim it shows a relation, in which case object changes must
  // not redraw its rows.
  bool ShowsRelation() const override { return relation; }
  std::vector<std::int32_t> events;
  std::vector<std::int32_t> rows;
  std::vector<bool> keeps;
  int allRows = 0;
  int rebuilds = 0;
  bool relation = false;
};

class FakeLayerList : public LayerListPane {
 public:
  void OnSetEvent(MeasurementSet*, std::int32_t event, const EventPayload&) override { events.push_back(event); }
  void Populate() override { ++populated; }
  std::vector<std::int32_t> events;
  int populated = 0;
};

// The panes are members of this class while the set belongs to a base, and C++ destroys derived
// members first. Without the reset in the destructor body the set would outlive the panes it
// reports to.
class EventTest : public ::testing::Test, public SetFixture {
 protected:
  EventTest() : SetFixture(1, 3) {
    session.propertyGrid = &grid;
    session.measureList = &list;
    session.layerList = &layers;
    session.SetCurrentSet(set.get());
  }
  // The set announces its clearing to the panes, so it goes before them.
  ~EventTest() override { set.reset(); }
  CLayer& L() { return *set->Layers()[0]; }
  FakeGrid grid;
  FakeList list;
  FakeLayerList layers;
};

// Each block compares the whole event list, so an extra or reordered event fails as surely as a
// missing one.
TEST_F(EventTest, SequencePerOperation) {
  CountingView v;
  MeasurementSet s(session, &v, nullptr);
  EXPECT_EQ(this->Events(), Evs{kEventReset});
  EXPECT_EQ(std::get<MeasurementSet*>(heard[0].payload), &s);
  EXPECT_EQ(heard[0].view, &v);
  Forget();
  CLayer* a = s.AddLayer(nullptr);
  EXPECT_EQ(this->Events(), (Evs{kEventLayerAdded, kEventCurrentLayer}));
  EXPECT_EQ(std::get<CLayer*>(heard[0].payload), a);
  // The pair holds the old and the new current index: a fresh set has no current layer, hence -1,
  // and its first layer becomes 0.
  EXPECT_EQ(std::get<LayerIndexPair>(heard[1].payload), (LayerIndexPair{-1, 0}));
  Forget();
  a->AddObject(MakeObject(0, 1));
  a->SelectAll();
  // SelectAll accounts for the first selection event and the not-empty event after it. This call
  // adds the last three: the new layer is announced, then the emptied selection, then the change
  // of current layer.
  s.AddLayer(nullptr);  // leaving a layer empties its selection first
  EXPECT_EQ(this->Events(), (Evs{kEventObjectsAdded, kEventSelection, kEventSelectionNotEmpty, kEventLayerAdded,
                                    kEventSelection, kEventCurrentLayer}));
  Forget();
  s.SetResolution(100);
  s.TranslateAll(1, 0);
  session.ToggleLayerVisibility(0);  // not the current set: nothing
  // Switching the current set is not heard by the hook, which is why the expected list below has
  // no entry for it. From here on the toggles act on s, where layer 1 is current and layer 0 is
  // not.
  session.SetCurrentSet(&s);
  session.ToggleLayerVisibility(1);  // the current layer: nothing
  session.ToggleLayerVisibility(0);
  EXPECT_FALSE(a->visible);
  s.Clear();
  EXPECT_EQ(this->Events(), (Evs{kEventResolution, kEventTranslated, kEventLayerVisibility, kEventCleared}));
  EXPECT_EQ(std::get<std::int32_t>(heard[2].payload), 0);
  EXPECT_EQ(session.CurrentSet(), nullptr);  // clearing the current set leaves none
  EXPECT_TRUE(s.Layers().empty());
}

// Follows one object through NotifyChanged. The first argument says whether cached values are
// kept, the second whether anyone is told.
TEST_F(EventTest, ObjectChangePath) {
  Mobj* o = set->Layers()[0]->Objects()[1].get();
  auto g = std::make_unique<ObjectGroup>();
  g->members = {o};
  g->valueCache["x"] = "1";
  const ObjectGroup* group = L().AddGroup(std::move(g));
  o->attributes["k"] = "v";
  // A count of 0 stands for a filled cache and -1 for none, so the reset to -1 further down proves
  // that the cache was dropped.
  o->intensityCache.count = 0;

  o->NotifyChanged(true, true);
  EXPECT_EQ(o->attributes.size(), 1u);  // keeps caches
  ASSERT_EQ(this->Events(), Evs{kEventObjectsChanged});
  // The leading 1 is the keep flag, which also reaches the grid as geometry1; the next 1 is the
  // number of objects, and the closing list holds the object's position in its layer.
  EXPECT_EQ(std::get<ChangeRecord>(heard[0].payload), (ChangeRecord{1, 1, 0, true, {1}}));
  EXPECT_EQ(list.rows, std::vector<std::int32_t>{1});
  EXPECT_EQ(grid.calls, std::vector<std::string>{"geometry1"});
  Forget();

  // Dropping caches does not depend on notifying: the object's attributes, its intensity and the
  // values of the group it belongs to all go, though nobody hears of it.
  o->NotifyChanged(false, false);
  EXPECT_TRUE(o->attributes.empty());
  EXPECT_EQ(o->intensityCache.count, -1);
  EXPECT_TRUE(group->valueCache.empty());
  EXPECT_TRUE(heard.empty());

  // An object outside its layer's list still reaches the grid and the hook, with index -1.
  auto stray = MakeObject(0, 9);
  // Only the back pointer is set; the layer does not own the object, which stays with this test's
  // unique_ptr.
  stray->layer = &L();
  list.rows.clear();
  stray->NotifyChanged(false, true);
  ASSERT_EQ(this->Events(), Evs{kEventObjectsChanged});
  EXPECT_EQ(std::get<ChangeRecord>(heard[0].payload).positions, std::vector<std::int32_t>{-1});
  EXPECT_EQ(list.rows, std::vector<std::int32_t>{-1});
  Forget();

  // The list is left alone when it shows a relation or the set is not current.
  list.rows.clear();
  list.relation = true;
  o->NotifyChanged(false, true);
  list.relation = false;
  session.SetCurrentSet(nullptr);
  // With no current set the rows stay untouched, yet the hook hears this change as well as the one
  // made under the relation, hence two events.
  o->NotifyChanged(false, true);
  EXPECT_TRUE(list.rows.empty());
  EXPECT_EQ(this->Events(), (Evs{kEventObjectsChanged, kEventObjectsChanged}));
  Forget();

  o->NotifyLayerEvent(kEventAppearance);
  ASSERT_EQ(this->Events(), Evs{kEventAppearance});
  EXPECT_EQ(std::get<ChangeRecord>(heard[0].payload), (ChangeRecord{0, 1, 0, true, {1}}));
}

// An edit is reported once for the whole selection, not once per object, and only when the object
// named is part of it; null stands for the selection itself.
TEST_F(EventTest, EditedSelection) {
  Mobj* a = set->Layers()[0]->Objects()[0].get();
  Mobj* b = set->Layers()[0]->Objects()[2].get();
  set->Selection().NotifyEdited(nullptr);
  EXPECT_TRUE(heard.empty());
  set->Selection().SelectObject(a, false, false, false);
  set->Selection().NotifyEdited(b);  // not selected: ignored
  EXPECT_TRUE(heard.empty());
  // The true adds b to the selection instead of replacing a, so the record below counts 2 objects.
  // It lists no positions.
  set->Selection().SelectObject(b, false, true, false);
  set->Selection().NotifyEdited(nullptr);
  ASSERT_EQ(this->Events(), Evs{kEventObjectsChanged});
  EXPECT_EQ(std::get<ChangeRecord>(heard[0].payload), (ChangeRecord{0, 2, -1, false, {}}));
  EXPECT_EQ(changes, 2);  // each object's redraw runs the change callback
}

// IsSelected needs more than membership in the selection list: after the reset the object is still
// listed but no longer reports itself selected.
TEST_F(EventTest, SelectionMembershipNeedsACurrentLayer) {
  Mobj* a = set->Layers()[0]->Objects()[0].get();
  set->Selection().SelectObject(a, false, false, false);
  EXPECT_TRUE(a->IsSelected());
  set->Reset();  // leaves the selection but no current layer
  EXPECT_EQ(set->Selection().Selected().size(), 1u);
  EXPECT_FALSE(a->IsSelected());
}

// Three conditions mute notification, and each is tried alone with the same run of operations. The
// recorders are checked once at the end, so a leak under any of them fails the test.
TEST_F(EventTest, SilentWhileLoadingInTheAstronomyEditionAndWithoutAView) {
  Mobj* o = set->Layers()[0]->Objects()[0].get();
  auto everything = [&](MeasurementSet& s) {
    s.SetResolution(3);
    s.SetImageBounds({0, 0, 10, 10});
    CLayer* l = s.AddLayer(nullptr);
    l->AddObject(MakeObject(0, 4));
    l->SelectAll();
    l->BringToTop();
    l->DeleteSelection(false, false);
    s.TranslateAll(1, 1);
    session.NotifyMeasurementPanes(&s, kEventLoaded);
  };
  {
    MeasureSession::LoadingScope loading(session);
    everything(*set);
    o->NotifyChanged(false, true);
    o->NotifyLayerEvent(kEventObjectCompleted);
    EXPECT_TRUE(session.Loading());
  }
  EXPECT_FALSE(session.Loading());
  // Switched off again before the next block, so that there the missing view is the sole reason
  // for silence.
  session.astronomyEdition = true;
  everything(*set);
  o->NotifyChanged(false, true);
  session.astronomyEdition = false;
  {
    // The inner scope ends before the checks, so the events of this set's construction and
    // destruction must be silent too.
    MeasurementSet windowless(session, nullptr, nullptr);
    everything(windowless);
    EXPECT_NE(session.CurrentSet(), &windowless);
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(grid.calls.empty());
  EXPECT_TRUE(list.events.empty());
  EXPECT_TRUE(layers.events.empty());
  EXPECT_TRUE(list.rows.empty());
}

TEST_F(EventTest, LoadedSetBecomesCurrentAndPanesFollowTheView) {
  CountingView v;
  MeasurementSet other(session, &v, nullptr);
  // The payload names the loaded set, and the session makes it current without a separate
  // SetCurrentSet call.
  session.NotifyMeasurementPanes(&other, kEventLoaded, &other);
  EXPECT_EQ(session.CurrentSet(), &other);
  // Zeroed because loading may already have refreshed the panes; the counts below belong to
  // RefreshMeasurementPanes alone.
  layers.populated = list.rebuilds = 0;
  session.RefreshMeasurementPanes(&v);  // already current: nothing
  EXPECT_EQ(layers.populated + list.rebuilds, 0);
  session.RefreshMeasurementPanes(&view);
  EXPECT_EQ(session.CurrentSet(), set.get());
  EXPECT_EQ(layers.populated, 1);
  EXPECT_EQ(list.rebuilds, 1);
}

// Each row gives an event, its payload and the grid calls expected, in order, while the grid is
// visible and while it is hidden. Events 0, 1, 2 and 30 rebuild even a hidden grid; the others
// leave it alone. Event 12 passes on the keep flag of its record, so a leading 0 gives geometry0,
// and without a record the grid gets geometry1.
TEST_F(EventTest, PropertyGridReactionPerEvent) {
  struct Case {
    std::int32_t event;
    EventPayload payload;
    std::vector<std::string> visible;
    std::vector<std::string> hidden;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> rebuild{"rebuild"};
  const Case cases[] = {
      {0, {}, rebuild, rebuild},  {1, {}, rebuild, rebuild},  {2, {}, rebuild, rebuild},
      {30, {}, rebuild, rebuild}, {3, {}, {"units"}, none},   {17, {}, {"units"}, none},
      {18, {}, {"units"}, none},  {19, {}, {"units"}, none},  {20, {}, {"units"}, none},
      {5, {}, rebuild, none},     {6, {}, rebuild, none},     {8, {}, rebuild, none},
      {10, {}, rebuild, none},    {11, {}, rebuild, none},    {14, {}, rebuild, none},
      {27, {}, rebuild, none},    {12, ChangeRecord{0, 1, 0, true, {0}}, {"geometry0"}, none},
      {12, {}, {"geometry1"}, none}, {24, {}, {"geometry1"}, none}, {25, {}, {"geometry1"}, none},
      {13, {}, {"appearance"}, none}, {16, {}, {"appearance"}, none},
      {21, {}, {"forget", "rebuild"}, none}, {22, {}, {"units", "measurements"}, none},
      {4, {}, none, none},        {7, {}, none, none},        {9, {}, none, none},
      {15, {}, none, none},       {28, {}, none, none},
  };
  for (const Case& c : cases) {
    for (const bool visible : {true, false}) {
      grid.calls.clear();
      grid.visible = visible;
      Forget();
      list.events.clear();
      session.NotifyMeasurementPanes(set.get(), c.event, c.payload);
      EXPECT_EQ(grid.calls, visible ? c.visible : c.hidden) << c.event << " visible " << visible;
      // Visibility matters to the grid alone: the hook and the measure list get the event in both
      // passes.
      EXPECT_EQ(this->Events(), Evs{c.event});
      EXPECT_EQ(list.events, Evs{c.event});
    }
  }
  // Events about no set reach the hook without a view.
  Forget();
  session.NotifyMeasurementPanes(nullptr, kEventUnitTable);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].view, nullptr);
}

TEST_F(EventTest, SharedSettersOnTheCurrentSet) {
  FixedUnits units;
  // Two entries make 0 and 1 the valid units, so the request for 2 is refused without an event.
  units.ratios = {-1, 1};
  session.units = &units;
  session.SetCurrentUnit(0);  // already current
  session.SetCurrentUnit(2);  // not defined
  EXPECT_TRUE(heard.empty());
  session.SetCurrentUnit(1);
  EXPECT_EQ(session.CurrentUnit(), 1);
  EXPECT_EQ(units.current, 1);
  EXPECT_EQ(this->Events(), Evs{kEventCurrentUnit});
  EXPECT_EQ(list.allRows, 1);
  Forget();

  std::vector<bool> stored;
  session.storeShowSubobj = [&](bool v) { stored.push_back(v); };
  session.OnShowSubobjects();
  EXPECT_TRUE(session.showSubobj);
  EXPECT_EQ(stored, std::vector<bool>{true});
  EXPECT_EQ(this->Events(), Evs{kEventShowSubobj});
  EXPECT_EQ(heard[0].view, nullptr);
  Forget();

  Mobj* o = L().Objects()[0].get();
  o->intensityCache.count = 0;
  grid.calls.clear();
  // Even a null image counts as a change: the cached intensity is dropped and the grid refreshes
  // its units before its measurements.
  set->SetImage(nullptr);
  EXPECT_EQ(o->intensityCache.count, -1);
  EXPECT_EQ(this->Events(), Evs{kEventIntensityImage});
  EXPECT_EQ(grid.calls, (std::vector<std::string>{"units", "measurements"}));
  Forget();

  // A refusal leaves the objects and sends no event, which is why three questions below go with
  // only two events.
  prompt.answer = false;
  session.ClearCurrentSetLayers(true);
  EXPECT_EQ(L().Objects().size(), 3u);
  prompt.answer = true;
  session.ClearCurrentSetLayers(true);
  EXPECT_TRUE(L().Objects().empty());
  EXPECT_EQ(set->Layers().size(), 1u);
  EXPECT_EQ(set->CurrentIndex(), 0);
  // With false the layers themselves go, not just their objects, so the current index falls back
  // to -1; the question asked differs as well.
  session.ClearCurrentSetLayers(false);
  EXPECT_TRUE(set->Layers().empty());
  EXPECT_EQ(set->CurrentIndex(), -1);
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{"ids_layerclearobj", "ids_layerclearobj", "ids_layerclear"}));
  EXPECT_EQ(this->Events(), (Evs{kEventLayersCleared, kEventLayersCleared}));
}

class CountingIntensity : public TailKind {
 public:
  using TailKind::TailKind;
  // Counts failed attempts too, and fills in the mean even then, so the return value has to decide
  // whether a result is cached.
  bool GetMeanIntensity(IntensityStats& r) override {
    ++computed;
    r.mean = 42.5;
    return succeed;
  }
  int computed = 0;
  bool succeed = true;
};

// The computed counter tells a cached answer from a fresh one: 1 after two cached calls, 2 once
// the cache is bypassed with false, 3 for the failure and 4 for the retry, since a failure is not
// remembered.
TEST(MobjCache, MeanIntensityIsComputedOnceUntilInvalidated) {
  CountingIntensity o(3);
  double mean = 0;
  EXPECT_TRUE(o.GetMeanIntensityCached(mean, true));
  EXPECT_TRUE(o.GetMeanIntensityCached(mean, true));
  EXPECT_EQ(mean, 42.5);
  EXPECT_EQ(o.computed, 1);
  EXPECT_TRUE(o.GetMeanIntensityCached(mean, false));
  EXPECT_EQ(o.computed, 2);
  o.ClearCache();
  o.succeed = false;
  EXPECT_FALSE(o.GetMeanIntensityCached(mean, true));
  EXPECT_EQ(o.intensityCache.count, -1);
  o.succeed = true;
  EXPECT_TRUE(o.GetMeanIntensityCached(mean, true));
  EXPECT_EQ(o.computed, 4);
}

}  // namespace
}  // namespace measuretest

namespace measuretest {
namespace {

// The rectangle moves by (2, -1) whatever the flags, but attributes and intensity are dropped only
// for kEditCreatePoint and kEditKeyboardNudge; with 0 or 0x8 they survive.
TEST(MobjCache, OnlyACompletedMoveDropsComputedValues) {
  struct Case {
    std::uint32_t flags;
    bool dropped;
  };
  for (const Case c : {Case{0, false}, Case{kEditCreatePoint, true}, Case{kEditKeyboardNudge, true}, Case{0x8, false}}) {
    auto o = MakeObject(3, 1);
    o->labelItems = {"a"};
    o->attributes["a"] = "1";
    o->intensityCache.count = 0;
    o->Offset({2, -1}, c.flags);
    EXPECT_EQ(o->rect, (IRect{3, 0, 4, 1}));
    EXPECT_EQ(o->attributes.empty(), c.dropped) << c.flags;
    EXPECT_EQ(o->intensityCache.count, c.dropped ? -1 : 0) << c.flags;
    EXPECT_EQ(o->labelItems, std::vector<std::string>{"a"});  // the user's choice stays
  }
}

}  // namespace
}  // namespace measuretest
