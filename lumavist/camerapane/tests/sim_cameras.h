// The camera library's simulated colour, monochrome and ISP cameras, loaded as the capture
// engine loads the library (by file, entry points by their prefixed names).
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "vondra/icam.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

// The simulated devices a test binary sees; a binary may name others before including this.
#ifndef SIM_CAMERAS_SIMULATE
#define SIM_CAMERAS_SIMULATE "usb,usb-mono,usb-isp"
#endif

namespace lumavist::camerapane::testing {

enum class SimCamera { Colour, Mono, Isp };

class SimCameraLibrary {
 public:
  static SimCameraLibrary& Get() {
    static SimCameraLibrary library;
    return library;
  }
  bool Ok() const { return enum_ && open_ && close_; }
  // Opens the simulated camera of that kind (null when it is not there).
  vondra::ICam* Open(SimCamera which) {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = enum_(entries);
    for (unsigned i = 0; i < n; ++i) {
      const VondraModel* m = entries[i].model;
      if (!m || (m->flags & VONDRA_FLAG_NO_IMAGE)) continue;
      const bool mono = (m->flags & VONDRA_FLAG_MONO) != 0, isp = (m->flags & VONDRA_FLAG_ISP) != 0;
      const bool match = which == SimCamera::Mono ? mono : which == SimCamera::Isp ? (isp && !mono) : (!mono && !isp);
      if (match) return open_(entries[i].id);
    }
    return nullptr;
  }
  // Opens the simulated camera whose model has that name (null when it is not there).
  vondra::ICam* OpenNamed(const std::u16string& name) {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = enum_(entries);
    for (unsigned i = 0; i < n; ++i) {
      const VondraModel* m = entries[i].model;
      if (m && m->name && name == reinterpret_cast<const char16_t*>(m->name)) return open_(entries[i].id);
    }
    return nullptr;
  }
  // The id of the simulated camera of that kind (empty when it is not there).
  std::u16string Id(SimCamera which) {
    static DeviceEntry entries[VONDRA_MAX_DEVICES];
    const unsigned n = enum_(entries);
    for (unsigned i = 0; i < n; ++i) {
      const VondraModel* m = entries[i].model;
      if (!m || (m->flags & VONDRA_FLAG_NO_IMAGE)) continue;
      const bool mono = (m->flags & VONDRA_FLAG_MONO) != 0, isp = (m->flags & VONDRA_FLAG_ISP) != 0;
      const bool match = which == SimCamera::Mono ? mono : which == SimCamera::Isp ? (isp && !mono) : (!mono && !isp);
      if (match) return std::u16string(entries[i].id);
    }
    return {};
  }
  // Starts the library's GigE discovery and its GenTL producers, as the capture engine does
  // (their simulated cameras are listed a few seconds later); false when it cannot.
  bool EnableNetworkAndProducers() {
    if (!lib_) return false;
    const auto prefix = reinterpret_cast<const char* (*)()>(dlsym(lib_, "DllPrefix"));
    if (!prefix) return false;
    const std::string p = prefix();
    const auto gige = reinterpret_cast<decltype(&Vondra_GigeEnable)>(dlsym(lib_, (p + "_GigeEnable").c_str()));
    const auto cti = reinterpret_cast<decltype(&Vondra_CtiEnable)>(dlsym(lib_, (p + "_CtiEnable").c_str()));
    if (!gige || !cti) return false;
    gige(nullptr, nullptr);
    cti(nullptr, nullptr, nullptr);
    return true;
  }
  // Opens a camera by its id with a parameter list (";ini=/path/cam.ini").
  vondra::ICam* OpenId(const std::u16string& id) { return open_(id.c_str()); }
  void Close(vondra::ICam* camera) {
    if (camera) close_(camera);
  }
  unsigned (*Enum() const)(DeviceEntry*) { return enum_; }

 private:
  SimCameraLibrary() {
    setenv("VONDRA_SIMULATE", SIM_CAMERAS_SIMULATE, 1);
    lib_ = dlopen(VONDRA_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    const auto prefix = reinterpret_cast<const char* (*)()>(dlsym(lib_, "DllPrefix"));
    if (!prefix) return;
    const std::string p = prefix();
    enum_ = reinterpret_cast<unsigned (*)(DeviceEntry*)>(dlsym(lib_, (p + "_EnumV2").c_str()));
    open_ = reinterpret_cast<HVondra (*)(const vondra_char16*)>(dlsym(lib_, (p + "_Open").c_str()));
    close_ = reinterpret_cast<void (*)(HVondra)>(dlsym(lib_, (p + "_Close").c_str()));
  }
  void* lib_ = nullptr;
  unsigned (*enum_)(DeviceEntry*) = nullptr;
  HVondra (*open_)(const vondra_char16*) = nullptr;
  void (*close_)(HVondra) = nullptr;
};

}  // namespace lumavist::camerapane::testing
