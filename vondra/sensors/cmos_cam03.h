// Families 03 and 05: colour cameras on the plain CMOS base whose sensor has SMIA-style
// 16-bit register addresses (mode select 0x0100, parameter hold 0x0104, window 0x0344 to
// 0x034E, read mode 0x3040, frame and line length 0x300A/0x300C, integration 0x3012,
// colour gains 0x3056 to 0x305C). Every write is a masked single write; a 16-bit write to
// an 8-bit register carries its data in the high byte. The two families share the start
// table, the pixel clocks, the gain ladder and the speed step; they differ in sensor size,
// window, line lengths, frame size, and in what a very long exposure leaves behind.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/cmos_gain_ladder.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos0305 {
using Pair = std::pair<std::uint16_t, std::uint16_t>;
inline constexpr std::uint16_t kRegModeSelect = 0x0100;
inline constexpr std::uint16_t kRegReset = 0x0103;
inline constexpr std::uint16_t kRegHold = 0x0104;
inline constexpr std::uint16_t kRegMultiplier = 0x0306;
inline constexpr std::uint16_t kRegLineLength = 0x300C;
inline constexpr std::uint16_t kRegIntegration = 0x3012;
inline constexpr std::uint16_t kRegReset2 = 0x301A;
inline constexpr std::uint16_t kOn = 0x0100;  // 1 in the high byte of an 8-bit register
inline constexpr std::uint32_t kStartLineLength = 14880;
// Clocks spent outside the integration (subtracted before dividing by the line).
inline constexpr std::uint32_t kIntegrationOverhead = 1010;

// The 25-pair start table.
std::span<const Pair> StartTable();
// The default tone curve (shared with family 18) and the colour-gain ladder, whose codes past the
// last step (products of 2,032 and more) are the last step's top code.
using cmos_ladder::GainCode;
inline std::span<const std::uint8_t, 256> ToneCurve() { return cmos_ladder::ToneTable(); }
// Pixel clock in MHz of speed level 0..3 (other levels: level 3's); the multiplier the
// speed step programs for it (0: none).
std::uint32_t ClockMhz(std::uint32_t level);
std::uint16_t ClockMultiplier(std::uint32_t level);

struct Window {
  std::uint16_t xStart, xEnd, yStart, yEnd, width, height, frameLength, c;
};

enum class Family : std::uint8_t { Cam03, Cam05 };
// The window of a resolution on a USB 3 (`usb3`) or USB 2 record. `fallbackW` x
// `fallbackH` is the record's size for an index the family has no row for.
Window WindowFor(Family family, int resolution, bool usb3, std::uint16_t fallbackW, std::uint16_t fallbackH);
// The line length of a resolution, bin/skip mode (`skip`) and connection.
std::uint32_t LineLengthFor(Family family, int resolution, bool skip, bool usb3);
// The read mode: c x 65 + 0x200, plus 0x400 in binning at resolutions 1 and 2.
std::uint16_t ReadMode(const Window& w, int resolution, bool binning);

// The integration lines of `us` at `clockMhz` against line length `line`, and the line
// length they need: a count past 16 bits halves while the line doubles. Times shorter
// than the overhead take one line; the line stops doubling at the register's 16 bits (the
// count then saturates).
struct Integration {
  std::uint32_t lines;
  std::uint32_t lineLength;
};
Integration IntegrationFor(std::uint32_t us, std::uint32_t clockMhz, std::uint32_t line);

// Bytes a frame of w x h reads from the device, the revision byte included.
std::uint64_t FrameBytes(Family family, bool usb3, std::uint32_t w, std::uint32_t h, bool revisionByte);
}  // namespace cmos0305

class CCmosSmiaCam : public CCmos, public FamilyControl {
 public:
  CCmosSmiaCam(cmos0305::Family family, UsbHost& usb, const CameraModel* model, Implcfg* store,
               const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open with legacy initialisation off; there is no chip id to check.
  HRESULT ModelOpen();
  // Reset, start table, window, line length, streaming on, the speed again.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // The still's line length and window; entering a still runs at the slowest clock.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  // Standby, the window and line length of the mode, streaming again, the exposure again.
  HRESULT SetBinSkipMode(std::int32_t mode) override;
  // Family 03: the line length in force; family 05: its base line length.
  std::uint32_t GetLineLength() override;

  // The exposure at speed level `level` (its pixel clock).
  HRESULT Expose(std::uint32_t microseconds, std::uint32_t level);

  // Family 03: the line length in force (a long exposure keeps a stretched one until the
  // next line-length step). Family 05: the one programmed; BaseLineLength is the mode's.
  std::uint32_t LineLength = cmos0305::kStartLineLength;
  std::uint32_t BaseLineLength = cmos0305::kStartLineLength;
  // Newer hardware sends one byte more a frame.
  bool RevisionByte = false;
  std::uint8_t CurrentResolution = 0;

 private:
  HRESULT WriteTable(std::span<const cmos0305::Pair> table);
  HRESULT WindowStep();
  void LineLengthStep();
  void SoftwareReset();
  bool Skip() const;

  cmos0305::Family family_;
};

class CCmosCam03 : public CCmosSmiaCam {
 public:
  CCmosCam03(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CCmosSmiaCam(cmos0305::Family::Cam03, usb, model, store, path) {}
};
class CCmosCam05 : public CCmosSmiaCam {
 public:
  CCmosCam05(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CCmosSmiaCam(cmos0305::Family::Cam05, usb, model, store, path) {}
};

}  // namespace vondra
