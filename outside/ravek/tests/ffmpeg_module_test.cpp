// FFmpeg on first use: the engine starts, streams a camera and records SER files without
// FFmpeg's libraries in the process; the first AVI recording loads them. This program
// links no FFmpeg of its own, so the process's maps tell what the engine loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine_fixture.h"
#include "media/media_module.h"
#include "sim/sim_uvc.h"

namespace ravek::testing {
namespace {

namespace fs = std::filesystem;

// Which of FFmpeg's libraries (or the module holding them) the process has mapped.
std::string FfmpegMapped() {
  // A mapped library takes several lines of this list, one for each segment, so a name already in
  // the result is skipped and appears once. An empty result means none of the five names is
  // mapped.
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line))
    for (const char* name : {"libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so", "libravek_ffmpeg.so"})
      if (line.find(name) != std::string::npos && found.find(name) == std::string::npos) found += std::string(name) + " ";
  return found;
}

std::string Head(const fs::path& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  // gcount() is what was really read, so a short file gives a shorter string and a file that can't
  // be opened gives an empty one.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

class FfmpegOnFirstUse : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id keeps test programs running at the same time in separate directories; a
    // leftover with the same id is cleared first.
    dir_ = fs::temp_directory_path() / ("ravek_module_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    fs::remove_all(dir_);
    EngineTest::TearDown();
  }
  void OpenCamera() {
    sim::SimUvcConfig config;
    config.sizes = {{160, 120}};
    config.fps = 30;
    const std::string id = sim::Attach(std::move(config));
    RavekDeviceEntry* list = ravek_enum_device();
    // The list ends at the entry whose id is null. Ids are widened byte by byte, which matches as
    // long as they are plain ASCII.
    for (RavekDeviceEntry* e = list; e->id; ++e)
      if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) capture_ = ravek_device(frame_, view_, -1, e);
    // The chosen entry points into this list, so the list is released only after ravek_device has
    // used it.
    ravek_free_dsvi(list);
    ASSERT_NE(nullptr, capture_);
    ASSERT_GE(ravek_start(capture_, 4, 4, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return ravek_fsource(capture_) != 0; }));
  }
  // Records `frames` pictures into `path`; the recording's result.
  HRESULT Record(const fs::path& path, std::int32_t frames) {
    const std::string s = path.string();
    const std::u16string p(s.begin(), s.end());
    // Without this a second recording would find the end message of the first and return its
    // result at once.
    viewMessages_.clear();
    // A refused start is returned as it is. Otherwise the result is the lParam of the first state
    // message, or E_FAIL if none comes within 60 seconds.
    const HRESULT started = ravek_capture_astro(capture_, p.c_str(), 0, frames);
    if (FAILED(started)) return started;
    if (!PumpUntil([&] { return !ViewMessages(kMsgCaptureState).empty(); }, std::chrono::seconds(60))) return E_FAIL;
    return static_cast<HRESULT>(ViewMessages(kMsgCaptureState)[0].lParam);
  }

  fs::path dir_;
  RavekCapture* capture_ = nullptr;
};

// The order is part of the test: the checks for an empty list hold only while nothing in this
// process has loaded FFmpeg, so the SER recording must come before the AVI.
TEST_F(FfmpegOnFirstUse, CameraAndSerNeedNoFfmpegAndTheFirstAviLoadsIt) {
  EXPECT_EQ("", FfmpegMapped()) << "at the engine's start";
  OpenCamera();
  const fs::path ser = dir_ / "first.ser";
  ASSERT_EQ(S_OK, Record(ser, 5));
  EXPECT_EQ("LUCAM-RECORDER", Head(ser, 14));
  // A 178-byte header, five pictures of 160 × 120 × 3 = 57600 bytes and a trailer of one 8-byte
  // time stamp per picture: 288218 bytes.
  EXPECT_EQ(178u + 5u * 160u * 120u * 3u + 5u * 8u, fs::file_size(ser));
  EXPECT_EQ("", FfmpegMapped()) << "after streaming and a SER recording";
  EXPECT_FALSE(media::FfmpegLoaded());
  EXPECT_STREQ("", ravek_media_error());

  const fs::path avi = dir_ / "first.avi";
  ASSERT_EQ(S_OK, Record(avi, 5));
  // A RIFF file opens with its tag, a 4-byte size and the form type, so the type is at bytes 8 to
  // 11.
  const std::string head = Head(avi, 12);
  ASSERT_EQ(12u, head.size());
  EXPECT_EQ("RIFF", head.substr(0, 4));
  EXPECT_EQ("AVI ", head.substr(8, 4));
  EXPECT_TRUE(media::FfmpegLoaded());
  const std::string mapped = FfmpegMapped();
  EXPECT_NE(std::string::npos, mapped.find("libravek_ffmpeg.so")) << mapped;
  EXPECT_NE(std::string::npos, mapped.find("libavformat.so")) << mapped;
  EXPECT_STREQ("", ravek_media_error());
}

// Only the loader's message is fed in, so nothing has to be missing on the machine. A missing
// FFmpeg library is answered with a package to install, the program's own module with a reinstall.
TEST(FfmpegModuleLoad, FailureTextsNameTheMissingLibraryAndTheRemedy) {
  struct Case {
    const char* why;
    std::vector<const char*> says;
  } cases[] = {
      {"libavformat.so.59: cannot open shared object file: No such file or directory",
       {"need FFmpeg", "libavformat.so.59: cannot open", "apt install libavformat59"}},
      {"libswscale.so.6: cannot open shared object file: No such file or directory",
       {"need FFmpeg", "libswscale.so.6", "apt install"}},
      {"libravek_ffmpeg.so: cannot open shared object file: No such file or directory",
       {"libravek_ffmpeg.so is missing beside the program", "reinstall the program"}},
  };
  for (const Case& c : cases) {
    const std::string text = media::DescribeLoadFailure(c.why);
    for (const char* part : c.says) EXPECT_NE(std::string::npos, text.find(part)) << text;
  }
}

}  // namespace
}  // namespace ravek::testing
