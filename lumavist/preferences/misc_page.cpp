/*
 * Shows the option tree in a property grid and carries values both ways between the grid and
 * options_. A node's index in the tree is also its index in props_ and in a TreeState, so all
 * three must keep the same order and length. Values go in through LoadValues or SetState and come
 * out through State. Leaving and applying both run Exchange, which hands one snapshot of the grid
 * to Save or Apply and turns a refusal into false.
 */
#include "preferences/misc_page.h"

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "preferences/preferences_xrc.h"
#include "ui/message_box.h"

namespace lumavist::preferences {

CMiscPage::CMiscPage(wxWindow* parent, MiscEnvironment env) : options_(std::move(env)) {
  LoadPreferencesTemplates();
  wxXmlResource::Get()->LoadPanel(this, parent, "IDD_MISC");
  grid_ = new wxPropertyGrid(this, kIdMiscTree, wxDefaultPosition, wxDefaultSize,
                             long{wxPG_BOLD_MODIFIED} | wxBORDER_SUNKEN | wxTAB_TRAVERSAL);
  // False means the panel has no placeholder of that name; the grid then fills the page through
  // its own sizer.
  if (!wxXmlResource::Get()->AttachUnknownControl("1187", grid_, this)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND | wxALL, 7);
    SetSizer(sizer);
  }
  grid_->SetExtraStyle(wxPG_EX_HELP_AS_TOOLTIPS);
  // The option texts are long: they get three fifths of the width.
  grid_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Skip lets the grid's own size handling run too. A width of 500 puts the splitter at 300.
    e.Skip();
    grid_->SetSplitterPosition(e.GetSize().x * 3 / 5);
  });
  // LoadValues indexes props_, so Build must have filled it.
  Build();
  LoadValues();
  grid_->Bind(wxEVT_PG_CHANGED, [this](wxPropertyGridEvent&) {
    modified_ = true;
    if (onChange_) onChange_();
  });
  // Typing in a number or the program path counts as a change at once.
  grid_->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    e.Skip();
    if (!grid_->GetSelectedProperty()) return;
    modified_ = true;
    if (onChange_) onChange_();
  });
}

// A parent must come before its children in the tree, because props_ is still null for later
// nodes.
void CMiscPage::Build() {
  const std::vector<TreeNode>& tree = options_.Tree();
  props_.assign(tree.size(), nullptr);
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const TreeNode& n = tree[i];
    // The index gives each property a unique name (n0, n1, ...) even where texts repeat.
    const wxString name = wxString::Format("n%zu", i);
    wxPGProperty* p = nullptr;
    switch (n.kind) {
      case NodeKind::Group: p = new wxPropertyCategory(n.text, name); break;
      case NodeKind::Check:
      case NodeKind::Fixed:
        p = new wxBoolProperty(n.text, name, false);
        p->SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
        break;
      case NodeKind::RadioGroup: {
        wxPGChoices choices;
        // Each choice's value is its radio index, so the third radio reads back as 2 without a
        // lookup.
        for (std::size_t r = 0; r < n.radios.size(); ++r) choices.Add(n.radios[r], static_cast<int>(r));
        p = new wxEnumProperty(n.text, name, choices, 0);
        break;
      }
      case NodeKind::Numeric:
        p = new wxStringProperty(n.text, name);
        // The filter admits digits only, so no minus sign; the range is not checked here.
        p->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        break;
      case NodeKind::File:
        p = new wxFileProperty(n.text, name);
        p->SetAttribute(wxPG_FILE_WILDCARD, "*");
        break;
    }
    if (n.parent >= 0) grid_->AppendIn(props_[static_cast<std::size_t>(n.parent)], p);
    else grid_->Append(p);
    if (n.disabled) p->Enable(false);
    props_[i] = p;
  }
  grid_->ExpandAll(true);
  grid_->Scroll(0, 0);
}

void CMiscPage::LoadValues() {
  const TreeState state = options_.Load();
  for (std::size_t i = 0; i < state.size(); ++i) {
    const TreeNode& n = options_.Tree()[i];
    switch (n.kind) {
      case NodeKind::Group: break;
      case NodeKind::Check:
      case NodeKind::Fixed: props_[i]->SetValue(wxVariant(state[i].value != 0)); break;
      case NodeKind::RadioGroup: props_[i]->SetValue(wxVariant(static_cast<long>(state[i].value))); break;
      case NodeKind::Numeric:
      case NodeKind::File: props_[i]->SetValue(wxVariant(state[i].text)); break;
    }
  }
  grid_->ClearModifiedStatus();
}

TreeState CMiscPage::State() const {
  // Build has already made the tree, so this call only fetches it.
  const std::vector<TreeNode>& tree = const_cast<MiscOptions&>(options_).Tree();
  TreeState state(tree.size());
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const wxVariant v = props_[i]->GetValue();
    switch (tree[i].kind) {
      // Groups keep the default state, which holds their index.
      case NodeKind::Group: break;
      case NodeKind::Check:
      case NodeKind::Fixed: state[i].value = v.GetBool() ? 1 : 0; break;
      case NodeKind::RadioGroup: state[i].value = static_cast<int>(v.GetLong()); break;
      case NodeKind::Numeric:
      case NodeKind::File: state[i].text = v.GetString(); break;
    }
  }
  return state;
}

// Acts like a user's edit: ChangePropertyValue sends the change event, so modified_ is set, unlike
// SetValue in LoadValues.
void CMiscPage::SetState(int node, const NodeState& state) {
  wxPGProperty* p = props_[static_cast<std::size_t>(node)];
  switch (options_.Tree()[static_cast<std::size_t>(node)].kind) {
    case NodeKind::Group: return;
    case NodeKind::Check:
    case NodeKind::Fixed: grid_->ChangePropertyValue(p, wxVariant(state.value != 0)); break;
    case NodeKind::RadioGroup: grid_->ChangePropertyValue(p, wxVariant(static_cast<long>(state.value))); break;
    case NodeKind::Numeric:
    case NodeKind::File: grid_->ChangePropertyValue(p, wxVariant(state.text)); break;
  }
}

bool CMiscPage::Exchange(bool apply) {
  // Text still in the open cell editor must be committed first, or State would read the previous
  // value.
  grid_->CommitChangesFromEditor();
  const TreeState state = State();
  const auto fault = apply ? options_.Apply(state) : options_.Save(state);
  if (fault) {
    // A negative node means the fault belongs to no item, so the selection stays.
    if (fault->node >= 0) grid_->SelectProperty(props_[static_cast<std::size_t>(fault->node)], false);
    ui::ShowMessageBox(this, fault->message, wxOK | wxICON_EXCLAMATION);
    return false;
  }
  return true;
}

// Leaves modified_ alone, as values written on Apply only are still pending.
bool CMiscPage::LeavePage() { return Exchange(false); }

bool CMiscPage::ApplyPage() {
  if (!Exchange(true)) return false;
  // Reached only on success, so a refused apply stays marked as modified.
  modified_ = false;
  return true;
}

}  // namespace lumavist::preferences
