// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "testsupport/temp_dir.h"

namespace shell_test {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("shell-test") {}
};

inline void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  testsupport::WriteFile(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace shell_test
