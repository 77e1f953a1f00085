// Simulated PCIe frame grabbers: a PciDriver whose boards execute the GenCP frames written
// into their command window on the register space of a camera behind them (320 x 240,
// Mono8 or Mono16, a zipped GenICam description behind the manifest), record the board
// commands and the mode frame, and hand out frames from a DMA ring filled at the board's
// frame rate. Knobs make a camera absent, answers wrong, the description unusable, the
// stream file unopenable, or the board stall or vanish mid-stream. The boards keep time by
// a clock handed in: real time for the program, a clock the test moves in tests, so a
// host thread that waits its turn on a busy machine sees the same frames, overruns and
// time-outs as one that runs at once.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pcie/pci_driver.h"
#include "platform/clock.h"

namespace vondra::sim {

struct SimPciOptions {
  unsigned fps = 30;            // 0: a frame whenever one is read
  unsigned ringSlots = 16;      // frames the ring holds before it overruns
  unsigned readTimeoutMs = 1000;  // a stream read without a frame fails with ERROR_SEM_TIMEOUT
  unsigned goneAfter = 0;       // frames, then the board vanishes (0: never)
  unsigned stallAfter = 0;      // frames, then the board delivers nothing more (0: never)
  unsigned throwAfter = 0;      // frames, then a stream read throws (the driver layer's own fault; 0: never)
  bool absent = false;          // no camera behind the board: GenCP frames get no acknowledge
  bool wrongAckId = false;      // acknowledges carry another request id
  bool badStatus = false;       // READMEM answers carry an error status
  bool shortAnswer = false;     // READMEM answers stop 4 bytes short
  bool noStream = false;        // the stream file cannot be opened
  bool overlong = false;        // stream reads claim more bytes than the buffer holds
  bool sameId = false;          // every board gets the same interface path
  unsigned xmlSize = 0;         // manifest size (0: the description's own; 1: zero; 2: above the limit)
  bool notZip = false;          // the description image is no zip archive
};

// Parses "pcie" options: fps=<n>, gone=<frames>, stall=<frames>, throw=<frames>, absent, wrongack,
// badstatus, short, nostream, overlong, sameid, xml=zero|huge|plain, timeout=<ms>.
SimPciOptions ParseSimPciOptions(const std::vector<std::string>& options, std::vector<std::string>* errors);

class SimPciBoard;

class SimPciDriver : public pcie::PciDriver {
 public:
  // `clock` paces the boards' frames and stream read time-outs and outlives the driver
  // (null: real time).
  SimPciDriver(unsigned boards, const SimPciOptions& options, platform::Clock* clock = nullptr);
  ~SimPciDriver() override;

  std::vector<std::u16string> Boards() override;
  std::unique_ptr<pcie::PciFile> Open(const std::u16string& path, HRESULT* error) override;

  SimPciBoard& Board(std::size_t index) { return *boards_.at(index); }
  std::size_t Count() const { return boards_.size(); }

 private:
  std::vector<std::shared_ptr<SimPciBoard>> boards_;
};

// One board and its camera. The query functions are for tests.
class SimPciBoard {
 public:
  SimPciBoard(unsigned index, const SimPciOptions& options, platform::Clock& clock);

  std::u16string Path() const;
  std::string Serial() const;

  // ---- what the files do ----
  HRESULT RegisterRead(void* buffer, std::uint32_t size, std::uint64_t offset);
  HRESULT RegisterWrite(const void* data, std::uint32_t size, std::uint64_t offset);
  // One frame, waiting for it up to the read time-out; ends early once `cancelled` is set.
  HRESULT StreamRead(void* buffer, std::uint32_t size, const std::atomic<bool>* cancelled);
  bool StreamOpenable() const;
  void StreamCancel();
  HRESULT StreamFlush();

  // ---- for tests ----
  std::uint32_t Reg32(std::uint32_t address) const;  // big-endian register of the camera
  std::uint16_t Reg16(std::uint32_t address) const;
  void SetReg16(std::uint32_t address, std::uint16_t value);
  void SetAbsent(bool absent);
  void SetOptions(const SimPciOptions& options);
  std::vector<std::uint8_t> Commands() const;  // board command numbers in order
  std::array<std::uint8_t, 12> ModeBody() const;
  std::uint64_t Delivered() const;  // frames handed out by the stream file
  std::uint64_t Overruns() const;   // frames lost because the ring was full
  std::uint64_t TimeOuts() const;   // stream reads that ended for want of a frame
  std::uint64_t Flushes() const;
  std::uint64_t Reads() const;  // GenCP READMEM frames executed
  bool Streaming() const;

  // Camera registers (big-endian).
  static constexpr std::uint32_t kWidth = 0x108, kHeight = 0x10C, kOffsetX = 0x110, kOffsetY = 0x114,
                                 kExposure = 0x118, kGain = 0x11C, kPixelFormat = 0x120, kBinning = 0x128,
                                 kBlackLevel = 0x12C, kTriggerMode = 0x130, kSoftwareTriggerAlways = 0x134,
                                 kSoftwareTrigger = 0x138, kBurstCounter = 0x13C, kTemperature = 0x140,
                                 kTecTarget = 0x144, kTecEnable = 0x148, kFan = 0x14C, kRoiEnable = 0x150,
                                 kFrameRate = 0x164, kUserId = 0x070;
  static constexpr std::uint32_t kSensorW = 320, kSensorH = 240;
  static constexpr std::uint32_t kMono8 = 0x01080001, kMono16 = 0x01100007;

 private:
  void Execute(const std::uint8_t* frame, std::uint32_t size);
  void FillFrame(std::uint8_t* out, std::uint32_t size, std::uint64_t frame, std::uint32_t* bytes) const;
  std::uint32_t Get32(std::uint32_t address) const;  // under lock_
  std::int64_t NowNs() const;
  void Wake();  // under lock_: a waiting stream read looks again

  const unsigned index_;
  platform::Clock& clock_;
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::uint64_t wakes_ = 0;
  SimPciOptions options_;
  std::vector<std::uint8_t> space_;     // the camera's register space
  std::vector<std::uint8_t> response_;  // the response window
  std::uint32_t readAck_ = 0, writeAck_ = 0;
  std::vector<std::uint8_t> commands_;
  std::array<std::uint8_t, 12> mode_{};
  bool streaming_ = false;
  bool gone_ = false;
  std::uint64_t next_ = 0, delivered_ = 0, overruns_ = 0, timeOuts_ = 0, flushes_ = 0, reads_ = 0;
  std::int64_t startNs_ = 0;
};

}  // namespace vondra::sim
