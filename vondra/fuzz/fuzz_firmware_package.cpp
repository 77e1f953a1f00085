// The firmware package reader: a package file is outside data that decides what is
// written into a camera's flash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "firmware/firmware_package.h"
#include "platform/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondra;
  // The input as it stands (nearly always refused by the digest), and the input as the
  // body of a package with a correct digest, so that the header parse is reached.
  FirmwarePackage package;
  (void)package.LoadBytes(std::span<const std::uint8_t>(data, size));
  std::vector<std::uint8_t> body(data, data + size);
  if (body.size() < kPackageHeaderBytes + 1) body.resize(kPackageHeaderBytes + 1, 0);
  EncodePackageBody(body);
  const platform::MD5Digest digest = platform::Md5Of(body);
  std::vector<std::uint8_t> file(digest.begin(), digest.end());
  file.insert(file.end(), body.begin(), body.end());
  if (package.LoadBytes(file)) {
    // Every accepted image lies inside the body.
    for (const PackageSection* s : {&package.firmware, &package.fpga, &package.sensor}) {
      const auto image = package.Image(*s);
      if (s->present && (image.data() < package.body.data() ||
                         image.data() + image.size() > package.body.data() + package.body.size()))
        __builtin_trap();
    }
  }
  return 0;
}
