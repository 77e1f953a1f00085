// The TEST-ONLY key pair as a key record, and a signer for crafted edition files.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fixtures/test_edition_key.h"
#include "hex.h"
#include "rsa_block.h"

namespace shell_test {

inline std::array<std::uint8_t, lumavist::shell::kRsaKeyRecordSize> TestKeyRecord() {
  std::array<std::uint8_t, lumavist::shell::kRsaKeyRecordSize> record{};
  lumavist::shell::MakeRsaKeyRecord(record, Bytes(test_edition_key::kModulusHex),
                                    Bytes(test_edition_key::kPublicExponentHex));
  return record;
}

inline std::vector<std::uint8_t> SignWithTestKey(const std::string& text) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> plain(text.begin(), text.end());
  lumavist::shell::RsaSignBlocks(plain, TestKeyRecord(), Bytes(test_edition_key::kPrivateExponentHex), out);
  return out;
}

}  // namespace shell_test
