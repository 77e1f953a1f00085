/*
 * Writes the sensor, firmware and FPGA images of a parsed package into an open camera, in that
 * order, and resets the device once a firmware image went in. The package's flags choose the route
 * of the firmware and FPGA images: flash blocks, one named value, the firmware-store requests or
 * the programming port. One progress object runs through the steps, and the helpers add to it by a
 * weight per byte. A failed pass is repeated once from the sensor data on, unless it is marked
 * final.
 */
#include "firmware/flash_update.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/trace.h"
#include "platform/clock.h"
#include "vondra/icam.h"

namespace vondra {

namespace {

constexpr std::uint32_t kUsbBlockBytes = 4096;
// Block 3 starts at byte 12288 and is therefore addressed as offset 48. The other transports get
// plain byte offsets, 3072 for their block 3.
constexpr std::uint32_t kUsbBlockOffsetStep = 16;  // offsets count 256-byte units
constexpr std::uint32_t kOtherBlockBytes = 1024;
constexpr std::uint32_t kUsbEraseUnit = 65536;
constexpr std::uint32_t kStepWaitMs = 10;
constexpr std::uint32_t kRetryWaitMs = 5000;
constexpr std::uint32_t kResetWaitMs = 2000;
constexpr int kReloadSeconds = 60;
// Whole passes over the package, not tries of a single block; those are counted by kFlashAttempts.
constexpr int kAttempts = 2;

constexpr int kFlashAttempts = 5;
// The largest flash block: USB cameras write 4096 bytes at once, the other transports 1024.
constexpr std::uint32_t kMaxFlashBlockBytes = 4096;
constexpr std::uint32_t kFlashPollMs = 10;
// A flash that reports busy for this long has stopped working.
constexpr std::uint32_t kFlashBusyLimitMs = 30000;

void Wait(std::uint32_t ms) { platform::CurrentClock().Sleep(ms); }

// Signals the flashing on the camera's LED where the camera offers it.
class LedSignal {
 public:
  // The query decides once, at construction, whether the LED is used. Only an exact S_OK turns it
  // on, so a positive success code leaves later Set calls without effect.
  explicit LedSignal(FlashTarget& camera)
      : camera_(camera), on_(camera.Camera().query_Name("usb32", nullptr, 0) == S_OK) {}
  // Runs on each return from FlashPackage, so a failed update puts the LED back to state 0 as
  // well.
  ~LedSignal() { Set(0, 0); }
  void Set(std::uint16_t state, std::uint16_t period) {
    if (on_) (void)camera_.Camera().put_LEDState(0, state, period);
  }

 private:
  FlashTarget& camera_;
  bool on_;
};

std::string StripModelName(std::string_view name) {
  std::string s(name);
  for (std::string_view cut : {std::string_view("(USB2.0)"), std::string_view("(USB3.0)"), std::string_view(" ")}) {
    // The search starts over after each erase, so repeated occurrences go too: "X 5 (USB3.0)"
    // becomes "X5".
    for (std::size_t at; (at = s.find(cut)) != std::string::npos;) s.erase(at, cut.size());
  }
  return s;
}

// One pass over the three images, stopping at the first error. `firmwareWritten` is set only after
// the whole firmware image succeeded and tells the caller to reset the device; `final` tells it
// not to try again.
HRESULT FlashAttempt(FlashTarget& camera, const FirmwarePackage& package, FlashProgress& progress, LedSignal& led,
                     VondraProgressCallback callback, void* ctx, bool& firmwareWritten, bool& final) {
  IUpdate& update = camera.Update();
  // A second pass starts the count from zero again, so the callback can see the percentage fall
  // back.
  progress.Set(0);
  // Sensor data.
  if (const auto sensor = package.Image(package.sensor); !sensor.empty()) {
    // Points per byte, so that the image's length does not change its share: 40,000 bytes give
    // 0.00025 each. The division is reached only for a non-empty image.
    const double w = 10.0 / static_cast<double>(sensor.size());
    if (const HRESULT hr = EraseFlashArea(camera, kAreaSensor, static_cast<std::uint32_t>(sensor.size()), progress, w);
        FAILED(hr))
      return hr;
    Wait(kStepWaitMs);
    if (const HRESULT hr = WriteFlashArea(camera, false, kAreaSensor, sensor, progress, w); FAILED(hr)) return hr;
  } else {
    progress.Set(10);
    progress.Report();
  }
  // Camera firmware.
  if (const auto firmware = package.Image(package.firmware); !firmware.empty()) {
    const double w = 20.0 / static_cast<double>(firmware.size());
    HRESULT hr;
    if (!package.iic) led.Set(2, 500);
    // The named value takes precedence when the package sets both flags.
    if (package.gige) {
      hr = WriteImageByName(camera, firmware, progress, w);
    } else if (package.iic) {
      hr = WriteImageFw(camera, firmware, progress, w);
    } else {
      // kAreaSelectedChip means whichever chip was selected last, so the selection has to come
      // before the erase and the write. Chip 0 takes the firmware, chip 1 the FPGA image.
      hr = update.FlashSelect(0);
      if (SUCCEEDED(hr)) {
        Wait(kStepWaitMs);
        hr = EraseFlashArea(camera, kAreaSelectedChip, static_cast<std::uint32_t>(firmware.size()), progress, w);
      }
      if (SUCCEEDED(hr)) {
        Wait(kStepWaitMs);
        hr = WriteFlashArea(camera, false, kAreaSelectedChip, firmware, progress, w);
      }
    }
    if (FAILED(hr)) return hr;
    firmwareWritten = true;
  } else {
    progress.Add(20);
    progress.Report();
  }
  // FPGA configuration.
  if (const auto fpga = package.Image(package.fpga); !fpga.empty()) {
    if (package.mpfspi) {
      led.Set(2, 500);
      // This route gets the caller's callback directly, so its percentages do not pass through
      // `progress`.
      const HRESULT hr = camera.ProgramFpga(kFpgaProgramAction, fpga, callback, ctx);
      if (FAILED(hr)) {
        final = true;  // a half-programmed FPGA is not programmed again from the start
        return hr;
      }
    } else {
      HRESULT hr = update.FlashSelect(1);
      if (SUCCEEDED(hr)) {
        led.Set(2, 1500);
        hr = EraseFlashArea(camera, kAreaSelectedChip, static_cast<std::uint32_t>(fpga.size()), progress,
                            10.0 / static_cast<double>(fpga.size()));
      }
      if (SUCCEEDED(hr)) {
        Wait(kStepWaitMs);
        led.Set(2, 500);
        // The package's `spi` flag becomes the `reload` argument: blocks go out without read-back
        // and the new image is started through the named value.
        hr = WriteFlashArea(camera, package.spi, kAreaSelectedChip, fpga, progress,
                            58.0 / static_cast<double>(fpga.size()));
      }
      // Chip 0 is selected again before the FPGA is told to reload. The steps are chained, so the
      // reload is requested only after a complete write.
      if (SUCCEEDED(hr)) hr = update.FlashSelect(0);
      if (SUCCEEDED(hr)) {
        Wait(kStepWaitMs);
        hr = update.FlashReloadFpga();
      }
      if (FAILED(hr)) return hr;
    }
  } else {
    progress.Add(68);
    progress.Report();
  }
  return S_OK;
}

}  // namespace

void FlashProgress::Report() const {
  if (!callback_) return;
  // Rounds down, so 30.7 is reported as 30, and bounds the result because the sum of the added
  // shares is not limited anywhere else.
  const double whole = std::floor(value_);
  callback_(static_cast<int>(std::clamp(whole, 0.0, 100.0)), ctx_);
}

HRESULT WriteFlashBlock(IUpdate& update, bool noVerify, std::uint8_t area, const void* data, std::uint32_t length,
                        std::uint32_t offset, std::uint32_t blockSize) {
  if (!data) return E_POINTER;
  // Checked before anything is taken: a block larger than any flash writes at once would
  // only cost the host memory (two buffers of its size) and then fail at the device.
  if (blockSize == 0 || blockSize > kMaxFlashBlockBytes || length > blockSize) return E_INVALIDARG;
  // A short block is padded with the erased-flash value, so the bytes behind the data
  // stay as the erase left them.
  std::vector<std::uint8_t> block(blockSize, 0xFF);
  std::memcpy(block.data(), data, length);
  std::vector<std::uint8_t> readBack(noVerify ? 0 : blockSize);
  platform::Clock& clock = platform::CurrentClock();

  // Only a mismatch leads to another write; a failing request returns at once. With `noVerify` the
  // first write that leaves the busy state is the last.
  for (int attempt = 0; attempt < kFlashAttempts; ++attempt) {
    HRESULT hr = update.FlashWrite(area, block.data(), blockSize, offset);
    if (FAILED(hr)) return hr;
    clock.Sleep(kFlashPollMs);
    // Counts the time slept, not the time spent in the requests: 3000 sleeps of 10 ms reach the
    // limit. E_PENDING and success codes other than S_OK both mean keep waiting.
    for (std::uint32_t waited = 0;; waited += kFlashPollMs) {
      const HRESULT busy = update.FlashBusy(area);
      if (busy == S_OK) break;
      // A failing request is not a busy flash: a device that left the bus ends the write.
      if (FAILED(busy) && busy != E_PENDING) return busy;
      if (waited >= kFlashBusyLimitMs) return RPC_E_TIMEOUT;
      clock.Sleep(kFlashPollMs);
    }
    if (noVerify) return S_OK;
    hr = update.FlashRead(area, readBack.data(), blockSize, offset);
    if (FAILED(hr)) return hr;
    // Compares the caller's bytes only; the 0xFF padding behind a short block is not checked.
    if (std::memcmp(readBack.data(), data, length) == 0) return S_OK;
  }
  return E_DATAERROR;
}

HRESULT EraseFlashArea(FlashTarget& camera, std::uint8_t area, std::uint32_t bytes, FlashProgress& progress,
                       double weightPerByte) {
  IUpdate& update = camera.Update();
  // Off USB a single request for block 0 stands for the whole area.
  if (!camera.OnUsb()) {
    if (const HRESULT hr = update.FlashErase(area, 0); FAILED(hr)) return hr;
    progress.Add(bytes * weightPerByte);
    progress.Report();
    return S_OK;
  }
  // Rounds up to 64 KiB units and erases at least one: 100,000 bytes need 2 blocks. Each block
  // then adds an equal part of the area's weight.
  const std::uint32_t blocks = std::max<std::uint32_t>(1, (bytes + kUsbEraseUnit - 1) / kUsbEraseUnit);
  if (const HRESULT hr = update.FlashErase(area, 0); FAILED(hr)) return hr;
  progress.Add(bytes * weightPerByte / blocks);
  progress.Report();
  for (std::uint32_t block = 1; block < blocks; ++block) {
    Wait(kStepWaitMs);
    // A later block that does not erase shows in the read-back of the write.
    (void)update.FlashErase(area, block);
    progress.Add(bytes * weightPerByte / blocks);
    progress.Report();
  }
  return S_OK;
}

// Works in two passes, each worth half the weight: write all blocks with their own read-back, then
// read the whole area again. With `reload` there is only the writing pass, at full weight,
// followed by the reload.
HRESULT WriteFlashArea(FlashTarget& camera, bool reload, std::uint8_t area, std::span<const std::uint8_t> data,
                       FlashProgress& progress, double weightPerByte) {
  IUpdate& update = camera.Update();
  const bool usb = camera.OnUsb();
  const std::uint32_t blockBytes = usb ? kUsbBlockBytes : kOtherBlockBytes;
  const std::uint32_t offsetStep = usb ? kUsbBlockOffsetStep : kOtherBlockBytes;
  const double stepWeight = reload ? 1.0 : 0.5;
  const std::size_t blocks = (data.size() + blockBytes - 1) / blockBytes;
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto piece = data.subspan(b * blockBytes, std::min<std::size_t>(blockBytes, data.size() - b * blockBytes));
    // The last piece may be shorter than a block; WriteFlashBlock pads it, so the device still
    // receives full blocks.
    const HRESULT hr = WriteFlashBlock(update, reload, area, piece.data(), static_cast<std::uint32_t>(piece.size()),
                                       static_cast<std::uint32_t>(b * offsetStep), blockBytes);
    if (FAILED(hr)) return hr;
    progress.Add(piece.size() * weightPerByte * stepWeight);
    progress.Report();
  }
  if (reload) {
    // A reload that cannot be asked for leaves the new image unchecked and not running:
    // that is a failure, never a success.
    if (const HRESULT hr = camera.Camera().set_Name("reloadflash", nullptr, 0); FAILED(hr)) return hr;
    // Gives the device a fixed minute and adds one point in total, 1/60 per second. The outcome of
    // the reload is not queried here.
    for (int s = 0; s < kReloadSeconds; ++s) {
      Wait(1000);
      progress.Add(1.0 / kReloadSeconds);
      progress.Report();
    }
    return S_OK;
  }
  std::vector<std::uint8_t> readBack(blockBytes);
  // A mismatch is remembered rather than returned, so the pass still covers all blocks and
  // progress runs to its end. A failing read does stop it.
  bool equal = true;
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto piece = data.subspan(b * blockBytes, std::min<std::size_t>(blockBytes, data.size() - b * blockBytes));
    std::fill(readBack.begin(), readBack.end(), 0);
    const HRESULT hr = update.FlashRead(area, readBack.data(), blockBytes, static_cast<std::uint32_t>(b * offsetStep));
    if (FAILED(hr)) return hr;
    Wait(kStepWaitMs);
    // A non-negative result is taken as the number of bytes read, so a short read counts as a
    // mismatch even if the bytes that came are equal.
    if (static_cast<std::size_t>(hr) < piece.size() || std::memcmp(readBack.data(), piece.data(), piece.size()) != 0)
      equal = false;
    progress.Add(piece.size() * weightPerByte * stepWeight);
    progress.Report();
  }
  return equal ? S_OK : E_DATAERROR;
}

HRESULT WriteImageByName(FlashTarget& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                         double weightPerByte) {
  // The whole image goes over in one call, without an erase or block offsets from this side.
  if (const HRESULT hr = camera.Camera().set_Name("enum", image.data(), static_cast<int>(image.size())); FAILED(hr)) return hr;
  progress.Add(image.size() * weightPerByte * 0.5);
  progress.Report();
  std::vector<std::uint8_t> back(image.size(), 0);
  const HRESULT hr = camera.Camera().query_Name("enum", back.data(), static_cast<int>(back.size()));
  if (FAILED(hr)) return hr;
  // A count below the image size is E_FAIL, and different bytes are E_DATAERROR, so the two causes
  // stay apart for the caller.
  if (static_cast<std::size_t>(hr) < image.size()) return E_FAIL;
  progress.Add(image.size() * weightPerByte * 0.5);
  progress.Report();
  return std::equal(back.begin(), back.end(), image.begin()) ? S_OK : E_DATAERROR;
}

HRESULT WriteImageFw(FlashTarget& camera, std::span<const std::uint8_t> image, FlashProgress& progress,
                     double weightPerByte) {
  IUpdate& update = camera.Update();
  const auto length = static_cast<std::uint32_t>(image.size());
  if (const HRESULT hr = update.bFWWrite(length, image.data()); FAILED(hr)) return hr;
  progress.Add(image.size() * weightPerByte * 0.5);
  progress.Report();
  std::vector<std::uint8_t> back(image.size(), 0);
  const HRESULT hr = update.bFWRead(length, back.data());
  if (FAILED(hr)) return hr;
  // Stricter than WriteImageByName: the count must equal the length exactly, so a longer answer
  // fails too.
  if (static_cast<std::uint32_t>(hr) != length) return E_FAIL;
  progress.Add(image.size() * weightPerByte * 0.5);
  progress.Report();
  return std::equal(back.begin(), back.end(), image.begin()) ? S_OK : E_DATAERROR;
}

// Only the camera's name is stripped. Package entries are compared as they stand, so an entry
// containing a space cannot match, and an empty list matches nothing. FlashPackage does not call
// this; the caller has to check beforehand.
bool MatchPackageModel(std::string_view cameraModelName, const FirmwarePackage& package) {
  const std::string stripped = StripModelName(cameraModelName);
  return std::any_of(package.models.begin(), package.models.end(),
                     [&](const std::string& m) { return m == "*" || m == stripped; });
}

HRESULT FlashPackage(FlashTarget& camera, const FirmwarePackage& package, VondraProgressCallback callback, void* ctx) {
  LedSignal led(camera);
  FlashProgress progress(callback, ctx);
  bool firmwareWritten = false;
  HRESULT hr = S_OK;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The pause comes only between passes, so the first starts at once and a last failure returns
    // without delay.
    if (attempt > 0) Wait(kRetryWaitMs);
    bool final = false;
    hr = FlashAttempt(camera, package, progress, led, callback, ctx, firmwareWritten, final);
    VONDRA_LOG_DEBUG("%s: attempt %d, hr = 0x%08x", "FlashPackage", attempt + 1, static_cast<unsigned>(hr));
    if (SUCCEEDED(hr) || final) break;
  }
  // After a failure the device is not reset, even if its firmware image was written before a later
  // step failed.
  if (FAILED(hr)) return hr;
  Wait(kResetWaitMs);
  if (firmwareWritten) {
    Wait(kStepWaitMs);
    IUpdate& update = camera.Update();
    // The device restarts into the new firmware and leaves the bus for a moment: the
    // answer to the reset request may not arrive.
    (void)update.FlashResetDevice();
  }
  // The closing points come after the reset request, so they do not show that the device has
  // restarted.
  progress.Add(2);
  progress.Report();
  return S_OK;
}

}  // namespace vondra
