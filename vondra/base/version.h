// The library's version text: major version, build number and build date (yyyymmdd).
// The log header and the version exports print the same text.
#pragma once

namespace vondra {

inline constexpr char kLibraryVersion[] = "1.1.20261213";

}  // namespace vondra
