/*
 * Builds the tabbed filter dialog and the kernel editor it opens, on top of a FilterSheetModel
 * that holds the settings and does the image work. Control handlers write into the model's page
 * settings; most then call Changed(), which saves the page to the store and repaints its preview.
 * UpdateControls derives from filterType which options are visible, and LoadControls copies
 * settings back into the controls. The sheet activates a page when it is shown, deactivates it
 * when it is left, and saves it before applying. The editor works on its own form and hands it to
 * a store callback on OK.
 */
#include "processing/filter_sheet_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "processing/dib_rows.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// Outer size of the preview panel. Samples are requested at the client size, which the sunken
// border makes smaller.
constexpr int kPreviewSide = 180;

// The length is passed in bytes, two per unit. Without it the conversion would stop at the first
// zero byte, which in Latin text is already the second byte.
wxString U16(const std::u16string& s) {
  return wxString(reinterpret_cast<const char*>(s.data()), wxMBConvUTF16LE(), s.size() * 2);
}
// The converted buffer counts bytes, so two characters of Latin text give 4 bytes and 2 units.
std::u16string ToU16(const wxString& s) {
  const wxCharBuffer b = s.mb_str(wxMBConvUTF16LE());
  return std::u16string(reinterpret_cast<const char16_t*>(b.data()), b.length() / 2);
}

void Message(wxWindow* parent, const char* key) { ui::ShowMessageBox(parent, ui::UiText(key), wxOK | wxICON_WARNING); }

// An 8- or 24-bit sample as a picture, through its colour table.
wxImage SampleImage(const image::PackedDib& sample) {
  const rows::Geometry g = rows::GeometryOf(sample);
  // The pixels are left uninitialised because the loops below write every one of them.
  wxImage out(g.width, g.height, false);
  unsigned char* rgb = out.GetData();
  const std::uint8_t* palette = sample.Palette();
  // The wxImage buffer has no gaps between rows, so rgb simply runs on. DIB rows are padded to 4
  // bytes (5 pixels of 24 bits take 15 bytes in a 16-byte row), so each source row is located
  // anew.
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* row = rows::Row(sample, g, y);
    for (std::int32_t x = 0; x < g.width; ++x, rgb += 3) {
      if (g.bits == 8) {
        // Colour table entries are 4 bytes in the order blue, green, red, reserved. Index 5 starts
        // at byte 20, and its red is byte 22.
        const std::uint8_t* q = palette + 4 * row[x];
        rgb[0] = q[2];
        rgb[1] = q[1];
        rgb[2] = q[0];
      } else {
        // 24-bit pixels are stored blue first, while wxImage wants red first.
        rgb[0] = row[3 * x + 2];
        rgb[1] = row[3 * x + 1];
        rgb[2] = row[3 * x];
      }
    }
  }
  return out;
}

}  // namespace

// ---- Preview -------------------------------------------------------------------------------

FilterPreview::FilterPreview(wxWindow* parent, FilterSheetModel& model, std::int32_t page)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kPreviewSide, kPreviewSide), wxBORDER_SUNKEN),
      model_(model), page_(page) {
  SetCursor(wxCursor(wxCURSOR_SIZING));
  // Nothing is cached for the next paint: each one asks the model for the sample at the current
  // origin.
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    // Both ends of a drag are kept in screen coordinates, so their difference is the distance the
    // pointer travelled.
    dragStart_ = ClientToScreen(e.GetPosition());
    // Capturing the mouse brings the button release here even when it happens outside the panel.
    // The test avoids capturing twice, which wxWidgets reports as an error.
    if (!HasCapture()) CaptureMouse();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { EndDrag(ClientToScreen(e.GetPosition())); });
  // wxWidgets asserts when a window that captured the mouse has no handler for losing it. Nothing
  // needs undoing, as the origin only changes on release.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

// Called on each activation, so a page opens with its sample at the origin rather than where it
// was last dragged.
void FilterPreview::ResetOrigin() {
  originX_ = originY_ = 0;
  Refresh(false);
}

// The sample does not follow the pointer; it moves once, on release. A press at (400, 300)
// released at (380, 300) hands the offset (-20, 0) to the model. A plain click leaves the two
// points equal and returns early.
void FilterPreview::EndDrag(wxPoint at) {
  // Released before the early return below, so that a click without movement does not keep the
  // mouse captured.
  if (HasCapture()) ReleaseMouse();
  if (at == dragStart_) return;
  const wxSize size = GetClientSize();
  // DragOrigin changes the origin members in place. The old pair is kept so that a drag that moves
  // nothing causes no repaint.
  const std::int32_t x = originX_, y = originY_;
  model_.DragOrigin(originX_, originY_, at.x - dragStart_.x, at.y - dragStart_.y, size.x, size.y);
  if (x != originX_ || y != originY_) Refresh(false);
}

void FilterPreview::Paint() {
  // A paint handler must create a wxPaintDC even if it draws nothing, or the system may go on
  // sending paint events. It therefore comes before the empty-sample return.
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  const image::PackedDib sample = model_.PreviewSample(page_, originX_, originY_, size.x, size.y);
  if (!sample) return;
  shown_ = SampleImage(sample);
  dc.DrawBitmap(wxBitmap(shown_), 0, 0);
}

// ---- Number fields -------------------------------------------------------------------------

void FilterNumberField::Show(bool show) {
  label->Show(show);
  spin->Show(show);
}
void FilterNumberField::Enable(bool enable) {
  label->Enable(enable);
  spin->Enable(enable);
}
// Copies from the member to the control. The other direction is the handler that NumberField
// installs.
void FilterNumberField::Load() { spin->SetValue(*member); }

// ---- Page base -----------------------------------------------------------------------------

FilterPagePanel::FilterPagePanel(wxWindow* parent, FilterSheetModel& model, std::int32_t index)
    : wxPanel(parent, wxID_ANY), model_(model), index_(index) {}

// The model hears of the activation first, so the controls are set from what it holds afterwards.
// UpdateControls runs before LoadControls because it may correct a setting, as the morphology page
// does for colour images. Layout comes last, once the visible set is final.
void FilterPagePanel::Activate() {
  visited_ = true;
  model_.PageActivated(index_);
  // The kernel page never calls AddPreview, so there may be no preview.
  if (preview_) preview_->ResetOrigin();
  UpdateControls();
  LoadControls();
  Layout();
}

// Creates one button per label and passes the zero-based position of the chosen one to the
// callback. Those positions are what the settings store, so reordering labels changes the meaning
// of saved values.
std::vector<wxRadioButton*> FilterPagePanel::RadioGroup(wxWindow* parent, wxSizer* sizer,
                                                        const std::vector<wxString>& labels,
                                                        const std::function<void(std::int32_t)>& chosen) {
  std::vector<wxRadioButton*> group;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // wxRB_GROUP on the first button starts a new group. Without it, two groups placed in the same
    // box would act as one, and choosing in one would clear the other.
    auto* b = new wxRadioButton(parent, wxID_ANY, labels[i], wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    b->Bind(wxEVT_RADIOBUTTON, [chosen, i](wxCommandEvent&) { chosen(static_cast<std::int32_t>(i)); });
    sizer->Add(b, 0, wxALL, 2);
    group.push_back(b);
  }
  return group;
}

// Builds a labelled spin control tied to an integer in the model. The pointer is kept in the event
// handlers, so the integer must stay at its address for as long as the control exists. The clamp
// affects only the number first shown, not the member.
FilterNumberField FilterPagePanel::NumberField(wxWindow* parent, wxSizer* sizer, const wxString& label,
                                               std::int32_t min, std::int32_t max, std::int32_t* member) {
  FilterNumberField f{new wxStaticText(parent, wxID_ANY, label),
                      // Enter is the sheet's to handle (OK on most pages), not the toolkit's.
                      new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(80, -1),
                                     wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, min, max, std::clamp(*member, min, max)),
                      min, max, member};
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(f.label, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  row->Add(f.spin, 0);
  sizer->Add(row, 0, wxEXPAND | wxALL, 2);
  // Takes values from both arrows and typing. In a field of 1 to 10, typing 25 first stores 2,
  // then the text 25 brings the message and the field returns to 2.
  const auto take = [this, f](std::int32_t v) {
    if (v < f.min || v > f.max) {
      // The range message at once; the member keeps its last valid value.
      ui::ShowMessageBox(this, wxString::Format(ui::UiText("ids_intminmax"), f.min, f.max), wxOK | wxICON_WARNING);
      f.spin->SetValue(*f.member);
      return;
    }
    // One change can arrive as a spin event and as a text event. The second finds the member
    // already equal and stops, so the page is not saved and repainted twice.
    if (*f.member == v) return;
    *f.member = v;
    Changed();
  };
  f.spin->Bind(wxEVT_SPINCTRL, [take](wxSpinEvent& e) { take(e.GetPosition()); });
  f.spin->Bind(wxEVT_TEXT, [take](wxCommandEvent& e) {
    long v = 0;
    // Text that is not a whole number, such as a field emptied while typing, is ignored and the
    // member keeps its value.
    if (e.GetString().ToLong(&v)) take(static_cast<std::int32_t>(v));
  });
  return f;
}

void FilterPagePanel::AddPreview(wxSizer* sizer) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Sample");
  preview_ = new FilterPreview(box->GetStaticBox(), model_, index_);
  box->Add(preview_, 0, wxALL, 4);
  sizer->Add(box, 0, wxALL, 6);
}

// Saving comes first because the preview reads its settings from the store, not from the page
// struct. The other order would allow a repaint with the old values.
void FilterPagePanel::Changed() {
  Save();
  if (preview_) preview_->Refresh(false);
}

namespace {

// ---- Image Enhance -------------------------------------------------------------------------

class EnhancePanel : public FilterPagePanel {
 public:
  EnhancePanel(wxWindow* parent, FilterSheetModel& model) : FilterPagePanel(parent, model, kEnhancePageIndex) {
    // A reference into the model, not a copy: the number fields keep pointers to these members
    // after the constructor has returned.
    EnhancePageSettings& s = model_.enhance;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* filterBox = new wxStaticBoxSizer(wxVERTICAL, this, "Filter");
    filters_ = RadioGroup(filterBox->GetStaticBox(), filterBox,
                          {"Low Pass", "High Pass", "Gauss", "High Gauss", "Equalization", "Sharpness", "Flatten",
                           "Median", "Rank"},
                          [this](std::int32_t i) {
                            // The setting changes before the two calls, as UpdateControls and Save
                            // both read it from the model.
                            model_.enhance.filterType = i;
                            UpdateControls();
                            Changed();
                          });
    top->Add(filterBox, 0, wxEXPAND | wxALL, 6);
    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Option");
    wxWindow* box = options->GetStaticBox();
    sizes_ = RadioGroup(box, options, {"3 x 3", "5 x 5", "7 x 7"}, [this](std::int32_t i) {
      model_.enhance.structType = i;
      Changed();
    });
    // Shares its box with the size buttons. UpdateControls shows only one of the two groups at a
    // time.
    mappings_ = RadioGroup(box, options,
                           {ui::UiText("ids_linear"), ui::UiText("ids_exp"), ui::UiText("ids_log"),
                            ui::UiText("ids_pdbestfit")},
                           [this](std::int32_t i) {
                             model_.enhance.localSelection = i;
                             Changed();
                           });
    local_ = new wxCheckBox(box, wxID_ANY, ui::UiText("ids_pdequalize"));
    local_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      model_.enhance.localOrNot = e.IsChecked() ? 1 : 0;
      // The window size matters only for local equalization, so its field follows the check box.
      window_.Enable(e.IsChecked());
      Changed();
    });
    options->Add(local_, 0, wxALL, 2);
    passes_ = NumberField(box, options, "Passes", 1, 10, &s.shared.passes);
    strength_ = NumberField(box, options, "Strength", 1, 10, &s.shared.strength);
    window_ = NumberField(box, options, "Windows", 1, 256, &s.windowSize);
    rank_ = NumberField(box, options, "Rank", 1, 100, &s.medianRank);
    top->Add(options, 1, wxEXPAND | wxALL, 6);
    AddPreview(top);
    SetSizer(top);
  }
  void Save() override { model_.enhance.Save(model_.Store()); }
  // Only Equalization (4) uses the mapping group, the check box and the window field; the other
  // filters show sizes and passes instead. Rank (8) adds its own field. For example, Median (7)
  // shows sizes and passes but neither strength nor rank.
  void UpdateControls() override {
    const EnhancePageSettings& s = model_.enhance;
    const bool equalize = s.filterType == 4;
    for (wxRadioButton* b : sizes_) b->Show(!equalize);
    for (wxRadioButton* b : mappings_) b->Show(equalize);
    local_->Show(equalize);
    window_.Show(equalize);
    // Only the exact value 1 counts as on. Load does not clamp this setting, so a stored 2 gives a
    // disabled window field and, in LoadControls, an unchecked box.
    window_.Enable(s.localOrNot == 1);
    passes_.Show(!equalize);
    // Type 6 matches none of these branches, so the strength field keeps the visibility it had
    // before.
    if (equalize) strength_.Show(false);
    else if (s.filterType == 7 || s.filterType == 8) strength_.Show(false);
    else if (s.filterType != 6) strength_.Show(true);
    rank_.Show(s.filterType == 8);
    // High Gauss (3) offers sizes one step larger under the same stored indexes: structType 1
    // reads 7 x 7 there and 5 x 5 for the other filters.
    const bool high = s.filterType == 3;
    const char* labels[2][3] = {{"3 x 3", "5 x 5", "7 x 7"}, {"5 x 5", "7 x 7", "9 x 9"}};
    for (std::size_t i = 0; i < 3; ++i) sizes_[i]->SetLabel(labels[high ? 1 : 0][i]);
    Layout();
  }
  // Setting radio buttons and check boxes from code sends no event in wxWidgets, so these calls do
  // not run the handlers above.
  void LoadControls() override {
    const EnhancePageSettings& s = model_.enhance;
    // filterType is loaded unclamped, so it is tested before it indexes the buttons. Outside 0 to
    // 8 no button is set here.
    if (s.filterType >= 0 && s.filterType < 9) filters_[static_cast<std::size_t>(s.filterType)]->SetValue(true);
    sizes_[static_cast<std::size_t>(std::clamp(s.structType, 0, 2))]->SetValue(true);
    mappings_[static_cast<std::size_t>(std::clamp(s.localSelection, 0, 3))]->SetValue(true);
    local_->SetValue(s.localOrNot == 1);
    for (FilterNumberField* f : {&passes_, &strength_, &window_, &rank_}) f->Load();
  }

 private:
  std::vector<wxRadioButton*> sizes_, mappings_;
  wxCheckBox* local_ = nullptr;
  FilterNumberField passes_, strength_, window_, rank_;
};

// ---- Edge Enhance --------------------------------------------------------------------------

class EdgePanel : public FilterPagePanel {
 public:
  EdgePanel(wxWindow* parent, FilterSheetModel& model) : FilterPagePanel(parent, model, kEdgePageIndex) {
    EdgePageSettings& s = model_.edge;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* filterBox = new wxStaticBoxSizer(wxVERTICAL, this, "Filter");
    filters_ = RadioGroup(filterBox->GetStaticBox(), filterBox,
                          {"Sobel", "Roberts", "Sculpt", "Laplace", "Variance", "Horizontal", "Vertical"},
                          [this](std::int32_t i) {
                            model_.edge.filterType = i;
                            UpdateControls();
                            Changed();
                          });
    top->Add(filterBox, 0, wxEXPAND | wxALL, 6);
    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Option");
    wxWindow* box = options->GetStaticBox();
    sizes_ = RadioGroup(box, options, {"3 x 3", "5 x 5", "7 x 7"}, [this](std::int32_t i) {
      model_.edge.structType = i;
      Changed();
    });
    passes_ = NumberField(box, options, "Passes", 1, 10, &s.shared.passes);
    strength_ = NumberField(box, options, "Strength", 1, 10, &s.shared.strength);
    top->Add(options, 1, wxEXPAND | wxALL, 6);
    AddPreview(top);
    SetSizer(top);
  }
  void Save() override { model_.edge.Save(model_.Store()); }
  // Depends on the filter number alone; the image plays no part, unlike on the morphology page.
  void UpdateControls() override {
    const std::int32_t f = model_.edge.filterType;
    // An unknown filter number leaves the visibility of the options untouched.
    if (f < 0 || f > 6) return;
    // Sizes apply from Laplace (3) upwards, passes and strength to all but Sobel (0), Roberts (1)
    // and Variance (4). So Sculpt (2) shows the numbers without sizes, and Variance shows sizes
    // without the numbers.
    const bool sizes = f >= 3, values = f != 0 && f != 1 && f != 4;
    for (wxRadioButton* b : sizes_) b->Show(sizes);
    passes_.Show(values);
    strength_.Show(values);
    Layout();
  }
  void LoadControls() override {
    const EdgePageSettings& s = model_.edge;
    if (s.filterType >= 0 && s.filterType < 7) filters_[static_cast<std::size_t>(s.filterType)]->SetValue(true);
    // A stored size outside 0 to 2 selects no button here and stays in the settings until the user
    // picks one.
    if (s.structType >= 0 && s.structType < 3) sizes_[static_cast<std::size_t>(s.structType)]->SetValue(true);
    passes_.Load();
    strength_.Load();
  }

 private:
  std::vector<wxRadioButton*> sizes_;
  FilterNumberField passes_, strength_;
};

// ---- Morphological -------------------------------------------------------------------------

class MorphologyPanel : public FilterPagePanel {
 public:
  MorphologyPanel(wxWindow* parent, FilterSheetModel& model) : FilterPagePanel(parent, model, kMorphologyPageIndex) {
    MorphologyPageSettings& s = model_.morphology;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* filterBox = new wxStaticBoxSizer(wxVERTICAL, this, "Filter");
    filters_ = RadioGroup(filterBox->GetStaticBox(), filterBox,
                          {"Erode", "Dilate", "Open", "Close", "Top hat", "Well", "Gradient", "Distance", "Thinning",
                           "Watershed"},
                          [this](std::int32_t i) {
                            model_.morphology.filterType = i;
                            UpdateControls();
                            Changed();
                          });
    top->Add(filterBox, 0, wxEXPAND | wxALL, 6);
    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Options");
    wxWindow* box = options->GetStaticBox();
    threshold_ = NumberField(box, options, "Threshold", 1, 100, &s.threshold);
    elements_ = RadioGroup(box, options,
                           {"2 x 2 Square", "3 x 1 Row", "1 x 3 Colomn", "3 x 3 Cross", "5 x 5 Circle", "7 x 7 Circle",
                            "11 x 11 Circle"},
                           [this](std::int32_t i) {
                             // This page keeps two separate element choices: structOne for the
                             // seven shapes and structTwo, further down, for the three square
                             // sizes. Switching filters therefore does not disturb the other
                             // choice.
                             model_.morphology.structOne = i;
                             Changed();
                           });
    passes_ = NumberField(box, options, "Passes", 1, 10, &s.shared.passes);
    sizes_ = RadioGroup(box, options, {"3 x 3", "5 x 5", "7 x 7"}, [this](std::int32_t i) {
      model_.morphology.structTwo = i;
      Changed();
    });
    strength_ = NumberField(box, options, "Strength", 1, 10, &s.shared.strength);
    top->Add(options, 1, wxEXPAND | wxALL, 6);
    AddPreview(top);
    SetSizer(top);
  }
  void Save() override { model_.morphology.Save(model_.Store()); }
  // Enter in one of this page's fields only takes the typed value; the sheet stays open.
  bool EnterActsAsOk() const override { return false; }
  // May change the settings as well as the controls, since the last four filters are not offered
  // for 24-bit images.
  void UpdateControls() override {
    MorphologyPageSettings& s = model_.morphology;
    const image::PackedDib* image = model_.Image();
    // Tests the pointer and then the image itself, so with no image loaded the page behaves as for
    // a non-colour one.
    const bool colour = image && *image && image->Header().biBitCount == 24;
    for (std::size_t i = 6; i < 10; ++i) filters_[i]->Enable(!colour);
    if (colour && s.filterType >= 6 && s.filterType <= 9) {
      // Falls back to Erode, because the selected button has just been disabled. LoadControls
      // moves the mark to the new choice; the store learns of it at the next save.
      s.filterType = 0;
      LoadControls();
    }
    const std::int32_t f = s.filterType;
    // The three ranges do not overlap, so at most one option group shows: shapes for 0 to 3, sizes
    // for 4 to 6, threshold for 7 to 9. Gradient (6) has sizes and passes but no strength.
    const bool elements = f >= 0 && f <= 3, sizes = f >= 4 && f <= 6, threshold = f >= 7 && f <= 9;
    for (wxRadioButton* b : elements_) b->Show(elements);
    for (wxRadioButton* b : sizes_) b->Show(sizes);
    threshold_.Show(threshold);
    passes_.Show(!threshold);
    strength_.Show(f == 4 || f == 5);
    Layout();
  }
  void LoadControls() override {
    const MorphologyPageSettings& s = model_.morphology;
    if (s.filterType >= 0 && s.filterType < 10) filters_[static_cast<std::size_t>(s.filterType)]->SetValue(true);
    if (s.structOne >= 0 && s.structOne < 7) elements_[static_cast<std::size_t>(s.structOne)]->SetValue(true);
    if (s.structTwo >= 0 && s.structTwo < 3) sizes_[static_cast<std::size_t>(s.structTwo)]->SetValue(true);
    for (FilterNumberField* f : {&threshold_, &passes_, &strength_}) f->Load();
  }

 private:
  std::vector<wxRadioButton*> elements_, sizes_;
  FilterNumberField threshold_, passes_, strength_;
};

// ---- Kernel --------------------------------------------------------------------------------

class KernelPanel : public FilterPagePanel {
 public:
  KernelPanel(wxWindow* parent, FilterSheetModel& model) : FilterPagePanel(parent, model, kKernelPageIndex) {
    KernelPageSettings& s = model_.kernel;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, this, "Filter type");
    filters_ = RadioGroup(typeBox->GetStaticBox(), typeBox, {"Convolution", "Morphological"}, [this](std::int32_t i) {
      // Goes through the kernel page object instead of setting the member directly. The list is
      // refilled afterwards because the current list may be a different one for the new type.
      model_.kernelPage.SetFilterType(i);
      UpdateControls();
      FillList();
    });
    left->Add(typeBox, 0, wxEXPAND | wxALL, 6);
    auto* optionBox = new wxStaticBoxSizer(wxVERTICAL, this, "Option");
    wxWindow* box = optionBox->GetStaticBox();
    // Only stores the choice in the model. Unlike the other pages' handlers it does not call
    // Changed(), so the value reaches the store with the next Save.
    operations_ = RadioGroup(box, optionBox, {"Erode", "Dilate", "Open", "Close"}, [this](std::int32_t i) {
      model_.kernel.kerFilterType = i;
    });
    passes_ = NumberField(box, optionBox, "Passes", 1, 10, &s.shared.passes);
    strength_ = NumberField(box, optionBox, "Strength", 1, 10, &s.shared.strength);
    left->Add(optionBox, 0, wxEXPAND | wxALL, 6);
    top->Add(left, 0, wxEXPAND);
    auto* listBox = new wxStaticBoxSizer(wxVERTICAL, this, "Kernels");
    list_ = new wxListBox(listBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(180, 220));
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { model_.kernelPage.Select(e.GetSelection()); });
    list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EditKernel(); });
    listBox->Add(list_, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Pairs each caption with a member function so that one loop can build the buttons. The
    // functions share the signature of no arguments and no result.
    const std::pair<const char*, void (KernelPanel::*)()> actions[] = {
        {"Edit...", &KernelPanel::EditKernel}, {"New...", &KernelPanel::NewKernel}, {"Delete", &KernelPanel::DeleteKernel}};
    for (const auto& [label, method] : actions) {
      auto* b = new wxButton(listBox->GetStaticBox(), wxID_ANY, label);
      b->Bind(wxEVT_BUTTON, [this, action = method](wxCommandEvent&) { (this->*action)(); });
      buttons->Add(b, 0, wxALL, 2);
    }
    listBox->Add(buttons, 0, wxALL, 2);
    top->Add(listBox, 1, wxEXPAND | wxALL, 6);
    SetSizer(top);
  }
  // Opening must come before FillList, which reads the opened lists, and it happens once. Later
  // activations keep the lists already in memory.
  void Activate() override {
    if (!opened_) {
      // The libraries are read when the page's window first shows.
      model_.kernelPage.Open();
      opened_ = true;
      FillList();
    }
    FilterPagePanel::Activate();
  }
  void Save() override { model_.kernel.Save(model_.Store()); }
  void UpdateControls() override {
    const std::int32_t f = model_.kernel.filterType;
    if (f != 0 && f != 1) return;
    // Convolution (0) uses strength, morphological kernels (1) use the four operations; passes
    // serve both and stay visible.
    for (wxRadioButton* b : operations_) b->Show(f == 1);
    strength_.Show(f == 0);
    Layout();
  }
  void LoadControls() override {
    const KernelPageSettings& s = model_.kernel;
    if (s.filterType == 0 || s.filterType == 1) filters_[static_cast<std::size_t>(s.filterType)]->SetValue(true);
    if (s.kerFilterType >= 0 && s.kerFilterType < 4) operations_[static_cast<std::size_t>(s.kerFilterType)]->SetValue(true);
    passes_.Load();
    strength_.Load();
  }
  wxListBox* List() const { return list_; }

  // Rebuilds the whole list and then restores the selection from the kernel page's own position.
  // Call it after anything that changes the list, or the rows shown no longer match the positions
  // given to Select.
  void FillList() {
    list_->Clear();
    for (const KERNAL& k : model_.kernelPage.CurrentList()) list_->Append(U16(k.name));
    const std::int32_t at = model_.kernelPage.Position();
    // The position can lie outside the list, for instance when the list is empty; then nothing is
    // selected.
    if (at >= 0 && static_cast<std::size_t>(at) < list_->GetCount()) list_->SetSelection(at);
  }
  void EditKernel() {
    const KERNAL* selected = model_.kernelPage.Selected();
    if (!selected) {
      Message(this, "ids_pdmuststructure");
      return;
    }
    // The editor receives a form built from the record, and the pointer is not used again, so
    // storing may change the list while the editor is open.
    RunEditor(KernelEditorForm::FromRecord(*selected));
  }
  void NewKernel() { RunEditor(KernelEditorForm{}); }
  // The question is passed as a callback, so the kernel page decides when to ask. An outcome other
  // than the three below, such as a refusal, ends without a message and leaves the list as it is.
  void DeleteKernel() {
    const KernelDeleteResult r = model_.kernelPage.Delete([this] {
      return ui::ShowMessageBox(this, ui::UiText("ids_pddeletekernel"), wxYES_NO | wxICON_QUESTION) == wxYES;
    });
    if (r == KernelDeleteResult::EmptyList) Message(this, "ids_pdnostructure");
    if (r == KernelDeleteResult::NoSelection) Message(this, "ids_pdselectstructure");
    if (r == KernelDeleteResult::Deleted) FillList();
  }

 private:
  // Runs the editor for both new and existing kernels. The callback tells the editor whether it
  // may close: each false keeps it open with the typed values, so the user can correct a missing
  // name or choose another after declining to overwrite.
  void RunEditor(const KernelEditorForm& form) {
    KernelEditorDialog editor(this, form, model_.kernelPage.IsElementList(),
                              [this](const KernelEditorForm& f, bool modified) {
                                const KernelStoreResult r = model_.kernelPage.Store(f, modified, [this] {
                                  return ui::ShowMessageBox(this, ui::UiText("ids_pdoverwrite"),
                                                            wxYES_NO | wxICON_INFORMATION) == wxYES;
                                });
                                switch (r) {
                                  case KernelStoreResult::NoName: Message(this, "ids_pdmustname"); return false;
                                  case KernelStoreResult::NoSize: Message(this, "ids_pdkernelsize"); return false;
                                  case KernelStoreResult::NoValue: Message(this, "ids_pdinputvalue"); return false;
                                  case KernelStoreResult::Declined: return false;
                                  default: return true;
                                }
                              });
    // Reached with wxID_OK only after the store callback returned true, so the list is rebuilt for
    // accepted kernels and not after Cancel.
    if (editor.ShowModal() == wxID_OK) FillList();
  }

  bool opened_ = false;
  std::vector<wxRadioButton*> operations_;
  FilterNumberField passes_, strength_;
  wxListBox* list_ = nullptr;
};

}  // namespace

// ---- Sheet ---------------------------------------------------------------------------------

FilterSheetDialog::FilterSheetDialog(wxWindow* parent, FilterSheetModel& model)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_pdfilters"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      model_(model) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  book_ = new wxNotebook(this, wxID_ANY);
  // The order here is the tab order. PressApply passes the tab number to the model as the page
  // number, so it must agree with the index constant each panel gives its base. The notebook is
  // the parent window and destroys the panels; pages_ only refers to them.
  pages_ = {new EnhancePanel(book_, model_), new EdgePanel(book_, model_), new MorphologyPanel(book_, model_),
            new KernelPanel(book_, model_)};
  for (std::int32_t i = 0; i < 4; ++i) book_->AddPage(pages_[static_cast<std::size_t>(i)], ui::UiText(FilterPageTitleKey(i)));
  top->Add(book_, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  undo_ = new wxButton(this, wxID_ANY, ui::UiText("ids_pdundo"));
  undo_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressUndo(); });
  // The model may already hold applied steps when the sheet opens.
  undo_->Enable(model_.AppliedCount() != 0);
  buttons->Add(undo_, 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  // The handler does not skip the event, so the standard dialog handling of OK does not run and
  // PressOk alone ends the sheet. Cancel works the same way.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOk(); });
  buttons->Add(ok, 0, wxRIGHT, 8);
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(wxID_CANCEL); });
  buttons->Add(cancel, 0, wxRIGHT, 8);
  auto* apply = new wxButton(this, wxID_APPLY, "Apply Now");
  apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressApply(); });
  buttons->Add(apply);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Close(wxID_CANCEL); });
  // Enter in a page's number field, after the field took the value.
  Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { PressEnter(); });
  // Bound after the pages were added, so events sent while the notebook was being filled do not
  // activate a page too early.
  book_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& e) { PageChanging(e.GetOldSelection()); });
  book_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (e.GetSelection() >= 0) pages_[static_cast<std::size_t>(e.GetSelection())]->Activate();
  });
  // Gives the first page its activation, which no notebook event would do. It must come last, as
  // it needs the pages and buttons to exist.
  SelectPage(model_.StartPage());
}

FilterSheetDialog::~FilterSheetDialog() = default;

std::int32_t FilterSheetDialog::ActivePage() const { return book_->GetSelection(); }

// Switches pages from code. Choosing the page already shown just activates it again; numbers
// outside 0 to 3 are ignored.
void FilterSheetDialog::SelectPage(std::int32_t page) {
  if (page < 0 || page > 3) return;
  if (book_->GetSelection() == page) {
    pages_[static_cast<std::size_t>(page)]->Activate();
    return;
  }
  // ChangeSelection sends no events: the pages are told here.
  const std::int32_t from = book_->GetSelection();
  // Same order as for a click on a tab: the old page is deactivated before the new one is
  // activated.
  PageChanging(from);
  book_->ChangeSelection(static_cast<std::size_t>(page));
  pages_[static_cast<std::size_t>(page)]->Activate();
}

void FilterSheetDialog::PageChanging(std::int32_t from) {
  if (from >= 0 && from < 4) pages_[static_cast<std::size_t>(from)]->Deactivate();
}

void FilterSheetDialog::PressApply() {
  const std::int32_t page = ActivePage();
  if (page < 0) return;
  // The apply step reads its settings from the store, so the page has to be saved before
  // ApplyPage.
  pages_[static_cast<std::size_t>(page)]->Save();
  model_.ApplyPage(page);
  // Only ever turns Undo on. Turning it off is left to PressUndo, once no applied step remains.
  if (model_.AppliedCount() != 0) undo_->Enable(true);
  pages_[static_cast<std::size_t>(page)]->Refresh();
}

void FilterSheetDialog::PressUndo() {
  model_.Undo();
  undo_->Enable(model_.AppliedCount() != 0);
  const std::int32_t page = ActivePage();
  if (page >= 0) pages_[static_cast<std::size_t>(page)]->Refresh();
}

bool FilterSheetDialog::UndoEnabled() const { return undo_->IsEnabled(); }

// Asks the page first: the morphology page answers no, so Enter there leaves the sheet open.
void FilterSheetDialog::PressEnter() {
  const std::int32_t page = ActivePage();
  if (page >= 0 && pages_[static_cast<std::size_t>(page)]->EnterActsAsOk()) PressOk();
}

// Applies only the page in front; settings changed on other pages are kept but not run on the
// image.
void FilterSheetDialog::PressOk() {
  PressApply();
  Close(wxID_OK);
}

// Common end for OK, Cancel and the window's close box. It hides wxWindow::Close(bool), so a call
// inside this class passes a return code, not a force flag.
void FilterSheetDialog::Close(int code) {
  // A second call would deactivate the pages again and end the modal loop twice.
  if (closed_) return;
  closed_ = true;
  // Every visited page keeps its last values.
  for (FilterPagePanel* p : pages_) p->Deactivate();
  // EndModal is valid only inside ShowModal; otherwise the code is just recorded for the caller.
  if (IsModal()) EndModal(code);
  else SetReturnCode(code);
}

bool RunFilterSheet(wxWindow* parent, FilterSheetModel& model) {
  FilterSheetDialog sheet(parent, model);
  const int result = sheet.ShowModal();
  // Cancel does not take back steps already applied. Apply Now followed by Cancel therefore still
  // returns true while an applied step remains.
  return result == wxID_OK || model.AppliedCount() != 0;
}

// ---- Kernel editor -------------------------------------------------------------------------

KernelEditorDialog::KernelEditorDialog(wxWindow* parent, const KernelEditorForm& form, bool element,
                                       std::function<bool(const KernelEditorForm&, bool)> store)
    : wxDialog(parent, wxID_ANY, "Edit Kernel"), form_(form), element_(element), store_(std::move(store)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const auto row = [this, top](const wxString& label, wxWindow* a, wxWindow* b = nullptr) {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    r->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    r->Add(a, 1, wxRIGHT, 6);
    if (b) r->Add(b, 0);
    top->Add(r, 0, wxEXPAND | wxALL, 4);
    return r;
  };
  name_ = new wxTextCtrl(this, wxID_ANY, U16(form_.name));
  name_->SetMaxLength(KernelEditorForm::kMaxName);
  // Bound after the control got its initial text, so showing the record does not count as an edit.
  // The grid cells are handled the same way.
  name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
  row("Name", name_);
  const auto spin = [this](std::int32_t min, std::int32_t max, std::int32_t value) {
    return new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, -1), wxSP_ARROW_KEYS, min, max,
                          value);
  };
  columns_ = spin(1, 9, form_.columns);
  rows_ = spin(1, 9, form_.rows);
  auto* fill = new wxButton(this, wxID_ANY, "Fill");
  auto* sizeRow = row("Kernel Size", columns_, rows_);
  sizeRow->Add(fill, 0, wxLEFT, 6);
  grid_ = new wxPanel(this);
  top->Add(grid_, 1, wxEXPAND | wxALL, 6);
  // The offsets count from 0, so a kernel of 5 columns allows 0 to 4. BuildGrid sets these limits
  // again after a resize.
  anchorX_ = spin(0, form_.columns - 1, form_.anchorX);
  anchorY_ = spin(0, form_.rows - 1, form_.anchorY);
  row("X Offset / Y Offset", anchorX_, anchorY_);
  boost_ = spin(-255, 255, form_.boost);
  auto* boostRow = row("Boost", boost_);
  // Structuring elements have no boost; a hidden field still carries the record's value.
  top->Show(boostRow, !element_, true);
  auto* buttons = CreateButtonSizer(wxOK | wxCANCEL);
  top->Add(buttons, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);
  // Only OK is taken over, because it may be refused. Cancel keeps the standard dialog behaviour
  // and never reaches the store callback.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOk(); }, wxID_OK);
  fill->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDialog ask(this, wxID_ANY, "Fill Value");
    auto* s = new wxBoxSizer(wxVERTICAL);
    auto* value = new wxSpinCtrl(&ask, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 1);
    s->Add(value, 0, wxALL, 8);
    s->Add(ask.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL, 8);
    ask.SetSizerAndFit(s);
    if (ask.ShowModal() == wxID_OK) Fill(value->GetValue());
  });
  // Either control passes both numbers, since a resize always rebuilds the full grid.
  const auto resized = [this](wxSpinEvent&) { SetSize(columns_->GetValue(), rows_->GetValue()); };
  columns_->Bind(wxEVT_SPINCTRL, resized);
  rows_->Bind(wxEVT_SPINCTRL, resized);
  for (wxSpinCtrl* a : {anchorX_, anchorY_})
    a->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) {
      modified_ = true;
      // Copied into the form at once, because MarkAnchor takes the position from there and not
      // from the controls.
      form_.anchorX = anchorX_->GetValue();
      form_.anchorY = anchorY_->GetValue();
      MarkAnchor();
    });
  boost_->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { modified_ = true; });
  BuildGrid();
  Fit();
}

// Null outside the grid. Cells lie row by row: with 3 columns, column 2 of row 1 is entry 2 + 1 *
// 3 = 5. This holds only while cells_ matches the form's size, so a resize must be followed by
// BuildGrid.
wxTextCtrl* KernelEditorDialog::CellEdit(std::int32_t column, std::int32_t row) const {
  if (column < 0 || row < 0 || column >= form_.columns || row >= form_.rows) return nullptr;
  return cells_[static_cast<std::size_t>(row * form_.columns + column)];
}

// Recreates the edit fields from the form. Numbers typed earlier exist only in the old fields
// until ReadBack, so they are lost here.
void KernelEditorDialog::BuildGrid() {
  grid_->DestroyChildren();
  // The pointers refer to the fields just destroyed and must go before new ones are added.
  cells_.clear();
  auto* sizer = new wxGridSizer(form_.rows, form_.columns, 3, 4);
  for (std::int32_t r = 0; r < form_.rows; ++r)
    for (std::int32_t c = 0; c < form_.columns; ++c) {
      auto* edit = new wxTextCtrl(grid_, wxID_ANY, wxString::Format("%d", form_.Cell(c, r)), wxDefaultPosition,
                                  wxSize(44, -1), wxTE_CENTRE);
      edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });
      sizer->Add(edit, 0, wxEXPAND);
      cells_.push_back(edit);
    }
  grid_->SetSizer(sizer, true);
  anchorX_->SetRange(0, form_.columns - 1);
  anchorY_->SetRange(0, form_.rows - 1);
  // Needs the full set of cells, as it looks up each one through CellEdit.
  MarkAnchor();
  grid_->Layout();
  Fit();
}

void KernelEditorDialog::MarkAnchor() {
  for (std::int32_t r = 0; r < form_.rows; ++r)
    for (std::int32_t c = 0; c < form_.columns; ++c) {
      wxTextCtrl* e = CellEdit(c, r);
      const bool anchor = c == form_.anchorX && r == form_.anchorY;
      // The null colour returns a cell to its default background, which clears the previous mark.
      e->SetBackgroundColour(anchor ? wxColour(255, 236, 160) : wxNullColour);
      e->Refresh();
    }
}

// Takes kernel columns and rows, and hides wxWindow::SetSize inside this class. Too large a size
// brings a message and leaves the form unchanged.
void KernelEditorDialog::SetSize(std::int32_t columns, std::int32_t rows) {
  if (columns > KernelEditorForm::kMaxSide || rows > KernelEditorForm::kMaxSide) {
    Message(this, "ids_pdexceed");
    return;
  }
  modified_ = true;
  form_.Rebuild(columns, rows, 0);
  // Puts the anchor in the middle, rounding down for even sizes: 5 columns give 2, 4 columns give
  // 1.
  form_.anchorX = (form_.columns - 1) / 2;
  form_.anchorY = (form_.rows - 1) / 2;
  columns_->SetValue(form_.columns);
  rows_->SetValue(form_.rows);
  BuildGrid();
  // Set after BuildGrid, which widens the limits first. Going from 3 to 7 columns moves the anchor
  // to 3, above the old maximum of 2.
  anchorX_->SetValue(form_.anchorX);
  anchorY_->SetValue(form_.anchorY);
}

void KernelEditorDialog::Fill(std::int32_t value) {
  form_.cells.assign(form_.cells.size(), value);
  BuildGrid();
  // The new fields get their text before their handlers are bound, so the change has to be flagged
  // here.
  modified_ = true;
}

// Brings everything typed into the form. The anchor is clamped to the current size, so it always
// names an existing cell.
void KernelEditorDialog::ReadBack() {
  form_.name = ToU16(name_->GetValue().Left(KernelEditorForm::kMaxName));
  form_.anchorX = std::clamp(anchorX_->GetValue(), 0, form_.columns - 1);
  form_.anchorY = std::clamp(anchorY_->GetValue(), 0, form_.rows - 1);
  form_.boost = boost_->GetValue();
  for (std::int32_t r = 0; r < form_.rows; ++r)
    for (std::int32_t c = 0; c < form_.columns; ++c) {
      long v = 0;
      // Blanks around a number are ignored, and text that is not a whole number counts as 0: " 12
      // " gives 12, while an empty cell or "1.5" gives 0.
      form_.Cell(c, r) = CellEdit(c, r)->GetValue().Trim().Trim(false).ToLong(&v) ? static_cast<std::int32_t>(v) : 0;
    }
}

// The form must be read back first, as the callback sees only the form. If the callback refuses,
// the editor stays open with its fields intact; without a callback, OK simply closes it.
void KernelEditorDialog::PressOk() {
  ReadBack();
  if (store_ && !store_(form_, modified_)) return;
  if (IsModal()) EndModal(wxID_OK);
  else SetReturnCode(wxID_OK);
}

}  // namespace lumavist::processing
