// The miscellaneous page: every option without a page of its own in one options tree
// (a property grid: groups, check boxes, radio groups, digits-only numbers and a file).
#pragma once

#include <functional>
#include <vector>

#include <wx/panel.h>

#include "preferences/misc_options.h"
#include "preferences/preference_page.h"

class wxPropertyGrid;
class wxPGProperty;

namespace lumavist::preferences {

inline constexpr int kIdMiscTree = 1187;

class CMiscPage : public wxPanel, public PreferencePage {
 public:
  CMiscPage(wxWindow* parent, MiscEnvironment env);
  // Leaving the page runs a save exchange (the immediate settings are written).
  bool LeavePage() override;
  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }
  // Called on every change the user makes in the tree (the sheet enables Apply).
  void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

  wxPropertyGrid* Grid() const { return grid_; }
  MiscOptions& Options() { return options_; }
  wxPGProperty* PropertyOf(int node) const { return props_[static_cast<std::size_t>(node)]; }
  // The tree's control states now.
  TreeState State() const;
  // Sets one node's control state as the user would.
  void SetState(int node, const NodeState& state);

 private:
  void Build();
  void LoadValues();
  bool Exchange(bool apply);

  MiscOptions options_;
  wxPropertyGrid* grid_ = nullptr;
  std::vector<wxPGProperty*> props_;
  std::function<void()> onChange_;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
