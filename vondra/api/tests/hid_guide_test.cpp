// The private guide exports over the stand-alone HID guide adapter on the simulated bus:
// the connect order (a guide camera first), the pulse report's bytes, the pulse state in
// clock time, and the adapter that cannot be opened.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "api/library.h"
#include "device/hid_guide.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "sim/sim_hid_guide.h"
#include "sim/sim_models.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

// Drives the DllST4 exports against devices on the process-wide simulated bus. Each pulse is
// checked by its return value, by what the simulated device recorded, and by the state polled
// while a virtual clock is moved by hand. A test attaches its devices first and then connects,
// since the connect chooses among what the bus holds. The held connection and the bus outlive a
// fixture, so its destructor clears both for the next test.
class HidGuideTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the disconnect still sees the virtual clock
  // installed.
  ~HidGuideTest() override {
    DllST4Connect(0);
    ProcessLibrary().SimulatedUsb().DetachAll();
  }
  // Returns the HID side, which records reports, and keeps the USB side in adapter_ for the open
  // checks. A fault goes into the persona before the attach, so the very first open already meets
  // it.
  std::shared_ptr<sim::SimHidGuide> AttachAdapter(std::optional<sim::Fault> fault = std::nullopt) {
    sim::Persona p = *sim::UsbPersona("usb-hidguide");
    if (fault) p.faults.push_back(*fault);
    adapter_ = ProcessLibrary().SimulatedUsb().Attach(p);
    return sim::HidGuideOf(p);
  }

  // Declared before scoped_, which refers to it: members are destroyed in reverse, so the clock
  // outlives its installation.
  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
  std::shared_ptr<sim::SimUsbDevice> adapter_;
};

TEST(HidGuideReport, BytesOfThePulseReport) {
  struct Case {
    std::uint32_t direction, duration;
    std::array<std::uint8_t, 4> bytes;
  };
  // The second byte is 0x82 plus the direction; the last two hold the duration, low byte first:
  // 300 is 0x012C, sent as 2C 01.
  for (const Case& c : {Case{0, 300, {0x03, 0x82, 0x2C, 0x01}}, Case{3, 1, {0x03, 0x85, 0x01, 0x00}},
                        Case{4, 0, {0x03, 0x86, 0x00, 0x00}}, Case{1, 65535, {0x03, 0x83, 0xFF, 0xFF}},
                        // Longer than the report can carry: the longest pulse, not 70000 mod 65536 (4464).
                        Case{2, 70000, {0x03, 0x84, 0xFF, 0xFF}}}) {
    EXPECT_EQ(HidGuidePulseReport(c.direction, c.duration), c.bytes) << c.direction << " " << c.duration;
  }
}

TEST_F(HidGuideTest, PulsesGoOutAsOutputReportsAndTheStateFollowsTheirDuration) {
  auto hid = AttachAdapter();
  ASSERT_NE(hid, nullptr);
  EXPECT_EQ(DllST4PlusGuide(0, 100), 0);  // nothing connected yet
  EXPECT_EQ(DllST4Connect(1), 1);
  EXPECT_TRUE(adapter_->IsOpen());
  EXPECT_EQ(DllST4PlusGuideState(), 0);

  EXPECT_NE(DllST4PlusGuide(2, 250), 0);
  EXPECT_EQ(DllST4PlusGuideState(), 1);
  // The pulse began at 5000 for 250 ms: at 5249 it still runs, at 5250 it is over.
  clock_.Advance(249);
  EXPECT_EQ(DllST4PlusGuideState(), 1);
  clock_.Advance(1);
  EXPECT_EQ(DllST4PlusGuideState(), 0);

  // The clock does not move between this pulse and the stop, so the state can drop to 0 only
  // through the stop.
  EXPECT_NE(DllST4PlusGuide(1, 70000), 0);
  EXPECT_NE(DllST4PlusGuide(4, 0), 0);  // stop
  EXPECT_EQ(DllST4PlusGuideState(), 0);
  EXPECT_EQ(DllST4PlusGuide(9, 10), 0);  // no such direction: the adapter refuses the report

  const auto reports = hid->Reports();
  // Three reports for five calls so far: the pulse before the connect and the one in direction 9
  // left none.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].bytes, (std::vector<std::uint8_t>{0x03, 0x84, 0xFA, 0x00}));
  EXPECT_EQ(reports[1].bytes, (std::vector<std::uint8_t>{0x03, 0x83, 0xFF, 0xFF}));
  EXPECT_EQ(reports[2].bytes, (std::vector<std::uint8_t>{0x03, 0x86, 0x00, 0x00}));

  EXPECT_EQ(DllST4Connect(0), 1);
  EXPECT_FALSE(adapter_->IsOpen());
  EXPECT_EQ(DllST4PlusGuide(0, 100), 0);
  EXPECT_EQ(DllST4PlusGuideState(), 0);
  EXPECT_EQ(DllST4Connect(0), 1);  // nothing held
}

TEST_F(HidGuideTest, ConnectTwiceOpensNothingNew) {
  auto hid = AttachAdapter();
  ASSERT_EQ(DllST4Connect(1), 1);
  // A second adapter appears: the held one stays, the new one is not opened.
  auto second = ProcessLibrary().SimulatedUsb().Attach(*sim::UsbPersona("usb-hidguide"));
  EXPECT_EQ(DllST4Connect(1), 1);
  EXPECT_TRUE(adapter_->IsOpen());
  EXPECT_FALSE(second->IsOpen());
}

TEST_F(HidGuideTest, AGuideCameraIsPreferredToTheAdapter) {
  const auto camera = sim::GuidePortPersona();
  ASSERT_TRUE(camera.has_value());
  // The adapter is attached before the camera, so being first on the bus cannot explain which one
  // is chosen.
  auto hid = AttachAdapter();
  auto cam = ProcessLibrary().SimulatedUsb().Attach(*camera);
  ASSERT_EQ(DllST4Connect(1), 1);
  EXPECT_TRUE(cam->IsOpen());
  EXPECT_FALSE(adapter_->IsOpen());
  // Success reads differently here: the camera path answers S_OK, which is 0, while the adapter
  // path answers nonzero for a pulse sent.
  EXPECT_EQ(DllST4PlusGuide(3, 120), S_OK);
  ASSERT_EQ(cam->St4Log().size(), 1u);
  EXPECT_EQ(cam->St4Log()[0].direction, 3);
  EXPECT_EQ(cam->St4Log()[0].durationMs, 120u);
  EXPECT_TRUE(hid->Reports().empty());
}

TEST_F(HidGuideTest, AnAdapterThatCannotBeOpenedIsNotKept) {
  sim::Fault busy;
  busy.kind = sim::FaultKind::Busy;
  busy.target = sim::FaultTarget::Open;
  busy.times = 0;
  auto hid = AttachAdapter(busy);
  EXPECT_EQ(DllST4Connect(1), 0);
  EXPECT_EQ(DllST4PlusGuide(0, 10), 0);
  EXPECT_EQ(DllST4PlusGuideState(), 0);
  EXPECT_TRUE(hid->Reports().empty());
}

TEST_F(HidGuideTest, PulsesFromOneThreadWhileAnotherDisconnects) {
  AttachAdapter();
  ASSERT_EQ(DllST4Connect(1), 1);
  std::thread pulser([] {
    // The results are dropped because they depend on whether the adapter is held at that instant;
    // i % 4 stays within directions 0 to 3.
    for (int i = 0; i < 200; ++i) {
      (void)DllST4PlusGuide(static_cast<unsigned>(i % 4), 10);
      (void)DllST4PlusGuideState();
    }
  });
  // EXPECT rather than ASSERT: an early return would destroy a joinable std::thread, which
  // terminates the process.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(DllST4Connect(0), 1);
    EXPECT_EQ(DllST4Connect(1), 1);
  }
  pulser.join();
}

}  // namespace
}  // namespace vondra
