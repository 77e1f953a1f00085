// Cameras of the CMOS families 12 and 16 as a host meets them through the built library: listed
// under their own product ids, opened by them, and streaming. Their records once opened on the
// simulator's stand-in class, whose register block real cameras do not understand: family 12's
// start failed and family 16 started, then ended its stream after a grab error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "library_copy.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using Library = test::LibraryCopy;

struct FamilyCase {
  const char* simulate;
  std::uint16_t productId;
};

constexpr std::uint16_t kVendorId = 0x0547;
constexpr unsigned kFramesWanted = 3;
constexpr unsigned kWaitMs = 20000;  // a busy machine; the simulated camera sends 15 frames a second

TEST(WindowFamiliesHost, FamiliesTwelveAndSixteenAreListedOpenByTheirProductIdAndStream) {
  for (const FamilyCase c : {FamilyCase{"usb-cmos12", 0x6130}, FamilyCase{"usb-cmos16", 0x6510}}) {
    SCOPED_TRACE(c.simulate);
    Library lib(c.simulate);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    const VondraModel* model = lib.Bind<decltype(&Vondra_get_Model)>("Vondra_get_Model")(kVendorId, c.productId);
    ASSERT_NE(model, nullptr);

    std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2")(entries.data()), 1u);
    EXPECT_EQ(entries[0].model, model) << "listed under the family's own record";
    EXPECT_EQ(std::u16string(entries[0].displayname), std::u16string(model->name));

    HVondra h = lib.Open(entries[0].id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(h, nullptr,
                                                                                                     nullptr),
              VONDRA_S_OK);
    int width = 0, height = 0;
    ASSERT_EQ(lib.Bind<decltype(&Vondra_get_Size)>("Vondra_get_Size")(h, &width, &height), VONDRA_S_OK);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 3);
    const auto wait = lib.Bind<decltype(&Vondra_WaitImageV3)>("Vondra_WaitImageV3");
    for (unsigned got = 0; got < kFramesWanted; ++got) {
      FrameInfoV3 info{};
      ASSERT_EQ(wait(h, kWaitMs, image.data(), 0, 24, 0, &info), VONDRA_S_OK)
          << "frame " << got << " did not come within " << kWaitMs << " ms";
      EXPECT_EQ(info.width, static_cast<std::uint32_t>(width));
      EXPECT_EQ(info.height, static_cast<std::uint32_t>(height));
    }
    // The simulated sensor's colour bars, not an empty buffer.
    unsigned lowest = 255, highest = 0;
    for (const unsigned char v : image) lowest = std::min<unsigned>(lowest, v), highest = std::max<unsigned>(highest, v);
    EXPECT_GT(highest, lowest + 32u);
    lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
    lib.Close(h);
  }
}

}  // namespace
}  // namespace vondra
