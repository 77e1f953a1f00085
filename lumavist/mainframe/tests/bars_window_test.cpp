// The main frame's bars on a real display (run under Xvfb): the tool bar per edition with
// its combo boxes and pictures, the zoom box driving and following the view, the unit and
// image-type boxes, customisation across a restart, full screen and its ways out, and a
// slid-out pane going back in; and the AVI writer's messages to the frame.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/rearrangectrl.h>
#include <wx/textctrl.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "capture/save_workers.h"
#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "shell/command_ids.h"
#include "mainframe/docking_host.h"
#include "mainframe/file_drop.h"
#include "mainframe/icon_theme.h"
#include "mainframe/main_frame.h"
#include "mainframe/customize_dialog.h"
#include "mainframe/keyboard_shortcuts.h"
#include "mainframe/mdi_client.h"
#include "main_frame_fixture.h"
#include "status_texts_fit.h"
#include "mainframe/main_toolbar.h"
#include "mainframe/menu_resource.h"
#include "mainframe/status_bar.h"
#include "mainframe/toolbar_combos.h"
#include "mainframe/windows_dialog.h"
#include "ravek/engine_start.h"
#include "settings/auto_naming.h"
#include "settings/naming_rules.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/style_apply.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

class FrameBars : public MainFrameFixture {
 protected:
  FrameBars() : MainFrameFixture("frame-bars", "Software\\Varnoth\\BarsTest\\BarsTest") {}
  void TearDown() override { Close(); }

  CMainFrame* Open(bool astronomy) { return OpenFrame(FrameSetup(astronomy), wxSize(1200, 800)); }
  void Close() { CloseFrame(true); }

  // Chooses item `index` of a combo box as the user would.
  void Choose(wxComboBox* combo, int index) {
    combo->SetSelection(index);
    wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
    event.SetEventObject(combo);
    event.SetInt(index);
    event.SetString(combo->GetString(static_cast<unsigned>(index)));
    combo->GetEventHandler()->ProcessEvent(event);
    Flush();
  }
  static std::vector<wxString> Items(const wxComboBox* combo) {
    std::vector<wxString> items;
    for (unsigned i = 0; i < combo->GetCount(); ++i) items.push_back(combo->GetString(i));
    return items;
  }
  static image::PackedDib Grey(int w, int h) {
    image::BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(header);
    std::memset(dib.Pixels(), 90, dib.Stride() * static_cast<std::size_t>(h));
    return dib;
  }
  view::ImageViewWindow* ActiveView() {
    auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
    return child ? dynamic_cast<view::ImageViewWindow*>(child->Scope()) : nullptr;
  }
  std::vector<std::uint32_t> Order() { return frame_->MainToolBar()->ButtonOrder(); }
};

// The bar's buttons per edition: the resource's order, with real combo boxes where the
// placeholders were and a picture on every button.
TEST_F(FrameBars, ToolBarPerEdition) {
  for (bool astronomy : {false, true}) {
    SCOPED_TRACE(astronomy ? "astronomy" : "microscope");
    if (astronomy) context_.profile->WriteString("Settings", "ImageType", "Dark Frame");
    ASSERT_NE(nullptr, Open(astronomy));
    std::vector<std::uint32_t> want;
    for (std::int32_t id : MainToolBarLayout(astronomy))
      if (id != 31596) want.push_back(static_cast<std::uint32_t>(ToWxId(id)));  // Resume waits off the bar
    EXPECT_EQ(want, Order());
    EXPECT_EQ(want, frame_->DefaultToolBarOrder());
    ui::CMFCToolBarEx* bar = frame_->MainToolBar();
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Flush();
    for (std::int32_t combo : ToolBarCombos(astronomy)) {
      wxComboBox* box = frame_->ToolBarCombo(combo);
      ASSERT_NE(nullptr, box) << combo;
      EXPECT_TRUE(box->IsShown()) << combo;
      EXPECT_TRUE(box->IsEnabled()) << combo;
      EXPECT_TRUE(bar->GetToolEnabled(combo)) << combo;
      EXPECT_GE(box->GetSize().GetWidth(), 80) << combo;
    }
    for (std::int32_t other : ToolBarCombos(!astronomy))
      if (other != kComboZoom) {
        EXPECT_EQ(nullptr, frame_->ToolBarCombo(other)) << other;
      }
    wxComboBox* zoom = frame_->ToolBarCombo(kComboZoom);
    EXPECT_EQ("100%", zoom->GetValue());
    EXPECT_EQ(15u, zoom->GetCount());
    EXPECT_EQ("Fit Window", zoom->GetString(14));
    if (astronomy) {
      wxComboBox* type = frame_->ToolBarCombo(kComboImageType);
      EXPECT_EQ((std::vector<wxString>{"Light Frame", "Bias Frame", "Dark Frame", "Flat Frame", "Tricolor"}),
                Items(type));
      EXPECT_EQ(2, type->GetSelection());
      wxComboBox* target = frame_->ToolBarCombo(kComboTarget);
      EXPECT_EQ("NA", target->GetString(target->GetCount() - 1));
    } else {
      EXPECT_EQ(UnitItems(context_.measure.units), Items(frame_->ToolBarCombo(kComboUnit)));
      EXPECT_EQ((std::vector<wxString>{"NA"}), Items(frame_->ToolBarCombo(kComboMagnification)));
      EXPECT_EQ(0, frame_->ToolBarCombo(kComboMagnification)->GetSelection());
    }
    for (std::size_t i = 0; i < bar->GetToolCount(); ++i) {
      wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
      if (item->GetKind() == wxITEM_SEPARATOR || item->GetWindow()) continue;
      EXPECT_TRUE(item->GetBitmapBundle().IsOk()) << item->GetId();
    }
    Close();
  }
}

// The menu buttons carry a drop-down arrow and build their menus when opened; the
// measurement groups are enabled only where a view serves them, Go To Folder always.
// The target box as an astronomer uses it: the target chosen with the mouse and keys becomes
// the current one, is kept in the profile for the next start and names the folders of Record
// and Auto Capture; an edited list keeps it chosen, and a list without it falls back to none.
TEST_F(FrameBars, AChosenTargetIsKeptAndNamesTheCaptureFolders) {
  context_.startup.targets = {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn"};
  ASSERT_NE(nullptr, Open(true));
  wxComboBox* target = frame_->ToolBarCombo(kComboTarget);
  ASSERT_NE(nullptr, target);
  const std::vector<wxString> items = Items(target);
  const auto mars = std::find(items.begin(), items.end(), "Mars");
  ASSERT_NE(mars, items.end());
  ASSERT_EQ(target->GetSelection(), static_cast<int>(items.size()) - 1) << "starts on NA";
  // A click on the box's button opens its list; the keys walk to Mars from the first item.
  {
    wxUIActionSimulator input;
    const wxRect box = target->GetScreenRect();
    input.MouseMove(wxPoint(box.GetRight() - box.height / 2, box.y + box.height / 2));
    Flush();
    input.MouseClick();
    Flush();
    wxMilliSleep(200);
    Flush();
    input.Char(WXK_HOME);
    Flush();
    for (auto i = items.begin(); i != mars; ++i) {
      input.Char(WXK_DOWN);
      Flush();
    }
    input.Char(WXK_RETURN);
    Flush();
  }
  ASSERT_EQ(target->GetStringSelection(), "Mars");
  EXPECT_EQ(context_.settings.currentTarget, "Mars");
  // The next start reads it from the profile's store.
  EXPECT_EQ(settings::Profile("Software\\Varnoth\\BarsTest\\BarsTest").GetString("Settings", "Target", "?"), "Mars");
  // Record and the astronomy auto capture put their files under a "Mars" folder.
  const std::filesystem::path documents = folder_.path() / "documents";
  const settings::LocalTime now = settings::LocalNow();
  const wxString record = settings::GetRecordFolder(*context_.profile, context_.settings, "Lumavist Astro", documents, now);
  const wxString autoastro =
      settings::GetAutoastroFolder(*context_.profile, context_.settings, "Lumavist Astro", documents, now);
  for (const wxString& folder : {record, autoastro}) {
    EXPECT_NE(folder.Find("/Mars"), wxNOT_FOUND) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder.utf8_string())) << folder;
  }
  // The list edited on the preferences page: Mars stays chosen.
  context_.startup.targets.push_back("M42");
  frame_->RefillTargetCombo();
  EXPECT_EQ(target->GetStringSelection(), "Mars");
  EXPECT_EQ(context_.settings.currentTarget, "Mars");
  // A list without it: no target, in the profile too.
  context_.startup.targets.erase(std::find(context_.startup.targets.begin(), context_.startup.targets.end(), "Mars"));
  frame_->RefillTargetCombo();
  EXPECT_EQ(target->GetSelection(), static_cast<int>(target->GetCount()) - 1);
  EXPECT_EQ(context_.settings.currentTarget, "NA");
  EXPECT_EQ(context_.profile->GetString("Settings", "Target", "?"), "NA");
}

TEST_F(FrameBars, MenuButtonsHaveTheirMenus) {
  for (bool astronomy : {false, true}) {
    SCOPED_TRACE(astronomy ? "astronomy" : "microscope");
    ASSERT_NE(nullptr, Open(astronomy));
    ui::CMFCToolBarEx* bar = frame_->MainToolBar();
    for (const ToolMenuButton& b : MainToolBarMenuButtons(astronomy)) {
      const auto id = static_cast<std::uint32_t>(b.command);
      wxAuiToolBarItem* item = bar->FindTool(b.command);
      ASSERT_NE(nullptr, item) << b.command;
      EXPECT_TRUE(item->HasDropDown()) << b.command;
      std::unique_ptr<wxMenu> menu = bar->MakeDropDownMenu(id);
      ASSERT_NE(nullptr, menu) << b.command;
      const std::vector<MenuNode> items = ToolBarDropDownMenu(b.menu);
      ASSERT_EQ(items.size(), menu->GetMenuItemCount()) << b.command;
      for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].command, menu->FindItemByPosition(i)->GetId()) << b.command;
      EXPECT_EQ(astronomy, Enabled(b.command)) << b.command;
    }
    EXPECT_EQ(nullptr, bar->MakeDropDownMenu(30864));
    if (!astronomy) {
      // Without definitions the custom objects' menu shows its disabled placeholder.
      std::unique_ptr<wxMenu> custom = bar->MakeDropDownMenu(31620);
      EXPECT_EQ("None", custom->FindItemByPosition(0)->GetItemLabelText());
      EXPECT_FALSE(custom->FindItemByPosition(0)->IsEnabled());
      ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(200, 100), "grey", true, 0, true));
      Flush();
      for (std::int32_t group : {30927, 30854, 30856, 30857, 1261, 30933, 30947, 30849, 31661, 30944})
        EXPECT_TRUE(Enabled(group)) << group;
    }
    Close();
  }
}

// A style change while the program runs draws the buttons again in the new style's ink.
TEST_F(FrameBars, ButtonPicturesFollowTheStyle) {
  ASSERT_NE(nullptr, Open(false));
  ui::UiStyleHost host;
  host.mainFrame = frame_;
  // The mean brightness of the drawn (opaque) pixels of the Select button.
  const auto ink = [this] {
    const wxAuiToolBarItem* item = frame_->MainToolBar()->FindTool(30864);
    const wxSize size = item->GetBitmapBundle().GetDefaultSize();
    const wxImage image = item->GetBitmapBundle().GetBitmap(size).ConvertToImage();
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        if (!image.HasAlpha() || image.GetAlpha(x, y) > 200) {
          sum += (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3.0;
          ++count;
        }
    return count ? sum / count : -1.0;
  };
  ui::SetUiStyle(0, host);
  const double light = ink();
  ui::SetUiStyle(4, host);  // obsidian black
  const double dark = ink();
  ui::SetUiStyle(0, host);
  EXPECT_GT(light, 0);
  EXPECT_LT(light, 128);  // dark ink on the light style
  EXPECT_GT(dark, 160);   // light ink on the dark one
  EXPECT_NEAR(light, ink(), 1.0);
}

// A picture dropped on the frame opens as a new image window with its pixels.
TEST_F(FrameBars, DroppedPictureOpensAWindow) {
  ASSERT_NE(nullptr, Open(false));
  auto* target = dynamic_cast<FrameDropTarget*>(frame_->GetDropTarget());
  ASSERT_NE(nullptr, target);
  // Give the target what a drag source would hand over.
  const auto receive = [target](const wxBitmap& bitmap) {
    wxBitmapDataObject source(bitmap);
    std::vector<char> bytes(source.GetDataSize());
    if (!bytes.empty()) source.GetDataHere(bytes.data());
    target->GetDataObject()->SetData(source.GetFormat(), bytes.size(), bytes.data());
  };
  wxImage picture(4, 3);
  picture.SetRGB(wxRect(0, 0, 4, 3), 200, 100, 50);
  picture.SetRGB(wxRect(0, 0, 4, 1), 255, 0, 0);  // the top row red
  const std::size_t before = Pages();
  receive(wxBitmap(picture));
  EXPECT_EQ(wxDragCopy, target->TakeReceived(wxDragCopy));
  Flush();
  ASSERT_EQ(before + 1, Pages());
  view::ImageViewWindow* view = ActiveView();
  ASSERT_NE(nullptr, view);
  const image::PackedDib& dib = view->Image();
  ASSERT_TRUE(static_cast<bool>(dib));
  EXPECT_EQ(4, dib.Header().biWidth);
  EXPECT_EQ(3, std::abs(dib.Header().biHeight));
  EXPECT_EQ(24, dib.Header().biBitCount);
  // Rows run bottom-up, pixels as blue, green, red.
  const bool bottomUp = dib.Header().biHeight > 0;
  const std::uint8_t* top = dib.Pixels() + (bottomUp ? 2 : 0) * dib.Stride();
  const std::uint8_t* bottom = dib.Pixels() + (bottomUp ? 0 : 2) * dib.Stride();
  EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>{top[0], top[1], top[2]}));
  EXPECT_EQ((std::vector<int>{50, 100, 200}), (std::vector<int>{bottom[9], bottom[10], bottom[11]}));

  // A file list after the picture takes the file way again: a text file opens nothing.
  wxFileDataObject files;
  const auto text = folder_.path() / "notes.txt";
  std::ofstream(text) << "x";
  files.AddFile(wxString::FromUTF8(text.string()));
  std::vector<char> list(files.GetDataSize());
  files.GetDataHere(list.data());
  target->GetDataObject()->SetData(files.GetFormat(), list.size(), list.data());
  EXPECT_EQ(wxDragNone, target->TakeReceived(wxDragCopy));
  Flush();
  EXPECT_EQ(before + 1, Pages());
  // The new picture is unsaved: closing answers No.
  ui::ScopedMessageBoxHook no([](const ui::MessageBoxRequest&) { return wxNO; });
  Close();
}

// The Windows dialog lists the document windows with the active one chosen; Activate
// brings the chosen one forward, Save saves each chosen one, Close closes them. Its menu
// item is enabled.
TEST_F(FrameBars, WindowsDialogActivatesSavesAndCloses) {
  ASSERT_NE(nullptr, Open(false));
  EXPECT_TRUE(Enabled(kCmdWindowsDialog));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(60, 40), "first", true, 0, true));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(60, 40), "second", true, 0, true));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(60, 40), "third", true, 0, true));
  Flush();
  std::vector<wxAuiMDIChildFrame*> saved;
  {
    CMFCWindowsManagerDialogEx dialog(frame_, [&](wxAuiMDIChildFrame* child) { saved.push_back(child); });
    ASSERT_EQ(3u, dialog.Windows().size());
    EXPECT_EQ(3u, dialog.List()->GetCount());
    for (unsigned i = 0; i < 3; ++i)
      EXPECT_TRUE(dialog.List()->GetString(i).Contains(i == 0 ? "first" : i == 1 ? "second" : "third")) << i;
    wxArrayInt chosen;
    dialog.List()->GetSelections(chosen);
    ASSERT_EQ(1u, chosen.size());
    EXPECT_EQ(2, chosen[0]);  // the active (last opened) window

    dialog.List()->DeselectAll();
    dialog.List()->SetSelection(0);
    dialog.Activate();
    Flush();
    EXPECT_EQ(dialog.Windows()[0], frame_->GetActiveChild());

    dialog.List()->SetSelection(2);  // first and third chosen
    dialog.SaveChosen();
    ASSERT_EQ(2u, saved.size());
    EXPECT_EQ(dialog.Windows()[0], saved[0]);

    // The pictures exist only in memory: closing one asks first.
    int asked = 0;
    ui::ScopedMessageBoxHook no([&](const ui::MessageBoxRequest&) {
      ++asked;
      return wxNO;
    });
    dialog.List()->DeselectAll();
    dialog.List()->SetSelection(1);
    dialog.CloseChosen();
    Flush();
    EXPECT_EQ(1, asked);
    EXPECT_EQ(2u, Pages());
    EXPECT_EQ(2u, dialog.Windows().size());
    EXPECT_EQ(2u, dialog.List()->GetCount());
  }
}

// The bars' right-click menu on the main tool bar ends with the translated reset item and
// shows the panes' states; full-screen mode offers none.
TEST_F(FrameBars, BarsContextMenuOnTheMainToolBar) {
  ASSERT_NE(nullptr, Open(false));
  std::unique_ptr<wxMenu> menu = frame_->BarsContextMenuFor(frame_->MainToolBar());
  ASSERT_NE(nullptr, menu);
  const std::size_t count = menu->GetMenuItemCount();
  ASSERT_GE(count, 4u);
  EXPECT_EQ(30203, menu->FindItemByPosition(count - 1)->GetId());
  EXPECT_EQ(lorvan_string("ids_toolbarreset"), menu->FindItemByPosition(count - 1)->GetItemLabel());
  EXPECT_EQ(kCmdCustomizeToolbar, menu->FindItemByPosition(count - 3)->GetId());
  EXPECT_TRUE(Enabled(kCmdCustomizeToolbar));
  std::unique_ptr<wxMenu> other = frame_->BarsContextMenuFor(frame_->GetStatusBar());
  EXPECT_EQ(nullptr, other->FindItem(kCmdCustomizeToolbar));
  frame_->EnterFullScreen();
  Flush();
  EXPECT_EQ(nullptr, frame_->BarsContextMenuFor(frame_->MainToolBar()));
  frame_->LeaveFullScreen();
  Flush();
}

// The overflow drop-down offers Customize and "Add or Remove Buttons", whose items show which
// default buttons are on the bar and take one away or bring it back.
TEST_F(FrameBars, AddOrRemoveButtonsFromTheOverflow) {
  ASSERT_NE(nullptr, Open(false));
  const std::vector<std::uint32_t> defaults = frame_->DefaultToolBarOrder();
  std::unique_ptr<wxMenu> menu = frame_->ToolBarOverflowMenu();
  ASSERT_NE(nullptr, menu->FindItem(kCmdCustomizeToolbar));
  wxMenuItem* last = menu->FindItemByPosition(menu->GetMenuItemCount() - 1);
  ASSERT_TRUE(last->IsSubMenu());
  EXPECT_EQ("Add or Remove Buttons", last->GetItemLabelText());
  wxMenu* buttons = last->GetSubMenu();
  const std::size_t shownButtons =
      static_cast<std::size_t>(std::count_if(defaults.begin(), defaults.end(), [](std::uint32_t id) { return id != 0; }));
  ASSERT_EQ(shownButtons + 2, buttons->GetMenuItemCount());  // the buttons, a separator, reset
  EXPECT_EQ(30203, buttons->FindItemByPosition(buttons->GetMenuItemCount() - 1)->GetId());
  for (std::size_t i = 0; i < shownButtons; ++i) EXPECT_TRUE(buttons->FindItemByPosition(i)->IsChecked()) << i;

  // The item of the zoom box takes it away and brings it back to its place.
  const auto zoomAt = std::find(defaults.begin(), defaults.end(), static_cast<std::uint32_t>(kComboZoom));
  ASSERT_NE(zoomAt, defaults.end());
  const int item = 32400 + static_cast<int>(zoomAt - defaults.begin());
  Command(item);
  EXPECT_EQ(nullptr, frame_->ToolBarCombo(kComboZoom));
  EXPECT_EQ(defaults.size() - 1, Order().size());
  wxUpdateUIEvent state(item);
  state.SetEventObject(frame_);
  frame_->ProcessWindowEvent(state);
  EXPECT_TRUE(state.GetSetChecked() && !state.GetChecked());
  Command(item);
  EXPECT_EQ(defaults, Order());
  EXPECT_NE(nullptr, frame_->ToolBarCombo(kComboZoom));
}

// With the icon theme installed the file buttons carry its pictures, not drawn ones.
TEST_F(FrameBars, ThemePicturesWhenInstalled) {
  if (!FindThemeIcon("document-open", ThemeIconRoots())) GTEST_SKIP() << "no icon theme installed";
  ASSERT_NE(nullptr, Open(false));
  const wxAuiToolBarItem* open = frame_->MainToolBar()->FindTool(ToWxId(kCmdFileOpen));
  ASSERT_NE(nullptr, open);
  const auto svg = ThemeIconSvg(kCmdFileOpen, ThemeIconRoots(), "#2e3436");
  ASSERT_TRUE(svg.has_value());
  const wxSize size = open->GetBitmapBundle().GetDefaultSize();
  const wxImage shown = open->GetBitmapBundle().GetBitmap(size).ConvertToImage();
  const wxImage theme = wxBitmapBundle::FromSVG(svg->c_str(), size).GetBitmap(size).ConvertToImage();
  ASSERT_EQ(shown.GetSize(), theme.GetSize());
  EXPECT_EQ(0, std::memcmp(shown.GetData(), theme.GetData(), static_cast<std::size_t>(size.x * size.y * 3)));
}

TEST_F(FrameBars, ZoomBoxDrivesAndFollowsTheView) {
  ASSERT_NE(nullptr, Open(false));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(300, 200), "grey", true, 0, true));
  Flush();
  view::ImageViewWindow* view = ActiveView();
  ASSERT_NE(nullptr, view);
  const auto ratio = [view] { return double(view->Zoom().numerator) / view->Zoom().denominator; };
  wxComboBox* zoom = frame_->ToolBarCombo(kComboZoom);

  frame_->ApplyZoomText("150 %");
  EXPECT_DOUBLE_EQ(1.5, ratio());
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_EQ("150%", zoom->GetValue());
  // Text that is no zoom leaves the view alone.
  for (const char* bad : {"150a", "%", "0", ""}) {
    frame_->ApplyZoomText(bad);
    EXPECT_DOUBLE_EQ(1.5, ratio()) << bad;
  }
  // The list's entries: a percentage and a fit.
  Choose(zoom, 4);  // 50%
  EXPECT_DOUBLE_EQ(0.5, ratio());
  view->SetZoom(view::ZoomFraction{1, 3});
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_EQ("33.3%", zoom->GetValue());
  Choose(zoom, 14);  // Fit Window
  view->SetZoom(view::ZoomFraction{4, 1});
  view->FitZoom(view::FitMode::Window);
  const view::ZoomFraction fit = view->Zoom();
  view->SetZoom(view::ZoomFraction{4, 1});
  frame_->ApplyZoomText("Fit Window");
  EXPECT_EQ(fit, view->Zoom());
  // A huge entry is held, not wrapped.
  frame_->ApplyZoomText("1000000000000%");
  EXPECT_GE(ratio(), 1.0);
}

// An image window's status texts (its name, size, bits per pixel, zoom beside its icon,
// resolution) are read whole in a window as wide as the screen.
TEST_F(FrameBars, ImageStatusTextsFitTheirPanes) {
  ASSERT_NE(nullptr, Open(false));
  frame_->SetSize(wxDisplay(frame_).GetClientArea().GetSize());
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(300, 200), "a picture with a longer name", true, 0, true));
  Flush();
  ASSERT_NE(nullptr, ActiveView());
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneImageInfo), wxString::Format("%s: 24", ui::UiText("ids_bpp")));
  ExpectStatusTextsFit(*frame_->StatusBar());
}

TEST_F(FrameBars, UnitBoxAndTheUnitTableFollowEachOther) {
  ASSERT_NE(nullptr, Open(false));
  wxComboBox* unit = frame_->ToolBarCombo(kComboUnit);
  ASSERT_NE(nullptr, unit);
  Choose(unit, 3);
  EXPECT_EQ(3, context_.measure.units.current);
  context_.measure.units.current = 1;  // changed elsewhere (the unit menu)
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  EXPECT_EQ(1, unit->GetSelection());
  // A magnification table filled later refills the box.
  context_.measure.magnifications.entries[0] = {"4x", 4000};
  context_.measure.magnifications.entries[1] = {"10x", 10000};
  context_.measure.magnifications.current = 1;
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  wxComboBox* magnification = frame_->ToolBarCombo(kComboMagnification);
  EXPECT_EQ((std::vector<wxString>{"4x", "10x", "NA"}), Items(magnification));
  EXPECT_EQ(1, magnification->GetSelection());
  Choose(magnification, 0);
  EXPECT_EQ(0, context_.measure.magnifications.current);
  Choose(magnification, 2);  // NA: none
  EXPECT_EQ(-1, context_.measure.magnifications.current);
}

// Every item of the bar's combo boxes shows whole: the box is at least as wide as the
// toolkit's own size for the item's text (its frame, padding and button around the text's
// extent), also for longer names that come later from the unit and magnification tables.
TEST_F(FrameBars, ComboBoxesShowTheirLongestItemWhole) {
  const auto fits = [](wxComboBox* box) {
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (unsigned i = 0; i < box->GetCount(); ++i) {
      const wxString item = box->GetString(i);
      const int extent = box->GetTextExtent(item).x;
      const int needed = box->GetSizeFromTextSize(extent).x;
      if (box->GetSize().x < needed || box->GetSize().x <= extent)
        return ::testing::AssertionFailure() << "\"" << item << "\" (" << extent << " px of text) needs a box of "
                                             << needed << " px, the box has " << box->GetSize().x;
    }
    return result;
  };
  for (bool astronomy : {false, true}) {
    SCOPED_TRACE(astronomy ? "astronomy" : "microscope");
    ASSERT_NE(nullptr, Open(astronomy));
    for (std::int32_t combo : ToolBarCombos(astronomy)) {
      wxComboBox* box = frame_->ToolBarCombo(combo);
      ASSERT_NE(nullptr, box) << combo;
      EXPECT_TRUE(fits(box)) << combo;
    }
    if (!astronomy) {
      wxComboBox* unit = frame_->ToolBarCombo(kComboUnit);
      ASSERT_NE(nullptr, unit);
      measure::LengthUnit& user = context_.measure.units.units[measure::kFixedLengthUnitCount];
      user.defined = true;
      user.ratio = 1.0 / 201.168;
      user.name = "furlong of the surveyors";
      user.abbreviation = "fur";
      context_.measure.magnifications.entries[0] = {"Plan apochromat 100x oil immersion", 4000};
      frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
      Flush();
      ASSERT_NE(wxNOT_FOUND, unit->FindString("furlong of the surveyors (fur)"));
      EXPECT_TRUE(fits(unit));
      wxComboBox* magnification = frame_->ToolBarCombo(kComboMagnification);
      ASSERT_NE(wxNOT_FOUND, magnification->FindString("Plan apochromat 100x oil immersion"));
      EXPECT_TRUE(fits(magnification));
    }
    Close();
  }
}

TEST_F(FrameBars, MagnificationTableMessageRefillsTheBoxAndTakesTheUnit) {
  ASSERT_NE(nullptr, Open(false));
  wxComboBox* magnification = frame_->ToolBarCombo(kComboMagnification);
  wxComboBox* unit = frame_->ToolBarCombo(kComboUnit);
  ASSERT_NE(nullptr, magnification);
  ASSERT_NE(nullptr, unit);
  context_.measure.units.units[4].abbreviation = "um";
  context_.measure.magnifications.entries[0] = {"4x", 4000, "mm"};
  context_.measure.magnifications.entries[1] = {"10x", 10000, "um"};
  context_.measure.magnifications.current = 1;
  // wParam 0 only reselects: the list stays as it was.
  EXPECT_TRUE(frame_->HandleMessage(shell::kMsgMagnificationTable, 0, 0));
  EXPECT_EQ((std::vector<wxString>{"NA"}), Items(magnification));
  EXPECT_EQ(4, context_.measure.units.current);
  EXPECT_EQ(4, unit->GetSelection());
  context_.measure.units.current = 0;
  EXPECT_TRUE(frame_->HandleMessage(shell::kMsgMagnificationTable, 1, 0));
  EXPECT_EQ((std::vector<wxString>{"4x", "10x", "NA"}), Items(magnification));
  EXPECT_EQ(1, magnification->GetSelection());
  EXPECT_EQ(4, context_.measure.units.current);
  // An entry without a calibration selects NA; its unit text still applies.
  context_.measure.magnifications.entries[1].resolution = 0;
  context_.measure.units.current = 2;
  EXPECT_TRUE(frame_->HandleMessage(shell::kMsgMagnificationTable, 1, 0));
  EXPECT_EQ(2, magnification->GetSelection());
  EXPECT_EQ(4, context_.measure.units.current);
}

// The AVI writer's messages: a closed file ends nothing without a live window; a picture the
// disk refused is told to the user even when the window of the run has gone.
TEST_F(FrameBars, AviWriterMessagesWithoutALiveWindow) {
  ASSERT_NE(nullptr, Open(false));
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  EXPECT_TRUE(frame_->HandleMessage(capture::kMsgAviClosed, 0, 0));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(frame_->HandleMessage(capture::kMsgAviClosed, capture::kAviWriteFailed, 0));
  EXPECT_EQ(boxes, std::vector<wxString>{wxString::Format(ui::UiText("ids_aviwritefail"), wxString())});
}

TEST_F(FrameBars, ImageTypeChoiceIsKept) {
  context_.profile->WriteString("Settings", "ImageType", "Lichtbild");  // another language's text
  ASSERT_NE(nullptr, Open(true));
  wxComboBox* type = frame_->ToolBarCombo(kComboImageType);
  EXPECT_EQ(0, type->GetSelection());
  Choose(type, 3);
  EXPECT_EQ("Flat Frame", context_.profile->GetString("Settings", "ImageType"));
}

TEST_F(FrameBars, CustomisationSurvivesARestart) {
  ASSERT_NE(nullptr, Open(false));
  const std::vector<std::uint32_t> defaults = frame_->DefaultToolBarOrder();
  Close();
  // An unchanged bar leaves nothing stored.
  EXPECT_EQ("", context_.profile->GetString("MainToolBar", "Buttons"));

  ASSERT_NE(nullptr, Open(false));
  // Save first, Capture Image and the zoom box gone.
  std::vector<std::uint32_t> custom = {static_cast<std::uint32_t>(ToWxId(kCmdFileSave)),
                                       static_cast<std::uint32_t>(ToWxId(kCmdFileOpen)), 0, 30232, 31075, 30775};
  frame_->ApplyToolBarOrder(custom);
  EXPECT_EQ(custom, Order());
  EXPECT_NE(nullptr, frame_->ToolBarCombo(kComboUnit));
  EXPECT_EQ(nullptr, frame_->ToolBarCombo(kComboZoom));
  Close();

  ASSERT_NE(nullptr, Open(false));
  EXPECT_EQ(custom, Order());
  EXPECT_NE(nullptr, frame_->ToolBarCombo(kComboMagnification));
  EXPECT_EQ(nullptr, frame_->ToolBarCombo(kComboZoom));
  frame_->ShowZoomPercent(3, 2);     // no box: nothing happens
  frame_->ApplyZoomText("200%");
  // Reset asks first; only OK brings the default buttons back.
  int asked = 0;
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest&) {
    ++asked;
    return answer;
  });
  Command(30203);
  EXPECT_EQ(custom, Order());
  answer = wxOK;
  Command(30203);
  EXPECT_EQ(2, asked);
  EXPECT_EQ(defaults, Order());
  EXPECT_NE(nullptr, frame_->ToolBarCombo(kComboZoom));
  Close();
  EXPECT_EQ("", context_.profile->GetString("MainToolBar", "Buttons"));
}

TEST_F(FrameBars, FullScreenRoundTripRestoresTheLayout) {
  ASSERT_NE(nullptr, Open(false));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(300, 200), "grey", true, 0, true));
  Flush();
  const wxString before = frame_->DockManager().SavePerspective();
  const wxRect rect = frame_->GetRect();
  struct Way {
    const char* name;
    std::function<void()> leave;
  };
  const Way ways[] = {
      {"command", [this] { Command(kCmdFullScreen); }},
      {"exit bar",
       [this] {
         auto* button = dynamic_cast<wxButton*>(frame_->FullScreenBar()->FindWindow(ToWxId(kCmdFullScreen)));
         ASSERT_NE(nullptr, button);
         EXPECT_EQ("Close Full Screen", button->GetLabel());
         wxCommandEvent click(wxEVT_BUTTON, button->GetId());
         click.SetEventObject(button);
         button->GetEventHandler()->ProcessEvent(click);
         Flush();
       }},
      {"escape",
       [this] {
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_ESCAPE;
         key.SetEventObject(frame_);
         frame_->GetEventHandler()->ProcessEvent(key);
         Flush();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Command(kCmdFullScreen);
    ASSERT_TRUE(frame_->InFullScreen());
    ASSERT_NE(nullptr, frame_->FullScreenBar());
    EXPECT_EQ("Full Screen", frame_->FullScreenBar()->GetTitle());
    // Only the client area stays; customising waits.
    wxAuiPaneInfoArray& panes = frame_->DockManager().GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i)
      if (panes[i].dock_direction != wxAUI_DOCK_CENTRE) {
        EXPECT_FALSE(panes[i].IsShown()) << panes[i].name;
      }
    EXPECT_FALSE(Enabled(kCmdCustomizeToolbar));
    way.leave();
    EXPECT_FALSE(frame_->InFullScreen());
    EXPECT_EQ(nullptr, frame_->FullScreenBar());
    EXPECT_EQ(before, frame_->DockManager().SavePerspective());
    EXPECT_EQ(rect, frame_->GetRect());
    EXPECT_TRUE(Enabled(kCmdCustomizeToolbar));
  }
}

TEST_F(FrameBars, FullScreenSettings) {
  context_.profile->WriteInt("Settings", "FullScreenToolbar", 0);
  context_.profile->WriteInt("Settings", "FullScreenFitWindow", 1);
  ASSERT_NE(nullptr, Open(false));
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(3000, 2000), "big", true, 0, true));
  Flush();
  view::ImageViewWindow* view = ActiveView();
  ASSERT_NE(nullptr, view);
  view->SetZoom(view::ZoomFraction{2, 1});
  const auto scroll = view->ScrollPosition();
  // The layout stored on entry stays while full screen is on, whatever is saved then.
  frame_->EnterFullScreen();
  const wxString stored = context_.profile->GetString(kLayoutSection, kLayoutPerspective);
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(nullptr, frame_->FullScreenBar());
  EXPECT_LT(double(view->Zoom().numerator) / view->Zoom().denominator, 1.0);  // fitted
  frame_->SaveWindowLayout();
  EXPECT_EQ(stored, context_.profile->GetString(kLayoutSection, kLayoutPerspective));
  frame_->LeaveFullScreen();
  Flush();
  EXPECT_EQ((view::ZoomFraction{2, 1}), view->Zoom());
  EXPECT_EQ(scroll.x, view->ScrollPosition().x);
  EXPECT_EQ(scroll.y, view->ScrollPosition().y);
}

TEST_F(FrameBars, SlidOutPaneGoesBackWhenTheFocusMovesOn) {
  ASSERT_NE(nullptr, Open(false));
  wxAuiManager& manager = frame_->DockManager();
  // The strip's buttons stay usable through the frame's update pass.
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  for (int pane : {kPaneMeasurementSheet, kPaneObjectCount, kPaneHistogram})
    EXPECT_TRUE(frame_->Docking().Strip()->GetToolEnabled(pane)) << pane;
  frame_->Docking().OnStripButton(kPaneHistogram);
  Flush();
  ASSERT_TRUE(manager.GetPane("pane505").IsShown());
  // Focus inside the pane or on the strip keeps it out.
  frame_->Docking().SlideInUnlessFocused(frame_->Docking().PaneWindow(kPaneHistogram));
  frame_->Docking().SlideInUnlessFocused(frame_->Docking().Strip());
  Flush();
  EXPECT_TRUE(manager.GetPane("pane505").IsShown());
  // A click elsewhere (an image view taking the focus) slides it back.
  ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(64, 64), "grey", true, 0, true));
  Flush();
  ActiveView()->SetFocus();
  Flush();
  frame_->Docking().SlideInUnlessFocused(ActiveView());
  Flush();
  EXPECT_FALSE(manager.GetPane("pane505").IsShown());
}


// The keyboard page: a pressed key shows who has it, Assign adds it to the command and to
// its menu item, Remove takes one away, Reset All asks first; each change is stored at
// once and only while it differs from the menu's own keys. The Commands page shows the
// bar's buttons and takes one off at once.
TEST_F(FrameBars, CustomisationKeyboardPage) {
  ASSERT_NE(nullptr, Open(false));
  Command(kCmdCustomizeToolbar);
  CMFCToolBarsCustomizeDialogEx* dialog = frame_->CustomizeDialog();
  ASSERT_NE(nullptr, dialog);
  ASSERT_EQ(2u, dialog->Pages()->GetPageCount());
  EXPECT_EQ("Commands", dialog->Pages()->GetPageText(0));
  EXPECT_EQ("Keyboard", dialog->Pages()->GetPageText(1));
  EXPECT_EQ("Customize", dialog->GetTitle());
  // A second Customize raises the same dialog.
  Command(kCmdCustomizeToolbar);
  EXPECT_EQ(dialog, frame_->CustomizeDialog());

  const auto press = [dialog](int code, bool ctrl, bool shift) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.m_controlDown = ctrl;
    key.m_shiftDown = shift;
    key.SetEventObject(dialog->NewKeyField());
    dialog->NewKeyField()->GetEventHandler()->ProcessEvent(key);
  };
  const auto click = [](wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    Flush();
  };
  const auto keys = [dialog] {
    std::vector<wxString> texts;
    for (unsigned i = 0; i < dialog->KeyList()->GetCount(); ++i) texts.push_back(dialog->KeyList()->GetString(i));
    return texts;
  };
  wxMenuItem* open = frame_->GetMenuBar()->FindItem(ToWxId(kCmdFileOpen));
  ASSERT_NE(nullptr, open);
  const wxString section = ShortcutSection(kMainMenuMicroscope);

  // The first category is the File menu, its first command Open Image with its key.
  ASSERT_EQ(kCmdFileOpen, dialog->SelectedCommand());
  EXPECT_EQ(std::vector<wxString>{"Ctrl+O"}, keys());
  EXPECT_FALSE(dialog->AssignButton()->IsEnabled());
  // A plain letter is no shortcut; Ctrl+S belongs to Save; Ctrl+Shift+K to nobody.
  press('K', false, false);
  EXPECT_EQ("", dialog->NewKeyField()->GetValue());
  press('S', true, false);
  EXPECT_EQ("Ctrl+S", dialog->NewKeyField()->GetValue());
  EXPECT_EQ("Save", dialog->AssignedToField()->GetValue());
  press('K', true, true);
  EXPECT_EQ("Ctrl+Shift+K", dialog->NewKeyField()->GetValue());
  EXPECT_EQ("[Unassigned]", dialog->AssignedToField()->GetValue());
  EXPECT_TRUE(dialog->AssignButton()->IsEnabled());
  click(dialog->AssignButton());
  EXPECT_EQ((std::vector<wxString>{"Ctrl+O", "Ctrl+Shift+K"}), keys());
  EXPECT_TRUE(open->GetItemLabel().EndsWith("\tCtrl+O"));
  ASSERT_EQ(1u, open->GetExtraAccels().size());
  EXPECT_EQ("Ctrl+Shift+K", open->GetExtraAccels()[0].ToRawString());
  // Stored at once, by the program's command number, in the untranslated key names.
  EXPECT_TRUE(context_.profile->GetString(section, "Accelerators").Contains("57601\tCtrl+O\n57601\tCtrl+Shift+K\n"))
      << context_.profile->GetString(section, "Accelerators");

  // Remove the first key: the added one moves onto the item's text.
  dialog->KeyList()->SetSelection(0);
  click(dialog->RemoveButton());
  EXPECT_EQ(std::vector<wxString>{"Ctrl+Shift+K"}, keys());
  EXPECT_TRUE(open->GetItemLabel().EndsWith("\tCtrl+Shift+K"));
  EXPECT_TRUE(open->GetExtraAccels().empty());
  EXPECT_EQ(kCmdFileOpen, frame_->Shortcuts().CommandOf(*ShortcutKey::Parse("Ctrl+Shift+K")));
  EXPECT_FALSE(frame_->Shortcuts().CommandOf(*ShortcutKey::Parse("Ctrl+O")).has_value());

  // Reset All asks; No keeps the keys, Yes brings the menu's own back and nothing stays stored.
  int asked = 0;
  int answer = wxNO;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& request) {
    ++asked;
    EXPECT_EQ(ui::UiText("ids_kreset"), request.text);
    EXPECT_TRUE(request.style & wxYES_NO);
    EXPECT_TRUE(request.style & wxICON_QUESTION);
    return answer;
  });
  click(dialog->ResetAllButton());
  EXPECT_NE(frame_->DefaultShortcuts(), frame_->Shortcuts());
  answer = wxYES;
  click(dialog->ResetAllButton());
  EXPECT_EQ(2, asked);
  EXPECT_EQ(frame_->DefaultShortcuts(), frame_->Shortcuts());
  EXPECT_TRUE(open->GetItemLabel().EndsWith("\tCtrl+O"));
  EXPECT_EQ("", context_.profile->GetString(section, "Accelerators"));

  // The Commands page: the bar's buttons checked in order; unchecking the first takes it off.
  wxRearrangeList* buttons = dialog->ButtonList()->GetList();
  const std::vector<std::uint32_t> before = Order();
  ASSERT_GT(buttons->GetCount(), 1u);
  ASSERT_TRUE(buttons->IsChecked(0));
  // Listed by their names, also the buttons whose command has a toolkit id of its own.
  EXPECT_EQ(ui::TipFromButtonText(ToolCommandText(kCmdFileOpen)), buttons->GetString(0));
  EXPECT_FALSE(buttons->GetString(0).IsNumber());
  // The toolkit turns the box off, then reports it.
  buttons->wxCheckListBox::Check(0, false);
  wxCommandEvent toggled(wxEVT_CHECKLISTBOX, buttons->GetId());
  toggled.SetEventObject(buttons);
  toggled.SetInt(0);
  buttons->GetEventHandler()->ProcessEvent(toggled);
  Flush();
  EXPECT_EQ(std::vector<std::uint32_t>(before.begin() + 1, before.end()), Order());

  // Close ends the dialog; so does Esc.
  click(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL)));
  EXPECT_EQ(nullptr, frame_->CustomizeDialog());
  Command(kCmdCustomizeToolbar);
  dialog = frame_->CustomizeDialog();
  ASSERT_NE(nullptr, dialog);
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(escape);
  Flush();
  EXPECT_EQ(nullptr, frame_->CustomizeDialog());
}

// Two tab groups: each starts with the default colours, turns grey in the dark style and
// gets the defaults back after it; the groups' close and scroll buttons show translated
// tips; the empty client area takes the style's colour.
TEST_F(FrameBars, TabGroupsColoursTipsAndBackground) {
  ASSERT_NE(nullptr, Open(false));
  ui::UiStyleHost host;
  host.mainFrame = frame_;
  ui::SetUiStyle(0, host);
  auto* client = dynamic_cast<MdiClientWindow*>(frame_->GetClientWindow());
  ASSERT_NE(nullptr, client);
  EXPECT_EQ(MdiClientBackground(ui::CurrentStylePalette()), client->GetBackgroundColour());
  for (const char* name : {"one", "two", "three"})
    ASSERT_NE(nullptr, frame_->OpenImageWindow(Grey(40, 30), name, true, 0, false));
  Flush();
  Command(kCmdNewVerticalTabGroup);
  const std::vector<wxAuiTabCtrl*> groups = client->TabGroups();
  ASSERT_EQ(2u, groups.size());
  const auto colours = [](wxAuiTabCtrl* group) {
    auto* art = dynamic_cast<TabGroupArt*>(group->GetArtProvider());
    return art ? art->AutoColors() : std::vector<ui::Colorref>{};
  };
  const std::vector<ui::Colorref> defaults(kDefaultTabColors.begin(), kDefaultTabColors.end());
  const std::vector<ui::Colorref> dark(kDarkTabColors.begin(), kDarkTabColors.end());
  for (wxAuiTabCtrl* group : groups) EXPECT_EQ(defaults, colours(group));

  // Each group's close button (on its active tab) tells what it does.
  for (wxAuiTabCtrl* group : groups) {
    std::optional<wxPoint> close;
    const wxSize size = group->GetClientSize();
    for (int y = 0; y < size.y && !close; ++y)
      for (int x = 0; x < size.x && !close; ++x)
        if (client->ButtonTipAt(group, wxPoint(x, y)) == "Close") close = wxPoint(x, y);
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ("", client->ButtonTipAt(group, wxPoint(2, size.y / 2)));
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(*close);
    motion.SetEventObject(group);
    group->GetEventHandler()->ProcessEvent(motion);
    Flush();
    EXPECT_EQ("Close", group->GetToolTipText());
  }

  ui::SetUiStyle(4, host);  // obsidian black
  ASSERT_TRUE(ui::ObsidianBlack());
  for (wxAuiTabCtrl* group : client->TabGroups()) EXPECT_EQ(dark, colours(group));
  EXPECT_EQ(ui::ToWxColour(ui::CurrentStylePalette().barFace), client->GetBackgroundColour());
  ui::SetUiStyle(0, host);
  for (wxAuiTabCtrl* group : client->TabGroups()) EXPECT_EQ(defaults, colours(group));
  EXPECT_EQ(MdiClientBackground(ui::CurrentStylePalette()), client->GetBackgroundColour());
  Close();
}

}  // namespace
}  // namespace lumavist::mainframe
