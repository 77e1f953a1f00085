// The main frame's rules without a display: re-enumeration timers on fake timers, the
// failure boxes, the enable rules of the live commands, the camera-list choice, the
// command table, the tab menu and the device-event mapping.
#include <gtest/gtest.h>

#include <map>

#include "shell/command_ids.h"
#include "mainframe/command_rules.h"
#include "mainframe/command_table.h"
#include "mainframe/failure_boxes.h"
#include "mainframe/hot_keys.h"
#include "frames/live_actions.h"
#include "mainframe/menu_resource.h"
#include "mainframe/reenumeration.h"
#include "udev_monitor.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

// Timers in virtual time: Advance runs every tick due, in time order, and records the
// posts the frame would make.
class FakeTimers : public TimerService {
 public:
  // The next tick is an absolute virtual time, while the period is a length; both are in
  // milliseconds.
  struct Running {
    std::uint32_t period;
    std::uint64_t next;
  };
  // Starting an id that already runs replaces its entry and counts the period afresh from now, so
  // a caller that restarts a timer on each notification puts its tick off. The burst test relies
  // on this to show that running timers are left alone.
  void Start(std::uint32_t id, std::uint32_t periodMs) override { running[id] = {periodMs, now + periodMs}; }
  void Stop(std::uint32_t id) override { running.erase(id); }
  // Steps from one due tick to the next instead of through each millisecond, so a tick falling
  // exactly on `until` still runs. The strict comparison over an ordered map gives ties to the
  // lowest id: at 600 in the burst test, 1164 ticks before 1165. A timer with period 0 would keep
  // this loop from ending.
  void Advance(ReenumerationTimers& r, std::uint64_t until) {
    for (;;) {
      std::uint32_t id = 0;
      // With no timer running, due stays at this maximum, which lies past `until`, and the loop
      // ends.
      std::uint64_t due = UINT64_MAX;
      for (const auto& [i, t] : running)
        if (t.next < due) due = t.next, id = i;
      if (due > until) break;
      // The clock moves before the tick is delivered, so a timer started from within OnTick would
      // count from the tick's own time and not from the start of the advance.
      now = due;
      // The next tick is set before OnTick, which may stop this timer. Done afterwards, the index
      // operator would bring the erased entry back with period 0 and time 0, and the loop would
      // spin on it.
      running[id].next += running[id].period;
      // Only a tick that OnTick accepts counts as a post; the entry keeps the virtual time at
      // which it happened.
      if (r.OnTick(id)) posts.push_back({now, id});
    }
    // The clock ends at `until` even when the last tick came earlier, so the next notification in
    // a test is timed from there.
    now = until;
  }
  std::uint64_t now = 0;
  std::map<std::uint32_t, Running> running;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> posts;  // (time, wParam of 1164)
};

TEST(Reenumeration, OneNotificationThreePasses) {
  FakeTimers timers;
  ReenumerationTimers r(timers);
  r.OnDeviceChange(kDeviceNodesChanged);
  timers.Advance(r, 5000);
  // The list is compared in order, so it checks both the three delays and that each timer posts
  // once although 5000 ms would leave room for many more ticks.
  EXPECT_EQ(timers.posts, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{300, 1164}, {600, 1165}, {1200, 1166}}));
  EXPECT_TRUE(timers.running.empty());
  for (std::uint32_t id = 1164; id <= 1168; ++id) EXPECT_EQ(r.Pending(id), 0);
}

// Three notifications come at 0, 100 and 200, before the shortest timer is due at 300. They add
// ticks to the running timers and do not move the ticks already planned.
TEST(Reenumeration, BurstExtendsEachTimer) {
  FakeTimers timers;
  ReenumerationTimers r(timers);
  r.OnDeviceChange(kDeviceNodesChanged);
  timers.Advance(r, 100);
  r.OnDeviceChange(kDeviceRemoveComplete);
  timers.Advance(r, 200);
  r.OnDeviceChange(kDeviceNodesChanged);
  // Each notification adds one pending tick, and none has been used up yet at 200.
  EXPECT_EQ(r.Pending(1164), 3);
  timers.Advance(r, 10000);
  // Three timers with three ticks each; the assertion stops the test here if the count differs.
  ASSERT_EQ(timers.posts.size(), 9u);
  // Ticks of different timers interleave in posts, so they are sorted by id to check each timer's
  // rhythm by itself.
  std::map<std::uint32_t, std::vector<std::uint64_t>> byTimer;
  for (const auto& [t, id] : timers.posts) byTimer[id].push_back(t);
  // Each timer keeps the period it was started with and ticks three times.
  EXPECT_EQ(byTimer[1164], (std::vector<std::uint64_t>{300, 600, 900}));
  EXPECT_EQ(byTimer[1165], (std::vector<std::uint64_t>{600, 1200, 1800}));
  EXPECT_EQ(byTimer[1166], (std::vector<std::uint64_t>{1200, 2400, 3600}));
  EXPECT_TRUE(timers.running.empty());
}

TEST(Reenumeration, ArrivalAndOtherEvents) {
  FakeTimers timers;
  ReenumerationTimers r(timers);
  // An arrival runs a timer of its own, 1168 after 500 ms, and starts none of the three that a
  // node change starts. The two codes after it add no post.
  r.OnDeviceChange(kDeviceArrival);
  r.OnDeviceChange(0x8001);  // query remove
  r.OnDeviceChange(0x0018);
  timers.Advance(r, 5000);
  EXPECT_EQ(timers.posts, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{500, 1168}}));
  // A tick of another timer is not one of these.
  EXPECT_FALSE(r.OnTick(42));
  // 1169 is one past the highest id these timers use, so it checks the upper edge of the range.
  EXPECT_FALSE(r.OnTick(1169));
}

// The action is matched exactly: an upper-case ADD, an empty string and the other listed words
// give no code at all, which differs from the general change code 0x0007.
TEST(DeviceEvents, UdevActions) {
  EXPECT_EQ(shell::DeviceChangeCode("add"), 0x8000u);
  EXPECT_EQ(shell::DeviceChangeCode("remove"), 0x8004u);
  for (const char* a : {"change", "bind", "unbind"}) EXPECT_EQ(shell::DeviceChangeCode(a), 0x0007u) << a;
  for (const char* a : {"", "online", "offline", "move", "ADD"}) EXPECT_EQ(shell::DeviceChangeCode(a), std::nullopt) << a;
}

// Stands in for the text lookup and returns the key itself in angle brackets, so an expected box
// text shows which key was asked for. The size is passed along because a string_view need not end
// in a null character.
wxString Key(std::string_view key) { return wxString("<") + wxString(key.data(), key.size()) + ">"; }
// Knows three codes, each text ending in its own newline, and returns an empty string for the
// rest. That lets the table cover failures with and without a system text.
wxString System(std::uint32_t code) {
  if (code == 0x80070017) return "CRC.\n";
  if (code == 0x800700AA) return "Busy.\n";
  if (code == 0x80070005) return "Denied.\n";
  return wxString();
}

TEST(FailureBoxes, LiveCaptureTable) {
  // An empty `text` means that no box is expected. In the row for 0x80070005 without a file, the
  // blank line comes from the system text's own newline followed by a second one, with no key text
  // between them.
  struct Case {
    bool isFile;
    std::uint32_t result;
    std::optional<wxString> text;
    wxString moduleError = {};
  } cases[] = {
      {true, 0x80040216, "<ids_filenofound>\n0x80040216\nN"},
      {true, 0x8004022F, "<ids_videofileformat>\n0x8004022f\nN"},
      {true, 0x80040240, "<ids_videofileformat>\n0x80040240\nN"},
      {true, 0x80040265, "<ids_videofileformat>\n0x80040265\nN"},
      {true, 0x80040231, "<ids_videofileempty>\n0x80040231\nN"},  // a recording killed at once
      {true, 0x80070005, "<ids_videofilestartfail>\n0x80070005\nN"},  // files show no system text
      {false, 0x80070017, "CRC.\n<ids_ecrc>\n0x80070017\nN"},
      {false, 0x800700AA, "Busy.\n<ids_ebusy>\n0x800700aa\nN"},
      {false, 0x80072743, "<ids_unreach>\n0x80072743\nN"},
      {false, 0x80070005, "Denied.\n\n0x80070005\nN"},
      {false, 0x80049999, std::nullopt},
      // FFmpeg missing: the engine's words, which library and what to install, for files and streams alike.
      {true, 0x8007007E, "libavformat.so.59 missing\n0x8007007e\nN", "libavformat.so.59 missing"},
      {false, 0x8007007E, "libavformat.so.59 missing\n0x8007007e\nN", "libavformat.so.59 missing"},
  };
  for (const Case& c : cases) {
    const auto box = LiveFailureBox({"N", c.isFile, c.result, c.moduleError}, Key, System);
    // This has to be an assertion that ends the test: the comparison below reads c.text whenever a
    // box came, which is valid only if both are present or both absent.
    ASSERT_EQ(box.has_value(), c.text.has_value()) << std::hex << c.result;
    if (box) {
      EXPECT_EQ(box->text, *c.text) << std::hex << c.result;
      EXPECT_EQ(box->kind, BoxKind::Warning);
    }
  }
}

TEST(FailureBoxes, JobResultTable) {
  // Two keys return real formats so that the filling in can be seen: "Max %d" becomes "Max 512"
  // for -11, and "Size differs: %s" takes the file name for -9. Other keys go through Key.
  const auto text = [](std::string_view key) -> wxString {
    if (key == "ids_maxedf") return "Max %d";
    if (key == "ids_imagesizenotsame") return "Size differs: %s";
    return Key(key);
  };
  // An empty box is expected for 0 and for the positive result 5; the negative results listed each
  // give one.
  struct Case {
    std::int32_t result;
    std::optional<FailureBox> box;
  } cases[] = {
      {-11, FailureBox{"Max 512", BoxKind::Plain}},
      {-10, FailureBox{"<ids_watermarkdlg24bit>", BoxKind::Information}},
      {-9, FailureBox{"Size differs: a.tif", BoxKind::Plain}},
      {-8, FailureBox{"<ids_erropenfile>: a.tif", BoxKind::Information}},
      {-4, FailureBox{"<ids_actioncanceld>", BoxKind::Warning}},
      {-3, FailureBox{"<ids_memory>", BoxKind::Warning}},
      {-1, FailureBox{"<ids_errgeneric>", BoxKind::Warning}},
      {-2, FailureBox{"<ids_errgeneric>", BoxKind::Warning}},
      {-5, FailureBox{"<ids_errgeneric>", BoxKind::Warning}},
      {-6, FailureBox{"<ids_errgeneric>", BoxKind::Warning}},
      {-7, FailureBox{"<ids_errgeneric>", BoxKind::Warning}},
      {0, std::nullopt},
      {5, std::nullopt},
  };
  // The same name is passed for each row, yet only the boxes for -8 and -9 show it.
  for (const Case& c : cases) EXPECT_EQ(JobFailureBox(c.result, "a.tif", text), c.box) << c.result;
  // A method or registration the engine does not offer: its reason when it gave one (the
  // registration's module is missing), else the general words.
  EXPECT_EQ(JobFailureBox(-12, "", text), (FailureBox{"<ids_errgeneric>", BoxKind::Warning}));
  const wxString missing = "Aligning the images needs the module liblumavist_ecc.so, which cannot be loaded (no file).";
  // For -12 the passed text replaces the general words instead of being added to them.
  EXPECT_EQ(JobFailureBox(-12, missing, text), (FailureBox{missing, BoxKind::Warning}));
  EXPECT_TRUE(JobResultCarriesText(-8) && JobResultCarriesText(-9) && !JobResultCarriesText(-4));
}

TEST(FailureBoxes, TranslatedFormatsCannotBringTheirOwnConversions) {
  // These formats ask for arguments that the call does not supply, so using them would read values
  // that were never passed. The expected results are fixed English sentences in place of the
  // translation.
  const auto hostile = [](std::string_view key) -> wxString {
    if (key == "ids_maxedf") return "%s%s%s%n";
    return "%d %s %p";
  };
  EXPECT_EQ(JobFailureBox(-11, "", hostile)->text, "At most 512 images can be stacked.");
  // The file name holds a conversion too and must come out unchanged, which shows that it is put
  // in as data and never read as a format.
  EXPECT_EQ(JobFailureBox(-9, "x%sy", hostile)->text, "The image size is not the same: x%sy");
}

TEST(ErrorBoxes, Texts) {
  EXPECT_EQ(ui::SystemErrorText(5), "Access is denied.\n");
  // The plain code 5 and its HRESULT form 0x80070005, which carries 5 in the low 16 bits, give the
  // same text.
  EXPECT_EQ(ui::SystemErrorText(0x80070005), "Access is denied.\n");
  EXPECT_EQ(ui::SystemErrorText(0x80040240), "");
  // The code is padded to eight hex digits. No newline is added before it, since the system text
  // already ends in one; the general words used for an unknown code need one of their own.
  EXPECT_EQ(ui::SystemErrorBoxText(5), "Access is denied.\n0x00000005");
  const wxString generic = ui::UiText("ids_errgeneric");
  EXPECT_EQ(ui::SystemErrorBoxText(0x80040240), generic + "\n0x80040240");
  // With no error recorded, the box has the general words alone, without a code line.
  EXPECT_EQ(ui::LastErrorBoxText(0), generic);
  EXPECT_EQ(ui::SystemErrorWithTextBoxText(5, "Port"), "Port\nAccess is denied.\n0x00000005");
  EXPECT_EQ(ui::SystemErrorWithTextBoxText(0x1234, "Port"), "Port\n" + generic + "\n0x00001234");
  std::vector<ui::MessageBoxRequest> shown;
  {
    // The hook takes the boxes in place of the screen for as long as it lives, so the inner scope
    // keeps it to the two calls and hands shown over complete.
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      shown.push_back(r);
      return 0;
    });
    ui::ShowSystemError(nullptr, 5);
    // 23 is 0x17 in hex, the number in the last line of the second box.
    ui::ShowSystemErrorWithText(nullptr, 23, "Camera");
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Access is denied.\n0x00000005");
  EXPECT_TRUE(shown[0].style & wxICON_EXCLAMATION);
  EXPECT_EQ(shown[1].text, "Camera\nData error (cyclic redundancy check).\n0x00000017");
}

// The common starting point: a state in which recording, batch recording and time-lapse may all
// start. Tests change single fields of a fresh copy, so a changed result can be put down to that
// field.
LiveFrameState Ready() {
  LiveFrameState s;
  s.previewing = s.sourceConnected = s.canGrab = true;
  return s;
}

TEST(EnableRules, RecordBatchAndTimeLapse) {
  EXPECT_EQ(RecordCommandState(std::nullopt), (CommandState{false, std::nullopt, "ids_videostartrecord"}));
  EXPECT_EQ(RecordCommandState(Ready()), (CommandState{true, std::nullopt, "ids_videostartrecord"}));
  // The lambdas capture nothing, which lets them convert to the plain function pointer held here.
  struct Spoil {
    const char* what;
    void (*apply)(LiveFrameState&);
  } spoilers[] = {
      {"playback", [](LiveFrameState& s) { s.liveCameraWindow = false; }},
      {"not previewing", [](LiveFrameState& s) { s.previewing = false; }},
      {"no source", [](LiveFrameState& s) { s.sourceConnected = false; }},
      {"still grab", [](LiveFrameState& s) { s.stillGrabBusy = true; }},
      {"time-lapse", [](LiveFrameState& s) { s.timeLapseRunning = true; }},
      {"broadcast", [](LiveFrameState& s) { s.broadcasting = true; }},
  };
  for (const Spoil& s : spoilers) {
    // A fresh state for each round keeps the spoilers from adding up, so each is shown to be
    // enough by itself.
    LiveFrameState state = Ready();
    s.apply(state);
    EXPECT_FALSE(RecordCommandState(state).enabled) << s.what;
    EXPECT_FALSE(BatchRecordCommandState(state).enabled) << s.what;
  }
  LiveFrameState recording = Ready();
  recording.recording = true;
  // A busy still grab refuses the start of a recording but must not refuse its end, or a running
  // recording could not be stopped from the command.
  recording.stillGrabBusy = true;
  EXPECT_EQ(RecordCommandState(recording), (CommandState{true, std::nullopt, "ids_videostoprecord"}));
  EXPECT_FALSE(BatchRecordCommandState(recording).enabled);

  EXPECT_EQ(BatchRecordCommandState(std::nullopt), (CommandState{false, false}));
  EXPECT_EQ(BatchRecordCommandState(Ready()), (CommandState{true, false}));
  LiveFrameState network = Ready();
  network.kind = CameraKind::Network;
  EXPECT_FALSE(BatchRecordCommandState(network).enabled);
  LiveFrameState batch = Ready();
  batch.batchRecordRunning = true;
  // A running batch stays enabled and checked without a preview, though the same lack keeps a new
  // one from starting.
  batch.previewing = false;
  EXPECT_EQ(BatchRecordCommandState(batch), (CommandState{true, true}));

  // The flag picks the pair of labels only: with it set, the same states give ids_startacapture
  // and ids_stopacapture.
  EXPECT_EQ(TimeLapseCommandState(std::nullopt, false), (CommandState{false, false, "ids_videostarttimelapse"}));
  EXPECT_EQ(TimeLapseCommandState(Ready(), true), (CommandState{true, false, "ids_startacapture"}));
  LiveFrameState lapse = Ready();
  lapse.timeLapseRunning = true;
  // A running time-lapse can be stopped even when grabbing is not possible; the last check of this
  // test shows that it could not be started then.
  lapse.canGrab = false;
  EXPECT_EQ(TimeLapseCommandState(lapse, true), (CommandState{true, true, "ids_stopacapture"}));
  EXPECT_EQ(TimeLapseCommandState(lapse, false), (CommandState{true, true, "ids_videostoptimelapse"}));
  // Pointers to members let one loop set a different flag in each round.
  for (auto blocker : {&LiveFrameState::batchRecordRunning, &LiveFrameState::stillGrabBusy,
                       &LiveFrameState::timeLapseFileOpen}) {
    LiveFrameState s = Ready();
    s.*blocker = true;
    EXPECT_FALSE(TimeLapseCommandState(s, false).enabled);
  }
  LiveFrameState noGrab = Ready();
  noGrab.canGrab = false;
  EXPECT_FALSE(TimeLapseCommandState(noGrab, false).enabled);
}

TEST(EnableRules, OthersOfTheLiveFrame) {
  EXPECT_FALSE(CaptureImageCommandState(std::nullopt).enabled);
  LiveFrameState s = Ready();
  // A ready live window is not enough for capturing an image; the separate canCaptureImage flag
  // decides. The state is built up from here on, so later lines see the flags set before them.
  EXPECT_FALSE(CaptureImageCommandState(s).enabled);
  s.canCaptureImage = true;
  EXPECT_TRUE(CaptureImageCommandState(s).enabled);
  EXPECT_EQ(BroadcastCommandState(std::nullopt), (CommandState{false, std::nullopt, "ids_startbroadcast"}));
  s.canBroadcast = s.broadcasting = true;
  EXPECT_EQ(BroadcastCommandState(s), (CommandState{true, std::nullopt, "ids_stopbroadcast"}));
  EXPECT_TRUE(NeedsLiveFrame(s).enabled);
  EXPECT_FALSE(NeedsLiveFrame(std::nullopt).enabled);
  EXPECT_FALSE(NeedsNoLiveFrame(s).enabled);
  EXPECT_TRUE(NeedsNoLiveFrame(std::nullopt).enabled);
}

TEST(CameraList, Choice) {
  const std::vector<CameraListEntry> cameras = {
      {"usb1", "Camera A", 1}, {"net1", "Cam (!) offline", 2}, {"net2", "Cam (x)", 2}};
  using A = CameraChoice::Action;
  // The id less 31201 is the index into the list: 31203 opens entry 2.
  EXPECT_EQ(ChooseCamera(31201, std::nullopt, cameras), (CameraChoice{A::OpenCamera, 0}));
  // Entry 1 exists, but its name carries "(!)" and it is not opened; "(x)" in the name of entry 2
  // does not prevent opening.
  EXPECT_EQ(ChooseCamera(31202, std::nullopt, cameras), (CameraChoice{}));
  EXPECT_EQ(ChooseCamera(31203, std::nullopt, cameras), (CameraChoice{A::OpenCamera, 2}));
  // Index 3 is one past the three entries, so the id must be turned down before the list is read.
  EXPECT_EQ(ChooseCamera(31204, std::nullopt, cameras), (CameraChoice{}));
  EXPECT_EQ(ChooseCamera(31201, std::nullopt, {}), (CameraChoice{}));
  EXPECT_EQ(ChooseCamera(31231, std::nullopt, cameras), (CameraChoice{}));
  for (CameraKind kind : {CameraKind::Library, CameraKind::Network, CameraKind::Uvc}) {
    LiveFrameState live = Ready();
    live.kind = kind;
    // While a live camera window is open, the choice brings that window forward, whichever of the
    // three camera kinds it has, and opens no second camera.
    EXPECT_EQ(ChooseCamera(31203, live, cameras), (CameraChoice{A::ActivateLive}));
  }
  LiveFrameState playback = Ready();
  playback.kind = CameraKind::VideoFile;
  // Playback of a file also fills the live frame, but choosing a camera then neither activates it
  // nor opens anything.
  EXPECT_EQ(ChooseCamera(31201, playback, cameras), (CameraChoice{}));
}

TEST(CommandTable, ClaimsAndState) {
  CommandTable t;
  int ran = 0;
  t.Add(100, [&](int id) { ran = id; });
  // Both ends of the range belong to it, as the checks on 199, 210 and 211 show. The state
  // function gets the id, so one entry can answer differently for each command.
  t.Add(200, 210, [&](int id) { ran = id; }, [](int id) { return CommandState{id % 2 == 0, id == 204}; });
  EXPECT_TRUE(t.Claims(100));
  EXPECT_FALSE(t.Claims(101));
  EXPECT_FALSE(t.Claims(199));
  EXPECT_TRUE(t.Claims(210));
  EXPECT_FALSE(t.Claims(211));
  // A claimed command without a state function counts as enabled, an unclaimed one as disabled.
  EXPECT_EQ(t.State(100), (CommandState{true}));
  EXPECT_EQ(t.State(101), (CommandState{false}));
  EXPECT_EQ(t.State(204), (CommandState{true, true}));
  EXPECT_EQ(t.State(205), (CommandState{false, false}));
  // The handler is given the id that was run, which is how a range's single handler tells its
  // commands apart.
  t.Find(207)->run(207);
  EXPECT_EQ(ran, 207);
}

// Reduces a menu to its command ids with 0 for a separator, so that order and grouping can be
// compared as one list. Submenus are not entered.
std::vector<std::int32_t> Commands(const std::vector<MenuNode>& items) {
  std::vector<std::int32_t> out;
  for (const MenuNode& n : items) out.push_back(n.kind == MenuNode::Kind::Separator ? 0 : n.command);
  return out;
}

TEST(TabMenu, ItemsPerWindowAndMask) {
  // The first flag adds the commands 30432, 31190, 31662 and 31098 to 31100; the second allows the
  // tab group items, of which the mask then picks.
  EXPECT_EQ(Commands(TabContextMenu(true, true, 0xF)),
            (std::vector<std::int32_t>{31101, 31097, 30432, 31477, 31190, 31662, 31098, 31099, 31100, 0, 31435, 31436,
                                       31437, 31438}));
  EXPECT_EQ(Commands(TabContextMenu(false, true, 0xF)),
            (std::vector<std::int32_t>{31101, 31097, 31477, 0, 31435, 31436, 31437, 31438}));
  // Each mask bit governs one item: these two leave 31435 and 31437, and the opposite pair below
  // leaves 31436 and 31438.
  EXPECT_EQ(Commands(TabContextMenu(false, true, kTabAllowNewHorizontal | kTabAllowMoveNext)),
            (std::vector<std::int32_t>{31101, 31097, 31477, 0, 31435, 31437}));
  EXPECT_EQ(Commands(TabContextMenu(false, true, kTabAllowNewVertical | kTabAllowMovePrevious)),
            (std::vector<std::int32_t>{31101, 31097, 31477, 0, 31436, 31438}));
  // Without tab groups: no group items and no trailing separator.
  EXPECT_EQ(Commands(TabContextMenu(false, false, 0xF)), (std::vector<std::int32_t>{31101, 31097, 31477}));
  // The last item must be a command; a separator left at the end would show up as 0.
  EXPECT_EQ(Commands(TabContextMenu(true, false, 0xF)).back(), 31100);
}

TEST(HotKeys, TableAndActions) {
  // Ctrl+Alt+Shift with F8, F6 and F4, each on an accelerator command of its own.
  const auto& table = HotKeyTable();
  EXPECT_EQ(table[0].keyCode, WXK_F8);
  EXPECT_EQ(table[1].keyCode, WXK_F6);
  EXPECT_EQ(table[2].keyCode, WXK_F4);
  for (const HotKeyEntry& e : table) {
    EXPECT_GT(e.command, 0);
    EXPECT_LE(e.command, 32767);  // a toolkit id
    // Looking the command up must lead back to the same key, which also fails if two entries share
    // a command.
    EXPECT_EQ(HotKeyOfCommand(e.command), e.key);
  }
  EXPECT_EQ(HotKeyOfCommand(30208), std::nullopt);
  // The expected action with a live window and without one; without it each key does nothing.
  struct Case {
    HotKey key;
    HotKeyAction live, none;
  } cases[] = {
      {HotKey::Capture, HotKeyAction::CaptureStill, HotKeyAction::Nothing},
      {HotKey::ActivateLive, HotKeyAction::ActivateLiveWindow, HotKeyAction::Nothing},
      {HotKey::QuickSave, HotKeyAction::QuickSave, HotKeyAction::Nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotKeyActionFor(c.key, true), c.live);
    EXPECT_EQ(HotKeyActionFor(c.key, false), c.none);
  }
}

TEST(OverlaySwitches, StoredByCameraKindAndSelector) {
  using F = frames::OverlayFacts;
  // Selectors 0, 1, 2, 3, 6 in this order.
  struct Case {
    // The five flags are matched by position with the selectors array below, so a change to the
    // order of one needs the same change in the other. The first two rows differ only in the last
    // fact, which decides selector 6 alone.
    const char* name;
    F facts;
    bool stored[5];
  } cases[] = {
      {"library camera with focus control", {1, 0, false, 0, true}, {true, true, true, true, true}},
      {"library camera without focus control", {1, 0, false, 0, false}, {true, true, true, true, false}},
      {"uvc family 3", {3, 3, false, 0, true}, {true, true, true, false, false}},
      {"uvc family 1", {3, 1, false, 0, true}, {false, true, false, false, false}},
      {"uvc own driver", {3, 7, true, 0, true}, {false, true, true, false, false}},
      {"uvc other family", {3, 2, false, 0, true}, {false, false, false, false, false}},
      {"network camera with flag 0x800", {2, 0, false, 0x800, true}, {false, true, false, false, false}},
      {"network camera without it", {2, 0, false, 0x400, true}, {false, false, false, false, false}},
      {"video file", {4, 0, false, 0, true}, {false, false, false, false, false}},
  };
  const std::int32_t selectors[5] = {0, 1, 2, 3, 6};
  for (const Case& c : cases)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(frames::OverlaySwitchStored(c.facts, selectors[i]), c.stored[i]) << c.name << " selector " << selectors[i];
  // The facts are those of the first row, for which the five listed selectors are all stored, so a
  // refusal here can come only from the selector.
  for (std::int32_t other : {-1, 4, 5, 7})
    EXPECT_FALSE(frames::OverlaySwitchStored({1, 0, false, 0, true}, other)) << other;
}

}  // namespace
}  // namespace lumavist::mainframe
