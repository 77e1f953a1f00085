/*
 * Runs the window in which separate images, or frames captured live, are dyed, levelled, shifted
 * and mixed into one output picture. A channel is either offered in the source choice or listed as
 * a row, and handlers find it by the channel index stored with the row. A typical edit writes
 * channel or global values, refills the lists if rows change, and ends in Changed, which
 * recomputes and notifies the owner or leaves both to the live worker. Values shared with that
 * worker are written under LiveLock, which must be released before Changed. OnDestroyWindow shuts
 * down once, telling the owner before the output is freed.
 */
#include "compose/colour_composite_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "compose/composite_manager_dialog.h"
#include "ui/message_box.h"
#include "lorvan/lorvan.h"
#include "ui/ui_text.h"
#include "ui/colorref.h"

namespace lumavist::compose {
namespace {

// The text after the last folder separator, or the whole path.
wxString FileNameOf(const wxString& path) {
  // Either separator counts, so "a/b\c.tif" gives "c.tif"; a path that ends in a separator gives
  // an empty name.
  const size_t at = path.find_last_of("/\\");
  return at == wxString::npos ? path : path.Mid(at + 1);
}


// Puts a channel back among the offered sources.
void ResetChannel(CompositeChannel& c) {
  // Image, name, dye name and offsets stay as they are. Callers that want the shift gone clear the
  // offsets themselves, and OnAdd overwrites offsets and dye name when the channel is listed
  // again.
  c.levels = {};
  c.colour = kWhite;
  c.background = false;
  c.listed = false;
  c.visible = true;
}

// A button that repeats its click while held down: 250 ms after the press, then every 250
// ms (the keyboard repeat speed is not known here).
class RepeatButton final : public wxButton {
 public:
  // The timer is its own event source, so its handler is bound on timer_ and not on the button.
  // Being a member, it stops when the button is destroyed.
  RepeatButton(wxWindow* parent, int id, const wxString& label, const wxSize& size)
      : wxButton(parent, id, label, wxDefaultPosition, size, wxBU_EXACTFIT) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // The release may never reach this button, for example when another window takes the mouse,
      // so each tick asks for the real button state before it clicks again.
      if (!wxGetMouseState().LeftIsDown()) {
        timer_.Stop();
        return;
      }
      // The made-up click carries the button's own id, because the handler tells the nudge
      // directions apart by the event id alone.
      wxCommandEvent click(wxEVT_BUTTON, GetId());
      click.SetEventObject(this);
      ProcessWindowEvent(click);
    });
    // Without Skip the native button would not see the press, and the ordinary click on release
    // would be lost.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      timer_.Start(250);
      e.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
      timer_.Stop();
      e.Skip();
    });
  }

 private:
  wxTimer timer_;
};

}  // namespace

// No window exists yet after this: CreateWithImages calls Create later, which is why the parent
// goes unused here. The three ask members hold the questions put to the user, so OnAdd, OnDye and
// SavePreset work with any callable that returns the same answers.
CDialogColorComposite::CDialogColorComposite(wxWindow*, CompositeSetup setup) : setup_(std::move(setup)) {
  // Prepared anew for every opening: presets and dye names as they are now.
  LoadCompositePresets(setup_.profile, presets_);
  dyeNames_ = LoadDyeNames(setup_.dyeTableUser, setup_.dyeTableDefault);
  askAdd = [this](const CompositeChannel& channel, bool backgroundAllowed) -> std::optional<AddAnswer> {
    CDialogAddImage dialog(this, ReadDyeList(setup_.dyeTableUser, setup_.dyeTableDefault), channel.colour,
                           channel.dyeName, backgroundAllowed, channel.background);
    // An empty answer means the question was cancelled; the caller then leaves the channel
    // untouched.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return AddAnswer{dialog.Selection().Selected(), dialog.Selection().DyeName(), dialog.Background()};
  };
  askDye = [this](const CompositeChannel& channel) {
    return ChooseDyeColour(this, channel.colour, channel.dyeName, setup_.dyeTableUser, setup_.dyeTableDefault);
  };
  askPresetName = [this](const wxString& initial) -> std::optional<wxString> {
    return AskCompositePresetName(this, initial, presets_);
  };
}

// Covers a dialog deleted without Destroy, such as one whose Create failed. After Destroy it does
// nothing, since destroyed_ is already set.
CDialogColorComposite::~CDialogColorComposite() { OnDestroyWindow(); }

// wxWidgets delays the deletion of a top-level window, so the shutdown is done here at once and
// not left to the destructor.
bool CDialogColorComposite::Destroy() {
  OnDestroyWindow();
  return wxDialog::Destroy();
}

// Returns null if the window cannot be created. Otherwise the dialog is handed back fully filled
// and later frees itself through Destroy.
CDialogColorComposite* CDialogColorComposite::CreateWithImages(wxWindow* owner, CompositeSetup setup,
                                                               const std::vector<CompositeSource>& sources) {
  auto* dialog = new CDialogColorComposite(owner, std::move(setup));
  for (const CompositeSource& s : sources) {
    // A null image ends the list, while an empty path skips just that entry: A, B without path, C,
    // null, D gives the channels A and C.
    if (!s.image) break;
    if (s.path.empty()) continue;
    dialog->composite_.AddSource(FileNameOf(s.path), s.image, s.resolution);
  }
  // With no channels there is no output, and Recompute and Changed then stop early.
  if (!dialog->composite_.channels.empty()) dialog->composite_.AllocateOutput();
  // Points at the composite's own member, so the address holds for the dialog's lifetime even when
  // the pixels are replaced.
  dialog->notice_.image = &dialog->composite_.output;
  if (!dialog->Create(owner, wxID_ANY, "Color Composite", wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)) {
    delete dialog;
    return nullptr;
  }
  dialog->SetName("IDD_COLOR_COMPOSITE");
  dialog->BuildControls();
  lorvan_dialog(dialog, "IDD_COLOR_COMPOSITE");
  // The lists can be filled only now, since BuildControls creates the controls that FillLists and
  // UpdateControls write to.
  dialog->FillLists();
  dialog->UpdateControls();
  dialog->sourcesDialog_->Enable(dialog->composite_.channels.size() != 1);
  return dialog;
}

// Creates the children, lays them out and connects their events. It runs once, after Create, and
// live_ must already be set because layout, column title and drag handling depend on it.
void CDialogColorComposite::BuildControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* sourceRow = new wxBoxSizer(wxHORIZONTAL);
  sourceRow->Add(new wxStaticText(this, wxID_ANY, "Source Images:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  source_ = new wxChoice(this, kSourceId, wxDefaultPosition, FromDIP(wxSize(200, -1)));
  sourceRow->Add(source_, 1, wxALIGN_CENTER_VERTICAL);
  sourcesDialog_ = new wxButton(this, kSourcesDialogId, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  sourceRow->Add(sourcesDialog_, 0, wxLEFT, FromDIP(4));
  top->Add(sourceRow, 0, wxEXPAND | wxALL, FromDIP(8));
  // The live variant has no sources to choose: its channels are captured frames.
  if (live_) top->Hide(sourceRow, true);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  add_ = new wxButton(this, kAddId, "Add");
  item_ = new wxButton(this, kItemId, L"Item \u25BE");
  dye_ = new wxButton(this, kDyeId, "Dye...");
  preset_ = new wxButton(this, kPresetId, L"Preset \u25BE");
  for (wxButton* b : {add_, item_, dye_, preset_}) buttonRow->Add(b, 0, wxRIGHT, FromDIP(4));
  top->Add(buttonRow, 0, wxLEFT | wxRIGHT, FromDIP(8));

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, kListId, wxDefaultPosition, FromDIP(wxSize(300, 180)),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  list_->EnableCheckBoxes();
  const auto textWidth = [this](const wxString& s) { return GetTextExtent(s).x; };
  // Each fixed column is at least as wide as its translated title plus padding; the first one also
  // has to hold the check box.
  const int enWidth = std::max(FromDIP(24), textWidth(ui::UiText("ids_en")) + FromDIP(16) + FromDIP(20));
  const int dyeWidth = std::max({FromDIP(24), textWidth(ui::UiText("ids_dye")) + FromDIP(16),
                                 textWidth(ui::UiText("ids_background")) + FromDIP(16)});
  list_->AppendColumn(ui::UiText("ids_en"), wxLIST_FORMAT_LEFT, enWidth);
  list_->AppendColumn(ui::UiText("ids_dye"), wxLIST_FORMAT_CENTER, dyeWidth);
  // The name column takes what is left: a client width of 300 with columns of 40 and 60 at 100%
  // scaling leaves 196. A negative rest falls back to 128.
  int nameWidth = list_->GetClientSize().x - enWidth - dyeWidth - FromDIP(4);
  list_->AppendColumn(ui::UiText(live_ ? "ids_imag" : "ids_name"), wxLIST_FORMAT_LEFT,
                      nameWidth < 0 ? FromDIP(128) : nameWidth);
  middle->Add(list_, 1, wxEXPAND | wxRIGHT, FromDIP(8));

  auto* controls = new wxBoxSizer(wxVERTICAL);
  all_ = new wxRadioButton(this, kAllId, "All", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  selected_ = new wxRadioButton(this, kSelectedId, "Selected");
  selected_->SetValue(true);
  controls->Add(all_);
  controls->Add(selected_, 0, wxBOTTOM, FromDIP(6));
  // Cells are filled row by row, so the spacers put the four arrows in a cross around the "0,0"
  // button.
  auto* pad = new wxGridSizer(3, 3, FromDIP(2), FromDIP(2));
  const wxSize nudgeSize = FromDIP(wxSize(28, 24));
  const auto nudge = [&](int id, const wxString& label) {
    auto* b = new RepeatButton(this, id, label, nudgeSize);
    // Kept so that UpdateControls can enable the buttons together and the loop further down can
    // bind them.
    nudges_.push_back(b);
    return b;
  };
  pad->AddSpacer(0);
  pad->Add(nudge(kUpId, wxString::FromUTF8("\u25B2")));
  pad->AddSpacer(0);
  pad->Add(nudge(kLeftId, wxString::FromUTF8("\u25C0")));
  pad->Add(nudge(kZeroId, "0,0"));
  pad->Add(nudge(kRightId, wxString::FromUTF8("\u25B6")));
  pad->AddSpacer(0);
  pad->Add(nudge(kDownId, wxString::FromUTF8("\u25BC")));
  pad->AddSpacer(0);
  controls->Add(pad);
  offsetX_ = new wxStaticText(this, kOffsetXId, "X:");
  offsetY_ = new wxStaticText(this, kOffsetYId, "Y:");
  controls->Add(offsetX_, 0, wxTOP, FromDIP(4));
  controls->Add(offsetY_);
  middle->Add(controls, 0);

  auto* levels = new wxBoxSizer(wxHORIZONTAL);
  const int sliderIds[3] = {kBrightnessId, kContrastId, kGammaId};
  const int textIds[3] = {kBrightnessTextId, kContrastTextId, kGammaTextId};
  const char* labels[3] = {"B", "C", "G"};
  for (int i = 0; i < 3; ++i) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_HORIZONTAL);
    // Vertical, the top at 100: the position is 100 minus the level.
    sliders_[i] = new wxSlider(this, sliderIds[i], 50, 0, 100, wxDefaultPosition, FromDIP(wxSize(-1, 120)),
                               wxSL_VERTICAL);
    column->Add(sliders_[i], 1, wxALIGN_CENTER_HORIZONTAL);
    // The width is fixed and does not follow the text, so a level going from 5 to 100 does not
    // disturb the layout.
    levelTexts_[i] = new wxStaticText(this, textIds[i], "", wxDefaultPosition, FromDIP(wxSize(28, -1)),
                                      wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    column->Add(levelTexts_[i], 0, wxALIGN_CENTER_HORIZONTAL);
    levels->Add(column, 0, wxEXPAND | wxLEFT, FromDIP(4));
    // The id and the index are captured by value because the loop variable is gone when the event
    // comes. A slider at 30 sets level 70.
    sliders_[i]->Bind(wxEVT_SLIDER, [this, id = sliderIds[i], i](wxCommandEvent&) {
      SetLevel(id, 100 - sliders_[i]->GetValue());
    });
  }
  middle->Add(levels, 0, wxEXPAND | wxLEFT, FromDIP(8));
  top->Add(middle, 1, wxEXPAND | wxALL, FromDIP(8));

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bestFit_ = new wxButton(this, kBestFitId, "Best Fit");
  resetLevels_ = new wxButton(this, kResetLevelsId, "Reset");
  bottom->Add(bestFit_, 0, wxRIGHT, FromDIP(4));
  bottom->Add(resetLevels_);
  bottom->AddStretchSpacer();
  bottom->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, FromDIP(4));
  bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  SetSizerAndFit(top);

  source_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SelectSource(e.GetSelection()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSourceImages(); }, kSourcesDialogId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kAddId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDye(); }, kDyeId);
  // PopupMenu returns when the menu closes, so the local pointer keeps the menu alive long enough.
  // The chosen command arrives separately as a wxEVT_MENU event.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    std::unique_ptr<wxMenu> menu = ItemMenu();
    PopupMenu(menu.get(), item_->GetPosition() + wxPoint(0, item_->GetSize().y));
  }, kItemId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    std::unique_ptr<wxMenu> menu = PresetMenu();
    PopupMenu(menu.get(), preset_->GetPosition() + wxPoint(0, preset_->GetSize().y));
  }, kPresetId);
  // The two ids mark a range, so the item commands must keep their numeric order for the binding
  // to cover them.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnItemCommand(e.GetId()); }, kCmdItemExport, kCmdItemReset);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnItemCommand(e.GetId()); }, kCmdDeleteImage, kCmdDeleteAllItems);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnPresetCommand(e.GetId()); }, kCmdPresetExposure,
       kCmdPresetExposure);
  // The live side reports through thread events; the integer in the event is passed on as the
  // message.
  Bind(wxEVT_THREAD, [this](wxThreadEvent& e) { OnLiveMessage(e.GetInt()); }, kMsgLiveComposite);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnPresetCommand(e.GetId()); }, kCmdPresetManage, kCmdPresetManage);
  // The range covers 64 preset ids; OnPresetCommand drops those at or beyond kMaxCompositePresets.
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnPresetCommand(e.GetId()); }, kCmdPresetSave,
       kCmdPresetFirst + 63);
  all_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(true); });
  selected_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(false); });
  // Bound on each button itself, so real clicks and the timer's repeated ones take the same way
  // into Nudge.
  for (wxButton* b : nudges_) b->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { Nudge(e.GetId()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBestFit(); }, kBestFitId);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetLevels(); }, kResetLevelsId);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateControls(); });
  if (live_) list_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& e) { OnLiveBeginDrag(e.GetIndex()); });
  // Losing the selection matters too: in Selected mode the sliders and arrows must then be
  // disabled.
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateControls(); });
  const auto checked = [this](wxListEvent& e) { ToggleVisible(static_cast<int>(e.GetIndex())); };
  list_->Bind(wxEVT_LIST_ITEM_CHECKED, checked);
  list_->Bind(wxEVT_LIST_ITEM_UNCHECKED, checked);
  list_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    int flags = 0;
    const long row = list_->HitTest(e.GetPosition(), flags);
    // Off the rows HitTest gives a negative row, for which the tip is empty. The tip is set only
    // when it differs, so that moving within a row does not restart it.
    const wxString tip = GetItemTip(row);
    if (list_->GetToolTipText() != tip) list_->SetToolTip(tip);
    e.Skip();
  });
  // OK, Cancel, Escape and the close box all end the window; the destroy releases everything.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_OK);
  // Edits take effect as they are made, so Cancel ends the window as OK does and takes nothing
  // back.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

// Gives channel indexes in channel order, not in the order of adding: with channels 1 and 3 of
// four listed the result is {1, 3}, and OfferedChannels gives {0, 2}.
std::vector<std::size_t> CDialogColorComposite::ListedChannels() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < C().channels.size(); ++i)
    if (C().channels[i].listed) rows.push_back(i);
  return rows;
}

// The position in this result equals the entry number in the source choice; OnAdd relies on that
// to find the chosen channel.
std::vector<std::size_t> CDialogColorComposite::OfferedChannels() const {
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < C().channels.size(); ++i)
    if (!C().channels[i].listed) offered.push_back(i);
  return offered;
}

// The size must match the one FillLists gives its image list, or the swatch would not fit an
// entry.
wxBitmap CDialogColorComposite::SwatchBitmap(std::uint32_t colour) const {
  const wxSize size = FromDIP(wxSize(20, 12));
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(ui::ToWxColour(colour)));
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxRect(size));
  return bitmap;
}

// Rebuilds the source choice and all rows from the channels. It is needed after any change to
// which channels are listed, or to their colour.
void CDialogColorComposite::FillLists() {
  if (live_) return FillLiveList();
  source_->Clear();
  for (std::size_t i : OfferedChannels()) source_->Append(C().channels[i].name);
  // An empty choice is skipped because std::clamp must not get an upper bound below its lower one.
  // A remembered index of 3 with two entries left selects entry 1.
  if (source_->GetCount() > 0)
    source_->SetSelection(std::clamp(sourceIndex_, 0, static_cast<int>(source_->GetCount()) - 1));
  // Read before the rows are deleted, and kept as a channel index because row numbers shift when a
  // channel is added or removed.
  const int selectedBefore = SelectedChannel();
  list_->DeleteAllItems();
  const wxSize swatch = FromDIP(wxSize(20, 12));
  auto* images = new wxImageList(swatch.x, swatch.y, false);
  const std::vector<std::size_t> rows = ListedChannels();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CompositeChannel& c = C().channels[rows[r]];
    const long row = list_->InsertItem(static_cast<long>(r), wxString());
    // The channel index is stored before the box is checked: CheckItem can raise the check event,
    // and ToggleVisible finds its channel through this data.
    list_->SetItemData(row, static_cast<long>(rows[r]));
    list_->CheckItem(row, c.visible);
    if (c.background) {
      list_->SetItem(row, 1, ui::UiText("ids_background"));
    } else {
      const int image = images->Add(SwatchBitmap(c.colour));
      list_->SetItem(row, 1, wxString(), image);
    }
    list_->SetItem(row, 2, c.name);
    if (static_cast<int>(rows[r]) == selectedBefore) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // The list control takes ownership of the image list and frees the one from the previous fill,
  // so nothing is deleted here.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
}

// Returns a channel index, not a row: with only channels 1 and 3 listed, selecting the second row
// gives 3. The result is -1 with no selection or before the list exists.
int CDialogColorComposite::SelectedChannel() const {
  if (!list_) return -1;
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return row < 0 ? -1 : static_cast<int>(list_->GetItemData(row));
}

// The pointer leads into the channel vector, so it must not be kept across a change of that
// vector.
CompositeChannel* CDialogColorComposite::Selected() {
  const int index = SelectedChannel();
  return index < 0 ? nullptr : &C().channels[static_cast<std::size_t>(index)];
}

// Falls back to the global levels when no row is selected. SetLevel and OnResetLevels therefore
// check the selection first, so that Selected mode cannot alter the global values by accident.
Levels& CDialogColorComposite::ActiveLevels() {
  CompositeChannel* c = Selected();
  return modeAll_ || !c ? C().global : c->levels;
}

// Copies the state into the controls and never changes the composite. Setting a wxSlider or a
// radio button from code sends no event, so this does not come back as an edit.
void CDialogColorComposite::UpdateControls() {
  const bool rows = list_->GetItemCount() > 0;
  CompositeChannel* selected = Selected();
  const bool adjustable = rows && (modeAll_ || selected);
  if (live_) {
    // Offered once a frame is there to capture: a click before it would be lost.
    add_->Enable(live_->PendingIndex().has_value() && live_->HaveFrame());
    dye_->Enable(true);
    bool fits = false;
    if (modeAll_) {
      // One visible channel with a captured frame is enough for a fit of the whole mix.
      for (const CompositeChannel& c : C().channels) fits = fits || (c.visible && c.captured);
    } else {
      fits = selected && selected->captured;
    }
    bestFit_->Enable(rows && fits);
  } else {
    source_->Enable(source_->GetCount() > 0);
    add_->Enable(source_->GetCount() > 0);
    dye_->Enable(selected && !selected->background);
    bestFit_->Enable(adjustable);
  }
  item_->Enable(rows);
  for (wxButton* b : nudges_) b->Enable(adjustable);
  for (wxSlider* s : sliders_) s->Enable(adjustable);
  resetLevels_->Enable(adjustable);
  all_->SetValue(modeAll_);
  selected_->SetValue(!modeAll_);
  // Past this return either modeAll_ is set or selected is not null, which the reads below depend
  // on.
  if (!rows || (!modeAll_ && !selected)) {
    offsetX_->SetLabel("X:");
    offsetY_->SetLabel("Y:");
    for (int i = 0; i < 3; ++i) {
      levelTexts_[i]->SetLabel(wxString());
      sliders_[i]->SetValue(50);
    }
    return;
  }
  std::unique_lock<std::mutex> held = LiveLock();  // the worker sets the global levels of a best fit
  const std::int32_t x = modeAll_ ? C().globalOffsetX : selected->offsetX;
  const std::int32_t y = modeAll_ ? C().globalOffsetY : selected->offsetY;
  offsetX_->SetLabel(wxString::Format("X:%3d", x));
  offsetY_->SetLabel(wxString::Format("Y:%3d", y));
  const Levels& l = modeAll_ ? C().global : selected->levels;
  const std::int32_t values[3] = {l.brightness, l.contrast, l.gamma};
  for (int i = 0; i < 3; ++i) {
    levelTexts_[i]->SetLabel(wxString::Format("%d", values[i]));
    // The same turn as in the slider handler: level 70 puts the slider at 30.
    sliders_[i]->SetValue(100 - values[i]);
  }
}

// Used when the GUI thread does the mixing itself; the notice is refreshed afterwards so that the
// owner gets the resolution that goes with the new output.
void CDialogColorComposite::Recompute() {
  if (!C().output) return;
  wxBusyCursor wait;
  C().Recompute();
  notice_.image = &C().output;
  notice_.resolution = C().resolution;
}

// Shared last step of the edits. The caller must not hold LiveLock any more, because
// UpdateControls takes it and a std::mutex cannot be locked twice by one thread.
void CDialogColorComposite::Changed() {
  UpdateControls();
  // Live: the worker recomputes and its message tells the main window.
  if (live_) return live_->RequestRecompute();
  if (!C().output) return;
  Recompute();
  if (setup_.notify) setup_.notify(notice_, kNoticeChanged);
}

// Also works when called from code: the choice is moved only if it shows another entry. A negative
// index is remembered as 0 and leaves the choice alone.
void CDialogColorComposite::SelectSource(int comboIndex) {
  sourceIndex_ = std::max(0, comboIndex);
  if (source_->GetSelection() != comboIndex && comboIndex >= 0 && comboIndex < static_cast<int>(source_->GetCount()))
    source_->SetSelection(comboIndex);
}

void CDialogColorComposite::OnAdd() {
  if (live_) return OnLiveAdd();
  // Built by the same rule as the choice's entries, so the selected entry number indexes it
  // directly.
  const std::vector<std::size_t> offered = OfferedChannels();
  const int chosen = source_->GetSelection();
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= offered.size()) return;
  CompositeChannel& channel = C().channels[offered[static_cast<std::size_t>(chosen)]];
  // A composite takes one background, so the option is offered only while no channel has that
  // role.
  const std::optional<AddAnswer> answer = askAdd(channel, !C().HasBackground());
  if (!answer) return;
  channel.background = answer->background;
  // A background is always white, whatever dye was picked; otherwise only the low 24 bits count,
  // so 0xFF00FF00 becomes 0x00FF00.
  channel.colour = answer->background ? kWhite : (answer->colour & 0xFFFFFF);
  channel.visible = true;
  channel.listed = true;
  channel.offsetX = channel.offsetY = 0;
  channel.levels = {};
  channel.dyeName = answer->dyeName.Left(kMaxChannelDyeName);
  // The choice still holds the channel being added, so the last valid index afterwards is the
  // count minus 2. With three entries and index 2 this gives 1; with a single entry it gives 0.
  sourceIndex_ = std::max(0, std::min(sourceIndex_, static_cast<int>(source_->GetCount()) - 2));
  FillLists();
  Changed();
}

void CDialogColorComposite::OnDye() {
  if (live_) return OnLiveDye();
  CompositeChannel* channel = Selected();
  // The background has no dye to choose, as its colour is held at white.
  if (!channel || channel->background) return;
  const std::optional<ChosenDye> chosen = askDye(*channel);
  if (!chosen) return;
  channel->colour = chosen->colour & 0xFFFFFF;  // the channel keeps its own dye name
  FillLists();
  Changed();
}

// A negative row clears the selection, and a row past the end changes nothing but still refreshes
// the controls.
void CDialogColorComposite::SelectRow(int row) {
  if (row < 0) {
    const long current = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // The third argument is a mask, so only the selected bit is cleared and the focus stays.
    if (current >= 0) list_->SetItemState(current, 0, wxLIST_STATE_SELECTED);
  } else if (row < list_->GetItemCount()) {
    list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
  UpdateControls();
}

// Switches which values the controls show and edit. The composite itself does not change, so no
// recompute follows.
void CDialogColorComposite::SetMode(bool all) {
  modeAll_ = all;
  UpdateControls();
}

// Moves either the whole mix or the selected channel by one step. From 0,0 two clicks on Right and
// one on Down give X 2, Y -1.
void CDialogColorComposite::Nudge(int id) {
  CompositeChannel* c = Selected();
  if (list_->GetItemCount() == 0 || (!modeAll_ && !c)) return;
  {
    // The inner block ends the lock before Changed is called, which takes it again through
    // UpdateControls.
    std::unique_lock<std::mutex> held = LiveLock();
    std::int32_t& x = modeAll_ ? C().globalOffsetX : c->offsetX;
    std::int32_t& y = modeAll_ ? C().globalOffsetY : c->offsetY;
    switch (id) {
      case kZeroId: x = y = 0; break;
      case kRightId: ++x; break;
      case kLeftId: --x; break;
      case kUpId: ++y; break;
      case kDownId: --y; break;
      // An unknown id leaves without a recompute; the lock is released by its destructor.
      default: return;
    }
  }
  Changed();
}

void CDialogColorComposite::SetLevel(int sliderId, int level) {
  if (list_->GetItemCount() == 0 || (!modeAll_ && !Selected())) return;
  {
    std::unique_lock<std::mutex> held = LiveLock();
    Levels& l = ActiveLevels();
    // Keeps the level within the slider's range even when the call does not come from a slider.
    level = std::clamp(level, 0, 100);
    if (sliderId == kBrightnessId)
      l.brightness = level;
    else if (sliderId == kContrastId)
      l.contrast = level;
    else if (sliderId == kGammaId)
      l.gamma = level;
  }
  Changed();
}

// Replaces the levels by measured ones. Without live capture both cases are measured here; live, a
// selected channel is fitted here from its captured frame, while the whole mix is only marked for
// the worker.
void CDialogColorComposite::OnBestFit() {
  CompositeChannel* c = Selected();
  if (list_->GetItemCount() == 0 || (!modeAll_ && !c)) return;
  if (live_) {
    // All: the worker measures the plain mix at its next recompute and reports the levels.
    std::unique_lock<std::mutex> held = LiveLock();
    if (modeAll_)
      C().bestFitPending = true;
    else if (c->captured)
      c->levels = BestFitLevels(c->captured.get());
    else
      return;
  } else if (modeAll_) {
    wxBusyCursor wait;
    C().BestFitAll();
  } else {
    c->levels = BestFitLevels(c->image);
  }
  Changed();
}

// Puts the levels of the current mode back to their defaults and leaves the offsets alone.
void CDialogColorComposite::OnResetLevels() {
  if (list_->GetItemCount() == 0 || (!modeAll_ && !Selected())) return;
  {
    std::unique_lock<std::mutex> held = LiveLock();
    ActiveLevels() = {};
  }
  Changed();
}

void CDialogColorComposite::ToggleVisible(int row) {
  if (row < 0 || row >= list_->GetItemCount()) return;
  CompositeChannel& c = C().channels[static_cast<std::size_t>(list_->GetItemData(row))];
  const bool checked = list_->IsItemChecked(row);
  // Filling the list also sets check marks; such an event finds the channel already in that state
  // and ends here, without a needless recompute.
  if (c.visible == checked) return;
  {
    std::unique_lock<std::mutex> held = LiveLock();
    c.visible = checked;
  }
  Changed();
}

// Builds the menu anew for each opening, so its enabled entries match the present selection. The
// caller owns it.
std::unique_ptr<wxMenu> CDialogColorComposite::ItemMenu() const {
  auto menu = std::make_unique<wxMenu>();
  if (live_) {
    auto* remove = new wxMenu();
    remove->Append(kCmdDeleteItem, "I&tem");
    remove->Append(kCmdDeleteImage, "&Image");
    remove->AppendSeparator();
    remove->Append(kCmdDeleteAllItems, "A&ll Items");
    remove->Append(kCmdDeleteAllImages, "&All Images");
    // The submenu now belongs to the menu and is deleted with it; the pointer stays usable for
    // enabling entries below.
    menu->AppendSubMenu(remove, "&Delete");
    menu->Append(kCmdItemExport, "E&xport");
    const bool one = list_->GetSelectedItemCount() == 1;
    const int index = SelectedChannel();
    remove->Enable(kCmdDeleteAllImages, live_->AnyCaptured());
    remove->Enable(kCmdDeleteItem, one);
    remove->Enable(kCmdDeleteImage, one);
    // A pending channel has no frame yet, so there is nothing to export.
    menu->Enable(kCmdItemExport, one && index >= 0 && !C().channels[static_cast<std::size_t>(index)].pending);
    return menu;
  }
  menu->Append(kCmdItemDelete, "&Delete");
  menu->Append(kCmdItemExport, "E&xport");
  menu->AppendSeparator();
  menu->Append(kCmdItemReset, "&Reset");
  const bool one = list_->GetSelectedItemCount() == 1;
  menu->Enable(kCmdItemDelete, one);
  menu->Enable(kCmdItemExport, one);
  menu->Enable(kCmdItemReset, list_->GetItemCount() > 0);
  return menu;
}

// Live mode shares only the export; its other commands go elsewhere. Delete and reset below thus
// never run beside the worker and need no lock.
void CDialogColorComposite::OnItemCommand(int id) {
  if (live_ && id != kCmdItemExport) return OnLiveItemCommand(id);
  switch (id) {
    case kCmdItemDelete: {
      CompositeChannel* c = Selected();
      if (!c) return;
      // The channel stays in the composite with its image and merely returns to the source choice.
      ResetChannel(*c);
      // The choice still lacks the returning channel, so the old count is a valid index after the
      // refill: two entries become three, with indexes 0 to 2.
      sourceIndex_ = std::max(0, std::min(sourceIndex_, static_cast<int>(source_->GetCount())));
      FillLists();
      Changed();
      return;
    }
    case kCmdItemExport: {
      const int index = SelectedChannel();
      if (index < 0) return;
      image::PackedDib copy;
      {
        std::unique_lock<std::mutex> held = LiveLock();
        // The lock covers only the copying; the owner is notified after it is released, so its
        // handling cannot hold up the worker.
        copy = C().ExportChannel(static_cast<std::size_t>(index));
      }
      if (!copy) return;
      CompositeNotice exported{nullptr, &copy, C().channels[static_cast<std::size_t>(index)].resolution,
                               nullptr};
      if (setup_.notify) setup_.notify(exported, kNoticeExport);
      return;  // a copy the owner did not take is freed here
    }
    case kCmdItemReset:
      // Runs over all channels, listed or not, so offsets left behind by an earlier delete go as
      // well.
      for (CompositeChannel& c : C().channels) {
        ResetChannel(c);
        c.offsetX = c.offsetY = 0;
      }
      C().globalOffsetX = C().globalOffsetY = 0;
      modeAll_ = false;
      sourceIndex_ = 0;
      C().global = {};
      C().bestFitPending = false;
      // With no row left the picture is blanked directly, stride times height bytes: a stride of
      // 300 and 100 lines clear 30000 bytes.
      if (C().output)
        std::fill(C().output.Pixels(),
                  C().output.Pixels() + C().output.Stride() * static_cast<std::size_t>(C().Height()),
                  std::uint8_t{0});
      FillLists();
      // Changed is not used here, because it would recompute and send the ordinary change notice
      // in place of the reset one.
      UpdateControls();
      if (setup_.notify) setup_.notify(notice_, kNoticeReset);
      return;
    default: return;
  }
}

wxString CDialogColorComposite::GetItemTip(long row) const {
  if (row < 0 || row >= list_->GetItemCount()) return wxString();
  const CompositeChannel& c = C().channels[static_cast<std::size_t>(list_->GetItemData(row))];
  wxString dye = c.dyeName;
  if (dye.empty()) {
    // A channel without a dye name of its own borrows the name the dye tables give its exact
    // colour, if there is one.
    const auto named = dyeNames_.find(c.colour);
    if (named != dyeNames_.end()) dye = named->second;
  }
  const wxString colour = ui::UiText("ids_color");
  // Red sits in the low byte: 0xFF8000 reads as 0, 128, 255.
  const int r = c.colour & 0xFF, g = (c.colour >> 8) & 0xFF, b = (c.colour >> 16) & 0xFF;
  if (live_ && liveSetup_.exposureSettings) return LiveItemTip(c, dye);
  if (dye.empty()) return wxString::Format("%s: %d, %d, %d", colour, r, g, b);
  return wxString::Format("%s: %d, %d, %d; %s: %s", colour, r, g, b, ui::UiText("ids_dye"), dye);
}

std::unique_ptr<wxMenu> CDialogColorComposite::PresetMenu() const {
  auto menu = std::make_unique<wxMenu>();
  const bool exposure = live_ && liveSetup_.exposureSettings;
  if (exposure) {
    menu->AppendCheckItem(kCmdPresetExposure, "&Exposure && Gain");
    menu->Check(kCmdPresetExposure, exposureOption_);
    menu->AppendSeparator();
  }
  menu->Append(kCmdPresetSave, "&Save...");
  menu->Append(kCmdPresetManage, "&Management...");
  menu->AppendSeparator();
  bool anyShown = false, shownPending = false;
  // Saving needs at least one channel that is listed and visible. With exposure settings in play,
  // none of those may still be waiting for its frame.
  for (const CompositeChannel& c : C().channels) {
    anyShown = anyShown || (c.listed && c.visible);
    shownPending = shownPending || (c.listed && c.visible && c.pending);
  }
  menu->Enable(kCmdPresetSave, presets_.size() < kMaxCompositePresets && anyShown && !(exposure && shownPending));
  // Every preset is listed; only the first 32 have ids that load. Presets fit the image
  // composite only with exactly as many channels as it has sources.
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    wxString name = FromUtf16(presets_[i].name);
    // A single ampersand would mark a shortcut key, so "R&D" is passed as "R&&D" and shows as
    // typed.
    name.Replace("&", "&&");
    const int id = kCmdPresetFirst + static_cast<int>(i);
    menu->Append(id, name);
    menu->Enable(id, live_ || (i < kMaxCompositePresets && presets_[i].channels.size() == C().channels.size()));
  }
  return menu;
}

void CDialogColorComposite::OnPresetCommand(int id) {
  if (id == kCmdPresetExposure) {
    ToggleExposureOption();
  } else if (id == kCmdPresetManage) {
    ManagePresets();
  } else if (id == kCmdPresetSave) {
    // SavePreset checks the limit and the channels again, so it does not depend on the menu entry
    // having been disabled.
    SavePreset();
  } else if (id >= kCmdPresetFirst && id < kCmdPresetFirst + static_cast<int>(kMaxCompositePresets)) {
    // The distance from the first preset id is the index in presets_, so kCmdPresetFirst + 5 loads
    // the sixth preset.
    LoadPreset(static_cast<std::size_t>(id - kCmdPresetFirst));
  }
}

// Stores the listed and visible channels in channel order, plus the global values. With three
// sources and one hidden the preset has two channels, so the image composite offers it only when
// there are two sources.
void CDialogColorComposite::SavePreset() {
  if (presets_.size() >= kMaxCompositePresets) return;
  CompositePreset preset;
  for (std::size_t i : ListedChannels()) {
    const CompositeChannel& c = C().channels[i];
    if (!c.visible) continue;
    // The fields are filled by position, so this order must follow the declaration of the preset
    // channel. LoadPreset reverses the casts to signed values.
    preset.channels.push_back({static_cast<std::int32_t>(c.colour), c.levels.brightness, c.levels.contrast,
                               c.levels.gamma, c.offsetX, c.offsetY, c.background ? 1 : 0, c.autoExposure ? 1 : 0,
                               static_cast<std::int32_t>(c.exposureTime), static_cast<std::int32_t>(c.gain),
                               ToUtf16(c.dyeName)});
  }
  // Checked before the name is asked for, so the user is not questioned about a preset that cannot
  // be made.
  if (preset.channels.empty()) return;
  const std::optional<wxString> name = askPresetName(wxString());
  if (!name) return;
  preset.name = ToUtf16(*name);
  preset.brightness = C().global.brightness;
  preset.contrast = C().global.contrast;
  preset.gamma = C().global.gamma;
  preset.offsetX = C().globalOffsetX;
  preset.offsetY = C().globalOffsetY;
  presets_.push_back(std::move(preset));
  StoreCompositePresets(setup_.profile, presets_);
}

// Preset channels are matched to the composite's by position, not by name: entry j overwrites
// channel j.
void CDialogColorComposite::LoadPreset(std::size_t index) {
  if (index >= presets_.size()) return;
  const CompositePreset& preset = presets_[index];
  // Live: every captured frame goes and the preset's channels wait for their captures.
  if (live_) live_->ResetToPending(preset.channels.size());
  // The loop below indexes both lists with j, so their lengths must agree.
  if (C().channels.size() != preset.channels.size()) return;
  std::unique_lock<std::mutex> held = LiveLock();
  sourceIndex_ = 0;
  C().global = {preset.brightness, preset.contrast, preset.gamma};
  C().globalOffsetX = preset.offsetX;
  C().globalOffsetY = preset.offsetY;
  for (std::size_t j = 0; j < preset.channels.size(); ++j) {
    const CompositePresetChannel& p = preset.channels[j];
    CompositeChannel& c = C().channels[j];
    c.colour = static_cast<std::uint32_t>(p.colour) & 0xFFFFFF;
    c.levels = {p.brightness, p.contrast, p.gamma};
    c.offsetX = p.offsetX;
    c.offsetY = p.offsetY;
    c.background = p.background != 0;
    c.autoExposure = p.autoExposure != 0;
    c.exposureTime = static_cast<std::uint32_t>(p.exposureTime);
    c.gain = static_cast<std::uint32_t>(p.gain);
    c.dyeName = FromUtf16(p.dyeName).Left(kMaxChannelDyeName);
    // Every channel becomes a row, which leaves the source choice empty until one is deleted.
    c.listed = true;
    c.visible = true;
    if (c.background) c.colour = kWhite;
  }
  // Must come before Changed, which locks again. The lock may own nothing, and unlocking it then
  // would throw, hence the test.
  if (held) held.unlock();
  SelectPendingChannel();
  FillLists();
  Changed();
}

// The dialog works on a fresh copy read from the profile, so leaving it without OK keeps presets_
// as it was.
void CDialogColorComposite::ManagePresets() {
  CompositePresets edited;
  LoadCompositePresets(setup_.profile, edited);
  CCompositeManDlg dialog(this, std::move(edited));
  if (dialog.ShowModal() != wxID_OK) return;
  StoreCompositePresets(setup_.profile, dialog.Presets());
  // Read back after storing, so the menu shows what the profile now holds; clearing first keeps
  // old entries out.
  presets_.clear();
  LoadCompositePresets(setup_.profile, presets_);
}

void CDialogColorComposite::OnSourceImages() {
  // A single source has no other order.
  if (C().channels.size() == 1) return;
  std::vector<wxString> names;
  for (const CompositeChannel& c : C().channels) names.push_back(c.name);
  CCompositeAvaDlg dialog(this, names);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::vector<std::size_t>& order = dialog.Order();
  bool same = order.size() == C().channels.size();
  // The order lists old channel indexes, so 0, 1, 2 for three channels means no change and spares
  // the user the reset below.
  for (std::size_t i = 0; same && i < order.size(); ++i) same = order[i] == i;
  if (same) return;
  std::vector<CompositeChannel> reordered;
  // An order of 2, 0, 1 puts the third source first; a channel missing from the order is dropped.
  for (std::size_t i : order) reordered.push_back(C().channels[i]);
  // Every channel returns to the source choice without levels or shift, while the global levels
  // and offsets are kept.
  for (CompositeChannel& c : reordered) {
    ResetChannel(c);
    c.offsetX = c.offsetY = 0;
  }
  C().channels = std::move(reordered);
  sourceIndex_ = 0;
  FillLists();
  Changed();
}

void CDialogColorComposite::OnDestroyWindow() {
  if (destroyed_) return;
  // Set before any other step, so that a call coming back in while the worker stops or the owner
  // is notified returns at once.
  destroyed_ = true;
  // Live: the hook goes first (its removal returns once it is idle), then the worker,
  // which finishes a recompute in progress; only then is anything freed.
  if (live_) StopLive();
  // The owner forgets every window the composite fed before the output goes.
  if (setup_.notify) setup_.notify(notice_, kNoticeClosed);
  C().Clear();
}

}  // namespace lumavist::compose
