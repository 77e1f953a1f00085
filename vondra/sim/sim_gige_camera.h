// A simulated GigE camera on loopback: one thread and three real UDP sockets on
// 127.0.N.1 (discovery on port 59018, the control channel and the stream channel on
// ports of its own). It answers discovery with its camera record, opens one session at a
// time ('B' to a second opener), answers gets and puts from a parameter store (EEPROM,
// flash zones, texts, I/O lines, UART loopback, registers), echoes nothing for
// keep-alives, sends events and notifications on request, and streams frames split into
// packets at the negotiated size, resending what the host asks for with 'L'.
//
// Options (VONDRA_SIMULATE=gige[:n][/option...]): size=<w>x<h>, fps=<n> (0: as fast as
// the host acknowledges), loss=<per mille> (stream packets left out of the first send),
// reorder, duplicate, forge=<n> (each discovery request also answered with n replies of
// cameras that do not exist, each serial new), lateack=<ms> (control replies held back), timeout=<ms> (the command
// time-out the camera advertises in its parameter ranges), gone=<frames> (silent
// after that many frames), busy (every open answered 'B'), mono, jumbo (MTU 9,000 on the
// pseudo adapter), controls (a cooled camera with the device-class controls: cooler, fan,
// heater, conversion gain, black level, HDR, low noise, light source, lanes, sequencer,
// delays, precise frame rate, two I/O lines and a GPS record in every frame's trailer).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gige/gige_packets.h"

namespace vondra::sim {

struct SimGigeOptions {
  // The camera lives on 127.0.<net>.1; the host's pseudo adapter on 127.0.<net>.2.
  // 0: the first free net.
  std::uint8_t net = 0;
  std::uint32_t width = 640, height = 480;
  std::uint32_t fps = 30;
  std::uint32_t lossPerMille = 0;
  bool reorder = false;
  bool duplicate = false;
  std::uint32_t lateAckMs = 0;
  std::uint32_t commandTimeoutMs = 0;  // advertised when not 0
  std::uint32_t forgedPerRequest = 0;
  std::uint32_t goneAfterFrames = 0;  // 0 = never
  bool busy = false;
  bool mono = false;
  bool jumbo = false;
  bool controls = false;
  std::string serial = "GS0001";
  std::string model = "GIGE-SIM";
  std::uint32_t eepromSize = 8192;
};

// Parses the option list of a "gige" entry; unknown options are reported in `errors`.
SimGigeOptions ParseSimGigeOptions(const std::vector<std::string>& options, std::vector<std::string>* errors);

// The camera record a simulated camera advertises (valid for the host's checks).
gige::CameraRecord MakeSimGigeRecord(const SimGigeOptions& options);

class SimGigeCamera {
 public:
  explicit SimGigeCamera(const SimGigeOptions& options);
  ~SimGigeCamera();
  SimGigeCamera(const SimGigeCamera&) = delete;
  SimGigeCamera& operator=(const SimGigeCamera&) = delete;

  // False when a socket could not be bound (the address is taken).
  bool Running() const { return running_; }
  std::uint32_t Address() const;  // 127.0.N.1, host order
  std::uint32_t AdapterAddress() const;  // 127.0.N.2
  std::uint32_t AdapterMtu() const { return options_.jumbo ? 9000 : 1500; }
  const gige::CameraRecord& Record() const { return record_; }
  std::uint32_t Forged() const { return forged_.load(); }

  // ---- knobs ----
  void SetMuted(bool muted) { muted_ = muted; }      // control and discovery silent
  void SetGone(bool gone) { gone_ = gone; }          // everything silent
  void SetStreamLoss(std::uint32_t perMille) { lossPerMille_ = perMille; }
  void SetReorder(bool on) { reorder_ = on; }
  void SetDuplicate(bool on) { duplicate_ = on; }
  // Each command's answer held back until the camera answers its next request (the host's
  // resent copy, or its next command), then sent just before that answer: a camera slower
  // than the host's resends, in an order the test sets by what it sends, not by the clock.
  void SetAnswersOneRequestLate(bool on) { answersLate_ = on; }
  // Answers EEPROM reads with at most `bytes` bytes, as a faulty camera might (0: in full).
  void SetShortEepromReads(std::uint32_t bytes) { shortEepromReads_ = bytes; }
  // Raises an event ('E') with payload; sent once, then again until the host echoes it.
  void SendEvent(std::uint32_t code, const std::vector<std::uint8_t>& payload, bool repeatSameSeq = false);
  void SendNotify(std::uint32_t code, std::uint32_t value);
  // The controls camera's sensor reading (tenths of a degree): the cooler's target while the
  // cooler is on (parameters 4125 and 4126), else room temperature. Sent at the open and
  // whenever the host changes either.
  static constexpr std::uint32_t kSensorTemperatureCode = 4131;
  static constexpr std::uint32_t kTecOnParam = 4125, kTecTargetParam = 4126;
  static constexpr std::int32_t kRoomTenths = 215;

  // ---- what the host did ----
  struct Request {
    char type;
    std::uint32_t seq, para, value[4];
    std::size_t bytes;  // datagram length
    std::vector<std::uint8_t> data;  // tail after +12
  };
  std::vector<Request> Requests() const;
  std::size_t CountPara(std::uint32_t para) const;
  std::uint8_t Session() const;
  std::uint32_t EventAcks() const { return eventAcks_; }
  std::uint32_t LostRequests() const { return lostRequests_; }
  std::uint32_t FramesSent() const { return framesSent_; }
  // CPU seconds the camera's thread has used (its sends included), for benchmarks that
  // charge the host side alone; 0 when the thread does not run.
  double ThreadCpuSeconds();
  std::uint32_t StartPackets() const { return startPackets_; }
  std::uint32_t StopPackets() const { return stopPackets_; }
  std::vector<std::uint8_t> Eeprom() const;
  std::vector<std::uint8_t> FlashZone(std::size_t zone) const;
  std::uint32_t Param(std::uint32_t code) const;
  // The four value words of the last put of `code` (zeros when none came).
  std::array<std::uint32_t, 4> Values(std::uint32_t code) const;
  std::uint32_t IoValue(std::uint32_t code, std::uint32_t line) const;
  std::string Text(std::uint32_t code) const;
  // The image bytes of frame `fno` as sent (RAW8 test pattern).
  static std::uint8_t PixelOf(std::uint32_t fno, std::uint32_t x, std::uint32_t y);

 private:
  struct Frame {
    std::uint32_t fno = 0;
    std::vector<std::uint8_t> bytes;  // image + trailer
    std::uint32_t tot = 0;
  };
  void Loop();
  void OnDiscovery(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen);
  void OnControl(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen);
  void OnStream(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen);
  void Reply(char type, std::uint32_t seq, std::uint32_t para, const std::vector<std::uint8_t>& data,
             std::int32_t status = 0);
  void SendControl(const std::vector<std::uint8_t>& packet);
  void Answer(const std::vector<std::uint8_t>& packet);  // a command's answer ('R', 'r')
  void FlushLate();
  void SendFrame();
  // Microseconds between frames (lock held); 0: paced by the host's acknowledgements.
  std::uint64_t FrameIntervalUs() const;
  void SendPacket(const Frame& f, std::uint32_t pno);
  // The link model: first sends and resends share 800 MB/s with a 1 MB burst.
  void Pace(std::size_t bytes);
  std::vector<std::uint8_t> Handle(const gige::RequestView& r, std::int32_t& status, bool& reply);

  SimGigeOptions options_;
  gige::CameraRecord record_;
  std::atomic<std::uint32_t> forged_{0};  // forged replies sent so far
  int discoverySocket_ = -1, controlSocket_ = -1, streamSocket_ = -1;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> muted_{false}, gone_{false}, reorder_{false}, duplicate_{false}, answersLate_{false};
  std::atomic<std::uint32_t> lossPerMille_{0};
  std::thread thread_;

  mutable std::mutex lock_;  // everything below
  std::vector<Request> requests_;
  std::map<std::uint32_t, std::uint32_t> params_;
  std::map<std::uint32_t, std::array<std::uint32_t, 4>> values_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> io_;
  std::map<std::uint32_t, std::string> texts_;
  std::vector<std::uint8_t> eeprom_;
  std::vector<std::vector<std::uint8_t>> flash_;
  std::vector<std::uint8_t> uart_;
  std::vector<std::uint8_t> enumBlock_;
  std::map<std::uint16_t, std::uint16_t> regs_;
  std::vector<std::vector<std::uint8_t>> pendingOut_;  // events/notifications to send
  std::uint8_t session_ = 0;
  std::uint32_t lastSeq_ = 0;
  bool haveLastSeq_ = false;
  std::vector<std::uint8_t> lastReply_;
  std::vector<std::uint8_t> heldAnswer_;  // see SetAnswersOneRequestLate
  std::uint8_t hostAddr_[16] = {};  // sockaddr_in of the opener's control endpoint
  bool haveHost_ = false;
  std::uint8_t streamHost_[16] = {};
  bool streaming_ = false;
  gige::StartRequest start_;
  std::uint32_t dataSize_ = 1408;
  std::uint32_t nextFno_ = 1;
  std::uint32_t hostAckedFno_ = 0;
  std::uint64_t nextFrameUs_ = 0;
  std::uint64_t nextProgressUs_ = 0;
  std::uint64_t lastSentUs_ = 0;
  double linkCredit_ = 0;  // bytes the link may send at once
  std::uint64_t linkCreditUs_ = 0;
  std::vector<Frame> history_;  // the last frames, for resends
  std::uint32_t eventSeq_ = 0;
  // Both with lock_ held.
  void QueueNotify(std::uint32_t code, std::uint32_t value);
  void NotifyTemperature();
  std::int32_t HeldParam(std::uint32_t para) const;  // the host's value, else the default
  std::atomic<std::uint32_t> shortEepromReads_{0};
  std::uint32_t notifySeq_ = 0;
  struct Late {
    std::uint64_t dueUs;
    std::vector<std::uint8_t> packet;
  };
  std::vector<Late> late_;
  std::uint32_t rng_ = 12345;
  std::atomic<std::uint32_t> eventAcks_{0}, lostRequests_{0}, framesSent_{0}, startPackets_{0}, stopPackets_{0};
};

}  // namespace vondra::sim
