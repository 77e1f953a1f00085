// What the camera library does once per process: the library entry (InitDll) and end
// (FiniDll), and the process services beside the cameras: processor capabilities, the
// recognised host programs, the configuration read at load, the CPU policy, the precise
// timer and the USB block-size scaling of the model table.
//
// The shared object's constructor (dll_main.cpp, linked only into libvondra.so) runs
// InitDll with the real environment; tests call InitDll with their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/log_header.h"
#include "base/process_facts.h"
#include "base/processor.h"

namespace vondra {

class CpuPolicyFacility;
struct DllCfg;

// Everything the entry takes from the process and the system.
struct EntryEnvironment {
  std::string libraryPath;     // the library's own file; ini and log files sit beside it
  std::string executablePath;  // the host program
  unsigned logicalProcessors = 1;
  ProcessorCaps caps;
  std::int64_t vectorTargets = 0;  // Highway targets the processor runs
  // Read only when the header has somewhere to go.
  std::function<MachineFacts()> machineFacts;
  CpuPolicyFacility* cpuFacility = nullptr;  // null: no CPU policy mechanism at all
  // Scales the block size of every USB model record by a percentage (the model table's
  // rule); empty: no table to scale.
  std::function<void(std::uint32_t percent)> scaleUsbBlockSizes;
  std::string registryKey = "SYSTEM";  // under HKEY_LOCAL_MACHINE
};

// The environment of the running process for the library at `libraryPath`.
EntryEnvironment SystemEntryEnvironment(const std::string& libraryPath);

// Library start: fills `cfg` (the library object's configuration); never throws and
// starts no thread.
void InitDll(const EntryEnvironment& env, DllCfg& cfg);
// Library end: ends the CPU monitor and shuts the back ends down.
void FiniDll();

// True for the host programs whose users expect raw output in the second form: the
// executable's base name without extension, compared exactly and with case.
bool IsRaw2Host(const std::string& executablePath);

// Raises the system timer resolution; on Linux the timers already run at their finest
// resolution, so this only reports it (in 100 ns units).
void RaiseTimerResolution();

// Scales the USB block size of every USB record of the model table by `percent` (10 to
// 1000; 100 and values outside do nothing), through `scale`, the environment's table hook
// (empty: nothing to scale).
void CfgUsbBlockSize(std::uint32_t percent, const std::function<void(std::uint32_t)>& scale);

}  // namespace vondra
