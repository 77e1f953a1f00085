// Views and prompts whose answers the test sets, recording what the protocol did.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "closing/save_prompt.h"

namespace lumavist::closing::testing {

// Stands in for image views and for the person answering the save questions, so a test can script
// a whole close without a window. FakeView appends each activation and save to the trace list its
// pointer names, while FakePrompter takes its answers from the front of two queues and appends to
// its own trace. Pointing each view at the prompter's trace puts questions and saves into one
// ordered list. That pointer has to be set before a view is activated or saved, since it starts
// out null.
struct FakeView final : view::PromptSaveView {
  FakeView(std::string n, std::uint32_t w, std::int32_t k = 0) : name(std::move(n)), word(w), kind(k) {}
  std::int32_t HeldKind() const override { return kind; }
  std::uint32_t StateWord() const override { return word; }
  bool HasMeasurementObjects() const override { return objects; }
  void ActivateFrame() override { trace->push_back("activate " + name); }
  bool Save() override {
    // Logged before the outcome is decided, so a failing save still appears in the trace while the
    // word keeps its modified bits.
    trace->push_back("save " + name);
    if (!saveWorks) return false;
    word &= ~(view::kViewImageModified | view::kViewLayersModified);
    ++saves;
    return true;
  }
  bool HasOwnFile() const override { return hasFile; }
  std::uint32_t UntitledNumber() const override { return untitled; }
  wxString DisplayName() const override { return wxString::FromUTF8(name); }
  bool SaveAutoNamed(const wxString& folder, std::uint32_t number) override {
    trace->push_back("name " + name + " " + folder.utf8_string() + " " + std::to_string(number));
    if (!saveWorks) return false;
    word &= ~(view::kViewImageModified | view::kViewLayersModified);
    ++saves;
    return true;
  }

  std::string name;
  std::uint32_t word;
  std::int32_t kind;
  bool objects = false;
  bool saveWorks = true;
  bool hasFile = false;
  std::uint32_t untitled = 0;
  int saves = 0;
  std::vector<std::string>* trace = nullptr;
};

struct FakePrompter final : SavePrompter {
  view::BoxAnswer AskAboutView(view::PromptSaveView& view, const char* key) override {
    trace.push_back(std::string("ask ") + static_cast<FakeView&>(view).name + " " + key);
    // ADD_FAILURE does not end the test, so an answer is still needed; Cancel is one that stops
    // the walk.
    if (boxAnswers.empty()) {
      ADD_FAILURE() << "a box nobody expected";
      return view::BoxAnswer::Cancel;
    }
    const view::BoxAnswer a = boxAnswers.front();
    boxAnswers.pop_front();
    return a;
  }
  std::optional<view::SaveAnswer> RunPromptSaveDialog(const std::vector<view::PromptSaveView*>& needing) override {
    trace.push_back("prompt");
    for (view::PromptSaveView* v : needing) promptNames.push_back(v->DisplayName().utf8_string());
    if (dialogAnswers.empty()) {
      ADD_FAILURE() << "a prompt nobody expected";
      return std::nullopt;
    }
    const std::optional<view::SaveAnswer> a = dialogAnswers.front();
    dialogAnswers.pop_front();
    return a;
  }
  // Saves the first `batchSaves` views that need it, as a batch save that stops early.
  void BatchSaveViews(const std::vector<view::PromptSaveView*>& views) override {
    trace.push_back("batch");
    // Views that need no saving do not use up the count: with 2 and views modified, unmodified,
    // modified, the first and third are saved.
    int left = batchSaves;
    for (view::PromptSaveView* v : views)
      if (v && left > 0 && view::ViewNeedsSaving(*v, true)) {
        v->Save();
        --left;
      }
  }

  std::deque<view::BoxAnswer> boxAnswers;
  std::deque<std::optional<view::SaveAnswer>> dialogAnswers;
  int batchSaves = 0;
  std::vector<std::string> trace;
  std::vector<std::string> promptNames;  // the views each prompt named
};

}  // namespace lumavist::closing::testing
