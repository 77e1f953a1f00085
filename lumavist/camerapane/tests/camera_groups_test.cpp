// The pane's menu commands and the flip, rotate and sensor-option groups against a
// camera-library camera object whose options the test sets and reads, and the configuration
// export of the simulated camera read back by a camera opened on the exported file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_flip_dialogs.h"
#include "camerapane/camera_misc_dialogs.h"
#include "camerapane/camera_misc_uvc_dialogs.h"
#include "camerapane/camera_pseudo_dialog.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_position_buttons.h"
#include "camerapane/camera_sensor_dialogs.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/trigger_dialog.h"
#include "camerapane/wb_family_groups.h"
#include "camerapane/wb_net_gain_groups.h"
#include "lorvan/lorvan.h"
#include "option_cam.h"
#include "settings/profile.h"
#include "pane_window_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wx_session.h"
#include "ui/color_picker.h"
#include "ui/message_box.h"
#include "ui/tests/box_recorder.h"
#include "ui/name_dialogs.h"

namespace lumavist::camerapane {
namespace {

using testing::MoveSlider;
using testing::OptionCam;

// What the fake network library saw, in order.
std::vector<std::string> g_net;
// Indexed directly by parameter id, so an id must stay below 64. SetUp empties g_net but not this
// array: a value that one test writes is still there for the next test in the same process.
std::int32_t g_netPara[64] = {};
HRESULT NetGetPara(void*, std::uint32_t id, std::int32_t* v) {
  *v = g_netPara[id];
  // Reading succeeds for every id, also for a parameter that the device record marks unsupported.
  // The groups have to skip such a parameter from the record, since no error will tell them.
  return S_OK;
}
HRESULT NetPutPara(void*, std::uint32_t id, std::int32_t v) {
  // The log line has the id before the value, so writing 40 to parameter 18 gives "put_Para 18
  // 40". The value is stored as well, and a later read returns it.
  g_net.push_back("put_Para " + std::to_string(id) + " " + std::to_string(v));
  g_netPara[id] = v;
  return S_OK;
}
// The flip getters give fixed answers, 1 for horizontal and 0 for vertical, whatever was put
// before. A horizontal box that starts checked therefore got its state from this function and not
// from the parameter array.
HRESULT NetGetH(void*, std::int32_t* v) { return *v = 1, S_OK; }
HRESULT NetPutH(void*, std::int32_t v) { return g_net.push_back("put_HFlip " + std::to_string(v)), S_OK; }
HRESULT NetGetV(void*, std::int32_t* v) { return *v = 0, S_OK; }
HRESULT NetPutV(void*, std::int32_t v) { return g_net.push_back("put_VFlip " + std::to_string(v)), S_OK; }

// A frame-rate group that records the messages the other groups post to it.
class MessageLogDlg final : public CCameraBaseDlg, public CameraMessageTarget {
 public:
  // The constructor loads the small panel layout that LayoutName names, so it is known before the
  // dialog is created. The log is held by reference and must outlive the dialog, which is why the
  // tests declare their vectors before opening the pane.
  MessageLogDlg(const CameraPaneContext& c, std::vector<unsigned>& log) : CCameraBaseDlg(c), log_(log) {
    LoadGroupTemplates("camerapane_message_log.xrc",
                       "<object class=\"wxPanel\" name=\"IDD_TESTMESSAGELOG\"><size>100,20</size></object>");
  }
  // The template name is the frame-rate group's, while the layout is the test's own panel. The
  // same class is also registered in place of the precise frame-rate group.
  wxString GetTemplateName() const override { return "IDD_CAMERAFRAMERATE"; }
  wxString LayoutName() const override { return "IDD_TESTMESSAGELOG"; }
  void OnCameraMessage(unsigned msg, std::intptr_t) override { log_.push_back(msg); }

 private:
  std::vector<unsigned>& log_;
};

// The fixture wires the pane's services to members: hooks record their calls in vectors, and
// dialogs that would ask the user return a preset member. A test sets the camera's options and
// flags first, then attaches or makes a group, acts on its controls, and compares the recorded
// writes.
class CameraGroupsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("camera_groups_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  CameraGroupsTest() : PaneWindowTest("camerapane-groups") {}
  // Most groups here live on the test's own camera object; the simulated cameras wait for
  // the test that uses them. Groups made alone go into the frame too.
  void SetUp() override {
    profile_ = std::make_unique<settings::Profile>("Software\\Varnoth\\Lumavist\\Lumavist");
    Frame(700);
    g_net.clear();
    // Each test starts without capabilities and sets the flags it needs before AttachLibrary or
    // Make, because both hand the model over at that moment.
    cam_.model.flags = 0;
  }
  // Fills the environment with recording hooks. The caller's adjust runs last, so it can replace
  // any of them; the filter wheel test puts a device list back this way.
  CameraPaneWindow* OpenPane(const std::function<void(CameraPaneEnvironment&)>& adjust = nullptr) {
    return OpenPaneIn(700, [&](CameraPaneEnvironment& env) {
      // No camera list and no overlay log: the pane sees no library here.
      env.enumDevices = nullptr;
      env.overlay = nullptr;
      env.liveFlipChanged = [this](int what) { notices_.push_back(what); };
      // Only records the request and reports success. The rotate option of the camera object keeps
      // its old angle, which the rotation test relies on.
      env.setLiveRotation = [this](std::int32_t angle, bool forced) {
        rotations_.push_back({angle, forced});
        return S_OK;
      };
      // The member is read at each call, so a test can change triggerMode_ while the pane is open.
      // The buttons follow once something makes the group evaluate its state again.
      env.triggerMode = [this] { return triggerMode_; };
      env.command = [this](int command) { commands_.push_back(command); };
      env.network.getPara = &NetGetPara;
      env.network.putPara = &NetPutPara;
      env.network.getHFlip = &NetGetH;
      env.network.putHFlip = &NetPutH;
      env.network.getVFlip = &NetGetV;
      env.network.putVFlip = &NetPutV;
      // The log entry holds the key, the length and the number of characters in the camera id, so
      // "cam-1" gives "read ip 49 5". The 49 bytes are copied even when gigeRead_ is a failure, so
      // the caller has to look at the result.
      env.menu.gigeReadId = [this](const std::u16string& id, const char* key, int length, void* data) {
        net_.push_back("read " + std::string(key) + " " + std::to_string(length) + " " + std::to_string(id.size()));
        std::memcpy(data, gige_.bytes.data(), 49);
        return gigeRead_;
      };
      env.menu.gigeWriteId = [this](const std::u16string&, const char* key, int length, const void* data) {
        net_.push_back("write " + std::string(key) + " " + std::to_string(length));
        // The written record replaces gige_, so the next read returns it and a test can check the
        // address through gige_.Address().
        std::memcpy(gige_.bytes.data(), data, 49);
        return S_OK;
      };
      env.menu.liveCameraId = [] { return std::u16string(u"cam-1"); };
      env.menu.enumByName = [] { return false; };
      env.menu.deviceListChanged = [this] { ++deviceListChanges_; };
      // Plays the file dialog: notes the default extension and the filter, then returns savePath_.
      // An empty optional means that the user cancelled; address_ and name_ work the same way.
      env.menu.chooseSaveFile = [this](const wxString& extension, const wxString& filter) -> std::optional<wxString> {
        chosenFilters_.push_back(extension + " " + filter);
        return savePath_;
      };
      env.menu.askAddress = [this] { return address_; };
      env.menu.askName = [this] { return name_; };
      // Plays the address dialog: editGige_, when set, changes the record as the user would, and
      // gigeOk_ tells whether it was closed with OK. Without editGige_ the record comes back
      // unchanged.
      env.menu.editGige = [this](GigeAddressRecord& r) {
        if (editGige_) editGige_(r);
        return gigeOk_;
      };
      if (adjust) adjust(env);
    });
  }
  void AttachLibrary() { pane_->AttachCamera(SessionMark(), &cam_, kKindLibrary, 0, &cam_.model); }
  // Makes a group alone in the frame, without the pane. Only the library kind gets cam_; other
  // kinds get a null camera pointer. A test whose group has to reach the pane's other groups calls
  // SetPane itself.
  template <typename Dlg, typename... Args>
  Dlg* Make(std::int32_t kind = kKindLibrary, Args... args) {
    context_.kind = kind;
    context_.camera = kind == kKindLibrary ? &cam_ : nullptr;
    context_.captureHandle = SessionMark();
    // The model is copied into the context here, so flags changed on cam_ afterwards do not reach
    // context_ until the next Make.
    context_.model = cam_.model;
    auto* d = new Dlg(context_, args...);
    EXPECT_TRUE(d->CreateInPane(frame_));
    return d;
  }
  // Acts like a user's click: changes the control first, then sends the event by hand, because
  // SetValue sends none. The handler has run by the time this returns, so its writes are already
  // in the log.
  static void Click(wxWindow* dlg, int id) {
    wxWindow* w = dlg->FindWindow(id);
    ASSERT_NE(w, nullptr);
    wxEventType type = wxEVT_BUTTON;
    if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
      // A check box is toggled, so two clicks on the same id restore it, while a radio button is
      // always switched on.
      box->SetValue(!box->GetValue());
      type = wxEVT_CHECKBOX;
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
      radio->SetValue(true);
      type = wxEVT_RADIOBUTTON;
    }
    wxCommandEvent e(type, id);
    e.SetEventObject(w);
    // The event carries 1 even when a box was just cleared, so a handler has to take the state
    // from the control.
    e.SetInt(1);
    w->GetEventHandler()->ProcessEvent(e);
  }
  // Selects an entry and sends the choice event that SetSelection leaves out. The entry is a
  // position in the list, which can differ from the value written to the camera.
  static void Choose(wxWindow* dlg, int id, int entry) {
    auto* c = dynamic_cast<wxChoice*>(dlg->FindWindow(id));
    ASSERT_NE(c, nullptr);
    c->SetSelection(entry);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(entry);
    c->GetEventHandler()->ProcessEvent(e);
  }
  // Label and Enabled use the found window without a check, so the id must exist in the dialog.
  static wxString Label(wxWindow* dlg, int id) { return dlg->FindWindow(id)->GetLabel(); }
  static bool Enabled(wxWindow* dlg, int id) { return dlg->FindWindow(id)->IsEnabled(); }

  OptionCam cam_;
  CameraPaneContext context_;
  std::vector<int> notices_;
  std::vector<std::pair<std::int32_t, bool>> rotations_;
  std::int32_t triggerMode_ = 0;
  std::vector<int> commands_;
  // Menu services.
  std::vector<std::string> net_;
  GigeAddressRecord gige_;
  HRESULT gigeRead_ = S_OK;
  bool gigeOk_ = true;
  std::function<void(GigeAddressRecord&)> editGige_;
  int deviceListChanges_ = 0;
  std::vector<wxString> chosenFilters_;
  std::optional<wxString> savePath_;
  std::optional<std::uint32_t> address_;
  std::optional<wxString> name_;
};

// ---- the pane menu ---------------------------------------------------------------------------

TEST_F(CameraGroupsTest, MenuOfACameraLibraryCameraAndItsTestPatterns) {
  OpenPane();
  EXPECT_EQ(pane_->MenuItems().size(), 3u);  // no camera: Collapse All and Expand All only
  // Option value and flags go in before the attach. A test pattern of 5 has to come back as the
  // checked Mono Vertical command.
  cam_.options[VONDRA_OPTION_TESTPATTERN] = 5;
  cam_.deviceCount = 0;
  cam_.model.flags = 1ull << 45;
  AttachLibrary();
  const auto items = pane_->MenuItems();
  int checked = 0;
  bool rename = false, gige = false, eepromGreyed = false;
  // Goes through all items and keeps the last checked command, together with whether the rename
  // and address entries exist and whether the EEPROM export is greyed.
  for (const CameraMenuItem& i : items) {
    if (i.checked) checked = i.command;
    rename |= i.command == kCmdRenameCamera;
    gige |= i.command == kCmdGigeAddress;
    if (i.command == kCmdExportCfgEeprom) eepromGreyed = !i.enabled;
  }
  EXPECT_EQ(checked, kCmdTestPatternMonoVertical);
  EXPECT_TRUE(rename);
  EXPECT_TRUE(gige);
  EXPECT_TRUE(eepromGreyed);
  // The menu as the pane hands it to the docking manager.
  wxMenu menu;
  pane_->OnBeforeShowPaneMenu(menu);
  EXPECT_NE(menu.FindItem(kCmdTestPatternChromaDiagonal), nullptr);
  EXPECT_FALSE(menu.FindItem(kCmdExportCfgEeprom)->IsEnabled());
  EXPECT_TRUE(menu.FindItem(kCmdTestPatternMonoVertical)->IsChecked());

  // Drops what attaching logged, so the comparison below sees only the two menu commands: Mono
  // Horizontal writes 7 and None writes 0.
  cam_.TakeLog();
  EXPECT_TRUE(pane_->OnPaneMenuCommand(kCmdTestPatternMonoHorizontal));
  EXPECT_TRUE(pane_->OnPaneMenuCommand(kCmdTestPatternNone));
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 40 = 7", "option 40 = 0"}));
  // A command that is not the pane's own is reported as not handled.
  EXPECT_FALSE(pane_->OnPaneMenuCommand(12345));
}

TEST_F(CameraGroupsTest, ConfigurationExportsToFileEepromAndAddress) {
  OpenPane();
  AttachLibrary();
  ui::BoxRecorder boxes;
  savePath_ = "/tmp/K\xC3\xA4mera.json";
  savePath_ = wxString::FromUTF8("/tmp/K\xC3\xA4mera.json");
  pane_->RunMenuCommand(kCmdExportCfgFile);
  // 31 reaches the camera as the text "0x0000001f", eight hex digits with leading zeros. The
  // EEPROM export below passes "*" instead of a path or an address.
  address_ = 31;
  pane_->RunMenuCommand(kCmdExportCfgAddress);
  pane_->RunMenuCommand(kCmdExportCfgEeprom);
  address_.reset();
  pane_->RunMenuCommand(kCmdExportCfgAddress);  // cancelled: nothing
  // The path keeps every character (UTF-8).
  EXPECT_EQ(cam_.exported, (std::vector<std::string>{"/tmp/K\xC3\xA4mera.json", "0x0000001f", "*"}));
  // Three successful exports and one cancelled one show no message.
  EXPECT_TRUE(boxes.texts.empty());
  // Just one request for a file name: the exports to an address and to the EEPROM do not open the
  // file dialog.
  ASSERT_EQ(chosenFilters_.size(), 1u);
  EXPECT_EQ(chosenFilters_[0], ".ini Ini Files|*.ini|JSON Files|*.json|" + lorvan_string("ids_allfiles") + "|*.*");
  // A failed export says so, to the EEPROM and to a file alike; a camera without a settings
  // store says why there is nothing to write.
  cam_.exportAnswer = E_FAIL;
  pane_->RunMenuCommand(kCmdExportCfgEeprom);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(lorvan_string("ids_dfcexportfail")), wxString::npos);
  pane_->RunMenuCommand(kCmdExportCfgFile);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_NE(boxes.texts[1].find(lorvan_string("ids_dfcexportfail")), wxString::npos);
  // The message for a plain failure carries the result code as well; E_FAIL is 0x80004005.
  EXPECT_NE(boxes.texts[1].find("0x80004005"), wxString::npos);
  // E_NOTIMPL is taken as a camera without a settings store, so the second line of the message
  // gives that reason.
  cam_.exportAnswer = E_NOTIMPL;
  pane_->RunMenuCommand(kCmdExportCfgFile);
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.texts[2], lorvan_string("ids_dfcexportfail") + "\n" + lorvan_string("ids_cfgnostore"));
  savePath_.reset();
  pane_->RunMenuCommand(kCmdExportCfgFile);  // cancelled: nothing
  EXPECT_EQ(boxes.texts.size(), 3u);
}

TEST_F(CameraGroupsTest, RenameRefusesForbiddenCharactersAndAnnouncesTheNewName) {
  OpenPane();
  AttachLibrary();
  ui::BoxRecorder boxes;
  // The names come straight from the askName hook, past the validator of the name dialog. The menu
  // command itself must therefore refuse them before put to the camera.
  for (const char* bad : {"cam<1", "cam:1", "cam*1"}) {
    name_ = bad;
    pane_->RunMenuCommand(kCmdRenameCamera);
  }
  EXPECT_TRUE(cam_.names.empty());
  name_ = "Bench camera";
  pane_->RunMenuCommand(kCmdRenameCamera);
  EXPECT_EQ(cam_.names, (std::vector<std::string>{"name=Bench camera"}));
  EXPECT_EQ(deviceListChanges_, 1);
  // When the camera refuses the name, the device list is not announced as changed and its counter
  // stays at 1. One message is counted over the whole test.
  cam_.setNameAnswer = E_ACCESSDENIED;
  pane_->RunMenuCommand(kCmdRenameCamera);
  EXPECT_EQ(deviceListChanges_, 1);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(CameraGroupsTest, NameDialogValidatorRefusesForbiddenCharacters) {
  ui::CNameDlg dlg(wxString(), kCameraNameMaxLength + 1, false, frame_);
  // The same check as the menu command's is attached to the dialog and called directly, without
  // showing it.
  dlg.validator = &IsCameraNameAllowed;
  EXPECT_FALSE(dlg.validator("a|b"));
  EXPECT_TRUE(dlg.validator("ab"));
}

TEST_F(CameraGroupsTest, NetworkAddressIsWrittenOnlyWhenChanged) {
  OpenPane();
  cam_.model.flags = 1ull << 46;
  AttachLibrary();
  ui::BoxRecorder boxes;
  gige_.SetMode(GigeAddressRecord::kModeManual);
  gige_.SetAddress(0x0A000001);
  pane_->RunMenuCommand(kCmdGigeAddress);  // OK without a change
  // The edited record equals the one that was read, so the log holds the read alone, and no
  // message about an update appears.
  EXPECT_EQ(net_, (std::vector<std::string>{"read ip 49 5"}));
  EXPECT_TRUE(boxes.texts.empty());
  // From here on the user's edit sets the last byte to 2. The record now differs from the one
  // read, so it is written and the update message follows.
  editGige_ = [](GigeAddressRecord& r) { r.SetAddress(0x0A000002); };
  pane_->RunMenuCommand(kCmdGigeAddress);
  EXPECT_EQ(net_.back(), "write ip 49");
  EXPECT_EQ(gige_.Address(), 0x0A000002u);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], lorvan_string("ids_updategige"));
  // A failed read shows the error and opens nothing.
  gigeRead_ = E_FAIL;
  net_.clear();
  pane_->RunMenuCommand(kCmdGigeAddress);
  // The single entry is the failed read itself. The message count goes from 1 to 2 for the error.
  EXPECT_EQ(net_.size(), 1u);
  EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST_F(CameraGroupsTest, AddressAndNetworkDialogsRefuseBadInputAndStayOpen) {
  ui::BoxRecorder boxes;
  CAddressDlg address(frame_);
  EXPECT_EQ(address.Edit()->GetValue(), "0x0");
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  // Hexadecimal with an upper-case prefix and plain decimal both give 31. In "0x1G" the G is no
  // hex digit, and the whole text is refused instead of being read as 1.
  for (const Case& c : {Case{"0X1F", true, 31}, Case{"31", true, 31}, Case{"0x1G", false, 0}}) {
    address.Edit()->SetValue(c.text);
    EXPECT_EQ(address.Accept(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(EepromAddressText(address.Address()), "0x0000001f");
    }
  }
  // One message for the one refused text; the two accepted ones are silent.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], lorvan_string("ids_inputv"));

  GigeAddressRecord record;
  record.SetMode(GigeAddressRecord::kModeManual);
  // The highest byte comes first: C0, A8, 01, 02 is shown as 192.168.1.2.
  record.SetAddress(0xC0A80102);
  CGigenetDlg net(frame_, record);
  auto* ip = dynamic_cast<wxTextCtrl*>(net.FindWindow(CGigenetDlg::kIdAddress));
  auto* mask = dynamic_cast<wxTextCtrl*>(net.FindWindow(CGigenetDlg::kIdMask));
  EXPECT_EQ(ip->GetValue(), "192.168.1.2");
  // The record's mask was not set, and it shows as an empty field.
  EXPECT_EQ(mask->GetValue(), "");
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(net.FindWindow(CGigenetDlg::kIdManual))->GetValue());
  // An all-zero address is refused in manual mode, with a message. The same dialog can then be
  // corrected and accepted.
  ip->SetValue("0.0.0.0");
  EXPECT_FALSE(net.Accept());
  EXPECT_EQ(boxes.texts.size(), 2u);
  ip->SetValue("192.168.1.20");
  mask->SetValue("255.255.255.0");
  EXPECT_TRUE(net.Accept());
  // Accept writes into the record given to the constructor: 20 is 0x14, so the address ends in
  // 0x14, and the three 255 bytes of the mask give 0xFFFFFF00.
  EXPECT_EQ(record.Address(), 0xC0A80114u);
  EXPECT_EQ(record.Mask(), 0xFFFFFF00u);
  EXPECT_EQ(record.Mode(), GigeAddressRecord::kModeManual);
}

TEST_F(CameraGroupsTest, TemperatureLogExportsAsCsvOnlyWithRecords) {
  // The exported times depend on the local time zone, so it is pinned to UTC. tzset makes the C
  // library take the changed variable.
  testsupport::ScopedEnv tz("TZ", "UTC");
  tzset();
  OpenPane();
  cam_.model.flags = VONDRA_FLAG_SENSOR_TEMPERATURE;
  AttachLibrary();
  savePath_ = wxString::FromUTF8((dir_.path() / "t.csv").string());
  pane_->RunMenuCommand(kCmdExportTemperature);  // empty log: no dialog
  EXPECT_TRUE(chosenFilters_.empty());
  // The reading is in tenths: 234 becomes 23.4 in the file.
  pane_->AppendTemperature(1767604023, 234);
  pane_->RunMenuCommand(kCmdExportTemperature);
  // Still one request in total, made by the second export. The first one stopped at the empty log
  // before asking for a file name.
  ASSERT_EQ(chosenFilters_.size(), 1u);
  EXPECT_EQ(chosenFilters_[0], ".csv Csv Files|*.csv|" + lorvan_string("ids_allfiles") + "|*.*");
  std::ifstream in(dir_.path() / "t.csv");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "\"20260105T09:07:03\", 23.4\n");
}

// ---- flip and rotate ---------------------------------------------------------------------------

TEST_F(CameraGroupsTest, FlipGoesWhereTheCameraKindKeepsIt) {
  CameraPaneContext c;
  struct Case {
    const char* name;
    std::int32_t kind;
    std::uint32_t family;
    bool object;
    FlipRoute horizontal, vertical;
  };
  const Case cases[] = {
      {"camera library", kKindLibrary, 0, true, FlipRoute::Library, FlipRoute::Library},
      {"network camera", kKindNetwork, 0, true, FlipRoute::NetworkParameter, FlipRoute::NetworkParameter},
      {"vreld", kKindUvc, access::kFamilyVreld, false, FlipRoute::Vreld, FlipRoute::Vreld},
      {"nxp", kKindUvc, access::kFamilyNxp, false, FlipRoute::His, FlipRoute::His},
      {"his", kKindUvc, access::kFamilyNxp | access::kFamilyHis, false, FlipRoute::His, FlipRoute::His},
      {"quib", kKindUvc, access::kFamilyQuib, false, FlipRoute::Quib, FlipRoute::Quib},
      {"generic UVC", kKindUvc, 0, false, FlipRoute::Engine, FlipRoute::Engine},
      {"video file", kKindVideoFile, 0, false, FlipRoute::None, FlipRoute::None},
      {"camera library without object", kKindLibrary, 0, false, FlipRoute::None, FlipRoute::None},
  };
  // An int's address serves as the camera pointer. The route depends on whether there is an
  // object, as the last table row shows: the library kind without one has no route.
  int object = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The context is shared by all rows, so kind, family and camera are each set anew, or one row
    // would leave its values to the next.
    c.kind = k.kind;
    c.familyFlags = k.family;
    c.camera = k.object ? &object : nullptr;
    EXPECT_EQ(FlipRouteOf(c, false), k.horizontal);
    EXPECT_EQ(FlipRouteOf(c, true), k.vertical);
  }
  // A network camera without the horizontal-flip parameter flips through its own function.
  c.kind = kKindNetwork;
  c.camera = &object;
  // Only the horizontal parameter is marked missing, so the two directions of one camera take
  // different routes.
  c.netInfo.parameters[TARNELM_PARA_HFLIP].unsupported = 1;
  EXPECT_EQ(FlipRouteOf(c, false), FlipRoute::NetworkFunction);
  EXPECT_EQ(FlipRouteOf(c, true), FlipRoute::NetworkParameter);
  // The engine's own flip tells the live window nothing.
  c.kind = kKindUvc;
  c.familyFlags = 0;
  c.captureHandle = nullptr;
  EXPECT_FALSE(WriteFlip(c, NetworkCameraCalls{}, true, true));
}

TEST_F(CameraGroupsTest, FlipBoxesOfCameraLibraryAndNetworkCameras) {
  OpenPane();
  // Set before the attach, so the vertical box (1398) has to start checked and the horizontal one
  // (1396) clear.
  cam_.vflip = 1;
  AttachLibrary();
  auto* flip = dynamic_cast<CCameraFlipDlg*>(pane_->Dialog(DialogClass::Flip));
  ASSERT_NE(flip, nullptr);
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1398))->GetValue());
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1396))->GetValue());
  cam_.TakeLog();
  Click(flip, 1396);
  Click(flip, 1398);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"hflip 1", "vflip 0"}));
  // Each click also tells the live window which flip changed, 1 for horizontal and 2 for vertical.
  // A settings reload sends 0 instead.
  EXPECT_EQ(notices_, (std::vector<int>{1, 2}));
  pane_->BroadcastSettingsReloaded(0);
  EXPECT_EQ(notices_.back(), 0);

  // A network camera: parameter 37 unless the record marks it missing.
  TarnelmDeviceInfo info{};
  info.parameters[TARNELM_PARA_HFLIP].unsupported = 1;
  int handle = 0;
  notices_.clear();
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr, &info);
  // Looked up again, because attaching another camera may have replaced the group.
  flip = dynamic_cast<CCameraFlipDlg*>(pane_->Dialog(DialogClass::Flip));
  ASSERT_NE(flip, nullptr);
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1396))->GetValue());  // get_HFlip
  Click(flip, 1396);
  Click(flip, 1398);
  // The horizontal box was checked by the getter's fixed 1, so its click writes 0 through the
  // function. The vertical box was clear and its click writes 1 to parameter 36.
  EXPECT_EQ(g_net, (std::vector<std::string>{"put_HFlip 0", "put_Para 36 1"}));
  // The camera's own flip notices move the boxes.
  pane_->OnCameraParamChanged(TARNELM_PARA_VFLIP, 0);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1398))->GetValue());
  // The camera's notice moved the box without another notice to the live window; the two entries
  // are from the clicks.
  EXPECT_EQ(notices_, (std::vector<int>{1, 2}));
}

TEST_F(CameraGroupsTest, RotationButtonsFollowAngleActivityAndTriggerMode) {
  OpenPane();
  cam_.options[VONDRA_OPTION_ROTATE] = 90;
  AttachLibrary();
  auto* rotate = dynamic_cast<CCameraRotateDlg*>(pane_->Dialog(DialogClass::Rotate));
  ASSERT_NE(rotate, nullptr);
  // Two characters for each button in the order 0, 90, 180, 270: x or - for checked, e or d for
  // enabled. "-exe-e-e" means that 90 is chosen and all four are usable.
  const auto state = [&] {
    std::string s;
    for (std::size_t i = 0; i < 4; ++i)
      s += std::string(rotate->Button(i)->GetValue() ? "x" : "-") + (rotate->Button(i)->IsEnabled() ? "e" : "d");
    return s;
  };
  EXPECT_EQ(rotate->Button(1)->GetLabel(), "90" + lorvan_string("ids_anglesym1"));
  EXPECT_EQ(state(), "-exe-e-e");
  pane_->BroadcastStateMask(true, kStateRecording);
  // At 90 degrees the picture already lies sideways, so 90 and 270 keep its width and height,
  // while 0 and 180 would swap them.
  EXPECT_EQ(state(), "-dxe-d-e");  // only the size-keeping turns
  // Changing the member alone does nothing. The broadcast on the next line makes the group ask for
  // the trigger mode, and then all four buttons are disabled although recording has ended.
  triggerMode_ = 1;
  pane_->BroadcastStateMask(false, kStateRecording);
  EXPECT_EQ(state(), "-dxd-d-d");  // none in trigger mode
  triggerMode_ = 0;
  pane_->BroadcastStateMask(false, kStateTriggerLeft);
  EXPECT_EQ(state(), "-exe-e-e");
  // Choosing applies through the live window, unless the camera holds the angle already.
  Click(rotate, 1206);
  Click(rotate, 1207);
  // Two clicks but one request: the camera's option still holds 90, so the click that asks for 90
  // is dropped. The false says that the change is not forced.
  EXPECT_EQ(rotations_, (std::vector<std::pair<std::int32_t, bool>>{{180, false}}));
  pane_->BroadcastSettingsReloaded(0);
  // After a settings reload the camera's own 90 is applied with force, although it did not change.
  EXPECT_EQ(rotations_.back(), (std::pair<std::int32_t, bool>{90, true}));
  // Another value checks nothing.
  cam_.options[VONDRA_OPTION_ROTATE] = 45;
  rotate->RefreshFromCamera();
  EXPECT_EQ(state(), "-e-e-e-e");
}

// Every activity bit alone, at a sideways and an upright angle: only the two turns that
// keep the picture's size stay usable while it is set, and all four once it clears. The
// other re-evaluating bits (size changed, trigger left) restrict nothing; bits outside them
// leave the buttons as they are, even when the trigger mode would disable them.
TEST_F(CameraGroupsTest, RotationUnderEachActivityBitKeepsOnlyTheSizeKeepingTurns) {
  OpenPane();
  AttachLibrary();
  auto* rotate = dynamic_cast<CCameraRotateDlg*>(pane_->Dialog(DialogClass::Rotate));
  ASSERT_NE(rotate, nullptr);
  const auto enabled = [&] {
    std::string s;
    for (std::size_t i = 0; i < 4; ++i) s += rotate->Button(i)->IsEnabled() ? "e" : "d";
    return s;
  };
  struct Bit {
    std::uint32_t bit;
    const char* name;
  };
  const Bit activity[] = {{kStateRecording, "recording"},   {kStateStillCapture, "still capture"},
                          {kStateBroadcasting, "broadcast"}, {kStateLiveStack, "live stacking"},
                          {kStateLiveStitch, "live stitching"}, {kStateLiveFocusStack, "live focus stacking"}};
  std::uint32_t all = 0;
  for (const Bit& b : activity) all |= b.bit;
  // The table must cover the dialog's activity mask exactly. A bit added to the mask but not to
  // the table, or the other way round, fails here and not unnoticed.
  ASSERT_EQ(all, CCameraRotateDlg::kActivityBits);
  for (const std::int32_t angle : {90, 270, 0, 180}) {
    cam_.options[VONDRA_OPTION_ROTATE] = angle;
    rotate->RefreshFromCamera();
    // The remainder is 90 for 90 and 270, where the second and fourth buttons stay usable. For 0
    // and 180 it is 0, and the first and third do.
    const std::string sizeKeeping = angle % 180 ? "dede" : "eded";  // 0, 90, 180, 270
    for (const Bit& b : activity) {
      SCOPED_TRACE(std::string(b.name) + " at " + std::to_string(angle));
      pane_->BroadcastStateMask(true, b.bit);
      EXPECT_EQ(enabled(), sizeKeeping);
      pane_->BroadcastStateMask(false, b.bit);
      EXPECT_EQ(enabled(), "eeee");
    }
  }
  // At 90 degrees a restriction would show as "dede", so "eeee" proves that these two bits impose
  // none.
  cam_.options[VONDRA_OPTION_ROTATE] = 90;
  for (const std::uint32_t bit : {kStateSizeChanged, kStateTriggerLeft}) {
    pane_->BroadcastStateMask(true, bit);
    EXPECT_EQ(enabled(), "eeee") << bit;
    pane_->BroadcastStateMask(false, bit);
  }
  // Outside the re-evaluating bits: the trigger mode is not even looked at.
  triggerMode_ = 1;
  for (const std::uint32_t bit : {kStateTimeLapse, kStatePropertyPage1Closed, kStateCameraClosed, kStatePropertyPage2Closed}) {
    pane_->BroadcastStateMask(true, bit);
    EXPECT_EQ(enabled(), "eeee") << bit;
    pane_->BroadcastStateMask(false, bit);
  }
  // The counterpart: a re-evaluating bit does look, and all four go off. This shows that the
  // trigger mode was really set during the loop above.
  pane_->BroadcastStateMask(false, kStateSizeChanged);
  EXPECT_EQ(enabled(), "dddd");
  triggerMode_ = 0;
}

// ---- sensor options ----------------------------------------------------------------------------

TEST_F(CameraGroupsTest, DynamicDefectHalves) {
  // Two values in one option, each in hundredths: the upper half 0x32 is 50 and shows 0.50, the
  // lower half 0x14 is 20 and shows 0.20.
  cam_.options[kOptionDynamicDefect] = 0x00320014;
  auto* d = Make<CCameraDynamicDefectDlg>();
  EXPECT_EQ(Label(d, 1141), "0.50");
  EXPECT_EQ(Label(d, 1177), "0.20");
  // The lower slider replaces only its own half: 35 is 0x23, and the upper 0x32 has to survive the
  // write.
  MoveSlider(d, 1646, 35);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 86 = " + std::to_string(0x00320023)}));
  EXPECT_EQ(Label(d, 1177), "0.35");
  Click(d, 1101);
  // This button sets both halves to 0x5A, which is 90 and shows as 0.90. The other button, 1092,
  // sets both to zero.
  EXPECT_EQ(cam_.options[86], 0x005A005A);
  EXPECT_EQ(Label(d, 1141), "0.90");
  Click(d, 1092);
  EXPECT_EQ(cam_.options[86], 0);
  EXPECT_EQ(Label(d, 1177), "0.00");
  // Without a camera-library camera everything is disabled.
  auto* none = Make<CCameraDynamicDefectDlg>(kKindUvc);
  for (int id : {1409, 1646, 1092, 1101}) EXPECT_FALSE(Enabled(none, id)) << id;
}

TEST_F(CameraGroupsTest, HdrDefaultsWriteMinusOneAndShowWhatTheCameraReports) {
  // The upper half is shown in hundredths, 250 as 2.50, and the lower half as it is, 1000. The
  // threshold is an option of its own.
  cam_.options[kOptionHdrKb] = (250 << 16) | 1000;
  cam_.options[kOptionHdrThreshold] = 2000;
  auto* d = Make<CCameraHdrDlg>();
  EXPECT_EQ(Label(d, 1141), "2.50");
  EXPECT_EQ(Label(d, 1177), "1000");
  EXPECT_EQ(Label(d, 1182), "2000");
  MoveSlider(d, 1409, 300);
  // Each slider has to keep the other half: first the upper one changes beside 1000, then the
  // lower one beside 300.
  EXPECT_EQ(cam_.options[kOptionHdrKb], (300 << 16) | 1000);
  MoveSlider(d, 1646, 7);
  EXPECT_EQ(cam_.options[kOptionHdrKb], (300 << 16) | 7);
  cam_.TakeLog();
  Click(d, 1092);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 87 = -1", "option 88 = -1"}));
  // The fake keeps what it was given: the dialog shows the camera's answer, not its own idea.
  EXPECT_EQ(Label(d, 1182), "-1");
}

TEST_F(CameraGroupsTest, CdsVoltageBiasAndTheirDefaults) {
  cam_.options[kOptionCds] = 40;
  // The camera object answers this name with its default, so the button below has to write 25 and
  // not a constant of the dialog.
  cam_.values["defCDS"] = 25;
  auto* cds = Make<CCameraCdsDlg>();
  EXPECT_EQ(Label(cds, 1552), "40");
  EXPECT_EQ(Label(cds, 1141), "0 (" + lorvan_string("ids_dis") + ")");
  MoveSlider(cds, 1409, 60);
  EXPECT_EQ(cam_.options[kOptionCds], 60);
  Click(cds, 1101);
  EXPECT_EQ(cam_.options[kOptionCds], 25);
  EXPECT_EQ(Label(cds, 1552), "25");
  // This button writes 0, the value that the label at 1141 marks with the text for off.
  Click(cds, 1092);
  EXPECT_EQ(cam_.options[kOptionCds], 0);

  // The range option packs the maximum into the upper half and the minimum into the lower one,
  // here 1000 to 3000.
  cam_.options[kOptionVoltageBiasRange] = (3000 << 16) | 1000;
  cam_.options[kOptionVoltageBias] = 1500;
  cam_.values["voltagebiasdef"] = 2000;
  auto* vb = Make<CCameraVoltageBiasDlg>();
  EXPECT_EQ(Label(vb, 1177), "1000");
  EXPECT_EQ(Label(vb, 1141), "3000");
  EXPECT_EQ(Label(vb, 1182), "1500");
  EXPECT_EQ(dynamic_cast<wxSlider*>(vb->FindWindow(1409))->GetMax(), 3000);
  Click(vb, 1092);
  EXPECT_EQ(cam_.options[kOptionVoltageBias], 2000);
  // Without a readable range the slider has no limits to work with, so it and the default button
  // are both disabled, even though the value itself can still be read.
  cam_.failReads.insert(kOptionVoltageBiasRange);
  vb->RefreshFromCamera();
  EXPECT_FALSE(Enabled(vb, 1409));
  EXPECT_FALSE(Enabled(vb, 1092));
}

TEST_F(CameraGroupsTest, ShutterGroupWithAntiShutterOnlyAndTheDarkFieldNotice) {
  // Only the anti-shutter option exists at first, so the mechanical shutter list (1156) is
  // disabled and the mode list is left with a single entry.
  cam_.options[kOptionAntiShutter] = 1;
  auto* d = Make<CCameraShutterDlg>();
  EXPECT_TRUE(Enabled(d, 1059));
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(d->FindWindow(1059))->GetValue());
  EXPECT_FALSE(Enabled(d, 1156));
  auto* mode = dynamic_cast<wxChoice*>(d->FindWindow(1152));
  ASSERT_EQ(mode->GetCount(), 1u);
  EXPECT_EQ(mode->GetString(0), lorvan_string("ids_rosh"));
  // The list of a camera-library camera stays usable; choosing its one entry writes nothing.
  EXPECT_TRUE(mode->IsEnabled());
  Choose(d, 1152, 0);
  // The option map still has no shutter mode: not even a zero was written.
  EXPECT_EQ(cam_.options.count(kOptionShutterMode), 0u);

  // With both further options present, a second group is made from the same camera object. The
  // first one keeps the state it was created with.
  cam_.options[kOptionMechanicalShutter] = 0;
  cam_.options[kOptionShutterMode] = 1;
  cam_.values["defAntiShutter"] = 0;
  auto* full = Make<CCameraShutterDlg>();
  auto* mech = dynamic_cast<wxChoice*>(full->FindWindow(1156));
  EXPECT_EQ(dynamic_cast<wxChoice*>(full->FindWindow(1152))->GetSelection(), 1);
  cam_.options[kOptionMechanicalShutter] = 1;  // the dark-field capture closed it
  ASSERT_TRUE(PostCameraMessage(full, kMsgShutterState));
  EXPECT_EQ(mech->GetSelection(), 0);  // queued, not yet handled
  // Pumps until the posted message has been handled, at most 100 times, so a lost message fails
  // the next check instead of hanging the test.
  for (int i = 0; i < 100 && mech->GetSelection() != 1; ++i) Pump();
  EXPECT_EQ(mech->GetSelection(), 1);
  EXPECT_EQ(mech->GetString(1), lorvan_string("ids_close"));
  Choose(full, 1152, 0);
  EXPECT_EQ(cam_.options[kOptionShutterMode], 0);
  cam_.TakeLog();
  Click(full, 1352);
  // Defaults writes both options in this order, and the shutter list goes back to its first entry.
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 75 = 0", "option 118 = 0"}));
  EXPECT_EQ(mech->GetSelection(), 0);
}

TEST_F(CameraGroupsTest, LaneListFromTheCameraAndEmptyWhenTheCountFails) {
  // The keys select what is read: 0xFF000000 the number of choices, 0xFE000000 plus an index the
  // choice itself, and 0 the current index. Three choices 1, 2 and 4 with index 2 therefore select
  // "4".
  cam_.lanes = {{0xFF000000u, 3}, {0xFE000000u, 1}, {0xFE000001u, 2}, {0xFE000002u, 4}, {0u, 2}};
  auto* d = Make<CCameraLaneDlg>();
  auto* list = dynamic_cast<wxChoice*>(d->FindWindow(1143));
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(list->GetString(2), "4");
  EXPECT_EQ(list->GetSelection(), 2);
  EXPECT_TRUE(list->IsEnabled());
  Choose(d, 1143, 0);
  // The option takes the index in the list, not the lane number: the first entry is labelled 1 but
  // writes 0.
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 126 = 0"}));
  cam_.lanes = {{0u, 0}};  // the count cannot be read
  d->RefreshFromCamera();
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_FALSE(list->IsEnabled());
}

// ---- pseudo colour -----------------------------------------------------------------------------

TEST_F(CameraGroupsTest, PseudoColourPalettesKeysAndEntries) {
  EXPECT_EQ(PseudoPaletteKey("Jet"), "ids_psjet");
  EXPECT_EQ(PseudoPaletteKey("Twshifted"), "ids_pstwshifted");
  // The name table starts with option value 1, so index 6 is value 7 and index 25 is value 26.
  EXPECT_EQ(kPseudoPaletteNames[6], "Jet");
  EXPECT_EQ(kPseudoPaletteNames[25], "Blue");
  // The list starts with off (0) and custom (-1), and palette values 1 to 26 follow at value + 1.
  // Values outside that, such as 27 or -2, have no entry and give -1.
  const std::pair<std::int32_t, int> entries[] = {{-1, 1}, {0, 0}, {1, 2}, {7, 8}, {26, 27}, {27, -1}, {40, -1}, {-2, -1}};
  for (auto [value, entry] : entries) EXPECT_EQ(PseudoEntryOfValue(value), entry) << value;
  EXPECT_EQ(PseudoValueOfEntry(8), 7);
  EXPECT_EQ(PseudoValueOfEntry(1), -1);
  EXPECT_EQ(PseudoValueOfEntry(0), 0);
  // Red is in the lowest byte: 64, 128 and 255 are 0x40, 0x80 and 0xFF from the top down.
  EXPECT_EQ(ColourValue(255, 128, 64), 0x004080FF);
}

TEST(PseudoColourPreview, PaletteRampsShowThePalettesColours) {
  using Rgb = std::array<int, 3>;
  struct Case {
    std::int32_t value;
    std::size_t n, entry;
    Rgb colour;
  };
  // Entries where the ramp meets a control point: the point's colour, truncated to a byte.
  const Case cases[] = {
      {7, 256, 0, {0, 0, 127}},      {7, 256, 255, {127, 0, 0}},    // Jet: dark blue to dark red
      {4, 64, 0, {255, 0, 0}},       {4, 64, 32, {255, 129, 0}},   {4, 64, 63, {255, 255, 0}},  // Autumn
      {24, 3, 0, {0, 0, 0}},         {24, 3, 1, {127, 0, 0}},      {24, 3, 2, {255, 0, 0}},     // Red
      {25, 2, 1, {0, 255, 0}},       {26, 2, 1, {0, 0, 255}},      {14, 64, 63, {255, 255, 255}},
      {1, 256, 255, {255, 255, 255}}, {14, 64, 0, {0, 0, 0}},  // Spot (the program's own) ends white
      {5, 11, 0, {0, 0, 255}},       {5, 11, 10, {0, 255, 127}},    // Winter: 11 points
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> ramp = PseudoPaletteRamp(c.value, c.n);
    // Three bytes for each entry, red first, so entry e starts at e * 3. The size is asserted
    // because the indexing below relies on it.
    ASSERT_EQ(ramp.size(), c.n * 3) << c.value;
    const Rgb got = {ramp[c.entry * 3], ramp[c.entry * 3 + 1], ramp[c.entry * 3 + 2]};
    EXPECT_EQ(got, c.colour) << "palette " << c.value << " entry " << c.entry;
  }
  // Between two points the ramp runs linearly: Red over 5 entries climbs by a quarter each.
  const std::vector<std::uint8_t> red = PseudoPaletteRamp(24, 5);
  // In whole numbers 255 * i / 4 gives 0, 63, 127, 191 and 255; the fractions are cut off, not
  // rounded.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(red[i * 3], static_cast<std::uint8_t>(255 * i / 4)) << i;
  // Off, custom and unknown values have no palette ramp.
  for (std::int32_t v : {0, -1, 27, 40}) EXPECT_TRUE(PseudoPaletteRamp(v, 16).empty()) << v;
  // A ramp without entries is empty for a valid palette too.
  EXPECT_TRUE(PseudoPaletteRamp(7, 0).empty());
}

// The custom ramp of the preview runs through HSL: red to blue passes yellow, green and cyan
// (the hue is not wrapped the short way); two greys stay grey with the lightness linear.
TEST(PseudoColourPreview, CustomRampRunsThroughHsl) {
  using Rgb = std::array<int, 3>;
  const auto at = [](const std::vector<std::uint8_t>& r, std::size_t i) {
    return Rgb{r[i * 3], r[i * 3 + 1], r[i * 3 + 2]};
  };
  // Red is hue 360 and blue 240: the ramp runs down through magenta, not through green.
  const std::vector<std::uint8_t> rb = PseudoStripRamp(-1, *wxRED, *wxBLUE, 3);
  ASSERT_TRUE(rb.empty()) << "a strip narrower than 4 pixels shows nothing";
  // Five pixels make four steps of 30 from hue 360 to 240: 360, 330, 300, 270, 240. The middle one
  // is therefore 300.
  const std::vector<std::uint8_t> ramp = PseudoStripRamp(-1, wxColour(255, 0, 0), wxColour(0, 0, 255), 5);
  ASSERT_EQ(ramp.size(), 15u);
  EXPECT_EQ(at(ramp, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(ramp, 2), (Rgb{255, 0, 255})) << "hue 300: magenta";
  EXPECT_EQ(at(ramp, 4), (Rgb{0, 0, 255}));
  // From yellow (hue 60) to blue (240): green and cyan on the way.
  const std::vector<std::uint8_t> yb = PseudoStripRamp(-1, wxColour(255, 255, 0), wxColour(0, 0, 255), 4);
  EXPECT_EQ(at(yb, 0), (Rgb{255, 255, 0}));
  EXPECT_EQ(at(yb, 1), (Rgb{0, 255, 0}));
  EXPECT_EQ(at(yb, 2), (Rgb{0, 255, 255}));
  EXPECT_EQ(at(yb, 3), (Rgb{0, 0, 255}));
  // Greys: saturation 0 throughout, lightness from 0.2 to 0.8 in three steps (truncated).
  const std::vector<std::uint8_t> grey = PseudoStripRamp(-1, wxColour(51, 51, 51), wxColour(204, 204, 204), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const Rgb c = at(grey, i);
    EXPECT_EQ(c[0], c[1]) << i;
    EXPECT_EQ(c[1], c[2]) << i;
  }
  // 51 of 255 is a lightness of 0.2 and 204 is 0.8, so the steps are 0.2, 0.4, 0.6 and 0.8, and
  // 0.4 gives 102. Pixel 2 is checked only for being grey.
  EXPECT_EQ(at(grey, 0)[0], 51);
  EXPECT_EQ(at(grey, 1)[0], 102);
  EXPECT_EQ(at(grey, 3)[0], 204);
  // A palette value gives the palette's ramp; off and unknown values nothing.
  EXPECT_EQ(PseudoStripRamp(7, *wxRED, *wxBLUE, 16), PseudoPaletteRamp(7, 16));
  EXPECT_TRUE(PseudoStripRamp(0, *wxRED, *wxBLUE, 16).empty());
  EXPECT_TRUE(PseudoStripRamp(40, *wxRED, *wxBLUE, 16).empty());
}

TEST_F(CameraGroupsTest, PseudoColourCustomRampPalettesAndUnknownValues) {
  cam_.options[kOptionPseudoMode] = -1;
  cam_.options[kOptionPseudoEnd] = ColourValue(0, 0, 255);
  cam_.options[kOptionPseudoStart] = ColourValue(0, 255, 0);
  auto* d = Make<CCameraPseudoDlg>();
  auto* list = dynamic_cast<wxChoice*>(d->FindWindow(1143));
  // Off, custom and the 26 palettes make 28 entries.
  ASSERT_EQ(list->GetCount(), 28u);
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(list->GetString(8), lorvan_string("ids_psjet"));
  EXPECT_TRUE(d->StartButton()->IsEnabled());
  EXPECT_TRUE(d->EndButton()->IsEnabled());
  EXPECT_EQ(d->Strip()->Palette(), -1);
  EXPECT_EQ(d->Strip()->Left(), wxColour(0, 0, 255));   // the 1349 colour on the left
  EXPECT_EQ(d->Strip()->Right(), wxColour(0, 255, 0));  // the 1397 colour on the right
  EXPECT_EQ(d->EndButton()->GetAutomaticColor(), wxColour(255, 0, 0));
  EXPECT_EQ(d->StartButton()->GetAutomaticColor(), wxColour(255, 128, 64));
  // Jet is entry 8, option value 7.
  cam_.TakeLog();
  Choose(d, 1143, 8);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 101 = 7"}));
  EXPECT_FALSE(d->StartButton()->IsEnabled());
  // A colour while a palette is selected changes nothing.
  d->EndButton()->SetColor(*wxWHITE);
  d->OnColourChosen(CCameraPseudoDlg::kIdEnd);
  EXPECT_TRUE(cam_.TakeLog().empty());
  // Back to custom: both colours before the mode.
  Choose(d, 1143, 1);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 99 = " + std::to_string(ColourValue(255, 255, 255)),
                                                       "option 100 = " + std::to_string(ColourValue(0, 255, 0)),
                                                       "option 101 = -1"}));
  d->StartButton()->SetColor(wxColour(1, 2, 3));
  d->OnColourChosen(CCameraPseudoDlg::kIdStart);
  // While custom is active, one changed colour writes its own option only; neither the other
  // colour nor the mode is sent again.
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 100 = " + std::to_string(ColourValue(1, 2, 3))}));
  EXPECT_EQ(d->Strip()->Right(), wxColour(1, 2, 3));
  // An unknown value: no selection, disabled buttons, an empty strip.
  cam_.options[kOptionPseudoMode] = 40;
  d->OnSettingsReloaded(0);
  EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(d->StartButton()->IsEnabled());
  // The strip does keep the unknown value, for which the ramp is empty, so nothing is drawn.
  EXPECT_EQ(d->Strip()->Palette(), 40);
  // Failed colour reads fall back to the automatic colours.
  cam_.failReads = {kOptionPseudoEnd, kOptionPseudoStart};
  d->OnSettingsReloaded(0);
  EXPECT_EQ(d->EndButton()->GetColor(), wxColour(255, 0, 0));
  EXPECT_EQ(d->StartButton()->GetColor(), wxColour(255, 128, 64));
}

// ---- miscellaneous -----------------------------------------------------------------------------

TEST_F(CameraGroupsTest, MiscellaneousMicroscopeListsAndDefaults) {
  cam_.options = {{kOptionToneMapping, 5}, {kOptionDebayer, 2}, {kOptionTailLight, 0}, {kOptionLowNoise, 1},
                  {kOptionLowPower, 1}};
  cam_.model.flags = VONDRA_FLAG_LOW_NOISE;
  cam_.values = {{"deflownoise", 0}, {"deflowpower", 0}};
  // The second argument chooses the form: false is the microscope group and true the astronomy
  // one.
  auto* d = Make<CCameraMiscLibraryDlg>(kKindLibrary, false);
  auto* tone = dynamic_cast<wxChoice*>(d->FindWindow(1143));
  auto* debayer = dynamic_cast<wxChoice*>(d->FindWindow(1147));
  auto* tail = dynamic_cast<wxChoice*>(d->FindWindow(1152));
  EXPECT_EQ(tone->GetSelection(), 0);  // 5 shows the logarithmic entry
  EXPECT_EQ(tone->GetString(0), lorvan_string("ids_log"));
  ASSERT_EQ(debayer->GetCount(), 4u);
  EXPECT_EQ(debayer->GetSelection(), 0);  // 2 is not in the list
  EXPECT_EQ(tail->GetSelection(), 0);
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(d->FindWindow(1354))->GetValue());
  EXPECT_TRUE(Label(d, 1354).EndsWith(" (" + lorvan_string("ids_lntip") + ")"));
  EXPECT_TRUE(cam_.TakeLog().empty());  // showing writes nothing
  Choose(d, 1147, 1);
  Choose(d, 1143, 1);
  // The values written are not always the list positions: the second entry of the debayer list
  // writes 4, while the second tone entry writes 1.
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 18 = 4", "option 10 = 1"}));
  // Negative is switched on first, so that Defaults has something to clear. The writes below are
  // compared in order, negative before the options.
  cam_.negative = 1;
  Click(d, 1352);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"negative 0", "option 18 = 0", "option 10 = 2", "option 56 = 0",
                                                       "option 102 = 0", "option 106 = 1"}));
  // Defaults wrote tone value 2, which belongs to the first entry. The tail light list moves to
  // its second entry.
  EXPECT_EQ(tone->GetSelection(), 0);
  EXPECT_EQ(tail->GetSelection(), 1);
}

TEST_F(CameraGroupsTest, LowNoiseAsksTheFrameRateGroupToReadItsLimitsAgain) {
  std::vector<unsigned> received;
  // The recording dialog takes the place of the frame-rate group, so that whatever the other
  // groups post to it can be seen.
  OpenPane([&received](CameraPaneEnvironment& env) {
    env.dialogs.Register(DialogClass::Framerate,
                         [&received](const CameraPaneContext& c) { return new MessageLogDlg(c, received); });
  });
  cam_.options = {{kOptionLowNoise, 0}};
  cam_.model.flags = VONDRA_FLAG_LOW_NOISE | VONDRA_FLAG_PRECISE_FRAMERATE;
  AttachLibrary();
  ASSERT_NE(pane_->Dialog(DialogClass::Framerate), nullptr);
  // Made beside the pane's own groups, then linked with SetPane, because the notice goes to
  // another group by way of the pane.
  auto* d = new CCameraMiscLibraryDlg(pane_->Context(), false);
  d->SetPane(pane_);
  ASSERT_TRUE(d->CreateInPane(frame_));
  d->RefreshFromCamera();
  Click(d, 1354);
  EXPECT_EQ(cam_.options[kOptionLowNoise], 1);
  EXPECT_TRUE(received.empty());  // posted, not sent
  for (int i = 0; i < 100 && received.empty(); ++i) Pump();
  EXPECT_EQ(received, (std::vector<unsigned>{kMsgFrameRateFormat}));

  // Without the precise frame rate nothing is posted.
  received.clear();
  // The frame-rate group stays in the pane, so silence now comes from the missing flag and not
  // from a missing receiver.
  cam_.model.flags = VONDRA_FLAG_LOW_NOISE;
  auto* plain = Make<CCameraMiscLibraryDlg>(kKindLibrary, false);
  plain->SetPane(pane_);
  Click(plain, 1354);
  Pump();
  EXPECT_TRUE(received.empty());
}

// Entering and leaving trigger mode changes the frame-rate limits: the trigger group asks
// the precise frame-rate group (with bandwidth) or the frame-rate group to read them again;
// a camera without the precise frame rate is left alone.
TEST_F(CameraGroupsTest, TriggerModeAsksTheFrameRateGroupToReadItsLimitsAgain) {
  std::vector<unsigned> framerate, precise;
  OpenPane([&](CameraPaneEnvironment& env) {
    env.dialogs.Register(DialogClass::Framerate,
                         [&framerate](const CameraPaneContext& c) { return new MessageLogDlg(c, framerate); });
    env.dialogs.Register(DialogClass::Precise,
                         [&precise](const CameraPaneContext& c) { return new MessageLogDlg(c, precise); });
  });
  struct Case {
    std::uint64_t flags;
    bool bandwidth;
    std::size_t toFramerate, toPrecise;
  } cases[] = {{VONDRA_FLAG_TRIGGER_SOFTWARE | VONDRA_FLAG_PRECISE_FRAMERATE, false, 2, 0},
               {VONDRA_FLAG_TRIGGER_SOFTWARE | VONDRA_FLAG_PRECISE_FRAMERATE, true, 0, 2},
               {VONDRA_FLAG_TRIGGER_SOFTWARE, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " bandwidth " << c.bandwidth);
    framerate.clear();
    precise.clear();
    cam_.model.flags = c.flags;
    // Emptied for each case, or the bandwidth option of the second one would remain for the third.
    cam_.options.clear();
    if (c.bandwidth) cam_.options[VONDRA_OPTION_BANDWIDTH] = 100;
    AttachLibrary();
    auto* d = new CCameraTriggerDlg(pane_->Context(), true, true);
    d->SetPane(pane_);
    ASSERT_TRUE(d->CreateInPane(frame_));
    d->RefreshFromCamera();
    Click(d, CCameraTriggerDlg::kIdTriggerMode);
    ASSERT_TRUE(d->State().Triggered());
    Click(d, CCameraTriggerDlg::kIdVideoMode);
    ASSERT_FALSE(d->State().Triggered());
    // Both mode changes are done, and still nothing has arrived, so the messages wait in the queue
    // until the test pumps.
    EXPECT_TRUE(framerate.empty() && precise.empty());  // posted, not sent
    for (int i = 0; i < 100 && framerate.size() + precise.size() < c.toFramerate + c.toPrecise; ++i) Pump();
    // Once more after the loop: in the last case the loop ends at once as it expects nothing, and
    // a stray message has to get its chance to arrive.
    Pump();
    EXPECT_EQ(framerate, std::vector<unsigned>(c.toFramerate, kMsgFrameRateFormat));
    EXPECT_EQ(precise, std::vector<unsigned>(c.toPrecise, kMsgFrameRateFormat));
    d->Destroy();
    // Detaching makes the next case start from a fresh attach with its own flags, and the pump
    // lets leftover events run before the logs are cleared.
    pane_->AttachCamera(nullptr, nullptr, 0, 0, nullptr);
    Pump();
  }
}

TEST_F(CameraGroupsTest, FanStoppedShowsTheCoolerOffWhenTheCameraReportsIt) {
  OpenPane();
  cam_.cooler = true;
  cam_.tec = 1;
  cam_.fan = 2;
  cam_.model.flags = VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_TEC_ONOFF | VONDRA_FLAG_FAN;
  AttachLibrary();
  CCameraBaseDlg* cool = pane_->Dialog(DialogClass::Cool);
  ASSERT_NE(cool, nullptr);
  const auto radio = [cool](int id) { return dynamic_cast<wxRadioButton*>(cool->FindWindow(id))->GetValue(); };
  EXPECT_TRUE(radio(1215));
  EXPECT_TRUE(Enabled(cool, 1039));
  struct Step {
    bool fanStopsTec;
    int position;
    bool on;  // what the radios show afterwards
  };
  // A camera that keeps its cooler running with the fan stopped, then one that stops it.
  for (const Step s : {Step{false, 0, true}, Step{false, 3, true}, Step{true, 1, true}, Step{true, 0, false}}) {
    cam_.fanStopsTec = s.fanStopsTec;
    MoveSlider(cool, 1409, s.position);
    // The radios follow the camera's report and not the slider: position 0 leaves the cooler on in
    // the first step and switches it off in the last.
    EXPECT_EQ(cam_.fan, s.position);
    EXPECT_EQ(radio(1215), s.on) << s.position;
    EXPECT_EQ(radio(1140), !s.on) << s.position;
    EXPECT_EQ(Enabled(cool, 1039), s.on) << s.position;
  }
}

TEST_F(CameraGroupsTest, MiscellaneousMonoAstronomyAndNetworkCameras) {
  cam_.model.flags = VONDRA_FLAG_MONO;
  // The option is present but its flag is not, and the check box stays disabled: the flag decides.
  cam_.options = {{kOptionHighFullwell, 1}};
  auto* mono = Make<CCameraMiscLibraryDlg>(kKindLibrary, true);
  auto* debayer = dynamic_cast<wxChoice*>(mono->FindWindow(1147));
  ASSERT_EQ(debayer->GetCount(), 1u);
  EXPECT_EQ(debayer->GetString(0), lorvan_string("ids_na"));
  EXPECT_FALSE(debayer->IsEnabled());
  EXPECT_FALSE(Enabled(mono, 1355));  // no full-well flag
  Click(mono, 1352);
  // Defaults must not touch the debayer option on a mono camera, where the list offers nothing to
  // choose.
  for (const std::string& w : cam_.TakeLog()) EXPECT_EQ(w.find("option 18"), std::string::npos) << w;

  // A network camera: only Negative and Defaults act, through the network library.
  OpenPane();
  int handle = 0;
  TarnelmDeviceInfo info{};
  auto* d = new CCameraMiscLibraryDlg(pane_->Context(), false);
  d->SetPane(pane_);
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr, &info);
  ASSERT_TRUE(d->CreateInPane(frame_));
  std::vector<std::string> seen;
  EXPECT_TRUE(Enabled(d, 1351));
  EXPECT_FALSE(Enabled(d, 1354));
  EXPECT_FALSE(Enabled(d, 1143));
}

// Every slider of the groups that carry one gets at least the height the toolkit needs to
// draw it (a shorter one is drawn as nothing at all), no control of these groups covers
// another, and every label and check box is as wide as its text.
TEST_F(CameraGroupsTest, SlidersAreTallEnoughToBeDrawnAndControlsOverlapNothing) {
  struct Group {
    const char* name;
    std::function<CCameraBaseDlg*()> make;
  };
  const Group groups[] = {
      {"CDS", [this] { return Make<CCameraCdsDlg>(); }},
      {"dynamic defect", [this] { return Make<CCameraDynamicDefectDlg>(); }},
      {"voltage bias", [this] { return Make<CCameraVoltageBiasDlg>(); }},
      {"HDR", [this] { return Make<CCameraHdrDlg>(); }},
      {"UVC and network miscellany", [this] { return Make<CCameraMiscUvcNetDlg>(kKindNetwork); }},
      {"vreld miscellany", [this] { return Make<CCameraMiscVreldDlg>(kKindUvc); }},
      {"microscope miscellany", [this] { return Make<CCameraMiscLibraryDlg>(kKindLibrary, false); }},
      {"astronomy miscellany", [this] { return Make<CCameraMiscLibraryDlg>(kKindLibrary, true); }},
      {"shutter", [this] { return Make<CCameraShutterDlg>(); }},
      {"capture and resolution", [this] { return Make<CCameraPreviewDlg>(); }},
      {"vreld and nxp white balance", [this] { return Make<CCameraWBVreldNxpDlg>(kKindUvc); }},
      {"his white balance", [this] { return Make<CCameraWBHisDlg>(kKindUvc); }},
      {"quib white balance", [this] { return Make<CCameraWBQuibDlg>(kKindUvc); }},
      {"network one-push gain white balance", [this] { return Make<CCameraNetOnceGainWBDlg>(kKindNetwork); }},
      {"network check-box gain white balance", [this] { return Make<CCameraNetCheckGainWBDlg>(kKindNetwork); }},
      {"network three-mode gain white balance", [this] { return Make<CCameraNetHisWBDlg>(kKindNetwork); }},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    CCameraBaseDlg* d = g.make();
    ASSERT_NE(d, nullptr);
    d->Show();
    // Lets pending layout and size events run first, so that the sizes compared below are the ones
    // on the screen.
    testing::PumpWx();
    for (wxWindow* child : d->GetChildren()) {
      if (auto* slider = dynamic_cast<wxSlider*>(child)) {
        EXPECT_GE(slider->GetSize().y, slider->GetBestSize().y) << slider->GetId();
      }
      // A text wider than its control is cut off.
      if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxStaticText*>(child)) {
        EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << child->GetId() << " \"" << child->GetLabel() << '"';
      }
      // Comparing ids takes each pair once, in one direction. It also leaves out two controls that
      // share an id, so the ids within a group should differ for this check to cover them.
      for (wxWindow* other : d->GetChildren())
        if (other != child && other->IsShown() && child->IsShown() && child->GetId() < other->GetId()) {
          EXPECT_FALSE(child->GetRect().Intersects(other->GetRect())) << child->GetId() << " and " << other->GetId();
        }
    }
    // Removed before the next group is made, so the groups do not pile up in the frame.
    d->Destroy();
  }
}

// ---- miscellaneous of UVC, network and vreld cameras; format buttons ------------------------------

TEST_F(CameraGroupsTest, NetworkSharpnessDenoiseDraggingAndDefaults) {
  OpenPane();
  TarnelmDeviceInfo info{};
  // The record gives unsupported, minimum, maximum and default, in this order: sharpness runs from
  // 0 to 100 with default 40.
  info.parameters[TARNELM_PARA_SHARPNESS] = {0, 0, 100, 40};
  info.parameters[TARNELM_PARA_DENOISE] = {1, 0, 10, 5};  // the camera has no denoise
  g_netPara[TARNELM_PARA_SHARPNESS] = 70;
  int handle = 0;
  pane_->AttachCamera(SessionMark(), &handle, kKindNetwork, 0, nullptr, &info);
  auto* d = dynamic_cast<CCameraMiscUvcNetDlg*>(pane_->Dialog(DialogClass::MiscUvcNet));
  ASSERT_NE(d, nullptr);
  auto* sharp = dynamic_cast<wxSlider*>(d->FindWindow(1233));
  auto* denoise = dynamic_cast<wxSlider*>(d->FindWindow(1238));
  EXPECT_EQ(sharp->GetValue(), 70);
  EXPECT_EQ(sharp->GetMax(), 100);
  EXPECT_TRUE(sharp->IsEnabled());
  EXPECT_FALSE(denoise->IsEnabled());
  // A parameter that the camera lacks shows 0, not the default of 5 from its record.
  EXPECT_EQ(denoise->GetValue(), 0);
  EXPECT_EQ(Label(d, 1241), "0");
  // While dragging, a notice of parameter 18 does not move the slider; after release the value is read back.
  MoveSlider(d, 1233, 55);
  // MoveSlider leaves the slider as if still held, until OnReleased is called. That lets the test
  // send a notice in the middle of a drag.
  EXPECT_TRUE(d->Dragging(1233));
  pane_->OnCameraParamChanged(TARNELM_PARA_SHARPNESS, 12);
  EXPECT_EQ(sharp->GetValue(), 55);
  // Pretends that the camera rounded 55 to 56. The release has to show the value read back, not
  // the one that was dragged to.
  g_netPara[TARNELM_PARA_SHARPNESS] = 56;  // the camera's own step
  d->OnReleased(1233);
  EXPECT_FALSE(d->Dragging(1233));
  EXPECT_EQ(sharp->GetValue(), 56);
  EXPECT_EQ(Label(d, 1235), "56");
  d->OnNetworkParam(TARNELM_PARA_SHARPNESS, 12);
  EXPECT_EQ(sharp->GetValue(), 12);
  g_net.clear();
  Click(d, 1352);
  // One write in all, with the record's default of 40: the missing parameter is skipped.
  EXPECT_EQ(g_net, (std::vector<std::string>{"put_Para 18 40"}));  // no denoise write
  EXPECT_EQ(sharp->GetValue(), 40);
}

TEST_F(CameraGroupsTest, VreldGroupKeepsItsDefaultsWhenReadsFailAndFormatButtonsServePlainUvc) {
  OpenPane();
  // There is no camera object and no real capture device behind the handle, so nothing can be read
  // and the sliders show the group's own start values.
  pane_->AttachCamera(SessionMark(), nullptr, kKindUvc, access::kFamilyVreld, nullptr);
  auto* v = dynamic_cast<CCameraMiscVreldDlg*>(pane_->Dialog(DialogClass::MiscVreld));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(dynamic_cast<wxSlider*>(v->FindWindow(1233))->GetValue(), 3);
  EXPECT_EQ(dynamic_cast<wxSlider*>(v->FindWindow(1238))->GetValue(), 5);
  EXPECT_EQ(dynamic_cast<wxSlider*>(v->FindWindow(1233))->GetMax(), 7);
  EXPECT_EQ(Label(v, 1235), "3");
  EXPECT_EQ(Label(v, 1241), "5");
  EXPECT_TRUE(Enabled(v, 1352));

  pane_->AttachCamera(SessionMark(), nullptr, kKindUvc, 0, nullptr);
  auto* f = dynamic_cast<CCameraFormatDlg*>(pane_->Dialog(DialogClass::Format));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Enabled(f, 1092));
  Click(f, 1092);
  Click(f, 1101);
  // The two buttons write nothing to a camera themselves; each passes a command number to the
  // program through the command hook.
  EXPECT_EQ(commands_, (std::vector<int>{30801, 30802}));
  // A UVC camera whose engine has no sharpness interface shows sharpness as unavailable.
  auto* m = dynamic_cast<CCameraMiscUvcNetDlg*>(pane_->Dialog(DialogClass::MiscUvcNet));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->SharpnessAvailable());
  EXPECT_FALSE(Enabled(m, 1233));
  CameraPaneContext c;
  c.kind = kKindUvc;
  // One family flag is enough to make a UVC camera not plain.
  c.familyFlags = access::kFamilyNxp;
  EXPECT_FALSE(IsPlainUvc(c));
  c.familyFlags = 0;
  EXPECT_TRUE(IsPlainUvc(c));
}

// ---- position buttons --------------------------------------------------------------------------

TEST_F(CameraGroupsTest, PositionButtonIdsAndNosepieceCommands) {
  EXPECT_EQ(kPositionButtonIds.front(), 1092);
  EXPECT_EQ(kPositionButtonIds.back(), 1636);
  // Positions count from zero, so button 1131 stands for 2. An id that is no position button gives
  // an empty result, not 0, which would be a valid position.
  EXPECT_EQ(PositionOfButton(1131), 2u);
  EXPECT_EQ(PositionOfButton(1063), 3u);
  EXPECT_EQ(PositionOfButton(1000), std::nullopt);
  EXPECT_EQ(NosepieceMoveCommand(0), (NoseCommand{0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, 0x01, 0x9E}));
  EXPECT_EQ(NosepieceMoveCommand(3), (NoseCommand{0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, 0x04, 0xA1}));
  EXPECT_EQ(NosepieceMoveCommand(8), (NoseCommand{0x5A, 0xA5, 0x06, 0x83, 0x10, 0x03, 0x01, 0x00, 0x09, 0xA6}));
  // Turning in one direction only adds 0x100 to the slot: slot 2 becomes 0x102, or 258 in the
  // filter wheel test's log.
  EXPECT_EQ(FilterWheelSlotValue(2, true), 0x102);
  EXPECT_EQ(FilterWheelSlotValue(2, false), 2);
}

// One filter wheel among the library's devices.
unsigned OneWheel(DeviceEntry* entries) {
  // Static, because the device entry keeps a pointer to the model and is used after this function
  // has returned.
  static VondraModel wheel{};
  wheel.flags = VONDRA_FLAG_FILTER_WHEEL;
  entries[0] = DeviceEntry{};
  entries[0].model = &wheel;
  return 1;
}

TEST_F(CameraGroupsTest, FilterWheelButtonsWriteTheSlotAndALostWheelIsClosed) {
  cam_.options[kOptionFilterWheelPosition] = 0;
  cam_.options[kOptionFilterWheelSlots] = 0;
  int closes = 0;
  OpenPane([this, &closes](CameraPaneEnvironment& env) {
    env.enumDevices = &OneWheel;
    // Here cam_ plays the wheel, and the attached camera is a second object. The log of cam_
    // therefore holds the wheel's writes alone.
    env.accessories.openDevice = [this](const std::u16string&) -> vondra::ICam* { return &cam_; };
    env.accessories.closeDevice = [&closes](vondra::ICam*) { ++closes; };
  });
  OptionCam camera;
  pane_->AttachCamera(SessionMark(), &camera, kKindLibrary, 0, &camera.model);
  auto* fw = dynamic_cast<CCameraFwDlg*>(pane_->Dialog(DialogClass::Fw));  // the wheel's group is shown
  ASSERT_NE(fw, nullptr);
  ASSERT_EQ(fw->Wheel(), &cam_);
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 72 = 7"}));  // told the stored count
  Click(fw, 1131);  // Unidirectional is set by default
  Click(fw, 1059);
  Click(fw, 1131);
  // 258 is slot 2 with the one-direction bit, and 2 is the same slot after the box was cleared.
  // The cleared box is also stored in the profile, as the next line checks.
  EXPECT_EQ(cam_.TakeLog(), (std::vector<std::string>{"option 73 = 258", "option 73 = 2"}));
  EXPECT_EQ(profile_->GetInt("Fw", "Dir", 1), 0);
  // A failing move is shown; the wheel-lost results also close the wheel.
  ui::BoxRecorder boxes;
  // An ordinary failure only shows a message, and the wheel stays open for another try.
  cam_.writeAnswers[kOptionFilterWheelPosition] = E_FAIL;
  Click(fw, 1092);
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(fw->Wheel(), &cam_);
  // This result means that the wheel is gone: besides the message, the group closes it once, drops
  // its pointer and disables its buttons.
  cam_.writeAnswers[kOptionFilterWheelPosition] = kWheelGone1;
  Click(fw, 1092);
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(fw->Wheel(), nullptr);
  EXPECT_EQ(closes, 1);
  for (int id : kPositionButtonIds) EXPECT_FALSE(Enabled(fw, id)) << id;
  EXPECT_FALSE(Enabled(fw, CCameraFwDlg::kIdDefine));
  EXPECT_FALSE(Enabled(fw, CCameraFwDlg::kIdReset));
  // Without a wheel a press does nothing and shows nothing.
  cam_.TakeLog();
  Click(fw, 1092);
  EXPECT_TRUE(cam_.TakeLog().empty());
  EXPECT_EQ(boxes.texts.size(), 2u);
  // The next refresh with the camera finds the wheel again.
  fw->RefreshFromCamera();
  EXPECT_EQ(fw->Wheel(), &cam_);
  EXPECT_TRUE(Enabled(fw, 1092));
  // Detaching closes it.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  EXPECT_EQ(fw->Wheel(), nullptr);
  // One close for the lost wheel and one for the detach, so each opening is matched by a close.
  EXPECT_EQ(closes, 2);
}

// ---- configuration round trip ------------------------------------------------------------------

}  // namespace
}  // namespace lumavist::camerapane

namespace lumavist::camerapane {
namespace {

// The simulated camera as the program opens it, with no settings store: Export Configuration
// to File writes no file, and the user is told why and what to do.
TEST_F(CameraGroupsTest, ExportOfACameraWithoutASettingsStoreSaysWhy) {
  auto& lib = testing::SimCameraLibrary::Get();
  ASSERT_TRUE(lib.Ok());
  const std::u16string id = lib.Id(testing::SimCamera::Colour);
  ASSERT_FALSE(id.empty());
  vondra::ICam* cam = lib.OpenId(id);
  ASSERT_NE(cam, nullptr);
  OpenPane();
  pane_->AttachCamera(SessionMark(), cam, kKindLibrary, 0, cam->query_Model());
  const std::filesystem::path target = dir_.path() / "camera.ini";
  savePath_ = wxString::FromUTF8(target.string());
  ui::BoxRecorder boxes;
  pane_->RunMenuCommand(kCmdExportCfgFile);
  // Detached before the library closes the camera, so the pane no longer holds it when it goes.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  lib.Close(cam);
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(boxes.texts.size(), 1u);
  // The message has to name the reason and the setting that provides a store, not just report a
  // failed export.
  EXPECT_NE(boxes.texts[0].find("no settings store"), wxString::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("CfgIni"), wxString::npos) << boxes.texts[0];
}

// The configuration exported through the pane menu, then changed on the camera, comes back
// whole when a camera opens on the exported file.
TEST_F(CameraGroupsTest, ConfigurationExportedToAFileRestoresEveryValue) {
  auto& lib = testing::SimCameraLibrary::Get();
  ASSERT_TRUE(lib.Ok());
  const std::u16string id = lib.Id(testing::SimCamera::Colour);
  ASSERT_FALSE(id.empty());
  // Widens character by character, so the paths have to be plain ASCII.
  const auto u16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  const std::string start = (dir_.path() / "start.ini").string(), exported = (dir_.path() / "exported.ini").string(),
                    again = (dir_.path() / "again.ini").string();
  // The ini suffix on the id gives the camera a settings store. Without one the export would end
  // as in the test above.
  vondra::ICam* cam = lib.OpenId(id + u";ini=" + u16(start));
  ASSERT_NE(cam, nullptr);
  // Values of many kinds: exposure, gain, colour, flips, negative, sensor options.
  struct Values {
    std::uint32_t time = 0;
    std::uint16_t gain = 0;
    int hue = 0, saturation = 0, brightness = 0, contrast = 0, gamma = 0, hflip = 0, vflip = 0, negative = 0;
    int temp = 0, tint = 0;
    // Compares every field, so a value added to the struct takes part at once, provided that read
    // and write below handle it too.
    bool operator==(const Values&) const = default;
  };
  // The results are not checked: a read that fails leaves the field at zero.
  const auto read = [](vondra::ICam* c) {
    Values v;
    c->get_ExpoTime(&v.time);
    c->get_ExpoAGain(&v.gain);
    c->get_Hue(&v.hue);
    c->get_Saturation(&v.saturation);
    c->get_Brightness(&v.brightness);
    c->get_Contrast(&v.contrast);
    c->get_Gamma(&v.gamma);
    c->get_HFlip(&v.hflip);
    c->get_VFlip(&v.vflip);
    c->get_Negative(&v.negative);
    c->get_TempTint(&v.temp, &v.tint);
    return v;
  };
  const auto write = [](vondra::ICam* c, const Values& v) {
    // Automatic exposure goes off first, or it could change the time and gain again after they are
    // written.
    c->put_AutoExpoEnable(0);
    c->put_ExpoTime(v.time);
    c->put_ExpoAGain(v.gain);
    c->put_Hue(v.hue);
    c->put_Saturation(v.saturation);
    c->put_Brightness(v.brightness);
    c->put_Contrast(v.contrast);
    c->put_Gamma(v.gamma);
    c->put_HFlip(v.hflip);
    c->put_VFlip(v.vflip);
    c->put_Negative(v.negative);
    c->put_TempTint(v.temp, v.tint);
  };
  // In field order: time, gain, hue, saturation, brightness, contrast, gamma, the two flips,
  // negative, temperature and tint.
  Values chosen{20000, 200, 30, 90, 10, 20, 120, 1, 1, 1, 5000, 1200};
  write(cam, chosen);
  chosen = read(cam);  // as the camera keeps them (its own steps and limits)

  OpenPane();
  pane_->AttachCamera(SessionMark(), cam, kKindLibrary, 0, cam->query_Model());
  savePath_ = wxString::FromUTF8(exported);
  pane_->RunMenuCommand(kCmdExportCfgFile);
  ASSERT_TRUE(std::filesystem::exists(exported));

  // Each field differs from the chosen set, so a value that the import missed could not match by
  // chance of being left alone.
  Values other{5000, 150, -20, 60, -10, -20, 80, 0, 0, 0, 6500, 1000};
  write(cam, other);
  // Confirms that the camera really took other values; otherwise the comparison after reopening
  // would prove nothing.
  ASSERT_NE(read(cam), chosen);
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  lib.Close(cam);

  vondra::ICam* back = lib.OpenId(id + u";ini=" + u16(exported));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(read(back), chosen);
  // Every value of the store: a second export of the imported settings is the same file.
  ASSERT_GE(back->export_Cfg(again.c_str()), 0);
  const auto text = [](const std::string& path) {
    // Binary mode, so that the two files are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // Two files that cannot be read would both give an empty text and count as equal, so the first
  // must have content.
  EXPECT_FALSE(text(exported).empty());
  EXPECT_EQ(text(again), text(exported));
  lib.Close(back);
}

}  // namespace
}  // namespace lumavist::camerapane
