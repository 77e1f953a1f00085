// MD5 message digest (RFC 1321) with the reference three-step interface, shared by both
// deliverables: tagged blobs and data files, thumbnail-cache names, download and
// firmware-package checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct MD5Context {
  std::uint32_t state[4];   // A, B, C, D
  std::uint32_t count[2];   // bits hashed so far, low word first
  std::uint8_t buffer[64];  // input not yet transformed
};

using MD5Digest = std::array<std::uint8_t, 16>;

// Sets the state to the RFC 1321 start words and the bit count to zero.
void MD5Init(MD5Context* context);
// Adds `length` bytes; every completed 64-byte block is transformed.
void MD5Update(MD5Context* context, const void* data, std::uint32_t length);
// Pads, appends the bit count, writes the 16-byte digest (A..D little-endian) and then
// wipes the whole context: it must be initialised again before reuse.
void MD5Final(std::uint8_t digest[16], MD5Context* context);
// The compression function on one 64-byte block.
void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]);

// One-shot helpers over any number of bytes (fed in pieces below 4 GiB).
MD5Digest Md5Of(std::span<const std::uint8_t> data);
// Lower-case hexadecimal text of a digest (32 characters).
std::string Md5Hex(const MD5Digest& digest);

}  // namespace platform
