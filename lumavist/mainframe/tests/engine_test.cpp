// The capture engine's start record as the frame fills it, the demosaic switch, and the
// hooks with the live frame they reach from the engine's threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "mainframe/engine_hooks.h"
#include "mainframe/engine_start.h"
#include "ravek/engine_start.h"
#include "capture/camera_object.h"

namespace lumavist::mainframe {
namespace {

// In the record test only the addresses of these four functions matter: the pointers stored at
// offsets 128 to 152 are compared with them, and the test calls none of them itself.
void FrameReady() {}
void Wait(std::int32_t) {}
std::intptr_t Demosaic(std::int32_t, std::uint32_t, std::uint32_t, void*, void*, std::uint8_t) { return 0; }
void* Resolutions(void*, void*, std::int32_t, std::int32_t) { return nullptr; }

EngineStartInputs Inputs() {
  EngineStartInputs in;
  in.company = "Varnoth";
  in.application = wxString::FromUTF8("Lumavist \u00b5");
  in.version = "1.0.1.20240101";
  in.cameraLibrary = "pelnora.dll";
  in.networkLibrary = "tarnelm.dll";
  in.mainWindow = reinterpret_cast<platform::HWND>(0x1234);
  // Four different bytes, so a swapped or shortened copy shows up at offset 124, the last of the
  // four flag words in the byte test.
  in.dorvil = 0xA1B2C3D4;
  return in;
}

// Copies the bytes out instead of casting the pointer, which keeps the read valid for any type and
// alignment. The offset is not checked, so offset plus sizeof(T) must stay within the record.
template <typename T>
T At(const RavekInitParams& p, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&p) + offset, sizeof value);
  return value;
}

// The record against a hand-built image of its 160 bytes, pointers left out (they are
// checked by what they point to).
TEST(EngineRecord, BytesForEditionsAndSwitches) {
  struct Case {
    bool astronomy, network, gige, uvc, enumName, direct2D, rgbGain;
    std::uint32_t expectRgb;
  };
  const Case cases[] = {
      {false, true, true, true, false, false, false, 0},
      {false, false, true, false, true, true, true, 1},
      {true, false, false, false, false, false, false, 1},  // astronomy: RGB gains always
      {true, true, false, true, true, false, true, 1},
  };
  for (const Case& c : cases) {
    EngineStartInputs in = Inputs();
    in.astronomy = c.astronomy;
    in.networkCameras = c.network;
    in.gige = c.gige;
    in.uvc = c.uvc;
    in.enumName = c.enumName;
    in.direct2D = c.direct2D;
    in.rgbGainSetting = c.rgbGain;
    EngineStartRecord record(in, {&FrameReady, &Wait, c.direct2D ? &Demosaic : nullptr, &Resolutions});
    const RavekInitParams& p = record.Params();

    // The parts filled here leave no gap: 8 bytes from the initialiser, fourteen words at 48 to
    // 103, four flags at 112 to 127, and pointers at 8 to 47, 104 and 128 to 159. A field that
    // moves therefore breaks the comparison.
    unsigned char expected[160] = {0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint32_t words[] = {1128, 1131, 1126, 1127, 1137, 2124, 2125, 2138, 1164,
                                   c.astronomy, c.network, c.gige, 0, c.uvc};
    std::memcpy(expected + 48, words, sizeof words);
    const std::uint32_t flags[] = {c.direct2D, c.expectRgb, c.enumName, 0xA1B2C3D4};
    std::memcpy(expected + 112, flags, sizeof flags);

    unsigned char actual[160];
    std::memcpy(actual, &p, 160);
    // Pointer values cannot be written into a fixed image, so these ten 8-byte slots are blanked
    // on both sides. The five texts at 8 to 40 are checked in the next test, the others just
    // below.
    for (std::size_t off : {8, 16, 24, 32, 40, 104, 128, 136, 144, 152}) {
      std::memset(actual + off, 0, 8);
      std::memset(expected + off, 0, 8);
    }
    // memcmp tells only that something differs, so the message names the row by its first four
    // switches: 0111 is the first case.
    EXPECT_EQ(0, std::memcmp(expected, actual, 160)) << c.astronomy << c.network << c.gige << c.uvc;

    EXPECT_EQ(reinterpret_cast<void*>(0x1234), At<void*>(p, 104));
    EXPECT_EQ(reinterpret_cast<void*>(&FrameReady), At<void*>(p, 128));
    EXPECT_EQ(reinterpret_cast<void*>(&Wait), At<void*>(p, 136));
    EXPECT_EQ(c.direct2D ? reinterpret_cast<void*>(&Demosaic) : nullptr, At<void*>(p, 144));
    EXPECT_EQ(reinterpret_cast<void*>(&Resolutions), At<void*>(p, 152));
  }
}

TEST(EngineRecord, TextsAreZeroTerminatedUtf16) {
  // The inputs are a temporary that ends with this statement, yet the pointers are read
  // afterwards, so the record has to hold the converted texts itself.
  EngineStartRecord record(Inputs(), {});
  const RavekInitParams& p = record.Params();
  EXPECT_EQ(std::u16string(u"Varnoth"), At<const char16_t*>(p, 8));
  EXPECT_EQ(std::u16string(u"Lumavist \u00b5"), At<const char16_t*>(p, 16));
  EXPECT_EQ(std::u16string(u"1.0.1.20240101"), At<const char16_t*>(p, 24));
  EXPECT_EQ(std::u16string(u"pelnora.dll"), At<const char16_t*>(p, 32));
  EXPECT_EQ(std::u16string(u"tarnelm.dll"), At<const char16_t*>(p, 40));

  // The engine keeps its own copies: the record may go once ravek_init returned.
  {
    EngineStartRecord temporary(Inputs(), {});
    ASSERT_EQ(S_OK, ravek_init(&temporary.Params()));
  }
  EXPECT_EQ(u"Varnoth", ravek::CurrentStart()->company);
  ravek_fini();
}

// Both the type and the number must match. The string is the same number in decimal and the binary
// value holds its bytes in little-endian order, yet neither counts, nor does the same number as a
// Qword.
TEST(EngineRecord, DemosaicSwitch) {
  using platform::RegValue;
  EXPECT_FALSE(DemosaicHookWanted(std::nullopt));
  EXPECT_TRUE(DemosaicHookWanted(RegValue::Dword(0x3A5C71)));
  EXPECT_FALSE(DemosaicHookWanted(RegValue::Dword(1)));
  EXPECT_FALSE(DemosaicHookWanted(RegValue::Qword(0x3A5C71)));
  EXPECT_FALSE(DemosaicHookWanted(RegValue::String("3824753")));
  EXPECT_FALSE(DemosaicHookWanted(RegValue::Binary({0x71, 0x5C, 0x3A, 0x00})));
}

class FakeCamera final : public capture::CameraObject {
 public:
  HRESULT put_RealTime(std::int32_t) override { return S_OK; }
  HRESULT set_Name(const char*, const void*, std::uint32_t) override { return S_OK; }
  HRESULT VenReq(std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*, std::uint32_t,
                 std::uint32_t*) override {
    return S_OK;
  }
  HRESULT get_Option(std::uint32_t option, std::int32_t* value) override {
    // Counted and noted before the failure switch is looked at, so a failing query still shows in
    // both fields. On failure the caller's value stays untouched.
    ++queries;
    lastOption = option;
    if (fail) return E_FAIL;
    *value = option18;
    return S_OK;
  }
  HRESULT get_Temperature(std::int16_t*) override { return E_NOTIMPL; }
  const VondraModel* query_Model() override { return nullptr; }
  std::uint32_t get_BinningNumber() override { return 1; }
  HRESULT get_BinningValue(std::uint32_t, const char**) override { return E_NOTIMPL; }
  std::int32_t option18 = 0;
  bool fail = false;
  int queries = 0;
  std::uint32_t lastOption = 0;
};

class FakeFrame final : public capture::LiveFrameWork {
 public:
  void OnFrameReady() override {
    EXPECT_FALSE(gone.load()) << "a hook ran in a frame after it was cleared";
    ++frames;
  }
  capture::CameraObject* Camera() override { return camera; }
  bool DrawsThroughDirect2D() const override { return direct2D; }
  capture::CameraObject* camera = nullptr;
  bool direct2D = false;
  // Atomic because one test raises this count from a second thread.
  std::atomic<int> frames{0};
  std::atomic<bool> gone{false};
};

// The numbered fields are named after the place the value had in the hook's own argument list: 640
// passed second to DemosaicHook must arrive in second.
struct DemosaicCall {
  void* source;
  void* target;
  std::uint32_t second, third, sixth;
  std::int32_t first, zero, method;
};
DemosaicCall g_last{};
std::intptr_t RecordDemosaic(void* s, void* t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::int32_t d,
                             std::int32_t e, std::int32_t m) {
  // Filled by position, so the struct's field order must stay that of the parameters, or the
  // checks would read the wrong values.
  g_last = {s, t, a, b, c, d, e, m};
  return 77;
}

class Hooks : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineHookServices services;
    services.liveFrame = &slot_;
    services.demosaic = &RecordDemosaic;
    services.resolutionList = [this](void* camera, std::int32_t a, std::int32_t b) {
      lastCamera_ = camera;
      lastA_ = a;
      lastB_ = b;
      return list_;
    };
    // Real blocks come from ravek_malloc so that the tests can ask for their size and free them. A
    // refused allocation is counted too.
    services.allocate = [this](std::size_t bytes) -> void* {
      ++allocations_;
      return failAllocation_ ? nullptr : ravek_malloc(bytes);
    };
    InstallEngineHookServices(std::move(services));
  }
  void TearDown() override {
    // One test has already uninstalled the services by now, so a second call must be harmless. The
    // slot is emptied afterwards because frame_ is destroyed before slot_.
    UninstallEngineHookServices();
    slot_.Set(nullptr);
  }
  // The hook returns 77 whatever the method is, so the method is read from the recorded call.
  std::int32_t Method(std::uint8_t sixth) {
    DemosaicHook(5, 640, 480, &source_, &target_, sixth);
    return g_last.method;
  }

  capture::LiveFrameSlot slot_;
  FakeFrame frame_;
  FakeCamera camera_;
  int source_ = 0, target_ = 0;
  std::vector<RavekRoiRect> list_;
  void* lastCamera_ = nullptr;
  std::int32_t lastA_ = 0, lastB_ = 0;
  int allocations_ = 0;
  bool failAllocation_ = false;
};

// The first number is the value of option 18, the second the hook's sixth argument. A 4 gives
// method 2 for both 8 and 16, a 1 gives method 1 only with 8, and the other values tried give 0.
TEST(DemosaicMethod, Table) {
  EXPECT_EQ(2, DemosaicMethodFor(4, 8));
  EXPECT_EQ(2, DemosaicMethodFor(4, 16));
  EXPECT_EQ(1, DemosaicMethodFor(1, 8));
  EXPECT_EQ(0, DemosaicMethodFor(1, 16));
  EXPECT_EQ(0, DemosaicMethodFor(0, 8));
  EXPECT_EQ(0, DemosaicMethodFor(3, 8));
}

TEST_F(Hooks, DemosaicReordersArgumentsAndReturnsTheLibrarysResult) {
  EXPECT_EQ(77, DemosaicHook(5, 640, 480, &source_, &target_, 8));
  EXPECT_EQ(&source_, g_last.source);
  EXPECT_EQ(&target_, g_last.target);
  EXPECT_EQ(640u, g_last.second);
  EXPECT_EQ(480u, g_last.third);
  EXPECT_EQ(8u, g_last.sixth);
  EXPECT_EQ(5, g_last.first);
  EXPECT_EQ(0, g_last.zero);
  EXPECT_EQ(0, g_last.method);  // no live frame
}

TEST_F(Hooks, DemosaicMethodFromTheLiveCamera) {
  frame_.camera = &camera_;
  slot_.Set(&frame_);
  camera_.option18 = 4;
  EXPECT_EQ(2, Method(16));
  EXPECT_EQ(18u, camera_.lastOption);
  camera_.option18 = 1;
  EXPECT_EQ(1, Method(8));
  EXPECT_EQ(0, Method(16));
  // The option is still 1, which gave method 1 for 8 just before, so the 0 can only come from the
  // failed query.
  camera_.fail = true;
  EXPECT_EQ(0, Method(8));
  camera_.fail = false;
  frame_.direct2D = true;  // a view drawing through Direct2D: the camera is not asked
  const int queries = camera_.queries;
  EXPECT_EQ(0, Method(8));
  EXPECT_EQ(queries, camera_.queries);
  frame_.direct2D = false;
  // Direct2D is switched off again first, so this 0 is due to the missing camera alone.
  frame_.camera = nullptr;
  EXPECT_EQ(0, Method(8));
}

TEST_F(Hooks, ResolutionListBlocks) {
  int camera = 0;
  EXPECT_EQ(nullptr, ResolutionListHook(&camera, nullptr, 3, 4));
  EXPECT_EQ(0, allocations_);  // an empty list allocates nothing
  EXPECT_EQ(&camera, lastCamera_);
  EXPECT_EQ(3, lastA_);
  EXPECT_EQ(4, lastB_);

  list_ = {{0, 0, 1920, 1080}, {0, 0, 960, 540}};
  void* block = ResolutionListHook(&camera, nullptr, 0, 0);
  ASSERT_NE(nullptr, block);
  // Two rectangles of 16 bytes each, with no header or terminator in the block.
  EXPECT_EQ(32u, ravek::BlockSize(block));
  EXPECT_EQ(0, std::memcmp(block, list_.data(), 32));
  // The block belongs to whoever called the hook, who has to free it.
  ravek::FreeBlock(block);

  // The list still holds two rectangles, so the hook has to ask for memory and meets the refusal.
  failAllocation_ = true;
  EXPECT_EQ(nullptr, ResolutionListHook(&camera, nullptr, 0, 0));
}

TEST_F(Hooks, FrameReadyReachesOnlyTheActiveFrame) {
  FrameReadyHook();
  EXPECT_EQ(0, frame_.frames.load());
  slot_.Set(&frame_);
  std::thread engine([] { FrameReadyHook(); });
  engine.join();
  EXPECT_EQ(1, frame_.frames.load());
  // The slot still points to the frame here, so the unchanged count shows that uninstalling alone
  // cuts the hook off.
  UninstallEngineHookServices();
  FrameReadyHook();
  EXPECT_EQ(1, frame_.frames.load());
}

TEST_F(Hooks, ThroughTheEngineStart) {
  // The hooks as the engine calls them after ravek_init with the frame's record.
  frame_.camera = &camera_;
  camera_.option18 = 4;
  slot_.Set(&frame_);
  list_ = {{1, 2, 3, 4}};
  EngineStartRecord record(Inputs(), {&FrameReadyHook, &ShowWaitDialog, &DemosaicHook, &ResolutionListHook});
  ASSERT_EQ(S_OK, ravek_init(&record.Params()));
  ravek::CallFrameReady();
  EXPECT_EQ(1, frame_.frames.load());
  // The 77 passes back through the hook and the engine's wrapper. Option value 4 with a sixth
  // argument of 8 gives method 2.
  EXPECT_EQ(std::optional<std::intptr_t>(77), ravek::CallDemosaic(1, 2, 3, nullptr, nullptr, 8));
  EXPECT_EQ(2, g_last.method);
  const auto rects = ravek::CallResolutionList(nullptr, 0, 0);
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(4, rects[0].bottom);
  ravek_fini();
}

}  // namespace
}  // namespace lumavist::mainframe

#include "mainframe/wait_dialog.h"

namespace lumavist::mainframe {
namespace {

// Milliseconds are cut to whole seconds, so 12999 shows as 12 and 3500 as 3, and a negative total
// shows as 0. A wait is over only once more than the total has passed: exactly 1000 of 1000 is not
// enough.
TEST(WaitDialogRules, TextsAndEndAcrossTheTickWrap) {
  EXPECT_EQ("12", WaitTotalText(12999));
  EXPECT_EQ("3/12", WaitProgressText(3500, 12999));
  EXPECT_EQ("0", WaitTotalText(-5));
  EXPECT_FALSE(WaitIsOver(1000, 0, 1000));
  EXPECT_TRUE(WaitIsOver(1001, 0, 1000));
  // The tick counter wrapped between start and now.
  EXPECT_FALSE(WaitIsOver(200, 0xFFFFFF00u, 1000));
  // Unsigned subtraction carries across the wrap: 0xFFFFFF00 is 256 ticks before zero, so 1256
  // have passed here and 456 in the check above.
  EXPECT_TRUE(WaitIsOver(1000, 0xFFFFFF00u, 1000));
}

}  // namespace
}  // namespace lumavist::mainframe
