/*
 * Builds the two overlay pages and the dialog that holds them, and turns what their controls hold
 * back into store records. Each page copies the record it is given and fills its controls from it;
 * Result() gathers the raw control values into an entries struct, which ApplyGeoEntries or
 * ApplyTextEntries converts without touching a control. The sheet reads both records when it is
 * built and writes both on OK or Apply, reporting each stored one through a callback. Apart from
 * the date type, list positions determine the stored numbers, so key tables and clamps must change
 * together.
 */
#include "capture/overlay_sheet.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/intl.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "capture/capture_engine.h"
#include "lorvan/lorvan.h"
#include "ui/color_picker.h"
#include "ui/colorref.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::capture {

namespace {

// The index here is the shape number itself, selected and stored without conversion. A new shape
// needs its key at the index equal to its RAVEK_MARKER number, a case in ShapeLayoutOf and a
// higher upper clamp.
constexpr std::array<const char*, 6> kShapeKeys = {"ids_marker",       "ids_markercross", "ids_rect",
                                                   "ids_markercircle", "ids_markercr",    "ids_markercc"};
constexpr std::array<const char*, 4> kPositionKeys = {"ids_lefttop", "ids_righttop", "ids_leftbottom",
                                                      "ids_rightbottom"};
// Serves both the font size and the scale size. The index, 0 to 6, is the stored value, so
// reordering keys changes what existing records mean.
constexpr std::array<const char*, 7> kSizeKeys = {"ids_smallest", "ids_smaller", "ids_small", "ids_medium",
                                                  "ids_large",    "ids_larger",  "ids_largest"};
constexpr std::array<const char*, 3> kBackgroundKeys = {"ids_overlaybgtrans", "ids_black", "ids_white"};
constexpr std::array<const char*, 3> kWeightKeys = {"ids_fontweightnormal", "ids_fontweightbold",
                                                    "ids_fontweightheavy"};

// A dialog number as the system reads it: optional sign, then digits; anything else is 0.
std::int32_t DialogNumber(const wxString& text, bool isSigned) {
  const wxString t = text.Strip(wxString::both);
  long long v = 0;
  if (t.empty() || !t.ToLongLong(&v)) return 0;
  if (!isSigned && v < 0) return 0;
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

int Clamped(int selection, int low, int high) { return std::clamp(selection, low, high); }

// The list is unsorted, so an item's index equals its key's index; the pages rely on that. The new
// control belongs to `parent`.
wxChoice* KeyedChoice(wxWindow* parent, int id, const auto& keys) {
  auto* choice = new wxChoice(parent, id);
  for (const char* key : keys) choice->Append(ui::UiText(key));
  return choice;
}

ui::CColorButton* OverlayColourButton(wxWindow* parent, int id, std::uint32_t automatic, std::uint32_t colour) {
  auto* button = new ui::CColorButton(parent, id, ui::ToWxColour(automatic));
  // The automatic colour shows as "automatic".
  if (colour != automatic) button->SetColor(ui::ToWxColour(colour));
  return button;
}

// Resolves an automatic button to its actual colour, so the record needs no special value for
// "automatic".
std::uint32_t ColourOf(const ui::CColorButton* button) {
  return ui::ToColorref(button->IsAutomatic() ? button->GetAutomaticColor() : button->GetColor());
}

// An edit limited to `chars` with a spin button writing into it.
wxBoxSizer* SpinEdit(wxWindow* parent, int id, int chars, int low, int high, wxTextCtrl*& edit, wxSpinButton*& spin) {
  edit = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(parent->FromDIP(48), -1));
  edit->SetMaxLength(static_cast<unsigned long>(chars));
  spin = new wxSpinButton(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(low, high);
  wxTextCtrl* e = edit;
  wxSpinButton* s = spin;
  // SetValue, unlike ChangeValue, sends wxEVT_TEXT, so a click on the arrows also runs the handler
  // below and goes on to the page, which marks itself modified.
  spin->Bind(wxEVT_SPIN, [e, s](wxSpinEvent&) { e->SetValue(wxString::Format("%d", s->GetValue())); });
  edit->Bind(wxEVT_TEXT, [e, s, low, high](wxCommandEvent& ev) {
    // Only the spin button is clamped; the text stays as typed. With a range of 1 to 100, typing
    // 250 sets the spin to 100 and an empty field sets it to 1.
    s->SetValue(std::clamp(DialogNumber(e->GetValue(), true), low, high));
    ev.Skip();
  });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
  return row;
}

// Command events travel from a control up to its parent page, so these bindings cover the page's
// controls, provided a control's own handler calls Skip(). `modified` is held by reference and
// must live as long as the page.
void MarkOnChange(wxWindow* page, bool& modified) {
  const auto mark = [&modified](wxCommandEvent& e) {
    modified = true;
    e.Skip();
  };
  for (const auto& type : {wxEVT_CHOICE, wxEVT_CHECKBOX, wxEVT_TEXT, wxEVT_BUTTON}) page->Bind(type, mark);
}

wxString DateSample(const std::tm& now, bool longForm) {
  const wxDateTime when(now);
  const wxString format = wxLocale::GetInfo(longForm ? wxLOCALE_LONG_DATE_FMT : wxLOCALE_SHORT_DATE_FMT);
  return when.Format(format.empty() ? wxString(longForm ? "%A, %B %d, %Y" : "%x") : format);
}

}  // namespace

// Label i names size field i + 1 of the record, so a field changes meaning with the shape: the
// radius is size1 for a circle but size3 for a cross with a circle. Labels fill from the front,
// and sizeCount must match their number.
ShapeLayout ShapeLayoutOf(std::int32_t shape) {
  switch (shape) {
    case RAVEK_MARKER_CROSS: return {{"ids_markercrosswidth", "ids_markercrossheight", "", ""}, 2, true};
    case RAVEK_MARKER_RECTANGLE: return {{"ids_markerrectwidth", "ids_markerrectheight", "", ""}, 2, true};
    case RAVEK_MARKER_CIRCLE: return {{"ids_markerradius", "", "", ""}, 1, false};
    case RAVEK_MARKER_CROSS_RECTANGLE:
      return {{"ids_markercrosswidth", "ids_markercrossheight", "ids_markerrectwidth", "ids_markerrectheight"}, 4, true};
    case RAVEK_MARKER_CROSS_CIRCLE:
      return {{"ids_markercrosswidth", "ids_markercrossheight", "ids_markerradius", ""}, 3, true};
    default: return {{"", "", "", ""}, 0, false};
  }
}

// Works on a copy, so what is not read survives, such as size3 of a plain cross or the other bits
// in flags. The shape is settled first because it decides which sizes and offsets are read.
MarkerGeo ApplyGeoEntries(MarkerGeo record, const GeoEntries& e) {
  record.shape = e.shapeSelection < 0 ? RAVEK_MARKER_NONE : std::min(e.shapeSelection, RAVEK_MARKER_CROSS_CIRCLE);
  const ShapeLayout layout = ShapeLayoutOf(record.shape);
  std::int32_t* sizes[4] = {&record.size1, &record.size2, &record.size3, &record.size4};
  // Typed values beyond the spins' ranges are brought back into them (the store refuses them).
  for (int i = 0; i < layout.sizeCount; ++i)
    *sizes[i] = std::min(DialogNumber(e.sizes[static_cast<std::size_t>(i)], false), 100);
  // Without a shape the page blanks the offset fields, which would read as 0; skipping them keeps
  // the stored offsets for when a shape is chosen again.
  if (record.shape != RAVEK_MARKER_NONE) {
    record.offsetX = std::clamp(DialogNumber(e.offsets[0], true), -50, 50);
    record.offsetY = std::clamp(DialogNumber(e.offsets[1], true), -50, 50);
  }
  record.colour = e.colour;
  // The rotation field is read whether or not the shape shows it.
  record.rotation = std::min(DialogNumber(e.rotation, false), 360) * 1000;
  record.flags = e.graduated ? (record.flags | RAVEK_MARKER_GRADUATED) : (record.flags & ~RAVEK_MARKER_GRADUATED);
  return record;
}

// A selection of -1 means nothing is chosen and ends as the first item: position 1, or 0 for font
// size, background and weight. Positions are stored from 1, so list index 2 gives 2 + 1 = 3.
MarkerText ApplyTextEntries(MarkerText record, const TextEntries& e, bool astronomy) {
  record.position = Clamped(e.positionSelection + 1, 1, 4);
  record.fontSize = Clamped(e.fontSizeSelection, 0, 6);
  record.background = Clamped(e.backgroundSelection, 0, 2);
  record.fontWeight = Clamped(e.fontWeightSelection, 0, 2);
  record.dateType = std::clamp(e.dateType, 0, 5);
  record.dateColour = e.dateColour;
  record.clarityColour = e.clarityColour;
  // The astronomy page has no scale controls, so the stored scale colour and size are left alone
  // and just the display is switched off.
  if (astronomy) {
    record.scaleShown = 0;
  } else {
    record.scaleColour = e.scaleColour;
    record.scaleShown = e.scaleShown ? 1 : 0;
    record.scaleSize = Clamped(e.scaleSizeSelection, 0, 6);
  }
  record.clarityShown = e.clarityShown ? 1 : 0;
  record.magnificationShown = e.magnificationShown ? 1 : 0;
  return record;
}

// The list order differs from the type numbers (0, 4, 5, 1, 2, 3), so the page attaches dateType
// to each item instead of storing the index. The item without a date must stay first, because
// EnableDependents takes a selection above 0 as a date being shown.
std::vector<DateTypeItem> DateTypeItems(const std::tm& now) {
  const wxString sample = ui::UiText("ids_sample");
  const wxString shortDate = DateSample(now, false), longDate = DateSample(now, true);
  const wxString numeric = wxString::Format("%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  const wxString time = wxString::Format(" %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  const auto item = [&sample](const char* key, const wxString& date) {
    return wxString::Format("%s (%s: %s)", ui::UiText(key), sample, date);
  };
  return {{ui::UiText("ids_overlaydatenone"), 0},
          {item("ids_overlaydateshort", shortDate), 4},
          {item("ids_overlaydatelong", longDate), 5},
          {item("ids_overlaydatetshort", shortDate + time), 1},
          {item("ids_overlaydatetlong", longDate + time), 2},
          {item("ids_overlaydate1", numeric + time), 3}};
}

// ---- Geometric marker page -----------------------------------------------------------------

CMarkerGeoPage::CMarkerGeoPage(wxWindow* parent, const MarkerGeo& record) : wxPanel(parent), record_(record) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(FromDIP(8), FromDIP(6)));
  grid->Add(new wxStaticText(this, wxID_ANY, "Marker:"), 0, wxALIGN_CENTER_VERTICAL);
  shape_ = KeyedChoice(this, kIdGeoShape, kShapeKeys);
  grid->Add(shape_, 0);
  for (std::size_t i = 0; i < 4; ++i) {
    labels_[i] = new wxStaticText(this, wxID_ANY, wxString());
    grid->Add(labels_[i], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(SpinEdit(this, kIdGeoSizes[i], 3, 1, 100, sizes_[i], sizeSpins_[i]), 0);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    offsetLabels_[i] = new wxStaticText(this, wxID_ANY, ui::UiText(i == 0 ? "ids_markerx" : "ids_markery"));
    grid->Add(offsetLabels_[i], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(SpinEdit(this, kIdGeoOffsets[i], 3, -50, 50, offsets_[i], offsetSpins_[i]), 0);
  }
  rotationLabel_ = new wxStaticText(this, wxID_ANY, "Rotation (degrees):");
  grid->Add(rotationLabel_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(SpinEdit(this, kIdGeoRotation, 3, 0, 360, rotation_, rotationSpin_), 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Color:"), 0, wxALIGN_CENTER_VERTICAL);
  colour_ = OverlayColourButton(this, kIdGeoColour, kMarkerAutomaticColour, record.colour);
  grid->Add(colour_, 0);
  top->Add(grid, 0, wxALL, FromDIP(8));
  graduated_ = new wxCheckBox(this, kIdGeoGraduated, "Show the graduated scale");
  graduated_->SetValue((record.flags & RAVEK_MARKER_GRADUATED) != 0);
  top->Add(graduated_, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizer(top);
  lorvan_dialog(this, "IDD_MARKERGEO");
  // Room for the shape with the most rows, so that no shape's rows run over the check box.
  for (wxStaticText* label : labels_) label->SetLabel(ui::UiText("ids_markerrectheight"));
  // Measured while all rows are still visible: a sizer leaves hidden controls out, so after
  // UpdateShapeControls the minimum would fit just the current shape.
  SetMinSize(top->CalcMin());
  record_.shape = std::clamp(record.shape, 0, RAVEK_MARKER_CROSS_CIRCLE);
  shape_->SetSelection(record_.shape);
  UpdateShapeControls();
  // The choice already holds the new shape here, so record_.shape supplies the old one. Going from
  // a circle with radius 30 to a cross saves 30 in size1 and then shows it as the cross width.
  // Skip() lets the event reach MarkOnChange's handler on the page.
  shape_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
    // The fields still show the previous shape: keep what they hold, then show the new one.
    record_ = ResultFor(record_.shape);
    record_.shape = std::max(shape_->GetSelection(), 0);
    UpdateShapeControls();
    e.Skip();
  });
  MarkOnChange(this, modified_);
  modified_ = false;
}

// Refills the fields from record_, so typed text is lost unless it was saved there first, as the
// choice handler does. ChangeValue sends no text event: the page is not marked modified, and the
// spin buttons have to be set separately.
void CMarkerGeoPage::UpdateShapeControls() {
  const std::int32_t shape = std::max(shape_->GetSelection(), 0);
  const ShapeLayout layout = ShapeLayoutOf(shape);
  const std::int32_t values[4] = {record_.size1, record_.size2, record_.size3, record_.size4};
  // The record holds thousandths of a degree, the field whole degrees: 90000 shows as 90. The
  // field is filled even when hidden, because ApplyGeoEntries reads it for every shape and an
  // empty one would store 0.
  rotation_->ChangeValue(wxString::Format("%d", record_.rotation / 1000));
  rotationSpin_->SetValue(std::clamp(record_.rotation / 1000, 0, 360));
  for (std::size_t i = 0; i < 4; ++i) {
    const wxString label = *layout.sizeLabels[i] ? ui::UiText(layout.sizeLabels[i]) : wxString();
    labels_[i]->SetLabel(label);
    labels_[i]->Show(!label.empty());
    const bool shown = static_cast<int>(i) < layout.sizeCount;
    // Emptying an unused field does not harm the stored size, since ApplyGeoEntries stops at
    // sizeCount.
    sizes_[i]->ChangeValue(shown ? wxString::Format("%d", values[i]) : wxString());
    if (shown) sizeSpins_[i]->SetValue(std::clamp(values[i], 1, 100));
    sizes_[i]->Enable(shown);
    sizes_[i]->Show(shown);
    sizeSpins_[i]->Show(shown);
  }
  const bool any = shape != RAVEK_MARKER_NONE;
  const std::int32_t offsets[2] = {record_.offsetX, record_.offsetY};
  for (std::size_t i = 0; i < 2; ++i) {
    offsets_[i]->ChangeValue(any ? wxString::Format("%d", offsets[i]) : wxString());
    if (any) offsetSpins_[i]->SetValue(std::clamp(offsets[i], -50, 50));
    for (wxWindow* w : std::initializer_list<wxWindow*>{offsets_[i], offsetSpins_[i], offsetLabels_[i]}) {
      w->Show(any);
      w->Enable(any);
    }
  }
  colour_->Enable(any);
  for (wxWindow* w : std::initializer_list<wxWindow*>{rotation_, rotationSpin_, rotationLabel_}) w->Show(layout.rotation);
  // Showing and hiding controls does not move their neighbours; the sizer has to be run again.
  GetSizer()->Layout();
  Refresh();
}

MarkerGeo CMarkerGeoPage::Result() const { return ResultFor(shape_->GetSelection()); }

// The shape is a parameter because the choice handler needs the fields read under the previous
// shape, Result() under the selected one. Neither record_ nor a control is changed.
MarkerGeo CMarkerGeoPage::ResultFor(int shapeSelection) const {
  GeoEntries e;
  e.shapeSelection = shapeSelection;
  for (std::size_t i = 0; i < 4; ++i) e.sizes[i] = sizes_[i]->GetValue();
  for (std::size_t i = 0; i < 2; ++i) e.offsets[i] = offsets_[i]->GetValue();
  e.rotation = rotation_->GetValue();
  e.graduated = graduated_->GetValue();
  e.colour = ColourOf(colour_);
  return ApplyGeoEntries(record_, e);
}

// ---- Text overlay page ------------------------------------------------------------------------

CMarkerTxtPage::CMarkerTxtPage(wxWindow* parent, const MarkerText& record, bool astronomy)
    : wxPanel(parent), record_(record), astronomy_(astronomy) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(3, wxSize(FromDIP(8), FromDIP(6)));
  // Each row must fill three cells; without the spacer, the next row's label would slide into the
  // third column.
  const auto row = [&](const char* label, wxWindow* control, wxWindow* colour) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
    if (colour)
      grid->Add(colour, 0);
    else
      grid->AddSpacer(0);
  };
  position_ = KeyedChoice(this, kIdTxtPosition, kPositionKeys);
  fontSize_ = KeyedChoice(this, kIdTxtFontSize, kSizeKeys);
  background_ = KeyedChoice(this, kIdTxtBackground, kBackgroundKeys);
  fontWeight_ = KeyedChoice(this, kIdTxtFontWeight, kWeightKeys);
  row("Position:", position_, nullptr);
  row("Font Size:", fontSize_, nullptr);
  row("Font Weight:", fontWeight_, nullptr);
  row("Background:", background_, nullptr);
  dateType_ = new wxChoice(this, kIdTxtDateType);
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  localtime_r(&t, &now);
  for (const DateTypeItem& item : DateTypeItems(now))
    dateType_->Append(item.text, reinterpret_cast<void*>(static_cast<std::intptr_t>(item.dateType)));
  dateColour_ = OverlayColourButton(this, kIdTxtDateColour, kDateAutomaticColour, record.dateColour);
  row("Date:", dateType_, dateColour_);
  top->Add(grid, 0, wxALL, FromDIP(8));
  // In the astronomy edition these four pointers stay null. EnableDependents and Result test
  // scaleShown_ on behalf of the group, and the binding loop below skips the null entry.
  if (!astronomy) {
    auto* scale = new wxBoxSizer(wxHORIZONTAL);
    scaleShown_ = new wxCheckBox(this, kIdTxtScaleShown, "Show Scale");
    scaleSize_ = KeyedChoice(this, kIdTxtScaleSize, kSizeKeys);
    scaleColour_ = OverlayColourButton(this, kIdTxtScaleColour, kScaleAutomaticColour, record.scaleColour);
    magnification_ = new wxCheckBox(this, kIdTxtMagnification, "Show Magnification");
    scale->Add(scaleShown_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
    scale->Add(scaleSize_, 0, wxRIGHT, FromDIP(8));
    scale->Add(scaleColour_, 0, wxRIGHT, FromDIP(8));
    scale->Add(magnification_, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(scale, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
    scaleShown_->SetValue(record.scaleShown != 0);
    scaleSize_->SetSelection(record.scaleSize >= 0 && record.scaleSize <= 6 ? record.scaleSize : wxNOT_FOUND);
    magnification_->SetValue(record.magnificationShown != 0);
  }
  auto* clarity = new wxBoxSizer(wxHORIZONTAL);
  clarity_ = new wxCheckBox(this, kIdTxtClarity, "Show Clarity Factor");
  clarityColour_ = OverlayColourButton(this, kIdTxtClarityColour, kClarityAutomaticColour, record.clarityColour);
  clarity->Add(clarity_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  clarity->Add(clarityColour_, 0);
  top->Add(clarity, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizer(top);
  lorvan_dialog(this, astronomy ? "IDD_MARKERTXT_ASTRO" : "IDD_MARKERTXT");

  // A value outside the list shows as no selection. If the user leaves it so, applying stores the
  // first item.
  const auto select = [](wxChoice* c, std::int32_t v, std::int32_t high) {
    c->SetSelection(v >= 0 && v <= high ? v : wxNOT_FOUND);
  };
  select(position_, record.position - 1, 3);  // a stored 0 shows no selection
  select(fontSize_, record.fontSize, 6);
  select(background_, record.background, 2);
  select(fontWeight_, record.fontWeight, 2);
  // Matches the attached type, not the index: type 4 sits at index 1. An unknown type leaves the
  // list unselected, which Result() turns into 0, no date.
  for (unsigned i = 0; i < dateType_->GetCount(); ++i)
    if (reinterpret_cast<std::intptr_t>(dateType_->GetClientData(i)) == record.dateType)
      dateType_->SetSelection(static_cast<int>(i));
  clarity_->SetValue(record.clarityShown != 0);
  EnableDependents();
  for (wxWindow* w : std::initializer_list<wxWindow*>{scaleShown_, clarity_, dateType_})
    if (w) w->Bind(w == dateType_ ? wxEVT_CHOICE : wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        EnableDependents();
        e.Skip();
      });
  MarkOnChange(this, modified_);
}

// Disabling blocks input only: Result() still reads these controls, so the scale's size and colour
// are kept while the scale is switched off.
void CMarkerTxtPage::EnableDependents() {
  if (scaleShown_) {
    const bool on = scaleShown_->GetValue();
    for (wxWindow* w : std::initializer_list<wxWindow*>{scaleSize_, scaleColour_, magnification_}) w->Enable(on);
  }
  dateColour_->Enable(dateType_->GetSelection() > 0);
  clarityColour_->Enable(clarity_->GetValue());
}

MarkerText CMarkerTxtPage::Result() const {
  TextEntries e;
  e.positionSelection = position_->GetSelection();
  e.fontSizeSelection = fontSize_->GetSelection();
  e.backgroundSelection = background_->GetSelection();
  e.fontWeightSelection = fontWeight_->GetSelection();
  const int date = dateType_->GetSelection();
  e.dateType = date < 0 ? 0 : static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(dateType_->GetClientData(
                                  static_cast<unsigned>(date))));
  e.dateColour = ColourOf(dateColour_);
  e.clarityShown = clarity_->GetValue();
  e.clarityColour = ColourOf(clarityColour_);
  if (scaleShown_) {
    e.scaleShown = scaleShown_->GetValue();
    e.scaleSizeSelection = scaleSize_->GetSelection();
    e.scaleColour = ColourOf(scaleColour_);
    e.magnificationShown = magnification_->GetValue();
  }
  return ApplyTextEntries(record_, e, astronomy_);
}

// The callback runs after the store has accepted the record, so a window that re-reads it finds
// the new values. It may be empty.
bool ApplyTextPage(const CMarkerTxtPage& page, MarkerStore& store, const std::function<void(std::uint32_t)>& changed) {
  if (FAILED(store.SetText(page.Result()))) return false;
  if (changed) changed(kMarkerChangedText);
  return true;
}

// ---- The sheet ---------------------------------------------------------------------------------

CVideoOverlaySheet::CVideoOverlaySheet(wxWindow* parent, MarkerStore& store, bool astronomy,
                                       std::function<void(std::uint32_t)> changed)
    : store_(store), changed_(std::move(changed)) {
  // The style has to be set before Create, which picks the book control from it;
  // wxPROPSHEET_LISTBOOK gives the wxListbook looked for below.
  SetSheetStyle(wxPROPSHEET_LISTBOOK);
  SetSheetInnerBorder(6);
  SetSheetOuterBorder(8);
  Create(parent, wxID_ANY, ui::UiText("ids_videooverlay"));
  CreateButtons(wxOK | wxCANCEL | wxAPPLY);
  MarkerText text{};
  MarkerGeo geo{};
  store_.GetText(&text);
  store_.GetGeo(&geo);
  wxBookCtrlBase* book = GetBookCtrl();
  // The pages copy the records, so edits stay in the controls until ApplyPages. The book is their
  // parent and destroys them.
  text_ = new CMarkerTxtPage(book, text, astronomy);
  geo_ = new CMarkerGeoPage(book, geo);
  const wxString titles[2] = {ui::UiText(astronomy ? "ids_video" : "ids_markertxt"), ui::UiText("ids_markergeo")};
  book->AddPage(text_, titles[0], true);
  book->AddPage(geo_, titles[1]);
  // The page list is as wide as the wider title (64 to 256 pixels at 96 dpi), plus a margin.
  if (auto* listbook = dynamic_cast<wxListbook*>(book)) {
    // At 96 dpi a widest title of 120 pixels gives 120 + 8 + 20 = 148, and one of 40 is raised to
    // 64 and gives 92.
    int widest = 0;
    for (const wxString& t : titles) widest = std::max(widest, GetTextExtent(t).x);
    const int width = std::clamp(widest, FromDIP(64), FromDIP(256)) + FromDIP(8) + 20;
    listbook->GetListView()->SetMinSize(wxSize(width, -1));
  }
  LayoutDialog();
  // There is no Skip(), because wxDialog's own OK handling would close the sheet even after a
  // refusal. Cancel does not undo what Apply has already stored.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (ApplyPages()) EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyPages(); }, wxID_APPLY);
}

// The marker is tried even when the text record is refused, so one record may be stored and
// reported while the other is not. IsModified is not consulted: both records are written each
// time.
bool CVideoOverlaySheet::ApplyPages() {
  const bool textDone = ApplyTextPage(*text_, store_, changed_);
  const bool geoDone = SUCCEEDED(store_.SetGeo(geo_->Result()));
  if (geoDone && changed_) changed_(kMarkerChangedGeo);
  if (!textDone || !geoDone) {
    ui::ShowMessageBox(this, ui::UiText("ids_overlaynotstored"), wxOK | wxICON_EXCLAMATION);
    return false;
  }
  return true;
}

}  // namespace lumavist::capture
