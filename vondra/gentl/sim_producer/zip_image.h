// A zip archive made in memory with one entry: how simulated devices serve a zipped
// GenICam description. Header-only, so the simulated GenTL producer (a module of its own,
// linked with libzip) shares it with the library's simulated devices (libzip's module).
#pragma once

#include <string>

#include "platform/zip_module.h"

namespace vondra::sim {

// Empty when libzip's calls cannot be had (`z` null).
inline std::string ZipOf(const ZipCalls* z, const std::string& name, const std::string& content) {
  if (!z) return {};
  zip_error_t err;
  z->errorInit(&err);
  zip_source_t* src = z->sourceBufferCreate(nullptr, 0, 0, &err);
  z->sourceKeep(src);
  zip_t* za = z->openFromSource(src, ZIP_TRUNCATE, &err);
  zip_source_t* file = z->sourceBuffer(za, content.data(), content.size(), 0);
  z->addFile(za, name.c_str(), file, 0);
  z->close(za);
  std::string image;
  if (z->sourceOpen(src) == 0) {
    char chunk[65536];
    zip_int64_t n;
    while ((n = z->sourceRead(src, chunk, sizeof chunk)) > 0) image.append(chunk, static_cast<std::size_t>(n));
    z->sourceClose(src);
  }
  z->sourceFree(src);
  z->errorFini(&err);
  return image;
}

}  // namespace vondra::sim
