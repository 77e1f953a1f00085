// The header lines written at load: library and host, machine, processor, memory,
// operating system, and (for logs stamped with elapsed time) the wall-clock start.
#pragma once

#include <cstdint>
#include <string>

namespace vondra {

// The machine as the header describes it. Empty texts and zero numbers leave their
// line out (or print 0, for the counts).
struct MachineFacts {
  std::string manufacturer;  // firmware tables: system vendor
  std::string productName;
  std::string family;
  std::string cpuName;       // processor model name
  unsigned cores = 0;        // physical cores
  unsigned threads = 0;      // logical processors
  std::uint64_t memoryKiB = 0;
  bool osKnown = false;
  unsigned osMajor = 0, osMinor = 0, osBuild = 0;
  std::string arch;          // "x64", "arm64", ...
};

// Reads the facts from /sys, /proc and the kernel.
MachineFacts ReadMachineFacts();
// Physical cores: distinct (package, core) pairs of the online processors; 0 when the
// topology cannot be read.
unsigned LogCountCores();

// Writes the header lines through the process log, without any class test.
void LogHeader(const std::string& libraryPath, const std::string& executablePath, const MachineFacts& facts,
               bool withTime);

}  // namespace vondra
