// A zip archive made in memory with one entry: how simulated devices serve a zipped
// GenICam description. Header-only, so the simulated GenTL producer (a module of its own)
// shares it with the library's simulated devices.
#pragma once

#include <zip.h>

#include <cstdio>
#include <string>

namespace vondra::sim {

inline std::string ZipOf(const std::string& name, const std::string& content) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  zip_source_t* file = zip_source_buffer(za, content.data(), content.size(), 0);
  zip_file_add(za, name.c_str(), file, 0);
  zip_close(za);
  std::string image;
  if (zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    image.resize(static_cast<std::size_t>(size));
    zip_source_read(src, image.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return image;
}

}  // namespace vondra::sim
