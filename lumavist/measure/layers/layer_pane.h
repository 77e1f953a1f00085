// The layer pane (a tool bar above the layer list of the current set) and the four layer
// dialogs: a layer's name, the current layer, the layer to remove, and which layers show.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include "measure/layers/layer_commands.h"
#include "settings/global_objects.h"

class wxChoice;
class wxImageList;
class wxTextCtrl;
class wxToolBar;

namespace lumavist::measure {

// The list: one row more than the set has layers, drawn from the current set at paint time.
class LayerList final : public wxListCtrl, public LayerListPane {
 public:
  LayerList(wxWindow* parent, MeasureSession& session);
  ~LayerList() override;

  // LayerListPane
  void Populate() override;
  void OnSetEvent(MeasurementSet* set, std::int32_t event, const EventPayload& payload) override;

  // The one selected row, or -1.
  std::int32_t SelectedRow() const;
  // The client rectangle of the check box of a cell.
  wxRect CheckBoxRect(long row, int column) const;
  // A click at a client point: toggles or chooses as the column says.
  void ClickAt(const wxPoint& point);
  void ShowContextMenu(const wxPoint& point);
  void RunMenuCommand(int command, std::int32_t row);
  std::int32_t menuRow = -1;

 private:
  // Delete removes the selected layer (Shift: without asking).
  void OnListKey(wxKeyEvent& e);
  // Rewrites a row's check boxes and text from the current set.
  void UpdateRow(long row);
  void RedrawLayerRows();

  MeasureSession& session_;
  wxImageList* boxes_ = nullptr;
  wxSize box_;
};

// Adds the seven tool-bar tips of the pane to the program's tip table (an id already there
// keeps its text; a key without a text adds nothing).
void RegisterLayerPaneTips(settings::ToolTipKeyMap& tips);

class LayerPane final : public wxPanel {
 public:
  // With `tips` the pane first registers its tips there and its buttons show the table's texts.
  LayerPane(wxWindow* parent, MeasureSession& session, settings::ToolTipKeyMap* tips = nullptr);
  ~LayerPane() override;
  LayerList* List() const { return list_; }
  wxToolBar* ToolBar() const { return tools_; }
  // Runs a tool-bar command as if its button were pressed.
  void RunCommand(int command);
  // Lays out the tool bar and the list; the name column takes the rest of the width.
  void AdjustLayout();
  // The list's text and background (the panes' colour scheme).
  void SetColors(const wxColour& text, const wxColour& background);

 private:
  MeasureSession& session_;
  wxToolBar* tools_ = nullptr;
  LayerList* list_ = nullptr;
};

// The name of a new layer or a new name for one; without a layer in the clear mode a plain
// "Name" dialog for the caller's buffer.
class LayerNameDialog final : public wxDialog {
 public:
  LayerNameDialog(wxWindow* parent, const CLayer* layer, bool layerMode, const wxString& initial = {});
  wxString Name() const;
  wxTextCtrl* Edit() const { return edit_; }

 private:
  wxTextCtrl* edit_ = nullptr;
};

// The Current Layer and Remove Layer dialogs: a drop-down of the layers; `Index` after OK.
class LayerChoiceDialog final : public wxDialog {
 public:
  enum class Purpose { Current, Remove };
  LayerChoiceDialog(wxWindow* parent, MeasurementSet& set, Purpose purpose);
  // The chosen layer index: -1 for the background or nothing chosen.
  std::int32_t Index() const;
  wxChoice* Choice() const { return choice_; }

 private:
  Purpose purpose_;
  wxChoice* choice_ = nullptr;
};

// Show/Hide Layer: check boxes per layer; OK applies every flag but the current layer's.
class LayerManageDialog final : public wxDialog {
 public:
  LayerManageDialog(wxWindow* parent, MeasurementSet& set);
  ~LayerManageDialog() override;
  void Toggle(std::int32_t index);
  const std::vector<bool>& Flags() const { return flags_; }
  wxListCtrl* List() const { return list_; }
  // Applies the flags (the OK button).
  void Apply();

 private:
  void Redraw(std::int32_t index);
  MeasurementSet& set_;
  std::vector<bool> flags_;
  wxListCtrl* list_ = nullptr;
  wxImageList* boxes_ = nullptr;
};

// The layer commands of the pane and the view's Layer menu.
CLayer* NewLayerCommand(wxWindow* parent, MeasurementSet& set);
// 1 when the dialog ended with OK, else 0.
int RenameLayerCommand(wxWindow* parent, MeasurementSet& set, std::int32_t index);

}  // namespace lumavist::measure
