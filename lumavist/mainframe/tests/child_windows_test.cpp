// Document windows on a real display (run under Xvfb): a SER sequence opened through the
// open-path rule and stepped with its commands and seek bar, Close All and Close All
// Temporary Images, the hot keys and cancel mode over a live window, Undo and Redo from
// the Edit menu and their keys, the menu's keys, a double click on a document tab, and a
// wheel turn over a dialog's slider.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"
#include <wx/modalhook.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/slider.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "capture/live_frame_slot.h"
#include "context/app_context.h"
#include "frames/live_actions.h"
#include "frames/ser_frame.h"
#include "frames/ser_stepping.h"
#include "image/ser_file.h"
#include "library_binding.h"
#include "shell/command_ids.h"
#include "mainframe/keyboard_shortcuts.h"
#include "mainframe/main_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/status_bar.h"
#include "ravek/ravek.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/temp_dir.h"
#include "testsupport/user_input.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"
#include "view/scope_ruler.h"
#include "measure/unit_commands.h"
#include "mainframe/dock_state.h"
#include "ui/panes.h"
#include "view/image_view_window.h"
#include "view/render_overlays.h"
#include "window_answerers.h"
#include "image/clipboard_image.h"

namespace lumavist::mainframe {
namespace {

// The value of every sample of SER frame `f` below.
std::uint8_t FrameValue(int f) { return static_cast<std::uint8_t>(20 + 50 * f); }

// A mono 8-bit SER file whose frame i is filled with the value 20 + 50 i.
std::vector<std::uint8_t> SerBytes(int width, int height, int frames) {
  image::SerHeader h{};
  std::memcpy(h.fileId, "LUCAM-RECORDER", 14);
  h.colorId = 0;
  h.imageWidth = width;
  h.imageHeight = height;
  h.pixelDepthPerPlane = 8;
  h.frameCount = frames;
  const auto frameSize = static_cast<std::size_t>(width * height);
  std::vector<std::uint8_t> bytes(sizeof h + frameSize * static_cast<std::size_t>(frames));
  std::memcpy(bytes.data(), &h, sizeof h);
  for (int f = 0; f < frames; ++f) {
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(sizeof h + frameSize * static_cast<std::size_t>(f));
    std::fill(at, at + static_cast<std::ptrdiff_t>(frameSize), FrameValue(f));
  }
  return bytes;
}


class ChildWindows : public MainFrameFixture {
 protected:
  ChildWindows() : MainFrameFixture("child-windows", "Software\\Varnoth\\ChildTest\\ChildTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    // The demosaic of the camera library, bound as the program binds it.
    library_ = shell::LoadProgramLibrary(std::string(PROGRAM_BIN_DIR) + "/libvondra.so");
    ASSERT_TRUE(library_.ok()) << library_.error;
    context_.startup.camera = shell::BindCameraLibrary(shell::LookupIn(*library_.library));
    ASSERT_NE(context_.startup.camera.deBayerV2, nullptr);
    ASSERT_NE(OpenFrame(FrameSetup(true), wxSize(1100, 760)), nullptr);
  }
  void TearDown() override {
    context_.capture.liveFrame.Set(nullptr);
    MainFrameFixture::TearDown();
  }
  wxString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path p = folder_.path() / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
    return wxString::FromUTF8(p.string());
  }
  // The first pixel's blue byte of the view's picture (the frames are grey).
  static int FirstPixel(frames::CSerFrame& ser) {
    const image::PackedDib& dib = ser.Page()->View()->Image();
    return dib ? dib.Pixels()[0] : -1;
  }
  image::PackedDib Grey(int w, int h, std::uint8_t value) {
    image::BitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(header);
    std::memset(dib.Pixels(), value, dib.Stride() * static_cast<std::size_t>(h));
    return dib;
  }

  shell::LoadedLibrary library_;
};

TEST_F(ChildWindows, SerSequenceStepsThroughItsFrames) {
  const wxString path = Write("moon.ser", SerBytes(16, 12, 3));
  frame_->OpenDocument(path);
  Flush();
  ASSERT_EQ(Pages(), 1u);
  auto* ser = dynamic_cast<frames::CSerFrame*>(frame_->GetActiveChild());
  ASSERT_NE(ser, nullptr);
  EXPECT_EQ(ser->Kind(), frames::FrameKind::Ser);
  EXPECT_EQ(ser->GetTitle(), "moon.ser");
  EXPECT_EQ(ser->FrameCount(), 3);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(0));
  ASSERT_TRUE(ser->SeekBar()->IsShown());
  EXPECT_EQ(ser->SeekBar()->GetMin(), 1);
  EXPECT_EQ(ser->SeekBar()->GetMax(), 3);
  EXPECT_EQ(frame_->CurrentStatusLayout(), StatusLayout::Image);
  EXPECT_TRUE(frame_->StatusBar()->HasPane(kPaneFramePosition));
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneFramePosition), "1/3");

  // Previous is offered only past the first frame, Next only before the last.
  EXPECT_FALSE(Enabled(frames::kCmdPreviousFrame));
  EXPECT_TRUE(Enabled(frames::kCmdNextFrame));
  // Each step refills the block of the frame shown before.
  const std::uint8_t* block = ser->Page()->View()->Image().data();
  Command(frames::kCmdNextFrame);
  EXPECT_EQ(ser->FrameIndex(), 1);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(1));
  EXPECT_EQ(ser->Page()->View()->Image().data(), block);
  {
    // Every pixel of the refilled block is the new frame's.
    const image::PackedDib& dib = ser->Page()->View()->Image();
    for (std::int32_t y = 0; y < 12; ++y) {
      for (std::size_t i = 0; i < 16 * 3; ++i) ASSERT_EQ(dib.Pixels()[y * dib.Stride() + i], FrameValue(1));
    }
  }
  EXPECT_EQ(ser->SeekBar()->GetValue(), 2);
  Command(frames::kCmdNextFrame);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(2));
  EXPECT_FALSE(Enabled(frames::kCmdNextFrame));
  EXPECT_TRUE(Enabled(frames::kCmdPreviousFrame));
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneFramePosition), "3/3");
  Command(frames::kCmdPreviousFrame);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(1));

  // The seek bar picks a frame by its position.
  ser->SeekBar()->SetValue(1);
  wxCommandEvent moved(wxEVT_SLIDER, ser->SeekBar()->GetId());
  moved.SetEventObject(ser->SeekBar());
  ser->SeekBar()->GetEventHandler()->ProcessEvent(moved);
  Flush();
  EXPECT_EQ(ser->FrameIndex(), 0);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(0));
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneFramePosition), "1/3");

  // Opening the same sequence again brings its window forward.
  frame_->OpenDocument(path);
  Flush();
  EXPECT_EQ(Pages(), 1u);
}

// Delete in a SER window asks, removes the shown frame from the file and shows the next;
// with one frame left it is disabled.
TEST_F(ChildWindows, SerDeleteRemovesTheCurrentFrame) {
  const wxString path = Write("cut.ser", SerBytes(16, 12, 3));
  frame_->OpenDocument(path);
  Flush();
  auto* ser = dynamic_cast<frames::CSerFrame*>(frame_->GetActiveChild());
  ASSERT_NE(ser, nullptr);
  view::ImageViewWindow* view = ser->Page()->View();
  EXPECT_EQ(view->Kind(), view::ViewKind::Ser);
  Command(frames::kCmdNextFrame);
  ASSERT_EQ(ser->FrameIndex(), 1);
  const auto sizeBefore = std::filesystem::file_size(path.utf8_string());
  int answer = wxNO;
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  });
  ASSERT_TRUE(view::EditCommandStates(view->CurrentEditFacts()).del.enabled);
  EXPECT_FALSE(view->EditDelete(false));  // No keeps the file
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ser->FrameCount(), 3);
  answer = wxYES;
  ASSERT_TRUE(view->EditDelete(false));
  EXPECT_EQ(ser->FrameCount(), 2);
  EXPECT_EQ(ser->SeekBar()->GetMax(), 2);
  EXPECT_EQ(ser->FrameIndex(), 1);
  EXPECT_EQ(FirstPixel(*ser), FrameValue(2));  // the frame after the removed one
  EXPECT_EQ(std::filesystem::file_size(path.utf8_string()), sizeBefore - 16 * 12);
  ASSERT_TRUE(view->EditDelete(false));
  EXPECT_EQ(ser->FrameCount(), 1);
  EXPECT_FALSE(view::EditCommandStates(view->CurrentEditFacts()).del.enabled);
  EXPECT_FALSE(view->EditDelete(false));
}

TEST_F(ChildWindows, BrokenSerFilesAreRefusedWithTheirBox) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  std::vector<std::uint8_t> bayer16 = SerBytes(16, 12, 1);
  bayer16[18] = 99;  // a colour id the reader does not know
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* key;
  } cases[] = {
      {"short.ser", std::vector<std::uint8_t>(40, 1), "ids_errorfile"},
      {"colour.ser", bayer16, "ids_unsupportformat"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    frame_->OpenDocument(Write(c.name, c.bytes));
    Flush();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, ui::UiText(c.key)) << c.name;
    EXPECT_EQ(Pages(), 0u) << c.name;
  }
}

// A recording cut off by a full disk or a killed program: its header counts none, or more
// frames than the file holds. The window opens with the whole frames and says so.
TEST_F(ChildWindows, ACutOffSerOpensWithItsWholeFramesAndSaysSo) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  std::vector<std::uint8_t> killed = SerBytes(16, 12, 3);
  killed[38] = 0;  // the header's frame count
  std::vector<std::uint8_t> full = SerBytes(16, 12, 3);
  full[38] = 5;
  full.resize(full.size() - 7);  // the third frame cut part way
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int frames;
  } cases[] = {{"killed.ser", killed, 3}, {"full.ser", full, 2}};
  for (const Case& c : cases) {
    boxes.clear();
    frame_->OpenDocument(Write(c.name, c.bytes));
    Flush();
    auto* ser = dynamic_cast<frames::CSerFrame*>(frame_->GetActiveChild());
    ASSERT_NE(ser, nullptr) << c.name;
    EXPECT_EQ(ser->FrameCount(), c.frames) << c.name;
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].style & wxICON_INFORMATION, wxICON_INFORMATION);
    EXPECT_NE(boxes[0].text.find(wxString::Format("%d whole frames", c.frames)), wxString::npos) << boxes[0].text;
    ser->SeekBar()->SetValue(c.frames);
    wxCommandEvent moved(wxEVT_SLIDER, ser->SeekBar()->GetId());
    moved.SetEventObject(ser->SeekBar());
    ser->SeekBar()->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(FirstPixel(*ser), FrameValue(c.frames - 1)) << c.name;
    Command(kCmdCloseAll);
    Flush();
  }
}

// A SER file that is there but may not be read says why and names the file; a file whose
// window was closed opens again.
TEST_F(ChildWindows, AnUnreadableSerSaysWhyAndAClosedOneOpensAgain) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  const wxString path = Write("again.ser", SerBytes(16, 12, 2));
  for (int round = 0; round < 2; ++round) {
    frame_->OpenDocument(path);
    Flush();
    EXPECT_TRUE(boxes.empty()) << round << ": " << (boxes.empty() ? wxString() : boxes[0].text);
    ASSERT_EQ(Pages(), 1u) << round;
    Command(kCmdCloseAll);
    Flush();
    ASSERT_EQ(Pages(), 0u) << round;
  }
  if (::geteuid() == 0) return;  // root reads every file
  std::filesystem::permissions(path.utf8_string(), std::filesystem::perms::none);
  frame_->OpenDocument(path);
  Flush();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.StartsWith(ui::UiText("ids_erropenfile"))) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(wxString::FromUTF8(std::strerror(EACCES))), wxString::npos) << boxes[0].text;
  EXPECT_TRUE(boxes[0].text.EndsWith(path)) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.find(ui::UiText("ids_filenofound")), wxString::npos);
  EXPECT_EQ(Pages(), 0u);
}

TEST_F(ChildWindows, CloseAllClosesEveryWindowAndTemporaryOnlyTheTemporary) {
  frame_->OpenDocument(Write("a.ser", SerBytes(8, 8, 2)));
  ASSERT_NE(frame_->OpenImageWindow(Grey(10, 10, 80), wxString(), true, 0, true), nullptr);
  ASSERT_NE(frame_->OpenImageWindow(Grey(10, 10, 90), "named.png", true, 0, true), nullptr);
  EXPECT_TRUE(frame_->OpenImageBlock(Grey(12, 9, 100), wxString()));
  Flush();
  ASSERT_EQ(Pages(), 4u);
  ASSERT_EQ(context_.view.views.All().size(), 4u);
  // The pictures exist only in memory: each close asks, and the user lets them go.
  int asked = 0;
  ui::ScopedMessageBoxHook no([&](const ui::MessageBoxRequest&) {
    ++asked;
    return wxNO;
  });
  PromptAnswerer prompt(kPromptNoToAll);

  // Only the untitled image opened as temporary goes.
  EXPECT_TRUE(Enabled(kCmdCloseTemporaryImages));
  Command(kCmdCloseTemporaryImages);
  EXPECT_EQ(Pages(), 3u);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Enabled(kCmdCloseTemporaryImages));

  // Close All But This keeps the active window.
  wxWindow* active = frame_->GetActiveChild();
  Command(kCmdCloseAllButThis);
  ASSERT_EQ(Pages(), 1u);
  EXPECT_EQ(frame_->GetNotebook()->GetPage(0), active);

  EXPECT_TRUE(Enabled(kCmdCloseAll));
  Command(kCmdCloseAll);
  EXPECT_EQ(Pages(), 0u);
  EXPECT_TRUE(context_.view.views.All().empty());
  EXPECT_FALSE(Enabled(kCmdCloseAllButThis));
  Command(kCmdCloseAll);  // nothing left: nothing happens
  EXPECT_EQ(Pages(), 0u);
}

// Message 1141 opens its image in a new untitled window (nothing without one); 1924 closes
// every window but the one it names, and nothing when it names no open window.
TEST_F(ChildWindows, ImageRecordAndCloseOtherChildrenMessages) {
  EXPECT_EQ(shell::kMsgMosaicNotice, 1141u);
  EXPECT_EQ(shell::kMsgCloseOtherChildren, 1924u);
  EXPECT_TRUE(shell::SendOwnedMessage(frame_, shell::kMsgMosaicNotice, 0,
                                      std::make_unique<shell::ValuePayload<image::PackedDib>>(Grey(7, 5, 77))));
  Flush();
  ASSERT_EQ(Pages(), 1u);
  auto* image = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->ImageView(), nullptr);
  EXPECT_EQ(image->ImageView()->Image().Pixels()[0], 77);
  EXPECT_FALSE(image->ImageView()->File().hasFile);
  EXPECT_TRUE(shell::SendOwnedMessage(frame_, shell::kMsgMosaicNotice, 0,
                                      std::make_unique<shell::ValuePayload<image::PackedDib>>(image::PackedDib())));
  Flush();
  EXPECT_EQ(Pages(), 1u);

  ASSERT_NE(frame_->OpenImageWindow(Grey(4, 4, 10), wxString(), false, 0, true), nullptr);
  ASSERT_NE(frame_->OpenImageWindow(Grey(4, 4, 20), wxString(), false, 0, true), nullptr);
  Flush();
  ASSERT_EQ(Pages(), 3u);
  wxWindow* keep = frame_->GetNotebook()->GetPage(1);
  PromptAnswerer prompt(kPromptNoToAll);  // the pictures exist only in memory
  int stranger = 0;  // an address that is no window of the frame
  ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgCloseOtherChildren,
                                      reinterpret_cast<WPARAM>(&stranger), 0));
  Flush();
  EXPECT_EQ(Pages(), 3u);
  ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgCloseOtherChildren,
                                      reinterpret_cast<WPARAM>(keep), 0));
  Flush();
  ASSERT_EQ(Pages(), 1u);
  EXPECT_EQ(frame_->GetNotebook()->GetPage(0), keep);
}

TEST_F(ChildWindows, CopiesAndCapturesOpenTheirOwnWindows) {
  image::PackedDib original = Grey(6, 4, 60);
  ASSERT_TRUE(frame_->OpenImageCopy(original));
  ASSERT_TRUE(original);  // the caller keeps its own block
  EXPECT_EQ(Pages(), 1u);
  EXPECT_FALSE(frame_->OpenImageCopy(image::PackedDib()));
  EXPECT_FALSE(frame_->OpenImageBlock(image::PackedDib(), wxString()));
  EXPECT_EQ(Pages(), 1u);

  // With FousNew 0 a capture opens behind the active window.
  wxAuiMDIChildFrame* before = frame_->GetActiveChild();
  context_.profile->WriteInt("Settings", "FousNew", 0);
  ASSERT_TRUE(frame_->OpenCaptureWindow(Grey(6, 4, 70), wxString(), 0, 0));
  Flush();
  EXPECT_EQ(Pages(), 2u);
  EXPECT_EQ(frame_->GetActiveChild(), before);
  context_.profile->WriteInt("Settings", "FousNew", 1);
  ASSERT_TRUE(frame_->OpenCaptureWindow(Grey(6, 4, 75), wxString(), 0, 0));
  Flush();
  EXPECT_NE(frame_->GetActiveChild(), before);
}

// The ROI of one image copied to the clipboard and pasted as a new file opens a new untitled
// image window holding exactly that part, upright; a clipboard without a picture opens nothing.
TEST_F(ChildWindows, PasteAsNewFileOpensTheCopiedPicture) {
  testsupport::HoldClipboardForThisProcess();
  wxImage source(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      source.SetRGB(x, y, static_cast<unsigned char>(5 * x), static_cast<unsigned char>(8 * y), 200);
  ASSERT_TRUE(frame_->OpenImageCopy(image::ImageTo24(source)));
  Flush();
  auto activeView = [&]() -> view::ImageViewWindow* {
    auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
    return child ? dynamic_cast<view::ImageViewWindow*>(child->Scope()) : nullptr;
  };
  view::ImageViewWindow* first = activeView();
  ASSERT_NE(first, nullptr);
  first->SetRoi(view::FloatRect{4, 6, 14, 21});
  ASSERT_TRUE(first->EditCopy());
  Command(ToWxId(kCmdPasteAsNewFile));
  ASSERT_EQ(Pages(), 2u);
  view::ImageViewWindow* pasted = activeView();
  ASSERT_NE(pasted, nullptr);
  ASSERT_NE(pasted, first);
  const wxImage back = view::PictureToWxImage(pasted->Image());
  ASSERT_EQ(back.GetWidth(), 10);
  ASSERT_EQ(back.GetHeight(), 15);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{9, 0}, std::pair{0, 14}, std::pair{9, 14}, std::pair{3, 7}}) {
    EXPECT_EQ(back.GetRed(x, y), 5 * (4 + x)) << x << "," << y;
    EXPECT_EQ(back.GetGreen(x, y), 8 * (6 + y)) << x << "," << y;
    EXPECT_EQ(back.GetBlue(x, y), 200) << x << "," << y;
  }
  EXPECT_FALSE(pasted->HasOwnFile());
  // Text on the clipboard instead: nothing opens.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("no picture"));
  wxTheClipboard->Close();
  Command(ToWxId(kCmdPasteAsNewFile));
  EXPECT_EQ(Pages(), 2u);
}

// A live window for the hot keys, the overlay switches and cancel mode.
class FakeLiveFrame final : public frames::CChildFrame,
                            public capture::LiveFrameWork,
                            public frames::LiveFrameActions {
 public:
  explicit FakeLiveFrame(wxAuiMDIParentFrame* parent) : CChildFrame(parent, frames::FrameKind::Live, "live") {
    Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& e) {
      if (e.Message() == shell::kMsgAbandonDrawing) {
        ++abandoned;
        abandonWParam = e.WParam();
        if (e.WParam() == 0) ++toolClosingAbandons;
      }
      e.Skip();
    });
  }
  void OnFrameReady() override {}
  capture::CameraObject* Camera() override { return nullptr; }
  bool DrawsThroughDirect2D() const override { return false; }
  void CaptureStill() override { ++stills; }
  bool CanCaptureImage() const override { return true; }
  void QuickSave() override { ++quickSaves; }
  frames::OverlayFacts Overlay() const override { return facts; }
  void SetOverlaySwitch(std::int32_t selector, bool on) override { switches.push_back({selector, on}); }
  void RepaintView() override { ++repaints; }

  int stills = 0, quickSaves = 0, repaints = 0, abandoned = 0, toolClosingAbandons = 0;
  WPARAM abandonWParam = 0;
  frames::OverlayFacts facts;
  std::vector<std::pair<std::int32_t, bool>> switches;
};

TEST_F(ChildWindows, HotKeysOverlaysAndCancelModeReachTheLiveWindow) {
  const int capture = HotKeyTable()[0].command, activate = HotKeyTable()[1].command, save = HotKeyTable()[2].command;
  // Without a live window the keys do nothing and the video window cannot be activated.
  Command(capture);
  EXPECT_FALSE(Enabled(kCmdActivateVideoWindow));

  auto* live = new FakeLiveFrame(frame_);
  context_.capture.liveFrame.Set(live);
  ASSERT_TRUE(frame_->OpenImageBlock(Grey(5, 5, 10), wxString()));
  Flush();
  ASSERT_NE(frame_->GetActiveChild(), live);
  Command(activate);
  EXPECT_EQ(frame_->GetActiveChild(), live);
  Command(capture);
  Command(save);
  Command(save);
  EXPECT_EQ(live->stills, 1);
  EXPECT_EQ(live->quickSaves, 2);
  EXPECT_TRUE(Enabled(kCmdActivateVideoWindow));

  // Overlay switches: a camera-library camera without focus control stores no focus
  // area (selector 6) but the view repaints all the same.
  live->facts.cameraKind = 1;
  for (auto [value, selector] : {std::pair<WPARAM, LPARAM>{1, 6}, {1, 2}, {0, 0}})
    ASSERT_TRUE(shell::PostShellMessage(frame_->MessageHandle(), shell::kMsgOverlaySwitch, value, selector));
  Flush();
  EXPECT_EQ(live->switches, (std::vector<std::pair<std::int32_t, bool>>{{2, true}, {0, false}}));
  EXPECT_EQ(live->repaints, 3);

  // Losing the activation: every window is told to abandon a drawing (the display may
  // have taken the activation away before, too).
  const int before = live->abandoned;
  wxActivateEvent off(wxEVT_ACTIVATE, false);
  off.SetEventObject(frame_);
  frame_->ProcessWindowEvent(off);
  EXPECT_EQ(live->abandoned, before + 1);
  EXPECT_EQ(live->abandonWParam, shell::kAbandonKeepToolWindows) << "tool windows stay: one may have the activation";
  wxActivateEvent on(wxEVT_ACTIVATE, true);
  on.SetEventObject(frame_);
  frame_->ProcessWindowEvent(on);
  EXPECT_EQ(live->abandoned, before + 1);

  // A modal dialog owned by the frame cancels with the tool windows; one owned by a tool
  // window of its own does not reach the frame's windows. Only the tool-closing kind is
  // counted: on a shared display the dialogs can also take the real activation away.
  const auto showModal = [](wxWindow* owner) {
    wxDialog dialog(owner, wxID_ANY, "modal");
    dialog.CallAfter([&dialog] { dialog.EndModal(wxID_OK); });
    dialog.ShowModal();
  };
  const int closingBefore = live->toolClosingAbandons;
  showModal(frame_);
  EXPECT_EQ(live->toolClosingAbandons, closingBefore + 1);
  auto* tool = new wxDialog(frame_, wxID_ANY, "tool window");
  tool->Show();
  showModal(tool);
  EXPECT_EQ(live->toolClosingAbandons, closingBefore + 1);
  tool->Destroy();

  context_.capture.liveFrame.Set(nullptr);
  Command(capture);
  EXPECT_EQ(live->stills, 1);
}

// Diagnose answers from the main frame also without a live window: the engine's report.
TEST_F(ChildWindows, DiagnoseWithoutALiveWindowShowsTheEnginesReport) {
  struct Hook final : wxModalDialogHook {
    std::vector<wxString> names;
    int Enter(wxDialog* dialog) override {
      names.push_back(dialog->GetName());
      return wxID_OK;  // answered without showing it
    }
    void Exit(wxDialog*) override {}
  } hook;
  hook.Register();
  ASSERT_EQ(context_.capture.liveFrame.Get(), nullptr);
  Command(frames::kCmdEngineDiagnose);
  hook.Unregister();
  EXPECT_EQ(hook.names, std::vector<wxString>{"ravek_diagnose"});
}

TEST_F(ChildWindows, CompositeResultsShowInTheirLinkedWindow) {
  const auto send = [&](CompositeResult& record, LPARAM mode) {
    shell::SendOwnedMessage(frame_, shell::kMsgCompositeResult, 0,
                            std::make_unique<shell::ValuePayload<CompositeResult*>>(&record), mode);
    Flush();
    return record.result;
  };
  std::mutex lock;
  image::PackedDib composite = Grey(8, 6, 40);
  CompositeResult record{nullptr, &composite, 2000.0, &lock};

  // Mode 0 without an image is refused.
  image::PackedDib none;
  CompositeResult empty{nullptr, &none};
  EXPECT_EQ(send(empty, 0), -1);
  EXPECT_EQ(Pages(), 0u);

  // The first result opens a window of its own, linked; the sender keeps its image.
  EXPECT_EQ(send(record, 0), 0);
  ASSERT_EQ(Pages(), 1u);
  ASSERT_NE(record.view, nullptr);
  ASSERT_TRUE(composite);
  auto* view = dynamic_cast<view::ImageViewWindow*>(record.view);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(frame_->IsCompositeLinked(view));
  EXPECT_EQ(frame_->GetActiveChild()->GetTitle(), ui::UiText("ids_comp") + "*") << "named, and only in memory";
  EXPECT_EQ(view->Image().Header().biXPelsPerMeter, 2000);
  EXPECT_TRUE(view->Path().empty());

  // The next result of the same size goes into that window; another size leaves it be.
  std::memset(composite.Pixels(), 77, composite.Stride() * 6);
  record.resolution = 3000.0;
  EXPECT_EQ(send(record, 0), 0);
  EXPECT_EQ(Pages(), 1u);
  EXPECT_EQ(view->Image().Pixels()[0], 77);
  EXPECT_DOUBLE_EQ(view->Resolution(), 3000.0);  // the record's calibration comes along
  record.resolution = 2000.0;
  image::PackedDib other = Grey(9, 6, 120);
  CompositeResult resized{record.view, &other, 0, nullptr};
  send(resized, 0);
  EXPECT_EQ(view->Image().Pixels()[0], 77);

  // Mode 3 detaches every view; mode 2 hands the image itself to a new window.
  send(record, 3);
  EXPECT_FALSE(frame_->IsCompositeLinked(view));
  CompositeResult handed{nullptr, &other, 0, nullptr};
  send(handed, 2);
  EXPECT_EQ(Pages(), 2u);
  EXPECT_FALSE(other);  // the new window owns it

  // While linked, the window refuses to close with a stop message; detached, it may.
  send(record, 0);
  EXPECT_TRUE(frame_->IsCompositeLinked(view));
  EXPECT_TRUE(view->IsCompositeLocked());
  {
    std::vector<ui::MessageBoxRequest> shown;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      shown.push_back(r);
      return wxOK;
    });
    wxWindow* window = view;
    while (window && !dynamic_cast<wxAuiMDIChildFrame*>(window)) window = window->GetParent();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Close(false));
    Flush();
    EXPECT_EQ(Pages(), 2u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ui::UiText("ids_filelock"));
    EXPECT_TRUE(shown[0].style & wxICON_STOP);
  }
  // Mode 1 detaches the record's view and closes its window without asking.
  send(record, 1);
  EXPECT_EQ(Pages(), 1u);
}

TEST_F(ChildWindows, EscapeLeavesFullScreenOnly) {
  const auto escape = [&] {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(frame_);
    frame_->ProcessWindowEvent(key);
    Flush();
  };
  escape();  // not in full screen: nothing changes
  EXPECT_FALSE(frame_->IsFullScreen());
  Command(kCmdFullScreen);
  ASSERT_TRUE(frame_->IsFullScreen());
  escape();
  EXPECT_FALSE(frame_->IsFullScreen());
}

}  // namespace
}  // namespace lumavist::mainframe

namespace lumavist::mainframe {
namespace {

TEST_F(ChildWindows, DroppedFilesOpenThroughTheOpenPath) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  EXPECT_NE(frame_->GetDropTarget(), nullptr);
  EXPECT_NE(frame_->StatusBar()->GetDropTarget(), nullptr);
  const wxString notes = Write("notes.txt", {'h', 'i'});
  const std::filesystem::path folder = folder_.path() / "frames.ser";  // a folder, whatever its name
  std::filesystem::create_directories(folder);
  const wxString dir = wxString::FromUTF8(folder.string());

  // Nothing to open: the drop fails and the frame stays as it was.
  wxArrayString nothing;
  nothing.Add(dir);
  nothing.Add(notes);
  EXPECT_FALSE(frame_->DropFiles(nothing));
  Flush();
  EXPECT_EQ(Pages(), 0u);

  // Of three files only the second is a sequence: it opens, the drop succeeds.
  wxArrayString three;
  three.Add(notes);
  three.Add(Write("moon.ser", SerBytes(16, 12, 2)));
  three.Add(dir);
  EXPECT_TRUE(frame_->DropFiles(three));
  Flush();
  ASSERT_EQ(Pages(), 1u);
  auto* ser = dynamic_cast<frames::CSerFrame*>(frame_->GetActiveChild());
  ASSERT_NE(ser, nullptr);
  EXPECT_EQ(ser->GetTitle(), "moon.ser");

  // Several sequences open one window each, in order.
  wxArrayString two;
  two.Add(Write("a.ser", SerBytes(8, 8, 1)));
  two.Add(Write("b.ser", SerBytes(8, 8, 1)));
  EXPECT_TRUE(frame_->DropFiles(two));
  Flush();
  EXPECT_EQ(Pages(), 3u);
  EXPECT_EQ(frame_->GetActiveChild()->GetTitle(), "b.ser");
  EXPECT_TRUE(boxes.empty());
}

// Changing the tab of a docked pane group while a document window is open stays with the
// pane group: the documents keep their page (the change used to reach the documents'
// notebook and crash).
TEST_F(ChildWindows, APaneGroupTabChangeLeavesTheDocumentsAlone) {
  ASSERT_NE(frame_->OpenImageWindow(Grey(4, 4, 10), wxString(), false, 0, true), nullptr);
  ASSERT_NE(frame_->OpenImageWindow(Grey(4, 4, 20), wxString(), false, 0, true), nullptr);
  Flush();
  ASSERT_EQ(Pages(), 2u);
  wxAuiNotebook* documents = frame_->GetNotebook();
  const int active = documents->GetSelection();
  ui::CTabbedPaneEx* group = frame_->Docking().GroupWindow(kPaneCamera);
  ASSERT_NE(group, nullptr);
  ASSERT_GT(group->GetPageCount(), 1u);
  for (std::size_t page = 1; page < group->GetPageCount(); ++page) {
    // As a click on the tab does: the change is announced by the pane group's notebook.
    wxAuiNotebookEvent changed(wxEVT_AUINOTEBOOK_PAGE_CHANGED, group->GetId());
    changed.SetSelection(static_cast<int>(page));
    changed.SetOldSelection(group->GetSelection());
    changed.SetEventObject(group);
    group->SetSelection(page);
    group->GetEventHandler()->ProcessEvent(changed);
    Flush();
    EXPECT_EQ(documents->GetSelection(), active) << page;
    EXPECT_EQ(Pages(), 2u);
  }
}

// A unit chosen from the main frame (menu or tool-bar box) reaches the rulers of every open
// image window, not only the status bar.
TEST_F(ChildWindows, ACurrentUnitChosenInTheMainFrameReachesEveryRuler) {
  measure::LengthUnitTable& units = context_.measure.units;
  std::size_t slot = 1;
  while (slot < units.units.size() && !(units.units[slot].defined && units.units[slot].ratio > 0)) ++slot;
  ASSERT_LT(slot, units.units.size()) << "a defined unit besides the pixel";
  std::vector<view::ImagePage*> pages;
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(frame_->OpenImageWindow(Grey(8, 8, 40), wxString(), false, 2000.0, true), nullptr);
    Flush();
    std::function<view::ImagePage*(wxWindow*)> find = [&find](wxWindow* w) -> view::ImagePage* {
      if (auto* p = dynamic_cast<view::ImagePage*>(w)) return p;
      for (wxWindow* c : w->GetChildren())
        if (auto* p = find(c)) return p;
      return nullptr;
    };
    pages.push_back(find(frame_->GetActiveChild()));
    ASSERT_NE(pages.back(), nullptr);
  }
  Command(measure::kCmdFirstUnit + static_cast<int>(slot));
  Flush();
  EXPECT_EQ(units.current, static_cast<std::int32_t>(slot));
  for (view::ImagePage* page : pages) {
    EXPECT_EQ(page->HorizontalRuler()->UnitsPerMetre(), units.units[slot].ratio);
    EXPECT_EQ(page->VerticalRuler()->UnitsPerMetre(), units.units[slot].ratio);
  }
}

// Edit > Undo and Redo, and Ctrl+Z and Ctrl+Y, step the active view's history as the
// Undo/Redo pane's buttons do; with nothing to step they are disabled.
TEST_F(ChildWindows, UndoAndRedoRunFromTheEditMenuAndTheirKeys) {
  constexpr int kCmdInvert = 30895;
  const int undo = ToWxId(kCmdEditUndo), redo = ToWxId(kCmdEditRedo);
  EXPECT_EQ(frame_->GetMenuBar()->FindItem(undo)->GetItemLabel().AfterFirst('\t'), "Ctrl+Z");
  EXPECT_EQ(frame_->GetMenuBar()->FindItem(redo)->GetItemLabel().AfterFirst('\t'), "Ctrl+Y");
  ASSERT_TRUE(frame_->OpenImageBlock(Grey(6, 4, 10), wxString()));
  Flush();
  auto* image = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
  ASSERT_NE(image, nullptr);
  view::ImageViewWindow* view = image->ImageView();
  ASSERT_NE(view, nullptr);
  const auto pixel = [view] { return view->Image().Pixels()[0]; };
  EXPECT_FALSE(Enabled(undo));
  EXPECT_FALSE(Enabled(redo));

  Command(ToWxId(kCmdInvert));
  ASSERT_EQ(pixel(), 245);
  EXPECT_TRUE(Enabled(undo));
  EXPECT_FALSE(Enabled(redo));
  testsupport::PressKeyOver(*view, 'Z', wxMOD_CONTROL);
  Flush();
  EXPECT_EQ(pixel(), 10);
  EXPECT_FALSE(Enabled(undo));
  EXPECT_TRUE(Enabled(redo));
  testsupport::PressKeyOver(*view, 'Y', wxMOD_CONTROL);
  Flush();
  EXPECT_EQ(pixel(), 245);
  // The menu items themselves.
  Command(undo);
  EXPECT_EQ(pixel(), 10);
  Command(redo);
  EXPECT_EQ(pixel(), 245);
}

// Every key the frame gives a menu command shows in that command's item.
TEST_F(ChildWindows, MenuItemsShowTheirKeys) {
  struct Row {
    int command;
    const char* key;
  };
  for (const Row& row : {Row{frames::kCmdCaptureImage, "F8"}, Row{kCmdFullScreen, "F11"}, Row{kCmdOpenUrl, "Ctrl+L"},
                         Row{30780, "Ctrl+Num /"}, Row{30779, "Ctrl+Num *"}, Row{31187, "Ctrl+0"},
                         Row{31179, "Ctrl+1"}, Row{31177, "Ctrl+2"}, Row{31176, "Ctrl+4"}, Row{31385, "Ctrl+5"},
                         Row{30778, "Ctrl+A"}, Row{30777, "Ctrl+D"}, Row{30231, "Delete"}}) {
    wxMenuItem* item = frame_->GetMenuBar()->FindItem(ToWxId(row.command));
    ASSERT_NE(item, nullptr) << row.command;
    std::unique_ptr<wxAcceleratorEntry> shown(item->GetAccel());
    ASSERT_NE(shown, nullptr) << row.command << " shows no key";
    EXPECT_EQ(shown->ToString(), row.key) << row.command;
  }
}

// A double click on the tab of a document window closes that window; the others stay.
TEST_F(ChildWindows, ADoubleClickOnADocumentTabClosesIt) {
  for (const char* name : {"one.png", "two.png"}) {
    const wxString path = wxString::FromUTF8((folder_.path() / name).string());
    ASSERT_TRUE(wxImage(12, 8).SaveFile(path, wxBITMAP_TYPE_PNG));
    frame_->OpenDocument(path);
    Flush();
  }
  ASSERT_EQ(Pages(), 2u);
  wxAuiMDIChildFrame* second = frame_->GetActiveChild();
  ASSERT_EQ(second->GetTitle(), "two.png");
  wxAuiTabCtrl* tabs = nullptr;
  int index = -1;
  ASSERT_TRUE(frame_->GetNotebook()->FindTab(second, &tabs, &index));
  const wxRect tab = tabs->GetPage(static_cast<std::size_t>(index)).rect;
  // Left of the tab's middle: its close button sits on the right.
  testsupport::DoubleClickAt(tabs->ClientToScreen(wxPoint(tab.x + tab.width / 4, tab.y + tab.height / 2)));
  for (int i = 0; i < 20 && Pages() != 1; ++i) Flush();
  ASSERT_EQ(Pages(), 1u);
  EXPECT_EQ(frame_->GetActiveChild()->GetTitle(), "one.png");
}

// A wheel turn over a dialog's slider ends as a drag of the thumb ends: the dialog hears
// the release at the new position. A slider outside any dialog gets the change only.
TEST_F(ChildWindows, AWheelTurnOverADialogSliderReportsItsRelease) {
  struct Host {
    wxSlider* slider = nullptr;
    std::vector<int> releases;
    int changes = 0;
  };
  const auto listen = [](Host& host) {
    host.slider->Bind(wxEVT_SCROLL_THUMBRELEASE, [&host](wxScrollEvent& e) { host.releases.push_back(e.GetPosition()); });
    host.slider->Bind(wxEVT_SLIDER, [&host](wxCommandEvent&) { ++host.changes; });
  };
  auto* dialog = new wxDialog(frame_, wxID_ANY, "slider dialog", wxPoint(60, 60), wxSize(360, 120));
  Host inDialog;
  inDialog.slider = new wxSlider(dialog, wxID_ANY, 50, 0, 100, wxPoint(10, 20), wxSize(300, -1));
  listen(inDialog);
  dialog->Show();
  auto* plain = new wxFrame(nullptr, wxID_ANY, "slider frame", wxPoint(60, 300), wxSize(360, 120));
  Host inFrame;
  inFrame.slider = new wxSlider(plain, wxID_ANY, 50, 0, 100, wxPoint(10, 20), wxSize(300, -1));
  listen(inFrame);
  plain->Show();
  for (int i = 0; i < 5; ++i) Flush();

  for (Host* host : {&inDialog, &inFrame}) {
    testsupport::MovePointerTo(testsupport::ScreenCentre(*host->slider));
    Flush();
    ASSERT_TRUE(testsupport::TurnWheel(true));
    for (int i = 0; i < 20 && host->changes == 0; ++i) Flush();
    Flush();
  }
  ASSERT_NE(inDialog.slider->GetValue(), 50) << "the wheel did not reach the slider";
  EXPECT_EQ(inDialog.releases, std::vector<int>{inDialog.slider->GetValue()});
  ASSERT_NE(inFrame.slider->GetValue(), 50);
  EXPECT_TRUE(inFrame.releases.empty());
  dialog->Destroy();
  plain->Destroy();
  Flush();
}

// Open URL is in the File menu with its key, and the keyboard page lists it.
TEST_F(ChildWindows, OpenUrlHasAMenuItemAKeyAndAPlaceOnTheKeyboardPage) {
  EXPECT_TRUE(Enabled(kCmdOpenUrl));
  bool listed = false;
  for (const ShortcutCategory& category : ShortcutCategories(frame_->MainMenu()))
    for (const ShortcutCommand& command : category.commands)
      if (command.command == kCmdOpenUrl) listed = category.name == "File" && command.text == "Open URL...";
  EXPECT_TRUE(listed);

  struct Hook final : wxModalDialogHook {
    std::vector<wxString> titles;
    int Enter(wxDialog* dialog) override {
      titles.push_back(dialog->GetTitle());
      return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
  } hook;
  hook.Register();
  testsupport::PressKeyOver(*frame_->GetNotebook(), 'L', wxMOD_CONTROL);
  for (int i = 0; i < 10 && hook.titles.empty(); ++i) Flush();
  hook.Unregister();
  EXPECT_EQ(hook.titles, std::vector<wxString>{"Open Url"});
  EXPECT_EQ(Pages(), 0u);
}

}  // namespace
}  // namespace lumavist::mainframe
