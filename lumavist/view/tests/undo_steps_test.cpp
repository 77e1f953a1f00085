// Steps on an image view and its undo history (run under Xvfb): each command applied,
// undone and redone gives the very bytes a copy of the picture changed by the same kernel
// has, read back through the program's save to a file; several steps in a row undo to the
// start; the newest entry shares the view's picture instead of holding a copy; a step for
// whose picture no memory is left is refused with a message, the picture and the history
// as they were. The allocator is replaced by one that can refuse picture-sized blocks.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <wx/aui/tabmdi.h>

#include "context/app_context.h"
#include "image/packed_dib.h"
#include "processing/filter_kernels.h"
#include "processing/filter_settings.h"
#include "processing/filter_sheet_model.h"
#include "processing/image_commands.h"
#include "processing/image_kernels.h"
#include "saving/save_image_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "testsupport/wx_pump.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"

namespace {

// Blocks of at least this many bytes are refused while set (0: none).
std::atomic<std::size_t> g_refuseFrom{0};

bool Refused(std::size_t size) {
  const std::size_t from = g_refuseFrom.load(std::memory_order_relaxed);
  if (from == 0 || size < from) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

#ifndef SUITE_TESTS_UNDER_SANITIZER
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) { return Refused(size) ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t n, std::size_t size) { return Refused(n * size) ? nullptr : __libc_calloc(n, size); }
void* realloc(void* p, std::size_t size) { return Refused(size) ? nullptr : __libc_realloc(p, size); }
void* memalign(std::size_t alignment, std::size_t size) {
  return Refused(size) ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Refused(size) ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (Refused(size)) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif

namespace lumavist::view {
namespace {

namespace proc = processing;
using image::PackedDib;
using Bytes = std::vector<std::uint8_t>;

// A 24-bit picture of several of the pool's huge-page copy pieces and filter bands, whose
// channels and rows all differ.
PackedDib Scene() {
  image::BitmapInfoHeader h;
  h.biWidth = 1203;
  h.biHeight = 1001;
  h.biBitCount = 24;
  h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;
  PackedDib p = image::NewPackedDib(h);
  for (int y = 0; y < h.biHeight; ++y) {
    std::uint8_t* row = p.Pixels() + static_cast<std::size_t>(y) * p.Stride();
    for (int x = 0; x < h.biWidth; ++x) {
      row[3 * x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 251);
      row[3 * x + 1] = static_cast<std::uint8_t>((x * x + y) % 241);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y * y * 5) % 239);
    }
  }
  return p;
}

Bytes BlockBytes(const PackedDib& p) { return {p.data(), p.data() + p.size()}; }

// A command as the user runs it on the view, and the same kernel on a copy, done the way a
// step always was: in place on a picture of its own.
struct Step {
  const char* name;
  std::function<bool(ImageViewWindow&)> run;
  std::function<bool(PackedDib&)> kernel;
  bool onEightBits = false;  // meant for the 8-bit picture the steps before it make
};

class UndoSteps : public testsupport::StrictWxSuite {
 protected:

  void SetUp() override {
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "steps", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
    // The filter sheet opens on its enhance page with Gauss 3 x 3.
    const std::string key = proc::ProcessingKey(context_.names.company, context_.names.application);
    proc::FilterSettingsStore(key).Write(proc::kShareData, "CurrentPage", proc::kEnhancePageIndex);
    proc::FilterSettingsStore(key).Write(proc::kEnhancePage, "FilterType", 2);
  }
  void TearDown() override {
    for (wxWindow* frame : frames_) frame->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  static void Pump() { testsupport::Pump({.rounds = 20}); }
  ImageViewWindow* Open(PackedDib picture) {
    ImageViewWindow* view = OpenImageWindow(parent_, context_, std::move(picture), "scene.bmp");
    if (view) {
      frames_.push_back(view->GetParent()->GetParent());
      context_.undo.ShowUndoHistory(view);
      Pump();
    }
    return view;
  }
  // The picture as the program's save writes it.
  Bytes Saved(const PackedDib& picture) {
    const std::filesystem::path file = dir_.path() / ("saved" + std::to_string(saves_++) + ".bmp");
    saving::SaveImageEnvironment environment;
    if (saving::SaveImageFile(file, picture, nullptr, false, environment) == 0) {
      ADD_FAILURE() << "nothing written to " << file;
      return {};
    }
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  Bytes SavedView(ImageViewWindow* view) { return Saved(view->ImageForSave()); }
  const undo::UndoHistory& History(ImageViewWindow* view) { return *context_.undo.FindUndoList(view); }

  static std::vector<Step> Steps() {
    const auto image = [](std::int32_t id) {
      return [id](ImageViewWindow& v) { return v.RunImageCommand(id); };
    };
    const auto direct = [](std::int32_t id) { return proc::DirectKernel(id, "SOFTWARE\\none\\none\\pddll"); };
    const auto sheet = [](ImageViewWindow& v) {
      return v.RunFilterCommand([](proc::FilterSheetModel& model) { return model.ApplyPage(proc::kEnhancePageIndex); });
    };
    const auto gauss = [](PackedDib& p) { return proc::DibConvolve(p, *proc::BuiltInKernel(u"gauss 3x3"), 1, 10) == 1; };
    return {
        {"invert", image(proc::kCmdInvert), direct(proc::kCmdInvert)},
        {"filter sheet gauss", sheet, gauss},
        {"flip vertical", image(proc::kCmdFlipVertical), direct(proc::kCmdFlipVertical)},
        {"rotate 90", image(proc::kCmdRotate90), direct(proc::kCmdRotate90)},
        {"extract green",
         [](ImageViewWindow& v) { return v.RunChannelCommand(proc::kCmdExtractColor, proc::Channel::Green); },
         [](PackedDib& p) { return proc::DibExtractColor(p, proc::Channel::Green); }},
        {"filter sheet gauss on 8 bits", sheet, gauss, true},
    };
  }

  testsupport::TempDir dir_{"undo-steps"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", (dir_.path() / "registry").string()};
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  std::vector<wxWindow*> frames_;
  int saves_ = 0;
};

// Each command alone on the opened picture: applied, undone, redone, the file the save
// writes is byte for byte the one of the picture changed the old way, or the opened one; the
// new entry holds the view's very picture, the opening entry the opened one.
TEST_F(UndoSteps, EachCommandUndoesAndRedoesToTheSameBytes) {
  const PackedDib opened = Scene();
  const Bytes openedFile = Saved(opened);
  for (const Step& step : Steps()) {
    if (step.onEightBits) continue;  // alone it is the row before it
    SCOPED_TRACE(step.name);
    PackedDib expected = PackedDib::CopyOf(opened.data(), opened.size());
    ASSERT_TRUE(step.kernel(expected));
    const Bytes expectedFile = Saved(expected);
    ASSERT_NE(expectedFile, openedFile);

    ImageViewWindow* view = Open(PackedDib::CopyOf(opened.data(), opened.size()));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(step.run(*view));
    Pump();  // painted, histogram and watchers fed: none of them writes the shared picture
    const undo::UndoHistory& history = History(view);
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_TRUE(history.entries()[1].snapshot.SharesWith(view->Image())) << "the step's entry holds a copy";
    EXPECT_FALSE(history.entries()[0].snapshot.SharesWith(view->Image()));
    EXPECT_EQ(BlockBytes(history.entries()[0].snapshot), BlockBytes(opened));
    EXPECT_EQ(SavedView(view), expectedFile);
    EXPECT_EQ(BlockBytes(view->Image()), BlockBytes(expected));

    // Undo and redo show the entries' own blocks, no copies.
    context_.undo.UndoStep();
    Pump();
    EXPECT_EQ(SavedView(view), openedFile);
    EXPECT_EQ(BlockBytes(view->Image()), BlockBytes(opened));
    EXPECT_TRUE(history.entries()[0].snapshot.SharesWith(view->Image()));
    context_.undo.RedoStep();
    Pump();
    EXPECT_EQ(SavedView(view), expectedFile);
    EXPECT_EQ(BlockBytes(view->Image()), BlockBytes(expected));
    EXPECT_TRUE(history.entries()[1].snapshot.SharesWith(view->Image()));
    EXPECT_EQ(history.currentIndex(), 1);
  }
}

// The commands one after another on one picture: every state back byte for byte while
// undoing to the start, and again while redoing to the end; a new step after undoing to the
// middle leaves the earlier states as they were.
TEST_F(UndoSteps, StepsInARowUndoToTheStartAndRedoToTheEnd) {
  PackedDib expected = Scene();
  ImageViewWindow* view = Open(PackedDib::CopyOf(expected.data(), expected.size()));
  ASSERT_NE(view, nullptr);
  std::vector<Bytes> files{Saved(expected)};
  for (const Step& step : Steps()) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.kernel(expected));
    ASSERT_TRUE(step.run(*view));
    Pump();
    files.push_back(Saved(expected));
    ASSERT_EQ(SavedView(view), files.back());
  }
  const undo::UndoHistory& history = History(view);
  ASSERT_EQ(history.entries().size(), files.size());
  // One picture per state: no two entries hold the same block, the newest is the view's.
  for (std::size_t i = 1; i < history.entries().size(); ++i)
    EXPECT_FALSE(history.entries()[i].snapshot.SharesWith(history.entries()[i - 1].snapshot)) << i;
  EXPECT_TRUE(history.entries().back().snapshot.SharesWith(view->Image()));

  for (std::size_t at = files.size() - 1; at-- > 0;) {
    context_.undo.UndoStep();
    Pump();
    ASSERT_EQ(history.currentIndex(), static_cast<std::int32_t>(at));
    EXPECT_EQ(SavedView(view), files[at]) << "undone to " << at;
  }
  EXPECT_FALSE(context_.undo.CanUndo());
  for (std::size_t at = 1; at < files.size(); ++at) {
    context_.undo.RedoStep();
    Pump();
    EXPECT_EQ(SavedView(view), files[at]) << "redone to " << at;
  }
  // Back to the second state and another step from there: the states before it stay.
  ASSERT_EQ(context_.undo.SelectUndoEntry(2), undo::ApplyResult::Applied);
  ASSERT_TRUE(view->RunImageCommand(proc::kCmdInvert));
  Pump();
  ASSERT_EQ(history.entries().size(), 4u);
  for (std::int32_t at : {2, 1, 0}) {
    ASSERT_EQ(context_.undo.SelectUndoEntry(at), undo::ApplyResult::Applied);
    Pump();
    EXPECT_EQ(SavedView(view), files[static_cast<std::size_t>(at)]) << at;
  }
}

// No memory for a step's picture: the command and the filter sheet refuse with the memory
// message, the picture and the history stay as they were, and undo still goes back.
TEST_F(UndoSteps, AStepWithoutMemoryForItsPictureIsRefusedAndNothingIsLost) {
#ifdef SUITE_TESTS_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
  const PackedDib opened = Scene();
  ImageViewWindow* view = Open(PackedDib::CopyOf(opened.data(), opened.size()));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->RunImageCommand(proc::kCmdInvert));
  Pump();
  const Bytes inverted = SavedView(view);
  const undo::UndoHistory& history = History(view);
  ASSERT_EQ(history.entries().size(), 2u);

  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  for (const Step& step : Steps()) {
    if (step.onEightBits) continue;
    SCOPED_TRACE(step.name);
    boxes.clear();
    g_refuseFrom = opened.size() / 2;
    const bool done = step.run(*view);
    g_refuseFrom = 0;
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ui::UiText("ids_memory"));
    Pump();
    EXPECT_EQ(SavedView(view), inverted);
    EXPECT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.currentIndex(), 1);
  }
  context_.undo.UndoStep();
  Pump();
  EXPECT_EQ(BlockBytes(view->Image()), BlockBytes(opened));
  context_.undo.RedoStep();
  Pump();
  EXPECT_EQ(SavedView(view), inverted);
}

}  // namespace
}  // namespace lumavist::view
