// The camera description of a GenTL or frame-grabber camera: a `TLXml` over the camera
// feature table that also reads the identity strings and sensor size from the camera's
// registers and builds the camera's model record from the description's constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gentl/genicam_xml.h"
#include "gentl/register_access.h"
#include "models/camera_model.h"

namespace vondra {

// The lane list of a camera: up to eight lane values.
struct LaneList {
  std::uint8_t lanes[8] = {};
  std::uint16_t count = 0;
};

class TLCamXml : public TLXml {
 public:
  // `port` is used during construction only. status: E_FAIL (description not parsed),
  // E_NOTIMPL (no "ClsName"), E_INVALIDARG (unusable description), a failed sensor-size
  // read, or S_OK.
  TLCamXml(const std::string& text, const PortReadFn& port);

  std::string cls, model, fpga, hardware, deviceid, userid, pdate;
  ResolutionEntry resolutions[16] = {};
  std::vector<std::uint8_t> rawFormats;  // pixel-format codes, in the order found
  CameraModel camModel{};
  std::u16string displayName;  // what camModel.name points at
  std::string classCode;       // what camModel.classCode points at
  std::vector<const char*> binValues;   // entry names of "Binning" (at most 64)
  std::vector<const char*> binMethods;  // of "BinningMode", or "Skip"
  std::uint32_t multiRoiInc = 64, sequencerInc = 16, ioInc = 4;

  std::uint32_t caps() const;
  void lanes(LaneList& out) const;

 private:
  void init(const PortReadFn& port);
  bool initmodel();
};

// Adds one unpacked raw format of `depth` bits (8, 10, 12, 14, 16) to the flags and list.
void rawflag(CameraModel& model, unsigned depth, std::vector<std::uint8_t>& rawFormats);

// The FPGA version text as shown: a 12-character text "aabbccddeeff" gets dots after its
// second and fourth characters and loses leading zeros of its first two fields.
std::string FormatFpgaVersion(std::string text);

}  // namespace vondra
