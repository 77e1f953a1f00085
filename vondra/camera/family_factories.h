// The camera classes of the sensor model families and the factories the model table
// points to: each family's records get its own device class.
#pragma once

#include <memory>

#include "camera/impl_usb.h"
#include "sensors/c2630_cam04.h"
#include "sensors/c2630_cam14.h"
#include "sensors/c2630_cam17.h"
#include "sensors/c2630_cam19.h"
#include "sensors/cmos_cam12.h"
#include "sensors/cmos_cam13.h"
#include "sensors/cmos_cam03.h"
#include "sensors/cmos_cam11.h"
#include "sensors/cmos_cam15_16.h"
#include "sensors/cmos_cam18.h"
#include "sensors/sony_ccd_cam01.h"
#include "sensors/sony_ccd_cam20.h"
#include "sensors/sony_cmos_cam02.h"
#include "sensors/sony_cmos_cam07.h"
#include "sensors/sony_cmos_cam22.h"
#include "sensors/sony_cmos_cam23.h"
#include "sensors/sony_cmos_cam09.h"
#include "sensors/sony_cmos_cam24.h"

namespace vondra {

// Gives each sensor family a concrete camera class by instantiating ImplUsb over that family's
// device class. A Create function is bound to the family in BindSensorFamilyFactories, and calling
// it later builds the object and returns it as a BaseImpl pointer. The classes add no state or
// behaviour of their own, so differences between cameras come from the device class given as
// template argument. Ownership runs one way: the settings store moves into the new object, and the
// object passes to whoever called Create.
class CameraModelTable;

// This class sets the pattern that the others here repeat: public inheritance from ImplUsb, the
// inherited constructors, and one static factory. A change to the constructor arguments has to be
// carried through every Create below.
class ImplSonyCcdCam01 : public ImplUsb<CSonyCcdCam01> {
 public:
  using ImplUsb<CSonyCcdCam01>::ImplUsb;
  // Being static, Create can be bound as an ordinary function pointer. Its parameter list must
  // stay identical in all the classes, because the model table takes them through the same
  // BindFactory call.
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    // A unique_ptr cannot be copied, so the store has to be moved on. The result is a raw owning
    // pointer: the caller must see to its deletion. Plain new throws when memory runs out and does
    // not return null.
    return new ImplSonyCcdCam01(usb, cameraId, std::move(store), model);
  }
};

class ImplSonyCcdCam20 : public ImplUsb<CSonyCcdCam20> {
 public:
  using ImplUsb<CSonyCcdCam20>::ImplUsb;
  // The store is taken by value, so the caller's pointer is already empty when the body starts and
  // stays empty even if construction throws.
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCcdCam20(usb, cameraId, std::move(store), model);
  }
};

// CSonyCcdCam21 has no include line of its own name above; its definition arrives through one of
// the other headers, so check this class before dropping an include.
class ImplSonyCcdCam21 : public ImplUsb<CSonyCcdCam21> {
 public:
  using ImplUsb<CSonyCcdCam21>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCcdCam21(usb, cameraId, std::move(store), model);
  }
};

// Each instantiation of ImplUsb is a separate type. This class and ImplSonyCmosCam23 therefore
// share no common base below what ImplUsb itself derives from.
class ImplSonyCmosCam22 : public ImplUsb<CSonyCmosCam22> {
 public:
  using ImplUsb<CSonyCmosCam22>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam22(usb, cameraId, std::move(store), model);
  }
};

class ImplSonyCmosCam23 : public ImplUsb<CSonyCmosCam23> {
 public:
  using ImplUsb<CSonyCmosCam23>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam23(usb, cameraId, std::move(store), model);
  }
};

// The inheritance has to stay public: Create relies on the implicit conversion from the new
// object's pointer to a BaseImpl pointer.
class Impl2630Cam04 : public ImplUsb<C2630Cam04> {
 public:
  using ImplUsb<C2630Cam04>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam04(usb, cameraId, std::move(store), model);
  }
};

// C2630Cam06 likewise comes in without an include of its own name.
class Impl2630Cam06 : public ImplUsb<C2630Cam06> {
 public:
  using ImplUsb<C2630Cam06>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam06(usb, cameraId, std::move(store), model);
  }
};

// As with C2630Cam06, the device class C2630Cam08 is defined by a header that carries another
// name.
class Impl2630Cam08 : public ImplUsb<C2630Cam08> {
 public:
  using ImplUsb<C2630Cam08>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam08(usb, cameraId, std::move(store), model);
  }
};

// From here the numbers stop rising: 19 stands before 14 and 17. The classes follow the order of
// the lines in BindSensorFamilyFactories, which makes the two lists easy to compare.
class Impl2630Cam19 : public ImplUsb<C2630Cam19> {
 public:
  using ImplUsb<C2630Cam19>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam19(usb, cameraId, std::move(store), model);
  }
};

class Impl2630Cam14 : public ImplUsb<C2630Cam14> {
 public:
  using ImplUsb<C2630Cam14>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam14(usb, cameraId, std::move(store), model);
  }
};

class Impl2630Cam17 : public ImplUsb<C2630Cam17> {
 public:
  using ImplUsb<C2630Cam17>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new Impl2630Cam17(usb, cameraId, std::move(store), model);
  }
};

// The using line is what makes the four-argument constructor callable here; without it the class
// would have no constructor that fits the call in Create.
class ImplCmosCam13 : public ImplUsb<CCmosCam13> {
 public:
  using ImplUsb<CCmosCam13>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam13(usb, cameraId, std::move(store), model);
  }
};

class ImplCmosCam03 : public ImplUsb<CCmosCam03> {
 public:
  using ImplUsb<CCmosCam03>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam03(usb, cameraId, std::move(store), model);
  }
};

// CCmosCam05 is another device class whose definition arrives under a different header name.
class ImplCmosCam05 : public ImplUsb<CCmosCam05> {
 public:
  using ImplUsb<CCmosCam05>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam05(usb, cameraId, std::move(store), model);
  }
};

class ImplCmosCam11 : public ImplUsb<CCmosCam11> {
 public:
  using ImplUsb<CCmosCam11>::ImplUsb;
  // The USB host goes on by reference, and the id and model as plain pointers. Create neither
  // copies nor checks them, so a null id or model reaches the constructor unchanged.
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam11(usb, cameraId, std::move(store), model);
  }
};

// The class names differ only slightly between groups, but each number from 01 to 25 is used once
// across all of them, so the number alone identifies the family.
class ImplSonyCmosCam02 : public ImplUsb<CSonyCmosCam02> {
 public:
  using ImplUsb<CSonyCmosCam02>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam02(usb, cameraId, std::move(store), model);
  }
};

class ImplSonyCmosCam07 : public ImplUsb<CSonyCmosCam07> {
 public:
  using ImplUsb<CSonyCmosCam07>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam07(usb, cameraId, std::move(store), model);
  }
};

class ImplSonyCmosCam09 : public ImplUsb<CSonyCmosCam09> {
 public:
  using ImplUsb<CSonyCmosCam09>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam09(usb, cameraId, std::move(store), model);
  }
};

// CSonyCmosCam10 has no include of its own name either.
class ImplSonyCmosCam10 : public ImplUsb<CSonyCmosCam10> {
 public:
  using ImplUsb<CSonyCmosCam10>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam10(usb, cameraId, std::move(store), model);
  }
};

class ImplSonyCmosCam24 : public ImplUsb<CSonyCmosCam24> {
 public:
  using ImplUsb<CSonyCmosCam24>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam24(usb, cameraId, std::move(store), model);
  }
};

// The same holds for CSonyCmosCam25: its definition depends on a header named after another class.
class ImplSonyCmosCam25 : public ImplUsb<CSonyCmosCam25> {
 public:
  using ImplUsb<CSonyCmosCam25>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplSonyCmosCam25(usb, cameraId, std::move(store), model);
  }
};

class ImplCmosCam12 : public ImplUsb<CCmosCam12> {
 public:
  using ImplUsb<CCmosCam12>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam12(usb, cameraId, std::move(store), model);
  }
};

// The device classes 15 and 16 share one header, yet each gets its own camera class and its own
// binding.
class ImplCmosCam15 : public ImplUsb<CCmosCam15> {
 public:
  using ImplUsb<CCmosCam15>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam15(usb, cameraId, std::move(store), model);
  }
};

class ImplCmosCam16 : public ImplUsb<CCmosCam16> {
 public:
  using ImplUsb<CCmosCam16>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam16(usb, cameraId, std::move(store), model);
  }
};

// A further family needs three matching additions: the include of its device class, a class like
// this one, and a line in BindSensorFamilyFactories.
class ImplCmosCam18 : public ImplUsb<CCmosCam18> {
 public:
  using ImplUsb<CCmosCam18>::ImplUsb;
  static BaseImpl* Create(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                          const CameraModel* model) {
    return new ImplCmosCam18(usb, cameraId, std::move(store), model);
  }
};

// Binds the factory of every family that has its own device class to the family's records.
void BindSensorFamilyFactories(CameraModelTable& table);

}  // namespace vondra
