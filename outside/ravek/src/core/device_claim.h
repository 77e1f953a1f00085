// Devices open in this process. A second session of a device that is open already is
// refused as busy, as the device itself would refuse a second reader.
#pragma once

#include <memory>
#include <string>

namespace ravek {

class DeviceClaim {
 public:
  // Null when `key` is claimed already.
  static std::unique_ptr<DeviceClaim> Take(const std::string& key);
  ~DeviceClaim();
  DeviceClaim(const DeviceClaim&) = delete;
  DeviceClaim& operator=(const DeviceClaim&) = delete;

 private:
  explicit DeviceClaim(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

}  // namespace ravek
