// RSA public-key decoding of the edition file: PKCS #1 v1.5 blocks of type 1 (the
// signature block type), each raised to the public exponent and stripped of its padding.
//
// Key record (260 bytes): u32 little-endian bit count of the modulus at 0, the modulus at
// 4 and the public exponent at 132, each a 128-byte big-endian unsigned integer,
// right-aligned.
//
// Blocks are signed one by one, without chaining: blocks of valid files can be reordered,
// dropped or spliced and still decode. The file format is fixed, so this is a known limit;
// a spliced file must still parse as an edition document to be accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumavist::shell {

inline constexpr std::size_t kRsaKeyRecordSize = 260;
inline constexpr std::size_t kRsaBlockSize = 128;
// Padding overhead of a type-1 block: 00 01, at least eight FF, 00.
inline constexpr std::size_t kRsaPaddingOverhead = 11;

// Block-step results.
inline constexpr int kRsaOk = 0;
inline constexpr int kRsaBadData = 1025;
inline constexpr int kRsaBadLength = 1030;

// The public-key operation on one block: m = c^e mod n, written to `out` as exactly
// k = (bits + 7) / 8 bytes big-endian; `outLength` receives k. `out` must hold 128 bytes.
// 1025 when c is not below n, 1030 when m cannot be written in k bytes or k exceeds the
// 128-byte modulus field. Intermediate numbers are wiped.
int RsaPublicOperation(std::span<std::uint8_t> out, std::size_t& outLength, std::span<const std::uint8_t> block,
                       std::span<const std::uint8_t, kRsaKeyRecordSize> key);

// The block step: decodes one block into `out` (at least k - 11 bytes) and reports the
// number of data bytes in `written`. 0, 1025 (bad padding or value) or 1030 (bad length).
int DecodeRsaBlock(std::span<std::uint8_t> out, std::size_t& written, std::span<const std::uint8_t> block,
                   std::span<const std::uint8_t, kRsaKeyRecordSize> key);

// The exml decryptor: decodes every 128-byte block of `input` in order and joins their
// data. 0 on success (an empty result is a success here), -1 on any failure: empty input,
// a count that is not a multiple of 128, a key record that is not 260 bytes, or any block
// that fails. On failure `output` is empty.
int ExmlDecrypt(std::span<const std::uint8_t> input, std::span<const std::uint8_t> keyRecord,
                std::vector<std::uint8_t>& output);

// Builds a 260-byte key record from a modulus and an exponent (big-endian, at most 128
// significant bytes each). False when either does not fit.
bool MakeRsaKeyRecord(std::span<std::uint8_t, kRsaKeyRecordSize> record, std::span<const std::uint8_t> modulus,
                      std::span<const std::uint8_t> exponent);

// The signing side of the format, for the release tools and for tests: splits `plain`
// into pieces of at most k - 11 bytes, pads each as a type-1 block (00 01 FF.. 00 data)
// and raises it to the private exponent modulo the record's modulus. False when the key
// record is not a 1,017..1,024-bit key or the exponent does not fit.
bool RsaSignBlocks(std::span<const std::uint8_t> plain, std::span<const std::uint8_t, kRsaKeyRecordSize> publicRecord,
                   std::span<const std::uint8_t> privateExponent, std::vector<std::uint8_t>& out);

}  // namespace lumavist::shell
