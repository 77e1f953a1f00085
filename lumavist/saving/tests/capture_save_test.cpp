// Captures handed over for background writing: each is named at once by the automatic
// naming settings (folder, prefix, running number or time stamp, the extension its format
// and depth call for) and written by the save workers in the form its format needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "image/quessel_files.h"
#include "saving/capture_save.h"
#include "testsupport/temp_dir.h"

namespace lumavist::saving {
namespace {

using image::BitmapInfoHeader;
using image::PackedDib;

// Points HKEY_CURRENT_USER at a fresh folder for the test's lifetime.
class ScopedStore {
 public:
  explicit ScopedStore(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("VONDRA_HKCU_DIR")) saved_ = old;
    setenv("VONDRA_HKCU_DIR", dir.c_str(), 1);
  }
  ~ScopedStore() {
    if (saved_) setenv("VONDRA_HKCU_DIR", saved_->c_str(), 1);
    else unsetenv("VONDRA_HKCU_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

// 3 x 2 colour picture whose channels differ, top row first: red x*40, green y*90, blue 200.
PackedDib Colour(std::uint16_t bits) {
  BitmapInfoHeader h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = bits;
  PackedDib p = image::NewPackedDib(h);
  for (int y = 0; y < 2; ++y) {
    std::uint8_t* row = p.Pixels() + static_cast<std::size_t>(1 - y) * p.Stride();
    for (int x = 0; x < 3; ++x) {
      const std::uint16_t bgr[3] = {200, static_cast<std::uint16_t>(y * 90), static_cast<std::uint16_t>(x * 40)};
      for (int k = 0; k < 3; ++k) {
        if (bits == 24) row[3 * x + k] = static_cast<std::uint8_t>(bgr[k]);
        else {
          const std::uint16_t v = static_cast<std::uint16_t>(bgr[k] << 8);
          std::memcpy(row + 6 * x + 2 * k, &v, 2);
        }
      }
    }
  }
  return p;
}

// A raw picture block: header, then 2 x 2 16-bit samples (12 significant bits).
PackedDib Raw() {
  PackedDib p = PackedDib::Allocate(image::kInfoHeaderSize + 8);
  BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 12;
  h.biCompression = 0x42474752;  // RGGB
  p.SetHeader(h);
  const std::uint16_t samples[4] = {0x0ABC, 0x0123, 0x0FFF, 0x0001};
  std::memcpy(p.data() + image::kInfoHeaderSize, samples, 8);
  return p;
}

std::string Head(const std::filesystem::path& p, std::size_t n) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

class CaptureSave : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_.WriteString("Auto", "Path", wxString::FromUTF8(out_.path().string()));
    profile_.WriteString("Autoastro", "Path", wxString::FromUTF8(out_.path().string()));
    settings_.naming.prefix = "cap";
    settings_.naming.fileNameFormat = 6;  // running number
    settings_.imageExtension = "png";
    settings_.rawExtension = "raw";
    settings_.autoastro.subdir = 0;
  }
  settings::NamingEnvironment Naming(bool astronomy) {
    settings::NamingEnvironment env;
    env.astronomy = astronomy;
    env.settings = &settings_;
    env.profile = &profile_;
    env.formats = &formats_;
    env.applicationName = "Lumavist";
    env.documentsFolder = out_.path();
    return env;
  }
  std::shared_ptr<SaveJobContext> Context(bool astronomy) {
    auto c = std::make_shared<SaveJobContext>();
    c->astronomy = astronomy;
    c->timestampFile = true;
    c->reportFailure = [this](const std::filesystem::path& p) {
      std::lock_guard lock(mutex_);
      failures_.push_back(p);
    };
    return c;
  }
  // Waits until the file holds at least `bytes` bytes (the job wrote it); a generous limit.
  bool Written(const std::filesystem::path& p, std::uintmax_t bytes = 1) {
    for (int i = 0; i < 4000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(p, ec) >= bytes && !ec) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  testsupport::TempDir store_{"capsave-store"};
  ScopedStore useStore_{store_.path()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
  testsupport::TempDir out_{"capsave"};
  settings::ShellSettings settings_;
  image::QuesselFormats formats_;
  std::mutex mutex_;
  std::vector<std::filesystem::path> failures_;
};

TEST_F(CaptureSave, NamesFollowTheFormatDepthAndNumber) {
  settings::AutoSaveNamer namer(Naming(false));
  struct Case {
    CaptureFormat format;
    std::uint32_t sequence;
    const char* extension;
    const char* name;
  };
  settings_.imageExtension = "jpg";
  const Case table[] = {
      {CaptureFormat::Rgb24, 0, "jpg", "cap0001.jpg"},   // the running counter
      {CaptureFormat::Rgb24, 17, "jpg", "cap0017.jpg"},  // the producer's sequence number
      {CaptureFormat::Rgb48, 0, "jpg", "cap0002.tif"},   // deep colour: TIFF
      {CaptureFormat::Raw, 0, "jpg", "cap0003.raw"},     // the RAW extension
  };
  for (const Case& c : table) {
    CaptureToSave capture;
    capture.picture = c.format == CaptureFormat::Raw ? Raw() : Colour(c.format == CaptureFormat::Rgb48 ? 48 : 24);
    capture.format = c.format;
    capture.sequence = c.sequence;
    const std::optional<SaveJobData> job = MakeCaptureSaveJob(namer, std::move(capture));
    ASSERT_TRUE(job) << c.name;
    EXPECT_EQ(job->path, out_.path() / c.name);
    EXPECT_TRUE(job->picture) << c.name;
    const wxString ext = wxString::FromUTF8(job->path.extension().string()).Mid(1);
    if (ext == "raw") EXPECT_EQ(job->options.formatId, 66u);
    else EXPECT_EQ(job->options.formatId, formats_.FormatForPath("x." + ext)) << c.name;
  }
  // No picture, no job.
  EXPECT_FALSE(MakeCaptureSaveJob(namer, CaptureToSave{}));
}

TEST_F(CaptureSave, QueuedCapturesAreWrittenByTheWorkers) {
  capture::SaveQueue queue;
  CaptureSaver saver(Naming(false), Context(false), queue, 4);
  CaptureToSave colour;
  colour.picture = Colour(24);
  colour.metadata.timeStamp = 1000;
  colour.metadata.sequence = 1;
  ASSERT_TRUE(saver.Queue(std::move(colour)));
  CaptureToSave raw;
  raw.picture = Raw();
  raw.format = CaptureFormat::Raw;
  raw.metadata.timeStamp = 2000;
  raw.metadata.sequence = 2;
  ASSERT_TRUE(saver.Queue(std::move(raw)));
  const auto png = out_.path() / "cap0001.png";
  const auto rawFile = out_.path() / "cap0002.raw";
  ASSERT_TRUE(Written(png, 8));
  ASSERT_TRUE(Written(rawFile, 8));
  ASSERT_TRUE(Written(out_.path() / "timestamp.txt", 2 * std::strlen("1000\t1\tcap0001.png\n") + 0));
  queue.Stop();

  // The PNG holds the picture: read back by the library, pixel for pixel.
  QuesselOptions options{};
  const PackedDib back = image::OpenImageWithQuessel(png, options);
  ASSERT_TRUE(back);
  const PackedDib original = Colour(24);
  ASSERT_EQ(back.Header().biWidth, 3);
  ASSERT_EQ(back.Header().biHeight, 2);
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(0, std::memcmp(back.Pixels() + y * back.Stride(), original.Pixels() + y * original.Stride(), 9)) << y;
  // The RAW file with the default layout: no header, 12-bit samples stretched to 16 bits,
  // little-endian.
  const std::string bytes = Head(rawFile, 64);
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(bytes, std::string("\xC0\xAB\x30\x12\xF0\xFF\x10\x00", 8));
  const std::string stamps = Head(out_.path() / "timestamp.txt", 200);
  EXPECT_NE(stamps.find("1000\t1\tcap0001.png\n"), std::string::npos) << stamps;
  EXPECT_NE(stamps.find("2000\t2\tcap0002.raw\n"), std::string::npos) << stamps;
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CaptureSave, AstronomyRawCapturesBecomeFitsFiles) {
  capture::SaveQueue queue;
  CaptureSaver saver(Naming(true), Context(true), queue, 4);
  CaptureToSave raw;
  raw.picture = Raw();
  raw.format = CaptureFormat::Raw;
  ASSERT_TRUE(saver.Queue(std::move(raw)));
  const auto fit = out_.path() / "cap0001.fit";
  ASSERT_TRUE(Written(fit, 2880));
  queue.Stop();
  EXPECT_EQ(Head(fit, 9), "SIMPLE  =");
  EXPECT_NE(Head(fit, 2880).find("BAYERPAT= '"), std::string::npos);
  EXPECT_TRUE(failures_.empty());
}

TEST_F(CaptureSave, SameTimeStampNamesStayApartAndAStoppedQueueTakesNothing) {
  settings_.naming.fileNameFormat = 1;  // seconds: captures within one second share the stamp
  capture::SaveQueue queue;
  queue.Stop();  // no worker writes: only the names are handed out
  CaptureSaver saver(Naming(false), Context(false), queue, 4);
  settings::AutoSaveNamer namer(Naming(false));
  std::vector<std::filesystem::path> names;
  for (int i = 0; i < 3; ++i) {
    CaptureToSave c;
    c.picture = Colour(24);
    const auto job = MakeCaptureSaveJob(namer, std::move(c));
    ASSERT_TRUE(job);
    names.push_back(job->path);
  }
  // Within one second the names differ by their "(n)"; across a second they may not share one.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  CaptureToSave late;
  late.picture = Colour(24);
  EXPECT_FALSE(saver.Queue(std::move(late)));
}

}  // namespace
}  // namespace lumavist::saving
