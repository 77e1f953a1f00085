// Every writer of a file the user names or keeps, in one table: a write that fails part way
// (the file size limit reached, as on a full disk) leaves the older file of that name whole,
// and no temporary file beside it.
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camerapane/preset_files.h"
#include "capture/target_list.h"
#include "database/db_sql.h"
#include "processing/profile_export.h"
#include "processing/profile_sampling.h"
#include "quessel/quessel.h"
#include "saving/fits_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes larger than `bytes` fail with EFBIG (the signal ignored) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_ = SIG_DFL;
  bool ok_ = false;
};

// A writer of one kind of file: `write(path, large)` writes a small file (large false) or
// one past the limit (large true); true when it says it succeeded.
struct Writer {
  const char* kind;
  const char* name;
  std::function<bool(const fs::path&, bool large)> write;
};

void PrintTo(const Writer& w, std::ostream* out) { *out << w.kind; }

constexpr rlim_t kLimit = 4096;

image::PackedDib Picture(std::int32_t width, std::int32_t height) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(h);
  // Noise: no writer compresses it below the limit.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < dib.size() - sizeof h; ++i) {
    state = state * 1664525u + 1013904223u;
    dib.Pixels()[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return dib;
}

std::vector<Writer> Writers() {
  return {
      {"picture", "picture.png",
       [](const fs::path& p, bool large) {
         const image::PackedDib picture = Picture(large ? 200 : 8, large ? 150 : 6);
         QuesselOptions options{};
         options.formatId = kQuesselPng;
         return Quessel_Save(p.c_str(), picture.data(), &options) != 0;
       }},
      {"FITS picture", "picture.fits",
       [](const fs::path& p, bool large) {
         return saving::WriteFitsImage(p, Picture(large ? 200 : 8, large ? 150 : 6), {}, {}, 0, 0, false) == 0;
       }},
      {"camera preset", "camera.pgt",
       [](const fs::path& p, bool large) {
         std::vector<vondra::PresetItem> items(large ? 40 : 1);
         for (std::size_t i = 0; i < items.size(); ++i) {
           items[i].fill(0);
           items[i][0] = static_cast<std::uint8_t>('a' + i % 26);
         }
         return camerapane::WritePresetFile(p, u"Camera", items) == 0;
       }},
      {"camera property presets", "camera.hpst",
       [](const fs::path& p, bool large) {
         std::vector<camerapane::PropertyPreset> list(large ? 40 : 1);
         for (std::size_t i = 0; i < list.size(); ++i) list[i].name = "preset " + std::to_string(i);
         return camerapane::WritePropertyPresetFile(p, list) == 0;
       }},
      {"line profile text", "profile.txt",
       [](const fs::path& p, bool large) {
         std::vector<processing::ProfileSample> samples(large ? 2000 : 3, processing::ProfileSample{100, 150, 200});
         return processing::WriteProfileText(p, samples, 255, processing::ProfileColumns{});
       }},
      {"target list", "targets.tgt",
       [](const fs::path& p, bool large) {
         capture::TargetNames names(large ? 400 : 1, u"M 31 Andromeda");
         return capture::WriteTargetListFile(p, names) == 0;
       }},
      {"database password", "db.pwd",
       [](const fs::path& p, bool large) {
         // The password file is small whatever it holds: the limit is set below it instead.
         std::string error;
         return database::StoreDbPassword(p, large ? "a longer password" : "short", error);
       }},
  };
}

class UserFileWriters : public testing::TestWithParam<Writer> {
 protected:
  testsupport::TempDir dir_{"user-file-writers"};
};

TEST_P(UserFileWriters, AFailedWriteLeavesTheOlderFileWhole) {
  const Writer& w = GetParam();
  const fs::path target = dir_.path() / w.name;
  ASSERT_TRUE(w.write(target, false)) << w.kind;
  const std::vector<std::uint8_t> before = Bytes(target);
  ASSERT_FALSE(before.empty()) << w.kind;
  {
    // The password file is shorter than any useful limit: one byte fails its write.
    FileSizeLimit limit(std::string_view(w.name) == "db.pwd" ? 1 : kLimit);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(w.write(target, true)) << w.kind << ": a failed write is not reported as done";
  }
  EXPECT_EQ(Bytes(target), before) << w.kind << ": the older file is gone or changed";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1u) << w.kind << ": a temporary file was left behind";
  // Without the limit the new content replaces the old.
  ASSERT_TRUE(w.write(target, true)) << w.kind;
  EXPECT_NE(Bytes(target), before) << w.kind;
}

// A FITS write that runs out of room says so in plain words.
TEST(FitsWriter, AFullDiskIsSaidToBeFull) {
  testsupport::TempDir dir{"fits-full"};
  int status = 0;
  {
    FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    status = saving::WriteFitsImage(dir.path() / "full.fits", Picture(200, 150), {}, {}, 0, 0, false);
  }
  EXPECT_EQ(status, saving::kFitsDiskFull);
  EXPECT_EQ(saving::FitsStatusText(status), "The disk is full: the file cannot be written.");
  EXPECT_FALSE(fs::exists(dir.path() / "full.fits"));
}

INSTANTIATE_TEST_SUITE_P(Every, UserFileWriters, testing::ValuesIn(Writers()),
                         [](const testing::TestParamInfo<Writer>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.kind)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace lumavist
