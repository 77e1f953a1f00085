// libzip's calls from a module of their own (libsuite_zip.so), loaded with the first archive
// read or written: the document packages and the cameras' packed descriptions. libzip brings
// the crypto library, which the program's start then neither loads nor binds.
#pragma once

#include <zip.h>

#include <string>

#include "platform/call_table_module.h"

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kZipCallsVersion = 1;

// libzip's own functions.
struct ZipCalls {
  unsigned version;  // kZipCallsVersion of the module's build
  decltype(&zip_error_init) errorInit;
  decltype(&zip_error_fini) errorFini;
  decltype(&zip_error_strerror) errorText;
  decltype(&zip_strerror) archiveErrorText;
  decltype(&zip_source_buffer_create) sourceBufferCreate;
  decltype(&zip_source_buffer) sourceBuffer;
  decltype(&zip_source_keep) sourceKeep;
  decltype(&zip_source_free) sourceFree;
  decltype(&zip_source_open) sourceOpen;
  decltype(&zip_source_read) sourceRead;
  decltype(&zip_source_close) sourceClose;
  decltype(&zip_open_from_source) openFromSource;
  decltype(&zip_get_num_entries) entryCount;
  decltype(&zip_stat_init) statInit;
  decltype(&zip_stat_index) statIndex;
  decltype(&zip_fopen_index) openEntry;
  decltype(&zip_fread) readEntry;
  decltype(&zip_fclose) closeEntry;
  decltype(&zip_file_add) addFile;
  decltype(&zip_close) close;
  decltype(&zip_discard) discard;
};

// The module's calls, or null when the caller asks for another version of the face.
const ZipCalls* suite_zip_calls(unsigned version);
}

// libzip's own functions as a table: the module's answer, and what code linked with libzip
// itself (the simulated GenTL producer) hands where a table is asked for.
inline const ZipCalls* DirectZipCalls() {
  static const ZipCalls calls{kZipCallsVersion,  &zip_error_init,   &zip_error_fini,  &zip_error_strerror,
                              &zip_strerror,     &zip_source_buffer_create, &zip_source_buffer, &zip_source_keep,
                              &zip_source_free,  &zip_source_open,  &zip_source_read, &zip_source_close,
                              &zip_open_from_source, &zip_get_num_entries, &zip_stat_init, &zip_stat_index,
                              &zip_fopen_index,  &zip_fread,        &zip_fclose,      &zip_file_add,
                              &zip_close,        &zip_discard};
  return &calls;
}

namespace platform {

inline constexpr const char* kZipModuleName = "suite_zip.dll";

class ZipModule : public CallTableModule<ZipCalls> {
 public:
  // `purpose` opens the sentence that says the module is missing ("Reading and writing documents").
  explicit ZipModule(std::string purpose, std::string name = kZipModuleName)
      : CallTableModule(std::move(name), "suite_zip_calls", kZipCallsVersion, std::move(purpose)) {}
};

}  // namespace platform
