/*
 * Plays one USB camera in memory: control requests change registers, flash, EEPROM and UART state,
 * while submitted reads take frames or event messages from queues. Control and SubmitRead work
 * under mutex_ and call Serve, which matches waiting reads with queued bytes and collects the
 * results; Finish completes them once the lock is dropped. Generated frames come from the producer
 * thread when the persona has a frame period, from Serve when it has none, or from a chosen
 * register write. They pass MakeFrame, Shaped and Stamped before they are queued. Open must have
 * succeeded before requests and reads are answered.
 */
#include "sim/sim_usb_device.h"

#include "sim/sim_fpga_port.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/frame_bytes.h"
#include "base/worker_guard.h"
#include "device/families/c2630_challenge.h"
#include "device/scrambler.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "sim/sim_thread_mark.h"
#include "sim/wire_encode.h"

namespace vondra::sim {

// The first word of a bulk hardware entry that writes a 16-bit register.
constexpr std::uint16_t kBulkRegisterTag = 0x02BA;

namespace {

// Kinds without a case of their own, such as Gone and Stall, come out as ERROR_GEN_FAILURE.
DWORD ErrorOf(FaultKind kind) {
  switch (kind) {
    case FaultKind::Timeout: return ERROR_SEM_TIMEOUT;
    case FaultKind::Cancelled: return ERROR_OPERATION_ABORTED;
    case FaultKind::Unsupported: return ERROR_INVALID_FUNCTION;
    case FaultKind::Busy: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

// Low byte first, whatever the host's own byte order: the bytes 34 12 give 0x1234.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Byte i holds the low byte of i + number, then the first four bytes are overwritten with the
// number itself, little-endian. Frame 258 begins 02 01 00 00 and goes on with 06, as 4 + 258 =
// 262. A frame of fewer than four bytes holds just the low bytes of the number.
std::vector<std::uint8_t> CounterFrame(std::uint64_t number, std::uint32_t bytes) {
  std::vector<std::uint8_t> f = MakeFrameBytes(bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) f[i] = static_cast<std::uint8_t>(i + number);
  for (std::uint32_t i = 0; i < 4 && i < bytes; ++i) f[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return f;
}

// Gives the scene's colour at one point. The upper three quarters are eight vertical bars, the
// rest is a red, a green and a blue ramp side by side: with 480 rows, rows 0 to 359 show bars and
// 360 to 479 ramps.
std::array<std::uint8_t, 3> ColourBarsRgb(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // White, yellow, cyan, green, magenta, red, blue, black at 75 % level (bit 2 red, bit 1
  // green, bit 0 blue of each bar's mask).
  static constexpr std::uint8_t kBars[8] = {7, 6, 3, 2, 5, 4, 1, 0};
  // 75 % of 255 is 191.25, cut to a whole number.
  constexpr std::uint8_t kLevel = 191;
  // Keeps the divisions by width below from dividing by zero; an empty picture is black.
  if (width == 0 || height == 0) return {0, 0, 0};
  if (y < height - height / 4) {
    // x is widened to 64 bits so that x * 8 cannot wrap, and the limit of 7 keeps an x at or past
    // the width in the last bar. At width 640, x = 100 gives 800 / 640 = 1, mask 6: red and green,
    // which is yellow.
    const std::uint8_t mask = kBars[std::min<std::uint64_t>(7, std::uint64_t{x} * 8 / width)];
    return {static_cast<std::uint8_t>(mask & 4 ? kLevel : 0), static_cast<std::uint8_t>(mask & 2 ? kLevel : 0),
            static_cast<std::uint8_t>(mask & 1 ? kLevel : 0)};
  }
  // The ramp rises over the whole width, not afresh in each third. At width 640 red covers x 0 to
  // 213 and rises from 0 to 85, and green goes on from there. Dividing by width - 1 brings the
  // last column to 255; the maximum with 1 covers a picture one column wide.
  const auto ramp = static_cast<std::uint8_t>(std::uint64_t{x} * 255 / std::max<std::uint32_t>(1, width - 1));
  const std::uint32_t third = std::min<std::uint32_t>(2, x * 3 / width);
  std::array<std::uint8_t, 3> rgb{0, 0, 0};
  rgb[third] = ramp;
  return rgb;
}

// Draws the scene as a sensor delivers it: one mosaic sample a pixel for orders 0 to 3, a grey
// value for other orders, or blue, green and red bytes when sampleBytes is 3. A sampleBytes other
// than 2 or 3 counts as 1. Bytes beyond the picture, such as a trailer, stay as MakeFrameBytes
// made them.
std::vector<std::uint8_t> ColourBarsFrame(std::uint32_t width, std::uint32_t height, std::uint32_t sampleBytes,
                                          std::uint8_t order, std::uint32_t bytes, const SensorResponse& response,
                                          std::uint32_t depth) {
  // [order][row & 1][column & 1] -> channel (0 red, 1 green, 2 blue), the library's tile orders.
  static constexpr std::uint8_t kTiles[4][2][2] = {
      {{1, 2}, {0, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 0}, {2, 1}}};
  std::vector<std::uint8_t> f = MakeFrameBytes(bytes);
  const std::uint32_t step = sampleBytes == 2 || sampleBytes == 3 ? sampleBytes : 1;
  // The sensor reads out its bottom row first, as the real sensors do: delivered row y shows
  // scene row height - 1 - y, and the mosaic tile follows the delivered rows.
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (std::size_t{y} * width + x) * step;
      // A buffer smaller than the picture ends the drawing after the last whole pixel instead of
      // writing past the end.
      if (at + step > f.size()) return f;
      const std::array<std::uint8_t, 3> rgb = ColourBarsRgb(x, height - 1 - y, width, height);
      if (step == 3) {
        // Channel c goes to byte 2 - c, so red, numbered 0, lands last and memory holds blue,
        // green, red.
        for (int c = 0; c < 3; ++c) f[at + 2 - c] = RawSample(response, rgb, c);
        continue;
      }
      // Order 0 gives green, blue, green, blue on delivered row 0 and red, green on row 1. The
      // grey weights add up to 77 + 150 + 29 = 256, so the shift by 8 keeps the level: a white of
      // 191 stays 191.
      const std::uint8_t v = order < 4 ? RawSample(response, rgb, kTiles[order][y & 1][x & 1])
                                       : static_cast<std::uint8_t>((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
      if (step == 2) {
        const std::uint16_t wide = DeepSample(v, depth);
        f[at] = static_cast<std::uint8_t>(wide & 0xFF);
        f[at + 1] = static_cast<std::uint8_t>(wide >> 8);
      } else {
        f[at] = v;
      }
    }
  }
  return f;
}

// Describes the samples a format is drawn with: bytes each, bit depth, whether the scene can be
// drawn in it, and whether the drawing is encoded afterwards. For an encoded format the byte count
// is that of the drawing, not of the wire: format 12 is drawn at two bytes a pixel and sent at one
// and a half. Sizes on the wire must come from WireFrameBytes.
WireFormat WireFormatOf(std::uint8_t format) {
  switch (format) {
    case 0:  // RAW8
    case 9:  // GMCY8
      return {1, 8, true};
    case 8:  // RGB888
      return {3, 8, true};
    case 5:  // YUV411
      // Not drawn, so MakeOpenFrame sends counter frames of the right size in this format.
      return {1, 8, false};
    case 7:  // YUV444: drawn as blue, green, red, then encoded
      return {3, 8, true, true};
    case 6:   // VUYY
    case 11:  // UYVY
      return {3, 8, true, true};
    case 12:  // RAW12PACK
      return {2, 12, true, true};
    case 19:  // RAW10PACK
      return {2, 10, true, true};
    case 1: return {2, 10, true};
    case 2:
    case 10: return {2, 12, true};
    case 3: return {2, 14, true};
    case 13: return {2, 11, true};
    default: return {2, 16, true};  // RAW16 and the HDR formats
  }
}

// The two packed formats are rounded up to a multiple of 16 bytes: 100 pixels take 150 bytes in
// format 12, sent as 160, and 125 bytes in format 19, sent as 128. Format 7 needs no case of its
// own, as it takes three bytes a pixel both drawn and sent.
std::uint64_t WireFrameBytes(std::uint8_t format, std::uint64_t pixels) {
  if (format == 12) return (3 * pixels / 2 + 15) & ~std::uint64_t{15};
  if (format == 19) return (10 * pixels / 8 + 15) & ~std::uint64_t{15};
  if (format == 6 || format == 11) return 2 * pixels;
  return pixels * WireFormatOf(format).sampleBytes;
}

// Registers start from the persona's tables. EEPROM is made here in its erased state, while the
// flash chips and the data port are made at first use, by FlashChip and DataPortBytes.
SimUsbDevice::SimUsbDevice(Persona persona, std::u16string path)
    : persona_(std::move(persona)), path_(std::move(path)), fpga_(std::make_unique<SimFpgaPort>()) {
  reg16_ = persona_.registers16;
  reg32_ = persona_.registers32;
  // Each device has a sensor of its own, whatever other devices the persona made.
  if (persona_.sensorModel) persona_.sensorModel = persona_.sensorModel->Clone();
  eeprom_.assign(persona_.eepromSize, 0xFF);
  // A persona without a fixed frame size gets no source here; its frames come from a sensor scene,
  // SetFrameSource or QueueFrame.
  if (persona_.frameBytes > 0) {
    source_ = CounterFrame;
    sceneSource_ = persona_.scene == Persona::Scene::ColourBars;
  }
  // The sensor answers light as the model's colour processing expects of it.
  if (sceneSource_)
    if (const CameraModel* model = ModelTable().FindByProductId(persona_.productId);
        model != nullptr && model->colourMatrix[0] != 0.0)
      response_ = SensorResponseOf(model->colourMatrix, model->wbGain);
  // A coloured light scales each scene channel before the sensor sees it.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) response_[3 * row + c] *= persona_.light[c] / 100.0;
  // ExposureScale measures the exposure and gain in force against the model's defaults, so the
  // reference is needed just for the scene that is exposed.
  if (sceneSource_)
    if (const CameraModel* model = ModelTable().FindByProductId(persona_.productId); model != nullptr)
      exposureReference_ = {model->expoDefault, model->gainDefault};
  // TakeFault counts faults down and erases them in this copy. The persona keeps its full list, so
  // a device that PlugAgain makes from GetPersona starts with the faults anew.
  faults_ = persona_.faults;
}

// The flag is set under the lock so that the producer cannot miss it between testing its wait
// condition and falling asleep. The thread uses the members until it ends, so it must be joined
// before they are destroyed.
SimUsbDevice::~SimUsbDevice() {
  {
    std::lock_guard lock(mutex_);
    producerStop_ = true;
  }
  producerCv_.notify_all();
  if (producer_.joinable()) producer_.join();
}

// ---------------------------------------------------------------- wire side

DWORD SimUsbDevice::Open() {
  std::lock_guard lock(mutex_);
  if (gone_) return ERROR_FILE_NOT_FOUND;
  // An injected fault is taken before the busy test, so it is used up even when the device is
  // already open.
  if (auto f = TakeFault(FaultTarget::Open, 0, 0)) return ErrorOf(f->kind);
  if (open_) return ERROR_ACCESS_DENIED;  // the device file is opened without sharing
  open_ = true;
  return ERROR_SUCCESS;
}

void SimUsbDevice::Close() {
  // Close ends the session but not the device: registers, flash, waiting event messages and a
  // halted pipe are still there at the next Open. Results and the thread are gathered under the
  // lock and dealt with after it.
  std::vector<Completion> done;
  std::thread retired;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    FailAllReads(ERROR_OPERATION_ABORTED, done);
    StopStreaming();
    // StopStreaming drops just a partly read frame; whole ones would otherwise be the first thing
    // the next session reads.
    frames_.clear();
    // Moving the thread out leaves producer_ not joinable, which StartStreaming requires before it
    // starts another. The join has to wait until the lock is dropped, because the producer needs
    // mutex_ to reach the end of its loop.
    retired = std::move(producer_);
  }
  producerCv_.notify_all();
  if (retired.joinable()) retired.join();
  Finish(done);
}

UsbDeviceDescriptor SimUsbDevice::Descriptor() const {
  std::lock_guard lock(mutex_);
  return UsbDeviceDescriptor::Make(persona_.vendorId, persona_.productId, persona_.bcdDevice, persona_.bcdUsb);
}

// Runs one request: first an injected fault, then the persona's control model, then HandleControl.
// The outcome is logged whatever it was. What must not happen under the lock, namely joining the
// producer, completing reads and re-enumerating, is collected inside the block and done after it.
DWORD SimUsbDevice::Control(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred) {
  transferred = 0;
  std::vector<Completion> done;
  std::thread retired;
  bool reenumerate = false;
  std::function<void()> reenumerateHandler;
  DWORD err = ERROR_SUCCESS;
  {
    std::lock_guard lock(mutex_);
    RequestRecord rec;
    rec.requestType = setup.requestType;
    rec.request = setup.request;
    // The plain fields start as sent; HandleControl replaces them with the unmasked numbers for
    // the requests that mask them.
    rec.value = rec.plainValue = setup.value;
    rec.index = rec.plainIndex = setup.index;
    rec.length = setup.length;
    rec.tick = platform::CurrentClock().TickCount64();
    if (!setup.IsIn() && setup.length && data) rec.data.assign(data, data + setup.length);

    // A ShortRead fault lets the request run and trims its answer afterwards. Another kind takes
    // the request's place, so apart from Gone it leaves the device's state as it was.
    std::optional<Fault> fault;
    if (gone_ || !open_) {
      err = ERROR_GEN_FAILURE;
    } else if ((fault = TakeFault(FaultTarget::Control, setup.request, 0)) && fault->kind != FaultKind::ShortRead) {
      // Acts as an unplug in the middle of the request: this request fails, and so do the reads
      // already waiting on both endpoints.
      if (fault->kind == FaultKind::Gone) {
        gone_ = true;
        FailAllReads(ERROR_GEN_FAILURE, done);
        StopStreaming();
      }
      err = ErrorOf(fault->kind);
    } else {
      // A model that returns no value leaves the request to HandleControl.
      std::optional<DWORD> model;
      if (persona_.controlModel)
        model = persona_.controlModel->Handle(setup, data, transferred, platform::CurrentClock().TickCount64());
      err = model ? *model : HandleControl(setup, data, transferred, rec, reenumerate);
      if (err == ERROR_SUCCESS && !setup.IsIn()) transferred = setup.length;  // the whole data stage was taken
      // An answer of 16 bytes with shortBy 4 is reported as 12, and a shortBy above the length
      // gives 0. The log entry is filled after this, so it holds the shortened answer.
      if (err == ERROR_SUCCESS && fault && setup.IsIn())
        transferred -= std::min(transferred, fault->shortBy);
    }
    if (setup.IsIn() && err == ERROR_SUCCESS && data) rec.data.assign(data, data + transferred);
    rec.result = err;
    log_.push_back(std::move(rec));
    while (log_.size() > logCapacity_) log_.pop_front();
    // The request may have started or resumed the stream, made a frame or queued an event, so the
    // waiting reads are tried again.
    Serve(done);
    // A producer told to stop ends by itself but stays joinable, and StartStreaming starts no new
    // one while that is so. It is therefore taken out as soon as the stream is off.
    if (!streaming_) retired = std::move(producer_);
    if (reenumerate) reenumerateHandler = reenumerate_;
  }
  producerCv_.notify_all();
  if (retired.joinable()) retired.join();
  Finish(done);
  // Comes last and without the lock: the bus's handler detaches this device, and Unplug takes
  // mutex_ and may join the producer.
  if (reenumerateHandler) reenumerateHandler();
  return err;
}

// Called with mutex_ held. Answers go into data with their length in transferred, unmasked numbers
// go into rec for the log, and reenumerate is raised when the device is to leave the bus; Control
// acts on it after unlocking.
DWORD SimUsbDevice::HandleControl(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred,
                                  RequestRecord& rec, bool& reenumerate) {
  const bool in = setup.IsIn();
  const std::uint16_t len = setup.length;
  // The host XORs this word onto the numbers it masks; XORing it again gives them back. It follows
  // from the link word of the last self check, request 0x16.
  const std::uint16_t w = Word();
  // More bytes than the host asked for are dropped: a four-byte answer to a request of length 2
  // sends the first two.
  auto answer = [&](std::initializer_list<std::uint8_t> bytes) {
    std::uint32_t n = 0;
    for (std::uint8_t b : bytes) {
      if (n >= len) break;
      data[n++] = b;
    }
    transferred = n;
  };
  // At most 16 bytes go out, filled up with zeros; a text of 16 characters or more is sent without
  // a terminator.
  auto answerText = [&](const std::string& text) {
    std::uint32_t n = std::min<std::uint32_t>(len, 16);
    std::memset(data, 0, n);
    std::memcpy(data, text.data(), std::min<std::size_t>(n, text.size()));
    transferred = n;
  };
  // Anything but another read of the receive register breaks up a pair of UART reads, so the next
  // read of it counts as a first one again.
  if (setup.request != 0x0A || !in || static_cast<std::uint16_t>(setup.index ^ w) != persona_.uartRxRegister)
    uartRxPeeked_ = false;
  // The status stage of a write that a legacy device reads back.
  auto writeStatus = [&] {
    if (in && len) answer({1});
  };
  // After these two tests a handler can use data for len bytes without a test of its own; data may
  // be null only when len is 0.
  if (in && len && !data) return ERROR_INVALID_PARAMETER;
  if (!in && len && !data) return ERROR_INVALID_PARAMETER;

  // The FPGA programming port shares request codes with the flash operations; its
  // transfers are a command byte and at most 16 data bytes sent with index 0, which no
  // flash block past the chip's first page is.
  if (fpga_->Entered() && len <= 17) {
    // Value 0x8000 with index 0x1000 is address 0x10008000, the start of the flash window in the
    // 0xA0 case below. The length keeps the two apart: a shift has at most 17 bytes, a flash block
    // there more than 17.
    const bool bootShift = setup.request == 0xA0 && setup.value == 0x8000 && setup.index == 0x1000;
    if (!in && ((setup.request == 0x31 && setup.index == 0) || bootShift)) {
      fpga_->ShiftOut({data, len});
      return ERROR_SUCCESS;
    }
    if (in && setup.request == 0x32 && setup.index == 1) {
      fpga_->ReadBack({data, len});
      transferred = len;
      return ERROR_SUCCESS;
    }
    // With another index, 0x34 still reaches the flash busy answer in the switch below, even while
    // the port is open.
    if (in && setup.request == 0x34 && (setup.index == 1 || setup.index == 3)) {
      answer({fpga_->Status()});
      return ERROR_SUCCESS;
    }
  }

  // Some personas reach the sensor with request codes of their own. These are turned into 0x0A and
  // 0x0B here, and the codes 0x0A and 0x0B themselves then become commands for the sensor model,
  // which stall if there is none or it refuses them.
  std::uint8_t request = setup.request;
  if (persona_.sensorReadRequest != 0) {
    if (request == persona_.sensorReadRequest) {
      request = 0x0A;
    } else if (request == persona_.sensorWriteRequest) {
      request = 0x0B;
    } else if (request == 0x0A || request == 0x0B) {
      if (!persona_.sensorModel || !persona_.sensorModel->Command(request, setup.value, setup.index))
        return ERROR_GEN_FAILURE;
      producerCv_.notify_all();
      writeStatus();
      return ERROR_SUCCESS;
    }
  }
  switch (request) {
    case 0x01:  // legacy mode
      // Mode 3 starts the stream and 0 stops it; other modes are just recorded.
      legacyModes_.push_back(setup.value);
      if (setup.value == 3) StartStreaming();
      if (setup.value == 0) StopStreaming();
      return ERROR_SUCCESS;
    case 0x10:
      if (!in) return ERROR_GEN_FAILURE;
      answer({persona_.firmwareLevel});
      return ERROR_SUCCESS;
    case 0x11:
      formatWidth_ = setup.value;
      formatHeight_ = setup.index;
      return ERROR_SUCCESS;
    case 0x16: {  // self check; the value carries the link word of this open
      if (!in) return ERROR_GEN_FAILURE;
      // The new link word changes the mask for the requests that follow. The word w of this
      // request was still taken from the old one.
      linkWord_ = setup.value;
      ++selfCheckPollsSeen_;
      // The poll is counted first: with selfCheckPolls 2, the first two polls answer not ready and
      // the third is ready. With 0xFFFFFFFF no poll is.
      const bool ready =
          persona_.selfCheckPolls != 0xFFFFFFFFu && selfCheckPollsSeen_ > persona_.selfCheckPolls;
      if (persona_.challengeSelfCheck) {
        // The bridge answers the challenge in the index with two little-endian words.
        const C2630Answer a = ready ? C2630ChallengeAnswer(setup.index, setup.value) : C2630Answer{0, 0};
        answer({static_cast<std::uint8_t>(a.first), static_cast<std::uint8_t>(a.first >> 8),
                static_cast<std::uint8_t>(a.second), static_cast<std::uint8_t>(a.second >> 8)});
        return ERROR_SUCCESS;
      }
      answer({static_cast<std::uint8_t>(ready ? 8 : 0), 0});
      return ERROR_SUCCESS;
    }
    case 0x17:
      if (in) answer({0, 0});
      legacyModes_.push_back(0x17);
      return ERROR_SUCCESS;
    case 0x23:
      osVersion_ = setup.index;
      return ERROR_SUCCESS;
    case 0x87:
      newOpen_ = true;
      return ERROR_SUCCESS;
    case 0x88:
      newOpen_ = false;
      StopStreaming();
      return ERROR_SUCCESS;
    case 0x89:
      // A pause leaves the stream on: Serve holds the frame reads and the producer makes nothing
      // until a value of 0, or a new start after a stop, lifts it.
      paused_ = setup.value != 0;
      return ERROR_SUCCESS;
    case 0x8A:
      StartStreaming();
      return ERROR_SUCCESS;
    case 0x8B:
      StopStreaming();
      return ERROR_SUCCESS;
    case 0x0A: {  // masked 16-bit register read, big-endian
      if (!in) return ERROR_GEN_FAILURE;
      const auto reg = static_cast<std::uint16_t>(setup.index ^ w);
      rec.plainIndex = reg;
      rec.plainValue = static_cast<std::uint16_t>(setup.value ^ w);
      // The persona's register model is told of the read before the value is looked up below.
      RegistersReading(reg);
      // A register that was not written reads 0 but is not created by the read: FormatInForce, for
      // one, takes a missing register as no format and a stored 0 as format 0.
      std::uint16_t v = reg16_.count(reg) ? reg16_[reg] : 0;
      // With the bytes 41 42 43 waiting, both reads of the first pair give 0x4241, and the second
      // of them removes 41 and 42. The next pair gives 0x0043.
      if (persona_.uartRxRegister != 0 && reg == persona_.uartRxRegister) {
        // The host reads a register twice and keeps the second answer (the first may be
        // stale): the first read of a pair shows the bytes, the second takes them.
        v = uartRxPeeked_ ? TakeUartWord() : PeekUartWord();
        uartRxPeeked_ = !uartRxPeeked_;
      }
      // The counter runs down by being asked: with three busy polls set, three reads answer 1 and
      // the fourth 0. Request 0x34 counts down the same number.
      if (reg == 0x2E00) {  // flash busy
        v = flashBusyLeft_ ? 1 : 0;
        if (flashBusyLeft_) --flashBusyLeft_;
      }
      // An answer from the sensor model replaces whatever was found above.
      if (persona_.sensorModel)
        if (const auto answered = persona_.sensorModel->RegReading(reg16_, reg)) v = *answered;
      answer({static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
      return ERROR_SUCCESS;
    }
    case 0x0B: {  // masked 16-bit register write
      const auto reg = static_cast<std::uint16_t>(setup.index ^ w);
      const auto v = static_cast<std::uint16_t>(setup.value ^ w);
      rec.plainIndex = reg;
      rec.plainValue = v;
      // On a persona with bridgeReadSelect, a 0 written outside 0x1000 to 0x11FF is taken as
      // choosing a register to read. It is logged and answered but must not clear the register's
      // stored value.
      const bool select = persona_.bridgeReadSelect && v == 0 && (reg < 0x1000 || reg > 0x11FF);
      if (!select) {
        // Compared before the store, while the old value is still there. Writing a mode or format
        // again with the value it has drops no frames.
        const bool modeChange = (persona_.modeRegister != 0 && reg == persona_.modeRegister && reg16_[reg] != v) ||
                                (persona_.pixelFormatRegister != 0 && reg == persona_.pixelFormatRegister &&
                                 reg16_[reg] != v);
        // The size is worked out before and after the store, since a window register or the sensor
        // model can change it as well as the mode.
        const std::uint32_t bytesBefore = GeneratedFrameBytes();
        reg16_[reg] = v;
        if (persona_.sensorModel) {
          persona_.sensorModel->RegWritten(reg16_, reg, v);
          producerCv_.notify_all();  // the write may release frames
        }
        if (persona_.uartTxRegister != 0 && reg == persona_.uartTxRegister) SendUartByte(static_cast<std::uint8_t>(v));
        // The written number replaces the triggers still waiting and is not added to them.
        // TakeTriggerForFrame does not count down 0xFFFF, so that value keeps frames coming until
        // another is written.
        if (persona_.triggerCountRegister != 0 && reg == persona_.triggerCountRegister) {
          triggersPending_ = v;
          producerCv_.notify_all();
        }
        // The I/O bridge reads its settings back from a mirror 0x200 lower.
        const bool bridge = (reg & 0xFF00) == 0xEC00;
        if (bridge) reg16_[static_cast<std::uint16_t>(reg - 0x200)] = v;
        // The sequencer is told the mirror address of a bridge register: a write to 0xEC10 arrives
        // there as 0xEA10, so the persona must name such registers by their mirror.
        SequencerWritten(bridge ? static_cast<std::uint16_t>(reg - 0x200) : reg, v);
        // The size alone would not do: a new format can need as many bytes as the old one and
        // still lay them out differently.
        if (modeChange || GeneratedFrameBytes() != bytesBefore) {
          // The generated frames of the old mode are gone, the one being read included.
          std::erase_if(frames_, [](const Frame& f) { return f.generated; });
          // The producer may be waiting for the queue to fall below two frames, and room has just
          // been made.
          producerCv_.notify_all();
        }
      }
      if (!select) RegistersWritten(reg, v);
      // Comes after the store and after old frames were dropped, so the frame made for this write
      // has the new settings and stays queued.
      if (!select) FrameAtWrite(reg);
      // Programs the block sent earlier with request 0xD9 at the address held in 0x3500 and
      // 0x3300, so both must be in place before this write.
      if (reg == 0x2100 && v == 1) FlashWriteFromRegisters();
      writeStatus();
      return ERROR_SUCCESS;
    }
    case 0x26: {  // masked sensor register write: 16-bit address in the index, value in the value
      const auto address = static_cast<std::uint16_t>(setup.index ^ w);
      const auto v = static_cast<std::uint16_t>(setup.value ^ w);
      rec.plainIndex = address;
      rec.plainValue = v;
      const std::uint32_t bytesBefore = GeneratedFrameBytes();
      // Without a sensor model, or when the model does not take the address, the request stalls
      // and leaves the queued frames alone.
      if (!persona_.sensorModel || !persona_.sensorModel->SensorWritten(address, v)) return ERROR_GEN_FAILURE;
      if (GeneratedFrameBytes() != bytesBefore) std::erase_if(frames_, [](const Frame& f) { return f.generated; });
      producerCv_.notify_all();  // the write may release frames
      writeStatus();
      return ERROR_SUCCESS;
    }
    case 0x25:  // sensor hardware reset, no data
      if (!persona_.sensorModel || !persona_.sensorModel->ResetRequested()) return ERROR_GEN_FAILURE;
      writeStatus();
      return ERROR_SUCCESS;
    case 0x51: {  // bridge register write, unmasked: index register, value value
      const std::uint32_t bytesBefore = GeneratedFrameBytes();
      if (in || !persona_.sensorModel || !persona_.sensorModel->BridgeWritten(setup.index, setup.value))
        return ERROR_GEN_FAILURE;
      if (GeneratedFrameBytes() != bytesBefore) {
        // A bridge that cuts a new window: the frames of the old one are gone.
        std::erase_if(frames_, [](const Frame& f) { return f.generated; });
        producerCv_.notify_all();
      }
      return ERROR_SUCCESS;
    }
    case 0x0C: {  // hardware register read, unmasked
      if (!in) return ERROR_GEN_FAILURE;
      if (persona_.hwRegisters32) {
        // Three sources, of which the later wins: the stored register, the reading set on the
        // persona, and the sensor model's answer.
        std::uint32_t v = reg32_.count(setup.index) ? reg32_[setup.index] : 0;
        if (auto it = persona_.hwReadings.find(setup.index); it != persona_.hwReadings.end()) v = it->second;
        if (persona_.sensorModel)
          if (const auto answered = persona_.sensorModel->HwReading(reg32_, setup.index)) v = *answered;
        answer({static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
      } else {
        RegistersReading(setup.index);
        const std::uint16_t v = reg16_.count(setup.index) ? reg16_[setup.index] : 0;
        answer({static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 8, 0});
      }
      return ERROR_SUCCESS;
    }
    case 0x0D: {  // hardware register write, high half (accessories: a whole 16-bit write)
      const auto reg = static_cast<std::uint16_t>(setup.index ^ w);
      const auto v = static_cast<std::uint16_t>(setup.value ^ w);
      rec.plainIndex = reg;
      rec.plainValue = v;
      // An accessory's register takes its value at once. Otherwise the high half waits in
      // pendingHigh_ until 0x0E brings the low half, and a read in between still sees the whole
      // old value.
      if (persona_.hwHighWordAlone) {
        reg16_[reg] = v;
        RegistersWritten(reg, v);
      } else
        pendingHigh_[reg] = v;
      writeStatus();
      return ERROR_SUCCESS;
    }
    case 0x0E: {  // hardware register write, low half
      const auto reg = static_cast<std::uint16_t>(setup.index ^ w);
      const auto v = static_cast<std::uint16_t>(setup.value ^ w);
      rec.plainIndex = reg;
      rec.plainValue = v;
      // A low half that comes alone keeps the high half already stored: 0x00050001 followed by a
      // low half of 2 becomes 0x00050002. A waiting high half is used once and then forgotten.
      std::uint32_t high = reg32_.count(reg) ? reg32_[reg] >> 16 : 0;
      if (auto it = pendingHigh_.find(reg); it != pendingHigh_.end()) {
        high = it->second;
        pendingHigh_.erase(it);
      }
      reg32_[reg] = (high << 16) | v;
      if (persona_.sensorModel && persona_.sensorModel->HwWritten(reg32_, reg, reg32_[reg])) {
        // The sensor reads out another shape from now on: frames of the old one are gone.
        std::erase_if(frames_, [](const Frame& f) { return f.generated; });
        producerCv_.notify_all();
      }
      writeStatus();
      return ERROR_SUCCESS;
    }
    // Bulk tables arrive in pieces; only whole entries are applied (a piece that ends
    // inside an entry is the host's mistake and its tail is dropped).
    case 0xDA:  // bulk register table: (register, value) pairs of little-endian words
    case 0xDB:
      if (in) return ERROR_GEN_FAILURE;
      {
        // Compared around the whole table, not after each entry, so a width and height that pass
        // through other sizes on the way to the same total drop nothing.
        const std::uint32_t bytesBefore = GeneratedFrameBytes();
        for (std::uint32_t i = 0; i + 4 <= len; i += 4) {
          (setup.request == 0xDA ? reg16_ : sensor_)[Le16(data + i)] = Le16(data + i + 2);
          if (setup.request == 0xDA && persona_.sensorModel)
            persona_.sensorModel->RegWritten(reg16_, Le16(data + i), Le16(data + i + 2));
          if (setup.request == 0xDB && persona_.sensorModel)
            persona_.sensorModel->SensorWritten(Le16(data + i), Le16(data + i + 2));
          // The erase runs at once with the registers as they stand, so the start and length must
          // come before this entry in the table or have been written earlier.
          if (setup.request == 0xDA && Le16(data + i) == 0x2300 && Le16(data + i + 2) == 1) FlashEraseFromRegisters();
        }
        if (GeneratedFrameBytes() != bytesBefore) std::erase_if(frames_, [](const Frame& f) { return f.generated; });
        producerCv_.notify_all();  // the writes may release frames
      }
      return ERROR_SUCCESS;
    case 0x22:  // bulk hardware table: (register, high, low) triples
      if (in) return ERROR_GEN_FAILURE;
      {
        const std::uint32_t bytesBefore = GeneratedFrameBytes();
        for (std::uint32_t i = 0; i + 6 <= len; i += 6) {
          if (Le16(data + i) == kBulkRegisterTag) {
            // (tag, register, value): a write to the 16-bit register file, as request 0x0B.
            const std::uint16_t reg = Le16(data + i + 2), v = Le16(data + i + 4);
            // A table entry stores the value, fills the mirror and tells the sensor model. The
            // trigger, UART, sequencer and flash steps of request 0x0B do not take place for it.
            reg16_[reg] = v;
            if ((reg & 0xFF00) == 0xEC00) reg16_[static_cast<std::uint16_t>(reg - 0x200)] = v;
            if (persona_.sensorModel) persona_.sensorModel->RegWritten(reg16_, reg, v);
            continue;
          }
          // Stored without a call to HwWritten; a changed frame shape is noticed by the size
          // comparison after the loop.
          reg32_[Le16(data + i)] = (static_cast<std::uint32_t>(Le16(data + i + 2)) << 16) | Le16(data + i + 4);
        }
        if (GeneratedFrameBytes() != bytesBefore) std::erase_if(frames_, [](const Frame& f) { return f.generated; });
        producerCv_.notify_all();
      }
      return ERROR_SUCCESS;
    case 0x20:
    case 0x21: {  // data port
      const std::uint32_t addr = setup.value | (static_cast<std::uint32_t>(setup.index) << 16);
      std::vector<std::uint8_t>& port = DataPortBytes();
      if (addr >= port.size() || len > 4096) return ERROR_GEN_FAILURE;
      // A transfer running over the end of the port is cut: on a port of 0x1000 bytes, 32 bytes at
      // 0xFF0 move just 16.
      const std::uint32_t n = std::min<std::uint32_t>(len, static_cast<std::uint32_t>(port.size()) - addr);
      if (setup.request == 0x20) {
        if (!in) return ERROR_GEN_FAILURE;
        std::memcpy(data, port.data() + addr, n);
        transferred = n;
      } else {
        if (in) return ERROR_GEN_FAILURE;
        std::memcpy(port.data() + addr, data, n);
      }
      return ERROR_SUCCESS;
    }
    case 0xEF:
    case 0xEE: {  // EEPROM; addresses wrap at 16 bits
      // The last test ties the direction to the code: 0xEF has to be a read and 0xEE a write. The
      // first one also protects the division by the EEPROM's size below.
      if (eeprom_.empty() || len > 4096 || (setup.request == 0xEF) != in) return ERROR_GEN_FAILURE;
      for (std::uint32_t i = 0; i < len; ++i) {
        // Addresses wrap at 16 bits and then at the chip's size: on a chip of 0x2000 bytes, 0x1FFF
        // is followed by 0.
        const std::uint32_t at = ((setup.value + i) & 0xFFFFu) % eeprom_.size();
        if (setup.request == 0xEF)
          data[i] = eeprom_[at];
        else
          eeprom_[at] = data[i];
      }
      if (setup.request == 0xEF) transferred = len;
      return ERROR_SUCCESS;
    }
    case 0x2B:
      if (!in) return ERROR_GEN_FAILURE;
      answer({static_cast<std::uint8_t>(eeprom_.size() >> 8), static_cast<std::uint8_t>(eeprom_.size())});
      return ERROR_SUCCESS;
    case 0x1E:
      if (!in) return ERROR_GEN_FAILURE;
      answerText(persona_.firmwareVersion);
      return ERROR_SUCCESS;
    case 0x1F:
      if (!in) return ERROR_GEN_FAILURE;
      answerText(persona_.hardwareVersion);
      return ERROR_SUCCESS;
    case 0x28: {
      if (!in) return ERROR_GEN_FAILURE;
      // The length alone tells the two uses of this request apart, so a firmware read-back must
      // ask for some length other than 2.
      if (len == 2) {  // board temperature
        answer({boardTemperature_[0], boardTemperature_[1]});
        return ERROR_SUCCESS;
      }
      // Firmware read-back of the IIC path: the offset in value and index.
      const std::uint32_t off = setup.value | (static_cast<std::uint32_t>(setup.index) << 16);
      // Offsets past what was written read as 0xFF, like erased memory.
      for (std::uint32_t i = 0; i < len; ++i) data[i] = off + i < iicFirmware_.size() ? iicFirmware_[off + i] : 0xFF;
      transferred = len;
      return ERROR_SUCCESS;
    }
    case 0x29: {
      const std::uint32_t off = setup.value;
      if (in || len > 64) return ERROR_GEN_FAILURE;
      // A write beyond the end fills the gap with 0xFF: 16 bytes at offset 64 of an empty store
      // leave 64 such bytes in front.
      if (iicFirmware_.size() < off + len) iicFirmware_.resize(off + len, 0xFF);
      std::memcpy(iicFirmware_.data() + off, data, len);
      return ERROR_SUCCESS;
    }
    case 0x2A:
      ++resets_;
      writeStatus();
      return ERROR_SUCCESS;
    case 0x30:
      ++deviceResets_;
      // The update resets the device only after the firmware was written and read back.
      if (bootsInto_ && firmwareIncomplete_) reenumerate = true;
      // Cleared after the test above, which needs it. From here on PlugAgain sees a complete
      // firmware and brings the device back as it was.
      firmwareIncomplete_ = false;
      return ERROR_SUCCESS;
    case 0x35:  // flash chip select: 0 firmware, 1 FPGA; index 1 also opens the FPGA programming port
      // Index 3 selects chip 1 as well, but only index 1 opens the programming port.
      flashChip_ = setup.index & 1;
      fpga_->Enter(setup.index == 1);
      return ERROR_SUCCESS;
    case 0x33: {  // erase one 64 KiB block
      if (!in) return ERROR_GEN_FAILURE;
      auto& chip = FlashChip(flashChip_);
      // The index counts 64 KiB blocks: 2 starts at 0x20000. The end is limited to the chip's size
      // further down, for a chip that is no multiple of 64 KiB.
      const std::size_t at = static_cast<std::size_t>(setup.index) << 16;
      if (at >= chip.size()) return ERROR_GEN_FAILURE;
      std::fill(chip.begin() + static_cast<std::ptrdiff_t>(at),
                chip.begin() + static_cast<std::ptrdiff_t>(std::min(chip.size(), at + 0x10000)), 0xFF);
      // Touching chip 0 leaves the firmware incomplete until request 0x30; a device plugged in
      // again before that comes back as its boot loader.
      if (flashChip_ == 0) firmwareIncomplete_ = true;
      flashBusyLeft_ = flashBusyPolls_;
      answer({0});
      return ERROR_SUCCESS;
    }
    case 0x31:
    case 0x32: {  // flash write (ANDed in, as flash cells only clear) and read, offset in 256-byte units
      auto& chip = FlashChip(flashChip_);
      const std::size_t at = static_cast<std::size_t>(setup.index) << 8;
      // Index 0x0100 is offset 0x10000. A block must fit the chip whole, and the direction must
      // match the code: 0x31 writes, 0x32 reads.
      if (at + len > chip.size() || (setup.request == 0x32) != in) return ERROR_GEN_FAILURE;
      if (setup.request == 0x31) {
        // Writing 0x3C over 0xF0 leaves 0x30, so a host that skips the erase reads back something
        // other than it wrote.
        for (std::uint32_t i = 0; i < len; ++i) chip[at + i] &= data[i];
        if (flashChip_ == 0) firmwareIncomplete_ = true;
        flashBusyLeft_ = flashBusyPolls_;
      } else {
        std::memcpy(data, chip.data() + at, len);
        transferred = len;
      }
      return ERROR_SUCCESS;
    }
    case 0x34:
      if (!in) return ERROR_GEN_FAILURE;
      answer({static_cast<std::uint8_t>(flashBusyLeft_ ? 1 : 0)});
      if (flashBusyLeft_) --flashBusyLeft_;
      return ERROR_SUCCESS;
    case 0xFE:
      ++reloads_;
      return ERROR_SUCCESS;
    case 0xA0: {  // boot-loader memory write
      const std::uint32_t addr = setup.value | (static_cast<std::uint32_t>(setup.index) << 16);
      // A boot loader holding a camera's flash: a block write at the flash offset
      // (0x10008000 + offset in 256-byte units) goes into the selected chip.
      constexpr std::uint32_t kFlashWindow = 0x10008000;
      if (bootsInto_ && !in && addr >= kFlashWindow && len > 17) {
        auto& chip = FlashChip(flashChip_);
        // The address counts 256-byte units from the window's start: 0x10008002 is offset 0x200.
        const std::size_t at = static_cast<std::size_t>(addr - kFlashWindow) << 8;
        if (at + len > chip.size()) return ERROR_GEN_FAILURE;
        for (std::uint32_t i = 0; i < len; ++i) chip[at + i] &= data[i];
        if (flashChip_ == 0) firmwareIncomplete_ = true;
        flashBusyLeft_ = flashBusyPolls_;
        return ERROR_SUCCESS;
      }
      for (std::uint32_t i = 0; i < len; ++i) bootMemory_[addr + i] = data[i];
      return ERROR_SUCCESS;
    }
    case 0x36:  // FeedPipe: wakes a pending event read with a message the host ignores
      // The value follows the marker low byte first. Control calls Serve before it returns, so an
      // event read already waiting gets the message with this request.
      events_.push_back({0xFF, static_cast<std::uint8_t>(setup.value), static_cast<std::uint8_t>(setup.value >> 8)});
      return ERROR_SUCCESS;
    case 0x37: {
      if (!in) return ERROR_GEN_FAILURE;
      // SetBulkStopPolls can delay the news: with 2, two polls answer 0 and the third tells the
      // true state.
      bool stopped = bulkStopped_;
      if (bulkStopPolls_) {
        --bulkStopPolls_;
        stopped = false;
      }
      answer({static_cast<std::uint8_t>(stopped ? 1 : 0)});
      return ERROR_SUCCESS;
    }
    case 0x81:
      if (!in) return ERROR_GEN_FAILURE;
      answer({static_cast<std::uint8_t>(platform::CurrentClock().TickCount64() < st4BusyUntil_ ? 1 : 0)});
      return ERROR_SUCCESS;
    case 0x82: case 0x84: case 0x85: case 0x86: {
      // The value counts steps of 30 ms and the index adds the rest: value 3 with index 10 is a
      // pulse of 100 ms.
      const std::uint32_t ms = setup.value * 30u + setup.index;
      // The codes 0x82, 0x84, 0x85 and 0x86 give 0, 2, 3 and 4; the 1 left out is the pulse under
      // 0x83.
      st4_.push_back({static_cast<std::uint8_t>(setup.request - 0x82), ms});
      st4BusyUntil_ = platform::CurrentClock().TickCount64() + ms;
      return ERROR_SUCCESS;
    }
    case 0x83:
      // 0x83 is both the guide pulse of direction 1 and the switch to the boot loader;
      // the switch carries no duration.
      if (setup.value == 0 && setup.index == 0) {
        // The bus's handler reads this flag to tell a switch to the boot loader from the restart
        // after a firmware update, which request 0x30 raises.
        bootLoaderRequested_ = true;
        reenumerate = true;
      } else {
        const std::uint32_t ms = setup.value * 30u + setup.index;
        st4_.push_back({1, ms});
        st4BusyUntil_ = platform::CurrentClock().TickCount64() + ms;
      }
      return ERROR_SUCCESS;
    case 0x92:
      heartbeat_ = setup.value;
      return ERROR_SUCCESS;
    case 0x93:
      if (!in) return ERROR_GEN_FAILURE;
      answer({static_cast<std::uint8_t>(heartbeat_ >> 8), static_cast<std::uint8_t>(heartbeat_)});
      return ERROR_SUCCESS;
    case 0x94: {
      const auto ev = static_cast<std::uint16_t>(setup.index ^ w);
      const auto on = static_cast<std::uint16_t>(setup.value ^ w);
      rec.plainIndex = ev;
      rec.plainValue = on;
      hwEvents_[ev] = static_cast<std::uint8_t>(on);
      return ERROR_SUCCESS;
    }
    case 0x95: {
      if (!in) return ERROR_GEN_FAILURE;
      const auto ev = static_cast<std::uint16_t>(setup.index ^ w);
      rec.plainIndex = ev;
      answer({hwEvents_.count(ev) ? hwEvents_[ev] : std::uint8_t{0}});
      return ERROR_SUCCESS;
    }
    case 0xD9:
      if (in) return ERROR_GEN_FAILURE;
      // The index names the block, and a new transfer replaces it whole. FlashWriteFromRegisters
      // programs block 0x3700.
      tables_[setup.index].assign(data, data + len);
      return ERROR_SUCCESS;
    case 0xEB: {
      if (!in) return ERROR_GEN_FAILURE;
      // Gives what is waiting, up to the length asked for; an empty queue is a success with 0
      // bytes.
      std::uint32_t n = 0;
      while (n < len && !uartIn_.empty()) {
        data[n++] = uartIn_.front();
        uartIn_.pop_front();
      }
      transferred = n;
      return ERROR_SUCCESS;
    }
    case 0xEC:
      if (in) return ERROR_GEN_FAILURE;
      uartOut_.insert(uartOut_.end(), data, data + len);
      if (persona_.uartLoopback) uartIn_.insert(uartIn_.end(), data, data + len);
      return ERROR_SUCCESS;
    case 0xED:
      leds_.push_back({static_cast<std::uint8_t>(setup.index >> 8), static_cast<std::uint8_t>(setup.index),
                       setup.value});
      return ERROR_SUCCESS;
    default:
      return ERROR_GEN_FAILURE;  // unknown requests stall
  }
}

DWORD SimUsbDevice::SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov) {
  // Cleared before the read is queued, because once it is in reads_ another thread may complete
  // it, and clearing it then would lose that completion.
  ov.done.store(false);
  std::vector<Completion> done;
  {
    std::lock_guard lock(mutex_);
    // The direction bit is added, so endpoints 1 and 0x81 name the same pipe.
    endpoint |= 0x80;
    if (gone_ || !open_) {
      done.push_back({&ov, ERROR_GEN_FAILURE, 0});
    } else if (endpoint != FrameEndpoint() && !(persona_.eventEndpoint && endpoint == EventEndpoint())) {
      done.push_back({&ov, ERROR_GEN_FAILURE, 0});  // no such endpoint: the request stalls
    } else if (auto f = TakeFault(FaultTarget::SubmitRead, 0, endpoint)) {
      // Thrown before the read is queued, so no entry in reads_ points at the caller's buffer or
      // ov afterwards.
      if (f->kind == FaultKind::Throw) throw std::runtime_error("simulated fault in the device layer");
      done.push_back({&ov, ErrorOf(f->kind), 0});
    } else {
      // Just the pointers are kept: buffer and ov must live until the read is completed, also when
      // that happens by an abort, a close or an unplug.
      reads_.push_back({endpoint, buffer, size, &ov});
      Serve(done);
    }
  }
  // A read that finished before this call returns reports its result directly.
  DWORD result = ERROR_IO_PENDING;
  // Serve may have finished other waiting reads too, so the result is picked by ov. A read
  // finished at once is reported both by the return value and by its completion in Finish.
  for (const Completion& c : done)
    if (c.ov == &ov) result = c.error;
  Finish(done);
  return result;
}

DWORD SimUsbDevice::AbortPipe(std::uint8_t endpoint) {
  // Fails the waiting reads of one endpoint and leaves the queued frames and the position in the
  // first of them, so the next read goes on where the last one ended.
  std::vector<Completion> done;
  {
    std::lock_guard lock(mutex_);
    if (gone_) return ERROR_GEN_FAILURE;
    FailAllReads(ERROR_OPERATION_ABORTED, done, static_cast<std::uint8_t>(endpoint | 0x80));
  }
  Finish(done);
  return ERROR_SUCCESS;
}

DWORD SimUsbDevice::ResetPipe(std::uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  if (gone_) return ERROR_GEN_FAILURE;
  // The Unsupported fault has a result of its own here, not the one ErrorOf would give.
  if (auto f = TakeFault(FaultTarget::ResetPipe, 0, 0)) return f->kind == FaultKind::Unsupported ? 22 : ERROR_GEN_FAILURE;
  // Ends the halt a Stall fault caused; until then Serve fails the frame reads it meets.
  halted_[static_cast<std::uint8_t>(endpoint | 0x80)] = false;
  return ERROR_SUCCESS;
}

DWORD SimUsbDevice::WritePipe(std::uint8_t, const std::uint8_t* data, std::uint32_t size, std::uint32_t& written) {
  std::lock_guard lock(mutex_);
  written = 0;
  if (gone_ || !open_) return ERROR_GEN_FAILURE;
  // The endpoint is ignored: whatever is written to a bulk pipe is appended to one list, which
  // BulkOut returns.
  bulkOut_.insert(bulkOut_.end(), data, data + size);
  written = size;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- streaming

void SimUsbDevice::StartStreaming() {
  // Called with mutex_ held. A start during a running stream ends here, so it neither restarts the
  // sequencer nor lifts a pause.
  if (streaming_) return;
  streaming_ = true;
  sequencerNext_ = 0;
  bulkStopped_ = false;
  paused_ = false;
  // The thread is needed just for a paced stream. With a period of 0, Serve makes each frame when
  // a read asks for it.
  if (persona_.framePeriodMs > 0 && (source_ || persona_.sensorScene) && !producer_.joinable()) {
    producerStop_ = false;
    producer_ = std::thread([this] { (void)RunWorker("SimUsbDevice", [this] { ProducerLoop(); }); });
  }
}

void SimUsbDevice::StopStreaming() {
  // Called with mutex_ held, so it can only ask the producer to end; the caller moves the thread
  // out and joins it after unlocking. Whole frames still queued stay, and are the first ones sent
  // if the stream starts again without a Close.
  streaming_ = false;
  bulkStopped_ = true;
  producerStop_ = true;
  // A frame cut off by the stop is not sent later.
  if (!frames_.empty() && frames_.front().offset > 0) frames_.pop_front();
}

// Decides whether a frame may be made now and uses up a trigger if so. It is called once per
// frame, directly before MakeFrame, which finds the exposure through the frameEntry_ set here.
bool SimUsbDevice::TakeTriggerForFrame() {
  // Reset first, so that a free-running frame after a sequence does not keep the exposure of the
  // sequence's last entry.
  frameEntry_.reset();
  if (persona_.sensorModel) return persona_.sensorModel->TakeFrame(reg32_);
  if (persona_.triggerModeRegister == 0) return true;
  const auto mode = reg16_.find(persona_.triggerModeRegister);
  // Without a stored trigger mode, or with one other than 1, the camera runs freely and needs no
  // trigger.
  if (mode == reg16_.end() || mode->second != 1) return true;
  if (triggersPending_ == 0) return false;
  if (triggersPending_ != 0xFFFF) --triggersPending_;
  if (SequencerOn()) {
    // The register holds the number of entries less one: 2 runs through 0, 1, 2 and back to 0.
    // Widening before the addition keeps 0xFFFF from wrapping to 0, which would make the modulo
    // below divide by zero.
    const std::uint32_t count = std::uint32_t{reg16_[persona_.sequencer.count]} + 1;
    frameEntry_ = sequencerNext_ % count;
    sequencerNext_ = (*frameEntry_ + 1) % count;
    // A long run keeps only its latest entries.
    if (sequencerFrames_.size() >= 4096) sequencerFrames_.erase(sequencerFrames_.begin(), sequencerFrames_.begin() + 2048);
    sequencerFrames_.push_back(*frameEntry_);
  }
  return true;
}

bool SimUsbDevice::SequencerOn() const {
  // A register number of 0 means that the persona has no sequencer; otherwise bit 0 of the mode
  // register decides.
  if (persona_.sequencer.mode == 0) return false;
  const auto it = reg16_.find(persona_.sequencer.mode);
  return it != reg16_.end() && (it->second & 1) != 0;
}

void SimUsbDevice::SequencerWritten(std::uint16_t reg, std::uint16_t value) {
  // Called after the value was stored. Writing the low half of the exposure, or the gain, files it
  // under the entry then selected, so the entry number and the high half must be written first. A
  // high half of 1 and a low half of 0x86A0 make 100000 microseconds.
  const Persona::SequencerRegisters& s = persona_.sequencer;
  if (s.mode == 0) return;
  if (reg == s.mode || reg == s.count || reg == persona_.triggerModeRegister) {
    // A new mode, count or trigger mode starts the sequence again at entry 0.
    sequencerNext_ = 0;
  } else if (reg == s.exposureLow) {
    sequencerEntries_[reg16_[s.entry]].timeUs = (std::uint32_t{reg16_[s.exposureHigh]} << 16) | value;
  } else if (reg == s.gain) {
    sequencerEntries_[reg16_[s.entry]].gainPercent = value;
  }
}

void SimUsbDevice::ProducerLoop() {
  // Marks the thread's whole run as the simulator's work, sleeping and completing reads included.
  SimulatorScope inside;
  std::unique_lock lock(mutex_);
  while (!producerStop_) {
    // The period is read under the lock but slept without it, so requests are not held up for a
    // frame time. After each wait the stop flag is tested again, since the stream may have ended
    // meanwhile.
    const std::uint32_t period = persona_.framePeriodMs;
    lock.unlock();
    platform::CurrentClock().Sleep(period);
    lock.lock();
    if (producerStop_) break;
    // Two frames waiting is enough: a slow reader loses frames like a real camera would not
    // buffer more than its memory holds.
    producerCv_.wait(lock, [this] { return producerStop_ || frames_.size() < 2; });
    if (producerStop_) break;
    // TakeTriggerForFrame comes last because it uses up a trigger and must not run for a stopped
    // or paused stream. A trigger that arrives during the sleep is answered when the period ends.
    if (streaming_ && !paused_ && TakeTriggerForFrame()) frames_.push_back(Stamped(Shaped(MakeFrame())));
    std::vector<Completion> done;
    Serve(done);
    lock.unlock();
    Finish(done);
    lock.lock();
  }
}

// Walks the waiting reads in the order they were submitted, with mutex_ held, and only collects
// results in done; the caller passes them to Finish after unlocking. A frame read that cannot be
// served blocks the frame reads behind it, so the bytes stay in order, while event reads go on
// independently.
void SimUsbDevice::Serve(std::vector<Completion>& done) {
  bool frameBlocked = false;
  for (auto it = reads_.begin(); it != reads_.end();) {
    PendingRead& r = *it;
    if (r.endpoint == FrameEndpoint()) {
      // After a stall the frame reads fail, this one and those behind it, until ResetPipe.
      if (halted_[r.endpoint]) {
        done.push_back({r.ov, ERROR_GEN_FAILURE, 0});
        it = reads_.erase(it);
        continue;
      }
      if (frameBlocked || r.held || !streaming_ || paused_) {
        frameBlocked = true;
        ++it;
        continue;
      }
      // The frame is made only when a read finds none waiting, so the reader sets the pace.
      if (frames_.empty() && (source_ || persona_.sensorScene) && persona_.framePeriodMs == 0 &&
          TakeTriggerForFrame())
        frames_.push_back(Stamped(Shaped(MakeFrame())));
      if (frames_.empty()) {
        frameBlocked = true;
        ++it;
        continue;
      }
      Frame& f = frames_.front();
      // An earlier read took the frame's last bytes without marking its end. This read gets the
      // empty transfer that does, and only now does the frame count as sent.
      if (f.zeroLengthOwed) {
        done.push_back({r.ov, ERROR_SUCCESS, 0});
        frames_.pop_front();
        ++framesSent_;
        producerCv_.notify_all();
        it = reads_.erase(it);
        continue;
      }
      std::uint32_t shortBy = 0;
      // Faults are looked up only when there are frame bytes to deliver, so a fault's skip counts
      // served reads, not attempts that found nothing or the empty closing transfers.
      if (auto fault = TakeFault(FaultTarget::BulkRead, 0, r.endpoint)) {
        DWORD err = ERROR_GEN_FAILURE;
        switch (fault->kind) {
          case FaultKind::ShortRead: shortBy = fault->shortBy; break;
          case FaultKind::Timeout: err = ERROR_SEM_TIMEOUT; break;
          case FaultKind::Cancelled: err = ERROR_OPERATION_ABORTED; break;
          // This read fails with the general error, and the halt makes the following ones fail
          // too.
          case FaultKind::Stall: halted_[r.endpoint] = true; break;
          case FaultKind::Hold:
            // Nothing clears this mark: the read leaves the list only by an abort, a close or the
            // loss of the device, and blocks the frame reads behind it until then.
            r.held = true;
            break;
          case FaultKind::Gone: {
            gone_ = true;
            streaming_ = false;
            producerStop_ = true;
            // Fails the reads on both endpoints, then returns at once, as the iterator and r no
            // longer refer to anything after the clear.
            for (PendingRead& p : reads_) done.push_back({p.ov, ERROR_GEN_FAILURE, 0});
            reads_.clear();
            return;
          }
          default: break;
        }
        if (fault->kind == FaultKind::Hold) {
          frameBlocked = true;
          ++it;
          continue;
        }
        if (fault->kind != FaultKind::ShortRead) {
          done.push_back({r.ov, err, 0});
          it = reads_.erase(it);
          continue;
        }
      }
      const std::vector<std::uint8_t>& bytes = f.Bytes();
      const std::size_t remaining = bytes.size() - f.offset;
      const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(r.size, remaining));
      const std::uint32_t delivered = chunk - std::min(chunk, shortBy);
      if (delivered) std::memcpy(r.buffer, bytes.data() + f.offset, delivered);
      // Without bridge framing the cut bytes are lost: with a chunk of 16384 and shortBy 512 the
      // host gets 15872 bytes, and the next read starts after all 16384. With bridge framing the
      // missing 512 come with the next read.
      f.offset += persona_.bridgeFraming ? delivered : chunk;
      if (f.offset == bytes.size()) {
        // Without bridge framing a short read closes the frame by itself. With it, a frame of
        // 20000 bytes read in pieces of 16384 gives 16384, then 3616, and then an empty transfer
        // as well.
        const bool bridgeTail = persona_.bridgeFraming && delivered % 16384 != 0;
        if ((chunk == r.size && chunk > 0) || bridgeTail) {
          f.zeroLengthOwed = true;  // a transfer that ends on a full read is closed by a zero-length packet
        } else {
          frames_.pop_front();
          ++framesSent_;
          producerCv_.notify_all();
        }
      }
      done.push_back({r.ov, ERROR_SUCCESS, delivered});
      it = reads_.erase(it);
    } else {
      if (events_.empty()) {
        ++it;
        continue;
      }
      // Event reads know no hold or halt: besides a timeout, a fault fails the read with the
      // general error. A ShortRead is used up without changing the message.
      if (auto fault = TakeFault(FaultTarget::BulkRead, 0, r.endpoint); fault && fault->kind != FaultKind::ShortRead) {
        done.push_back({r.ov, fault->kind == FaultKind::Timeout ? ERROR_SEM_TIMEOUT : ERROR_GEN_FAILURE, 0});
        it = reads_.erase(it);
        continue;
      }
      std::vector<std::uint8_t> msg = std::move(events_.front());
      events_.pop_front();
      // A message longer than the buffer is cut, and its rest is lost, since the message has
      // already left the queue.
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(r.size, msg.size()));
      if (n) std::memcpy(r.buffer, msg.data(), n);
      done.push_back({r.ov, ERROR_SUCCESS, n});
      it = reads_.erase(it);
    }
  }
}

// Takes out the reads of one endpoint, or of both when none is given. Like Serve it just collects,
// so Finish must follow after unlocking.
void SimUsbDevice::FailAllReads(DWORD error, std::vector<Completion>& done, std::optional<std::uint8_t> endpoint) {
  for (auto it = reads_.begin(); it != reads_.end();) {
    if (endpoint && it->endpoint != *endpoint) {
      ++it;
      continue;
    }
    done.push_back({it->ov, error, 0});
    it = reads_.erase(it);
  }
}

// Called without mutex_, so that code set going by a completion can use the device again.
void SimUsbDevice::Finish(std::vector<Completion>& done) {
  for (const Completion& c : done) c.ov->Complete(c.error, c.bytes);
  done.clear();
}

// Returns the first fault that fits and updates its counters. Fitting faults earlier in the list
// that are still skipping are counted down by the same call, so one request can move several of
// them on.
std::optional<Fault> SimUsbDevice::TakeFault(FaultTarget target, std::uint8_t request, std::uint8_t endpoint) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->target != target) continue;
    if (target == FaultTarget::Control && !it->anyRequest && it->request != request) continue;
    if (target == FaultTarget::BulkRead || target == FaultTarget::SubmitRead) {
      // A fault with endpoint 0 means the frame endpoint.
      const std::uint8_t ep = it->endpoint ? static_cast<std::uint8_t>(it->endpoint | 0x80) : FrameEndpoint();
      if (ep != endpoint) continue;
    }
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // With every = 3 the third, sixth and ninth fitting call hit. The calls passed over do not use
    // up times.
    if (it->every > 1 && ++it->counted % it->every != 0) continue;
    // Copied first, because erasing the entry below would leave nothing to return. A times of 1 is
    // the last hit, and 0 leaves the fault in force until ClearFaults.
    Fault hit = *it;
    if (it->times == 1)
      faults_.erase(it);
    else if (it->times > 1)
      --it->times;
    return hit;
  }
  return std::nullopt;
}

std::uint16_t SimUsbDevice::Word() const { return vondra::ScramblerWord(linkWord_); }

void SimUsbDevice::FlashWriteFromRegisters() {
  auto& chip = FlashChip(flashChip_);
  // 0x3500 holds the high half of the address: 2 there and 0x0100 in 0x3300 start at 0x20100. Bits
  // can only be cleared, as with request 0x31, and bytes past the chip's end are dropped.
  const std::uint32_t at = (static_cast<std::uint32_t>(reg16_[0x3500]) << 16) | reg16_[0x3300];
  const std::vector<std::uint8_t>& block = tables_[0x3700];
  for (std::size_t i = 0; i < block.size() && at + i < chip.size(); ++i) chip[at + i] &= block[i];
  flashBusyLeft_ = flashBusyPolls_;
}

void SimUsbDevice::FlashEraseFromRegisters() {
  auto& chip = FlashChip(flashChip_);
  // Start (0x2700, 0x2500) and length (0x2C00, 0x2900) are each put together from a high and a low
  // half. They are 64 bits wide so that their sum cannot wrap and end the loop early.
  const std::uint64_t at = (static_cast<std::uint64_t>(reg16_[0x2700]) << 16) | reg16_[0x2500];
  const std::uint64_t n = (static_cast<std::uint64_t>(reg16_[0x2C00]) << 16) | reg16_[0x2900];
  for (std::uint64_t i = at; i < at + n && i < chip.size(); ++i) chip[i] = 0xFF;
  flashBusyLeft_ = flashBusyPolls_;
}

// ---------------------------------------------------------------- test API

Persona SimUsbDevice::GetPersona() const {
  std::lock_guard lock(mutex_);
  return persona_;
}
void SimUsbDevice::SetBcdDevice(std::uint16_t bcd) {
  std::lock_guard lock(mutex_);
  persona_.bcdDevice = bcd;
}
void SimUsbDevice::SetSelfCheckPolls(std::uint32_t polls) {
  std::lock_guard lock(mutex_);
  persona_.selfCheckPolls = polls;
  // Starts the count over, so the new number applies to the polls from now on.
  selfCheckPollsSeen_ = 0;
}
bool SimUsbDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}
bool SimUsbDevice::IsGone() const {
  std::lock_guard lock(mutex_);
  return gone_;
}
void SimUsbDevice::Unplug() {
  // Like Close, but final: gone_ is not reset anywhere, and PlugAgain makes a new device instead.
  // open_ is left as it was, so IsOpen can still say true while requests already fail.
  std::vector<Completion> done;
  std::thread retired;
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    FailAllReads(ERROR_GEN_FAILURE, done);
    StopStreaming();
    retired = std::move(producer_);
  }
  producerCv_.notify_all();
  if (retired.joinable()) retired.join();
  Finish(done);
}
std::uint16_t SimUsbDevice::LinkWord() const {
  std::lock_guard lock(mutex_);
  return linkWord_;
}
std::uint16_t SimUsbDevice::ScramblerWord() const {
  std::lock_guard lock(mutex_);
  // Word() is the form for code that already holds mutex_, such as HandleControl; this one takes
  // the lock itself.
  return Word();
}
bool SimUsbDevice::NewProtocolOpen() const {
  std::lock_guard lock(mutex_);
  return newOpen_;
}
std::vector<std::uint16_t> SimUsbDevice::LegacyModes() const {
  std::lock_guard lock(mutex_);
  return legacyModes_;
}
bool SimUsbDevice::Streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}
bool SimUsbDevice::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}
std::uint32_t SimUsbDevice::ResetCount() const {
  std::lock_guard lock(mutex_);
  return resets_;
}
std::uint32_t SimUsbDevice::DeviceResetCount() const {
  std::lock_guard lock(mutex_);
  return deviceResets_;
}
std::uint32_t SimUsbDevice::ReloadCount() const {
  std::lock_guard lock(mutex_);
  return reloads_;
}
std::uint16_t SimUsbDevice::Register16(std::uint16_t reg) const {
  std::lock_guard lock(mutex_);
  auto it = reg16_.find(reg);
  return it == reg16_.end() ? 0 : it->second;
}
void SimUsbDevice::SetRegister16(std::uint16_t reg, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  // Stores the value and nothing more: no model is told, no trigger or sequencer step runs, and
  // generated frames already queued stay.
  reg16_[reg] = value;
}
std::uint32_t SimUsbDevice::Register32(std::uint16_t reg) const {
  std::lock_guard lock(mutex_);
  auto it = reg32_.find(reg);
  return it == reg32_.end() ? 0 : it->second;
}
void SimUsbDevice::WithSensorModel(const std::function<void(SensorModel&)>& f) {
  std::lock_guard lock(mutex_);
  // f runs with the lock held, so it should work on the model alone and not call this device's
  // public methods.
  if (persona_.sensorModel) f(*persona_.sensorModel);
}
std::optional<SensorFrameShape> SimUsbDevice::CurrentSensorShape() const {
  std::lock_guard lock(mutex_);
  return SensorShape();
}
void SimUsbDevice::SetRegister32(std::uint16_t reg, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  reg32_[reg] = value;
}
void SimUsbDevice::PulseInputLine(unsigned line) {
  std::vector<Completion> done;
  {
    std::lock_guard lock(mutex_);
    if (persona_.sensorModel) persona_.sensorModel->InputEdge(line);
    // A read waiting for a triggered frame gets it now.
    Serve(done);
  }
  producerCv_.notify_all();
  Finish(done);
}
std::uint16_t SimUsbDevice::SensorRegister(std::uint16_t reg) const {
  std::lock_guard lock(mutex_);
  auto it = sensor_.find(reg);
  return it == sensor_.end() ? 0 : it->second;
}
std::map<std::uint16_t, std::uint16_t> SimUsbDevice::Registers16() const {
  std::lock_guard lock(mutex_);
  return reg16_;
}
std::vector<std::uint8_t> SimUsbDevice::Eeprom() const {
  std::lock_guard lock(mutex_);
  return eeprom_;
}
void SimUsbDevice::SetEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  // Bytes past the end are dropped and the EEPROM does not grow, so contents carried over from a
  // larger device are cut.
  for (std::size_t i = 0; i < bytes.size() && address + i < eeprom_.size(); ++i) eeprom_[address + i] = bytes[i];
}
std::vector<std::uint8_t> SimUsbDevice::DataPort() const {
  std::lock_guard lock(mutex_);
  return DataPortBytes();
}
void SimUsbDevice::SetDataPort(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t>& port = DataPortBytes();
  for (std::size_t i = 0; i < bytes.size() && address + i < port.size(); ++i) port[address + i] = bytes[i];
}
void SimUsbDevice::SetFlash(int chip, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // A shorter image is filled up with 0xFF and a longer one cut to the persona's chip size. The
  // mark below keeps FlashChip from replacing it with an erased chip at first use.
  bytes.resize(persona_.flashChipSize, 0xFF);
  flash_[chip & 1] = std::move(bytes);
  flashMade_[chip & 1] = true;
}

void SimUsbDevice::WithFpga(const std::function<void(SimFpgaPort&)>& use) {
  std::lock_guard lock(mutex_);
  use(*fpga_);
}

std::vector<std::uint8_t> SimUsbDevice::Flash(int chip) const {
  std::lock_guard lock(mutex_);
  return FlashChip(chip & 1);
}

std::vector<std::uint8_t>& SimUsbDevice::DataPortBytes() const {
  // Made at first use, so a device whose port is not touched holds no memory for it. The caller
  // must hold mutex_, since even a reading call can do the filling.
  if (!dataPortMade_) {
    dataPort_.assign(persona_.dataPortSize, 0xFF);
    dataPortMade_ = true;
  }
  return dataPort_;
}

std::vector<std::uint8_t>& SimUsbDevice::FlashChip(int chip) const {
  // Made on demand like the data port. The number must be 0 or 1, which the callers ensure with &
  // 1.
  if (!flashMade_[chip]) {
    flash_[chip].assign(persona_.flashChipSize, 0xFF);
    flashMade_[chip] = true;
  }
  return flash_[chip];
}
void SimUsbDevice::SetFlashBusyPolls(std::uint32_t polls) {
  std::lock_guard lock(mutex_);
  flashBusyPolls_ = polls;
}
void SimUsbDevice::SetHwReading(std::uint16_t reg, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  persona_.hwReadings[reg] = value;
}
void SimUsbDevice::SetBoardTemperature(std::uint8_t b0, std::uint8_t b1) {
  std::lock_guard lock(mutex_);
  boardTemperature_[0] = b0;
  boardTemperature_[1] = b1;
}
void SimUsbDevice::SetBulkStopPolls(std::uint32_t polls) {
  std::lock_guard lock(mutex_);
  bulkStopPolls_ = polls;
}
std::vector<std::uint8_t> SimUsbDevice::Table(std::uint16_t block) const {
  std::lock_guard lock(mutex_);
  auto it = tables_.find(block);
  return it == tables_.end() ? std::vector<std::uint8_t>{} : it->second;
}
std::vector<RequestRecord> SimUsbDevice::Log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}
std::vector<RequestRecord> SimUsbDevice::Log(std::uint8_t request) const {
  std::lock_guard lock(mutex_);
  std::vector<RequestRecord> out;
  for (const auto& r : log_)
    if (r.request == request) out.push_back(r);
  return out;
}
void SimUsbDevice::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
std::size_t SimUsbDevice::LogCapacity() const {
  std::lock_guard lock(mutex_);
  return logCapacity_;
}
void SimUsbDevice::SetLogCapacity(std::size_t records) {
  std::lock_guard lock(mutex_);
  logCapacity_ = records;
  while (log_.size() > logCapacity_) log_.pop_front();
}
void SimUsbDevice::InjectFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}
void SimUsbDevice::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<SensorFrameShape> SimUsbDevice::SensorShape() const {
  if (!persona_.sensorModel) return std::nullopt;
  const SensorFrameShape shape = persona_.sensorModel->Shape(reg32_);
  // A model without a size counts as no shape, and the callers turn to the registers instead.
  if (shape.width == 0 || shape.height == 0) return std::nullopt;
  return shape;
}

// Takes the first source that knows the size: the sensor model, the pixel count of the current
// mode, the window registers, then the persona's fixed frameBytes. HandleControl compares the
// result before and after a write to find out whether queued frames have become stale.
std::uint32_t SimUsbDevice::GeneratedFrameBytes() const {
  if (const auto shape = SensorShape())
    return static_cast<std::uint32_t>(std::uint64_t{shape->width} * shape->height * shape->sampleBytes +
                                      shape->trailerBytes);
  auto registerValue = [this](std::uint16_t reg) -> std::optional<std::uint16_t> {
    const auto it = reg16_.find(reg);
    // Register number 0 means the persona has no such register, so a value stored at address 0 is
    // not used.
    if (reg == 0 || it == reg16_.end()) return std::nullopt;
    return it->second;
  };
  if (const auto mode = registerValue(persona_.modeRegister)) {
    const auto pixels = persona_.framePixelsByMode.find(*mode);
    if (pixels != persona_.framePixelsByMode.end()) {
      // The mode fixes the pixels; the format in force fixes their bytes on the wire.
      const std::optional<std::uint8_t> format = FormatInForce();
      return static_cast<std::uint32_t>(format ? WireFrameBytes(*format, pixels->second)
                                               : std::uint64_t{pixels->second} * persona_.sampleBytes);
    }
  }
  const auto width = registerValue(persona_.windowWidthRegister);
  const auto height = registerValue(persona_.windowHeightRegister);
  if (width && height && *width && *height) {
    // A window of 640 by 480 is 307200 pixels, which format 12 packs into 460800 bytes; the
    // persona's trailer comes on top.
    const std::uint64_t pixels = std::uint64_t{*width} * *height;
    const std::optional<std::uint8_t> format = FormatInForce();
    const std::uint64_t data = format ? WireFrameBytes(*format, pixels) : pixels * persona_.sampleBytes;
    return static_cast<std::uint32_t>(data + persona_.trailerBytes);
  }
  return persona_.frameBytes;
}

std::optional<std::uint8_t> SimUsbDevice::FormatInForce() const {
  // No value means the host has not chosen a format the table covers, and the persona's own
  // sampleBytes decides. Numbers from 20 up count as none.
  if (persona_.pixelFormatRegister == 0) return std::nullopt;
  const auto it = reg16_.find(persona_.pixelFormatRegister);
  if (it == reg16_.end() || it->second >= 20) return std::nullopt;
  return static_cast<std::uint8_t>(it->second);
}

WireFormat SimUsbDevice::GeneratedLayout() const {
  // Asks the sensor model first, as GeneratedFrameBytes does, so that layout and size describe the
  // same frame.
  if (const auto shape = SensorShape()) return {shape->sampleBytes, shape->depth, true};
  if (const std::optional<std::uint8_t> format = FormatInForce()) return WireFormatOf(*format);
  return {persona_.sampleBytes, persona_.sampleBytes == 2 ? 16u : 8u, true};
}

std::pair<std::uint32_t, std::uint32_t> SimUsbDevice::GeneratedFrameSize(std::uint32_t bytes) const {
  if (const auto shape = SensorShape()) return {shape->width, shape->height};
  const auto width = reg16_.find(persona_.windowWidthRegister);
  const auto height = reg16_.find(persona_.windowHeightRegister);
  if (persona_.windowWidthRegister && width != reg16_.end() && height != reg16_.end() && width->second &&
      height->second && persona_.modeRegister == 0)
    return {width->second, height->second};
  // With a mode register or no usable window, the width is the persona's and the height follows
  // from the bytes: 614400 bytes at two a sample and 640 wide are 480 rows. The minimum of 1 keeps
  // both divisions valid.
  const std::uint32_t w = std::max<std::uint32_t>(1, persona_.frameWidth);
  return {w, bytes / std::max<std::uint32_t>(1, GeneratedLayout().sampleBytes) / w};
}

bool SimUsbDevice::ShutterClosed() const {
  if (persona_.shutterRegister == 0) return false;
  const auto it = reg16_.find(persona_.shutterRegister);
  return it != reg16_.end() && it->second != 0;
}

SimUsbDevice::Frame SimUsbDevice::Shaped(Frame f) {
  // Only generated frames go through the register model, and only when it shapes frames; one from
  // QueueFrame passes unchanged.
  if (!persona_.registerModel || !persona_.registerModel->ShapesFrames() || !f.generated) return f;
  if (f.ready) f.bytes = CopyFrameBytes(*f.ready), f.ready.reset();  // this frame differs from the ready one
  const WireFormat layout = GeneratedLayout();
  const auto [w, h] = GeneratedFrameSize(GeneratedFrameBytes());
  // An encoded frame is handed over with a sample size of 0, because its bytes are no longer one
  // sample after another.
  FrameSamples samples{f.bytes.data(), f.bytes.size(), w, h, layout.encoded ? 0u : layout.sampleBytes};
  std::vector<std::vector<std::uint8_t>> events;
  RegisterContext ctx{reg16_, platform::CurrentClock().TickCount64(), events};
  persona_.registerModel->FrameMade(ctx, samples);
  // The model's messages join the event queue here and reach the host when Serve next runs.
  for (auto& e : events) events_.push_back(std::move(e));
  return f;
}

SimUsbDevice::Frame SimUsbDevice::Stamped(Frame f) {
  const auto shape = SensorShape();
  if (!shape || shape->trailerBytes == 0 || !persona_.sensorModel->StampsTrailer()) return f;
  if (f.ready) f.bytes = CopyFrameBytes(*f.ready), f.ready.reset();  // each frame's trailer is its own
  // The model is given the end of the frame, not the start of its trailer, so a frame shorter than
  // the trailer must not get that far.
  if (f.bytes.size() < shape->trailerBytes) return f;
  persona_.sensorModel->StampTrailer(f.bytes.data() + f.bytes.size(), shape->trailerBytes,
                                     platform::CurrentClock().TickCount64() * 1000);
  return f;
}

SimUsbDevice::Frame SimUsbDevice::MakeFrame() {
  // With the shutter open the normal picture is made. With it closed the frame has the same size
  // but no light, and its trailer says so.
  if (!ShutterClosed()) return MakeOpenFrame();
  Frame f;
  const std::uint32_t bytes = GeneratedFrameBytes();
  if (persona_.sensorScene) {
    // Behind the shutter the field gives its dark signal alone.
    const std::optional<SensorScene> lit = persona_.sensorScene;
    // The scene itself is darkened for one call and put back below. The lock is held throughout,
    // so no other thread sees the dark version.
    persona_.sensorScene->light = 0;
    f = MakeOpenFrame();
    persona_.sensorScene = lit;
  } else {
    ++framesMade_;
    AssignFrameBytes(f.bytes, bytes);
    f.generated = true;
  }
  if (persona_.trailerBytes > 0 && f.Bytes().size() >= persona_.trailerBytes) {
    if (f.ready) f.bytes = CopyFrameBytes(*f.ready), f.ready.reset();  // this frame differs from the ready one
    // Bit 0 of the trailer's first byte marks the closed shutter: in a frame of 1004 bytes with a
    // trailer of 4, that is byte 1000.
    f.bytes[f.bytes.size() - persona_.trailerBytes] |= 0x01;
  }
  return f;
}

// Picks the picture: a counter frame where the format cannot be drawn, then the sensor scene, then
// the colour bars, and last the frame source. Each path counts in framesMade_, except a colour-bar
// frame of an undrawable format, which is counted as a counter frame.
SimUsbDevice::Frame SimUsbDevice::MakeOpenFrame() {
  Frame f;
  const std::uint32_t bytes = GeneratedFrameBytes();
  const WireFormat layout = GeneratedLayout();
  // The field scene draws plain samples only.
  if (!layout.drawn || (layout.encoded && !sceneSource_)) {
    f.bytes = CounterFrame(framesMade_++, bytes);
    f.generated = true;
    return f;
  }
  if (persona_.sensorScene) {
    const auto reg = [this](std::uint16_t r) -> std::uint32_t {
      const auto it = reg16_.find(r);
      return r == 0 || it == reg16_.end() ? 0u : it->second;
    };
    std::uint32_t w = reg(persona_.windowWidthRegister), h = reg(persona_.windowHeightRegister);
    if (w == 0 || h == 0) {
      // Without a window the frame is square-ish rows of 1280 samples.
      w = 1280;
      // The height follows from the size: 921600 bytes at one byte a sample make 720 rows.
      h = bytes / (w * layout.sampleBytes);
    }
    ++framesMade_;
    // Levels as they are, unless the host named a deeper format: then at its depth.
    const std::uint32_t depth = FormatInForce() ? layout.depth : 0;
    f.bytes = SceneFrame(*persona_.sensorScene, w, h, layout.sampleBytes, bytes, depth);
    f.generated = true;
    return f;
  }
  if (sceneSource_) {
    ++framesMade_;
    // The scene does not move: the frame made last is used again while the size holds.
    const std::optional<std::uint8_t> format = FormatInForce();
    const auto [w, h] = GeneratedFrameSize(bytes);
    const std::size_t pixels = std::size_t{w} * h;
    // An encoded format is drawn as its plain samples first.
    const std::size_t drawnBytes = layout.encoded ? pixels * layout.sampleBytes : bytes;
    // The format is compared too, because equal sizes do not mean equal pictures: formats 1 and 2
    // both take two bytes a sample, at 10 and 12 bits. The ready frame was made from the old
    // drawing and goes with it.
    if (sceneCache_.size() != drawnBytes || sceneCacheFormat_ != format) {
      sceneCache_ =
          ColourBarsFrame(w, h, layout.sampleBytes, persona_.mosaicOrder, drawnBytes, response_, layout.depth);
      sceneCacheFormat_ = format;
      readyFrame_.reset();
    }
    const double scale = ExposureScale(SceneExposure(), exposureReference_);
    // The ready frame is the drawing after exposure and encoding, used again while neither scale
    // nor size changes. Sharing it saves a copy per frame, so a step that alters a frame must copy
    // the bytes first, as Shaped, Stamped and MakeFrame do.
    if (readyFrame_ && readyScale_ == scale && readyBytes_ == bytes) {
      f.ready = readyFrame_;
      f.generated = true;
      return f;
    }
    f.bytes = CopyFrameBytes(sceneCache_);
    // Three bytes a pixel are three 8-bit samples.
    const bool threeBytes = layout.sampleBytes == 3;
    ExposeSamples(f.bytes, threeBytes ? 1 : layout.sampleBytes, pixels * (threeBytes ? 3 : 1), scale,
                  (1u << layout.depth) - 1);
    // Encoding comes after the exposure, which works on plain samples and could not scale packed
    // ones.
    if (layout.encoded && format) {
      if (*format == 6 || *format == 11) f.bytes = EncodeYuv422(f.bytes.data(), pixels, *format == 11, bytes);
      else if (*format == 7) f.bytes = EncodeYuv444(f.bytes.data(), pixels, bytes);
      else if (*format == 19) f.bytes = PackRaw10(f.bytes.data(), pixels, bytes);
      else f.bytes = PackRaw12(f.bytes.data(), pixels, bytes);
    }
    readyFrame_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(f.bytes));
    readyScale_ = scale, readyBytes_ = bytes;
    // A moved-from vector may hold anything, so it is emptied before the shared bytes take its
    // place.
    f.bytes.clear();
    f.ready = readyFrame_;
    f.generated = true;
    return f;
  }
  f.bytes = source_(framesMade_++, bytes);
  f.generated = true;
  return f;
}

// Gives the exposure the next frame is drawn with: the sensor model's if there is one, otherwise
// the registers. Entry 0 of a sequence is the registers themselves; a later entry replaces the
// time or gain it has set, and a 0 leaves the register's value.
SensorExposure SimUsbDevice::SceneExposure() const {
  const auto reg = [this](std::uint16_t r) -> std::uint32_t {
    const auto it = reg16_.find(r);
    return r == 0 || it == reg16_.end() ? 0u : it->second;
  };
  if (persona_.sensorModel) return persona_.sensorModel->Exposure(reg32_);
  if (persona_.exposureLowRegister == 0) return {};
  SensorExposure now{(reg(persona_.exposureHighRegister) << 16) | reg(persona_.exposureLowRegister),
                     reg(persona_.gainRegister)};
  // A triggered frame of a running sequencer: its entry's values where they are set.
  if (frameEntry_ && *frameEntry_ > 0)
    if (const auto it = sequencerEntries_.find(static_cast<std::uint16_t>(*frameEntry_)); it != sequencerEntries_.end()) {
      if (it->second.timeUs != 0) now.timeUs = it->second.timeUs;
      if (it->second.gainPercent != 0) now.gainPercent = it->second.gainPercent;
    }
  return now;
}

void SimUsbDevice::SetSensorScene(std::optional<SensorScene> scene) {
  std::lock_guard lock(mutex_);
  persona_.sensorScene = std::move(scene);
}
void SimUsbDevice::SetFrameSource(FrameSource source) {
  std::lock_guard lock(mutex_);
  // Must be cleared, as MakeOpenFrame tries the colour bars before the source. A sensor scene is
  // still preferred to the new source.
  sceneSource_ = false;
  source_ = std::move(source);
}
void SimUsbDevice::QueueFrame(std::vector<std::uint8_t> frame) {
  std::vector<Completion> done;
  {
    std::lock_guard lock(mutex_);
    Frame queued;
    // Not marked as generated, so a change of mode or window leaves it queued. It may be queued
    // before the stream starts, and Serve holds it until then; a Close drops it.
    queued.bytes = std::move(frame);
    frames_.push_back(std::move(queued));
    Serve(done);
  }
  Finish(done);
}
std::uint64_t SimUsbDevice::FramesSent() const {
  std::lock_guard lock(mutex_);
  return framesSent_;
}
void SimUsbDevice::RegistersWritten(std::uint16_t reg, std::uint16_t value) {
  if (!persona_.registerModel) return;
  std::vector<std::vector<std::uint8_t>> events;
  RegisterContext ctx{reg16_, platform::CurrentClock().TickCount64(), events};
  // The value is already in reg16_ when the model is told. Its messages are gathered apart and
  // then queued, for Serve to deliver at the end of the request.
  persona_.registerModel->Written(ctx, reg, value);
  for (auto& e : events) events_.push_back(std::move(e));
}

void SimUsbDevice::MakeFrameAfterWrite(std::uint16_t reg, std::uint32_t nth) {
  std::lock_guard lock(mutex_);
  // Counts from the next write on and works once; an nth of 0 is taken as 1.
  framesAtWrites_.push_back({reg, std::max<std::uint32_t>(nth, 1)});
}

void SimUsbDevice::FrameAtWrite(std::uint16_t reg) {
  // The entries that fall due are counted and removed first, and the frames made afterwards. With
  // nth 2, the second write to the register gives the frame.
  std::uint32_t ticks = 0;
  for (auto it = framesAtWrites_.begin(); it != framesAtWrites_.end();) {
    if (it->reg == reg && --it->left == 0) {
      ++ticks;
      it = framesAtWrites_.erase(it);
    } else {
      ++it;
    }
  }
  // An entry that falls due while the stream is off, or without a trigger to take, gives no frame
  // and is not kept for later.
  for (; ticks > 0 && streaming_; --ticks)
    if (TakeTriggerForFrame()) frames_.push_back(Stamped(Shaped(MakeFrame())));
}

void SimUsbDevice::RegistersReading(std::uint16_t reg) {
  if (!persona_.registerModel) return;
  std::vector<std::vector<std::uint8_t>> events;
  RegisterContext ctx{reg16_, platform::CurrentClock().TickCount64(), events};
  persona_.registerModel->Reading(ctx, reg);
  for (auto& e : events) events_.push_back(std::move(e));
}

void SimUsbDevice::QueueEvent(std::vector<std::uint8_t> message) {
  std::vector<Completion> done;
  {
    std::lock_guard lock(mutex_);
    // Event reads need no running stream: a waiting one is answered right away, otherwise the
    // message stays queued.
    events_.push_back(std::move(message));
    Serve(done);
  }
  Finish(done);
}
std::size_t SimUsbDevice::PendingReads(std::uint8_t endpoint) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(reads_.begin(), reads_.end(), [&](const PendingRead& r) {
    return r.endpoint == (endpoint | 0x80);
  }));
}
std::vector<LedRecord> SimUsbDevice::LedLog() const {
  std::lock_guard lock(mutex_);
  return leds_;
}
std::vector<St4Pulse> SimUsbDevice::St4Log() const {
  std::lock_guard lock(mutex_);
  return st4_;
}
void SimUsbDevice::QueueUartInput(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  uartIn_.insert(uartIn_.end(), bytes.begin(), bytes.end());
}
void SimUsbDevice::SendUartByte(std::uint8_t byte) {
  // A port that is off sends nothing, and nothing comes back.
  if (persona_.uartEnableRegister == 0 || reg16_[persona_.uartEnableRegister] == 0) return;
  uartOut_.push_back(byte);
  if (persona_.uartLoopback) uartIn_.push_back(byte);
}
std::uint16_t SimUsbDevice::PeekUartWord() const {
  std::uint16_t word = 0;
  // The first byte received is the low one. A single byte gives a word with a high half of 0, and
  // an empty queue gives 0.
  for (std::size_t i = 0; i < 2 && i < uartIn_.size(); ++i) word = static_cast<std::uint16_t>(word | (uartIn_[i] << (8 * i)));
  return word;
}
std::uint16_t SimUsbDevice::TakeUartWord() {
  const std::uint16_t word = PeekUartWord();
  for (int i = 0; i < 2 && !uartIn_.empty(); ++i) uartIn_.pop_front();
  return word;
}
std::vector<std::uint8_t> SimUsbDevice::UartOutput() const {
  std::lock_guard lock(mutex_);
  return uartOut_;
}
std::uint16_t SimUsbDevice::Heartbeat() const {
  std::lock_guard lock(mutex_);
  return heartbeat_;
}
std::uint8_t SimUsbDevice::HwEvent(std::uint16_t event) const {
  std::lock_guard lock(mutex_);
  auto it = hwEvents_.find(event);
  return it == hwEvents_.end() ? 0 : it->second;
}
std::vector<std::uint8_t> SimUsbDevice::BulkOut() const {
  std::lock_guard lock(mutex_);
  return bulkOut_;
}
SensorExposure SimUsbDevice::SequencerEntry(std::uint16_t index) const {
  std::lock_guard lock(mutex_);
  // Entry 0 is the ordinary exposure and gain registers. For the others a 0 means not set, which
  // SceneExposure reads as keeping the register's value.
  if (index == 0) {
    const auto reg = [this](std::uint16_t r) -> std::uint32_t {
      const auto it = reg16_.find(r);
      return r == 0 || it == reg16_.end() ? 0u : it->second;
    };
    return {(reg(persona_.exposureHighRegister) << 16) | reg(persona_.exposureLowRegister), reg(persona_.gainRegister)};
  }
  const auto it = sequencerEntries_.find(index);
  return it == sequencerEntries_.end() ? SensorExposure{} : it->second;
}
std::vector<std::uint32_t> SimUsbDevice::SequencerFrameEntries() const {
  std::lock_guard lock(mutex_);
  return sequencerFrames_;
}
bool SimUsbDevice::FirmwareIncomplete() const {
  std::lock_guard lock(mutex_);
  return firmwareIncomplete_;
}

void SimUsbDevice::SetBootsInto(std::optional<Persona> camera, bool firmwareIncomplete) {
  std::lock_guard lock(mutex_);
  // With a camera set, this device acts as the boot loader holding that camera's flash: large 0xA0
  // blocks go into the chip, and request 0x30 after a write re-enumerates. The flag is passed
  // along so that an update broken off before still counts as incomplete.
  bootsInto_ = std::move(camera);
  firmwareIncomplete_ = firmwareIncomplete;
}

std::optional<Persona> SimUsbDevice::BootsInto() const {
  std::lock_guard lock(mutex_);
  return bootsInto_;
}

bool SimUsbDevice::BootLoaderRequested() const {
  std::lock_guard lock(mutex_);
  return bootLoaderRequested_;
}
void SimUsbDevice::SetReenumerateHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  // Control copies the handler under the lock and calls it after. The bus sets an empty one before
  // it goes away, since its handler holds a pointer to the bus.
  reenumerate_ = std::move(handler);
}

}  // namespace vondra::sim
