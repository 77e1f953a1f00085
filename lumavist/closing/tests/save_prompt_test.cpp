/*
 * Runs the save questions asked on closing, from a single modified bit up to closing the main
 * window, against scripted views and answers. The first tests call the walk over the views, the
 * one prompt for several views and the automatic saving directly. GroupHost then joins the same
 * functions to the group-closing rule by keeping one answer that the prompt writes and each
 * window's close reads, and FrameHost puts the main window's close check on top. In the table
 * tests the expected trace holds questions, saves and closes in order, so a missing, extra or
 * early step fails the row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "closing/main_close.h"
#include "closing/save_prompt.h"
#include "fakes.h"
#include "frames/close_group.h"

namespace lumavist::closing {
// Named apart: the tests of one program share a unity batch.
namespace save_prompt_test {
namespace {

using testing::FakePrompter;
using testing::FakeView;
using Trace = std::vector<std::string>;

// These literals are compared with the view constants in the first test, so a changed bit fails
// there; using the constants here would hide it.
constexpr std::uint32_t kImage = 0x10000000, kLayers = 0x20000000, kNeedObjects = 0x4;
constexpr view::BoxAnswer Y = view::BoxAnswer::Yes, N = view::BoxAnswer::No, C = view::BoxAnswer::Cancel;

TEST(SaveNeeded, BitsAndEditionDecide) {
  EXPECT_EQ(view::kViewImageModified, kImage);
  EXPECT_EQ(view::kViewLayersModified, kLayers);
  EXPECT_EQ(view::kViewLayersNeedObjects, kNeedObjects);
  struct Row {
    std::uint32_t word;
    bool objects, microscope, needs;
    const char* key;
  };
  // The objects bit only qualifies the layer bit: kLayers with kNeedObjects counts when the view
  // has measurement objects and not otherwise, while kImage counts in either edition. So kImage,
  // kLayers and kNeedObjects together, without objects, ask about the image alone. The last row
  // sets every bit of 0x0FFFFFFF, which leaves out both modified bits.
  const Row rows[] = {
      {0, false, true, false, nullptr},
      {kImage, false, true, true, "ids_saveimage"},
      {kImage, false, false, true, "ids_saveimage"},
      {kLayers, false, true, true, "ids_savelayer"},
      {kLayers, false, false, false, nullptr},  // astronomy: layers never count
      {kLayers | kNeedObjects, false, true, false, nullptr},
      {kLayers | kNeedObjects, true, true, true, "ids_savelayer"},
      {kImage | kLayers, false, true, true, "ids_saveboth"},
      {kImage | kLayers, false, false, true, "ids_saveimage"},
      {kImage | kLayers | kNeedObjects, false, true, true, "ids_saveimage"},
      {kNeedObjects | 0x0FFFFFFB, true, true, false, nullptr},  // other bits mean nothing here
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.word << " objects " << r.objects << " microscope "
                                      << r.microscope);
    EXPECT_EQ(view::ViewNeedsSaving(r.word, r.objects, r.microscope), r.needs);
    FakeView v("v", r.word);
    v.objects = r.objects;
    const char* key = view::SaveQuestionKey(v, r.microscope);
    // Null is turned into an empty string first, since building a std::string from a null pointer
    // is undefined.
    EXPECT_EQ(key ? std::string(key) : "", r.key ? std::string(r.key) : "");
  }
  // The range runs one past 0 to 5 on both sides, so -1 and 6 show that values outside it hold no
  // image.
  for (std::int32_t kind = -1; kind <= 6; ++kind)
    EXPECT_EQ(view::KindHoldsImage(kind), kind == 0 || kind == 3 || kind == 4 || kind == 5) << kind;
}

// One row: the views (name, word, kind, whether its save works), the kept answer, the
// edition, the box answers; then the result and everything the walk did, in order.
struct SaveAllRow {
  const char* what;
  std::vector<std::tuple<const char*, std::uint32_t, std::int32_t, bool>> views;
  view::SaveAnswer answer;
  bool microscope;
  std::deque<view::BoxAnswer> boxes;
  bool result;
  Trace trace;
};

TEST(SaveAllModified, DecisionTable) {
  // The kept answers in these rows replace the boxes, so their traces have no activate or ask
  // entries. With None each view that needs saving is brought to the front and asked: the answers
  // Y, C save a, then stop at b with false, and c is never reached. Choosing not to save is a
  // normal outcome and returns true; a Cancel or a failed save returns false.
  const SaveAllRow rows[] = {
      {"Yes to All kept: all saved, no box",
       {{"a", kImage, 0, true}, {"b", kImage, 3, true}, {"c", kImage, 5, true}},
       view::SaveAnswer::YesToAll, true, {}, true, {"save a", "save b", "save c"}},
      {"Yes kept saves too", {{"a", kImage, 0, true}, {"b", kImage, 4, true}}, view::SaveAnswer::Yes, true, {}, true,
       {"save a", "save b"}},
      {"No kept: nothing saved", {{"a", kImage, 0, true}, {"b", kImage, 0, true}}, view::SaveAnswer::No, true, {}, true,
       {}},
      {"No to All kept", {{"a", kImage, 0, true}}, view::SaveAnswer::NoToAll, true, {}, true, {}},
      {"Batch Save kept counts as not saving", {{"a", kImage, 0, true}}, view::SaveAnswer::BatchSave, true, {}, true, {}},
      {"Cancel at the second leaves the third unasked",
       {{"a", kImage, 0, true}, {"b", kImage, 0, true}, {"c", kImage, 0, true}},
       view::SaveAnswer::None, true, {Y, C}, false,
       {"activate a", "ask a ids_saveimage", "save a", "activate b", "ask b ids_saveimage"}},
      {"No goes on, Yes saves",
       {{"a", kImage, 0, true}, {"b", kImage | kLayers, 0, true}},
       view::SaveAnswer::None, true, {N, Y}, true,
       {"activate a", "ask a ids_saveimage", "activate b", "ask b ids_saveboth", "save b"}},
      {"astronomy: a layer change alone is not asked about", {{"a", kLayers, 0, true}}, view::SaveAnswer::None, false, {},
       true, {}},
      {"microscope: a layer change alone is asked about", {{"a", kLayers, 0, true}}, view::SaveAnswer::None, true, {N},
       true, {"activate a", "ask a ids_savelayer"}},
      {"a failed save stops the walk",
       {{"a", kImage, 0, true}, {"b", kImage, 0, false}, {"c", kImage, 0, true}},
       view::SaveAnswer::YesToAll, true, {}, false, {"save a", "save b"}},
      {"a failed save after Yes stops too", {{"a", kImage, 0, false}, {"b", kImage, 0, true}}, view::SaveAnswer::None,
       true, {Y}, false, {"activate a", "ask a ids_saveimage", "save a"}},
      {"live and playback views are skipped", {{"live", kImage, 1, true}, {"play", kImage, 2, true}},
       view::SaveAnswer::YesToAll, true, {}, true, {}},
      {"unmodified views are skipped", {{"a", 0, 0, true}, {"b", kNeedObjects, 0, true}}, view::SaveAnswer::None, true, {},
       true, {}},
  };
  for (const SaveAllRow& row : rows) {
    SCOPED_TRACE(row.what);
    FakePrompter prompter;
    prompter.boxAnswers = row.boxes;
    std::vector<std::unique_ptr<FakeView>> owned;
    std::vector<view::PromptSaveView*> views;
    for (const auto& [name, word, kind, works] : row.views) {
      owned.push_back(std::make_unique<FakeView>(name, word, kind));
      owned.back()->saveWorks = works;
      owned.back()->trace = &prompter.trace;
      views.push_back(owned.back().get());
    }
    // Every row also carries a null entry, which the walk has to skip.
    views.push_back(nullptr);
    EXPECT_EQ(SaveAllModified(views, row.answer, row.microscope, prompter), row.result);
    EXPECT_EQ(prompter.trace, row.trace);
    // Answers left over mean that fewer questions were asked than expected; one too many is
    // reported by the prompter itself.
    EXPECT_TRUE(prompter.boxAnswers.empty());
  }
}

TEST(SaveAllModified, AFailedSaveLosesNothing) {
  FakePrompter prompter;
  FakeView a("a", kImage | kLayers), b("b", kImage);
  a.trace = b.trace = &prompter.trace;
  a.saveWorks = false;
  EXPECT_FALSE(SaveAllModified({&a, &b}, view::SaveAnswer::YesToAll, true, prompter));
  EXPECT_EQ(a.word, kImage | kLayers);  // still marked: the next close asks again
  EXPECT_EQ(b.word, kImage);
  EXPECT_EQ(b.saves, 0);
}

// A close that cannot be refused keeps what the prompts left unsaved under automatic
// names; views with nothing to save and live kinds are not touched.
TEST(KeepUnsavedViews, WritesWhatIsLeftAndCountsWhatCouldNotBeKept) {
  FakePrompter prompter;
  FakeView saved("saved", 0), a("a", kImage), live("live", kImage, 1), layersOnly("layers", kLayers),
      broken("broken", kImage);
  for (FakeView* v : {&saved, &a, &live, &layersOnly, &broken}) v->trace = &prompter.trace;
  broken.saveWorks = false;
  const std::vector<view::PromptSaveView*> views = {&saved, &a, &live, &layersOnly, &broken};
  // Numbers are handed out per write attempted, not per position: saved and live use none, so
  // layers gets 2 though it stands fourth. The failing write uses 3 and is the one counted in the
  // result.
  EXPECT_EQ(KeepUnsavedViews(views, true, "/keep"), 1u);
  EXPECT_EQ(prompter.trace, (Trace{"name a /keep 1", "name layers /keep 2", "name broken /keep 3"}));
  EXPECT_EQ(a.word, 0u);
  EXPECT_EQ(live.word, kImage);
  EXPECT_EQ(broken.word, kImage);
  // The astronomy edition does not count layer changes.
  prompter.trace.clear();
  FakeView b("b", kLayers), c("c", kImage);
  b.trace = c.trace = &prompter.trace;
  // Numbering starts again at 1 with each call, and b takes no number because its layer change
  // does not count here.
  EXPECT_EQ(KeepUnsavedViews({&b, &c}, false, "/k"), 0u);
  EXPECT_EQ(prompter.trace, (Trace{"name c /k 1"}));
}

struct PromptRow {
  const char* what;
  std::vector<std::uint32_t> words;
  std::deque<std::optional<view::SaveAnswer>> dialog;
  int batchSaves;
  bool result;
  view::SaveAnswer answer;
  Trace trace;
};

TEST(PromptSaveViews, DecisionTable) {
  // The prompt appears only when at least two views need saving. In the second row kLayers with
  // kNeedObjects does not count, as the fake has no objects, so one view is left and the answer
  // stays None for its own question. A closed dialog, given as nullopt, becomes Cancel. Batch Save
  // is judged by what is left afterwards: three views with two modified and a limit of 2 give
  // true, two modified and a limit of 1 give false.
  const PromptRow rows[] = {
      {"no view needs saving", {0, 0}, {}, 0, true, view::SaveAnswer::None, {}},
      {"one view: no prompt, each view asks itself", {kImage, 0, kLayers | kNeedObjects}, {}, 0, true,
       view::SaveAnswer::None, {}},
      {"Cancel", {kImage, kImage}, {view::SaveAnswer::Cancel}, 0, false, view::SaveAnswer::Cancel, {"prompt"}},
      {"Esc or the close box", {kImage, kImage}, {std::nullopt}, 0, false, view::SaveAnswer::Cancel, {"prompt"}},
      {"Yes", {kImage, kLayers}, {view::SaveAnswer::Yes}, 0, true, view::SaveAnswer::Yes, {"prompt"}},
      {"No", {kImage, kImage}, {view::SaveAnswer::No}, 0, true, view::SaveAnswer::No, {"prompt"}},
      {"Yes to All", {kImage, kImage, kImage}, {view::SaveAnswer::YesToAll}, 0, true, view::SaveAnswer::YesToAll, {"prompt"}},
      {"No to All", {kImage, kImage}, {view::SaveAnswer::NoToAll}, 0, true, view::SaveAnswer::NoToAll, {"prompt"}},
      {"Batch Save completed", {kImage, 0, kImage}, {view::SaveAnswer::BatchSave}, 2, true, view::SaveAnswer::BatchSave,
       {"prompt", "batch", "save 0", "save 2"}},
      {"Batch Save stopped early", {kImage, kImage}, {view::SaveAnswer::BatchSave}, 1, false, view::SaveAnswer::BatchSave,
       {"prompt", "batch", "save 0"}},
      {"Batch Save cancelled", {kImage, kImage}, {view::SaveAnswer::BatchSave}, 0, false, view::SaveAnswer::BatchSave,
       {"prompt", "batch"}},
  };
  for (const PromptRow& row : rows) {
    SCOPED_TRACE(row.what);
    FakePrompter prompter;
    prompter.dialogAnswers = row.dialog;
    prompter.batchSaves = row.batchSaves;
    std::vector<std::unique_ptr<FakeView>> owned;
    // Starts with a null entry to be skipped; the names count only the real views, so the first is
    // 0.
    std::vector<view::PromptSaveView*> views{nullptr};
    for (std::uint32_t w : row.words) {
      owned.push_back(std::make_unique<FakeView>(std::to_string(owned.size()), w));
      owned.back()->trace = &prompter.trace;
      views.push_back(owned.back().get());
    }
    // Begins with a value that no None row expects, so an answer left unwritten would fail there.
    view::SaveAnswer answer = view::SaveAnswer::NoToAll;
    EXPECT_EQ(PromptSaveViews(views, answer, true, prompter), row.result);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(prompter.trace, row.trace);
  }
  // Pins the numbers behind the answers, so inserting or reordering an enumerator fails here.
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::None), 0);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::Yes), 1);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::No), 2);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::Cancel), 3);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::YesToAll), 4);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::NoToAll), 5);
  EXPECT_EQ(static_cast<int>(view::SaveAnswer::BatchSave), 6);
}

// The prompt lists by name the views it asks about, and only those.
TEST(PromptSaveViews, ThePromptNamesTheViewsThatNeedSaving) {
  FakePrompter prompter;
  prompter.dialogAnswers = {view::SaveAnswer::Cancel};
  // Two of the three need saving, which is what makes the prompt appear; b is unmodified and must
  // be missing from the names.
  FakeView a("0003", kImage), b("kept.tif", 0), c("cells.png", kLayers);
  for (FakeView* v : {&a, &b, &c}) v->trace = &prompter.trace;
  view::SaveAnswer answer = view::SaveAnswer::None;
  EXPECT_FALSE(PromptSaveViews({&a, nullptr, &b, &c}, answer, true, prompter));
  EXPECT_EQ(prompter.promptNames, (std::vector<std::string>{"0003", "cells.png"}));
}

// Closing many windows: the group rule with the one prompt, and each window's own close
// check reading the kept answer (it asks for itself only when there is none).
class GroupHost final : public frames::CloseGroupHost {
 public:
  GroupHost(std::vector<FakeView*> views, FakePrompter& prompter) : open_(std::move(views)), prompter_(prompter) {}
  // Returns a fresh list, so a caller walking it is not disturbed when Close erases from open_.
  std::vector<Child> Children() const override { return {open_.begin(), open_.end()}; }
  std::vector<Child> TemporaryChildren() const override { return Children(); }
  bool NeedsSaving(Child c) const override { return view::ViewNeedsSaving(*View(c), true); }
  bool Close(Child c) override {
    FakeView* v = View(c);
    // Uses the answer the last prompt left: None makes this window ask for itself. Refusing
    // returns before the erase, so the window stays in OpenNames with its changes.
    if (!view::SaveModifiedView(*v, answer, true, prompter_)) return false;  // the window refuses
    prompter_.trace.push_back("closed " + v->name);
    open_.erase(std::find(open_.begin(), open_.end(), v));
    return true;
  }
  frames::SavePromptResult PromptSaveViews(const std::vector<Child>& children) override {
    std::vector<view::PromptSaveView*> views;
    for (Child c : children) views.push_back(View(c));
    // The qualification is needed, since the member of the same name hides the free function. The
    // call writes the answer member, which Close reads later, and the returned pair gives the
    // group rule the same value.
    const bool goOn = closing::PromptSaveViews(views, answer, true, prompter_);
    return {goOn, answer};
  }
  // Without this reset, an answer meant for one window, such as Yes or No, would also decide the
  // next.
  void ResetAnswer() override { answer = view::SaveAnswer::None; }

  std::vector<std::string> OpenNames() const {
    std::vector<std::string> out;
    for (FakeView* v : open_) out.push_back(v->name);
    return out;
  }
  view::SaveAnswer answer = view::SaveAnswer::None;

 private:
  // The children come from open_, which holds non-const pointers, so casting const away yields
  // views that may be changed.
  static FakeView* View(Child c) { return const_cast<FakeView*>(static_cast<const FakeView*>(c)); }
  std::vector<FakeView*> open_;
  FakePrompter& prompter_;
};

struct GroupRow {
  const char* what;
  std::vector<std::pair<const char*, std::uint32_t>> views;
  int keep;  // index of the window kept, -1 none
  std::deque<std::optional<view::SaveAnswer>> dialog;
  std::deque<view::BoxAnswer> boxes;
  const char* failingSave;
  Trace trace;
  std::vector<std::string> open;
};

TEST(GroupClosing, SavePromptProtocol) {
  // The prompt comes only while two or more windows need saving. In the third row No closes a and
  // is then forgotten, the second No closes b, and c, now alone, asks with its own box. Unmodified
  // windows go last, so a Cancel, in the prompt or in a box, keeps them too. A failed save under
  // Yes to All holds back its own window, and the other modified ones still close.
  const GroupRow rows[] = {
      {"three unmodified: no prompt", {{"a", 0}, {"b", 0}, {"c", 0}}, -1, {}, {}, nullptr,
       {"closed a", "closed b", "closed c"}, {}},
      {"Yes to All saves and closes both", {{"a", kImage}, {"b", kImage}}, -1, {view::SaveAnswer::YesToAll}, {}, nullptr,
       {"prompt", "save a", "closed a", "save b", "closed b"}, {}},
      {"No closes one and asks again; the last asks by itself",
       {{"a", kImage}, {"b", kImage}, {"c", kImage}}, -1, {view::SaveAnswer::No, view::SaveAnswer::No}, {N}, nullptr,
       {"prompt", "closed a", "prompt", "closed b", "activate c", "ask c ids_saveimage", "closed c"}, {}},
      {"Yes saves the first only", {{"a", kImage}, {"b", kImage}}, -1, {view::SaveAnswer::Yes}, {C}, nullptr,
       {"prompt", "save a", "closed a", "activate b", "ask b ids_saveimage"}, {"b"}},
      {"Cancel keeps every window, the unmodified one too",
       {{"a", kImage}, {"b", 0}, {"c", kImage}}, -1, {view::SaveAnswer::Cancel}, {}, nullptr,
       {"prompt"}, {"a", "b", "c"}},
      {"the unmodified window goes after the answered ones",
       {{"a", kImage}, {"b", 0}, {"c", kImage}}, -1, {view::SaveAnswer::NoToAll}, {}, nullptr,
       {"prompt", "closed a", "closed c", "closed b"}, {}},
      {"Cancel in the one window's own question keeps the unmodified one",
       {{"a", 0}, {"b", kImage}}, -1, {}, {C}, nullptr,
       {"activate b", "ask b ids_saveimage"}, {"a", "b"}},
      {"Close All But This keeps the chosen window even when modified",
       {{"a", kImage}, {"b", kImage}, {"c", 0}}, 1, {}, {Y}, nullptr,
       {"activate a", "ask a ids_saveimage", "save a", "closed a", "closed c"}, {"b"}},
      {"a failed save keeps that window; the others go on",
       {{"a", kImage}, {"b", kImage}, {"c", kImage}}, -1, {view::SaveAnswer::YesToAll}, {}, "b",
       {"prompt", "save a", "closed a", "save b", "save c", "closed c"}, {"b"}},
      {"No to All closes all without saving", {{"a", kImage}, {"b", kLayers}}, -1, {view::SaveAnswer::NoToAll}, {},
       nullptr, {"prompt", "closed a", "closed b"}, {}},
      {"an incomplete batch save keeps the unsaved windows", {{"a", kImage}, {"b", kImage}, {"c", kImage}}, -1,
       {view::SaveAnswer::BatchSave}, {}, nullptr, {"prompt", "batch", "save a", "closed a"}, {"b", "c"}},
  };
  for (const GroupRow& row : rows) {
    SCOPED_TRACE(row.what);
    FakePrompter prompter;
    prompter.dialogAnswers = row.dialog;
    prompter.boxAnswers = row.boxes;
    // Matters only for the Batch Save row: of three modified windows a is saved and closed, while
    // b and c stay.
    prompter.batchSaves = 1;
    std::vector<std::unique_ptr<FakeView>> owned;
    std::vector<FakeView*> views;
    for (const auto& [name, word] : row.views) {
      owned.push_back(std::make_unique<FakeView>(name, word));
      owned.back()->trace = &prompter.trace;
      owned.back()->saveWorks = !(row.failingSave && std::string(row.failingSave) == name);
      views.push_back(owned.back().get());
    }
    GroupHost host(views, prompter);
    // A null pointer means that no window is spared.
    frames::CloseAllChildren(host, row.keep >= 0 ? views[static_cast<std::size_t>(row.keep)] : nullptr);
    EXPECT_EQ(prompter.trace, row.trace);
    EXPECT_EQ(host.OpenNames(), row.open);
    EXPECT_EQ(host.answer, view::SaveAnswer::None);  // always left at "ask"
    // Both queues must be used up, so a prompt or box that never came also fails the row.
    EXPECT_TRUE(prompter.dialogAnswers.empty());
    EXPECT_TRUE(prompter.boxAnswers.empty());
  }
}

// Closing the main window over the group rule: a save that fails keeps its window and
// its changes, and the program does not end.
class FrameHost final : public MainCloseHost {
 public:
  explicit FrameHost(GroupHost& group) : group_(group) {}
  // These fixed answers get past each earlier question, so only an unsaved view can stop the
  // close.
  bool TimeLapseRunning() const override { return false; }
  std::size_t QueuedSaves() const override { return 0; }
  bool AskYesNo(const char*) override { return true; }
  bool ConfirmPendingDownloads() override { return true; }
  void CloseAllChildren() override { frames::CloseAllChildren(group_); }
  bool AnyViewNeedsSaving() const override {
    // Asks the group again after the closing pass, so windows already closed no longer count and
    // one whose save failed does.
    const auto open = group_.Children();
    return std::any_of(open.begin(), open.end(), [&](auto c) { return group_.NeedsSaving(c); });
  }
  void DestroyModelessDialogs() override { destroyed = true; }
  bool destroyed = false;

 private:
  GroupHost& group_;
};

TEST(GroupClosing, AFailedSaveDuringShutdownCancelsItAndLosesNothing) {
  FakePrompter prompter;
  prompter.dialogAnswers = {view::SaveAnswer::YesToAll};
  FakeView a("a", kImage), b("b", kImage | kLayers), c("c", 0);
  for (FakeView* v : {&a, &b, &c}) v->trace = &prompter.trace;
  b.saveWorks = false;
  GroupHost group({&a, &b, &c}, prompter);
  FrameHost frame(group);
  // Yes to All saves and closes a, then the save of b fails. Since b still needs saving, the
  // unmodified c stays open as well and the dialogs are not destroyed.
  EXPECT_FALSE(MayCloseMainFrame(frame));
  EXPECT_FALSE(frame.destroyed);
  EXPECT_EQ(group.OpenNames(), (std::vector<std::string>{"b", "c"})) << "nothing else goes while b is unsaved";
  EXPECT_EQ(b.word, kImage | kLayers);
  EXPECT_EQ(a.saves, 1);

  // Closing again once the save works ends the run with nothing lost.
  b.saveWorks = true;
  prompter.trace.clear();
  // Only b is modified now, so a box replaces the prompt; the earlier Yes to All must have been
  // reset, or b would be saved without being asked.
  prompter.boxAnswers = {Y};
  EXPECT_TRUE(MayCloseMainFrame(frame));
  EXPECT_EQ(prompter.trace, (Trace{"activate b", "ask b ids_saveboth", "save b", "closed b", "closed c"}));
  EXPECT_EQ(b.saves, 1);
  EXPECT_TRUE(frame.destroyed);
}

}  // namespace
}  // namespace save_prompt_test
}  // namespace lumavist::closing
