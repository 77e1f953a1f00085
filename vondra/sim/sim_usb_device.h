// The simulated USB camera: a device, not a library stand-in. It sees only what
// crosses the wire (device descriptor, vendor requests on the control pipe, bulk IN
// reads of frame blocks, the event pipe, bulk OUT) and answers them as the camera
// firmware does: the self check that carries the per-open link word, masked register
// reads and writes, hardware registers, bulk register tables, EEPROM, data port and
// flash memories, streaming state, the event pipe and frame blocks.
//
// Everything is thread-safe: control requests arrive from caller threads while reads
// are in flight. Tests drive it through the test API below (internal to vondra_core).
#pragma once

#include <array>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/usb_transport.h"

#include "sim/sensor_exposure.h"
#include "sim/sensor_response.h"
#include "sim/sensor_scene.h"
#include "sim/sim_control_model.h"
#include "sim/sim_register_model.h"
#include "sim/sim_sensor_model.h"
#include "sim/sim_standin_ids.h"

namespace vondra::sim {

class SimFpgaPort;

enum class FaultKind {
  Timeout,      // error 121
  Stall,        // error 31 (a bulk endpoint stays halted until reset)
  Gone,         // the device vanishes: 31 now and for everything after
  Busy,         // open refused with access denied (5)
  ShortRead,    // a read or IN request delivers `shortBy` bytes fewer
  Cancelled,    // error 995
  Unsupported,  // error 1
  Hold,         // the camera stops sending: the read stays pending until it is aborted
  Throw,        // SubmitRead: the device layer's own code throws on the caller's thread
};

enum class FaultTarget {
  Control,    // a control request (`request` selects one code, or every code when `anyRequest`)
  BulkRead,   // a bulk IN read of a frame block (or of the event pipe, by endpoint)
  Open,       // opening the device
  ResetPipe,  // clearing a halt (error 31)
  SubmitRead, // a bulk read refused when it is submitted (the error of `kind`)
  Switch,     // switching the device node off or on (the device tree's answer; Busy: access denied)
};

struct Fault {
  FaultKind kind = FaultKind::Timeout;
  FaultTarget target = FaultTarget::Control;
  std::uint8_t request = 0;
  bool anyRequest = false;
  std::uint8_t endpoint = 0;   // BulkRead: endpoint address with bit 7; 0 = the frame endpoint
  std::uint32_t skip = 0;      // matching operations that pass before the fault hits
  std::uint32_t times = 1;     // operations it hits; 0 = every one from then on
  std::uint32_t shortBy = 0;   // ShortRead
  std::uint32_t every = 1;     // > 1: only one matching operation in `every` counts (the last of each run)
  std::uint32_t counted = 0;   // matching operations seen, for `every`
};

// What a simulated device is: identity and the knobs of its firmware.
struct Persona {
  std::string name = "usb";
  std::uint16_t vendorId = 0x0547;
  std::uint16_t productId = kStandInColourProductId;
  std::uint16_t bcdDevice = 0x0100;  // >= 0x0100: new protocol; below: legacy
  std::uint16_t bcdUsb = 0x0200;
  std::uint8_t firmwareLevel = 60;   // answer of request 0x10
  std::uint8_t bulkEndpoint = 1;     // frame blocks (IN address = this | 0x80)
  std::uint8_t eventEndpoint = 0;    // event pipe, 0 = none
  bool hwRegisters32 = false;        // 0x0C answers a big-endian 32-bit register (else [hi, lo, 8, 0])
  bool hwHighWordAlone = false;      // 0x0D alone is a complete 16-bit write (accessories)
  std::uint32_t eepromSize = 32768;
  std::uint32_t dataPortSize = 4u << 20;
  std::uint32_t flashChipSize = 2u << 20;  // each of the two chips
  std::string firmwareVersion = "3.1.5";
  std::string hardwareVersion = "1.2";
  std::uint32_t frameBytes = 1280 * 1024;  // size of a generated frame
  std::uint32_t frameWidth = 1280;         // its width, before the host sets a window
  // Sensor modes with a frame size of their own (a camera with still resolutions): while
  // register `modeRegister` holds a listed value, generated frames have that many pixels (in
  // the pixel format in force, else of `sampleBytes`), and a change of the register drops the
  // generated frames not yet read, as a sensor that restarts its readout does.
  // `modeRegister` 0: frames are always `frameBytes`.
  std::uint16_t modeRegister = 0;
  std::map<std::uint16_t, std::uint32_t> framePixelsByMode;
  // A camera whose frames follow its readout window: while both registers hold a non-zero
  // width and height (and no listed sensor mode applies), a generated frame is width x
  // height samples of `sampleBytes` bytes plus `trailerBytes`; a change of size drops the
  // generated frames not yet read. 0: the window does not size the frames.
  std::uint16_t windowWidthRegister = 0;
  std::uint16_t windowHeightRegister = 0;
  std::uint32_t sampleBytes = 1;
  std::uint32_t trailerBytes = 0;
  // The register in which the host names the pixel format of the readout (the library's
  // format code). Once written, generated frames are in that format: its bytes a pixel on
  // the wire and its sample depth, the scene's levels scaled to the depth. 0: frames keep
  // `sampleBytes`.
  std::uint16_t pixelFormatRegister = 0;
  std::uint32_t framePeriodMs = 0;         // 0: a frame is ready whenever one is read
  // What generated frames show: the counter pattern, or the colour bars of ColourBarsFrame
  // seen through the mosaic (a camera without one sees their grey levels).
  enum class Scene : std::uint8_t { Counter, ColourBars };
  Scene scene = Scene::Counter;
  // The sensor's colour mosaic at the window origin, as the library's tile order
  // (0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG); other values: no mosaic.
  std::uint8_t mosaicOrder = 0xFF;
  // The colour of the light on the colour bars: red, green and blue in percent of white
  // (the VONDRA_SIMULATE light option), so a white balance has a cast to take out.
  std::array<std::uint16_t, 3> light{100, 100, 100};
  // The registers the scene's brightness follows: exposure time in microseconds (high
  // and low 16-bit words) and gain in percent. 0: the scene's levels never change.
  std::uint16_t exposureHighRegister = 0;
  std::uint16_t exposureLowRegister = 0;
  std::uint16_t gainRegister = 0;
  std::uint32_t selfCheckPolls = 0;        // self-check polls answered "not ready" first
  bool challengeSelfCheck = false;         // 2630 bridge: 0x16 answers the 4-byte challenge
  // Sony CMOS bridge: a masked write of 0 to a register outside the bridge window
  // (0x1000-0x11FF) only selects that register for the next read; it stores nothing.
  bool bridgeReadSelect = false;
  // 2630 bridge framing: a frame whose last read is short and not a multiple of 16 KiB
  // is closed by a zero-length packet too, and bytes a short read left out come in the
  // next read instead of being lost.
  bool bridgeFraming = false;
  std::map<std::uint16_t, std::uint16_t> registers16;  // initial register values
  // What the 16-bit registers do beyond holding values (shared by copies of the persona).
  std::shared_ptr<RegisterModel> registerModel;
  // Requests answered before the firmware's own handling (shared by copies of the persona).
  std::shared_ptr<ControlModel> controlModel;
  std::map<std::uint16_t, std::uint32_t> registers32;
  // A register-level sensor behind the hardware registers (shared by copies of the persona):
  // ids, frame release, and the frames' size, sample width and exposure follow its
  // registers instead of the settings above.
  std::shared_ptr<SensorModel> sensorModel;
  // A sensor reached with request codes of its own: these answer as the masked register
  // read (0x0A) and write (0x0B), and requests 0x0A and 0x0B become commands to the sensor
  // model (SensorModel::Command). 0: the usual codes.
  std::uint8_t sensorReadRequest = 0;
  std::uint8_t sensorWriteRequest = 0;
  // Hardware registers that hold a measurement (temperature 0x6000, TEC voltage 0x8000 on
  // the CCD cameras): a write only starts a new measurement, a read answers the value.
  std::map<std::uint16_t, std::uint32_t> hwReadings;
  // Faults in force from the start (the VONDRA_SIMULATE fault option).
  std::vector<Fault> faults;
  // Generated frames show this evenly lit field (sized by the readout window) instead of
  // the counter pattern (the VONDRA_SIMULATE scene option).
  std::optional<SensorScene> sensorScene;
  // A mechanical shutter: while this register holds a non-zero value no light reaches the
  // sensor (the field shows its dark signal alone, other scenes black), and the first
  // trailer byte of each frame has bit 0 set. 0: no shutter.
  std::uint16_t shutterRegister = 0;
  // A camera that takes triggers: while the mode register holds 1 it makes a frame only for
  // a trigger; a write of n to the count register asks for n frames (0 stops, 0xFFFF
  // without end). 0: frames come whatever the registers hold.
  std::uint16_t triggerModeRegister = 0, triggerCountRegister = 0;
  // A serial port on two I/O lines: while the enable register holds a non-zero value each
  // write to the transmit register sends its low byte (UartOutput), which a loopback plug
  // also brings back to the receive side. The receive register shows the next two received
  // bytes, the first in the low half (0 for a byte not there); as the host reads a register
  // twice and keeps the second answer, the second of two reads in a row takes them.
  // 0: no serial port on lines. The device's own serial port (vendor requests 0xEC send,
  // 0xEB receive) is always there.
  std::uint16_t uartEnableRegister = 0, uartTxRegister = 0, uartRxRegister = 0;
  // A loopback plug on either serial port: what is sent is received.
  bool uartLoopback = false;
  // An exposure sequencer (a camera that takes triggers): while bit 0 of `mode` is set, the
  // frames made for triggers walk through its entries, 0 to the value of `count` and round
  // again; entry 0 is the exposure registers' time and gain, entry i what the host wrote
  // for it (its number to `entry`, then the time as the `exposureHigh` word and the
  // `exposureLow` word, which takes it, or the gain to `gain`; 0: entry 0's). A write to
  // the mode, the count or the trigger mode, or a stream start, begins again at entry 0.
  // Writes through the I/O bridge (0xECxx) reach `mode` and `count` at their mirror 0x200
  // lower. `mode` 0: no sequencer.
  struct SequencerRegisters {
    std::uint16_t mode = 0, count = 0, entry = 0, exposureHigh = 0, exposureLow = 0, gain = 0;
  };
  SequencerRegisters sequencer;
};

// One request as the device saw it.
struct RequestRecord {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;  // as on the wire
  std::uint16_t index = 0;
  std::uint16_t plainValue = 0;  // unmasked for the masked requests, else equal
  std::uint16_t plainIndex = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // OUT data stage, or the IN answer
  DWORD result = 0;
  std::uint64_t tick = 0;  // clock milliseconds at arrival
  bool IsIn() const { return (requestType & 0x80) != 0; }
};

struct LedRecord {
  std::uint8_t led = 0;
  std::uint8_t state = 0;
  std::uint16_t period = 0;
};

struct St4Pulse {
  std::uint8_t direction = 0;
  std::uint32_t durationMs = 0;
};

// Builds frame `number` (from 0) of `bytes` bytes.
using FrameSource = std::function<std::vector<std::uint8_t>(std::uint64_t number, std::uint32_t bytes)>;
// A counter pattern: the frame number little-endian in the first four bytes, then
// (offset + number) & 0xFF.
std::vector<std::uint8_t> CounterFrame(std::uint64_t number, std::uint32_t bytes);
// The colour test scene: eight vertical bars (white, yellow, cyan, green, magenta, red,
// blue, black, left to right) over the top three quarters, and below them a red, green and
// blue ramp in three horizontal thirds. ColourBarsRgb gives the scene's (r, g, b) at a
// pixel (y counted from the scene's top); ColourBarsFrame samples it through the mosaic
// `order` (the library's tile order of the first delivered row) with the rows delivered
// bottom first, as the sensor reads out (the library's default row order keeps them), with
// `sampleBytes` 1 (8-bit), 2 (little-endian, the 8-bit value times 257 kept to its top
// `depth` bits) or 3 (no mosaic: blue, green and red bytes of each pixel, as a camera that
// finishes its colours sends them), and pads to `bytes`. Every channel differs somewhere,
// so a swap of channels shows. Each sample is the sensor's `response` to the scene colour there.
std::array<std::uint8_t, 3> ColourBarsRgb(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
std::vector<std::uint8_t> ColourBarsFrame(std::uint32_t width, std::uint32_t height, std::uint32_t sampleBytes,
                                          std::uint8_t order, std::uint32_t bytes,
                                          const SensorResponse& response = kIdentityResponse,
                                          std::uint32_t depth = 16);

// How a simulated camera lays out a frame of the library's pixel format `format` on the
// wire: bytes a pixel as the host sizes them (the packed formats in 16-byte units) and the
// samples' depth. `drawn` is false for YUV411, whose frames (one byte a pixel, as the
// host sizes them) have no room for 4:1:1 samples: they show the counter pattern.
struct WireFormat {
  std::uint32_t sampleBytes = 1;  // 3: blue, green and red bytes of each pixel
  std::uint32_t depth = 8;
  bool drawn = true;
  // Drawn as samples of `sampleBytes` and `depth`, then encoded for the wire (the YUV
  // layouts from blue, green, red; the packed raw layouts from 16-bit samples).
  bool encoded = false;
};
WireFormat WireFormatOf(std::uint8_t format);
std::uint64_t WireFrameBytes(std::uint8_t format, std::uint64_t pixels);

class SimUsbDevice : public std::enable_shared_from_this<SimUsbDevice> {
 public:
  SimUsbDevice(Persona persona, std::u16string path);
  ~SimUsbDevice();
  SimUsbDevice(const SimUsbDevice&) = delete;
  SimUsbDevice& operator=(const SimUsbDevice&) = delete;

  // ---- wire side (used by the simulated transport) ----
  DWORD Open();   // one open at a time, like the device file
  void Close();   // completes reads in flight with 995 and stops frame production
  UsbDeviceDescriptor Descriptor() const;
  DWORD Control(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred);
  DWORD SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov);
  DWORD AbortPipe(std::uint8_t endpoint);
  DWORD ResetPipe(std::uint8_t endpoint);
  DWORD WritePipe(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size, std::uint32_t& written);

  // ---- test API ----
  const std::u16string& Path() const { return path_; }
  Persona GetPersona() const;
  void SetBcdDevice(std::uint16_t bcd);
  void SetSelfCheckPolls(std::uint32_t polls);  // 0xFFFFFFFF: never ready
  bool IsOpen() const;
  bool IsGone() const;
  // Unplugs the device: reads in flight fail with 31, every later request too.
  void Unplug();

  std::uint16_t LinkWord() const;
  std::uint16_t ScramblerWord() const;
  bool NewProtocolOpen() const;   // between 0x87 and 0x88
  std::vector<std::uint16_t> LegacyModes() const;  // values of every 0x01 request, in order
  bool Streaming() const;
  bool Paused() const;
  std::uint32_t ResetCount() const;  // 0x2A
  std::uint32_t DeviceResetCount() const;  // 0x30
  std::uint32_t ReloadCount() const;  // 0xFE

  std::uint16_t Register16(std::uint16_t reg) const;
  void SetRegister16(std::uint16_t reg, std::uint16_t value);
  std::uint32_t Register32(std::uint16_t reg) const;
  void SetRegister32(std::uint16_t reg, std::uint32_t value);
  // A rising edge on input line `line` (an external trigger), for the sensor model.
  void PulseInputLine(unsigned line);
  // Runs `f` on this device's own sensor model, if it has one, with the device lock held
  // (tests look at what it was programmed with, or change how it answers).
  void WithSensorModel(const std::function<void(SensorModel&)>& f);
  // The frame shape the sensor model's registers give now.
  std::optional<SensorFrameShape> CurrentSensorShape() const;
  std::uint16_t SensorRegister(std::uint16_t reg) const;  // written by 0xDB tables
  std::map<std::uint16_t, std::uint16_t> Registers16() const;

  std::vector<std::uint8_t> Eeprom() const;
  void SetEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> DataPort() const;
  void SetDataPort(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> Flash(int chip) const;
  // Replaces a chip's contents (padded with 0xFF to its size): a device plugged in again
  // keeps what its flash held.
  void SetFlash(int chip, std::vector<std::uint8_t> bytes);
  // The FPGA programming port, under the device's lock.
  void WithFpga(const std::function<void(SimFpgaPort&)>& use);
  // Busy answers of 0x34 (and of register 0x2E00) after each write or erase. Register
  // 0x2100 = 1 writes the last 0xD9 block of index 0x3700 at the address in registers
  // 0x3500:0x3300; a bulk table that sets 0x2300 = 1 erases the range in 0x2700:0x2500,
  // length 0x2C00:0x2900. Both act on the selected chip.
  void SetFlashBusyPolls(std::uint32_t polls);
  void SetHwReading(std::uint16_t reg, std::uint32_t value);
  // The two bytes request 0x28 answers (board temperature; 0x19, 0x00 = 25.0 degrees).
  void SetBoardTemperature(std::uint8_t b0, std::uint8_t b1);
  // The next `polls` answers of 0x37 say "bulk still running" even when it stopped.
  void SetBulkStopPolls(std::uint32_t polls);
  std::vector<std::uint8_t> Table(std::uint16_t block) const;  // 0xD9 blocks

  // The last requests, oldest first: at most LogCapacity() of them, so that a device used
  // for a long time does not grow without end.
  std::vector<RequestRecord> Log() const;
  std::vector<RequestRecord> Log(std::uint8_t request) const;
  void ClearLog();
  static constexpr std::size_t kDefaultLogCapacity = 65536;
  std::size_t LogCapacity() const;
  void SetLogCapacity(std::size_t records);  // drops the oldest beyond it

  void InjectFault(const Fault& fault);
  void ClearFaults();

  // Frames: queued by the test, or made by the source while streaming.
  void SetFrameSource(FrameSource source);  // empty: frames only from QueueFrame
  // The field generated frames show from now on; none: the frame source again.
  void SetSensorScene(std::optional<SensorScene> scene);
  void QueueFrame(std::vector<std::uint8_t> frame);
  // The sensor's frame clock ticks right after the `nth` write (from now) of the 16-bit
  // register `reg`: a frame is made from the registers as they stand then and waits to be
  // read, as one made in the middle of the host's register sequence would. Each call asks
  // for one frame.
  void MakeFrameAfterWrite(std::uint16_t reg, std::uint32_t nth = 1);
  std::uint64_t FramesSent() const;
  // The event pipe: one message per read (truncated to the read's size).
  void QueueEvent(std::vector<std::uint8_t> message);
  std::size_t PendingReads(std::uint8_t endpoint) const;

  std::vector<LedRecord> LedLog() const;
  std::vector<St4Pulse> St4Log() const;
  void QueueUartInput(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> UartOutput() const;
  std::uint16_t Heartbeat() const;
  std::uint8_t HwEvent(std::uint16_t event) const;
  std::vector<std::uint8_t> BulkOut() const;  // bytes received by WritePipe
  // The exposure sequencer's entry `index` as the host programmed it (0: the exposure
  // registers), and the entry each frame made for a trigger while it ran used, in order.
  SensorExposure SequencerEntry(std::uint16_t index) const;
  std::vector<std::uint32_t> SequencerFrameEntries() const;
  bool BootLoaderRequested() const;  // 0x83 arrived

  // Called (without the device lock) when the firmware asks to re-enumerate as the
  // boot loader, or when a boot loader that holds a camera's flash restarts into the
  // camera's firmware; the bus attaches the device it becomes.
  void SetReenumerateHandler(std::function<void()> handler);

  // The firmware chip has been erased or written since the last device reset: a camera
  // plugged in again in this state starts its boot loader instead of the firmware.
  bool FirmwareIncomplete() const;
  // A boot loader standing in for a camera whose firmware did not complete: its flash
  // requests reach the camera's chips (writes through 0xA0 at the boot-loader offset),
  // and a device reset after a complete write restarts it as that camera.
  void SetBootsInto(std::optional<Persona> camera, bool firmwareIncomplete);
  std::optional<Persona> BootsInto() const;

 private:
  struct PendingRead {
    std::uint8_t endpoint;
    std::uint8_t* buffer;
    std::uint32_t size;
    UsbOverlapped* ov;
    bool held = false;  // a Hold fault keeps it (and every read after it) waiting
  };
  struct Completion {
    UsbOverlapped* ov;
    DWORD error;
    std::uint32_t bytes;
  };
  struct Frame {
    std::vector<std::uint8_t> bytes{};
    // A frame kept ready is sent from the one buffer, not copied per frame.
    std::shared_ptr<const std::vector<std::uint8_t>> ready{};
    const std::vector<std::uint8_t>& Bytes() const { return ready ? *ready : bytes; }
    std::size_t offset = 0;
    bool zeroLengthOwed = false;
    bool generated = false;  // made by the frame source (not queued by a test)
  };

  // Bytes of the next generated frame in the current sensor mode (mutex held).
  std::uint32_t GeneratedFrameBytes() const;
  // Width and height of a generated frame when its window registers give them (else the
  // persona's default width and the rows that fill `bytes`).
  std::pair<std::uint32_t, std::uint32_t> GeneratedFrameSize(std::uint32_t bytes) const;
  // The pixel format the host named, when the persona takes one and it is a known code.
  std::optional<std::uint8_t> FormatInForce() const;
  // The wire layout of generated frames: the named format's, else the persona's samples.
  WireFormat GeneratedLayout() const;
  // A generated frame, numbered and sized (mutex held).
  Frame MakeFrame();
  // The frame as the register model's optics shape it, when they do (mutex held).
  Frame Shaped(Frame f);
  // The frame with what the sensor writes into its trailer (frame counter, time stamp).
  Frame Stamped(Frame f);
  Frame MakeOpenFrame();
  bool ShutterClosed() const;
  // The exposure time and gain the host last wrote (not set: the model's defaults apply).
  SensorExposure SceneExposure() const;
  // The frame shape the sensor model's registers give, when it gives a whole one.
  std::optional<SensorFrameShape> SensorShape() const;
  std::optional<Fault> TakeFault(FaultTarget target, std::uint8_t request, std::uint8_t endpoint);
  DWORD HandleControl(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred,
                      RequestRecord& rec, bool& reenumerate);
  void StartStreaming();
  void StopStreaming();
  void Serve(std::vector<Completion>& done);
  void FailAllReads(DWORD error, std::vector<Completion>& done, std::optional<std::uint8_t> endpoint = {});
  void ProducerLoop();
  // Whether the device may make a frame now (takes one pending trigger in trigger mode, and
  // with it the sequencer's next entry for the frame).
  bool TakeTriggerForFrame();
  bool SequencerOn() const;
  void SequencerWritten(std::uint16_t reg, std::uint16_t value);
  static void Finish(std::vector<Completion>& done);
  std::uint8_t FrameEndpoint() const { return static_cast<std::uint8_t>(persona_.bulkEndpoint | 0x80); }
  std::uint8_t EventEndpoint() const { return static_cast<std::uint8_t>(persona_.eventEndpoint | 0x80); }
  std::uint16_t Word() const;
  // The persona's register model, when it has one (mutex held).
  void RegistersWritten(std::uint16_t reg, std::uint16_t value);
  void RegistersReading(std::uint16_t reg);
  // A frame made at this write of `reg`, when a test asked for one (mutex held).
  void FrameAtWrite(std::uint16_t reg);
  // The serial port's registers (lock held).
  void SendUartByte(std::uint8_t byte);
  std::uint16_t PeekUartWord() const;
  std::uint16_t TakeUartWord();
  std::uint8_t EepromByte(std::uint32_t address) const;
  void FlashWriteFromRegisters();
  void FlashEraseFromRegisters();

  mutable std::mutex mutex_;
  Persona persona_;
  const std::u16string path_;
  bool open_ = false;
  bool gone_ = false;

  std::uint16_t linkWord_ = 0;
  std::uint32_t selfCheckPollsSeen_ = 0;
  bool newOpen_ = false;
  std::vector<std::uint16_t> legacyModes_;
  bool streaming_ = false;
  bool paused_ = false;
  std::uint32_t triggersPending_ = 0;  // 0xFFFF: without end
  std::map<std::uint16_t, SensorExposure> sequencerEntries_;
  std::uint32_t sequencerNext_ = 0;             // the entry of the next triggered frame
  std::optional<std::uint32_t> frameEntry_;      // the entry of the frame being made
  std::vector<std::uint32_t> sequencerFrames_;  // the entry of each sequenced frame
  bool bulkStopped_ = true;
  std::uint32_t resets_ = 0, deviceResets_ = 0, reloads_ = 0;

  std::map<std::uint16_t, std::uint16_t> reg16_;
  std::map<std::uint16_t, std::uint32_t> reg32_;
  std::map<std::uint16_t, std::uint16_t> pendingHigh_;
  std::map<std::uint16_t, std::uint16_t> sensor_;
  std::vector<std::uint8_t> eeprom_;
  // The data port and flash chips (erased: all 0xFF) are made on first use (mutex held): a
  // program that never touches them does not carry megabytes of simulated memory.
  std::vector<std::uint8_t>& DataPortBytes() const;
  std::vector<std::uint8_t>& FlashChip(int chip) const;
  mutable std::vector<std::uint8_t> dataPort_;
  mutable std::vector<std::uint8_t> flash_[2];
  mutable bool dataPortMade_ = false;
  mutable bool flashMade_[2] = {false, false};
  int flashChip_ = 0;
  std::unique_ptr<SimFpgaPort> fpga_;
  std::uint32_t flashBusyPolls_ = 0;
  std::uint32_t flashBusyLeft_ = 0;
  std::uint8_t boardTemperature_[2] = {0x19, 0x00};
  std::uint32_t bulkStopPolls_ = 0;
  std::map<std::uint16_t, std::vector<std::uint8_t>> tables_;
  std::map<std::uint32_t, std::uint8_t> bootMemory_;
  std::vector<std::uint8_t> iicFirmware_;

  std::deque<RequestRecord> log_;
  std::size_t logCapacity_ = kDefaultLogCapacity;
  std::vector<Fault> faults_;
  std::map<std::uint8_t, bool> halted_;

  FrameSource source_;
  bool sceneSource_ = false;  // frames are the persona's colour scene (until a test sets a source)
  std::vector<std::uint8_t> sceneCache_;  // the last scene frame made, reused while its size and format hold
  std::optional<std::uint8_t> sceneCacheFormat_;
  // The frame sent last, exposed and encoded, kept with the exposure it was made at: a
  // camera streaming at one exposure gets its frames copied out ready, so a 20-megapixel
  // stream measures the host path rather than the simulator's per-sample work.
  std::shared_ptr<const std::vector<std::uint8_t>> readyFrame_;
  double readyScale_ = 0.0;
  std::uint32_t readyBytes_ = 0;
  SensorResponse response_ = kIdentityResponse;  // the colour sensor's answer to the scene
  SensorExposure exposureReference_;              // the model's defaults: the scene as it is
  std::deque<Frame> frames_;
  struct WriteTick {
    std::uint16_t reg;
    std::uint32_t left;  // writes of reg until the frame is made
  };
  std::vector<WriteTick> framesAtWrites_;
  std::uint64_t framesMade_ = 0;
  std::uint64_t framesSent_ = 0;
  std::deque<std::vector<std::uint8_t>> events_;
  std::deque<PendingRead> reads_;
  std::thread producer_;
  bool producerStop_ = false;
  std::condition_variable producerCv_;

  std::vector<LedRecord> leds_;
  std::vector<St4Pulse> st4_;
  std::uint64_t st4BusyUntil_ = 0;
  std::deque<std::uint8_t> uartIn_;
  bool uartRxPeeked_ = false;  // the receive register's first read of a pair was answered
  std::vector<std::uint8_t> uartOut_;
  std::uint16_t heartbeat_ = 0;
  std::map<std::uint16_t, std::uint8_t> hwEvents_;
  std::vector<std::uint8_t> bulkOut_;
  std::uint16_t osVersion_ = 0;
  std::uint16_t formatWidth_ = 0, formatHeight_ = 0;
  bool bootLoaderRequested_ = false;
  bool firmwareIncomplete_ = false;
  std::optional<Persona> bootsInto_;
  std::function<void()> reenumerate_;
};

}  // namespace vondra::sim
