/*
 * Brings the library up at load and takes it down at exit. SystemEntryEnvironment gathers what the
 * process and machine offer into an EntryEnvironment, and InitDll works only from that, so a
 * caller can substitute its own. InitDll opens the log first so later steps can report, then
 * applies the ini file and the registry to the configuration through EntryActions, and starts the
 * CPU policy last from the merged result. FiniDll ends that policy before the camera back ends.
 */
#include "api/library_entry.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include "api/gentl_backend.h"
#include "api/gige_backend.h"
#include "api/pcie_backend.h"
#include "base/cpu_policy.h"
#include "base/dll_config.h"
#include "base/log.h"
#include "models/model_table.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"

namespace vondra {

namespace {

class EntryActions final : public ConfigActions {
 public:
  explicit EntryActions(const EntryEnvironment& env) : env_(env) {}
  void SetPreciseTimer() override { RaiseTimerResolution(); }
  void UsbBlockSize(std::uint32_t percent) override { CfgUsbBlockSize(percent, env_.scaleUsbBlockSizes); }

 private:
  // Held by reference, so the environment must outlive this object; InitDll keeps both within one
  // call.
  const EntryEnvironment& env_;
};

// Tests the most detailed class first, so a word with both the debug and error bits set reads
// "debug".
const char* LevelName(std::uint32_t word) {
  if (word & kTraceVerboseClass) return "verbose";
  if (word & kTraceDebugClass) return "debug";
  if (word & kTraceErrorClass) return "error";
  return "none";
}

}  // namespace

EntryEnvironment SystemEntryEnvironment(const std::string& libraryPath) {
  EntryEnvironment env;
  env.libraryPath = libraryPath;
  env.executablePath = platform::ExecutablePath();
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 on failure, which counts as one processor.
  env.logicalProcessors = online > 0 ? static_cast<unsigned>(online) : 1;
  env.caps = ReadProcessorCaps();
  env.vectorTargets = SupportedVectorTargets();
  env.machineFacts = ReadMachineFacts;
  // Made on the first call, shared by later ones and never freed, so the raw pointer stays valid
  // until the process ends.
  static CpuPolicyFacility* const facility = MakeSystemCpuPolicyFacility().release();
  env.cpuFacility = facility;
  env.scaleUsbBlockSizes = [](std::uint32_t percent) { ScaleModelUsbBlockSizes(percent); };
  return env;
}

bool IsRaw2Host(const std::string& executablePath) {
  // Only the last extension is dropped: "name.4.exe" compares as "name.4".
  const std::string stem = std::filesystem::path(executablePath).stem().string();
  return stem == "SharpCap" || stem == "FireCapture";
}

// An exception that reaches the outer handlers skips the remaining steps, and cfg keeps what was
// written before it.
void InitDll(const EntryEnvironment& env, DllCfg& cfg) try {
  SetProcessFacts(env.libraryPath, env.logicalProcessors);
  // The host's locale stays as the host set it: every number the library reads or
  // writes is converted locale-independently.

  ProcessLog().OpenAuto(env.libraryPath);
  SetCpuCaps(env.caps);

  TraceFlags.fetch_or(kTraceSimd | kTraceIpp, std::memory_order_relaxed);
  if (ProcessLog().HasFile() || platform::DebugOutputEnabled()) {
    const MachineFacts facts = env.machineFacts ? env.machineFacts() : MachineFacts{};
    LogHeader(env.libraryPath, env.executablePath, facts, (TraceWord() & kTraceLocalTime) == 0);
  }
  LogPrintf("simd: %s", (TraceWord() & kTraceSimd) ? "true" : "false");
  if (const char* level = VectorLevelName(env.vectorTargets)) LogPrintf("ipp: %s", level);

  cfg.raw2 = IsRaw2Host(env.executablePath);
  LogPrintf("raw2: %s", cfg.raw2 ? "true" : "false");

  EntryActions actions(env);
  if (!env.libraryPath.empty()) {
    const std::string ini = LibraryStem(env.libraryPath) + ".ini";
    struct stat st_ini {};
    if (::stat(ini.c_str(), &st_ini) == 0) {
      // Caught here so that a bad ini file costs only its own settings: the registry and the CPU
      // policy steps still run.
      try {
        ApplyDllCfg(*LoadIniConfig(ini), cfg, actions);
      } catch (const std::exception& e) {
        VONDRA_LOG_ERROR("%s: err = %s", "InitDll", e.what());
      }
    }
  }
  // After the ini in every case, so a value set in both places ends with the registry's.
  if (const auto registry = OpenRegistryConfig(env.registryKey)) ApplyDllCfg(*registry, cfg, actions);

  LogPrintf("log: %s", LevelName(TraceWord()));

  ProcessCpuPolicy().Init(cfg.cpuPolicy, env.logicalProcessors, env.cpuFacility);
  // Stores the policy reported after Init, in place of the configured one.
  cfg.cpuPolicy = ProcessCpuPolicy().Policy();
} catch (const std::exception& e) {
  // A failure inside the entry never refuses the load.
  VONDRA_LOG_ERROR("%s: err = %s", "InitDll", e.what());
} catch (...) {
}

void FiniDll() {
  VONDRA_LOG_VERBOSE("%s: <--", "FiniDll");
  ProcessCpuPolicy().Fini();
  gige_fini();
  pcicam_fini();
  cticam_fini();
  VONDRA_LOG_VERBOSE("%s: -->", "FiniDll");
}

void RaiseTimerResolution() {
  // There is no process-wide timer resolution to raise: sleeps and timed waits already
  // use the high-resolution timers. Report the resolution in force.
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return;
  const std::uint64_t ns = static_cast<std::uint64_t>(res.tv_sec) * 1000000000u + static_cast<std::uint64_t>(res.tv_nsec);
  // Rounds up to whole 100 ns units: 1 ns gives 1 and 250 ns gives 3. A reported zero also counts
  // as 1.
  const std::uint64_t units = ns == 0 ? 1 : (ns + 99) / 100;
  VONDRA_LOG_DEBUG("%s: actual = %u", "SetPreciseTimer", static_cast<unsigned>(units));
}

void CfgUsbBlockSize(std::uint32_t percent, const std::function<void(std::uint32_t)>& scale) {
  if (percent == 100 || percent < 10 || percent > 1000) return;
  VONDRA_LOG_DEBUG("%s: %u", "CfgUsbBlockSize", percent);
  // The percentage has been logged by now, even when there is no hook to call.
  if (scale) scale(percent);
}

}  // namespace vondra
