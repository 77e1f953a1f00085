// Family 11: an 18-megapixel colour camera on the plain CMOS base. Its sensor has 16-bit
// registers behind a grouped-parameter hold; two hardware generations, told apart by the
// FPGA version read at open (0x0501 to 0x0FFF: the newer one), crop the readout in the
// FPGA differently and run the sensor at different clocks. A chip variant bit (bit 13 of
// 0x3064) halves the clock of either generation. Frames carry a trailer (52 bytes on the
// newer hardware, 4 on the older).
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos11 {
using Pair = std::pair<std::uint16_t, std::uint16_t>;
inline constexpr std::uint16_t kSleep = 0xFFFF;  // a table entry that sleeps its value in ms
inline constexpr std::uint16_t kChipId = 0x0050;
inline constexpr std::uint32_t kChipTimeoutMs = 3000;
inline constexpr std::uint32_t kStartLineLength = 9000;
inline constexpr std::uint16_t kFpgaRequestRead = 0x0C;
inline constexpr std::uint16_t kFpgaRequestWrite = 0x0D;
inline constexpr std::uint16_t kFpgaVersionIndex = 0xFEFF;
inline constexpr std::uint32_t kNewerTrailer = 52;
inline constexpr std::uint32_t kOlderTrailer = 4;

// The FPGA versions of the newer hardware.
bool NewerHardware(std::uint32_t fpgaVersion);
std::span<const Pair> StartTable();
// The 0x305E code of a gain in percent at resolution index `resolution`.
std::uint16_t GainCode(std::uint16_t gainPercent, std::uint8_t resolution);
// The line length speed level `level` gives at `resolution` (9,000 outside the table).
std::uint16_t SpeedLineLength(std::uint32_t level, std::uint8_t resolution, bool newer, bool usb3, bool variant);
// Pixel clocks a microsecond for the exposure conversion.
std::uint32_t ClockFactor(bool newer, bool usb3, bool variant);
struct Integration {
  std::uint32_t lines;
  std::uint32_t lineLength;
};
// Lines of `us` against `line` (rounded); past 16 bits the count halves while the line
// doubles, which stops at the register's 16 bits (the count then saturates).
Integration IntegrationFor(std::uint32_t us, std::uint32_t factor, std::uint32_t line);
// Degrees in tenths from the sensor's raw reading.
std::int16_t TemperatureTenths(std::uint16_t raw);
}  // namespace cmos11

class CCmosCam11 : public CCmos, public FamilyControl {
 public:
  CCmosCam11(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // Open, the legacy initialisation and the FPGA version that decides the generation.
  HRESULT ModelOpen();
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // The whole sensor start at the still's resolution; a still reads at the slowest line timing.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  // The mode step for the new bin/skip mode.
  HRESULT SetBinSkipMode(std::int32_t mode) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  // The cached FPGA version on hardware that has one worth reporting, else E_NOTIMPL.
  HRESULT GetFpgaVersion(std::uint32_t* version) override;
  std::uint32_t GetLineLength() override { return LineLength; }

  // Chip id, clocks, start table, mode, streaming on.
  HRESULT SensorStart();
  bool Newer() const { return cmos11::NewerHardware(FpgaVersion); }
  // One 16-bit sensor register (the first two bytes of the three the read answers).
  HRESULT ReadSensor(std::uint16_t reg, std::uint16_t* value);
  HRESULT WriteFpga(std::uint16_t index, std::uint16_t value);

  std::uint32_t FpgaVersion = 0;
  std::uint32_t LineLength = cmos11::kStartLineLength;
  std::uint32_t WrittenLineLength = cmos11::kStartLineLength;
  std::uint32_t ChipVariant = 1;
  std::uint16_t WindowHeight = 3684;
  std::uint8_t CurrentResolution = 0;

 private:
  HRESULT WriteTable(std::span<const cmos11::Pair> table);
  HRESULT CheckChip();
  HRESULT ClockSetup();
  void ModeStep();
  void NewerWindowStep(std::uint16_t w, std::uint16_t h);
  std::pair<std::uint16_t, std::uint16_t> TableSize(std::uint8_t resolution) const;
  bool Binning() const;
};

}  // namespace vondra
