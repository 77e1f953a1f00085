// Flat-field, dark-field and fixed-pattern corrections: status, calibration from frames
// through the frame drivers, the arithmetic of finishing and applying, the correction
// files and the flat-field file from caller images.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernels/bayer.h"
#include "pipeline/correction_file.h"
#include "pipeline/corrections.h"
#include "pipeline/defects.h"
#include "pipeline/frame_drivers.h"
#include "platform/utf16.h"
#include "sim/sensor_scene.h"
#include "test_support.h"
#include "testsupport/file_size_limit.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace corrections_test {
namespace {

using test::FakeServices;
namespace fs = std::filesystem;

// Tally of hook calls per correction. Make's lambdas hold a reference to it, so each test declares
// it before the pipeline, and it is then destroyed after the pipeline that may still call into it.
struct HookCounts {
  int ffc = 0, dfc = 0, fpnc = 0;
};

// Builds a pipeline through the shared test helper and installs counting hooks. A refused model or
// format comes back as a null pointer with no hooks set, so a caller that is unsure of the format
// has to test the result. T must fit the format: the tests use 8-bit samples with formats 0, 8 and
// 24, and 16-bit samples with format 2.
template <class T>
PipelinePtr<T> Make(FakeServices& services, const PipelineModel& model, std::uint8_t format, std::int32_t w,
                    std::int32_t h, std::uint8_t phase, HookCounts& hooks, std::uint32_t output = kOutputRgb24,
                    bool bgr = false) {
  auto p = test::MakePipeline<T>(services, model, {format, output, w, h, bgr, phase, false});
  if (p) {
    p->hooks.onFfc = [&hooks] { ++hooks.ffc; };
    p->hooks.onDfc = [&hooks] { ++hooks.dfc; };
    p->hooks.onFpnc = [&hooks] { ++hooks.fpnc; };
  }
  return p;
}

// A scene frame of the simulated sensor in the pipeline's sample type.
template <class T>
std::vector<T> SceneOf(const sim::SensorScene& scene, std::int32_t w, std::int32_t h) {
  // The width is widened to size_t before the multiplication, so the product is not formed in
  // 32-bit signed arithmetic.
  std::vector<T> f(std::size_t(w) * h);
  // Full scale of the sample: 255 for bytes, 4095 for the 12-bit samples that travel in 16-bit
  // words.
  const std::uint32_t top = sizeof(T) == 1 ? 255 : 4095;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) f[std::size_t(y) * w + x] = static_cast<T>(sim::SceneSample(scene, x, y, w, h, top));
  }
  return f;
}

// Raw stages only (no output image): the frame is left corrected in place.
template <class T>
void RunRaw(Pipeline<T>& p, std::vector<T>& frame, bool mono, const PipelineFrameInfo* info = nullptr) {
  // The drivers for 16-bit samples take one more output pointer than those for bytes. The branch
  // has to be chosen at compile time, because the call with the wrong number of arguments would
  // not compile for the other type. The false before info is the still-frame argument; a true
  // there keeps the frame out of calibration.
  if constexpr (sizeof(T) == 1) {
    if (mono) {
      PL_ProcessMono(p, frame.data(), nullptr, nullptr, 1, false, info);
    } else {
      PL_ProcessBayer(p, frame.data(), nullptr, nullptr, 1, false, info);
    }
  } else {
    if (mono) {
      PL_ProcessMono(p, frame.data(), nullptr, nullptr, nullptr, 1, false, info);
    } else {
      PL_ProcessBayer(p, frame.data(), nullptr, nullptr, nullptr, 1, false, info);
    }
  }
}

// Largest spread (max - min) of the samples of one colour class of a frame.
template <class T>
int ClassSpread(const std::vector<T>& f, std::int32_t w, std::int32_t h, std::uint8_t phase, bool mono) {
  // The start values lie outside the range of any 8-bit or 16-bit sample, so the first sample of a
  // class sets both ends. A class without samples keeps hi at -1 and is skipped below; with mono
  // set that holds for classes 1 and 2.
  int lo[3] = {1 << 20, 1 << 20, 1 << 20}, hi[3] = {-1, -1, -1};
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const int c = mono ? 0 : BayerColourAt(phase, x, y);
      const int v = f[std::size_t(y) * w + x];
      lo[c] = std::min(lo[c], v);
      hi[c] = std::max(hi[c], v);
    }
  }
  int spread = 0;
  for (int c = 0; c < 3; ++c) {
    if (hi[c] >= 0) spread = std::max(spread, hi[c] - lo[c]);
  }
  return spread;
}

std::u16string U16(const fs::path& path) { return platform::Utf8ToUtf16(path.string()); }

// A directory of its own for each test object, removed with its contents at the end of the scope.
// The process id keeps parallel test programs apart and the object's address keeps live objects of
// one program apart. The division operator only joins names and creates nothing, which is how
// tests get a path inside a folder that does not exist.
class TempFiles {
 public:
  TempFiles() {
    dir_ = fs::temp_directory_path() / ("vondra-corr-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  ~TempFiles() {
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw while a failed test is unwinding.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// A file that cannot be opened reads as an empty vector, so a missing export shows up in the size
// or content comparison of the caller.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Leaving the function closes the stream, so an import called right afterwards finds the bytes
// written out. An empty vector still creates the file, with length zero.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ------------------------------------------------------------------ status

TEST(CorrectionStatus, ValuesAndTheirResults) {
  FakeServices services;
  services.flags = kTraceDebugClass;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  ASSERT_TRUE(p);
  struct Case {
    std::uint32_t value;
    HRESULT result;
  };
  // The pipeline has no data yet, so turning on (1) is refused and deleting (all ones) answers
  // S_FALSE. 0xFF0000nn sets the number of frames to average: 0 and 0x100 are refused, 5 under the
  // prefix 0xFE is refused, and 0xFF is the largest value accepted. The delete stands before the
  // target because a delete can also drop the target.
  for (const Case c : {Case{1, E_UNEXPECTED}, Case{0xFFFFFFFFu, S_FALSE}, Case{0xFF000000u, E_INVALIDARG},
                       Case{0xFF000100u, E_INVALIDARG}, Case{0xFE000005u, E_INVALIDARG}, Case{2, E_INVALIDARG},
                       Case{0xFF0000FFu, S_OK}, Case{0, S_OK}}) {
    EXPECT_EQ(PL_SetFfcStatus(*p, c.value), c.result) << std::hex << c.value;
    EXPECT_EQ(PL_SetDfcStatus(*p, c.value), c.result) << std::hex << c.value;
    EXPECT_EQ(PL_SetFpncStatus(*p, c.value), c.result) << std::hex << c.value;
  }
  // The last case, 0, only turns the correction off; the target of 255 set just before it is still
  // there.
  EXPECT_EQ(p->ffcTarget, 255);
  EXPECT_EQ(hooks.ffc + hooks.dfc + hooks.fpnc, 0) << "a delete without data calls no hook";
  EXPECT_TRUE(services.Logged("PL_SetFfcStatus: 0xff0000ff"));
}

// Deleting with data calls the hook once, outside the lock: a hook that reads the
// status word does not deadlock.
TEST(CorrectionStatus, DeleteWithDataCallsTheHookWhichMayReadTheStatus) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  // Starts at a value that neither expectation accepts, so a match proves that the hook ran and
  // read the status itself.
  std::uint32_t seen = 0xDEAD;
  p->hooks.onFfc = [&] {
    ++hooks.ffc;
    seen = PL_FfcStatusWord(*p);
  };
  // No target has been set, so the single frame below completes the calibration.
  ASSERT_EQ(PL_FfcOnce(*p), S_OK);
  std::vector<std::uint8_t> frame(32, 50);
  RunRaw(*p, frame, false);
  ASSERT_EQ(hooks.ffc, 1);
  EXPECT_EQ(seen, 2u) << "finished: data present, off";
  // The same value that is refused on a fresh pipeline is accepted here, because the calibration
  // has left data. The status word then goes from 2, data present but off, to 1, on.
  EXPECT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
  EXPECT_EQ(PL_FfcStatusWord(*p), 1u);
  EXPECT_EQ(PL_SetFfcStatus(*p, 0xFFFFFFFFu), S_OK);
  EXPECT_EQ(hooks.ffc, 2);
  // The hook already reads 0, so the data and the on state are cleared before the hook is called.
  // Calling it earlier would show the old status to the listener.
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(PL_FfcStatusWord(*p), 0u);
}

// ------------------------------------------------------------------ calibration

TEST(CorrectionCalibration, StatusWordCountsFramesToTheTarget) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  ASSERT_EQ(PL_SetDfcStatus(*p, 0xFF000003u), S_OK);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  // While a calibration runs, the word holds the target from bit 16, the frames collected so far
  // from bit 8 and the data state in the low byte. Here it goes from 0x030000 to 0x030100 after
  // one frame, and after the third frame only the data state 2 remains.
  EXPECT_EQ(PL_DfcStatusWord(*p), (3u << 16) | 0u);
  EXPECT_TRUE(PL_CalibrationRunning(*p));
  std::vector<std::uint8_t> frame(32, 7);
  // Each run gets a fresh copy, because the stages work in place and every calibration frame
  // should be the same input.
  auto f = frame;
  RunRaw(*p, f, false);
  EXPECT_EQ(PL_DfcStatusWord(*p), (3u << 16) | (1u << 8));
  f = frame;
  RunRaw(*p, f, false);
  f = frame;
  RunRaw(*p, f, false);
  EXPECT_EQ(PL_DfcStatusWord(*p), 2u);
  EXPECT_EQ(hooks.dfc, 3) << "one hook call per accumulated frame";
  EXPECT_FALSE(PL_CalibrationRunning(*p));
  // The target survives; a second calibration with data present shows d = 2 while running.
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  f = frame;
  RunRaw(*p, f, false);
  EXPECT_EQ(PL_DfcStatusWord(*p), (3u << 16) | (1u << 8) | 2u);
}

// Both calibrations are armed together and finish on the same frame. With every sample at 100 the
// class mean is 100 as well, so each gain is 100 x 4096 / 100 = 4096, which is 1.0 in 1/4096
// steps, and each offset is 100 - 100 = 0.
TEST(CorrectionCalibration, NoTargetAveragesOneFrameAndUniformFramesGiveUnitGainsAndZeroOffsets) {
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep);
    FakeServices services;
    HookCounts hooks;
    // The argument carries only the sample type; its value is not used. One lambda body thus
    // covers both depths, and the caller picks the type that fits the format.
    auto run = [&](auto sample) {
      using T = decltype(sample);
      auto p = Make<T>(services, test::ColourModel(), deep ? 2 : 0, 8, 4, 1, hooks);
      ASSERT_EQ(PL_FfcOnce(*p), S_OK);
      ASSERT_EQ(PL_FpncOnce(*p), S_OK);
      std::vector<T> frame(32, 100);
      RunRaw(*p, frame, false);
      EXPECT_FALSE(PL_CalibrationRunning(*p));
      for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(p->ffcGain[i], 4096u);
        EXPECT_EQ(p->fpncOffset[i], 0);
      }
    };
    if (deep) {
      run(std::uint16_t{});
    } else {
      run(std::uint8_t{});
    }
  }
}

// A class whose samples sum to zero has no mean to scale to, so the calibration ends without
// replacing the table. The status still says 2, because the data of the first calibration remain
// valid, and the gains of all classes are expected as they were.
TEST(CorrectionCalibration, ABlackColourClassLeavesTheOldGains) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  ASSERT_EQ(PL_FfcOnce(*p), S_OK);
  std::vector<std::uint8_t> frame(32, 80);
  RunRaw(*p, frame, false);
  ASSERT_EQ(PL_FfcStatusWord(*p), 2u);
  const std::vector<std::uint32_t> before(p->ffcGain.begin(), p->ffcGain.begin() + 32);
  // RGGB: red at even columns of even rows; a frame with no red signal at all.
  std::vector<std::uint8_t> noRed(32, 90);
  for (int y = 0; y < 4; y += 2) {
    for (int x = 0; x < 8; x += 2) noRed[y * 8 + x] = 0;
  }
  ASSERT_EQ(PL_FfcOnce(*p), S_OK);
  RunRaw(*p, noRed, false);
  EXPECT_EQ(PL_FfcStatusWord(*p), 2u);
  EXPECT_EQ(std::vector<std::uint32_t>(p->ffcGain.begin(), p->ffcGain.begin() + 32), before);
}

// With the flag-only setting, a frame counts only if its info carries the dark-field flag. Three
// plain frames leave the word at 0x020000, target 2 and none collected; two flagged frames then
// complete the calibration.
TEST(CorrectionCalibration, FlaggedFramesOnlyIgnoresUnflaggedFrames) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  p->dfcFlaggedFramesOnly = 1;
  ASSERT_EQ(PL_SetDfcStatus(*p, 0xFF000002u), S_OK);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  PipelineFrameInfo plain{}, flagged{};
  flagged.flags = kFrameFlagDarkFieldUsable;
  std::vector<std::uint8_t> frame(32, 5);
  for (int i = 0; i < 3; ++i) {
    auto f = frame;
    RunRaw(*p, f, false, &plain);
  }
  EXPECT_EQ(PL_DfcStatusWord(*p), 2u << 16);
  for (int i = 0; i < 2; ++i) {
    auto f = frame;
    RunRaw(*p, f, false, &flagged);
  }
  EXPECT_EQ(PL_DfcStatusWord(*p), 2u);
}

// A delete drops both the data and the target but does not itself have to stop a running
// calibration; the next frame finds the target at 0 and ends it. The status is therefore checked
// only after one more frame. First data are made on purpose, so that the 0 at the end shows that
// they are gone too.
TEST(CorrectionCalibration, DeleteDuringCalibrationEndsItWithoutData) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  std::vector<std::uint8_t> frame(32, 5);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  RunRaw(*p, frame, false);  // data from a first calibration
  ASSERT_EQ(PL_SetDfcStatus(*p, 0xFF000004u), S_OK);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  RunRaw(*p, frame, false);
  ASSERT_EQ(PL_SetDfcStatus(*p, 0xFFFFFFFFu), S_OK);
  RunRaw(*p, frame, false);  // the calibration meets a target of 0
  EXPECT_EQ(PL_DfcStatusWord(*p), 0u);
  EXPECT_FALSE(PL_CalibrationRunning(*p));
}

// Without a target one collected frame would finish the calibration and call the hook. That it is
// still running with no hook call shows that the still frame was passed over.
TEST(CorrectionCalibration, StillFramesAreNeitherCollectedNorCorrected) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 8, 4, 1, hooks);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  std::vector<std::uint8_t> frame(32, 5);
  PL_ProcessBayer(*p, frame.data(), nullptr, nullptr, 1, true, nullptr);
  EXPECT_TRUE(PL_CalibrationRunning(*p));
  EXPECT_EQ(hooks.dfc, 0);
}

// ------------------------------------------------------------------ the simulated sensor

// The simulated sensor's field (vignetting, dark signal with its pattern) is flat in
// every colour class after a flat-field calibration, on every Bayer order and for grey
// frames, at 8 and 12 bits: each sample becomes (v x trunc(S x 4096 / (N x n x v))) >> 12,
// within one unit of its class mean.
TEST(CorrectionScene, FlatFieldMakesTheVignettedFieldFlat) {
  sim::SensorScene scene;
  scene.light = 180;
  scene.vignetting = 0.4;
  constexpr std::int32_t w = 40, h = 30;
  for (const bool deep : {false, true}) {
    // Phases 0 to 3 are the Bayer orders. 4 is used only in this loop to mean a grey sensor, and
    // is replaced by 1 before it reaches the pipeline.
    for (std::uint8_t phase = 0; phase <= 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "deep " << deep << " phase " << int(phase));
      const bool mono = phase == 4;
      FakeServices services;
      HookCounts hooks;
      auto check = [&](auto sample) {
        using T = decltype(sample);
        sim::SensorScene s = scene;
        // The 12-bit run needs light and dark levels that fill its larger range; the values for
        // bytes would leave the field near the bottom of the scale.
        if (sizeof(T) == 2) s.light = 3000, s.dark = 100;
        auto p = Make<T>(services, mono ? test::MonoModel() : test::ColourModel(), deep ? 2 : 0, w, h,
                         mono ? 1 : phase, hooks, mono ? kOutputGrey8 : kOutputRgb24);
        ASSERT_TRUE(p);
        const std::vector<T> field = SceneOf<T>(s, w, h);
        // Guards the test itself: if the scene were already flat, the check after the correction
        // would pass without proving anything.
        EXPECT_GT(ClassSpread(field, w, h, phase, mono), sizeof(T) == 1 ? 40 : 700) << "vignetted before";
        // Two identical frames double both the sum S and the frame count N, so the gains equal
        // those of a single frame while the accumulation over frames is exercised.
        ASSERT_EQ(PL_SetFfcStatus(*p, 0xFF000002u), S_OK);
        ASSERT_EQ(PL_FfcOnce(*p), S_OK);
        for (int i = 0; i < 2; ++i) {
          auto f = field;
          RunRaw(*p, f, mono);
          EXPECT_EQ(f, field) << "calibration frames pass unchanged while the correction is off";
        }
        ASSERT_EQ(hooks.ffc, 2);
        ASSERT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
        auto f = field;
        RunRaw(*p, f, mono);
        EXPECT_LE(ClassSpread(f, w, h, phase, mono), 1);
        // Each pixel times its gain in 1/4096 steps, clipped at full scale: one pixel of each kind.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w / 2, h / 2}, std::pair{w - 1, h - 1}}) {
          const std::size_t i = std::size_t(y) * w + x;
          const std::uint32_t v = field[i];
          // Example: a pixel of 90 in a class with mean 100 gets the gain trunc(100 x 4096 / 90) =
          // 4551, and 90 x 4551 = 409590, shifted by 12, gives 99. Truncating the gain costs less
          // than v / 4096 of a unit, which is below one for samples up to 4095. That is why the
          // spread above may reach 1 but no more.
          EXPECT_EQ(f[i], std::min<std::uint32_t>((v * p->ffcGain[i]) >> 12, sizeof(T) == 1 ? 255 : 4095));
        }
      };
      if (deep) {
        check(std::uint16_t{});
      } else {
        check(std::uint8_t{});
      }
    }
  }
}

// Dark frames (lens covered) give the dark signal; subtracting it leaves the light alone,
// the planted hot pixels are listed and, with defect correction on, replaced by the mean
// of their four same-colour neighbours.
TEST(CorrectionScene, DarkFieldSubtractsTheDarkSignalAndFindsThePlantedHotPixels) {
  // The two hot pixels lie on different row and column parities, away from the frame edge and from
  // each other, so each has four intact neighbours two steps away.
  sim::SensorScene dark;
  dark.light = 0;
  dark.hotPixels = {{10, 10}, {21, 14}};
  dark.hotSignal = 240;  // hot whatever its colour's weight
  constexpr std::int32_t w = 40, h = 30;
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(int(phase));
    FakeServices services;
    HookCounts hooks;
    auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, w, h, phase, hooks);
    const std::vector<std::uint8_t> darkFrame = SceneOf<std::uint8_t>(dark, w, h);
    ASSERT_EQ(PL_SetDfcStatus(*p, 0xFF000003u), S_OK);
    ASSERT_EQ(PL_DfcOnce(*p), S_OK);
    for (int i = 0; i < 3; ++i) {
      auto f = darkFrame;
      RunRaw(*p, f, false);
    }
    ASSERT_EQ(PL_DfcStatusWord(*p), 2u);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> want = {{10, 10}, {21, 14}};
    // Comparing whole vectors fixes the order as well: entries are (x, y) pairs, the one in the
    // upper row first.
    EXPECT_EQ(p->hotPixels, want);
    // The mean of three identical frames is the frame itself, so the dark table has to match
    // without any rounding tolerance.
    for (std::int32_t i = 0; i < w * h; ++i) EXPECT_EQ(p->dfcDark[i], darkFrame[i]);

    ASSERT_EQ(PL_SetDfcStatus(*p, 1), S_OK);
    // Copying the dark scene keeps its dark signal and hot pixels, so the lit and dark frames
    // differ only by the light and their difference can be demanded exactly.
    sim::SensorScene lit = dark;
    lit.light = 150;
    const std::vector<std::uint8_t> litFrame = SceneOf<std::uint8_t>(lit, w, h);
    auto f = litFrame;
    RunRaw(*p, f, false);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        if ((x == 10 && y == 10) || (x == 21 && y == 14)) {
          // Steps of two stay on the same Bayer colour. The neighbours are read from the corrected
          // frame, so the replacement is the mean of values that have already had their dark
          // signal subtracted. The shift truncates: 100 + 101 + 101 + 101 = 403 gives 100.
          const auto at = [&](int xx, int yy) { return unsigned(f[std::size_t(yy) * w + xx]); };
          EXPECT_EQ(f[i], (at(x - 2, y) + at(x + 2, y) + at(x, y - 2) + at(x, y + 2)) >> 2);
        } else {
          EXPECT_EQ(f[i], litFrame[i] - darkFrame[i]) << x << "," << y;
        }
      }
    }
    // A second calibration replaces the list instead of adding to it; a delete clears it.
    ASSERT_EQ(PL_DfcOnce(*p), S_OK);
    // The target of 3 is still set, so the second calibration again needs three frames. Had it
    // appended to the list, there would be four entries instead of two.
    for (int i = 0; i < 3; ++i) {
      auto d = darkFrame;
      RunRaw(*p, d, false);
    }
    EXPECT_EQ(p->hotPixels, want);
    ASSERT_EQ(PL_SetDfcStatus(*p, 0xFFFFFFFFu), S_OK);
    EXPECT_TRUE(p->hotPixels.empty());
  }
}

// Fixed-pattern offsets on a uniformly lit field with a pixel pattern: each pixel's
// deviation from its class mean, subtracted in later frames, never below 0.
TEST(CorrectionScene, FixedPatternRemovesThePixelPattern) {
  // Without vignetting the light is even over the frame, so what is left of a pixel's deviation
  // from its class mean is the pattern that the offsets are meant to remove.
  sim::SensorScene scene;
  scene.vignetting = 0;
  scene.light = 100;
  scene.darkPattern = 5;
  constexpr std::int32_t w = 20, h = 10;
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, w, h, 1, hooks);
  std::vector<std::uint8_t> field = SceneOf<std::uint8_t>(scene, w, h);
  // The pixel is green, in a class of 100 samples, so its extra 10 raises the class mean by only
  // 0.1 and nearly all of it ends up in its own offset.
  field[3 * w + 4] += 10;  // a bright pixel
  ASSERT_EQ(PL_FpncOnce(*p), S_OK);
  auto f = field;
  RunRaw(*p, f, false);
  ASSERT_EQ(PL_SetFpncStatus(*p, 1), S_OK);
  f = field;
  RunRaw(*p, f, false);
  // v - trunc(v - mean): within one unit either side of the class mean.
  EXPECT_LE(ClassSpread(f, w, h, 1, false), 2);
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i], std::clamp(int(field[i]) - p->fpncOffset[i], 0, 255));
  }
  // A black frame: pixels with positive offsets stay at 0, the others are lifted.
  std::vector<std::uint8_t> black(std::size_t(w) * h, 0);
  RunRaw(*p, black, false);
  // Offsets are signed: an offset of -3 lifts a black sample to 3, while an offset of 10 would
  // give -10 and is held at 0. Unsigned arithmetic would wrap here.
  for (std::size_t i = 0; i < black.size(); ++i) EXPECT_EQ(black[i], std::max(0, -p->fpncOffset[i]));
  EXPECT_EQ(black[3 * w + 4], 0);
  EXPECT_GE(p->fpncOffset[3 * w + 4], 9) << "10 above its neighbours, less the share in the class mean";
}

// RGB frames: three planes R, G, B, each channel with its own class, in either byte order.
TEST(CorrectionScene, RgbFramesAreCorrectedPerChannel) {
  constexpr std::int32_t w = 12, h = 6;
  for (const bool bgr : {false, true}) {
    SCOPED_TRACE(bgr);
    FakeServices services;
    HookCounts hooks;
    auto p = Make<std::uint8_t>(services, test::ColourModel(), 8, w, h, 1, hooks, kOutputRgb24, bgr);
    ASSERT_TRUE(p);
    // Rows are addressed through the pitch, which may be larger than width x channels, and never
    // through the width alone.
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, p->channels);
    std::vector<std::uint8_t> image(pitch * h, 0);
    // Channels differ; every channel falls off to the right.
    auto fill = [&](std::vector<std::uint8_t>& img) {
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
          std::uint8_t* px = img.data() + pitch * y + std::size_t(x) * p->channels;
          // The falls are chosen so that no channel reaches 0 or wraps at the last column: with x
          // = 11 the three values are 112, 76 and 38.
          px[0] = static_cast<std::uint8_t>(200 - 8 * x);
          px[1] = static_cast<std::uint8_t>(120 - 4 * x);
          px[2] = static_cast<std::uint8_t>(60 - 2 * x);
        }
      }
    };
    fill(image);
    ASSERT_EQ(PL_FfcOnce(*p), S_OK);
    PL_ProcessRgb(*p, image.data(), nullptr, 1, nullptr, nullptr);
    ASSERT_EQ(PL_FfcStatusWord(*p), 2u);
    // The R plane is made from the channel that holds red.
    const int redChannel = bgr ? 2 : 0;
    // All rows are equal, so the class mean is the value at the mean column, 5.5: 156 for the
    // channel starting at 200 and 49 for the one starting at 60. The first gain is then trunc(156
    // x 4096 / 200) = 3194, or trunc(49 x 4096 / 60) = 3345 in the other byte order.
    const double redMean = redChannel == 0 ? (200 - 8 * 5.5) : (60 - 2 * 5.5);
    EXPECT_EQ(p->ffcGainRgb[0][0], static_cast<std::uint32_t>(redMean * 4096 / (redChannel == 0 ? 200 : 60)));
    ASSERT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
    // Applied to the raw conversion before the colour stages: check through the stage itself.
    fill(image);
    PL_FfcApply(*p, image.data(), w, h);
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (std::int32_t x = 0; x < w; ++x) {
        const int v = image[pitch * 2 + std::size_t(x) * p->channels + c];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      EXPECT_LE(hi - lo, 1) << "channel " << c;
    }
  }
}

// The flat-field and dark-field stages give the same frame with the vector kernels as with
// the plain rule, also for a frame that does not start on the vector alignment.
TEST(CorrectionApply, VectorKernelsAgreeWithTheRuleOnAlignedAndMisalignedFrames) {
  constexpr std::int32_t w = 64, h = 8;
  for (const std::size_t shift : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(shift);
    FakeServices services;
    HookCounts hooks;
    auto p = Make<std::uint16_t>(services, test::ColourModel(), 2, w, h, 1, hooks);
    std::vector<std::uint16_t> cal(w * h);
    // The samples run from 300 to 1199 and are never 0, so every pixel gets a gain, and the gains
    // differ from one vector lane to the next.
    for (std::size_t i = 0; i < cal.size(); ++i) cal[i] = static_cast<std::uint16_t>(300 + (i * 53) % 900);
    ASSERT_EQ(PL_FfcOnce(*p), S_OK);
    // Both calibrations are armed before the one frame, so the gains and the dark table come from
    // the same samples.
    ASSERT_EQ(PL_DfcOnce(*p), S_OK);
    auto f = cal;
    RunRaw(*p, f, false);
    ASSERT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
    ASSERT_EQ(PL_SetDfcStatus(*p, 1), S_OK);
    // The spare elements leave room for the shifted start; a shift of 1 moves the frame by one
    // 16-bit sample, off the alignment of the vector registers.
    std::vector<std::uint16_t> storage(w * h + 8);
    // The frame is filled anew on each run, since both stages overwrite it. The gain comes first
    // and the dark value second; the expected values below follow that order, and swapping the two
    // calls would change the result.
    auto run = [&](bool simd) {
      p->useSimd = simd ? 1 : 0;
      std::uint16_t* frame = storage.data() + shift;
      for (std::int32_t i = 0; i < w * h; ++i) frame[i] = static_cast<std::uint16_t>((i * 97) % 4096);
      PL_FfcApply(*p, frame, w, h);
      PL_DfcApply(*p, frame, w, h);
      return std::vector<std::uint16_t>(frame, frame + w * h);
    };
    const auto plain = run(false);
    EXPECT_EQ(run(true), plain);
    for (std::int32_t i = 0; i < w * h; i += 37) {
      // The product is formed first, then shifted, then limited to 4095, before the dark value is
      // subtracted. The largest gain is below 4 x 4096, so its product with a 12-bit sample stays
      // well inside 32 bits.
      const std::uint32_t v = std::min<std::uint32_t>(((i * 97) % 4096) * p->ffcGain[i] >> 12, 4095);
      const std::uint32_t d = p->dfcDark[i];
      EXPECT_EQ(plain[i], v > d ? v - d : 0) << i;
    }
  }
}

// ------------------------------------------------------------------ files

TEST(CorrectionFile, HeaderBytesAreTheTagSizeAndDepth) {
  CorrectionHeader header;
  header.tag = kDarkFieldTag;
  header.width = 0x01020304;
  header.height = 640;
  header.bitDepth = 12;
  const auto bytes = EncodeCorrectionHeader(header);
  // The layout is 16 tag bytes, width and height as 32-bit values with the low byte first, then
  // one byte of depth, 25 in all. The width 0x01020304 becomes 04 03 02 01, which would expose a
  // swapped byte order, and 640 = 0x280 becomes 80 02 00 00.
  const std::vector<std::uint8_t> want = {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E, 0x9D,
                                          0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F, 0x04, 0x03,
                                          0x02, 0x01, 0x80, 0x02, 0x00, 0x00, 0x0C};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), want);
  EXPECT_EQ(kFlatFieldTag[0], 0x16);
  EXPECT_EQ(kFlatFieldTag[15], 0x17);
  EXPECT_EQ(kFixedPatternTag[0], 0x70);
  EXPECT_EQ(kFixedPatternTag[15], 0x91);
  const CorrectionHeader back = DecodeCorrectionHeader(bytes);
  EXPECT_EQ(back.width, header.width);
  EXPECT_EQ(back.height, header.height);
  EXPECT_EQ(back.bitDepth, 12);
  EXPECT_EQ(back.tag, kDarkFieldTag);
}

// Every kind, 8 and 16 bits, one and three planes: a calibration's data exported, then
// imported by another pipeline, are the same data; the file is 25 + planes x w x h x size.
TEST(CorrectionFile, RoundTripPerKindDepthAndPlanes) {
  TempFiles dir;
  constexpr std::int32_t w = 10, h = 6;
  struct Case {
    std::uint8_t format;
    bool deep;
    std::size_t planes;
  };
  for (const Case c : {Case{0, false, 1}, Case{2, true, 1}, Case{8, false, 3}}) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " kind " << kind);
      FakeServices services;
      HookCounts hooks;
      auto roundTrip = [&](auto sample) {
        using T = decltype(sample);
        auto a = Make<T>(services, test::ColourModel(), c.format, w, h, 1, hooks);
        auto b = Make<T>(services, test::ColourModel(), c.format, w, h, 1, hooks);
        ASSERT_TRUE(a && b);
        const std::size_t pitch = c.planes == 3 ? OutputRowPitch<std::uint8_t>(w, a->channels) : w;
        std::vector<T> frame(pitch * h * (c.planes == 3 ? 1 : 1));
        // Values from 20 to 109: no sample is 0, so no colour class is black and the flat-field
        // calibration yields gains.
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<T>(20 + (i * 37) % 90);
        using Once = HRESULT (*)(Pipeline<T>&);
        using File = HRESULT (*)(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);
        // The three tables share one index, which is also cast to CorrectionKind for the tag check
        // below, so their order has to follow that enumeration.
        const Once once[3] = {PL_FfcOnce<T>, PL_DfcOnce<T>, PL_FpncOnce<T>};
        const File exporter[3] = {PL_FfcExport<T>, PL_DfcExport<T>, PL_FpncExport<T>};
        const File importer[3] = {PL_FfcImport<T>, PL_DfcImport<T>, PL_FpncImport<T>};
        ASSERT_EQ(once[kind](*a), S_OK);
        if constexpr (sizeof(T) == 1) {
          if (c.planes == 3) {
            PL_ProcessRgb(*a, frame.data(), nullptr, 1, nullptr, nullptr);
          } else {
            RunRaw(*a, frame, false);
          }
        } else {
          RunRaw(*a, frame, false);
        }
        const fs::path path = dir / ("k" + std::to_string(kind) + "-" + std::to_string(c.format) + ".bin");
        const std::u16string p16 = U16(path);
        ASSERT_EQ(exporter[kind](*a, p16.c_str(), w, h), S_OK);
        // Gains and offsets take 4 bytes each, while dark values keep the size of a sample. For 10
        // x 6 pixels a flat-field file has 25 + 60 x 4 = 265 bytes, a 16-bit dark-field file 25 +
        // 60 x 2 = 145, and a three-plane dark-field file 25 + 180 = 205.
        const std::size_t valueSize = kind == 1 ? (c.planes == 3 ? 1 : sizeof(T)) : 4;
        const std::vector<std::uint8_t> bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), 25 + c.planes * w * h * valueSize);
        EXPECT_EQ(bytes[24], a->bitDepth);
        EXPECT_TRUE(std::equal(TagOf(static_cast<CorrectionKind>(kind)).begin(),
                               TagOf(static_cast<CorrectionKind>(kind)).end(), bytes.begin()));
        // Both pipelines count into the same tally, and the calibration of the first has already
        // added to it, so the import is measured as a difference.
        const int before = hooks.ffc + hooks.dfc + hooks.fpnc;
        ASSERT_EQ(importer[kind](*b, p16.c_str(), w, h), S_OK);
        EXPECT_EQ(hooks.ffc + hooks.dfc + hooks.fpnc, before + 1);
        // The second import of the same file replaces the data silently.
        ASSERT_EQ(importer[kind](*b, p16.c_str(), w, h), S_FALSE);
        EXPECT_EQ(hooks.ffc + hooks.dfc + hooks.fpnc, before + 1);
        const fs::path again = dir / "again.bin";
        const std::u16string again16 = U16(again);
        ASSERT_EQ(exporter[kind](*b, again16.c_str(), w, h), S_OK);
        // Exporting the imported data has to give the same bytes, which shows that neither
        // direction rounds, limits or reorders ordinary values.
        EXPECT_EQ(ReadAll(again), bytes);
        EXPECT_EQ(PL_FfcStatusWord(*b) | PL_DfcStatusWord(*b) | PL_FpncStatusWord(*b), 2u)
            << "imported: ready, not on";
      };
      if (c.deep) {
        roundTrip(std::uint16_t{});
      } else {
        roundTrip(std::uint8_t{});
      }
    }
  }
  FakeServices services;
  EXPECT_TRUE(services.Lines().empty());
}

// A refused import leaves the correction in use exactly as it was: a truncated file, a
// short header, a foreign size or depth, another kind's tag, a missing file.
TEST(CorrectionFile, BadFilesAreRefusedAndTheDataInUseStays) {
  TempFiles dir;
  constexpr std::int32_t w = 8, h = 4;
  FakeServices services;
  services.flags = kTraceErrorClass | kTraceDebugClass;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, w, h, 1, hooks);
  std::vector<std::uint8_t> frame(w * h, 40);
  // One brighter pixel makes the gains differ from 1.0: its class mean is (15 x 40 + 80) / 16 =
  // 42.5, so it gets 2176 and the other greens 4352. A table that was reset or replaced by a
  // refused import would then be noticed.
  frame[5] = 80;
  ASSERT_EQ(PL_FfcOnce(*p), S_OK);
  RunRaw(*p, frame, false);
  ASSERT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
  const std::vector<std::uint32_t> inUse(p->ffcGain.begin(), p->ffcGain.begin() + w * h);
  const fs::path good = dir / "good.ffc";
  const std::u16string good16 = U16(good);
  ASSERT_EQ(PL_FfcExport(*p, good16.c_str(), w, h), S_OK);
  const std::vector<std::uint8_t> bytes = ReadAll(good);

  // Another file, with other gains, cut short in its data.
  std::vector<std::uint8_t> other = bytes;
  // Changes the low byte of every gain after the 25-byte header, so that even a partly loaded
  // table would differ from the one in use.
  for (std::size_t i = 25; i < other.size(); i += 4) other[i] = 0x22;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* line;
  };
  std::vector<std::uint8_t> deep = bytes;
  // Each variant alters one header field by its offset: the depth is byte 24, the width starts at
  // byte 16 with its low byte, and the tag fills the first 16 bytes.
  deep[24] = 12;
  std::vector<std::uint8_t> wide = bytes;
  wide[16] = 16;
  std::vector<std::uint8_t> huge = bytes;
  // A width of all ones is printed as -1 in the log line. It has to be refused by comparison,
  // before any size is computed from it.
  huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;
  std::vector<std::uint8_t> dark = bytes;
  std::copy(kDarkFieldTag.begin(), kDarkFieldTag.end(), dark.begin());
  // Each case names the log line it must produce, so a refusal for the wrong reason fails as well.
  // The first loses 3 bytes and so ends inside its last gain; the second has 24 bytes, one short
  // of a header. The tag case shows matching sizes in its line because only the tag differs.
  const std::vector<Case> cases = {
      {"truncated", std::vector<std::uint8_t>(other.begin(), other.end() - 3), "PL_FfcImport: read file failed"},
      {"header", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 24), "PL_FfcImport: bad file format"},
      {"empty", {}, "PL_FfcImport: bad file format"},
      {"depth", deep, "PL_FfcImport: mismatch, width(8, 8), height(4, 4), bitdepth(12, 8)"},
      {"width", wide, "PL_FfcImport: mismatch, width(16, 8), height(4, 4), bitdepth(8, 8)"},
      {"huge", huge, "PL_FfcImport: mismatch, width(-1, 8), height(4, 4), bitdepth(8, 8)"},
      {"tag", dark, "PL_FfcImport: mismatch, width(8, 8), height(4, 4), bitdepth(8, 8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    WriteAll(path, c.bytes);
    // Old lines are dropped first, so a match cannot come from an earlier case.
    services.ClearLines();
    const std::u16string p16 = U16(path);
    EXPECT_EQ(PL_FfcImport(*p, p16.c_str(), w, h), E_INVALIDARG);
    EXPECT_TRUE(services.Logged(c.line)) << (services.Lines().empty() ? "" : services.Lines().back());
    EXPECT_EQ(std::vector<std::uint32_t>(p->ffcGain.begin(), p->ffcGain.begin() + w * h), inUse);
    EXPECT_EQ(PL_FfcStatusWord(*p), 1u);
  }
  services.ClearLines();
  const std::u16string missing = U16(dir / "missing" / "x.ffc");
  EXPECT_EQ(PL_FfcImport(*p, missing.c_str(), w, h), E_INVALIDARG);
  EXPECT_TRUE(services.Logged("PL_FfcImport: failed to open file"));
  EXPECT_EQ(PL_FfcImport(*p, nullptr, w, h), E_INVALIDARG);
  // A size beyond the tables is refused by the export too; a missing folder cannot be written.
  EXPECT_EQ(PL_FfcExport(*p, good16.c_str(), w * 2, h), E_INVALIDARG);
  EXPECT_EQ(PL_FfcExport(*p, missing.c_str(), w, h), E_INVALIDARG);
  // Trailing bytes are ignored.
  std::vector<std::uint8_t> longer = bytes;
  longer.insert(longer.end(), {1, 2, 3});
  WriteAll(dir / "longer", longer);
  // S_FALSE is a success here: it means that data were already present and have been replaced, as
  // opposed to S_OK for a first import. The temporary string lives until the end of the full
  // expression, so its pointer is valid during the call.
  EXPECT_EQ(PL_FfcImport(*p, U16(dir / "longer").c_str(), w, h), S_FALSE);
  EXPECT_TRUE(services.Logged("PL_FfcImport: false"));
  // Export without data.
  EXPECT_EQ(PL_DfcExport(*p, good16.c_str(), w, h), E_UNEXPECTED);
  // An export over the file on a disk that fills up fails and leaves the file as it was.
  {
    // The limit of 16 bytes is less than the header alone, so the write fails early. The scope
    // ends right after the export, before the file is compared with its old bytes; an export that
    // emptied its target first would fail that comparison.
    testsupport::ScopedFileSizeLimit full(16);
    EXPECT_EQ(PL_FfcExport(*p, good16.c_str(), w, h), E_FAIL);
  }
  EXPECT_EQ(ReadAll(good), bytes);
}

// Gains of a file beyond the bit depth's ceiling would wrap the stage's 32-bit product:
// they are limited on import, so a bright sample stays bright.
TEST(CorrectionFile, ImportedGainsAreLimitedToTheCeiling) {
  TempFiles dir;
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 0, 4, 2, 1, hooks);
  CorrectionHeader header;
  header.tag = kFlatFieldTag;
  header.width = 4;
  header.height = 2;
  // The depth is taken from the pipeline, so the header matches and the import gets as far as
  // reading the gains.
  header.bitDepth = p->bitDepth;
  const auto head = EncodeCorrectionHeader(header);
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  for (int i = 0; i < 8; ++i) bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  WriteAll(dir / "big", bytes);
  ASSERT_EQ(PL_FfcImport(*p, U16(dir / "big").c_str(), 4, 2), S_OK);
  // The ceiling for 8 bits is 0xFFFFFFFF >> 8. The largest sample times this gain, 255 x
  // 0x00FFFFFF, still fits into 32 bits. The sample of 200 below gives 3355443000, shifted 819199,
  // which is clipped to 255.
  EXPECT_EQ(p->ffcGain[0], 0x00FFFFFFu);
  ASSERT_EQ(PL_SetFfcStatus(*p, 1), S_OK);
  std::vector<std::uint8_t> frame(8, 200);
  RunRaw(*p, frame, false);
  EXPECT_EQ(frame[0], 255);
}

// The path does not exist, yet the answer is E_UNEXPECTED and not the E_INVALIDARG of a file that
// cannot be opened, so the format is judged before the file. Where no pipeline can be made for
// this format, there is nothing to check and the test is skipped.
TEST(CorrectionFile, FormatsWithoutCorrectionsAnswerUnexpected) {
  FakeServices services;
  HookCounts hooks;
  auto p = Make<std::uint8_t>(services, test::ColourModel(), 24, 4, 2, 1, hooks);
  if (!p) GTEST_SKIP() << "no pipeline for format 24";
  EXPECT_EQ(PL_FfcImport(*p, u"/nonexistent", 4, 2), E_UNEXPECTED);
}

// ------------------------------------------------------------------ FfcFile

TEST(FfcFileTest, GainsPerBayerClassAndCodesOfTheSameGreenGiveTheSameFile) {
  TempFiles dir;
  constexpr std::uint32_t w = 6, h = 4;
  std::vector<std::uint16_t> a(w * h), b(w * h);
  // The two images repeat with periods of 5 and 7 pixels, so their sum varies over the frame and
  // the colour classes get different means.
  for (std::uint32_t i = 0; i < w * h; ++i) {
    a[i] = static_cast<std::uint16_t>(100 + 30 * (i % 5));
    b[i] = static_cast<std::uint16_t>(300 + 10 * (i % 7));
  }
  const void* images[2] = {a.data(), b.data()};
  std::vector<std::vector<std::uint8_t>> files;
  // A gain depends only on which pixels are averaged together, not on the name of their colour.
  // GRBG and GBRG swap red and blue but group the same pixels, and so do RGGB and BGGR; between
  // the pairs the greens lie on the other diagonal, so the files must differ.
  for (const char* code : {"GRBG", "GBRG", "RGGB", "BGGR", "YYYY"}) {
    const fs::path path = dir / code;
    ASSERT_EQ(FfcFile(images, 2, w, h, FourCC(code[0], code[1], code[2], code[3]), 12, path.string().c_str()), S_OK);
    files.push_back(ReadAll(path));
    ASSERT_EQ(files.back().size(), 25 + 4 * w * h);
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[2], files[3]);
  EXPECT_NE(files[0], files[2]);
  // "YYYY": one class; every gain is trunc(S x 4096 / (N x a)), limited to 0xFFFFFFFF >> 12.
  double sum = 0;
  for (std::uint32_t i = 0; i < w * h; ++i) sum += a[i] + b[i];
  for (std::uint32_t i = 0; i < w * h; ++i) {
    const std::uint32_t want = static_cast<std::uint32_t>(sum * 4096 / (double(w * h) * (a[i] + b[i])));
    EXPECT_EQ(LoadU32(files[4].data() + 25 + 4 * i), want) << i;
  }
  EXPECT_EQ(files[4][24], 12);
  EXPECT_EQ(std::vector<std::uint8_t>(files[4].begin(), files[4].begin() + 16),
            std::vector<std::uint8_t>(kFlatFieldTag.begin(), kFlatFieldTag.end()));
}

TEST(FfcFileTest, BadInputIsRefused) {
  TempFiles dir;
  const std::string path = (dir / "f").string();
  std::vector<std::uint8_t> img(16, 10), black(16, 0);
  const void* images[1] = {img.data()};
  const void* blacks[1] = {black.data()};
  const void* nulls[2] = {img.data(), nullptr};
  const std::uint32_t rggb = FourCC('R', 'G', 'G', 'B');
  // The accepted call comes first as the reference: each refusal below changes one argument of it,
  // so the reason for the refusal is known.
  EXPECT_EQ(FfcFile(images, 1, 4, 4, rggb, 8, path.c_str()), S_OK);
  EXPECT_EQ(FfcFile(images, 1, 0, 4, rggb, 8, path.c_str()), E_INVALIDARG) << "zero area";
  EXPECT_EQ(FfcFile(blacks, 1, 4, 4, rggb, 8, path.c_str()), E_INVALIDARG) << "no signal";
  EXPECT_EQ(FfcFile(nulls, 2, 4, 4, rggb, 8, path.c_str()), E_INVALIDARG) << "a null image";
  EXPECT_EQ(FfcFile(images, 1, 4, 4, rggb, 17, path.c_str()), E_INVALIDARG) << "deeper than 16 bits";
  // The area is 2^32, which would wrap to 0 in 32-bit arithmetic. The image holds only 16 bytes,
  // so the size has to be refused before any sample is read.
  EXPECT_EQ(FfcFile(images, 1, 0x10000, 0x10000, rggb, 8, path.c_str()), E_INVALIDARG) << "too large";
  EXPECT_EQ(FfcFile(images, 1, 4, 4, rggb, 8, (dir / "no" / "f").string().c_str()), E_INVALIDARG) << "bad file";
}

// ------------------------------------------------------------------ threads

// The caller's thread deletes, imports and reads the status while the pipeline thread
// calibrates and applies: no torn tables, no crash (run under TSan too).
TEST(CorrectionThreads, StatusImportAndDeleteBesideRunningFrames) {
  TempFiles dir;
  constexpr std::int32_t w = 32, h = 16;
  FakeServices services;
  HookCounts hooks;
  // Hooks fire on both threads here, on deletes and imports from this one and on calibration
  // frames from the other. The plain counters of HookCounts would be a data race, so all three
  // hooks are replaced before the second thread starts.
  std::atomic<int> events{0};
  auto p = Make<std::uint16_t>(services, test::ColourModel(), 2, w, h, 1, hooks);
  p->hooks.onFfc = [&] { ++events; };
  p->hooks.onDfc = [&] { ++events; };
  p->hooks.onFpnc = [&] { ++events; };
  std::vector<std::uint16_t> frame(w * h, 500);
  ASSERT_EQ(PL_DfcOnce(*p), S_OK);
  RunRaw(*p, frame, false);
  const std::u16string file = U16(dir / "d");
  // The file for the imports is made while only one thread is running, so that every import in the
  // loop reads finished contents.
  ASSERT_EQ(PL_DfcExport(*p, file.c_str(), w, h), S_OK);
  std::atomic<bool> stop{false};
  std::thread pipeline([&] {
    std::vector<std::uint16_t> f;
    while (!stop) {
      // Refilled for each frame, since an active correction changes the samples in place and would
      // otherwise work on its own output.
      f.assign(w * h, 700);
      RunRaw(*p, f, false);
    }
  });
  // Results are not checked, because they depend on how the threads interleave: an import, for
  // example, may or may not find data already present. The loop runs through arming, turning on,
  // importing, setting a target and deleting, so that tables are replaced and dropped while frames
  // use them.
  for (int i = 0; i < 200; ++i) {
    PL_FfcOnce(*p);
    PL_SetDfcStatus(*p, 1);
    PL_DfcImport(*p, file.c_str(), w, h);
    PL_SetFpncStatus(*p, 0xFF000003u);
    PL_FpncOnce(*p);
    (void)PL_FfcStatusWord(*p);
    PL_SetDfcStatus(*p, 0xFFFFFFFFu);
    PL_SetFfcStatus(*p, 0xFFFFFFFFu);
  }
  // The thread uses the pipeline and the stop flag by reference, so it has to be joined before
  // they leave scope; a std::thread that is still joinable when destroyed ends the program.
  stop = true;
  pipeline.join();
  EXPECT_GT(events.load(), 0);
}

}  // namespace
}  // namespace corrections_test
}  // namespace vondra
