// Small helpers shared by the tests of the library entry, log and configuration.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "api/library.h"
#include "base/dll_config.h"
#include "base/log.h"
#include "base/trace.h"
#include "platform/utf16.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace vondra::test {

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("vondra-entry") {}
  std::string Path() const { return path().string(); }
  std::string operator/(const std::string& name) const { return (path() / name).string(); }
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The text of a log-file line after its "[stamp][thread]" prefix.
inline std::string LineText(const std::string& line) {
  const std::size_t first = line.find("][");
  if (line.empty() || line[0] != '[' || first == std::string::npos) return line;
  const std::size_t close = line.find(']', first + 2);
  return close == std::string::npos ? line : line.substr(close + 1);
}

inline std::vector<std::string> LogTexts(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(ReadText(path))) out.push_back(LineText(line));
  return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines) {
    if (l == text) return true;
  }
  return false;
}

using testsupport::ScopedEnv;

// Every test starts with no log file, a clear trace word and the default configuration,
// and leaves the process that way.
class ProcessLogTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }

  // Sends the process log to a file of the test (as a host's log-file call would).
  std::string CaptureLog() {
    logPath_ = dir_ / "captured.log";
    EXPECT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(logPath_).c_str()), S_OK);
    return logPath_;
  }
  std::vector<std::string> Captured() const { return LogTexts(logPath_); }

  TempDir dir_;
  std::string logPath_;

 private:
  static void Clean() {
    ProcessLog().CloseForTests();
    TraceFlags.store(0);
    ProcessLibrary().Config().Reset();
  }
};

}  // namespace vondra::test
