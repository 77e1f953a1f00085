// The objects clipboard of the toolkit, within one program and between two running
// programs: the second is this test program started again as a peer.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/clipbrd.h>
#include <wx/evtloop.h>

#include "measure/clipboard/object_clipboard.h"
#include "measure/measurement_blob.h"
#include "measure/point.h"
#include "testsupport/clipboard_lock.h"
#include "testsupport/wx_session.h"

namespace {

using namespace lumavist::measure;

class NullView : public ViewHandle {
 public:
  void Invalidate(bool) override {}
};

struct Session {
  Session() {
    RegisterPointKind(session);
    set = std::make_unique<MeasurementSet>(session, &view, nullptr);
  }
  // Three points, the last two grouped as "pair".
  void Fill() {
    CLayer* layer = set->AddLayer(nullptr);
    for (int i = 0; i < 3; ++i) layer->AddObject(std::make_unique<Point>(IPoint{10 + i, 20 + 2 * i}, 3 + i));
    auto g = std::make_unique<ObjectGroup>();
    g->members = {layer->Objects()[1].get(), layer->Objects()[2].get()};
    g->name = u"pair";
    layer->AddGroup(std::move(g));
  }
  std::vector<Mobj*> All() const {
    std::vector<Mobj*> all;
    for (const auto& o : set->CurrentLayer()->Objects()) all.push_back(o.get());
    return all;
  }
  // What a paste brought: positions and sizes of the points, and the group names.
  std::string Describe() const {
    std::string out;
    const CLayer* layer = set->CurrentLayer();
    if (!layer) return "no layer";
    for (const auto& o : layer->Objects()) {
      const auto* p = dynamic_cast<const Point*>(o.get());
      if (!p) return "not a point";
      out += std::to_string(p->Position().x) + "," + std::to_string(p->Position().y) + "/" + std::to_string(p->size) + " ";
    }
    for (const auto& g : layer->Groups()) out += "group " + std::to_string(g->members.size()) + " ";
    return out;
  }
  MeasureSession session;
  NullView view;
  std::unique_ptr<MeasurementSet> set;
};

constexpr char kExpected[] = "10,20/3 11,22/4 12,24/5 group 2 ";

// Runs the toolkit's events until the peer's answer (a line starting with "PEER ") comes,
// or the limit passes; the test framework's own lines are passed over.
std::string PumpUntilLine(std::FILE* f, std::chrono::seconds limit) {
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto end = std::chrono::steady_clock::now() + limit;
  pollfd pfd{fileno(f), POLLIN, 0};
  while (std::chrono::steady_clock::now() < end) {
    while (loop.Pending()) loop.Dispatch();
    if (poll(&pfd, 1, 10) > 0) {
      char line[512] = {};
      if (!std::fgets(line, sizeof line, f)) return "(peer ended)";
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (s.rfind("PEER ", 0) == 0) return s.substr(5);
    }
  }
  return "(no answer)";
}

std::FILE* StartPeer(const char* mode, const std::filesystem::path& done) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = "LUMAVIST_CLIPBOARD_PEER=" + std::string(mode) + " LUMAVIST_CLIPBOARD_DONE='" +
                          done.string() + "' '" + exe + "' --gtest_filter=ObjectClipboardPeer.Run 2>/dev/null";
  return popen(cmd.c_str(), "r");
}

class ObjectClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::HoldClipboardForThisProcess();  // the peer program it starts takes no lock
    ASSERT_TRUE(testsupport::StartWx("object_clipboard_test"));
  }
  static void TearDownTestSuite() {
    if (wxTheClipboard) wxTheClipboard->Clear();
    testsupport::StopWx();
  }
  std::filesystem::path Done() const {
    return std::filesystem::temp_directory_path() / ("clipboard_done_" + std::to_string(::getpid()));
  }
};

TEST_F(ObjectClipboardTest, CopyAndPasteWithinTheProgram) {
  Session from;
  from.Fill();
  ToolkitObjectClipboard clipboard;
  ASSERT_TRUE(clipboard.CopyObjects(from.All()));
  EXPECT_TRUE(ToolkitObjectClipboard::CanPaste());
  const auto block = ToolkitObjectClipboard::ReadBlock();
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, BuildClipboardBlock(from.All()));
  Session to;
  ASSERT_TRUE(ToolkitObjectClipboard::Paste(*to.set));
  EXPECT_EQ(to.Describe(), kExpected);
  EXPECT_FALSE(clipboard.CopyObjects({}));
}

TEST_F(ObjectClipboardTest, OtherProgramPastesWhatThisOneCopied) {
  Session from;
  from.Fill();
  ToolkitObjectClipboard clipboard;
  ASSERT_TRUE(clipboard.CopyObjects(from.All()));
  const auto done = Done();
  std::filesystem::remove(done);
  std::FILE* peer = StartPeer("paste", done);
  ASSERT_NE(peer, nullptr);
  // This program must keep answering the clipboard while the peer reads it.
  EXPECT_EQ(PumpUntilLine(peer, std::chrono::seconds(120)), std::string("pasted ") + kExpected);
  { std::FILE* f = std::fopen(done.c_str(), "w"); if (f) std::fclose(f); }
  pclose(peer);
  std::filesystem::remove(done);
}

TEST_F(ObjectClipboardTest, ThisProgramPastesWhatTheOtherCopied) {
  // This program lets go of the clipboard first, so that only the peer can answer.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  const auto done = Done();
  std::filesystem::remove(done);
  std::FILE* peer = StartPeer("copy", done);
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(PumpUntilLine(peer, std::chrono::seconds(120)), "copied");
  Session to;
  EXPECT_TRUE(ToolkitObjectClipboard::Paste(*to.set));
  EXPECT_EQ(to.Describe(), kExpected);
  { std::FILE* f = std::fopen(done.c_str(), "w"); if (f) std::fclose(f); }
  pclose(peer);
  std::filesystem::remove(done);
}

// The peer: copies and then serves the clipboard until told to stop, or pastes and says
// what came. Skipped unless started by the tests above.
TEST(ObjectClipboardPeer, Run) {
  const char* mode = std::getenv("LUMAVIST_CLIPBOARD_PEER");
  const char* done = std::getenv("LUMAVIST_CLIPBOARD_DONE");
  if (!mode || !done) GTEST_SKIP() << "started only as a peer";
  ASSERT_TRUE(testsupport::StartWx("object_clipboard_peer"));
  {
    Session s;
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    if (std::string(mode) == "copy") {
      s.Fill();
      ToolkitObjectClipboard clipboard;
      const bool copied = clipboard.CopyObjects(s.All());
      // The claim on the clipboard reaches the display server before the other side asks.
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (std::chrono::steady_clock::now() < settle) {
        while (loop.Pending()) loop.Dispatch();
        ::usleep(5000);
      }
      std::printf("PEER %s\n", copied ? "copied" : "copy failed");
    } else {
      const bool ok = ToolkitObjectClipboard::Paste(*s.set);
      std::printf("PEER %s %s\n", ok ? "pasted" : "nothing pasted", s.Describe().c_str());
    }
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < end) {
      while (loop.Pending()) loop.Dispatch();
      ::usleep(5000);
    }
  }
  testsupport::StopWx();
}

}  // namespace
