/*
 * Checks when a modified view may close, which question is put first and whether a save runs.
 * SaveModifiedView gets a FileView that reports the flags of a ViewFile, and a ScriptedPrompt that
 * stands in for the user. The table walks through whole decisions, and a second test covers the
 * measurement rule on its own with raw state words.
 */
#include "viewstate/prompt_save_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lumavist::view {
namespace {

using PromptAnswer = BoxAnswer;
using viewfile::ViewFile;

// Gives the same answer to each question and records the keys, so a test sees both what was asked
// and that nothing was asked.
class ScriptedPrompt final : public ViewQuestion {
 public:
  explicit ScriptedPrompt(PromptAnswer answer) : answer_(answer) {}
  PromptAnswer AskAboutView(PromptSaveView&, const char* key) override {
    asked.push_back(key);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  PromptAnswer answer_;
};

// A view over a file's flags, the way an image window reports them.
class FileView final : public PromptSaveView {
 public:
  // The file is held by reference, so it must outlive the view; flags are read afresh on each
  // call.
  FileView(const ViewFile& file, bool imageLike, std::function<bool()> save)
      : file_(file), imageLike_(imageLike), save_(std::move(save)) {}
  std::int32_t HeldKind() const override { return imageLike_ ? 0 : 1; }
  // The word comes from the production StateWordOf, so the table exercises the flag packing
  // together with the decision.
  std::uint32_t StateWord() const override { return StateWordOf(file_, imageLike_); }
  bool HasMeasurementObjects() const override { return file_.layerCount > 0; }
  void ActivateFrame() override {}
  bool Save() override { return save_(); }
  bool HasOwnFile() const override { return file_.hasFile; }
  std::uint32_t UntitledNumber() const override { return file_.untitledNumber; }
  bool SaveAutoNamed(const wxString&, std::uint32_t) override { return false; }
  wxString DisplayName() const override { return viewfile::TitleName(file_); }

 private:
  const ViewFile& file_;
  bool imageLike_;
  std::function<bool()> save_;
};

struct Case {
  const char* name;
  bool imageLike, microscope, imageModified, measurementsModified, openedFromFile;
  std::uint32_t layers;
  // 0 leaves the choice to the prompt, 1 and 4 save without asking, and 2, 5 and 6 close without
  // saving.
  std::int32_t stored;
  // Rows that expect no question carry Cancel, so in those that should close, an unwanted question
  // would also show up as a view that stays open.
  PromptAnswer answer;
  bool saveSucceeds;
  // Expected:
  const char* question;  // "" when no question is asked
  // True once Save was called, even if it then failed; a failed save shows in closes instead.
  bool saved;
  bool closes;
};

// Measurement changes count without layers in an untitled file, as in "both", but a file opened
// from disk needs a layer: with 0 layers it closes silently, with 2 it asks ids_savelayer.
TEST(PromptSaveViewTest, FileDecisionTree) {
  const Case cases[] = {
      {"live window", false, true, true, true, false, 1, 0, PromptAnswer::Cancel, true, "", false, true},
      {"unchanged", true, true, false, false, true, 0, 0, PromptAnswer::Cancel, true, "", false, true},
      {"astronomy ignores measurements", true, false, false, true, false, 1, 0, PromptAnswer::Cancel, true, "", false,
       true},
      {"opened file without layers", true, true, false, true, true, 0, 0, PromptAnswer::Cancel, true, "", false, true},
      {"image: No closes", true, true, true, false, true, 0, 0, PromptAnswer::No, true, "ids_saveimage", false, true},
      {"image: Cancel stays", true, true, true, false, true, 0, 0, PromptAnswer::Cancel, true, "ids_saveimage", false,
       false},
      {"image: Yes saves", true, true, true, false, true, 0, 0, PromptAnswer::Yes, true, "ids_saveimage", true, true},
      {"image: failed save stays", true, true, true, false, true, 0, 0, PromptAnswer::Yes, false, "ids_saveimage", true,
       false},
      {"both", true, true, true, true, false, 0, 0, PromptAnswer::No, true, "ids_saveboth", false, true},
      {"layers", true, true, false, true, true, 2, 0, PromptAnswer::Yes, true, "ids_savelayer", true, true},
      {"stored Yes", true, true, true, false, true, 0, 1, PromptAnswer::Cancel, true, "", true, true},
      {"stored Yes to All, save fails", true, true, true, false, true, 0, 4, PromptAnswer::Cancel, false, "", true,
       false},
      {"stored No", true, true, true, true, false, 0, 2, PromptAnswer::Cancel, true, "", false, true},
      {"stored No to All", true, true, true, false, true, 0, 5, PromptAnswer::Cancel, true, "", false, true},
      {"stored Batch Save", true, true, true, false, true, 0, 6, PromptAnswer::Cancel, true, "", false, true},
  };
  for (const Case& c : cases) {
    ViewFile file;
    file.imageModified = c.imageModified;
    file.measurementsModified = c.measurementsModified;
    file.openedFromFile = c.openedFromFile;
    file.layerCount = c.layers;
    ScriptedPrompt prompt(c.answer);
    bool saved = false;
    // The callback captures locals of this pass by reference, which works because the view ends
    // with the same pass.
    FileView view(file, c.imageLike, [&] {
      saved = true;
      return c.saveSucceeds;
    });
    const bool closes = SaveModifiedView(view, static_cast<SaveAnswer>(c.stored), c.microscope, prompt);
    EXPECT_EQ(closes, c.closes) << c.name;
    EXPECT_EQ(saved, c.saved) << c.name;
    // An empty question string means no prompt is expected. The else pairs with this if because
    // the gtest macros guard against a dangling else.
    if (*c.question) EXPECT_EQ(prompt.asked, std::vector<std::string>{c.question}) << c.name;
    else EXPECT_TRUE(prompt.asked.empty()) << c.name;
  }
}


TEST(PromptSaveViewTest, MeasurementsModifiedRule) {
  struct Row {
    std::uint32_t word;
    bool layers, microscope, expected;
  } rows[] = {
      {kViewLayersModified, false, true, true},                            // untitled: any change counts
      {kViewLayersModified | kViewLayersNeedObjects, false, true, false},  // opened file, no layer left
      {kViewLayersModified | kViewLayersNeedObjects, true, true, true},
      {kViewLayersModified, true, false, false},                           // astronomy edition never
      {kViewImageModified | kViewLayersNeedObjects, true, true, false},    // only the image changed
  };
  // The word is printed in hex on failure so that its flag bits can be read off.
  for (const Row& r : rows)
    EXPECT_EQ(IsMeasurementModified(r.word, r.layers, r.microscope), r.expected)
        << std::hex << r.word << " layers " << r.layers << " microscope " << r.microscope;
}

}  // namespace
}  // namespace lumavist::view
