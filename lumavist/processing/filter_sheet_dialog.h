// The Filters sheet: four pages (Image Enhance, Edge Enhance, Morphological, Kernel) over a
// `FilterSheetModel`, with Apply Now, an Undo button for the applied steps, OK and Cancel;
// the first three pages preview their filter on a sample of the image that can be dragged.
// The kernel page edits the kernel libraries through `KernelEditorDialog`.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "processing/filter_sheet_model.h"

class wxButton;
class wxCheckBox;
class wxListBox;
class wxNotebook;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace lumavist::processing {

// A number field of a page: label, spin and the member it edits; a typed value outside the
// range is refused with the range message and the member keeps its last value.
struct FilterNumberField {
  wxStaticText* label = nullptr;
  wxSpinCtrl* spin = nullptr;
  std::int32_t min = 0, max = 0;
  std::int32_t* member = nullptr;
  void Show(bool show);
  void Enable(bool enable);
  void Load();
};

// A page's sample at full resolution; a drag moves the sample over the image.
class FilterPreview : public wxPanel {
 public:
  FilterPreview(wxWindow* parent, FilterSheetModel& model, std::int32_t page);
  void ResetOrigin();
  // The left button released at `at` (screen) after a press in the preview.
  void EndDrag(wxPoint at);
  wxPoint Origin() const { return {originX_, originY_}; }
  // The picture last drawn.
  const wxImage& Shown() const { return shown_; }

 private:
  void Paint();

  FilterSheetModel& model_;
  std::int32_t page_;
  std::int32_t originX_ = 0, originY_ = 0;
  wxPoint dragStart_;
  wxImage shown_;
};

class FilterPagePanel : public wxPanel {
 public:
  FilterPagePanel(wxWindow* parent, FilterSheetModel& model, std::int32_t index);
  std::int32_t Index() const { return index_; }
  // The page becomes the active one: CurrentPage written, the preview back at the top-left,
  // the controls follow the members.
  virtual void Activate();
  // The page stops being active (or the sheet closes): the values of a page that was shown
  // are stored; a page never shown leaves its stored values alone.
  void Deactivate() {
    if (visited_) Save();
  }
  virtual void Save() = 0;
  // Whether Enter in one of the page's fields closes the sheet as OK does.
  virtual bool EnterActsAsOk() const { return true; }
  virtual void UpdateControls() = 0;
  virtual void LoadControls() = 0;
  FilterPreview* Preview() const { return preview_; }
  // The choice buttons (filters first), for a person's clicks and for tests.
  std::vector<wxRadioButton*>& Filters() { return filters_; }

 protected:
  std::vector<wxRadioButton*> RadioGroup(wxWindow* parent, wxSizer* sizer, const std::vector<wxString>& labels,
                                         const std::function<void(std::int32_t)>& chosen);
  FilterNumberField NumberField(wxWindow* parent, wxSizer* sizer, const wxString& label, std::int32_t min,
                                std::int32_t max, std::int32_t* member);
  void AddPreview(wxSizer* sizer);
  void Changed();  // values changed: store them and draw the preview again

  FilterSheetModel& model_;
  std::int32_t index_;
  FilterPreview* preview_ = nullptr;
  std::vector<wxRadioButton*> filters_;
  bool visited_ = false;
};

class FilterSheetDialog : public wxDialog {
 public:
  FilterSheetDialog(wxWindow* parent, FilterSheetModel& model);
  ~FilterSheetDialog() override;

  std::int32_t ActivePage() const;
  void SelectPage(std::int32_t page);
  FilterPagePanel* Page(std::int32_t page) const { return pages_[static_cast<std::size_t>(page)]; }
  // Apply Now on the active page; the sheet's Undo.
  void PressApply();
  void PressUndo();
  bool UndoEnabled() const;
  // OK applies the active page once more, then closes.
  void PressOk();
  // Enter in a field: OK, except on the morphology page, which keeps the sheet open.
  void PressEnter();

 private:
  void PageChanging(std::int32_t from);
  void Close(int code);

  FilterSheetModel& model_;
  wxNotebook* book_ = nullptr;
  wxButton* undo_ = nullptr;
  std::array<FilterPagePanel*, 4> pages_{};
  bool closed_ = false;
};

// The kernel editor: a name, a grid of up to 9 x 9 numbers with its anchor cell, and the
// boost of convolution kernels. OK hands the form to `store`, which answers whether the
// dialog may close (it shows its own messages).
class KernelEditorDialog : public wxDialog {
 public:
  KernelEditorDialog(wxWindow* parent, const KernelEditorForm& form, bool element,
                     std::function<bool(const KernelEditorForm&, bool modified)> store);
  const KernelEditorForm& Form() const { return form_; }
  // The grid's fields, rows from the top (for tests and for the fill).
  wxTextCtrl* CellEdit(std::int32_t column, std::int32_t row) const;
  void SetSize(std::int32_t columns, std::int32_t rows);
  void Fill(std::int32_t value);
  void PressOk();

 private:
  void BuildGrid();
  void ReadBack();
  void MarkAnchor();

  KernelEditorForm form_;
  bool element_;
  bool modified_ = false;
  std::function<bool(const KernelEditorForm&, bool)> store_;
  wxTextCtrl* name_ = nullptr;
  wxSpinCtrl *columns_ = nullptr, *rows_ = nullptr, *anchorX_ = nullptr, *anchorY_ = nullptr, *boost_ = nullptr;
  wxPanel* grid_ = nullptr;
  std::vector<wxTextCtrl*> cells_;
};

// Runs the sheet modally on the view's image; true when the view must be reported changed
// (closed with OK, or at least one applied step remains).
bool RunFilterSheet(wxWindow* parent, FilterSheetModel& model);

}  // namespace lumavist::processing
