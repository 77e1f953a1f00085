// The update manifest and the names it gives.
//
//   <version ver="4.13.0" md5="<32 hex>" setup="lumavist-4.13.0.run">
//     <any ver="4.12.*" md5="<32 hex>" setup="lumavist-4.12-to-4.13.run"/>
//   </version>
//
// The root announces the newest version and its whole setup; each child offers an update
// setup for the installed versions its `ver` pattern matches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavist::update {

// Versions longer than this do not fit the pending-update record the About box reads.
inline constexpr std::size_t kMaxVersionLength = 31;

struct ManifestSetup {
  std::string ver;    // root: the version; child: a pattern for the installed version
  std::string md5;    // 32 hexadecimal digits when valid
  std::string setup;  // file name, relative to the manifest's address
  bool has_setup = false;
};

struct Manifest {
  enum class Status { Ok, NotXml, NoVersionElement };
  Status status = Status::NotXml;
  ManifestSetup root;
  std::vector<ManifestSetup> children;  // document order
};

// Parses the manifest text up to its first zero byte. No DTD, no external entities.
Manifest ParseManifest(std::string_view text);

// The root is usable: a version that fits the record, a 32-character digest, a setup name.
bool RootIsValid(const ManifestSetup& root);

// The update setup for `current_version`: the last child whose non-empty pattern matches
// it, whose digest has 32 characters and which names a setup; nullopt when none.
std::optional<ManifestSetup> SelectUpdateSetup(const Manifest& manifest, std::string_view current_version);

// Manifest address up to and including its last '/'; nullopt without a '/'.
std::optional<std::string> BaseAddress(std::string_view manifest_address);

// The file name a setup is stored under: the last path component of `name`, refused
// (nullopt) when that is empty, "." or "..", contains a control character, or is longer
// than a file name may be. Names come from the server; they must never reach outside the
// download folder.
std::optional<std::string> SetupFileName(std::string_view name);

using Md5Bytes = std::array<std::uint8_t, 16>;
// 32 hexadecimal digits (either case) as 16 bytes; nullopt for any other text.
std::optional<Md5Bytes> ParseMd5Hex(std::string_view text);

}  // namespace lumavist::update
