// The colour composite over open image windows, driven through the main window's commands:
// sources of one size become channels, added channels show in a composite window of their
// own, the dye editor waits while the dialog is open, and the main window's close takes
// the dialog along. Run under Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <wx/timer.h>

#include "compose/colour_composite_dialog.h"
#include "compose/composite_manager_dialog.h"
#include "compose/dye_list_dialog.h"
#include "compose/select_colour_dialog.h"
#include "main_frame_fixture.h"
#include "shell/command_ids.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

constexpr int kCmdColorComposite = 31409;

class ColourCompositeWindow : public MainFrameFixture {
 protected:
  ColourCompositeWindow() : MainFrameFixture("colour-composite", "Software\\Test\\ColourComposite") {}

  void SetUp() override {
    MainFrameFixture::SetUp();
    std::filesystem::create_directories(folder_.path() / "user");
    context_.compose.dyeTableUser = folder_.path() / "user" / "lumavist.dye";
    context_.compose.dyeTableDefault = folder_.path() / "lumavist.dye";
    std::ofstream(context_.compose.dyeTableDefault)
        << "dyes\n461\t358\t0\t0\t255\tDAPI\n520\t495\t0\t255\t0\tFITC\n-1\t-1\t-1\t-1\t-1";
    ASSERT_NE(OpenFrame(FrameSetup(false)), nullptr);
  }

  // A 24-bit scene whose channels differ: blue x, green 10 + y, red 200.
  static image::PackedDib Scene(int w, int h) {
    image::BitmapInfoHeader header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(header);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = dib.Pixels() + dib.Stride() * y + 3 * x;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(10 + y);
        p[2] = 200;
      }
    return dib;
  }
  // An 8-bit grey image (identity palette) of value 60 + x.
  static image::PackedDib Grey(int w, int h) {
    image::BitmapInfoHeader header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 8;
    image::PackedDib dib = image::NewPackedDib(header);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dib.Pixels()[dib.Stride() * y + x] = static_cast<std::uint8_t>(60 + x);
    return dib;
  }
  view::ImageViewWindow* Open(image::PackedDib image, const wxString& name) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(std::move(image), name, false, 1000, true));
    Flush();
    return v;
  }
  compose::CDialogColorComposite* Dialog() const {
    return dynamic_cast<compose::CDialogColorComposite*>(
        context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  }
  static wxAuiMDIChildFrame* FrameOf(wxWindow* w) {
    while (w && !dynamic_cast<wxAuiMDIChildFrame*>(w)) w = w->GetParent();
    return dynamic_cast<wxAuiMDIChildFrame*>(w);
  }
  // The view of the document window titled `title`.
  view::ImageViewWindow* ViewTitled(const wxString& title) const {
    wxAuiNotebook* book = frame_->GetNotebook();
    for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
      wxWindow* page = book->GetPage(i);
      if (book->GetPageText(i) != title && page->GetLabel() != title) continue;
      if (auto* v = FindView(page)) return v;
    }
    return nullptr;
  }
  static view::ImageViewWindow* FindView(wxWindow* w) {
    if (auto* v = dynamic_cast<view::ImageViewWindow*>(w)) return v;
    for (wxWindow* c : w->GetChildren())
      if (auto* v = FindView(c)) return v;
    return nullptr;
  }
  // The red, green and blue of a pixel of a 24-bit image.
  static std::array<int, 3> Rgb(const image::PackedDib& image, int x, int y) {
    const std::uint8_t* p = image.Pixels() + image.Stride() * y + 3 * x;
    return {p[2], p[1], p[0]};
  }
};

// Answers the next modal colour selection: presses a colour button, then OK.
void AnswerSelection(int button) {
  auto* timer = new wxTimer();
  timer->Bind(wxEVT_TIMER, [timer, button](wxTimerEvent&) {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<compose::SelectColourDialog*>(w); d && d->IsModal()) {
        timer->Stop();
        d->ChooseButton(button);
        d->EndModal(wxID_OK);
        timer->CallAfter([timer] { delete timer; });
        return;
      }
  });
  timer->Start(20);
}

TEST_F(ColourCompositeWindow, AddsChannelsFromOpenImagesAndShowsTheComposite) {
  view::ImageViewWindow* scene = Open(Scene(6, 4), "scene.tif");
  view::ImageViewWindow* grey = Open(Grey(6, 4), "grey.tif");
  Open(Grey(5, 4), "other.tif");  // another size: not offered
  ASSERT_TRUE(scene && grey);
  FrameOf(scene)->Activate();
  Flush();
  EXPECT_TRUE(Enabled(kCmdEditDyeList));
  ASSERT_TRUE(Enabled(kCmdColorComposite));
  Command(kCmdColorComposite);
  compose::CDialogColorComposite* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->IsShown());
  ASSERT_EQ(dialog->Composite().channels.size(), 2u);
  EXPECT_TRUE(dialog->FindWindow(compose::CDialogColorComposite::kSourcesDialogId)->IsEnabled());
  EXPECT_FALSE(dialog->FindWindow(compose::CDialogColorComposite::kItemId)->IsEnabled());  // no rows yet
  // While it is open: no second composite, no dye editor, and the sources stay open.
  EXPECT_FALSE(Enabled(kCmdColorComposite));
  EXPECT_FALSE(Enabled(kCmdEditDyeList));
  EXPECT_TRUE(scene->IsCompositeLocked() && grey->IsCompositeLocked());
  const std::size_t pagesBefore = Pages();

  // Add through the real add-image form: the scene in red (its button's value, blue 3) ...
  dialog->SelectSource(0);
  AnswerSelection(1174);
  dialog->OnAdd();
  Flush();
  ASSERT_EQ(Pages(), pagesBefore + 1) << "the composite opens a window of its own";
  // Its title marks it unsaved: it exists only in memory.
  view::ImageViewWindow* result = ViewTitled(ui::UiText("ids_comp") + "*");
  ASSERT_NE(result, nullptr);
  // Red 200 x 255 / 255; green 10 x 0; blue x x 3 / 255 = 0.
  EXPECT_EQ(Rgb(result->Image(), 5, 1), (std::array<int, 3>{200, 0, 0}));

  // ... then the grey image in green: each pixel adds up (red from one, green from the other).
  dialog->SelectSource(0);
  AnswerSelection(1642);
  dialog->OnAdd();
  Flush();
  EXPECT_EQ(Pages(), pagesBefore + 1) << "later changes go into the same window";
  EXPECT_EQ(Rgb(result->Image(), 0, 0), (std::array<int, 3>{200, 60, 0}));
  EXPECT_EQ(Rgb(result->Image(), 5, 3), (std::array<int, 3>{200, 65, 0}));
  EXPECT_EQ(dialog->GetItemTip(1), wxString::Format("%s: 0, 255, 0; %s: FITC", ui::UiText("ids_color"),
                                                    ui::UiText("ids_dye")));

  // The selected channel moved one pixel right: column 0 keeps only the red of the scene.
  dialog->SelectRow(1);
  dialog->Nudge(compose::CDialogColorComposite::kRightId);
  Flush();
  EXPECT_EQ(Rgb(result->Image(), 0, 0), (std::array<int, 3>{200, 0, 0}));
  EXPECT_EQ(Rgb(result->Image(), 1, 0), (std::array<int, 3>{200, 60, 0}));
  // Mode All with global contrast 100 stretches the whole mix (96..159 over 0..255).
  dialog->SetMode(true);
  dialog->SetLevel(compose::CDialogColorComposite::kContrastId, 100);
  Flush();
  EXPECT_EQ(Rgb(result->Image(), 1, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Rgb(result->Image(), 5, 0), (std::array<int, 3>{255, 0 /* 64 -> 0 */, 0}));

  // Export opens the selected channel's own image in a new window.
  dialog->OnItemCommand(compose::CDialogColorComposite::kCmdItemExport);
  Flush();
  EXPECT_EQ(Pages(), pagesBefore + 2);

  // Closing the dialog frees the sources and the result window; the dye editor is back.
  dialog->Close();
  Flush();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_FALSE(scene->IsCompositeLocked());
  EXPECT_FALSE(result->IsCompositeLocked());
  EXPECT_TRUE(Enabled(kCmdEditDyeList));
  FrameOf(scene)->Activate();
  Flush();
  EXPECT_TRUE(Enabled(kCmdColorComposite));
}

TEST_F(ColourCompositeWindow, PresetsRoundTripThroughTheProfile) {
  Open(Grey(4, 2), "a.tif");
  Open(Scene(4, 2), "b.tif");
  Command(kCmdColorComposite);
  compose::CDialogColorComposite* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->askAdd = [](const compose::CompositeChannel&, bool) {
    return std::optional<compose::CDialogColorComposite::AddAnswer>({0x00FF00, "FITC", false});
  };
  dialog->askPresetName = [](const wxString&) { return std::optional<wxString>("Two & more"); };
  // No listed channel: Save... is disabled; after adding one it is enabled.
  EXPECT_FALSE(dialog->PresetMenu()->IsEnabled(compose::CDialogColorComposite::kCmdPresetSave));
  dialog->OnAdd();
  dialog->OnAdd();
  dialog->SelectRow(0);
  dialog->Nudge(compose::CDialogColorComposite::kUpId);
  EXPECT_TRUE(dialog->PresetMenu()->IsEnabled(compose::CDialogColorComposite::kCmdPresetSave));
  dialog->SavePreset();
  const auto stored = context_.profile->GetBinary("ColorComposite", "save");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, compose::SerializeCompositePresets(dialog->Presets()));
  const compose::CompositePresets read = compose::ParseCompositePresets(*stored);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, u"Two & more");
  ASSERT_EQ(read[0].channels.size(), 2u);
  EXPECT_EQ(read[0].channels[0].offsetY, 1);
  EXPECT_EQ(read[0].channels[0].dyeName, u"FITC");
  // The menu shows the name as written and the preset fits the two sources.
  const auto menu = dialog->PresetMenu();
  const int id = compose::CDialogColorComposite::kCmdPresetFirst;
  EXPECT_EQ(menu->GetLabel(id), "Two && more");
  EXPECT_TRUE(menu->IsEnabled(id));
  // Item > Reset forgets the channels; loading the preset brings them back.
  dialog->OnItemCommand(compose::CDialogColorComposite::kCmdItemReset);
  Flush();
  EXPECT_EQ(dialog->Composite().channels[0].listed, false);
  dialog->OnPresetCommand(id);
  EXPECT_TRUE(dialog->Composite().channels[0].listed && dialog->Composite().channels[1].listed);
  EXPECT_EQ(dialog->Composite().channels[0].offsetY, 1);
  EXPECT_EQ(dialog->Composite().channels[1].colour, 0x00FF00u);
  dialog->Destroy();
  Flush();
}

// Management: an imported file of 40 presets replaces the list whole; Export writes the blob
// as it is; a damaged file changes nothing. The composite lists all 40 but loads only 32.
TEST_F(ColourCompositeWindow, PresetManagementImportExportAndTheThirtyTwoLimit) {
  compose::CompositePresets many(40);
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i].name = compose::ToUtf16(wxString::Format("P%zu", i));
    many[i].channels.resize(1);
    many[i].channels[0].colour = 0x00FF00;
  }
  const std::filesystem::path manyFile = folder_.path() / "many.ccp";
  const std::vector<std::uint8_t> manyBlob = compose::SerializeCompositePresets(many);
  std::ofstream(manyFile, std::ios::binary).write(reinterpret_cast<const char*>(manyBlob.data()),
                                                  static_cast<std::streamsize>(manyBlob.size()));
  std::vector<std::uint8_t> damaged = manyBlob;
  damaged[40] ^= 1;
  std::ofstream(folder_.path() / "bad.ccp", std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));

  compose::CompositePresets two(2);
  two[0].name = u"Alpha";
  two[1].name = u"Beta";
  compose::CCompositeManDlg manager(frame_, two);
  wxString importPath = wxString::FromUTF8((folder_.path() / "bad.ccp").string());
  manager.askImportPath = [&] { return importPath; };
  manager.OnImport();
  EXPECT_EQ(manager.Presets(), two);
  importPath = wxString::FromUTF8(manyFile.string());
  manager.OnImport();
  EXPECT_EQ(manager.Presets(), many);
  // Rename and Remove act on the selected row.
  manager.askName = [](const wxString&) { return std::optional<wxString>("Renamed"); };
  manager.Select(0);
  manager.OnRename();
  manager.Select(39);
  manager.OnRemove();
  ASSERT_EQ(manager.Presets().size(), 39u);
  EXPECT_EQ(manager.Presets()[0].name, u"Renamed");
  const std::filesystem::path out = folder_.path() / "out.ccp";
  manager.askExportPath = [&] { return wxString::FromUTF8(out.string()); };
  manager.OnExport();
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, compose::SerializeCompositePresets(manager.Presets()));

  // The composite over one image lists every preset; those past 32 are greyed and do nothing.
  ASSERT_TRUE(compose::StoreCompositePresets(context_.profile.get(), many));
  Open(Grey(4, 2), "one.tif");
  Command(kCmdColorComposite);
  compose::CDialogColorComposite* dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->FindWindow(compose::CDialogColorComposite::kSourcesDialogId)->IsEnabled());  // one image
  const auto menu = dialog->PresetMenu();
  EXPECT_TRUE(menu->IsEnabled(compose::CDialogColorComposite::kCmdPresetFirst + 31));
  EXPECT_FALSE(menu->IsEnabled(compose::CDialogColorComposite::kCmdPresetFirst + 32));
  EXPECT_EQ(menu->GetLabel(compose::CDialogColorComposite::kCmdPresetFirst + 39), "P39");
  EXPECT_FALSE(menu->IsEnabled(compose::CDialogColorComposite::kCmdPresetSave));  // 32 or more
  dialog->OnPresetCommand(compose::CDialogColorComposite::kCmdPresetFirst + 35);
  EXPECT_FALSE(dialog->Composite().channels[0].listed);
  dialog->OnPresetCommand(compose::CDialogColorComposite::kCmdPresetFirst + 3);
  EXPECT_TRUE(dialog->Composite().channels[0].listed);
  EXPECT_EQ(dialog->Composite().channels[0].colour, 0x00FF00u);
  dialog->Destroy();
  Flush();
}

// Source Images: Up and Down move the selection unless it touches that end; Remove takes it.
TEST_F(ColourCompositeWindow, SourceImagesOrder) {
  compose::CCompositeAvaDlg order(frame_, {"a", "b", "c", "d"});
  using V = std::vector<std::size_t>;
  order.SetSelection({0, 2});
  order.OnMove(true);  // the first entry is selected: nothing moves
  EXPECT_EQ(order.Order(), (V{0, 1, 2, 3}));
  order.OnMove(false);
  EXPECT_EQ(order.Order(), (V{1, 0, 3, 2}));
  order.OnMove(false);  // "c" is now last
  EXPECT_EQ(order.Order(), (V{1, 0, 3, 2}));
  order.SetSelection({0, 1, 2, 3});
  order.OnRemove();
  EXPECT_TRUE(order.Order().empty());
}

// The main window's close destroys an open composite window; a refused close keeps it.
TEST_F(ColourCompositeWindow, ClosingTheMainWindowDestroysTheCompositeWindow) {
  Open(Grey(4, 2), "a.tif");
  Command(kCmdColorComposite);
  wxWeakRef<wxWindow> dialog = Dialog();
  ASSERT_TRUE(dialog);
  ui::ScopedMessageBoxHook hook([](const ui::MessageBoxRequest&) { return wxNO; });
  EXPECT_TRUE(frame_->Close());
  Flush();
  EXPECT_FALSE(dialog);
  EXPECT_EQ(Dialog(), nullptr);
  frame_ = nullptr;
}

// The dye editor saves the per-user table: a new dye sorted in, the installed table kept.
TEST_F(ColourCompositeWindow, DyeEditorSavesThePerUserTable) {
  ASSERT_TRUE(Enabled(kCmdEditDyeList));
  compose::CDialogDyeList editor(frame_, context_.compose.dyeTableUser, context_.compose.dyeTableDefault);
  ASSERT_EQ(editor.Model().Items().size(), 2u);
  EXPECT_EQ(editor.Model().Items()[0].name, "DAPI");
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxYES;
  });
  // New...: a name of another letter case is refused, then "Cy5" is taken.
  std::vector<wxString> offered;
  std::vector<wxString> answers{"fitc", "Cy5"};
  editor.askName = [&](const wxString& proposed) -> std::optional<wxString> {
    offered.push_back(proposed);
    if (answers.empty()) return std::nullopt;
    wxString a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  editor.OnNewDye();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_extradyeexist"));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_TRUE(offered[0].StartsWith("New Dye "));
  EXPECT_NE(offered[0], offered[1]);
  ASSERT_EQ(editor.Model().Items().size(), 3u);
  EXPECT_EQ(editor.Model().Items()[editor.Model().Current()].name, "Cy5");
  // Its colour from the hue slider, wavelengths changed, then Save.
  editor.SetHue(300);
  editor.SetWavelengths(649, 670);
  editor.OnSave();
  std::ifstream in(context_.compose.dyeTableUser, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "dyes\n670\t649\t255\t0\t255\tCy5\n461\t358\t0\t0\t255\tDAPI\n520\t495\t0\t255\t0\tFITC\n"
            "-1\t-1\t-1\t-1\t-1");
  // The installed table is untouched; Reload All brings it back as the user's.
  editor.OnReloadAll();
  EXPECT_EQ(editor.Model().Items().size(), 2u);
  std::ifstream again(context_.compose.dyeTableUser, std::ios::binary);
  const std::string reloaded((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(reloaded, "dyes\n461\t358\t0\t0\t255\tDAPI\n520\t495\t0\t255\t0\tFITC\n-1\t-1\t-1\t-1\t-1");
}

}  // namespace
}  // namespace lumavist::mainframe
