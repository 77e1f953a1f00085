/*
 * Drives the bridge through vendor requests for frame format, streaming mode, stop and self check.
 * How a step waits for the hardware depends on Revision: below 2 the code sleeps for a fixed time,
 * from 2 on it polls the bulk state where a stream has to drain. The self check compares the
 * device's answer with one computed here from the same challenge and link word.
 */
#include "device/families/c2630.h"

#include <random>

#include "base/log.h"
#include "device/families/c2630_challenge.h"
#include "platform/clock.h"

namespace vondra {

namespace {
constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 0;
constexpr int kBulkStopPolls = 100;
constexpr std::uint64_t kSelfCheckMs = 2000;
}  // namespace

// CloseUSB has to be called here: once the base destructor runs, virtual calls no longer reach
// this class's overrides.
C2630::~C2630() { CloseUSB(); }

HRESULT C2630::Set2630Format(std::uint16_t width, std::uint16_t height) {
  VONDRA_LOG_DEBUG("%s: %hu, %hu", "Set2630Format", width, height);
  const HRESULT hr = VenReq({kDirOut, 0x11, width, height}, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (Revision < 2) platform::SleepMs(20);
  return hr;
}

std::uint8_t C2630::bIsBulkStop() {
  VONDRA_LOG_DEBUG("%s: <--", "bIsBulkStop");
  // This pause also paces WaitBulkStop, whose loop has no delay of its own: 100 polls take at
  // least about a second.
  platform::SleepMs(10);
  std::uint8_t state = 0;
  std::uint32_t got = 0;
  if (FAILED(VenReq({kDirIn, 0x37, 0, 0}, &state, 1, &got)) || got < 1) state = 0;
  VONDRA_LOG_DEBUG("%s: -->, %hhu", "bIsBulkStop", state);
  return state;
}

bool C2630::WaitBulkStop() {
  for (int i = 0; i < kBulkStopPolls; ++i)
    if (bIsBulkStop() == 1) return true;
  VONDRA_LOG_ERROR("%s: bulk still running", "WaitBulkStop");
  return false;
}

HRESULT C2630::bLegacyInit(std::uint8_t mode) {
  if (mode == 0 || mode == 1) return S_FALSE;
  VONDRA_LOG_DEBUG("%s: %hhu", "bLegacyInit", mode);
  VONDRA_LOG_DEBUG("%s: %hhu", "bLegacyInit", mode);
  if (const HRESULT hr = VenReq({kDirOut, 0x01, mode, 15}, nullptr, 0); FAILED(hr)) return hr;
  if (Revision < 2) {
    // Only older bridges need these times, in milliseconds; newer ones wait in mode 4 alone, by
    // polling.
    const std::uint32_t wait = mode == 2 ? 20 : mode == 3 ? 10 : mode == 4 ? 150 : 0;
    if (wait) platform::SleepMs(wait);
  } else if (mode == 4) {
    WaitBulkStop();
  }
  return S_OK;
}

void C2630::bLegacyFini() {
  VONDRA_LOG_DEBUG("bLegacyFini");
  VenReq({kDirOut, 0x17, 0, 0}, nullptr, 0);
  if (Revision < 2)
    platform::SleepMs(150);
  else
    WaitBulkStop();
}

HRESULT C2630::bCheckSelf() {
  platform::Clock& clock = platform::CurrentClock();
  std::mt19937 generator(clock.TickCount());
  // One challenge serves all tries, so the expected answer is computed only once.
  const auto challenge = static_cast<std::uint16_t>(generator());
  const C2630Answer expected = C2630ChallengeAnswer(challenge, LinkWord);
  const std::uint64_t start = clock.TickCount64();
  do {
    std::uint8_t a[4] = {0, 0, 0, 0};
    std::uint32_t got = 0;
    const HRESULT hr = VenReq({kDirIn, 0x16, LinkWord, challenge}, a, 4, &got, false);
    // A failed request ends the check at once; only a short or wrong answer is tried again.
    if (FAILED(hr)) return hr;
    // Both words arrive low byte first: for challenge 0 and link word 0 the matching bytes are
    // 0x60, 0x60, 0x56, 0x40.
    const C2630Answer answer{static_cast<std::uint16_t>(a[0] | (a[1] << 8)),
                             static_cast<std::uint16_t>(a[2] | (a[3] << 8))};
    if (got == 4 && answer == expected) {
      clock.Sleep(10);
      return S_OK;
    }
    // With this pause the two-second limit allows roughly ten tries, and at least one is made.
    clock.Sleep(200);
  } while (clock.TickCount64() - start < kSelfCheckMs);
  VONDRA_LOG_DEBUG("%s: fail", "bCheckSelf");
  return E_ACCESSDENIED;
}

}  // namespace vondra
