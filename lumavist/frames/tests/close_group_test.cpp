// Closing many windows at once over a fake set of windows and a scripted save prompt.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "frames/close_group.h"
#include "frames/ser_stepping.h"
#include "image/ser_file.h"

namespace lumavist::frames {
namespace {

struct FakeWindow {
  std::string name;
  bool modified = false;
  bool temporary = false;
  bool open = true;
  bool refuses = false;  // its own question answered Cancel
};

// Windows that close when asked; a modified one saves itself when the kept answer is
// Yes or Yes to All, as a window's own close check does.
class FakeHost final : public CloseGroupHost {
 public:
  explicit FakeHost(std::vector<FakeWindow> windows) : windows_(std::move(windows)) {}
  std::vector<Child> Children() const override {
    std::vector<Child> out;
    for (const FakeWindow& w : windows_)
      if (w.open) out.push_back(&w);
    return out;
  }
  std::vector<Child> TemporaryChildren() const override {
    std::vector<Child> out;
    for (const FakeWindow& w : windows_)
      if (w.open && w.temporary) out.push_back(&w);
    return out;
  }
  bool NeedsSaving(Child c) const override { return Window(c).modified; }
  bool Close(Child c) override {
    FakeWindow& w = Window(c);
    if (w.modified && answer_ == SaveAnswer::None && w.refuses) return false;
    if (w.modified && (answer_ == SaveAnswer::Yes || answer_ == SaveAnswer::YesToAll)) saved.push_back(w.name);
    w.open = false;
    closed.push_back(w.name);
    return true;
  }
  SavePromptResult PromptSaveViews(const std::vector<Child>& children) override {
    if (children.size() <= 1) {
      answer_ = SaveAnswer::None;
      return {true, SaveAnswer::None};
    }
    prompts.push_back(children.size());
    SavePromptResult r = script.empty() ? SavePromptResult{true, SaveAnswer::Cancel} : script.front();
    if (!script.empty()) script.pop_front();
    answer_ = r.answer;
    if (r.answer == SaveAnswer::BatchSave) {
      // The batch save managed the first listed window only.
      Window(children.front()).modified = false;
    }
    return r;
  }
  void ResetAnswer() override {
    answer_ = SaveAnswer::None;
    ++resets;
  }

  FakeWindow& Window(Child c) const { return const_cast<FakeWindow&>(*static_cast<const FakeWindow*>(c)); }
  const FakeWindow& At(std::size_t i) const { return windows_[i]; }

  std::deque<SavePromptResult> script;
  std::vector<std::size_t> prompts;
  std::vector<std::string> closed, saved;
  int resets = 0;

 private:
  std::vector<FakeWindow> windows_;
  SaveAnswer answer_ = SaveAnswer::None;
};

using V = std::vector<std::string>;

TEST(CloseAll, UnmodifiedWindowsCloseWithoutAPrompt) {
  FakeHost host({{"a"}, {"b"}, {"c"}});
  CloseAllChildren(host);
  EXPECT_EQ(host.closed, (V{"a", "b", "c"}));
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_EQ(host.resets, 1);
}

// Nothing closes before the user has answered: the window without changes (the live
// window, say) goes only after the modified ones, and stays when the user cancels.
TEST(CloseAll, AnswersOfTheGroupPrompt) {
  struct Case {
    const char* name;
    std::deque<SavePromptResult> script;
    V closed;
    V saved;
    std::vector<std::size_t> prompts;
  } cases[] = {
      {"yes to all saves and closes both", {{true, SaveAnswer::YesToAll}}, {"m1", "m2", "plain"}, {"m1", "m2"}, {2}},
      {"no to all closes both unsaved", {{true, SaveAnswer::NoToAll}}, {"m1", "m2", "plain"}, {}, {2}},
      {"cancel keeps every window", {{true, SaveAnswer::Cancel}}, {}, {}, {2}},
      {"cancel returned as a stop keeps every window", {{false, SaveAnswer::Cancel}}, {}, {}, {2}},
      // Yes for one image closes that one; the last asks by itself (no group prompt).
      {"yes for one, then the rest asks again", {{true, SaveAnswer::Yes}}, {"m1", "m2", "plain"}, {"m1"}, {2}},
      // A batch save that stopped early: what it saved closes, the rest stays.
      {"unfinished batch save", {{false, SaveAnswer::BatchSave}}, {"m1"}, {}, {2}},
  };
  for (const Case& c : cases) {
    FakeHost host({{"plain"}, {"m1", true}, {"m2", true}});
    host.script = c.script;
    CloseAllChildren(host);
    EXPECT_EQ(host.closed, c.closed) << c.name;
    EXPECT_EQ(host.saved, c.saved) << c.name;
    EXPECT_EQ(host.prompts, c.prompts) << c.name;
    EXPECT_EQ(host.resets, 1) << c.name;
  }
}

// One modified window asks by itself; Cancel there keeps the others open too.
TEST(CloseAll, CancelInTheWindowsOwnQuestionKeepsTheOthers) {
  FakeHost host({{"live"}, {"capture", true, true, true, true}, {"plain"}});
  CloseAllChildren(host);
  EXPECT_TRUE(host.closed.empty());
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(host.At(0).open);
}

TEST(CloseAll, NoForOneAsksAgainForTheRest) {
  FakeHost host({{"m1", true}, {"m2", true}, {"m3", true}});
  host.script = {{true, SaveAnswer::No}, {true, SaveAnswer::No}};
  CloseAllChildren(host);
  EXPECT_EQ(host.prompts, (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(host.closed, (V{"m1", "m2", "m3"}));
  EXPECT_TRUE(host.saved.empty());
}

TEST(CloseAll, ButThisLeavesTheChosenWindowEvenWhenModified) {
  FakeHost host({{"a"}, {"chosen", true}, {"c"}});
  CloseAllChildren(host, &host.At(1));
  EXPECT_EQ(host.closed, (V{"a", "c"}));
  EXPECT_TRUE(host.At(1).open);
}

TEST(CloseTemporary, OnlyTemporaryImagesClose) {
  FakeHost host({{"file"}, {"temp1", false, true}, {"named"}, {"temp2", true, true}, {"temp3", true, true}});
  host.script = {{true, SaveAnswer::NoToAll}};
  CloseTemporaryImages(host);
  EXPECT_EQ(host.closed, (V{"temp2", "temp3", "temp1"}));
  EXPECT_EQ(host.prompts, (std::vector<std::size_t>{2}));
  EXPECT_TRUE(host.At(0).open);
  EXPECT_TRUE(host.At(2).open);
  EXPECT_EQ(host.resets, 1);

  FakeHost none({{"file"}});
  CloseTemporaryImages(none);
  EXPECT_TRUE(none.closed.empty());
  EXPECT_EQ(none.resets, 1);
}

TEST(SerStepping, SeekPositionsEnableRulesAndText) {
  EXPECT_EQ(SerModeForSeekPosition(0), image::kSerFirst);
  EXPECT_EQ(SerModeForSeekPosition(-3), image::kSerFirst);
  EXPECT_EQ(SerModeForSeekPosition(1), ~0);  // frame 0
  EXPECT_EQ(SerModeForSeekPosition(5), ~4);  // frame 4
  struct Case {
    std::int32_t index, count;
    bool next, previous;
  } cases[] = {{0, 0, false, false}, {0, 1, false, false}, {0, 3, true, false}, {1, 3, true, true}, {2, 3, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CanStepNext(c.index, c.count), c.next) << c.index << "/" << c.count;
    EXPECT_EQ(CanStepPrevious(c.index, c.count), c.previous) << c.index << "/" << c.count;
  }
  EXPECT_EQ(SerPositionText(0, 12), "1/12");
  EXPECT_EQ(SerPositionText(11, 12), "12/12");
  EXPECT_EQ(kCmdNextFrame, 31446);
  EXPECT_EQ(kCmdPreviousFrame, 31448);
}

}  // namespace
}  // namespace lumavist::frames
