// Helpers of the camera-object tests: a camera object without device parts, a recording
// factory bound to a model family for the life of a guard, and a camera object over a
// scriptable device for the operations that read the device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/library.h"
#include "camera/base_impl.h"
#include "camera/model_factories.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "models/model_table.h"

namespace vondra::test {

// A camera object with no device behind it (the interface and open-path tests).
class BareCamera final : public BaseImpl {
 public:
  BareCamera(const CameraModel* model, std::unique_ptr<Implcfg> store)
      : BaseImpl(model, std::move(store), ProcessLibrary().Config()) {}
  HRESULT StartCamera(std::uint8_t, HRESULT openResult) override { return openResult; }
  void StopCamera() override {}
};

// What a factory was called with.
struct FactoryCall {
  std::u16string cameraId;
  const CameraModel* model = nullptr;
  bool tempTint = true;
  bool autoExposure = true;
  std::u16string storeName;
};

inline std::vector<FactoryCall>& FactoryCalls() {
  static std::vector<FactoryCall> calls;
  return calls;
}

inline BaseImpl* RecordingFactory(UsbHost&, const char16_t* cameraId, std::unique_ptr<Implcfg> store, const CameraModel* model) {
  FactoryCall call;
  call.cameraId = cameraId ? cameraId : u"";
  call.model = model;
  call.tempTint = store->tempTint;
  call.autoExposure = store->autoExposure;
  call.storeName = store->cameraName();
  FactoryCalls().push_back(call);
  return new BareCamera(model, std::move(store));
}

// Binds the recording factory to a family and restores the factories afterwards: the
// family's, and each record's own (the simulator's records of a family stand on another class).
class ScopedRecordingFactory {
 public:
  explicit ScopedRecordingFactory(ModelFamily family) : family_(family) {
    EnsureModelFactories();
    for (std::size_t i = 0; i < kModelTableSize; ++i) {
      const CameraModel* m = ModelTable().At(i);
      if (m && ModelTable().RecordOf(m)->family == family) previous_.emplace_back(m, ModelTable().FactoryOf(m));
    }
    ModelTable().BindFactory(family, &RecordingFactory);
    FactoryCalls().clear();
  }
  ~ScopedRecordingFactory() {
    // The first record is the family's own (built in before any other is registered).
    if (!previous_.empty()) ModelTable().BindFactory(family_, previous_.front().second);
    for (const auto& [model, factory] : previous_) ModelTable().BindRecordFactory(model, factory);
    FactoryCalls().clear();
  }
  ScopedRecordingFactory(const ScopedRecordingFactory&) = delete;
  ScopedRecordingFactory& operator=(const ScopedRecordingFactory&) = delete;

 private:
  ModelFamily family_;
  std::vector<std::pair<const CameraModel*, ModelFactory>> previous_;
};

// A device whose temperature reading and excluded formats the test scripts.
class ScriptedDevice : public CUsb {
 public:
  ScriptedDevice() : CUsb(ProcessLibrary().Host(), nullptr, u"") {}
  bool IsOpen() override { return true; }
  // Bound as a device without a USB transport: no transport steps around streaming.
  HRESULT BeginStreaming() override { return S_OK; }
  void EndStreaming() override {}
  void Release() override { Close(); }
  HRESULT GetSensorTemperature(std::int16_t* tenths) override {
    ++temperatureReads;
    if (FAILED(temperatureResult)) return temperatureResult;
    *tenths = temperature;
    return S_OK;
  }
  std::vector<std::uint32_t> GetExcludedPixelFormats() override {
    const std::uint8_t res = Owner ? *Owner : 0;
    return res < excluded.size() ? excluded[res] : std::vector<std::uint32_t>{};
  }
  std::vector<std::uint16_t> GetVoltageBiasList() override { return biasList; }
  HRESULT Open(const char16_t*) override {
    ++opens;
    return openAnswer;
  }
  HRESULT PutByName(const char* name, const void*, std::uint32_t value) override {
    namedWrites.emplace_back(name, value);
    return S_OK;
  }

  HRESULT temperatureResult = S_OK;
  std::int16_t temperature = 0;
  int temperatureReads = 0;
  std::vector<std::vector<std::uint32_t>> excluded;  // per resolution
  std::vector<std::uint16_t> biasList;
  int opens = 0;
  HRESULT openAnswer = S_OK;
  std::vector<std::pair<std::string, std::uint32_t>> namedWrites;
};

// A camera object over the scripted device and a real control layer. Its device counts
// as opened successfully; the control layer has no pipeline until the test makes one.
class ScriptedCamera : public BaseImpl, public ScriptedDevice, public PlBase {
 public:
  ScriptedCamera(const CameraModel* model, std::unique_ptr<Implcfg> store)
      : BaseImpl(model, std::move(store), ProcessLibrary().Config()),
        PlBase(model, BaseImpl::Store(), static_cast<ScriptedDevice*>(this), ProcessLibrary().Config()) {
    ScriptedDevice::Owner = &this->PlBase::resolution;
    ScriptedDevice::Model = model;
    ScriptedDevice::OpenState = S_OK;
    BindParts(static_cast<ScriptedDevice*>(this), static_cast<PlBase*>(this), false);
  }
  HRESULT StartCamera(std::uint8_t, HRESULT openResult) override { return openResult; }
  void StopCamera() override {}
  ScriptedDevice& Scripted() { return *this; }
  PlBase& Layer() { return *this; }
};

inline std::unique_ptr<Implcfg> NoStore(const char16_t* name = u"test") {
  ImplcfgDefaults d;
  d.skipSources = true;
  return std::make_unique<Implcfg>(name, nullptr, d);
}

}  // namespace vondra::test
