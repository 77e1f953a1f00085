// The shared controls on a real display (run under Xvfb): styles on frames and dialogs,
// tool bars, panes, the numeric edit, colour pickers, check combo, browse edit, list tips,
// SVG pictures and the gallery.
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "gallery_frame.h"
#include "lorvan/lorvan.h"
#include "platform/registry.h"
#include "settings/profile.h"
#include "test_support.h"
#include "ui/browse_edit.h"
#include "ui/check_combo.h"
#include "ui/color_picker.h"
#include "ui/list_ctrl_ex.h"
#include "ui/message_box.h"
#include "ui/tests/box_recorder.h"
#include "ui/num_edit.h"
#include "ui/panes.h"
#include "ui/style_apply.h"
#include "ui/svg_picture.h"
#include "ui/themed_dialog.h"
#include "ui/tool_bar.h"
#include "ui/xrc_handlers.h"
#include "testsupport/wx_pump.h"

namespace {

using namespace lumavist::ui;

// The shared fixture: the toolkit is started per suite, while each test gets a new 640x480 frame
// and style 0. Tests make their controls with new as children of that frame, and the frame takes
// them along when it is destroyed, so they need no delete. The frame starts hidden; a test that
// needs visible windows shows it first.
class UiWindows : public testing::Test {
 protected:
  // StartWx comes first because the handlers and the layout file need a running toolkit; if it
  // fails, the ASSERT leaves before they are touched. The handlers are added directly rather than
  // through EnsureXrcHandlers, because the heap test below measures what the first call of that
  // function costs.
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("ui_window_test", new testsupport::QuietToolkitApp));
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(UI_TEST_XRC));
  }
  // UiTranslated inherits this pair, so googletest runs it once more for that suite. StopWx
  // therefore has to leave things so that a second StartWx in the same process succeeds.
  static void TearDownTestSuite() {
    testsupport::StopWx();
  }
  void SetUp() override {
    // The installed style is shared by the whole process and many tests change it. Setting 0 here
    // keeps one test's style from leaking into the next, whatever order they run in.
    InstallUiStyle(0, DesktopSystemColours());
    frame_ = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(640, 480));
  }
  void TearDown() override {
    // Destroy on a top-level window only queues the deletion. The Flush after it lets the queue
    // run, so the old frame and its children are gone before the next test makes its own.
    frame_->Destroy();
    Flush();
  }
  // Runs pending events, deferred destruction and the X server's answers.
  static void Flush() { testsupport::Pump({.rounds = 10, .idle = true, .nap = std::chrono::milliseconds(5)}); }
  // Hands a character event straight to the window's handlers, without the display server. The
  // native control does not see it, so an accepted key returns true but inserts no text; false
  // means a handler swallowed the key.
  static bool SendChar(wxWindow* w, int ch) {
    wxKeyEvent e(wxEVT_CHAR);
    // Both codes are set because a handler may read either the key code or the Unicode character.
    e.m_keyCode = ch;
    e.m_uniChar = static_cast<wxChar>(ch);
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
    return e.GetSkipped();  // skipped: the edit itself takes the key
  }
  // Belongs to the toolkit, not to the fixture: valid from SetUp until the Flush in TearDown, and
  // released through Destroy, not delete.
  wxFrame* frame_ = nullptr;
};

// --- styles ----------------------------------------------------------------------------

// Every group of the Camera pane asks for the layout handlers: they are added once, not once
// per group (each set holds a few hundred kilobytes of the heap), and a dialog is still made
// from its layout.
TEST_F(UiWindows, LayoutHandlersAreAddedOnceHoweverOftenAskedFor) {
  // Bytes in use according to glibc. The cast to a signed type matters: if memory is freed between
  // two readings the difference goes below zero instead of wrapping to a huge number.
  const auto heap = [] { return static_cast<long long>(mallinfo2().uordblks); };
  const long long before = heap();
  // Has to be the first EnsureXrcHandlers call of the process. A test placed before this one that
  // already triggered it would make the first difference almost nothing and fail the 100000 floor.
  EnsureXrcHandlers();
  const long long first = heap() - before;
  for (int i = 0; i < 5; ++i) EnsureXrcHandlers();
  const long long more = heap() - before - first;
  // The first call in this program adds a set (the suite's own start added its handlers directly).
  EXPECT_GT(first, 100000);
  // Five more sets would add over 500000 bytes, going by the floor just checked. The limit of
  // 20000 leaves room for small unrelated allocations yet is too low for even one extra set.
  EXPECT_LT(more, 20000);
  // The constructor alone builds the children from the layout: the number field is looked up by
  // its name without showing the dialog first.
  auto* dialog = new ThemedDialog(frame_, "IDD_UITEST");
  EXPECT_NE(wxWindow::FindWindowByName("IDC_NUMBER", dialog), nullptr);
  dialog->Destroy();
}

TEST_F(UiWindows, StyleBeforeTheFrameExistsTouchesNoWindow) {
  // Declared before the profile and the store, so it is destroyed after them and the redirected
  // registry stays in place for as long as they exist.
  ui_test::TempRegistry registry;
  const lumavist::settings::Profile profile(ui_test::kProfileKey);
  ProfileUiStyleStore store(profile);
  int paneCalls = 0;
  // mainFrame is left unset, which is the state before the main window exists. The style number
  // still takes effect and is returned, but the pane colour callback is not run.
  UiStyleHost host;
  host.store = &store;
  host.setMeasurementPaneColors = [&](const wxColour&, const wxColour&, std::uint32_t) { ++paneCalls; };
  EXPECT_EQ(SetUiStyle(4, host), 4);
  EXPECT_TRUE(ObsidianBlack());
  EXPECT_EQ(StyleDarkFlag(), 0u);
  EXPECT_EQ(paneCalls, 0);
  // Out-of-range numbers are clamped, and the clamped number is what the profile gets.
  EXPECT_EQ(SetUiStyle(-1, host), 0);
  EXPECT_EQ(store.ReadUiStyle(), 0);
  EXPECT_EQ(SetUiStyle(11, host), 10);
  EXPECT_EQ(store.ReadUiStyle(), 10);
}

TEST_F(UiWindows, StyleSwitchRestylesTheFrameAndPersists) {
  ui_test::TempRegistry registry;
  const lumavist::settings::Profile profile(ui_test::kProfileKey);
  ProfileUiStyleStore store(profile);
  CDockingManagerEx docking(frame_);
  // Three kinds of window share the frame so that one style switch can be checked on all of them:
  // a pane of our own class, the centre pane and a plain list control.
  auto* pane = new CDockablePaneEx(frame_);
  docking.AddPane(pane, pane->MakePaneInfo("p", "Pane").Left());
  docking.AddPane(new wxPanel(frame_), wxAuiPaneInfo().Name("c").CenterPane());
  auto* list = new wxListCtrl(frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
  docking.AddPane(list, wxAuiPaneInfo().Name("list").Bottom().Caption("List").CloseButton(false));
  docking.Update();

  std::vector<std::uint32_t> darkFlags;
  wxColour paneText;
  UiStyleHost host;
  host.store = &store;
  host.mainFrame = frame_;
  host.setMeasurementPaneColors = [&](const wxColour& text, const wxColour&, std::uint32_t dark) {
    paneText = text;
    darkFlags.push_back(dark);
  };
  // A callback rather than a pointer, so the host asks for the list when a style is applied and
  // need not hold one from the start.
  host.databaseList = [&] { return list; };
  SetUiStyle(4, host);

  // Comparing the whole vector checks two things at once: the callback ran exactly once for this
  // switch, and the dark flag it got was 0 even though style 4 is the obsidian one.
  EXPECT_EQ(darkFlags, std::vector<std::uint32_t>{0});
  EXPECT_EQ(paneText, StyleTextColor());
  EXPECT_EQ(list->GetBackgroundColour(), StyleBackgroundColor());
  EXPECT_EQ(list->GetTextColour(), StyleTextColor());
  // The cast tells whether the switch put our own art provider into the docking manager. The
  // ASSERT after it must be fatal, because the next lines dereference the pointer.
  auto* art = dynamic_cast<StyleDockArt*>(docking.GetArtProvider());
  ASSERT_NE(art, nullptr);
  // In obsidian the active caption stands out in the highlight colour, while inactive captions
  // take the background colour; without a gradient both are flat fills.
  EXPECT_EQ(art->GetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR), ToWxColour(kObsidianHighlight));
  EXPECT_EQ(art->GetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR), StyleBackgroundColor());
  EXPECT_EQ(art->GetMetric(wxAUI_DOCKART_GRADIENT_TYPE), wxAUI_GRADIENT_NONE);
  EXPECT_EQ(pane->GetBackgroundColour(), StyleBackgroundColor());
  // Captioned panes get the window-position button; tool bars and the centre do not.
  EXPECT_TRUE(docking.GetPane("p").HasPinButton());
  EXPECT_TRUE(docking.GetPane("list").HasPinButton());
  EXPECT_TRUE(docking.GetPane("list").HasPinButton());
  EXPECT_TRUE(docking.GetFlags() & wxAUI_MGR_TRANSPARENT_HINT);

  // The astronomy edition has no measurement panes.
  host.microscopeEdition = false;
  // The callback is still set on the host, so an unchanged count of one shows that the edition
  // flag alone holds it back.
  SetUiStyle(3, host);
  EXPECT_EQ(darkFlags.size(), 1u);

  // What was chosen is what the next start reads.
  EXPECT_EQ(StartupUiStyle(ProfileUiStyleStore(profile), 0, false), 3);
  // The manager hooks into the frame's event handling, and this local dies before TearDown
  // destroys the frame. UnInit detaches it first; otherwise the frame would keep a handler that no
  // longer exists.
  docking.UnInit();
}

TEST_F(UiWindows, EnableWindowRepaintTellsThePreviousState) {
  auto* button = new wxButton(frame_, wxID_ANY, "b");
  InstallUiStyle(4, DesktopSystemColours());
  // The result is true when the window was disabled before the call, as with EnableWindow on
  // Windows. Hence false for disabling an enabled button and true for enabling it again.
  EXPECT_FALSE(EnableWindowRepaint(button, false));
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_TRUE(EnableWindowRepaint(button, true));
  EXPECT_TRUE(button->IsEnabled());
}

// --- themed dialogs --------------------------------------------------------------------

struct ThemedChildren {
  // Plain pointers without ownership: the dialog is the parent of all the other controls and
  // destroys them with itself, and the dialog in turn goes with the test's frame.
  CVisualManagerDialog* dialog;
  wxButton* button;
  wxCheckBox* check;
  wxCheckBox* triState;
  wxRadioButton* radio;
  wxStaticBox* group;
  wxSpinButton* spin;
  wxChoice* choice;
  wxSlider* slider;
  CColorButton* colour;
  wxStaticText* label;
};

// Builds controls the theming must recognise next to ones it must leave alone, such as the
// three-state box, the slider and the colour button. No look is applied here; the caller does that
// with ThemeChildren, so it can choose the style first.
ThemedChildren MakeThemedChildren(wxWindow* parent) {
  ThemedChildren c{};
  c.dialog = new CVisualManagerDialog(parent);
  c.button = new wxButton(c.dialog, wxID_ANY, "Defaults");
  c.check = new wxCheckBox(c.dialog, wxID_ANY, "Auto");
  c.triState = new wxCheckBox(c.dialog, wxID_ANY, "Tri", wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
  c.radio = new wxRadioButton(c.dialog, wxID_ANY, "A radio button with a long text");
  c.group = new wxStaticBox(c.dialog, wxID_ANY, "");
  c.spin = new wxSpinButton(c.dialog, wxID_ANY);
  c.choice = new wxChoice(c.dialog, wxID_ANY);
  c.slider = new wxSlider(c.dialog, wxID_ANY, 5, 0, 10);
  // Disabled from the start so that the later passes have a state to preserve: a pass that simply
  // enabled everything would be caught by the slider checks.
  c.slider->Disable();
  c.colour = new CColorButton(c.dialog, wxID_ANY);
  c.label = new wxStaticText(c.dialog, wxID_ANY, "Label");
  return c;
}

TEST_F(UiWindows, ThemedDialogGivesEachChildItsLookOnce) {
  InstallUiStyle(3, DesktopSystemColours());  // luna blue
  ThemedChildren c = MakeThemedChildren(frame_);
  c.dialog->ThemeChildren(false);

  // A reference, so the later OwnedCount calls read the current state, while owned below is a copy
  // of the count after the first pass.
  const ControlTheming& t = c.dialog->Theming();
  EXPECT_EQ(t.KindOf(c.button), ThemedControlKind::PushButton);
  EXPECT_EQ(t.KindOf(c.check), ThemedControlKind::CheckBox);
  EXPECT_EQ(t.KindOf(c.triState), ThemedControlKind::None);  // three-state boxes keep the plain look
  EXPECT_EQ(t.KindOf(c.radio), ThemedControlKind::RadioButton);
  EXPECT_EQ(t.KindOf(c.group), ThemedControlKind::GroupBox);
  EXPECT_EQ(t.KindOf(c.spin), ThemedControlKind::SpinButton);
  EXPECT_EQ(t.KindOf(c.choice), ThemedControlKind::ComboBox);
  EXPECT_EQ(t.KindOf(c.slider), ThemedControlKind::None);  // sliders are only re-enabled
  EXPECT_EQ(t.KindOf(c.colour), ThemedControlKind::None);  // a button of another class is left alone
  // Six looks for the push button, check box, radio button, group box, spin button and combo box.
  // The count must not grow when the style changes, or each switch would pile up new helper
  // objects.
  const std::size_t owned = t.OwnedCount();
  EXPECT_EQ(owned, 6u);

  // Office 2007: push buttons take the scheme's background and text.
  EXPECT_EQ(c.dialog->GetBackgroundColour(), StyleBackgroundColor());
  EXPECT_EQ(c.button->GetBackgroundColour(), StyleBackgroundColor());
  EXPECT_EQ(c.button->GetForegroundColour(), StyleTextColor());
  EXPECT_EQ(c.label->GetForegroundColour(), StyleTextColor());
  // UseBgCol tells whether a background was set explicitly. Comparing colours would not do here,
  // since a default colour can happen to equal the one the style would set.
  EXPECT_FALSE(c.choice->UseBgCol());  // combo boxes are dark only in obsidian black

  // Back to Windows: the re-enable pass gives buttons their default colours again, leaves
  // the disabled slider disabled and creates nothing new.
  InstallUiStyle(0, DesktopSystemColours());
  c.dialog->ApplyUiStyle(true);
  EXPECT_FALSE(c.button->UseBgCol());
  EXPECT_FALSE(c.button->UseForegroundColour());
  EXPECT_FALSE(c.slider->IsEnabled());
  EXPECT_EQ(t.OwnedCount(), owned);

  // Obsidian black: check boxes and combo boxes dark with the light text.
  InstallUiStyle(4, DesktopSystemColours());
  c.dialog->ApplyUiStyle(true);
  EXPECT_EQ(c.check->GetBackgroundColour(), StyleBackgroundColor());
  EXPECT_EQ(c.check->GetForegroundColour(), StyleTextColor());
  EXPECT_EQ(c.choice->GetBackgroundColour(), StyleBackgroundColor());
  // Even in the dark style the colour button gets no background from the pass, in line with its
  // kind being None.
  EXPECT_EQ(c.colour->UseBgCol(), false);
  EXPECT_EQ(t.OwnedCount(), owned);

  // A slider that was enabled stays enabled through the pass.
  c.slider->Enable();
  c.dialog->ApplyUiStyle(true);
  EXPECT_TRUE(c.slider->IsEnabled());
}

TEST_F(UiWindows, ClassNamesMatchExactly) {
  // The second argument is the window style, which matters for check boxes. Matching goes by the
  // full, case-sensitive class name and not by inheritance: wxBitmapButton derives from wxButton
  // in the toolkit and is still refused.
  EXPECT_EQ(ClassifyThemedControl("wxButton", 0), ThemedControlKind::PushButton);
  EXPECT_EQ(ClassifyThemedControl("wxbutton", 0), ThemedControlKind::None);
  EXPECT_EQ(ClassifyThemedControl("wxBitmapButton", 0), ThemedControlKind::None);
  EXPECT_EQ(ClassifyThemedControl("wxCheckBox", wxCHK_2STATE), ThemedControlKind::CheckBox);
  EXPECT_EQ(ClassifyThemedControl("wxCheckBox", wxCHK_3STATE), ThemedControlKind::None);
}

TEST_F(UiWindows, RadioFitsItsText) {
  // Starts at 20x20, far too narrow for the text, so the width has to grow. Position and height
  // are compared with the starting values because only the width may change.
  auto* radio = new wxRadioButton(frame_, wxID_ANY, "Trigger by software, then wait", wxPoint(5, 7), wxSize(20, 20));
  FitRadioToText(radio);
  EXPECT_EQ(radio->GetPosition(), wxPoint(5, 7));
  EXPECT_EQ(radio->GetSize().y, 20);
  // A lower bound rather than an exact width, which leaves room for the gap between the round mark
  // and the text.
  EXPECT_GE(radio->GetSize().x, radio->GetTextExtent("Trigger by software, then wait").x + ButtonGlyphSize(radio).x);
}

// A dialog from its layout resource, translated by template name, with integer fields
// validated on OK.
class UiTranslated : public UiWindows {
 protected:
  // The language folder lies inside the temporary registry folder, so it is cleaned up with it. It
  // is created before the write because an ofstream does not make missing directories.
  void SetUp() override {
    UiWindows::SetUp();
    folder_ = registry_.path() / "lang";
    std::filesystem::create_directories(folder_);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before lorvan_init reads it. The empty ids_paneautohide lets the pane menu test see that an
    // empty translation keeps the built-in label.
    std::ofstream(folder_ / "de.json") << R"({
      "language": {"code": "de", "name": "Deutsch"},
      "strings": {"ids_panefloating": "Schwebend", "ids_panedocking": "Angedockt", "ids_paneautohide": "",
                  "ids_panehide": "Ausblenden", "ids_outofrange": "Wert außerhalb des Bereichs.",
                  "ids_intminmax": "Ganze Zahl zwischen %u und %u eingeben.", "ids_color": "Farben"},
      "dialogs": {"IDD_UITEST": {"caption": "Stapelaufnahme", "IDC_LABEL": "Anzahl der Videos:"}}
    })";
  }
  // The interface language is shared by the whole process, and the other tests of this suite begin
  // by expecting English texts. It is put back before the base class takes the frame down.
  void TearDown() override {
    lorvan_init(wxString::FromUTF8(folder_.string()), "en");
    UiWindows::TearDown();
  }
  // Called in the middle of a test to switch language, not in SetUp, so a test can compare the
  // English and the German texts. The code "de" selects the de.json written in SetUp.
  void German() { ASSERT_TRUE(lorvan_init(wxString::FromUTF8(folder_.string()), "de")); }
  ui_test::TempRegistry registry_;
  std::filesystem::path folder_;
};

TEST_F(UiTranslated, DialogFromTemplateIsTranslatedAndThemedWhenShown) {
  German();
  InstallUiStyle(4, DesktopSystemColours());
  // Made after German was chosen, yet the title stays English until Show: translation happens when
  // the dialog is shown. The template name IDD_UITEST selects the block of texts, whose caption
  // becomes the title and whose other entries go to controls by name.
  auto* dialog = new ThemedDialog(frame_, "IDD_UITEST");
  ASSERT_TRUE(dialog->FromTemplate());
  auto* number = dynamic_cast<CNumEdit*>(XRCCTRL(*dialog, "IDC_NUMBER", wxTextCtrl));
  ASSERT_NE(number, nullptr);  // the layout names the program's class
  EXPECT_EQ(dialog->GetTitle(), "Batch Record");
  dialog->Show();
  Flush();
  EXPECT_EQ(dialog->GetTitle(), "Stapelaufnahme");
  EXPECT_EQ(XRCCTRL(*dialog, "IDC_LABEL", wxStaticText)->GetLabel(), "Anzahl der Videos:");
  EXPECT_EQ(dialog->GetBackgroundColour(), StyleBackgroundColor());
  EXPECT_EQ(number->GetBackgroundColour(), StyleBackgroundColor());
  dialog->Destroy();
}

TEST_F(UiTranslated, IntegerFieldsRefuseWithTheirMessageAndKeepTheFocus) {
  // Records the text and style of message boxes instead of showing them; a real modal box would
  // wait for a click that does not come.
  BoxRecorder boxes;
  auto* dialog = new ThemedDialog(frame_, "IDD_UITEST");
  auto* videos = XRCCTRL(*dialog, "IDC_NUMBER", wxTextCtrl);
  auto* interval = XRCCTRL(*dialog, "IDC_INTERVAL", wxTextCtrl);
  // The validators hold the addresses of these two numbers, so the numbers must outlive the
  // transfers between dialog and members.
  std::uint32_t number = 10, seconds = 10;
  // Without further arguments a value outside 2 to 10000 gets the general range message with the
  // information icon. The second validator asks for the message that names its limits and for its
  // own icon.
  videos->SetValidator(UnsignedFieldValidator(&number, 2, 10000));
  interval->SetValidator(UnsignedFieldValidator(&seconds, 0, 36000, RangeMessage::MinMax, wxICON_EXCLAMATION));
  dialog->Show();
  Flush();
  // The text was not typed: showing the dialog moved the member's starting value of 10 into the
  // field through the validator.
  EXPECT_EQ(videos->wxTextCtrl::GetValue(), "10");

  struct Case {
    const char* videos;
    const char* interval;
    // The field that must hold the focus after the refusal, which is the one whose text was
    // refused.
    wxTextCtrl* focus;
    const char* message;
    long icon;
  };
  // 1 is one below the minimum of 2 and gets the range message. "-3" counts as no integer at all,
  // since the field is unsigned. In the last row 10000 is the upper limit and passes, so checking
  // moves on to 36001, one above the limit of the second field.
  const Case cases[] = {
      {"1", "10", videos, "The value is out of range.", wxICON_INFORMATION},
      {"abc", "10", videos, "Please enter an integer.", wxICON_INFORMATION},
      {"-3", "10", videos, "Please enter an integer.", wxICON_INFORMATION},
      {"", "36001", videos, "Please enter an integer.", wxICON_INFORMATION},  // the first fault only
      {"10000", "36001", interval, "Please enter an integer between 0 and 36000.", wxICON_EXCLAMATION},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    videos->wxTextCtrl::SetValue(c.videos);
    interval->wxTextCtrl::SetValue(c.interval);
    // Starting in the first field makes the last row meaningful: its focus check passes only if
    // the refusal moved the focus to the interval field.
    videos->SetFocus();
    EXPECT_FALSE(dialog->Validate()) << c.videos << " " << c.interval;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].style & c.icon, c.icon);
    // Asked at once: the toolkit's own focus follows the X server, which other tests on
    // the same display may hold.
    EXPECT_EQ(wxWindow::FindFocus(), c.focus) << c.videos << " " << c.interval;
    Flush();
  }
  // Accepted values reach the members; the messages follow the interface language.
  videos->wxTextCtrl::SetValue("10000");
  // Both fields are set to a limit, 10000 at the top and 0 at the bottom, so this also shows that
  // the ranges include their ends.
  interval->wxTextCtrl::SetValue("0");
  boxes.boxes.clear();
  EXPECT_TRUE(dialog->Validate());
  // Validate only checks the texts; this second call copies them into the members, so number goes
  // from 10 to 10000 and seconds from 10 to 0.
  EXPECT_TRUE(dialog->TransferDataFromWindow());
  EXPECT_EQ(number, 10000u);
  EXPECT_EQ(seconds, 0u);
  EXPECT_TRUE(boxes.boxes.empty());

  // The language changes while the dialog is already open. The refusal messages still come out in
  // German, so their text is looked up at the moment of refusal and not when the validator is
  // made.
  German();
  videos->wxTextCtrl::SetValue("1");
  EXPECT_FALSE(dialog->Validate());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, wxString::FromUTF8("Wert außerhalb des Bereichs."));
  videos->wxTextCtrl::SetValue("5");
  interval->wxTextCtrl::SetValue("40000");
  EXPECT_FALSE(dialog->Validate());
  // The two %u in the translation are filled with the limits 0 and 36000. back() is used because
  // the box of the previous refusal is still in the list.
  EXPECT_EQ(boxes.boxes.back().text, "Ganze Zahl zwischen 0 und 36000 eingeben.");
  dialog->Destroy();
}

TEST_F(UiTranslated, PaneMenuAndColourDialogTexts) {
  wxAuiPaneInfo docked;
  docked.Left();
  std::unique_ptr<wxMenu> menu = BuildPaneMenu(docked);
  TranslatePaneMenu(menu.get());
  ASSERT_EQ(menu->GetMenuItemCount(), 4u);  // the tabbed-document item is gone
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Floating");
  EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), "&Auto Hide");
  EXPECT_EQ(menu->FindItemByPosition(2)->GetId(), kPaneMenuAutoHide);
  {
    // The scope ends the English dialog before the language changes. Its title is fixed by the
    // constructor, so a separate dialog is needed for the German check below.
    CMFCColorDialogEx english(frame_, *wxRED);
    EXPECT_NE(english.GetTitle(), "Farben");
  }

  German();
  // A new menu is built because TranslatePaneMenu rewrites the labels of the menu it is given. The
  // assignment frees the English one, which the test owns since it is attached to no window.
  menu = BuildPaneMenu(docked);
  TranslatePaneMenu(menu.get());
  ASSERT_EQ(menu->GetMenuItemCount(), 4u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "Schwebend");
  EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), "Angedockt");
  EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), "&Auto Hide");  // empty translation: kept
  EXPECT_EQ(menu->FindItemByPosition(3)->GetItemLabel(), "Ausblenden");
  CMFCColorDialogEx german(frame_, *wxRED);
  EXPECT_EQ(german.GetTitle(), "Farben");
}

// --- numeric edit and spin -------------------------------------------------------------

TEST_F(UiWindows, NumEditTypingRefusesRestoresAndDropsTheBurst) {
  BoxRecorder boxes;
  frame_->Show();
  auto* edit = new CNumEdit(frame_, wxID_ANY);
  edit->SetRange(0, 10);
  // SetValue checks the range and returns whether the number was taken.
  ASSERT_TRUE(edit->SetValue(2.5f));
  // CNumEdit has its own GetValue that returns a float and hides the one of the base class, so the
  // qualified call is needed to read the text.
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "2.5");
  EXPECT_TRUE(edit->SetValue(3.0f));
  // The number of decimals is carried over from the earlier text: 2.5 shows one, so 3 is written
  // as "3.0".
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "3.0");
  EXPECT_FALSE(edit->SetValue(12.0f));
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "3.0");
  // The refusal of 12 above was silent; message boxes for refused keys are wanted only from here
  // on.
  edit->SetVerbose(true);
  Flush();

  // A digit goes to the edit (which inserts it itself), a space never does.
  edit->SetInsertionPointEnd();
  // The edit judges the text as it would become, "3.05", and accepts the key. The text itself
  // stays "3.0" because this synthetic event does not reach the native control.
  EXPECT_TRUE(SendChar(edit, '5'));
  EXPECT_EQ(edit->GetDecimals(), 2);  // "3.05" shows two decimals
  EXPECT_FALSE(SendChar(edit, ' '));
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "3.0");
  EXPECT_TRUE(boxes.boxes.empty());

  edit->SetInsertionPointEnd();
  EXPECT_FALSE(SendChar(edit, 'a'));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Characters must be a number.\n");
  EXPECT_EQ(boxes.boxes[0].style & wxICON_ERROR, wxICON_ERROR);
  // The refusal rewrites the last good value with the two decimals noted for "3.05", so "3.0"
  // comes back as "3.00". Its four characters are then selected from 0 to 4, ready to be typed
  // over.
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "3.00");
  long from = 0, to = 0;
  edit->GetSelection(&from, &to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 4);
  EXPECT_EQ(wxWindow::FindFocus(), edit);  // the focus request, before any event runs
  // Keys queued behind the refused one are dropped; afterwards typing works again.
  EXPECT_FALSE(SendChar(edit, '1'));
  bool typing = false;
  // Each round lets pending events run and tries the key again. The limit of 50 turns an edit that
  // stays blocked into a failed test instead of an endless loop.
  for (int i = 0; i < 50 && !typing; ++i) {
    Flush();
    typing = SendChar(edit, '1');
  }
  EXPECT_TRUE(typing);

  // Out of range, and an invalid text read as a value.
  edit->wxTextCtrl::SetValue("9");
  edit->SetInsertionPointEnd();
  boxes.boxes.clear();
  EXPECT_FALSE(SendChar(edit, '9'));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Given value is out of range.\n");
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "9.00");
  edit->SetVerbose(false);
  edit->wxTextCtrl::SetValue("x");
  // An unreadable text gives the minimum, which cannot be told from an entered 0 by the number
  // alone. Verify makes the difference visible.
  EXPECT_EQ(edit->GetValue(), 0.0f);  // the minimum
  EXPECT_EQ(edit->Verify(), NumClass::NotANumber);
}

TEST_F(UiWindows, NumSpinStepsItsBuddyAndNeverStops) {
  auto* edit = new CNumEdit(frame_, wxID_ANY);
  auto* spin = new CNumSpinCtrl(frame_, wxID_ANY);
  spin->SetBuddy(edit);
  // The edit was created empty; attaching it as the buddy gives it a starting value.
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "0");
  spin->SetBuddyRange(0, 10);
  spin->SetDelta(0.1f);
  EXPECT_FLOAT_EQ(spin->GetDelta(), 0.1f);
  spin->SetBuddyValue(9.95f);
  // Setting a value puts the button back to the middle of its positions, so it has room to move
  // both ways whatever the number in the edit is.
  EXPECT_EQ(spin->GetValue(), kSpinMiddle);
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "9.95");
  spin->Step(1);
  // 9.95 plus the delta of 0.1 is 10.05, which is held at the maximum of 10. The two decimals of
  // the old text are kept.
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "10.00");
  EXPECT_FLOAT_EQ(spin->GetBuddyValue(), 10.0f);

  // A click as the toolkit reports it: the new position, one above the old.
  wxSpinEvent click(wxEVT_SPIN, spin->GetId());
  click.SetEventObject(spin);
  // One position down means one delta down, so 10.00 becomes 9.90.
  click.SetPosition(spin->GetValue() - 1);
  spin->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "9.90");

  // Far more clicks than the position range: the value keeps stepping to the minimum.
  for (int i = 0; i < 150; ++i) spin->Step(-1);
  EXPECT_EQ(edit->wxTextCtrl::GetValue(), "0.00");
  // The position has to stay strictly inside its ends. A button resting on an end reports no
  // further clicks in that direction, and the value would stop following.
  EXPECT_GT(spin->GetValue(), 0);
  EXPECT_LT(spin->GetValue(), 1000);

  // An ordinary edit as buddy: every value operation is ignored.
  auto* plain = new wxTextCtrl(frame_, wxID_ANY, "7");
  // The new buddy replaces the numeric edit. Its class has no range or numeric value to work with,
  // so reads give 0 and writes leave the "7" alone.
  spin->SetBuddy(plain);
  EXPECT_EQ(spin->GetBuddyValue(), 0.0f);
  spin->SetBuddyValue(3.0f);
  spin->Step(1);
  EXPECT_EQ(plain->GetValue(), "7");
  // Both start at 1 so that the zeros checked below are known to have been written by
  // GetBuddyRange.
  float lo = 1, hi = 1;
  spin->GetBuddyRange(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
}

TEST_F(UiWindows, FocusEditReportsAFinishedEntry) {
  auto* panel = new wxPanel(frame_);
  auto* edit = new CFocusEdit(panel, 1039, "25");
  std::vector<int> messages;
  // Bound on the parent: the notification is a command event, so it travels up from the edit to
  // the panel.
  panel->Bind(EVT_FOCUS_EDIT_DONE, [&](wxCommandEvent& e) {
    EXPECT_EQ(e.GetId(), 1039);
    messages.push_back(e.GetInt());
  });
  wxKeyEvent enter(wxEVT_KEY_DOWN);
  enter.m_keyCode = WXK_RETURN;
  edit->GetEventHandler()->ProcessEvent(enter);
  EXPECT_FALSE(enter.GetSkipped());  // Enter ends the entry, it presses no default button
  // Enter and the loss of focus are two separate ways to finish an entry, and each posts its own
  // notification. The Flush below therefore delivers two.
  wxFocusEvent lost(wxEVT_KILL_FOCUS, edit->GetId());
  edit->GetEventHandler()->ProcessEvent(lost);
  EXPECT_TRUE(messages.empty());  // posted, not sent
  Flush();
  EXPECT_EQ(messages, (std::vector<int>{kMsgFocusEditDone, kMsgFocusEditDone}));
}

// --- tool bars -------------------------------------------------------------------------

TEST_F(UiWindows, ToolBarTipsLockedModeAndState) {
  ui_test::TempRegistry registry;
  const lumavist::settings::Profile profile(ui_test::kProfileKey);
  lumavist::settings::ToolTipKeyMap map;
  ToolBarResource resource;
  // An id of 0 stands for a separator, both here and in the button list stored in the profile.
  resource.buttons = {{101, "Save &As...\tCtrl+S", {}}, {102, "&Open...", {}}, {0, "", {}}, {103, "", {}}};
  // The table has no length; the entry with id 0 and a null key marks its end.
  const ToolTipKey tips[] = {{102, "ids_zoom"}, {103, "ids_no_such_key"}, {0, nullptr}};

  auto* bar = new CMFCToolBarEx(frame_);
  // Both bars are given the same map, and loading registers the tips in it. That sharing is what
  // lets the first text registered for an id win over a later one.
  bar->SetTipMap(&map);
  ASSERT_TRUE(bar->LoadToolBarWithTips(resource, false, tips));
  // The tip comes from the button text with the mnemonic sign, the dots and the shortcut after the
  // tab removed.
  EXPECT_EQ(bar->GetToolShortHelp(101), "Save As");
  // An entry in the tip table goes before the button's own text, so this is not "Open". Button 103
  // has an unknown key and no text, which leaves its tip empty.
  EXPECT_EQ(bar->GetToolShortHelp(102), "Zoom");
  EXPECT_EQ(bar->GetToolShortHelp(103), "");
  EXPECT_TRUE(bar->AllowShowOnList());

  // A second bar registering the same id keeps the first text.
  auto* other = new CMFCToolBarEx(frame_);
  other->SetTipMap(&map);
  const ToolTipKey otherTips[] = {{102, "ids_frame"}, {0, nullptr}};
  ASSERT_TRUE(other->LoadToolBarWithTips(resource, true, otherTips));
  EXPECT_EQ(other->GetToolShortHelp(102), "Zoom");
  EXPECT_FALSE(other->AllowShowOnList());

  // The unlocked bar keeps its buttons in the profile; the locked one never touches it.
  const std::string key = std::string(ui_test::kProfileKey) + "\\Bars";
  EXPECT_FALSE(bar->LoadState(profile, "Bars"));  // nothing stored yet
  ASSERT_TRUE(bar->SaveState(profile, "Bars"));
  EXPECT_EQ(profile.GetString("Bars", "Buttons"), "101,102,0,103");
  // Stands for a layout changed by the user: fewer buttons in another order. Loading rebuilds the
  // bar from this list, so 102 and the separator disappear and 103 comes first.
  profile.WriteString("Bars", "Buttons", "103,101");
  ASSERT_TRUE(bar->LoadState(profile, "Bars"));
  ASSERT_EQ(bar->GetToolCount(), 2u);
  EXPECT_EQ(bar->FindToolByIndex(0)->GetId(), 103);
  EXPECT_EQ(bar->FindToolByIndex(1)->GetId(), 101);

  // For a locked bar loading reports that nothing was restored, while saving reports success
  // although it writes nothing. The missing registry key below proves the second part.
  EXPECT_FALSE(other->LoadState(profile, "Locked"));
  EXPECT_TRUE(other->SaveState(profile, "Locked"));
  EXPECT_FALSE(platform::RegistryStore::KeyExists(platform::RegRoot::CurrentUser,
                                                  std::string(ui_test::kProfileKey) + "\\Locked"));
  // A locked bar's commands go to its owner.
  auto* owner = new wxPanel(frame_);
  // The owner is a sibling of the bar, not its parent, so ordinary event propagation would not
  // bring it the command. Receiving it shows that the bar forwards it.
  other->SetOwner(owner);
  int received = 0;
  owner->Bind(wxEVT_TOOL, [&](wxCommandEvent& e) {
    EXPECT_EQ(e.GetId(), 101);
    ++received;
  });
  wxCommandEvent click(wxEVT_TOOL, 101);
  click.SetEventObject(other);
  other->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(received, 1);

  // A combo box on a bar: its tip from the same rule, its edit in the style colours.
  wxComboBox* combo = bar->AddComboBox(104, "&Zoom", 80);
  EXPECT_EQ(combo->GetToolTipText(), "Zoom");
  InstallUiStyle(4, DesktopSystemColours());
  bar->ApplyUiStyle(true);
  EXPECT_EQ(combo->GetBackgroundColour(), StyleBackgroundColor());
  auto* art = dynamic_cast<StyleToolBarArt*>(bar->GetArtProvider());
  ASSERT_NE(art, nullptr);
  EXPECT_TRUE(art->Palette().obsidian());
}

// --- panes -----------------------------------------------------------------------------

class MenuPane : public CDockablePaneEx {
 public:
  using CDockablePaneEx::CDockablePaneEx;
  // The two hooks run around the choice from the menu. The item count is kept so the test can
  // compare what this hook saw with what the chooser was offered.
  void OnBeforeShowPaneMenu(wxMenu& menu) override { before = static_cast<int>(menu.GetMenuItemCount()); }
  void OnAfterShowPaneMenu() override { ++after; }
  int before = 0, after = 0;
};

TEST_F(UiWindows, PaneMenuMovesThePane) {
  CDockingManagerEx docking(frame_);
  auto* pane = new MenuPane(frame_);
  docking.AddPane(pane, pane->MakePaneInfo("p", "Pane").Left());
  docking.AddPane(new wxPanel(frame_), wxAuiPaneInfo().Name("c").CenterPane());
  docking.Update();
  int offered = 0;
  // Takes the place of the user: it receives the finished menu and returns the id of the chosen
  // item, so no real pop-up waits for a click.
  docking.SetMenuChooser([&](wxMenu& menu) {
    offered = static_cast<int>(menu.GetMenuItemCount());
    return static_cast<int>(kPaneMenuFloating);
  });
  EXPECT_EQ(docking.ShowPaneMenu(docking.GetPane("p")), kPaneMenuFloating);
  EXPECT_EQ(offered, 4);
  EXPECT_EQ(pane->before, 4);
  EXPECT_EQ(pane->after, 1);
  EXPECT_TRUE(docking.GetPane("p").IsFloating());

  docking.SetMenuChooser([](wxMenu&) { return static_cast<int>(kPaneMenuDocking); });
  docking.ShowPaneMenu(docking.GetPane("p"));
  EXPECT_TRUE(docking.GetPane("p").IsDocked());
  // Auto hide goes to the pane's handler when it has one, else the pane is hidden.
  int autoHidden = 0;
  pane->SetAutoHideHandler([&] { ++autoHidden; });
  // Runs the command directly, without menu or chooser. With a handler set the pane stays visible,
  // since what auto hide means is then left to the handler.
  docking.RunPaneMenuItem(docking.GetPane("p"), kPaneMenuAutoHide);
  EXPECT_EQ(autoHidden, 1);
  EXPECT_TRUE(docking.GetPane("p").IsShown());
  docking.RunPaneMenuItem(docking.GetPane("p"), kPaneMenuHide);
  EXPECT_FALSE(docking.GetPane("p").IsShown());
  docking.UnInit();
}

TEST_F(UiWindows, CaptionButtonTips) {
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_CLOSE, false, true), "ids_close");
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_PIN, false, true), "ids_winpos");
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_MINIMIZE, false, true), "ids_autohide");
  // The text for hiding all panes needs both flags; with either one false the button offers to
  // hide a single pane.
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_MINIMIZE, true, true), "ids_autohideall");
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_MINIMIZE, true, false), "ids_autohide");
  EXPECT_EQ(PaneButtonTipKey(wxAUI_BUTTON_MAXIMIZE_RESTORE, false, true), "");
}

TEST_F(UiWindows, TaskPaneGroupsCollapseAndHide) {
  auto* tasks = new CMFCTasksPaneEx(frame_);
  const int a = tasks->AddGroup("Exposure");
  // The last argument starts the group collapsed, so its content is hidden until the group is
  // opened.
  const int b = tasks->AddGroup("White balance", wxBitmapBundle(), true);
  auto* dialog = new CVisualManagerDialog(tasks->GroupContent(a));
  tasks->SetGroupWindow(a, dialog);
  EXPECT_EQ(tasks->GetGroupWindow(a), dialog);
  EXPECT_TRUE(tasks->IsGroupCollapsed(b));
  EXPECT_FALSE(tasks->GroupContent(b)->IsShown());
  std::vector<std::pair<int, long>> toggles;
  tasks->Bind(EVT_TASK_GROUP_TOGGLED, [&](wxCommandEvent& e) { toggles.emplace_back(e.GetInt(), e.GetExtraLong()); });
  tasks->CollapseGroup(a, true);
  tasks->CollapseGroup(a, true);  // no change, no event
  tasks->CollapseGroup(b, false);
  // Each entry pairs the group number with its new state, 1 for collapsed and 0 for open. Three
  // calls give two entries because the repeated collapse changed nothing.
  EXPECT_EQ(toggles, (std::vector<std::pair<int, long>>{{a, 1}, {b, 0}}));
  EXPECT_TRUE(tasks->GroupContent(b)->IsShown());
  // Hiding a group also hides its content although the group is still expanded; shown and
  // collapsed are separate states.
  tasks->ShowGroup(b, false);
  EXPECT_FALSE(tasks->IsGroupShown(b));
  EXPECT_FALSE(tasks->GroupContent(b)->IsShown());
  tasks->SetGroupCaption(a, "Exposure and gain");
  EXPECT_EQ(tasks->GetGroupCaption(a), "Exposure and gain");
  EXPECT_EQ(tasks->GroupContent(7), nullptr);
}

// A group given a maker gets its window when first opened or asked for, once; a hold lays
// the pane out once however many changes it covers.
TEST_F(UiWindows, TaskPaneGroupWindowsMadeWhenFirstOpened) {
  auto* tasks = new CMFCTasksPaneEx(frame_);
  const int a = tasks->AddGroup("Exposure", wxBitmapBundle(), true);
  const int b = tasks->AddGroup("Colour", wxBitmapBundle(), true);
  std::vector<int> made;
  // Logs the group numbers it is called with, so the test can see both the order of the makings
  // and that none is repeated.
  const auto maker = [&](int group) -> wxWindow* {
    made.push_back(group);
    return new CVisualManagerDialog(tasks->GroupContent(group));
  };
  tasks->SetGroupWindowMaker(a, maker);
  tasks->SetGroupWindowMaker(b, maker);
  // Registering a maker builds nothing, and asking with GetGroupWindow does not build either: it
  // gives null until the group is opened or BuildGroup is called.
  EXPECT_FALSE(tasks->IsGroupBuilt(a));
  EXPECT_EQ(tasks->GetGroupWindow(a), nullptr);
  tasks->CollapseGroup(a, false);
  EXPECT_TRUE(tasks->IsGroupBuilt(a));
  EXPECT_NE(tasks->GetGroupWindow(a), nullptr);
  tasks->CollapseGroup(a, true);
  tasks->CollapseGroup(a, false);
  EXPECT_EQ(made, std::vector<int>{a});
  EXPECT_FALSE(tasks->IsGroupBuilt(b));
  // Building on request leaves the group collapsed. A second request returns the same window
  // instead of making another.
  wxWindow* asked = tasks->BuildGroup(b);
  EXPECT_EQ(asked, tasks->GetGroupWindow(b));
  EXPECT_TRUE(tasks->IsGroupCollapsed(b));
  EXPECT_EQ(tasks->BuildGroup(b), asked);
  EXPECT_EQ(made, (std::vector<int>{a, b}));
  EXPECT_EQ(tasks->BuildGroup(9), nullptr);

  const int before = tasks->Layouts();
  {
    // While a hold lives, changes are collected and the layout waits. The five new groups and two
    // collapses below would otherwise lay the pane out again and again.
    CMFCTasksPaneEx::LayoutHold once(*tasks);
    for (int i = 0; i < 5; ++i) tasks->AddGroup(wxString::Format("Group %d", i));
    tasks->CollapseGroup(a, true);
    {
      // Holds may be nested: the end of the inner one lays nothing out, and the single layout
      // comes when the outermost ends.
      CMFCTasksPaneEx::LayoutHold inner(*tasks);
      tasks->CollapseGroup(b, false);
    }
    EXPECT_EQ(tasks->Layouts(), before);
  }
  EXPECT_EQ(tasks->Layouts(), before + 1);
  {
    // A hold under which nothing changed causes no layout when it ends.
    CMFCTasksPaneEx::LayoutHold idle(*tasks);
  }
  EXPECT_EQ(tasks->Layouts(), before + 1);
}

// A lazy pane makes its content when it is first shown, or when asked for, and only once.
TEST_F(UiWindows, LazyPaneBuildsItsContentWhenFirstShown) {
  frame_->Show();
  Flush();
  int made = 0;
  const auto maker = [&made](wxWindow* parent) -> wxWindow* {
    ++made;
    return new wxPanel(parent);
  };
  auto* hidden = new CLazyDockablePane(frame_, wxID_ANY, maker);
  // Hidden before any event runs, so the pane has not yet been shown to the user. The Flush after
  // it gives a pane that builds too early the chance to show itself.
  hidden->Hide();
  Flush();
  EXPECT_FALSE(hidden->IsContentBuilt());
  EXPECT_EQ(made, 0);
  hidden->Show();
  Flush();
  ASSERT_TRUE(hidden->IsContentBuilt());
  EXPECT_EQ(made, 1);
  // The maker gets the pane itself as the parent, so the content is destroyed together with the
  // pane.
  EXPECT_EQ(hidden->Content()->GetParent(), hidden);
  hidden->Hide();
  hidden->Show();
  Flush();
  EXPECT_EQ(made, 1);

  auto* asked = new CLazyDockablePane(frame_, wxID_ANY, maker);
  asked->Hide();
  Flush();
  EXPECT_FALSE(asked->IsContentBuilt());
  // Asking for the content builds it even though the pane is hidden. The counter is shared by both
  // panes, so it goes from 1 to 2 here and the second request leaves it there.
  wxWindow* content = asked->Content();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(asked->Content(), content);
  EXPECT_EQ(made, 2);
}

// --- colour pickers --------------------------------------------------------------------

struct Listener : IColorBarListener {
  // Records the reports in order and counts the closings, so a doubled report shows up as an extra
  // entry or a count above one.
  std::vector<wxColour> chosen;
  int destroyed = 0;
  std::vector<bool> dialog;
  void OnColorChosen(const wxColour& c) override { chosen.push_back(c); }
  void OnColorBarDestroyed() override { ++destroyed; }
  void OnColorDialogShown(bool shown) override { dialog.push_back(shown); }
};

TEST_F(UiWindows, ColourPopupReportsOneChoiceAndCloses) {
  frame_->Show();
  Flush();
  auto listener = std::make_shared<Listener>();
  CMFCColorPopupMenuEx* popup = ShowColorPopup(frame_, wxPoint(50, 50), ColorBarOptions{}, listener);
  Flush();
  CMFCColorBarEx* bar = popup->GetMenuBar();
  ASSERT_EQ(bar->Options().colours.size(), 40u);
  // Goes from item to rectangle and back: a point just inside the rectangle of item 13 must lead
  // to 13 again, while a point outside the bar belongs to no item.
  EXPECT_EQ(bar->HitTest(bar->ItemRect(13).GetPosition() + wxPoint(2, 2)), 13);
  EXPECT_EQ(bar->HitTest(wxPoint(-5, -5)), CMFCColorBarEx::kNone);
  // No events run between the two choices, so the pop-up is closing but not yet deleted and the
  // bar pointer still holds for the second call.
  bar->ChooseItem(3);
  bar->ChooseItem(4);  // the pop-up is closing: no second report
  EXPECT_EQ(listener->chosen, std::vector<wxColour>{StandardColourPalette()[3]});
  Flush();
  EXPECT_EQ(listener->destroyed, 1);

  // Escape closes without a choice.
  auto second = std::make_shared<Listener>();
  popup = ShowColorPopup(frame_, wxPoint(50, 50), ColorBarOptions{}, second);
  Flush();
  wxKeyEvent esc(wxEVT_CHAR_HOOK);
  esc.m_keyCode = WXK_ESCAPE;
  popup->GetEventHandler()->ProcessEvent(esc);
  Flush();
  EXPECT_TRUE(second->chosen.empty());
  EXPECT_EQ(second->destroyed, 1);

  // A listener that is gone before the bar is not called.
  auto gone = std::make_shared<Listener>();
  popup = ShowColorPopup(frame_, wxPoint(50, 50), ColorBarOptions{}, gone);
  gone.reset();
  popup->GetMenuBar()->ChooseItem(0);
  Flush();
}

TEST_F(UiWindows, ColourButtonOpensClosesAndChooses) {
  frame_->Show();
  auto* button = new CColorButton(frame_, wxID_ANY, *wxRED);
  // The colour given to the constructor is also the automatic one, so red is what the automatic
  // entry brings back at the end.
  EXPECT_TRUE(button->IsAutomatic());
  EXPECT_EQ(button->GetColor(), *wxRED);
  std::vector<wxColour> changes;
  frame_->Bind(wxEVT_COLOURPICKER_CHANGED, [&](wxColourPickerEvent& e) { changes.push_back(e.GetColour()); });
  Flush();
  button->TogglePopup();
  Flush();
  ASSERT_NE(button->Popup(), nullptr);
  // A reference into the open pop-up: it may be used only up to the toggle below, which closes
  // that pop-up.
  const ColorBarOptions& o = button->Popup()->GetMenuBar()->Options();
  EXPECT_EQ(o.columns, 10);
  EXPECT_TRUE(o.automatic);
  EXPECT_EQ(o.automaticText, "Default");
  EXPECT_TRUE(o.other);
  button->TogglePopup();  // a second click closes it
  // Checked before any event runs: the button forgets the pop-up at once, even if the window
  // itself is deleted later.
  EXPECT_EQ(button->Popup(), nullptr);
  Flush();

  button->TogglePopup();
  Flush();
  ASSERT_NE(button->Popup(), nullptr);
  button->Popup()->GetMenuBar()->ChooseItem(6);
  // The choice reaches the button within the ChooseItem call, while closing the pop-up is seen
  // only after the Flush.
  EXPECT_FALSE(button->IsAutomatic());
  EXPECT_EQ(button->GetColor(), StandardColourPalette()[6]);
  Flush();
  EXPECT_EQ(button->Popup(), nullptr);
  button->TogglePopup();
  Flush();
  button->Popup()->GetMenuBar()->ChooseItem(CMFCColorBarEx::kAutomatic);
  EXPECT_TRUE(button->IsAutomatic());
  // Two changes are reported, the palette colour and then the automatic red. Opening and closing
  // the list without a choice reported none.
  EXPECT_EQ(changes, (std::vector<wxColour>{StandardColourPalette()[6], *wxRED}));
  Flush();
}

// --- check combo -----------------------------------------------------------------------

TEST_F(UiWindows, CheckComboTicksWithoutClosingOrSelecting) {
  frame_->Show();
  auto* panel = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(300, 300));
  auto* combo = new CCheckComboBox(panel, 77, wxPoint(10, 10), wxSize(200, -1), wxCB_SIMPLE);
  EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));  // always a drop-down list
  combo->Append("Length");
  // The item data doubles as the tick: the 5 is not zero, so the item counts as ticked, and the
  // click further down sets it to 0.
  combo->Append("Area", 5);
  combo->Append("Perimeter");
  EXPECT_TRUE(combo->GetCheck(1));
  std::vector<std::string> events;
  // Both kinds of event go into one list, so their order can be checked as well: the change comes
  // before the end of the selection.
  panel->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent& e) { events.push_back("change " + std::to_string(e.GetInt())); });
  panel->Bind(EVT_CHECK_COMBO_SELENDOK, [&](wxCommandEvent& e) { events.push_back("endok " + std::to_string(e.GetInt())); });
  Flush();
  combo->ShowPopup();
  Flush();
  ASSERT_TRUE(combo->IsPopupShown());
  const int h = combo->ItemHeight();
  EXPECT_GT(h, 10);
  // Rows are h high and counted from the top, so one and a half row heights is the middle of the
  // second row.
  combo->ClickListAt(wxPoint(20, h + h / 2));  // item 1
  EXPECT_EQ(combo->GetItemData(1), 0u);
  EXPECT_EQ(events, (std::vector<std::string>{"change 1", "endok 1"}));
  combo->ClickListAt(wxPoint(20, h / 2));
  EXPECT_TRUE(combo->GetCheck(0));
  combo->ClickListAt(wxPoint(20, 3 * h + 2));  // empty space below the last item
  // Two clicks on items gave two events each. The third click, just below the three rows, added
  // none.
  EXPECT_EQ(events.size(), 4u);
  Flush();
  EXPECT_TRUE(combo->IsPopupShown());
  EXPECT_EQ(combo->GetSelection(), -1);
  EXPECT_EQ(combo->GetValue(), "");
  combo->HidePopup();
  Flush();
  EXPECT_EQ(combo->GetValue(), "");  // closing the list selects nothing
  EXPECT_FALSE(combo->SetCheck(9, true));
}

// --- browse edit -----------------------------------------------------------------------

TEST_F(UiWindows, BrowseEditSaveNameMode) {
  BoxRecorder boxes;
  auto* field = new CMFCEditBrowseCtrlEx(frame_, wxID_ANY);
  field->EnableFileBrowseButton("avi", "AVI files (*.avi)|*.avi", wxFD_SAVE);
  field->SetSaveNameMode(true);
  std::vector<wxString> offered;
  std::optional<wxString> answer;
  field->SetChooserForTesting([&](const wxString& initial) {
    offered.push_back(initial);
    return answer;
  });
  int updates = 0;
  field->Bind(EVT_BROWSE_EDIT_UPDATED, [&](wxCommandEvent&) { ++updates; });

  // The question mark may not stand in a file name, so the user gets a message and the chooser is
  // not opened at all.
  field->SetValue("C:\\img\\a?b.avi");
  field->Browse();
  EXPECT_TRUE(offered.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].style & wxICON_INFORMATION, wxICON_INFORMATION);

  field->SetValue("/img/out.avi");
  answer = wxString("/img/out.avi");
  field->Browse();
  EXPECT_EQ(offered.back(), "/img/out.avi");
  EXPECT_EQ(updates, 0);  // the same path changes nothing
  EXPECT_FALSE(field->IsModified());

  answer = wxString("/img/new.avi");
  field->Browse();
  EXPECT_EQ(field->GetValue(), "/img/new.avi");
  EXPECT_TRUE(field->IsModified());
  EXPECT_EQ(updates, 1);

  // A bare extension holds no name to suggest, so the chooser starts empty. Cancelling leaves the
  // text of the field as it was.
  field->SetValue(".avi");
  answer.reset();
  field->Browse();
  EXPECT_EQ(offered.back(), "");
  EXPECT_EQ(field->GetValue(), ".avi");
}

// --- list tips and SVG -----------------------------------------------------------------

struct Tips : IListCtrlEx {
  // The lengths of 79 and 80 lie on either side of the limit at which a tip becomes wide. Other
  // rows give an empty text.
  wxString GetItemTip(long item) override { return item == 0 ? wxString('a', 79) : item == 1 ? wxString('b', 80) : ""; }
};

TEST_F(UiWindows, ListTipsPerItem) {
  frame_->Show();
  auto* list = new CListCtrlEx(frame_, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  list->AppendColumn("Name", wxLIST_FORMAT_LEFT, 200);
  for (long i = 0; i < 3; ++i) list->InsertItem(i, wxString::Format("row %ld", i));
  Tips tips;
  list->SetTipSource(&tips);
  Flush();
  // The rows are drawn in a child window of the list with its own origin. Item rectangles are
  // relative to the list and TipAt expects points in that child, so the helper below converts
  // through screen coordinates.
  wxWindow* area = list->ItemArea();
  EXPECT_NE(area, list);
  wxRect r;
  auto tipOf = [&](long item) {
    EXPECT_TRUE(list->GetItemRect(item, r));
    const wxPoint inArea = area->ScreenToClient(list->ClientToScreen(r.GetPosition() + wxPoint(5, r.height / 2)));
    return list->TipAt(inArea);
  };
  const auto first = tipOf(0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->wide);
  EXPECT_EQ(list->TipItem(), 0);
  const auto second = tipOf(1);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->wide);
  EXPECT_FALSE(tipOf(2));  // an empty text: no tip
  // The point is still inside the 300 pixel high list but under its three rows.
  EXPECT_FALSE(list->TipAt(wxPoint(5, 280)));  // below the items
}

TEST_F(UiWindows, SvgPictures) {
  RegisterSvgResource(7001,
                      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                      "<rect x='0' y='0' width='10' height='5' fill='#ff0000'/></svg>");
  RegisterSvgResource(7002, "this is not a picture");
  RegisterSvgResource(7003, "<html><body/></html>");
  const wxBitmap bmp = LoadSvgBitmap(7001, 40, 30);
  ASSERT_TRUE(bmp.IsOk());
  EXPECT_EQ(bmp.GetSize(), wxSize(40, 30));
  EXPECT_TRUE(bmp.HasAlpha());
  // Converted to an image because a bitmap gives no access to single pixels. The column 20 is the
  // middle of the 40 pixel width.
  const wxImage img = bmp.ConvertToImage();
  // The top half is red and opaque; the bottom stays transparent.
  EXPECT_EQ(img.GetRed(20, 3), 255);
  EXPECT_EQ(img.GetGreen(20, 3), 0);
  EXPECT_EQ(img.GetAlpha(20, 3), 255);
  EXPECT_EQ(img.GetAlpha(20, 27), 0);
  EXPECT_FALSE(LoadSvgBitmap(7999, 40, 30).IsOk());  // no such resource
  EXPECT_FALSE(LoadSvgBitmap(7002, 40, 30).IsOk());
  // Well-formed markup is not enough: a document whose root is not svg also gives an invalid
  // bitmap. So does a width of 0 for a picture that loads at other sizes.
  EXPECT_FALSE(LoadSvgBitmap(7003, 40, 30).IsOk());
  EXPECT_FALSE(LoadSvgBitmap(7001, 0, 30).IsOk());
}

// --- gallery ---------------------------------------------------------------------------

template <class T>
int Count(wxWindow* root) {
  // Walks the window tree and includes the root itself. The cast also accepts derived classes, so
  // a control counts for its own type and for its bases.
  int n = dynamic_cast<T*>(root) ? 1 : 0;
  for (wxWindow* child : root->GetChildren()) n += Count<T>(child);
  return n;
}

TEST_F(UiWindows, GalleryShowsEveryControlAndSwitchesStyles) {
  ui_test::TempRegistry registry;
  const lumavist::settings::Profile profile(ui_test::kProfileKey);
  ProfileUiStyleStore store(profile);
  // Made without a parent, so the test frame does not take it along and the test destroys it
  // itself at the end.
  auto* gallery = new ui_gallery::GalleryFrame(nullptr, &store);
  gallery->Show();
  Flush();
  EXPECT_EQ(Count<CMFCToolBarEx>(gallery), 1);
  EXPECT_EQ(Count<CDockablePaneEx>(gallery), 1);
  EXPECT_EQ(Count<CTabbedPaneEx>(gallery), 1);
  EXPECT_EQ(Count<CMFCTasksPaneEx>(gallery), 1);
  EXPECT_EQ(Count<CVisualManagerDialog>(gallery), 3);
  EXPECT_EQ(Count<CNumEdit>(gallery), 1);
  EXPECT_EQ(Count<CNumSpinCtrl>(gallery), 1);
  EXPECT_EQ(Count<CFocusEdit>(gallery), 1);
  EXPECT_EQ(Count<CColorButton>(gallery), 1);
  EXPECT_EQ(Count<CCheckComboBox>(gallery), 1);
  EXPECT_EQ(Count<CMFCEditBrowseCtrlEx>(gallery), 2);
  EXPECT_EQ(Count<CListCtrlEx>(gallery), 1);
  EXPECT_GE(Count<wxStaticBitmap>(gallery), 1);

  // Goes through obsidian, luna blue and back to the Windows look. After each switch the global
  // style, the chooser, the profile, the tool bar and the docking manager must agree on the same
  // number or art.
  for (int style : {4, 3, 0}) {
    gallery->ChooseStyle(style);
    Flush();
    EXPECT_EQ(UiStyle(), style);
    // The position in the chooser equals the style number, so its entries must stay in the order
    // of those numbers.
    EXPECT_EQ(gallery->StyleChooser()->GetSelection(), style);
    EXPECT_EQ(store.ReadUiStyle(), style);
    auto* bar = dynamic_cast<CMFCToolBarEx*>(gallery->Docking().GetPane("toolbar").window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dynamic_cast<StyleToolBarArt*>(bar->GetArtProvider())->Palette().style, style);
    EXPECT_EQ(dynamic_cast<StyleDockArt*>(gallery->Docking().GetArtProvider()) != nullptr, true);
  }
  gallery->Destroy();
}

}  // namespace
