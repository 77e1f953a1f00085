// The back end's start as the library's exports reach it: only the first call works; a
// producer path that cannot load is skipped; the manager thread's first scan, about three
// seconds after loading, lists the camera and tells the host; the camera opens by its id.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/gentl_backend.h"
#include "camera/base_impl.h"
#include "gentl/tests/sim_gentl.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

TEST(GentlBackend, TheFirstInitStartsTheScansLaterCallsAnswerOne) {
  gentl_test::SimGenTL sim;
  ASSERT_TRUE(sim.Loaded());
  const std::u16string simPath = platform::Utf8ToUtf16(VONDRA_SIM_GENTL);
  const char16_t* producers[] = {u"/opt/none/producer.cti", simPath.c_str(), nullptr};
  std::atomic<int> hotPlugs{0};
  EXPECT_EQ(cticam_init(producers, [&] { ++hotPlugs; }), 0);
  EXPECT_EQ(cticam_init(nullptr, [] {}), 1);
  EXPECT_TRUE(CtiStarted());

  std::vector<DeviceEntry> list;
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        list.clear();
        CtiEnumCameras(list);
        return !list.empty();
      },
      std::chrono::seconds(10)));
  // The scan lists the camera before it tells the host: on a slow machine the notice comes later.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return hotPlugs.load() >= 1; }));
  EXPECT_EQ(hotPlugs.load(), 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(std::u16string(list[0].id), u"^0^DEV0");  // the unloadable path takes no index

  BaseImpl* cam = new_cticam(u"^0^DEV0", u"");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(sim.Query("exclusive.DEV0"), 1);
  cam->close();
  EXPECT_EQ(sim.Query("exclusive.DEV0"), 0);
  EXPECT_EQ(new_cticam(u"^0^DEV7", u""), nullptr);
  EXPECT_EQ(new_cticam(u"0^DEV0", u""), nullptr);
  cticam_fini();
  EXPECT_FALSE(CtiStarted());
  EXPECT_EQ(sim.Query("gc_init"), 0);  // the producer was closed
}

// A "gentl" entry of VONDRA_SIMULATE adds the simulated producer beside the library, once;
// other entries add nothing; a missing producer file or an unknown option is a problem to log.
TEST(GentlBackend, TheSimulateSettingAddsTheSimulatedProducerBesideTheLibrary) {
  testsupport::TempDir dir("gentl-sim");
  const std::filesystem::path producer = dir.path() / "gentl" / "SimGenTL.cti";
  std::filesystem::create_directories(producer.parent_path());
  std::ofstream(producer) << "x";
  const std::filesystem::path other = "/opt/p/coaxlink.cti";
  std::string missing = "the simulated GenTL producer ";
  missing.append((dir.path() / "gentl" / "gentl" / "SimGenTL.cti").string())
      .append(" is missing: build the target vondra_sim_gentl");
  struct Case {
    const char* simulate;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> before, after;
    std::vector<std::string> problems;
  } cases[] = {
      {"", dir.path(), {other}, {other}, {}},
      {"usb,gige:2", dir.path(), {}, {}, {}},
      {"gentl", dir.path(), {other}, {other, producer}, {}},
      {"usb, GenTL:3/zip", dir.path(), {}, {producer}, {}},
      {"gentl,gentl", dir.path(), {producer}, {producer}, {}},
      {"gentl/fast", dir.path(), {}, {producer}, {"unknown GenTL option \"fast\" (known: zip, file)"}},
      {"gentl:9,gentl:9", dir.path(), {}, {producer}, {"more than 16 simulated GenTL cameras; 16 are listed"}},
      {"gentl", dir.path() / "gentl", {}, {}, {missing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulate);
    std::vector<std::filesystem::path> paths = c.before;
    EXPECT_EQ(CtiAddSimulatedProducer(c.simulate, c.folder, paths), c.problems);
    EXPECT_EQ(paths, c.after);
  }
}

}  // namespace
}  // namespace vondra
