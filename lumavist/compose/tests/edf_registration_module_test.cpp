// Focus stacking's registration through its fit's module: the bytes of registered fusions
// pinned, and a registered job without the module.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "compose/edf_engine.h"
#include "compose/edf_registration.h"
#include "edf_series.h"
#include "testsupport/wait.h"

namespace lumavist::compose {
namespace {

using edf::Method;
using edf::Registration;

constexpr std::chrono::seconds kModuleJobLimit{90};

// What a job ended with: its code, its first argument, and the output's bytes.
struct JobEnd {
  std::int32_t code = 1;
  std::uintptr_t first = 0;
  std::vector<std::uint8_t> output;
};

JobEnd RunJob(EdfEngine& engine, const std::vector<cv::Mat>& frames, std::int32_t mode, const edf::Params& params) {
  std::vector<std::vector<std::uint8_t>> dibs;
  JobEnd ended;
  EdfImagesJob job = edf_test::ImagesJob(frames, dibs, ended.output, mode, params);
  std::mutex mutex;
  bool done = false;
  job.callback = [&](void* first, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
    if (code < 0 || (code == edf_code::kDone && first != nullptr)) {
      std::lock_guard lock(mutex);
      ended.code = code;
      ended.first = reinterpret_cast<std::uintptr_t>(first);
      done = true;
    }
    return nullptr;
  };
  EXPECT_TRUE(engine.PostImages(std::move(job)));
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return done;
      },
      kModuleJobLimit));
  return ended;
}

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A drifting series: shifted, magnified and turned frames (the last one still).
edf_test::Series DriftingSeries() {
  std::vector<cv::Matx23d> moves;
  const double turns[] = {0.6, -0.4, 0.3, 0.0};
  const double scales[] = {1.012, 0.991, 1.006, 1.0};
  const cv::Point2d shifts[] = {{3.4, -2.1}, {-4.2, 1.3}, {1.7, 2.6}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    const cv::Matx23d r = cv::getRotationMatrix2D(cv::Point2f(191.5f, 71.5f), turns[k], scales[k]);
    moves.emplace_back(r(0, 0), r(0, 1), r(0, 2) + shifts[k].x, r(1, 0), r(1, 1), r(1, 2) + shifts[k].y);
  }
  return edf_test::MakeSeries(4, 144, 1.5, moves);
}

// The fused bytes of registered jobs as they were when the fit was linked into the program.
TEST(EdfRegistrationModule, RegisteredFusionsKeepTheirBytes) {
  const edf_test::Series s = DriftingSeries();
  struct Case {
    const char* name;
    std::int32_t mode;
    edf::Params params;
    std::uint64_t bytes;
  } const cases[] = {
      {"select, shift and magnification", edf::ModeWord(Method::Select, Registration::ShiftScale),
       edf::kPyramidDefaults, 0x5603c414c4f022deull},
      {"weighted, with rotation", edf::ModeWord(Method::Weighted, Registration::ShiftScaleRotation),
       edf::kPyramidDefaults, 0x434ad74b97c05da7ull},
      {"depth map, with rotation", edf::ModeWord(Method::DepthMap, Registration::ShiftScaleRotation),
       edf::kDepthMapDefaults, 0xe51f579ff0253fcbull},
      {"matched focus measure", edf::ModeWord(Method::Matched, Registration::None), {1, 0, 0, 0, 0, 0}, 0x515783caa0819436ull},
  };
  EdfEngine engine;
  engine.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobEnd e = RunJob(engine, s.frames, c.mode, c.params);
    ASSERT_EQ(e.code, edf_code::kDone);
    EXPECT_EQ(Fnv1a(e.output), c.bytes);
  }
}

// The libraries mapped into this process.
std::string Mapped() {
  std::ifstream maps("/proc/self/maps");
  return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

// The program links no OpenCV video library: the fit comes from the module, which the build
// puts where the program and its tests find it, and loads it only when a registration runs.
TEST(EdfRegistrationModule, TheFitComesFromTheModuleBuiltBesideTheProgram) {
  ASSERT_TRUE(edf::TheEccModule().Available()) << edf::TheEccModule().Error();
  EXPECT_EQ(edf::TheEccModule().Error(), "");
  const std::string maps = Mapped();
  EXPECT_NE(maps.find("/bin/liblumavist_ecc.so"), std::string::npos);
  EXPECT_NE(maps.find("libopencv_video"), std::string::npos);
}

// Without the module, a job that needs it (registration, or the matched focus measure, which
// matches every frame) ends at once with a sentence naming the module; the others still fuse.
TEST(EdfRegistrationModule, WithoutTheModuleRegisteredJobsEndWithItsName) {
  const edf_test::Series s = edf_test::MakeSeries(3, 64, 1.5);
  const edf::EccModule missing("lumavist_no_such_fit.dll");
  EXPECT_FALSE(missing.Available());
  EdfEngine engine(missing);
  engine.Start();
  struct Case {
    std::int32_t mode;
    bool needsModule;
  } const cases[] = {
      {edf::ModeWord(Method::Select, Registration::ShiftScale), true},
      {edf::ModeWord(Method::DepthMap, Registration::ShiftScaleRotation), true},
      {edf::ModeWord(Method::Matched, Registration::None), true},
      {edf::ModeWord(Method::Weighted, Registration::None), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const edf::Params params = edf::MethodOf(c.mode) == Method::DepthMap ? edf::kDepthMapDefaults : edf::kPyramidDefaults;
    const JobEnd e = RunJob(engine, s.frames, c.mode, params);
    if (!c.needsModule) {
      EXPECT_EQ(e.code, edf_code::kDone);
      continue;
    }
    // Only this ending carries a text as its first argument.
    ASSERT_EQ(e.code, edf_code::kNotBuilt);
    ASSERT_NE(e.first, 0u);
    const std::string said = reinterpret_cast<const char*>(e.first);
    EXPECT_NE(said.find("liblumavist_no_such_fit.so"), std::string::npos) << said;
    EXPECT_EQ(said, missing.Error());
  }
  // The files job says the same before it opens a file.
  std::mutex mutex;
  std::int32_t final = 1;
  int opened = 0;
  EdfFilesJob job;
  job.paths = {"a.tif", "b.tif"};
  job.mode = edf::ModeWord(Method::Select, Registration::ShiftScale);
  job.open = [&](const std::filesystem::path&) -> std::optional<EdfOpenedFile> {
    std::lock_guard lock(mutex);
    ++opened;
    return std::nullopt;
  };
  job.callback = [&](void*, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
    std::lock_guard lock(mutex);
    if (code < 0) final = code;
    return nullptr;
  };
  ASSERT_TRUE(engine.PostFiles(std::move(job)));
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return final != 1;
      },
      kModuleJobLimit));
  std::lock_guard lock(mutex);
  EXPECT_EQ(final, edf_code::kNotBuilt);
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace lumavist::compose
