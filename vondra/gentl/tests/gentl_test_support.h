// Helpers of the GenTL tests: descriptions wrapped in their root, zip images, and a
// register space that serves as a device port.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gentl/register_access.h"

namespace vondra::gentl_test {

inline std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\"?><RegisterDescription ModelName=\"T\"><Group Name=\"g\">" + body +
         "</Group></RegisterDescription>";
}

// A zip image whose entries are (name, content) in order.
inline std::string ZipImage(const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vondra_gentl_zip_" + std::to_string(::getpid()) + ".zip");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : entries) {
    // The entries outlive zip_close, which reads them.
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return image;
}

// A byte-addressed register space; `shortBy` bytes fewer are reported moved, `failWith`
// fails every access.
struct RegisterSpace {
  std::map<std::uint64_t, std::uint8_t> bytes;
  std::uint64_t shortBy = 0;
  HRESULT failWith = S_OK;
  int reads = 0, writes = 0;
  std::vector<std::uint8_t> lastWrite;
  std::uint64_t lastWriteAddress = 0;

  void Put(std::uint64_t address, const std::string& data) {
    for (std::size_t i = 0; i < data.size(); ++i) bytes[address + i] = static_cast<std::uint8_t>(data[i]);
  }
  void PutBytes(std::uint64_t address, std::initializer_list<std::uint8_t> data) {
    std::uint64_t a = address;
    for (std::uint8_t b : data) bytes[a++] = b;
  }
  PortReadFn Reader() {
    return [this](std::uint64_t address, void* buffer, std::uint64_t* length) -> HRESULT {
      ++reads;
      if (failWith < 0) return failWith;
      auto* out = static_cast<std::uint8_t*>(buffer);
      for (std::uint64_t i = 0; i < *length; ++i) {
        const auto it = bytes.find(address + i);
        out[i] = it == bytes.end() ? 0 : it->second;
      }
      *length -= std::min(shortBy, *length);
      return S_OK;
    };
  }
  PortWriteFn Writer() {
    return [this](std::uint64_t address, const void* buffer, std::uint64_t* length) -> HRESULT {
      ++writes;
      if (failWith < 0) return failWith;
      const auto* in = static_cast<const std::uint8_t*>(buffer);
      lastWrite.assign(in, in + *length);
      lastWriteAddress = address;
      for (std::uint64_t i = 0; i < *length; ++i) bytes[address + i] = in[i];
      *length -= std::min(shortBy, *length);
      return S_OK;
    };
  }
};

}  // namespace vondra::gentl_test
