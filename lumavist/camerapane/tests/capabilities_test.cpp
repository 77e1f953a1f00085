// What an attached camera gives the pane: device type, format type and the 25 capability
// values of the camera library's simulated cameras and of network and family descriptions,
// the group list each device type gets, where camera notices go, and the anchor layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "camerapane/anchor_layout.h"
#include "camerapane/camera_access.h"
#include "camerapane/camera_pane.h"
#include "camerapane/capabilities.h"
#include "camerapane/group_lists.h"
#include "sim_cameras.h"

namespace lumavist::camerapane {
namespace {

using testing::SimCamera;
using testing::SimCameraLibrary;

// Keeps the order of the list, because the expected vectors below fix the position of each group
// as well as its presence.
std::vector<int> GroupIds(const GroupList& list) {
  std::vector<int> ids;
  for (const auto& e : list.entries) ids.push_back(e.groupId);
  return ids;
}
std::vector<DialogClass> Dialogs(const GroupList& list) {
  std::vector<DialogClass> d;
  for (const auto& e : list.entries) d.push_back(e.dialog);
  return d;
}
// Searches by dialog class where a test cares only whether a group is there, not where it stands.
bool HasDialog(const GroupList& list, DialogClass c) {
  const auto d = Dialogs(list);
  return std::find(d.begin(), d.end(), c) != d.end();
}

// The simulated cameras: the derivation follows each model's flags and the camera's answers.
TEST(Capabilities, SimulatedCameras) {
  auto& lib = SimCameraLibrary::Get();
  ASSERT_TRUE(lib.Ok());
  struct Case {
    SimCamera camera;
    const char* name;
  } cases[] = {{SimCamera::Colour, "colour"}, {SimCamera::Mono, "mono"}, {SimCamera::Isp, "isp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vondra::ICam* cam = lib.Open(c.camera);
    ASSERT_NE(cam, nullptr);
    const std::uint64_t f = cam->query_Model()->flags;
    DerivedCamera d;
    // The baseline is filled in before the derivation, as for a real attachment, so a value the
    // derivation leaves alone keeps its baseline and is not left unset.
    d.capabilities = AttachBaseline();
    DeriveLibraryCamera(*cam, lib.Enum(), d);
    const CapabilityFlags& caps = d.capabilities;
    // Flag rules.
    EXPECT_EQ(caps[kColorMode], (f & VONDRA_FLAG_MONO) ? 0 : 1);
    // Either flag is enough: a camera with only a fan gets the cooling capability as well.
    EXPECT_EQ(caps[kIsCool], (f & (VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_FAN)) ? 1 : 0);
    EXPECT_EQ(caps[kIsSampling], (f & VONDRA_FLAG_BIN_SKIP) ? 1 : 0);
    EXPECT_EQ(caps[kIsBlackLevel], (f & VONDRA_FLAG_BLACKLEVEL) ? 1 : 0);
    EXPECT_EQ(caps[kIsHeat], (f & VONDRA_FLAG_HEATER) ? 1 : 0);
    EXPECT_EQ(caps[kPrecise], (f & VONDRA_FLAG_PRECISE_FRAMERATE) ? 1 : 0);
    EXPECT_EQ(caps[kSupportLightSource], (f & VONDRA_FLAG_LIGHTSOURCE) ? 1 : 0);
    // Answers of the camera: support probes without a value buffer.
    EXPECT_EQ(caps[kReadout], cam->get_Option(VONDRA_OPTION_READOUT, nullptr) != VONDRA_E_NOTIMPL ? 1 : 0);
    // A single binning leaves nothing to choose, so the count must exceed 1.
    EXPECT_EQ(caps[kSupportHardwareBin], cam->get_BinningNumber() > 1 ? 1 : 0);
    // Device type: the trigger bits and the still count.
    std::int32_t type = kDeviceLibrary;
    // One of the two trigger bits is enough to leave the plain library type. The gain answer is
    // asked first and gives 15 when it is 0; otherwise the still count decides between 13, when
    // there are stills, and 8, when there are none.
    if (f & (VONDRA_FLAG_TRIGGER_SOFTWARE | VONDRA_FLAG_TRIGGER_EXTERNAL))
      type = cam->query_Value("issupportgain") == 0 ? 15 : cam->query_Model()->still ? 13 : 8;
    EXPECT_EQ(d.deviceType, type);

    GroupListInputs in;
    in.deviceType = d.deviceType;
    in.formatType = d.formatType;
    in.capabilities = caps;
    const GroupList list = BuildGroupList(in);
    // Colour cameras get the colour/grey and RGB black-balance groups, mono the mono one.
    EXPECT_EQ(HasDialog(list, DialogClass::Mode), caps.Has(kColorMode));
    EXPECT_EQ(HasDialog(list, DialogClass::AbbRgb), caps.Has(kColorMode));
    EXPECT_EQ(HasDialog(list, DialogClass::AbbMono), !caps.Has(kColorMode));
    EXPECT_EQ(HasDialog(list, DialogClass::WbTempTint), caps.Has(kColorMode));
    EXPECT_EQ(HasDialog(list, DialogClass::Cool), caps.Has(kIsCool));
    lib.Close(cam);
  }
}

// The three simulated cameras pinned: the colour camera has only RAW8 (no format group), the
// cooled mono camera has a trigger with gain and no still resolutions (type 8) and two raw
// formats (bit depth), the ISP camera two raw formats.
TEST(Capabilities, SimulatedCamerasPinned) {
  // The test above recomputes its expectations from the camera's flags and would follow a changed
  // simulation. Here the results are written out, so a change in the cameras or in the rules shows
  // up.
  auto& lib = SimCameraLibrary::Get();
  ASSERT_TRUE(lib.Ok());
  struct Case {
    // setCapabilities names the values that must be 1. Every value not named must be 0, so an
    // unexpected extra capability fails the case as well.
    SimCamera camera;
    std::int32_t deviceType;
    std::uint8_t formatType;
    std::vector<int> setCapabilities;
    std::vector<int> groups;
  } cases[] = {
      {SimCamera::Colour, 0, kFormatNone, {kColorMode},
       {0, 1, 3, 23, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}},
      {SimCamera::Mono, 8, kFormatBitDepth, {kIsCool},
       {0, 23, 4, 2, 5, 6, 8, 9, 11, 12, 13, 14, 25, 37, 32, 17, 26, 36, 18, 19}},
      {SimCamera::Isp, 0, kFormatBitDepth, {kColorMode},
       {0, 1, 3, 23, 4, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.camera));
    vondra::ICam* cam = lib.Open(c.camera);
    ASSERT_NE(cam, nullptr);
    DerivedCamera d;
    d.capabilities = AttachBaseline();
    DeriveLibraryCamera(*cam, lib.Enum(), d);
    EXPECT_EQ(d.deviceType, c.deviceType);
    EXPECT_EQ(d.formatType, c.formatType);
    CapabilityFlags expected;
    // Cleared explicitly so that the expectation does not depend on what a default-made
    // CapabilityFlags contains.
    expected.values.fill(0);
    for (int i : c.setCapabilities) expected.values[static_cast<std::size_t>(i)] = 1;
    EXPECT_EQ(d.capabilities.values, expected.values);
    GroupListInputs in;
    in.deviceType = d.deviceType;
    in.formatType = d.formatType;
    in.capabilities = d.capabilities;
    // The lists show the rules at work: the mono camera has no group 1 because its trigger dialog
    // takes over the exposure, and group 2 appears only for the two cameras with the bit-depth
    // format type.
    EXPECT_EQ(GroupIds(BuildGroupList(in)), c.groups);
    lib.Close(cam);
  }
}

// The rows follow the order of the decisions. GMCY bits win even with isepf set and five listed
// formats; then isepf or a list of two gives the pixel-format type; then a list of one is
// examined. With a count of 0 or -1 the model's flags decide alone.
TEST(Capabilities, LibraryFormatTypeRule) {
  const std::uint64_t raw8 = VONDRA_FLAG_RAW8, raw12 = VONDRA_FLAG_RAW12, rgb = VONDRA_FLAG_RGB888;
  struct Case {
    std::uint64_t flags;
    std::int32_t isepf, count;
    // The first listed format matters in the rows with a count of 1. There the three-way type
    // needs an HL format, the RAW8 bit and exactly two raw bits; failing any of these gives the
    // pixel-format type.
    std::uint32_t first;
    std::uint8_t expected;
  } cases[] = {
      {VONDRA_FLAG_GMCY12 | VONDRA_FLAG_GMCY8, 1, 5, 0, kFormatBitDepth},  // GMCY12 first
      {VONDRA_FLAG_GMCY8 | raw8 | raw12, 1, 5, 0, kFormatNone},
      {raw8, 1, 0, 0, kFormatPixel},                                       // isepf
      {raw8, 0, 2, 0, kFormatPixel},                                       // list of two
      {raw8 | raw12, 0, 1, access::kPixelHdr12Hl, kFormatThree},           // one HL entry, RAW8, two raw bits
      {raw12 | VONDRA_FLAG_RAW14, 0, 1, access::kPixelHdr12Hl, kFormatPixel},  // no RAW8 bit
      {raw8 | raw12 | VONDRA_FLAG_RAW14, 0, 1, access::kPixelHdr12Hl, kFormatPixel},
      {raw8 | raw12, 0, 1, access::kPixelRaw12, kFormatPixel},             // not an HL format
      {raw8, 0, 0, 0, kFormatNone},                                        // one model format
      {raw8 | raw12, 0, -1, 0, kFormatBitDepth},                           // two raw bits
      {raw8 | rgb, 0, 0, 0, kFormatPixel},                                 // two, one not raw
      {raw8 | raw12 | VONDRA_FLAG_RAW16, 0, 0, 0, kFormatPixel},
      {raw8 | VONDRA_FLAG_RAW10PACK, 0, 0, 0, kFormatBitDepth},
  };
  // The flag-only rows show that bit depth needs exactly two raw formats: RAW8 with RAW12
  // qualifies, RAW8 alone offers no choice, and a third raw format or a format that is not raw
  // leads to the pixel-format type.
  for (const Case& c : cases)
    EXPECT_EQ(LibraryFormatType(c.flags, c.isepf, c.count, c.first), c.expected)
        << std::hex << c.flags << " isepf " << c.isepf << " n " << std::dec << c.count;
}

// Several rows set two bits to fix which one wins. 0x20 beats 0x10, 0x800 beats 0x40, and 0x10
// together with 0x40 is a type of its own. Among the focus bits 0x10000 beats 0x8000, which beats
// 0x100.
TEST(Capabilities, NetworkCameraByRecordFlags) {
  struct Case {
    std::uint32_t flags;
    std::int32_t deviceType;
    Capability focus;  // kCapabilityCount: none
  } cases[] = {
      {0x10 | 0x40, kDeviceNetCheckGain, kCapabilityCount}, {0x10, kDeviceNetCheck, kCapabilityCount},
      {0x20 | 0x10, kDeviceNetUvc, kCapabilityCount},       {0x800 | 0x40, kDeviceNetHis, kCapabilityCount},
      {0x40, kDeviceNetGain, kCapabilityCount},             {0, kDeviceNet, kCapabilityCount},
      {0x100, kDeviceNet, kSupportAF},                      {0x8000 | 0x100, kDeviceNet, kSupportAFDM},
      {0x10000 | 0x8000, kDeviceNet, kSupportEfl},
  };
  for (const Case& c : cases) {
    // The record starts zeroed, so parameters that are not set below count as supported.
    TarnelmDeviceInfo info{};
    info.flags = c.flags;
    // The record says "unsupported" and the capability says "supported", so the sense turns round:
    // a 1 here must give 0, and the 0 of the codec must give 1.
    info.parameters[access::kParaBitRate].unsupported = 1;
    info.parameters[access::kParaCodec].unsupported = 0;
    info.parameters[access::kParaLightSource].unsupported = 1;
    DerivedCamera d;
    d.capabilities = AttachBaseline();
    DeriveNetworkCamera(info, d);
    EXPECT_EQ(d.deviceType, c.deviceType) << std::hex << c.flags;
    // At most one focus capability may be set. kCapabilityCount equals none of the three, so rows
    // with it require all of them to be 0.
    for (Capability f : {kSupportAF, kSupportAFDM, kSupportEfl})
      EXPECT_EQ(d.capabilities[f], f == c.focus ? 1 : 0) << std::hex << c.flags << " " << f;
    EXPECT_EQ(d.capabilities[kSupportBps], 0);
    EXPECT_EQ(d.capabilities[kSupportCodec], 1);
    EXPECT_EQ(d.capabilities[kSupportLightSource], 0);
  }
}

class FakeFamily final : public FamilyCameraProbe {
 public:
  // The query succeeds for each id; a property that is not available shows itself by the empty
  // range 0 to 0. Presence in the map opens a property, whatever bool is stored with it.
  HRESULT RangeHis(std::int32_t id, std::int32_t* lo, std::int32_t* hi) override {
    *lo = 0;
    *hi = hisOpen.count(id) ? 10 : 0;
    return S_OK;
  }
  // Here support is told by the result code, and the range is filled in either way, so the
  // derivation has to look at the code.
  HRESULT RangeQuib(std::int32_t, std::int32_t* lo, std::int32_t* hi) override {
    *lo = 0, *hi = 1;
    return quibLight ? S_OK : E_NOTIMPL;
  }
  // The caps are written even when the answer is false. That lets the case with caps 0x3 and no
  // answer show that the value is ignored after a failed query.
  bool WhiteBalanceCaps(std::int32_t* caps) override {
    *caps = wbCaps;
    return wbAnswers;
  }
  std::int32_t CodecCount() override { return codecs; }
  wxString DevicePath() override { return path; }
  std::map<std::int32_t, bool> hisOpen;
  bool quibLight = false, wbAnswers = true;
  std::int32_t wbCaps = 0, codecs = 0;
  wxString path;
};

// The family bits decide first, and 0x10 with 0x2 is his although 0x2 alone is nxp. With no family
// bit the white-balance caps decide: either 0x1 or 0x2 makes a plain UVC camera, and neither bit,
// or no answer, makes the one without white balance.
TEST(Capabilities, FamilyCameraByFlags) {
  struct Case {
    std::uint32_t family;
    bool wbAnswers;
    std::int32_t wbCaps;
    std::int32_t deviceType;
  } cases[] = {
      {0x1, true, 0, kDeviceVreld}, {0x10 | 0x2, true, 0, kDeviceHis}, {0x2, true, 0, kDeviceNxp},
      {0x8, true, 0, kDeviceQuib},  {0, true, 0x1, kDeviceUvc},        {0, true, 0x2, kDeviceUvc},
      {0, true, 0, kDeviceUvcWithoutWb}, {0, false, 0x3, kDeviceUvcWithoutWb},
  };
  for (const Case& c : cases) {
    FakeFamily probe;
    probe.wbAnswers = c.wbAnswers;
    probe.wbCaps = c.wbCaps;
    DerivedCamera d;
    d.capabilities = AttachBaseline();
    // The flags are given as an argument and also kept in d, because the derivation may add a bit
    // to the stored copy, as the nxp part below shows.
    d.familyFlags = c.family;
    DeriveFamilyCamera(c.family, probe, d);
    EXPECT_EQ(d.deviceType, c.deviceType) << std::hex << c.family;
  }
  // his: bit rate by its range, focus by the family bits (working distance first).
  FakeFamily his;
  his.hisOpen[access::his::kBitRate] = true;
  DerivedCamera d;
  d.capabilities = AttachBaseline();
  // 0x200 and 0x80 are both set, yet only kSupportEfl may result; the focus kinds exclude each
  // other here as they do for network cameras.
  DeriveFamilyCamera(0x10 | 0x2 | 0x200 | 0x80, his, d);
  EXPECT_EQ(d.capabilities[kSupportBps], 1);
  EXPECT_EQ(d.capabilities[kSupportEfl], 1);
  EXPECT_EQ(d.capabilities[kSupportAFDM], 0);
  // nxp with the codec device path gains the codec bit; quib takes the light source and
  // codecs from the live window's list.
  FakeFamily nxp;
  nxp.path = "usb#VID_C6D2&pid_1";
  // Opens the range 0 to 10 for the light property, which is what turns the light-source
  // capability on for this family.
  nxp.hisOpen[access::his::kLightAdjust] = true;
  DerivedCamera n;
  n.capabilities = AttachBaseline();
  n.familyFlags = 0x2;
  DeriveFamilyCamera(0x2, nxp, n);
  // The derivation adds 0x100 to the stored 0x2 when the device path matches, and the codec
  // capability comes with it.
  EXPECT_EQ(n.familyFlags, 0x102u);
  EXPECT_EQ(n.capabilities[kSupportCodec], 1);
  EXPECT_EQ(n.capabilities[kSupportLightSource], 1);
  FakeFamily quib;
  quib.quibLight = true;
  // A single codec leaves nothing to choose, so the codec capability stays 0.
  quib.codecs = 1;
  DerivedCamera q;
  q.capabilities = AttachBaseline();
  DeriveFamilyCamera(0x8, quib, q);
  EXPECT_EQ(q.capabilities[kSupportLightSource], 1);
  EXPECT_EQ(q.capabilities[kSupportCodec], 0);
}

// ---- group lists ----------------------------------------------------------------------------

TEST(GroupLists, LibraryCameraGolden) {
  // The second half of the test changes the same input step by step, so its result reflects all
  // four changes together. Compared with the first list, 24, 16, 22 and 17 come in and 2 and 36
  // drop out.
  GroupListInputs in;  // microscope edition, defaults of a fresh attachment
  in.capabilities = AttachBaseline();
  EXPECT_EQ(GroupIds(BuildGroupList(in)),
            (std::vector<int>{0, 1, 3, 23, 4, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}));
  in.astronomy = true;
  in.capabilities[kIsCool] = 1;
  in.capabilities[kSupportCG] = kCgThreeLevel;
  in.formatType = kFormatPixel;
  const GroupList astro = BuildGroupList(in);
  EXPECT_EQ(GroupIds(astro),
            (std::vector<int>{0, 1, 24, 3, 23, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 22, 14, 25, 37, 32, 17, 26, 18, 19}));
  EXPECT_TRUE(HasDialog(astro, DialogClass::CgHml));
  EXPECT_TRUE(HasDialog(astro, DialogClass::MiscAstro));
  // Even in the astronomy list the exposure dialog remains the plain one, because the device type
  // is still that of a library camera without a trigger.
  EXPECT_EQ(astro.lsExposure, DialogClass::Exposure);
}

TEST(GroupLists, TriggerCamerasDropTheExposureRow) {
  // Each trigger type has its own dialog and template but shares group id 0, title and slot, so
  // the whole first entry is compared.
  for (auto [type, dialog, tmpl] : {std::tuple{8, DialogClass::Trigger8, 1381}, std::tuple{13, DialogClass::Trigger13, 1689},
                                    std::tuple{15, DialogClass::Trigger15, 1743}}) {
    GroupListInputs in;
    in.deviceType = type;
    const GroupList list = BuildGroupList(in);
    ASSERT_FALSE(list.entries.empty());
    EXPECT_EQ(list.entries[0], (GroupEntry{0, dialog, tmpl, "ids_capres", GroupSlot::Exposure}));
    // The row that normally follows, group 1, must be missing, since the trigger dialog already
    // holds the exposure controls.
    EXPECT_NE(list.entries[1].groupId, 1);
    // Code that looks for the exposure through lsExposure must reach the trigger dialog, as there
    // is no separate exposure dialog to find.
    EXPECT_EQ(list.lsExposure, dialog);
  }
}

TEST(GroupLists, NetworkCheckCameras) {
  for (auto [type, wb, tmpl] : {std::tuple{3, DialogClass::NetCheckWb, 1299}, std::tuple{7, DialogClass::NetCheckGainWb, 1376}}) {
    GroupListInputs in;
    in.deviceType = type;
    in.capabilities = AttachBaseline();
    // Switched on to show that types 3 and 7 ignore it: no codec group appears. The plain network
    // camera further down has the same capability and does get group 30.
    in.capabilities[kSupportCodec] = 1;
    const GroupList list = BuildGroupList(in);
    EXPECT_EQ(list.entries[1].dialog, DialogClass::ExposureNet);
    EXPECT_EQ(list.entries[2], (GroupEntry{3, wb, tmpl, "ids_whitebalance", GroupSlot::WhiteBalance}));
    EXPECT_FALSE(HasDialog(list, DialogClass::Codec));
    EXPECT_EQ(GroupIds(list), (std::vector<int>{0, 1, 3, 4, 5, 7, 8, 14, 18}));
  }
  GroupListInputs net;
  net.deviceType = kDeviceNet;
  net.capabilities = AttachBaseline();
  net.capabilities[kSupportCodec] = 1;
  net.capabilities[kSupportAFDM] = 1;
  // The focus capability puts group 27 straight after the exposure, and the codec capability puts
  // 30 between 5 and 7. The order is part of the expectation.
  EXPECT_EQ(GroupIds(BuildGroupList(net)), (std::vector<int>{0, 1, 27, 3, 4, 5, 30, 7, 8, 14, 18}));
}

TEST(GroupLists, UvcAndFamilies) {
  GroupListInputs uvc;
  uvc.deviceType = kDeviceUvc;
  GroupListInputs noWb = uvc;
  noWb.deviceType = kDeviceUvcWithoutWb;
  // The missing white balance changes nothing in the list itself: both device types must give
  // identical entries, not only the same ids.
  EXPECT_EQ(BuildGroupList(uvc).entries, BuildGroupList(noWb).entries);
  EXPECT_EQ(GroupIds(BuildGroupList(uvc)), (std::vector<int>{0, 1, 3, 4, 5, 7, 8, 14, 18, 21}));
  GroupListInputs quib;
  quib.deviceType = kDeviceQuib;
  quib.capabilities = AttachBaseline();
  EXPECT_EQ(GroupIds(BuildGroupList(quib)), (std::vector<int>{0, 1, 3, 4, 5, 7, 8, 11, 13, 14, 25, 18}));
  // Copied from quib so that it starts from the same baseline, with the device type and two
  // capabilities then changed. Group 30 stands after 7 here, whereas a network camera has it
  // before 7.
  GroupListInputs his = quib;
  his.deviceType = kDeviceHis;
  his.capabilities[kSupportBps] = 1;
  his.capabilities[kSupportCodec] = 1;
  EXPECT_EQ(GroupIds(BuildGroupList(his)), (std::vector<int>{0, 1, 3, 4, 5, 7, 30, 8, 14, 25, 20, 18, 19}));
  GroupListInputs vreld;
  // Built without the baseline, so this list shows what the device type gives by itself.
  vreld.deviceType = kDeviceVreld;
  const GroupList v = BuildGroupList(vreld);
  EXPECT_EQ(GroupIds(v), (std::vector<int>{0, 1, 3, 4, 5, 7, 8, 14, 18}));
  EXPECT_EQ(v.lsUvcExposure, DialogClass::ExposureFamily);
}

// The nosepiece group pushes all others down by one place, so code must not take index 0 to be the
// capture group.
TEST(GroupLists, NosepieceComesFirstAndWhiteBalanceByLanguage) {
  GroupListInputs in;
  in.nosepiece = true;
  const GroupList list = BuildGroupList(in);
  EXPECT_EQ(list.entries[0].groupId, kGroupNosepiece);
  EXPECT_EQ(list.entries[1].groupId, kGroupCaptureResolution);
  // Polish has a template of its own, both Chinese scripts share one, and a language without a
  // special case, such as "de", gets 124.
  EXPECT_EQ(WhiteBalanceTemplate("pl"), 1358);
  EXPECT_EQ(WhiteBalanceTemplate("hans"), 1359);
  EXPECT_EQ(WhiteBalanceTemplate("hant"), 1359);
  EXPECT_EQ(WhiteBalanceTemplate("de"), 124);
  in.language = "pl";
  for (const auto& e : BuildGroupList(in).entries)
    if (e.groupId == 3) {
      EXPECT_EQ(e.templateId, 1358);
    }
  // The language is still "pl" at this point, so the check also shows that the RGB-gain dialog
  // replaces the language-dependent white balance.
  in.rgbGain = true;
  for (const auto& e : BuildGroupList(in).entries)
    if (e.groupId == 3) {
      EXPECT_EQ(e.dialog, DialogClass::WbRgbGain);
    }
}

TEST(GroupLists, TableAndTemplateNames) {
  // The table is indexed by group id, so rows must not be moved or inserted in the middle. Entries
  // 27 and 44 are fixed here to reveal a shift.
  EXPECT_EQ(kGroupTable[27].titleKey, "ids_af");
  EXPECT_EQ(kGroupTable[44].icon, 195);
  EXPECT_EQ(GroupIdByEditionName("roi"), 11);
  EXPECT_EQ(GroupIdByEditionName("voltagebias"), 44);
  // An unknown name gives an empty optional rather than some group id, so callers have to test the
  // result.
  EXPECT_EQ(GroupIdByEditionName("hdr"), std::nullopt);
  int named = 0;
  // Counts the groups that have an edition name. Adding or removing such a name has to be matched
  // by the number below.
  for (const GroupInfo& g : kGroupTable) named += g.editionName.empty() ? 0 : 1;
  EXPECT_EQ(named, 38);
  EXPECT_EQ(DialogTemplateName(DialogClass::Exposure), "IDD_CAMERAEXPOSURE");
  EXPECT_EQ(DialogTemplateName(DialogClass::Roi), "IDD_CAMERAROI");
  EXPECT_EQ(DialogClassName(DialogClass::NetCheckGainWb), "CCameraNetCheckGainWBDlg");
}

// ---- notices, focus ------------------------------------------------------------------------

TEST(CameraParams, RoutingTable) {
  // Each record carries the flags of one kind of camera, so the same id can be tried against
  // several. Id 4, for instance, goes to the slider on a network UVC camera, to the one-push white
  // balance on a plain one, and nowhere on a checking one.
  TarnelmDeviceInfo plain{};
  TarnelmDeviceInfo uvc{};
  uvc.flags = TARNELM_FLAG_NETWORK_UVC;
  TarnelmDeviceInfo checkGain{};
  checkGain.flags = TARNELM_FLAG_CHECK_WHITE_BALANCE | TARNELM_FLAG_GAIN_WHITE_BALANCE;
  TarnelmDeviceInfo dual{};
  dual.flags = TARNELM_FLAG_DUAL_MODE_FOCUS;
  TarnelmDeviceInfo efl{};
  efl.flags = TARNELM_FLAG_WORKING_DISTANCE;
  // Only parameter 14 is marked unsupported. The same id is routed for the plain record, so the
  // difference comes from this mark alone.
  TarnelmDeviceInfo no14{};
  no14.parameters[14].unsupported = 1;
  struct Case {
    std::int32_t kind;
    const TarnelmDeviceInfo* info;
    // Wide and signed, so that negative ids and ids past the table can be passed in. The range has
    // to be checked before the id is used as an index.
    std::int64_t id;
    // Matters for id 14 in these cases: the same notice reaches the anti-flicker group when this
    // is true and is dropped when it is false.
    bool micro;
    ParamRoute route;
  } cases[] = {
      {kKindLibrary, &plain, 132, true, ParamRoute::FocusAuto},
      {kKindLibrary, &plain, 1, true, ParamRoute::None},
      {kKindUvc, &plain, 1, true, ParamRoute::None},
      {kKindNetwork, &plain, 1, true, ParamRoute::ExposureNet},
      {kKindNetwork, &uvc, 17, true, ParamRoute::ExposureUvc},
      {kKindNetwork, &uvc, 4, true, ParamRoute::WbUvcSlider},
      {kKindNetwork, &uvc, 5, true, ParamRoute::None},
      {kKindNetwork, &checkGain, 4, true, ParamRoute::None},
      {kKindNetwork, &plain, 4, true, ParamRoute::WbOnce},
      {kKindNetwork, &checkGain, 19, true, ParamRoute::GainWbCheck},
      {kKindNetwork, &plain, 20, true, ParamRoute::None},
      {kKindNetwork, &uvc, 8, true, ParamRoute::HsbUvc},
      {kKindNetwork, &plain, 8, true, ParamRoute::Hsb},
      {kKindNetwork, &plain, 14, true, ParamRoute::AntiFlicker},
      {kKindNetwork, &plain, 14, false, ParamRoute::None},
      {kKindNetwork, &no14, 14, true, ParamRoute::None},  // unsupported: dropped
      {kKindNetwork, &plain, 25, true, ParamRoute::FocusAuto},
      {kKindNetwork, &dual, 25, true, ParamRoute::FocusDualMode},
      {kKindNetwork, &efl, 25, true, ParamRoute::None},
      {kKindNetwork, &dual, 41, true, ParamRoute::FocusDualMode},
      {kKindNetwork, &plain, 41, true, ParamRoute::None},
      {kKindNetwork, &plain, 36, true, ParamRoute::FlipVertical},
      {kKindNetwork, &plain, 37, true, ParamRoute::FlipHorizontal},
      {kKindNetwork, &plain, 38, true, ParamRoute::ColourGrey},
      {kKindNetwork, &plain, 39, true, ParamRoute::Resolution},
      {kKindNetwork, &plain, 40, true, ParamRoute::LightSource},
      {kKindNetwork, &plain, 28, true, ParamRoute::None},
      // Ids outside the record's 64-entry table are never looked up.
      {kKindNetwork, &plain, 64, true, ParamRoute::None},
      {kKindNetwork, &plain, 130, true, ParamRoute::None},
      {kKindNetwork, &plain, -1, true, ParamRoute::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RouteCameraParam(c.kind, *c.info, c.id, c.micro), c.route) << "kind " << c.kind << " id " << c.id;
  // The first value goes into the low byte and the second into the next: 100 is 0x64 and 50 is
  // 0x32, which gives 0x3264.
  EXPECT_EQ(access::PackNxpWhiteBalance(100, 50), 0x3264);
}

TEST(CameraParams, LiveFocusSource) {
  // All three groups exist but none is expanded. Every camera kind must then give no source
  // although the flag words have their focus bits set, so a closed group causes no focus reads.
  FocusGroupsState collapsed;
  collapsed.efl = collapsed.afdm = collapsed.af = true;
  for (std::int32_t kind : {kKindLibrary, kKindNetwork, kKindUvc})
    EXPECT_EQ(LiveFocusSource(kind, 0x2C2, 0x18000, collapsed), FocusSource::None) << kind;
  FocusGroupsState af;
  // Being present and being expanded are separate conditions, and both must hold before a source
  // is chosen.
  af.af = af.afExpanded = true;
  EXPECT_EQ(LiveFocusSource(kKindLibrary, 0, 0, af), FocusSource::LensOption);
  EXPECT_EQ(LiveFocusSource(kKindNetwork, 0, 0, af), FocusSource::NetworkParameter);
  EXPECT_EQ(LiveFocusSource(kKindUvc, 0x42, 0, af), FocusSource::HisProperty);
  // Bit 0x40 alone is not enough for a family camera; together with 0x2, as in the 0x42 above, the
  // focus is read through the his property.
  EXPECT_EQ(LiveFocusSource(kKindUvc, 0x40, 0, af), FocusSource::None);
  FocusGroupsState efl;
  efl.efl = efl.eflExpanded = true;
  // A library camera has no source for the working-distance group even when it is open, whereas
  // its autofocus group reads the lens option.
  EXPECT_EQ(LiveFocusSource(kKindLibrary, 0x200, 0, efl), FocusSource::None);
  EXPECT_EQ(LiveFocusSource(kKindNetwork, 0x200, 0, efl), FocusSource::NetworkParameter);
  EXPECT_EQ(LiveFocusSource(kKindUvc, 0x202, 0, efl), FocusSource::HisProperty);
}

// ---- anchors ------------------------------------------------------------------------------

TEST(Anchors, WideningByForty) {
  // The parent grows by 40 in width and not at all in height, so top and bottom stay at 5 and 25
  // in each result.
  const AnchorRect initial{0, 0, 200, 100};
  const AnchorRect wide{0, 0, 240, 100};
  const AnchorRect c{10, 5, 90, 25};
  EXPECT_EQ(PlaceAnchor(kAnchorStretch, c, wide, initial), (AnchorRect{10, 5, 130, 25}));
  EXPECT_EQ(PlaceAnchor(kAnchorRight, c, wide, initial), (AnchorRect{50, 5, 130, 25}));
  EXPECT_EQ(PlaceAnchor(kAnchorHalfRight, c, wide, initial), (AnchorRect{30, 5, 130, 25}));  // left +20, right +40
  EXPECT_EQ(PlaceAnchor(kAnchorRightFixed, c, wide, initial), (AnchorRect{50, 5, 130, 25}));
  // The control is 80 wide, so centring it in 240 puts its left edge at (240 - 80) / 2 = 80,
  // wherever it stood before.
  EXPECT_EQ(PlaceAnchor(kAnchorCentre, c, wide, initial), (AnchorRect{80, 5, 160, 25}));
  // The left edge stays and the right edge takes half of the growth: 90 + 20 = 110.
  EXPECT_EQ(PlaceAnchor(kAnchorHalfStretch, c, wide, initial), (AnchorRect{10, 5, 110, 25}));
  // The value 3 is not one of the anchor kinds. The empty result tells the caller that there is no
  // placement, instead of handing back a made-up rectangle.
  EXPECT_EQ(PlaceAnchor(3, c, wide, initial), std::nullopt);
}

TEST(Anchors, MiddleRightNeverLeftOfTheMiddle) {
  const AnchorRect initial{0, 0, 200, 100};
  // The control is 70 wide and ends 10 before the right edge of the parent. That gap survives in
  // both cases: 240 - 230 and 100 - 90 are both 10, and in the narrow one the width gives way,
  // from 70 to 40.
  const AnchorRect c{120, 5, 190, 25};
  // Wide: follows the right edge.
  EXPECT_EQ(PlaceAnchor(kAnchorMiddleRight, c, AnchorRect{0, 0, 240, 100}, initial), (AnchorRect{160, 5, 230, 25}));
  // Narrow (100): e = 20 < m = 50: pinned at the middle, shrinks from the left.
  EXPECT_EQ(PlaceAnchor(kAnchorMiddleRight, c, AnchorRect{0, 0, 100, 100}, initial), (AnchorRect{50, 5, 90, 25}));
}

}  // namespace
}  // namespace lumavist::camerapane
