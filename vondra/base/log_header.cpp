/*
 * Collects a description of the machine from sysfs, /proc and kernel calls, and prints it as the
 * opening lines of the log. ReadMachineFacts fills one MachineFacts record and LogHeader formats
 * such a record, so the two can run apart and a caller may pass facts of its own. A source that
 * cannot be read leaves its field empty or zero instead of failing.
 */
#include "base/log_header.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "base/log.h"
#include "base/version.h"
#include "platform/clock.h"

namespace vondra {

namespace {

// Strips spaces, tabs, CR and LF from both ends; blanks inside stay, and an all-blank text becomes
// empty.
std::string Trimmed(std::string s) {
  const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; };
  while (!s.empty() && !notSpace(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && !notSpace(s[i])) ++i;
  return s.substr(i);
}

// First line of a small text file (sysfs attribute), trimmed; empty when unreadable.
std::string ReadAttribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  // Firmware strings are short; a runaway value must not fill a log line.
  if (line.size() > 255) line.resize(255);
  return Trimmed(line);
}

// Takes the first line whose key is one of the two accepted names. Keys compare whole and with
// case, so "model : 85" is passed over, and only the first colon splits, so a value may hold
// others.
std::string CpuModelName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, colon));
    if (key == "model name" || key == "Model") {
      std::string value = Trimmed(line.substr(colon + 1));
      if (value.size() > 255) value.resize(255);
      return value;
    }
  }
  return {};
}

// The loop variable must be unsigned: as signed chars, bytes from 128 up would be negative and
// pass.
bool AllAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 128) return false;
  }
  return true;
}

}  // namespace

unsigned LogCountCores() {
  namespace fs = std::filesystem;
  // Two threads of one core give the same pair, which the set keeps once.
  std::set<std::pair<long, long>> cores;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/devices/system/cpu", ec)) {
    const std::string name = entry.path().filename().string();
    // Accepts "cpu0" or "cpu12" and passes over neighbours such as "cpufreq", where a non-digit
    // follows the prefix.
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos)
      continue;
    const std::string topo = entry.path().string() + "/topology/";
    const std::string package = ReadAttribute(topo + "physical_package_id");
    const std::string core = ReadAttribute(topo + "core_id");
    if (package.empty() || core.empty()) continue;  // offline processors have no topology
    cores.emplace(std::strtol(package.c_str(), nullptr, 10), std::strtol(core.c_str(), nullptr, 10));
  }
  return static_cast<unsigned>(cores.size());
}

MachineFacts ReadMachineFacts() {
  MachineFacts f;
  f.manufacturer = ReadAttribute("/sys/class/dmi/id/sys_vendor");
  f.productName = ReadAttribute("/sys/class/dmi/id/product_name");
  f.family = ReadAttribute("/sys/class/dmi/id/product_family");
  f.cpuName = CpuModelName();
  f.cores = LogCountCores();
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  f.threads = online > 0 ? static_cast<unsigned>(online) : 0;
  struct sysinfo si {};
  // totalram counts units of mem_unit bytes, so the product is formed in 64 bits before the
  // division: 16 GiB gives 16777216 KiB.
  if (sysinfo(&si) == 0) f.memoryKiB = static_cast<std::uint64_t>(si.totalram) * si.mem_unit / 1024u;
  struct utsname u {};
  if (uname(&u) == 0) {
    unsigned a = 0, b = 0, c = 0;
    // Two numbers are enough: "6.1-rc3" gives 6 and 1 and leaves the third at 0.
    if (std::sscanf(u.release, "%u.%u.%u", &a, &b, &c) >= 2) {
      f.osKnown = true;
      f.osMajor = a, f.osMinor = b, f.osBuild = c;
    }
  }
#if defined(__x86_64__)
  f.arch = "x64";
#elif defined(__aarch64__)
  f.arch = "arm64";
#elif defined(__i386__)
  f.arch = "x86";
#else
  f.arch = "unknown";
#endif
  return f;
}

void LogHeader(const std::string& libraryPath, const std::string& executablePath, const MachineFacts& f,
               bool withTime) {
  namespace fs = std::filesystem;
  LogPrintf("sdk: %s, %s", fs::path(libraryPath).filename().c_str(), kLibraryVersion);
  const std::string exe = fs::path(executablePath).filename().string();
  if (!exe.empty() && AllAscii(exe)) LogPrintf("exe: %s", exe.c_str());

  if (!f.productName.empty()) {
    std::string computer = f.manufacturer.empty() ? f.productName : f.manufacturer + " " + f.productName;
    // The family is added only when the text does not already contain it.
    if (!f.family.empty() && computer.find(f.family) == std::string::npos) computer += ", " + f.family;
    LogPrintf("computer: %s", computer.c_str());
  }
  if (!f.cpuName.empty()) LogPrintf("cpu: %s", f.cpuName.c_str());
  LogPrintf("cpu: cores = %u, threads = %u", f.cores, f.threads);

  constexpr std::uint64_t kGiBInKiB = 1048576;
  // Whole GiB print as G, all else as M rounded down: 16777216 KiB gives "16G", 16265216 KiB gives
  // "15884M".
  if (f.memoryKiB >= kGiBInKiB && f.memoryKiB % kGiBInKiB == 0) {
    LogPrintf("mem: %lluG", static_cast<unsigned long long>(f.memoryKiB / kGiBInKiB));
  } else {
    LogPrintf("mem: %lluM", static_cast<unsigned long long>(f.memoryKiB / 1024u));
  }
  if (f.osKnown) LogPrintf("os: linux, %u.%u.%u", f.osMajor, f.osMinor, f.osBuild);
  LogPrintf("arch: %s", f.arch.c_str());

  if (withTime) {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::CurrentClock().Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    LogPrintf("time: %04d%02d%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
              tm.tm_min, tm.tm_sec);
  }
}

}  // namespace vondra
