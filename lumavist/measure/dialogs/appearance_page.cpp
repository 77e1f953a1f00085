/*
 * Shows the default appearance of measurements in a property grid and moves values between three
 * places: the stores in `state_`, the copy in `model_`, and the grid's own properties. Building
 * goes from the stores through the model to the grid, while applying reads the grid back into the
 * model and then hands the model to the stores. A section index and an item index form each
 * property's name, which ties it to its model entry, so model and grid must keep the same shape
 * between a build and the next read.
 */
#include "measure/dialogs/appearance_page.h"

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "measure/draw/samples.h"
#include "measure/measurement.h"
#include "measure/name_prefixes.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

namespace {

using Kind = AppearanceItemKind;

// The lowest byte is red, then green, then blue: 0x0080FF gives red 255, green 128, blue 0.
// `FromColour` must pack in the same order, or red and blue swap on each round trip.
wxColour ToColour(std::int64_t rgb) {
  return wxColour(static_cast<unsigned char>(rgb & 0xFF), static_cast<unsigned char>((rgb >> 8) & 0xFF),
                  static_cast<unsigned char>((rgb >> 16) & 0xFF));
}
// The bytes are widened to 64 bits before shifting, so the result is non-negative: red 255, green
// 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha is dropped.
std::int64_t FromColour(const wxColour& c) {
  return static_cast<std::int64_t>(c.Red()) | static_cast<std::int64_t>(c.Green()) << 8 |
         static_cast<std::int64_t>(c.Blue()) << 16;
}

// Adapter handed to `BuildAppearanceGrid` as its text lookup; the model holds UTF-8, so captions
// are converted back with `FromUTF8` when shown.
std::string Text(std::string_view key) { return ui::UiText(key).utf8_string(); }

// Section 2, item 0 becomes "s2.i0". The name rests on positions and not on captions, so
// translated or equal captions cannot break the lookup in `ItemProperty`.
wxString PropertyName(std::size_t section, std::size_t item) { return wxString::Format("s%zu.i%zu", section, item); }

// Line-style and arrow-head choices show drawn samples, as the object would be drawn.
wxPGChoices SampleChoices(Kind kind, std::int64_t count) {
  wxPGChoices choices;
  const wxSize size(48, 14);
  for (std::int64_t i = 0; i < count; ++i) {
    wxBitmap bitmap(size);
    {
      // The inner block ends the life of the DC before the bitmap is used; a bitmap should not be
      // handed on while it is still selected into a memory DC.
      wxMemoryDC dc(bitmap);
      const IRect r{0, 0, size.GetWidth(), size.GetHeight()};
      if (kind == Kind::LineStyle) DrawLineStyleSample(dc, r, 0x000000, 0xFFFFFF, static_cast<std::int32_t>(i));
      else DrawArrowSample(dc, r, 0x000000, 0xFFFFFF, static_cast<std::int32_t>(i));
    }
    // The choice value equals its position, so `ReadGrid` can store the selected index directly as
    // the style number.
    choices.Add(wxString::Format("%lld", static_cast<long long>(i)), bitmap, static_cast<int>(i));
  }
  return choices;
}

// The grid keeps a label item's value as the ticked texts, so equal texts (a user column
// named like a built-in content) get a number to stay apart.
wxArrayString UniqueOptionTexts(const std::vector<LabelOption>& options) {
  wxArrayString texts;
  for (const LabelOption& o : options) {
    wxString text = wxString::FromUTF8(o.text);
    // Counts up until the text is free: three options named "Area" become "Area", "Area (2)" and
    // "Area (3)". The result depends on the order of the options alone, so `ReadGrid` can work out
    // the same texts again.
    for (int n = 2; texts.Index(text) != wxNOT_FOUND; ++n) text = wxString::Format("%s (%d)", wxString::FromUTF8(o.text), n);
    texts.Add(text);
  }
  return texts;
}

// Values are numbered from 0 in list order, which makes the stored value of a choice item the same
// as its index in `options`.
wxPGChoices TextChoices(const std::vector<std::string>& texts) {
  wxPGChoices choices;
  for (std::size_t i = 0; i < texts.size(); ++i) choices.Add(wxString::FromUTF8(texts[i]), static_cast<int>(i));
  return choices;
}

// The height counts in pixels whatever its sign, so -12 and 12 both give a 12 pixel font, and 0 is
// raised to 1. The weight is held to 1..1000, the range `SetNumericWeight` accepts.
wxFont ToFont(const FontChoice& f) {
  wxFontInfo info(wxSize(0, std::max(1, std::abs(f.height))));
  info.FaceName(wxString::FromUTF8(f.face)).Italic(f.italic != 0);
  wxFont font(info);
  font.SetNumericWeight(std::clamp(f.weight, 1, 1000));
  return font;
}

// The counterpart of `ToFont`: a 12 pixel font is stored as height -12. Any style other than
// normal, slanted included, is stored as italic, and the face name is cut to its first 31 bytes of
// UTF-8.
FontChoice FromFont(const wxFont& font) {
  FontChoice f;
  f.height = -std::max(1, font.GetPixelSize().GetHeight());
  f.weight = font.GetNumericWeight();
  f.italic = font.GetStyle() == wxFONTSTYLE_NORMAL ? 0 : 1;
  f.face = font.GetFaceName().utf8_string().substr(0, 31);
  return f;
}

// Makes a new property showing the item's current value. Ownership passes to the caller:
// `ShowModel` gives it to the grid, `OnDefaults` deletes it after taking its value. The kind picks
// the property class here, and `ReadGrid` relies on that class when it reads the value back, so a
// change to one switch needs the same change in the other.
wxPGProperty* MakeProperty(const AppearanceItem& it, const wxString& name) {
  const wxString caption = wxString::FromUTF8(it.caption);
  switch (it.kind) {
    case Kind::Label: {
      wxPGChoices choices;
      wxArrayString ticked;
      const wxArrayString texts = UniqueOptionTexts(it.labelOptions);
      for (std::size_t i = 0; i < it.labelOptions.size(); ++i) {
        choices.Add(texts[i], static_cast<int>(i));
        if (it.labelOptions[i].ticked) ticked.Add(texts[i]);
      }
      return new wxMultiChoiceProperty(caption, name, choices, ticked);
    }
    case Kind::LabelPosition:
    case Kind::Choice: {
      wxPGChoices choices = TextChoices(it.options);
      return new wxEnumProperty(caption, name, choices, static_cast<int>(it.value));
    }
    case Kind::LineStyle:
    case Kind::Arrow: {
      // `hi` is the largest valid style number, so the count is one more: `hi` = 4 draws samples 0
      // to 4.
      wxPGChoices choices = SampleChoices(it.kind, it.hi + 1);
      return new wxEnumProperty(caption, name, choices, static_cast<int>(it.value));
    }
    case Kind::Number: {
      auto* p = new wxIntProperty(caption, name, static_cast<long>(it.value));
      p->SetAttribute(wxPG_ATTR_MIN, static_cast<long>(it.lo));
      p->SetAttribute(wxPG_ATTR_MAX, static_cast<long>(it.hi));
      p->SetEditor(wxPGEditor_SpinCtrl);
      return p;
    }
    case Kind::Colour:
      return new wxColourProperty(caption, name, ToColour(it.value));
    case Kind::Switch:
      return new wxBoolProperty(caption, name, it.value != 0);
    case Kind::Font:
      return new wxFontProperty(caption, name, ToFont(it.font));
    case Kind::NamePrefix:
      return new wxStringProperty(caption, name, wxString::FromUTF8(it.text));
  }
  return nullptr;
}

}  // namespace

wxDEFINE_EVENT(EVT_MEASURE_DEFINITIONS_CHANGED, wxCommandEvent);

AppearancePage::AppearancePage(wxWindow* parent, MeasureState& state)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "IDD_PROP"), state_(state) {
  // The spin editor used for number items belongs to the additional editors, which have to be
  // registered before a property asks for it.
  wxPropertyGrid::RegisterAdditionalEditors();
  wxPropertyGrid::SetBoolChoices(ui::UiText("ids_true"), ui::UiText("ids_false"));
  auto* intro = new wxStaticText(this, wxID_ANY, "Set the default properties of the measurement object:");
  grid_ = new wxPropertyGrid(this, kAppearanceGridControl, wxDefaultPosition, FromDIP(wxSize(420, 360)),
                             wxPG_SPLITTER_AUTO_CENTER | wxPG_DEFAULT_STYLE);
  grid_->SetCaptionTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  auto* defaults = new wxButton(this, kAppearanceDefaultsButton, "Defaults");
  auto* hint = new wxStaticText(this, wxID_ANY, wxString());
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(hint, 1, wxALIGN_CENTER_VERTICAL);
  bottom->Add(defaults, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(intro, 0, wxALL, 6);
  top->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  top->Add(bottom, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);
  lorvan_dialog(this, "IDD_PROP");
  // This event reports edits made by the user; values set from code do not raise it, which is why
  // `OnDefaults` marks the page as modified itself.
  grid_->Bind(wxEVT_PG_CHANGED, [this](wxPropertyGridEvent&) { modified_ = true; });
  defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); });
  Bind(EVT_MEASURE_DEFINITIONS_CHANGED, [this](wxCommandEvent&) { RebuildGrid(); });
  BuildGrid();
}

// Replaces the model first and then the grid. Doing one without the other would leave names that
// point at the wrong items.
void AppearancePage::BuildGrid() {
  model_ = BuildAppearanceGrid(state_, Text);
  ShowModel();
}

// Clearing deletes the old properties, so pointers obtained earlier from `ItemProperty` are no
// longer valid afterwards. The freeze spares a repaint for each added row, and every section
// starts out closed.
void AppearancePage::ShowModel() {
  grid_->Freeze();
  grid_->Clear();
  for (std::size_t s = 0; s < model_.size(); ++s) {
    const AppearanceSection& section = model_[s];
    wxPGProperty* category =
        grid_->Append(new wxPropertyCategory(wxString::FromUTF8(section.caption), wxString::Format("s%zu", s)));
    for (std::size_t i = 0; i < section.items.size(); ++i)
      grid_->AppendIn(category, MakeProperty(section.items[i], PropertyName(s, i)));
  }
  grid_->CollapseAll();
  grid_->Thaw();
  grid_->Refresh();
}

wxPGProperty* AppearancePage::ItemProperty(std::size_t sectionIndex, std::size_t item) const {
  return grid_->GetPropertyByName(PropertyName(sectionIndex, item));
}

// Copies each grid value into the model without touching the stores. Items that have no property
// keep the value they had in the model.
void AppearancePage::ReadGrid() {
  for (std::size_t s = 0; s < model_.size(); ++s) {
    AppearanceSection& section = model_[s];
    for (std::size_t i = 0; i < section.items.size(); ++i) {
      wxPGProperty* p = ItemProperty(s, i);
      if (!p) continue;
      AppearanceItem& it = section.items[i];
      switch (it.kind) {
        case Kind::Label: {
          // The property's value is a list of ticked texts, so the numbered texts are built again
          // to match each one to its option.
          const wxArrayString texts = UniqueOptionTexts(it.labelOptions);
          const wxArrayString ticked = p->GetValue().GetArrayString();
          for (std::size_t o = 0; o < it.labelOptions.size(); ++o)
            it.labelOptions[o].ticked = ticked.Index(texts[o]) != wxNOT_FOUND;
          break;
        }
        case Kind::LabelPosition:
        case Kind::Choice:
        case Kind::LineStyle:
        case Kind::Arrow:
          // Takes the index of the selected entry, which is also its value because the choices are
          // numbered from 0 without gaps.
          it.value = p->GetChoiceSelection();
          break;
        case Kind::Number:
          it.value = p->GetValue().GetLong();
          break;
        case Kind::Colour: {
          // `wxColourProperty` derives from `wxSystemColourProperty`, whose `GetVal` gives the
          // colour together with its type; just the colour is kept.
          it.value = FromColour(static_cast<wxSystemColourProperty*>(p)->GetVal().m_colour);
          break;
        }
        case Kind::Switch:
          it.value = p->GetValue().GetBool() ? 1 : 0;
          break;
        case Kind::Font: {
          wxFont font;
          font << p->GetValue();
          // A value that does not convert to a usable font leaves the item's earlier font in
          // place.
          if (font.IsOk()) it.font = FromFont(font);
          break;
        }
        case Kind::NamePrefix:
          it.text = p->GetValueAsString().utf8_string();
          break;
      }
    }
  }
}

// Reads the grid, then lets `ApplyAppearanceGrid` write the stores. Number fields are refreshed
// from the model before the result is checked, so they are brought up to date after a refusal too.
bool AppearancePage::Apply() {
  ReadGrid();
  const AppearanceApplyResult r = ApplyAppearanceGrid(model_, state_);
  // Clamped values show as stored.
  for (std::size_t s = 0; s < model_.size(); ++s)
    for (std::size_t i = 0; i < model_[s].items.size(); ++i) {
      const AppearanceItem& it = model_[s].items[i];
      wxPGProperty* p = ItemProperty(s, i);
      if (p && it.kind == Kind::Number) p->SetValue(static_cast<long>(it.value));
    }
  if (r.ok) return true;
  for (std::size_t s = 0; s < model_.size(); ++s) {
    // `r.section` is matched against the section's own `number`, which need not be its position in
    // the model.
    if (model_[s].number != r.section) continue;
    if (wxPGProperty* p = ItemProperty(s, model_[s].items.size() - 1)) {
      // Sections start collapsed, so the parent is opened first; otherwise the selected item could
      // stay out of sight.
      grid_->Expand(p->GetParent());
      grid_->SelectProperty(p, false);
    }
  }
  const wxString text = r.refusalKey == "ids_nametolong" ? ui::NameTooLongText(static_cast<int>(kMaxNamePrefixLength))
                                                         : ui::UiText(r.refusalKey);
  ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION);
  return false;
}

void AppearancePage::OnDefaults() {
  // The edits are read first, so whatever the reset leaves alone keeps the user's present entry
  // instead of an older one from the model.
  ReadGrid();
  ResetAppearanceGrid(model_, state_);
  for (std::size_t s = 0; s < model_.size(); ++s)
    for (std::size_t i = 0; i < model_[s].items.size(); ++i) {
      wxPGProperty* p = ItemProperty(s, i);
      if (!p) continue;
      // A throwaway property turns the model value into the form its property class stores. It
      // never joins the grid, so it is deleted here. Setting values in place, unlike `ShowModel`,
      // keeps open sections open.
      wxPGProperty* fresh = MakeProperty(model_[s].items[i], PropertyName(s, i));
      p->SetValue(fresh->GetValue());
      delete fresh;
    }
  grid_->Refresh();
  modified_ = true;
}

// Changed definitions can alter the number of sections, items or options, so the grid is built
// anew instead of being updated in place.
void AppearancePage::RebuildGrid() { BuildGrid(); }

}  // namespace lumavist::measure
