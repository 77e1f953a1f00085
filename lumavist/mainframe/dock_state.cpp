/*
 * Holds the table of panes and the state of panes and tab groups, without touching a window.
 * Defaults turns the table into a start state; the show, hide, order and auto-hide calls change
 * it, and ToText and FromText carry it through JSON. A tab shows only while its own flag and its
 * group's flag are both set, which lets a whole group close and come back with the same tabs.
 * Which panes exist and which group each belongs to is settled in Defaults; later calls change
 * only flags, tab order and the active tab.
 */
#include "mainframe/dock_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace lumavist::mainframe {
namespace {
constexpr const char* kFormat = "lumavist-docking";
constexpr int kVersion = 1;
}  // namespace

// The order matters: Defaults looks for a tab's host among the panes it has already added, so a
// pane must come after those named in its tabOf list.
std::vector<PaneSpec> FramePanes(bool astronomy) {
  std::vector<PaneSpec> panes = {
      {kPaneCamera, "ids_camera", false, DockSide::Left, {}, false},
      {kPaneFolders, "ids_folders", false, DockSide::Left, {kPaneCamera}, false},
      {kPaneUndoRedo, "ids_undoredo", false, DockSide::Left, {kPaneFolders, kPaneCamera}, false},
  };
  if (!astronomy) {
    panes.push_back({kPaneMeasurementSheet, "ids_sheet", false, DockSide::Bottom, {}, true});
    panes.push_back({kPaneLayer, "ids_layer", false, DockSide::Left, {kPaneUndoRedo}, false});
    panes.push_back({kPaneProperty, "ids_measurement", false, DockSide::Left, {kPaneLayer}, false});
    panes.push_back({kPaneObjectCount, "ids_objcount", true, DockSide::Bottom, {}, true});
  }
  panes.push_back({kPaneHistogram, "ids_histogram", false, DockSide::Bottom, {}, true});
  return panes;
}

const PaneSpec* FindPaneSpec(const std::vector<PaneSpec>& panes, int id) {
  for (const PaneSpec& p : panes)
    if (p.id == id) return &p;
  return nullptr;
}

wxString PaneCaption(const PaneSpec& spec, const wxString& translation) {
  wxString caption = translation;
  // Every ampersand is doubled, so "A & B" becomes "A && B" and still reads "A & B" once the
  // mnemonic form is resolved.
  if (spec.doubleAmpersands) caption.Replace("&", "&&");
  return caption;
}

// Two commands, 31451 and 31453, lead to the histogram pane, so a pane can have more than one
// command and the table can't be inverted one to one.
const std::vector<PaneToggle>& PaneToggles() {
  static const std::vector<PaneToggle> kToggles = {
      {30235, kPaneCamera},    {30987, kPaneFolders},          {30988, kPaneUndoRedo},
      {31451, kPaneHistogram}, {31453, kPaneHistogram},        {31671, kPaneObjectCount},
      {30860, kPaneMeasurementSheet}, {30859, kPaneLayer},     {30989, kPaneProperty},
  };
  return kToggles;
}

std::optional<int> PaneOfToggle(std::int32_t command) {
  for (const PaneToggle& t : PaneToggles())
    if (t.command == command) return t.pane;
  return std::nullopt;
}

// Works through the table once, adding every pane, with or without a window. With all windows
// made, folders opens group 407 with the camera pane as leader, and undo/redo joins it. If the
// camera window failed, folders stands alone and undo/redo joins it instead, giving group 421.
DockState DockState::Defaults(const std::vector<PaneSpec>& panes, const std::vector<int>& existing) {
  DockState state;
  const auto made = [&](int id) { return std::find(existing.begin(), existing.end(), id) != existing.end(); };
  for (const PaneSpec& spec : panes) {
    Pane pane;
    pane.id = spec.id;
    pane.exists = made(spec.id);
    state.panes_.push_back(pane);
    if (!pane.exists) continue;
    Pane& self = state.panes_.back();
    self.visible = true;
    // A tab joins the first pane of its list that has a window, shown and active.
    for (int target : spec.tabOf) {
      Pane* host = state.FindMutable(target);
      if (!host || !host->exists) continue;
      if (host->group == 0) {
        // The first tab to join turns a lone host into a group led by the host, which becomes the
        // first page.
        state.groups_.push_back({host->id, true, host->id, {host->id}});
        host->group = host->id;
      }
      // Looked up only after the possible push_back above, which may move the groups in memory.
      Group* group = state.FindGroup(host->group);
      group->pages.push_back(self.id);
      group->active = self.id;
      group->visible = true;
      self.group = group->leader;
      break;
    }
    // Auto-hide is for panes that ended up alone; one that found a group stays an ordinary tab.
    if (self.group == 0 && spec.autoHideByDefault) self.autoHide = true;
  }
  // Each joining tab made itself active, so this puts the camera tab back in front.
  state.Show(kPaneCamera, true);
  return state;
}

const DockState::Pane* DockState::Find(int id) const {
  for (const Pane& p : panes_)
    if (p.id == id) return &p;
  return nullptr;
}

DockState::Pane* DockState::FindMutable(int id) { return const_cast<Pane*>(Find(id)); }

DockState::Group* DockState::FindGroup(int leader) {
  for (Group& g : groups_)
    if (g.leader == leader) return &g;
  return nullptr;
}

const DockState::Group* DockState::GroupOf(int id) const {
  const Pane* p = Find(id);
  if (!p || p->group == 0) return nullptr;
  for (const Group& g : groups_)
    if (g.leader == p->group) return &g;
  return nullptr;
}

bool DockState::IsShown(int id) const {
  const Pane* p = Find(id);
  if (!p || !p->exists || !p->visible) return false;
  if (const Group* g = GroupOf(id)) return g->visible;
  return true;
}

void DockState::Toggle(int id) {
  const Pane* p = Find(id);
  if (!p || !p->exists) return;
  if (IsShown(id))
    Hide(id);
  else
    Show(id, false);
}

// Without activation a tab comes back behind the active one, unless the group was closed or its
// active tab is hidden; then it becomes active itself. For an auto-hidden pane, activation also
// slides it out, while a plain show only brings back its button.
void DockState::Show(int id, bool activate) {
  Pane* p = FindMutable(id);
  if (!p || !p->exists) return;
  p->visible = true;
  if (p->group) {
    Group* g = FindGroup(p->group);
    const Pane* current = Find(g->active);
    const bool activeShows = g->visible && current && current->visible;
    g->visible = true;
    if (activate || !activeShows) g->active = id;
  } else if (p->autoHide && activate) {
    p->slidOut = true;
  }
}

// The flag is cleared before PickActive runs, so the pane being hidden can't be chosen again. When
// the last shown tab goes, the group is hidden too and keeps its old active id.
void DockState::Hide(int id) {
  Pane* p = FindMutable(id);
  if (!p || !p->exists) return;
  p->visible = false;
  p->slidOut = false;
  if (p->group) {
    Group* g = FindGroup(p->group);
    if (g->active == id) PickActive(*g);
    const bool anyShown = std::any_of(g->pages.begin(), g->pages.end(), [&](int page) { return Find(page)->visible; });
    if (!anyShown) g->visible = false;
  }
}

// Takes the first shown tab in tab order and leaves the active id alone when none is shown.
void DockState::PickActive(Group& group) {
  for (int page : group.pages) {
    if (Find(page)->visible) {
      group.active = page;
      return;
    }
  }
}

void DockState::SetActive(int id) {
  const Pane* p = Find(id);
  if (!p || !p->group || !p->visible) return;
  FindGroup(p->group)->active = id;
}

void DockState::HideGroup(int leader) {
  if (Group* g = FindGroup(leader)) g->visible = false;
}

void DockState::SetPageOrder(int leader, const std::vector<int>& order) {
  Group* g = FindGroup(leader);
  if (!g) return;
  std::vector<int> pages;
  // Foreign and repeated ids are dropped, so the result keeps exactly the pages the group had.
  for (int id : order)
    if (std::find(g->pages.begin(), g->pages.end(), id) != g->pages.end() &&
        std::find(pages.begin(), pages.end(), id) == pages.end())
      pages.push_back(id);
  // Hidden tabs are not in the window's order: each goes back behind the tab it followed.
  for (std::size_t i = 0; i < g->pages.size(); ++i) {
    const int id = g->pages[i];
    if (std::find(pages.begin(), pages.end(), id) != pages.end()) continue;
    auto at = pages.begin();
    // Searches backwards for the nearest earlier page already placed. With pages 407, 421, 420,
    // where 421 is hidden, a window order of 420, 407 gives 420, 407, 421. A hidden page with no
    // predecessor goes to the front.
    for (std::size_t k = i; k-- > 0;) {
      if (auto it = std::find(pages.begin(), pages.end(), g->pages[k]); it != pages.end()) {
        at = it + 1;
        break;
      }
    }
    pages.insert(at, id);
  }
  g->pages = std::move(pages);
}

void DockState::SetAutoHide(int id, bool on) {
  Pane* p = FindMutable(id);
  if (!p || !p->exists || p->group) return;
  p->autoHide = on;
  p->slidOut = false;
  // Leaving auto-hide mode always shows the pane, even if its button had been taken off the strip.
  if (!on) p->visible = true;
}

void DockState::SlideOut(int id, bool out) {
  Pane* p = FindMutable(id);
  if (!p || !p->autoHide || !p->visible) return;
  p->slidOut = out;
}

// Group membership and the slid-out flag are not written: the first comes from the table, the
// second lasts only while the program runs.
std::string DockState::ToText() const {
  nlohmann::json j;
  j["format"] = kFormat;
  j["version"] = kVersion;
  auto& panes = j["panes"] = nlohmann::json::array();
  for (const Pane& p : panes_)
    if (p.exists) panes.push_back({{"id", p.id}, {"visible", p.visible}, {"autoHide", p.autoHide}});
  auto& groups = j["groups"] = nlohmann::json::array();
  for (const Group& g : groups_)
    groups.push_back({{"leader", g.leader}, {"visible", g.visible}, {"active", g.active}, {"pages", g.pages}});
  return j.dump();
}

bool DockState::FromText(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  if (j.value("format", std::string()) != kFormat || !j.contains("version") || !j["version"].is_number_integer() ||
      j["version"].get<int>() != kVersion)
    return false;
  // Changes go into a copy, so a text rejected above leaves this state as it was, and entries
  // missing from the text keep their present values.
  DockState next = *this;
  if (const auto it = j.find("panes"); it != j.end() && it->is_array()) {
    for (const auto& e : *it) {
      if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer()) continue;
      Pane* p = next.FindMutable(e["id"].get<int>());
      if (!p || !p->exists) continue;
      if (const auto v = e.find("visible"); v != e.end() && v->is_boolean()) p->visible = v->get<bool>();
      // A pane in a group can't take auto-hide, the same rule as in SetAutoHide.
      if (const auto a = e.find("autoHide"); a != e.end() && a->is_boolean() && p->group == 0)
        p->autoHide = a->get<bool>();
    }
  }
  // Groups are read after the panes because the active tab is checked against the visible flags
  // just loaded.
  if (const auto it = j.find("groups"); it != j.end() && it->is_array()) {
    for (const auto& e : *it) {
      if (!e.is_object() || !e.contains("leader") || !e["leader"].is_number_integer()) continue;
      Group* g = next.FindGroup(e["leader"].get<int>());
      if (!g) continue;
      if (const auto v = e.find("visible"); v != e.end() && v->is_boolean()) g->visible = v->get<bool>();
      if (const auto pages = e.find("pages"); pages != e.end() && pages->is_array()) {
        std::vector<int> order;
        for (const auto& id : *pages)
          if (id.is_number_integer()) order.push_back(id.get<int>());
        next.SetPageOrder(g->leader, order);
      }
      if (const auto a = e.find("active"); a != e.end() && a->is_number_integer()) {
        const int active = a->get<int>();
        const Pane* page = next.Find(active);
        if (page && page->group == g->leader && page->visible) g->active = active;
      }
      // If the stored tab was refused and the present one is hidden, the first shown tab in the
      // new order takes over, which is why the order is set first.
      if (const Pane* current = next.Find(g->active); !current || !current->visible) next.PickActive(*g);
    }
  }
  *this = std::move(next);
  return true;
}

}  // namespace lumavist::mainframe
