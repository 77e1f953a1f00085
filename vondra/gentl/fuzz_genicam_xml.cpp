// The GenICam description reader on device-supplied bytes: the text as a description under
// each feature table, as a camera description with registers read from the same bytes,
// as a zip image, and the register conversions of every node found.
#include <cstdint>
#include <cstring>
#include <string>

#include "gentl/cam_xml.h"
#include "gentl/genicam_xml.h"
#include "gentl/register_access.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondra;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Registers answer with the input's bytes, wrapped around; an odd address moves one byte fewer.
  const PortReadFn read = [&](std::uint64_t address, void* buffer, std::uint64_t* length) -> HRESULT {
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint64_t i = 0; i < *length; ++i) out[i] = size ? data[(address + i) % size] : 0;
    if (address & 1) *length -= *length ? 1 : 0;
    return S_OK;
  };
  const PortWriteFn write = [](std::uint64_t, const void*, std::uint64_t* length) -> HRESULT {
    if (*length > 16) __builtin_trap();  // no numeric write is longer than 8 bytes, no string here longer than the input
    return S_OK;
  };
  for (const FeatureKindTable* kinds :
       {&CameraFeatureKinds(), &GrabberFeatureKinds(), &ClGrabberFeatureKinds(), &LinkFeatureKinds()}) {
    const TLXml x(text, *kinds);
    for (const auto& [name, node] : x.nodes()) {
      std::uint32_t u = 0;
      std::int32_t s = 0;
      std::string str;
      TLReadString(read, &x, name.c_str(), str);
      if (str.size() > node.length) __builtin_trap();
      TLReadIntegral(read, &x, name.c_str(), &u);
      TLReadIntegralSigned(read, &x, name.c_str(), &s, 4);
      WriteIntegral(write, &node, 0x12345678u, 0);
      WriteIntegralSigned(write, &node, -5, 0);
      WriteIntegral64(write, &node, 0x1122334455667788ull);
      (void)x.match(name.c_str());
    }
  }
  const TLCamXml cam(text, read);
  LaneList lanes;
  cam.lanes(lanes);
  (void)cam.caps();
  std::string out;
  unzip(text, out);
  return 0;
}
