/*
 * Checks the engine's start record and the program's hooks that are called through it: ravek_init
 * keeps a copy of the record, and after ravek_fini neither record nor hooks can be reached. The
 * fixture fills a record before each test and shuts the engine down after it, while the tests call
 * ravek_init themselves because some change the record first. The hooks are plain functions
 * without captures, so the frame and wait hooks report through globals, which SetUp does not
 * reset. Two tests need no engine: the record's first bytes and the sized memory blocks.
 */
#include "ravek/engine_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/message_sink.h"

namespace {

std::atomic<int> g_frames{0};
// Not atomic, unlike the frame count: it is written on the test's thread and read only after the
// join.
std::int32_t g_waitMs = 0;
// Gives each checked argument its own weight, so a swapped pair would show: 3, 7 and 8 make 3015.
std::intptr_t Demosaic(std::int32_t first, std::uint32_t second, std::uint32_t, void*, void*, std::uint8_t sixth) {
  return first * 1000 + static_cast<std::intptr_t>(second) + sixth;
}
std::size_t g_resolutionCount = 0;
// The block must come from ravek_malloc, because the engine works out the number of entries from
// the block's size and then frees it.
void* ResolutionList(void*, void*, std::int32_t a, std::int32_t b) {
  if (g_resolutionCount == 0) return nullptr;
  auto* block = static_cast<RavekRoiRect*>(ravek_malloc(g_resolutionCount * sizeof(RavekRoiRect)));
  for (std::size_t i = 0; i < g_resolutionCount; ++i) block[i] = {a, b, static_cast<std::int32_t>(i), 0};
  return block;
}

class EngineStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company_ = u"Varnoth";
    application_ = u"Lumavist";
    params_ = {};
    params_.profileRoot = RAVEK_HKEY_CURRENT_USER;
    params_.company = company_.c_str();
    params_.application = application_.c_str();
    params_.msgDeviceListChanged = 1164;
    params_.frameReady = [] { ++g_frames; };
    params_.waitDialog = [](std::int32_t ms) { g_waitMs = ms; };
    params_.demosaic = &Demosaic;
    params_.resolutionList = &ResolutionList;
  }
  // Also runs after tests that have already shut down, so a second ravek_fini must do no harm.
  void TearDown() override { ravek_fini(); }
  std::u16string company_, application_;
  RavekInitParams params_{};
};

TEST(RavekRecord, FirstEightBytesAreTheSignExtendedCurrentUserKey) {
  RavekInitParams p{};
  p.profileRoot = RAVEK_HKEY_CURRENT_USER;
  // 0x80000001 widened with its sign is 0xFFFFFFFF80000001, here with the lowest byte first.
  const unsigned char expected[8] = {0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(&p, expected, 8));
}

TEST_F(EngineStartTest, KeepsItsOwnCopyOfTheRecord) {
  ASSERT_EQ(S_OK, ravek_init(&params_));
  company_ = u"Changed";  // the caller's texts live only for the call
  params_.msgDeviceListChanged = 1;
  auto start = ravek::CurrentStart();
  ASSERT_TRUE(start);
  EXPECT_EQ(u"Varnoth", start->company);
  EXPECT_EQ(u"Lumavist", start->application);
  EXPECT_TRUE(start->version.empty());  // null text
  EXPECT_EQ(1164u, start->msgDeviceListChanged);
  EXPECT_EQ(RAVEK_HKEY_CURRENT_USER, start->profileRoot);
}

TEST_F(EngineStartTest, RefusesNullAndSecondStart) {
  EXPECT_EQ(E_POINTER, ravek_init(nullptr));
  EXPECT_EQ(S_OK, ravek_init(&params_));
  RavekInitParams other = params_;
  other.msgDeviceListChanged = 9;
  // The second start is turned down with S_FALSE and the first record stays in force, message 1164
  // and not 9, until ravek_fini.
  EXPECT_EQ(S_FALSE, ravek_init(&other));
  EXPECT_EQ(1164u, ravek::CurrentStart()->msgDeviceListChanged);
  ravek_fini();
  EXPECT_FALSE(ravek::CurrentStart());
  EXPECT_EQ(S_OK, ravek_init(&other));
}

TEST_F(EngineStartTest, HooksRunFromEngineThreadsAndStopAtShutdown) {
  ASSERT_EQ(S_OK, ravek_init(&params_));
  g_frames = 0;
  std::thread engine([] {
    for (int i = 0; i < 5; ++i) ravek::CallFrameReady();
    ravek::CallWaitDialog(2500);
  });
  engine.join();
  EXPECT_EQ(5, g_frames.load());
  EXPECT_EQ(2500, g_waitMs);
  EXPECT_EQ(std::optional<std::intptr_t>(3 * 1000 + 7 + 8), ravek::CallDemosaic(3, 7, 0, nullptr, nullptr, 8));

  ravek_fini();
  ravek::CallFrameReady();
  EXPECT_EQ(5, g_frames.load());
  // No value at all, which a caller can tell from a hook that returned 0.
  EXPECT_FALSE(ravek::CallDemosaic(3, 7, 0, nullptr, nullptr, 8));
}

TEST_F(EngineStartTest, WithoutDemosaicHookNothingIsCalled) {
  params_.demosaic = nullptr;
  ASSERT_EQ(S_OK, ravek_init(&params_));
  EXPECT_FALSE(ravek::CallDemosaic(1, 2, 3, nullptr, nullptr, 8));
}

TEST_F(EngineStartTest, ResolutionListIsReadToTheBlockSizeAndFreed) {
  ASSERT_EQ(S_OK, ravek_init(&params_));
  g_resolutionCount = 0;
  EXPECT_TRUE(ravek::CallResolutionList(nullptr, 1, 2).empty());
  g_resolutionCount = 3;
  auto list = ravek::CallResolutionList(nullptr, 4, 5);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(4, list[2].left);
  EXPECT_EQ(5, list[2].top);
  EXPECT_EQ(2, list[2].right);
}

TEST(RavekBlocks, KnowTheirSize) {
  void* block = ravek_malloc(40);
  ASSERT_NE(nullptr, block);
  // The size asked for, not one rounded up; a larger one could add entries to a resolution list.
  EXPECT_EQ(40u, ravek::BlockSize(block));
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t));
  ravek::FreeBlock(block);
  // A size that wrapped round when enlarged would yield a tiny block, so this has to fail.
  EXPECT_EQ(nullptr, ravek_malloc(SIZE_MAX));
  ravek::FreeBlock(nullptr);
}

TEST_F(EngineStartTest, DeviceListMessageGoesToTheMainWindow) {
  platform::MessageQueue queue;
  std::vector<UINT> received;
  platform::HWND window = queue.Register([&](UINT msg, WPARAM, LPARAM) { received.push_back(msg); });
  // Set before ravek_init, which copies the record.
  params_.mainWindow = window;
  ASSERT_EQ(S_OK, ravek_init(&params_));
  EXPECT_TRUE(ravek::PostDeviceListChanged());
  queue.Pump();
  EXPECT_EQ(std::vector<UINT>{1164}, received);
  queue.Unregister(window);
  // The engine still runs, but its window is gone, so the post reports failure.
  EXPECT_FALSE(ravek::PostDeviceListChanged());
}

}  // namespace
