/*
 * Checks the decision PromptSaveOnClose takes when a view is closed: whether a question is asked,
 * which one, whether the save runs and whether the view may close. One table holds the cases. For
 * each row a ViewFile is filled in, a scripted prompt gives the user's answer, and a save callback
 * records that it ran and returns the scripted result. The question asked, the save and the
 * returned verdict are then compared with the row.
 */
#include "viewfile/close_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumavist::viewfile {
namespace {

// Gives the same answer to each question and keeps the keys in order, so a case can check which
// question came and how often.
class ScriptedPrompt final : public ClosePrompt {
 public:
  explicit ScriptedPrompt(PromptAnswer answer) : answer_(answer) {}
  PromptAnswer Ask(const char* key) override {
    asked.push_back(key);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  PromptAnswer answer_;
};

// The rows below fill this struct by position, so a new field must be added at the same place in
// each row.
struct Case {
  const char* name;
  bool imageLike, microscope, imageModified, measurementsModified, openedFromFile;
  std::uint32_t layers;
  // The remembered answer. In the rows 0 lets the question be asked, 1 and 4 save without asking,
  // and 2, 5 and 6 close without saving.
  std::int32_t stored;
  PromptAnswer answer;
  bool saveSucceeds;
  // Expected:
  const char* question;  // "" when no question is asked
  // True when the callback ran, even if the save then failed: "failed save stays" expects saved
  // true and closes false.
  bool saved;
  bool closes;
};

// The rows that expect no question mostly script Cancel, so a question asked by mistake would also
// change the verdict.
TEST(ClosePromptTest, DecisionTree) {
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
    // The callback's result matters as well as its call: a failed save has to keep the view open.
    const bool closes = PromptSaveOnClose(file, c.imageLike, c.microscope, c.stored, prompt, [&] {
      saved = true;
      return c.saveSucceeds;
    });
    EXPECT_EQ(closes, c.closes) << c.name;
    EXPECT_EQ(saved, c.saved) << c.name;
    // An empty expected question means none may be asked. Otherwise the whole list is compared, so
    // asking the right question twice fails too.
    if (*c.question) EXPECT_EQ(prompt.asked, std::vector<std::string>{c.question}) << c.name;
    else EXPECT_TRUE(prompt.asked.empty()) << c.name;
  }
}

}  // namespace
}  // namespace lumavist::viewfile
