// The batch save as a table over fake views: which views are written in place, which get
// automatic names and with which numbers, when the dialog is asked, and what the result
// reports.
#include "closing/batch_save.h"

#include <gtest/gtest.h>

#include <memory>

#include "closing/save_prompt.h"
#include "fakes.h"

namespace lumavist::closing {
namespace {

using testing::FakePrompter;
using testing::FakeView;
using Trace = std::vector<std::string>;

// Modification words for the fake views. The rows below expect kImage to count in both editions
// and kLayers in the microscope edition only.
constexpr std::uint32_t kImage = 0x10000000, kLayers = 0x20000000;

// Gives a fixed answer and records that it was asked; an empty choice plays the user's cancel.
// Progress is inherited, so these runs are not stopped and leave no progress entries in the trace.
class ScriptedBatchDialog final : public BatchSaveDialog {
 public:
  explicit ScriptedBatchDialog(std::optional<BatchSaveChoice> choice, Trace& trace)
      : choice_(std::move(choice)), trace_(trace) {}
  std::optional<BatchSaveChoice> Run(std::size_t) override {
    trace_.push_back("dialog");
    return choice_;
  }

 private:
  std::optional<BatchSaveChoice> choice_;
  Trace& trace_;
};

// One fake view of a table row. In the rows, kinds 0, 3 and 5 are expected to be saved as images,
// while 1 and 2 are passed over.
struct ViewSpec {
  const char* name;
  std::uint32_t word;
  std::int32_t kind;
  bool hasFile;
  std::uint32_t untitled;
  bool saveWorks;
};

// Runs each row through the real batch save and compares the order of dialog, saves and names as
// well as the result. CanBatchSave is checked before and after, which ties the enable rule to the
// outcome.
TEST(BatchSave, WhoIsSavedHowAndTheResult) {
  const BatchSaveChoice seq5{"/out", true, 5};
  // The start of 5 must have no effect with the sequence off: the row using this choice expects
  // the views' own numbers 7 and 2.
  const BatchSaveChoice ownNumbers{"/out", false, 5};
  struct Row {
    const char* what;
    std::vector<ViewSpec> views;
    bool microscope;
    std::optional<BatchSaveChoice> choice;
    bool result;
    Trace trace;
  };
  const Row rows[] = {
      {"no views", {}, true, seq5, true, {}},
      {"nothing modified: no dialog", {{"a", 0, 0, false, 1, true}, {"b", 0, 0, true, 0, true}}, true, seq5, true, {}},
      {"every modified view has a file: saved in place without a dialog",
       {{"a", kImage, 0, true, 0, true}, {"b", kImage, 3, true, 0, true}, {"c", kImage, 0, true, 0, true}},
       true,
       std::nullopt,
       true,
       {"save a", "save b", "save c"}},
      {"one without a file, sequence from 5: it gets 5, the other is saved in place",
       {{"a", kImage, 0, false, 7, true}, {"b", kImage, 0, true, 0, true}},
       true,
       seq5,
       true,
       {"dialog", "name a /out 5", "save b"}},
      {"sequence numbers go up per named view only",
       {{"a", kImage, 0, false, 1, true}, {"b", kImage, 0, true, 0, true}, {"c", kImage, 0, false, 2, true},
        {"d", kImage, 0, false, 3, true}},
       true,
       seq5,
       true,
       {"dialog", "name a /out 5", "save b", "name c /out 6", "name d /out 7"}},
      {"without the sequence each view keeps its own number",
       {{"a", kImage, 0, false, 7, true}, {"b", kImage, 0, false, 2, true}},
       true,
       ownNumbers,
       true,
       {"dialog", "name a /out 7", "name b /out 2"}},
      {"cancelled dialog saves nothing, not even views with files",
       {{"a", kImage, 0, true, 0, true}, {"b", kImage, 0, false, 1, true}},
       true,
       std::nullopt,
       false,
       {"dialog"}},
      {"a failed save leaves the result false but the others are saved",
       {{"a", kImage, 0, false, 1, false}, {"b", kImage, 0, false, 2, true}},
       true,
       seq5,
       false,
       {"dialog", "name a /out 5", "name b /out 6"}},
      {"a failed save in place leaves the result false",
       {{"a", kImage, 0, true, 0, false}, {"b", kImage, 0, true, 0, true}},
       true,
       std::nullopt,
       false,
       {"save a", "save b"}},
      {"live kinds and views without changes are left alone",
       {{"live", kImage, 1, false, 1, true}, {"play", kImage, 2, false, 2, true}, {"a", kImage, 5, false, 3, true}},
       true,
       seq5,
       true,
       {"dialog", "name a /out 5"}},
      {"astronomy: a layer change alone is not modified", {{"a", kLayers, 0, false, 1, true}}, false, seq5, true, {}},
      {"microscope: a layer change alone is modified",
       {{"a", kLayers, 0, false, 1, true}},
       true,
       seq5,
       true,
       {"dialog", "name a /out 5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Trace trace;
    // Owns the fakes, while `views` holds plain pointers to them. Each fake has its own
    // allocation, so growing the vector does not move it.
    std::vector<std::unique_ptr<FakeView>> owned;
    std::vector<view::PromptSaveView*> views;
    for (const ViewSpec& s : row.views) {
      owned.push_back(std::make_unique<FakeView>(s.name, s.word, s.kind));
      owned.back()->hasFile = s.hasFile;
      owned.back()->untitled = s.untitled;
      owned.back()->saveWorks = s.saveWorks;
      // Views and dialog write to one trace, so the comparison covers the order between them too.
      owned.back()->trace = &trace;
      views.push_back(owned.back().get());
    }
    ScriptedBatchDialog dialog(row.choice, trace);
    // A row expects a trace exactly when something needs saving at the start; even the cancelled
    // row has its "dialog" entry.
    EXPECT_EQ(CanBatchSave(views, row.microscope), !row.trace.empty());
    EXPECT_EQ(BatchSaveViews(views, row.microscope, dialog), row.result);
    EXPECT_EQ(trace, row.trace);
    // After the run a false result must mean that something is still modified, and a true one that
    // nothing is.
    EXPECT_EQ(CanBatchSave(views, row.microscope), !row.result);
  }
}

// Each file is announced to the progress before it is written; stopping there writes no
// further file, the rest stays modified and the run reports failure.
TEST(BatchSave, ProgressStepsAndAStopLeaveTheRestUnsaved) {
  // Records each progress call and refuses at one chosen count. Its choice starts the sequence at
  // 1, so the only view without a file is named with 1.
  class ProgressDialog final : public BatchSaveDialog {
   public:
    ProgressDialog(Trace& trace, std::size_t stopAt) : trace_(trace), stopAt_(stopAt) {}
    std::optional<BatchSaveChoice> Run(std::size_t) override {
      trace_.push_back("dialog");
      return BatchSaveChoice{"/out", true, 1};
    }
    bool Progress(std::size_t done, std::size_t total) override {
      trace_.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
      // Only the exact count stops the run, so the closing 3/3 report after a stop at 1 gets true
      // again.
      return done != stopAt_;
    }

   private:
    Trace& trace_;
    std::size_t stopAt_;
  };
  // A stop value of 99 is out of reach with three views, so that run completes. Stopping at 1
  // comes after `a` was written and leaves two views; stopping at 0 comes after the dialog but
  // before the first save and leaves three.
  const struct {
    std::size_t stopAt;
    bool result;
    std::size_t unsaved;
    Trace trace;
  } rows[] = {
      {99, true, 0,
       {"dialog", "progress 0/3", "save a", "progress 1/3", "name b /out 1", "progress 2/3", "save c", "progress 3/3"}},
      {1, false, 2, {"dialog", "progress 0/3", "save a", "progress 1/3", "progress 3/3"}},
      {0, false, 3, {"dialog", "progress 0/3", "progress 3/3"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stopAt);
    Trace trace;
    FakeView a("a", kImage), b("b", kImage), c("c", kImage);
    a.trace = b.trace = c.trace = &trace;
    // `b` stays without a file, which is what makes the dialog run and puts a named save between
    // two saves in place.
    a.hasFile = c.hasFile = true;
    ProgressDialog dialog(trace, row.stopAt);
    const std::vector<view::PromptSaveView*> views = {&a, &b, &c};
    EXPECT_EQ(row.result, BatchSaveViews(views, true, dialog));
    EXPECT_EQ(row.trace, trace);
    // What was not written still needs saving.
    EXPECT_EQ(row.unsaved, ViewsToBatchSave(views, true).size());
  }
}

// Null entries are dropped before the counting, so the one pending view with its own file is the
// whole list and no dialog is needed. Had it been asked, the empty choice would have ended the run
// with nothing saved.
TEST(BatchSave, NullEntriesAreSkipped) {
  Trace trace;
  FakeView a("a", kImage);
  a.trace = &trace;
  a.hasFile = true;
  ScriptedBatchDialog dialog(std::nullopt, trace);
  EXPECT_TRUE(BatchSaveViews({nullptr, &a, nullptr}, true, dialog));
  EXPECT_EQ(trace, (Trace{"save a"}));
}

// The prompt's Batch Save answer runs the batch save; its dialog cancelled over an image
// without a file stops the closing.
TEST(BatchSave, FromThePromptACancelledDialogStops) {
  // A prompter that picks Batch Save at once and passes the views on to the real function.
  // PromptSaveViews does not use AskAboutView, so its answer plays no part here.
  struct Prompter final : SavePrompter {
    view::BoxAnswer AskAboutView(view::PromptSaveView&, const char*) override { return view::BoxAnswer::Cancel; }
    std::optional<view::SaveAnswer> RunPromptSaveDialog(const std::vector<view::PromptSaveView*>&) override {
      return view::SaveAnswer::BatchSave;
    }
    void BatchSaveViews(const std::vector<view::PromptSaveView*>& views) override {
      ScriptedBatchDialog dialog(choice, *trace);
      // The qualifier is needed because the member of the same name hides the free function. The
      // result can be dropped, since PromptSaveViews checks the views again itself.
      closing::BatchSaveViews(views, true, dialog);
    }
    std::optional<BatchSaveChoice> choice;
    Trace* trace = nullptr;
  };
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "OK");
    Trace trace;
    // Two modified views are the least that bring up the prompt; with one, PromptSaveViews would
    // return true without asking.
    FakeView a("a", kImage), b("b", kImage);
    a.trace = b.trace = &trace;
    b.hasFile = true;
    Prompter prompter;
    prompter.trace = &trace;
    // Left empty in the cancelled case, which the scripted dialog returns as a cancel.
    if (!cancelled) prompter.choice = BatchSaveChoice{"/out", false, 1};
    view::SaveAnswer answer = view::SaveAnswer::None;
    EXPECT_EQ(PromptSaveViews({&a, &b}, answer, true, prompter), !cancelled);
    // The answer stays BatchSave even when its dialog was cancelled; only the return value tells
    // the caller to stop.
    EXPECT_EQ(answer, view::SaveAnswer::BatchSave);
    // With the sequence off, `a` is named with its untitled number, which this test leaves unset
    // and expects to be 0, and not with the start of 1. The cancelled run ends at the dialog, so
    // `b` is not written although it has a file.
    EXPECT_EQ(trace, cancelled ? Trace({"dialog"}) : Trace({"dialog", "name a /out 0", "save b"}));
  }
}

}  // namespace
}  // namespace lumavist::closing
