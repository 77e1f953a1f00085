// Status layouts of the main frame: templates, widths, the layout messages and the small
// pane rules.
#include "mainframe/status_layout.h"

#include <gtest/gtest.h>

namespace lumavist::mainframe {
namespace {

// Every character is 7 pixels wide; keys translate to fixed English texts.
StatusSizing TestSizing(std::uint32_t cx = 1920, int dpi = 96) {
  // The maximised width and dpi are parameters so that a test can scale panes without touching the
  // text metrics. The unit names, magnifications and temperature flag keep their defaults until a
  // test sets them.
  StatusSizing s;
  s.maximizedWidth = cx;
  s.dpi = dpi;
  s.textWidth = [](const wxString& t) { return static_cast<int>(t.length()) * 7; };
  // Keys outside this list fall through to the last return and come back as their own text, so an
  // untranslated label is measured by the length of its key.
  s.text = [](std::string_view key) -> wxString {
    if (key == "ids_mul") return "x";
    if (key == "ids_zoom") return "Zoom";
    if (key == "ids_selection") return "Selection";
    if (key == "ids_gray") return "Gray";
    if (key == "ids_hw") return "HW";
    if (key == "ids_framerate") return "Frame rate";
    if (key == "ids_frame") return "Frame";
    if (key == "ids_pixel") return "pixel";
    if (key == "ids_ucelsius") return "C";
    if (key == "ids_ufahrenheit") return "F";
    return wxString::FromUTF8(key.data(), key.size());
  };
  return s;
}

// Uses the same 7 pixels per character as the textWidth callback, so a long expected text can be
// written out instead of counted by hand.
int Width(const char* text) { return static_cast<int>(wxString(text).length()) * 7; }

// Keeps the order of the panes, so comparing the result checks their sequence from left to right
// as well as which ones are present.
std::vector<int> Ids(const std::vector<StatusPaneSpec>& panes) {
  std::vector<int> ids;
  for (const auto& p : panes) ids.push_back(p.id);
  return ids;
}

// The reference points into the vector passed in. Given a temporary, it lives only to the end of
// the full expression, so callers read a member at once or keep the vector in a local first.
const StatusPaneSpec& Pane(const std::vector<StatusPaneSpec>& panes, int id) {
  for (const auto& p : panes)
    if (p.id == id) return p;
  // An absent id throws instead of returning some default pane, so the test fails rather than
  // comparing made-up values.
  throw std::runtime_error("no pane");
}

TEST(StatusTemplates, PanesPerEditionAndLayout) {
  const auto s = TestSizing();
  // The flag picks the edition. With true the image layout ends in 159; with false that pane gives
  // way to 31259 and 158. The live layout gains 31262 and 31259 ahead of 31260 when the flag is
  // false.
  EXPECT_EQ((std::vector<int>{149, 154, 283, 152, 156, 179, 159}), Ids(BuildStatusLayout(StatusLayout::Image, true, s)));
  EXPECT_EQ((std::vector<int>{149, 154, 283, 152, 156, 179, 31259, 158}),
            Ids(BuildStatusLayout(StatusLayout::Image, false, s)));
  EXPECT_EQ((std::vector<int>{140, 31263, 173, 147, 31260}), Ids(BuildStatusLayout(StatusLayout::Live, true, s)));
  EXPECT_EQ((std::vector<int>{140, 31263, 173, 147, 31262, 31259, 31260}),
            Ids(BuildStatusLayout(StatusLayout::Live, false, s)));
  EXPECT_EQ((std::vector<int>{122}), Ids(BuildStatusLayout(StatusLayout::Idle, false, s)));
  EXPECT_EQ((std::vector<int>{141, 144, 142}), Ids(BuildStatusLayout(StatusLayout::Browse, false, s)));
  EXPECT_EQ((std::vector<int>{169}), Ids(BuildStatusLayout(StatusLayout::Thumbnail, true, s)));
  EXPECT_EQ((std::vector<int>{154, 151, 152}), Ids(BuildStatusLayout(StatusLayout::Stitch, false, s)));
  EXPECT_EQ((std::vector<int>{154, 152}), Ids(BuildStatusLayout(StatusLayout::FocusStacking, false, s)));
  EXPECT_EQ((std::vector<int>{152, 154}), Ids(BuildStatusLayout(StatusLayout::Compare, false, s)));
  EXPECT_EQ((std::vector<int>{566, 563}), Ids(BuildStatusLayout(StatusLayout::Database, false, s)));
}

TEST(StatusTemplates, StretchIconsAndClearedTexts) {
  const auto s = TestSizing();
  // Thumbnail is left out of this list because its pane does not stretch; it is checked on its own
  // after the loop.
  for (auto layout : {StatusLayout::Idle, StatusLayout::Image, StatusLayout::Live, StatusLayout::Browse,
                      StatusLayout::Stitch, StatusLayout::FocusStacking, StatusLayout::Compare,
                      StatusLayout::Database}) {
    const auto panes = BuildStatusLayout(layout, false, s);
    // This has to be an ASSERT: calling front() on an empty vector would be undefined behaviour,
    // so the test must stop here.
    ASSERT_FALSE(panes.empty());
    EXPECT_TRUE(panes.front().stretch) << static_cast<int>(layout);
    for (std::size_t i = 1; i < panes.size(); ++i) EXPECT_FALSE(panes[i].stretch);
  }
  EXPECT_FALSE(BuildStatusLayout(StatusLayout::Thumbnail, false, s).front().stretch);

  const auto idle = BuildStatusLayout(StatusLayout::Idle, false, s);
  // Compares the whole spec, so the members not listed must hold their defaults too.
  EXPECT_EQ((StatusPaneSpec{122, 200, true, kIconApplication}), idle.front());

  const auto image = BuildStatusLayout(StatusLayout::Image, true, s);
  EXPECT_EQ(kIconZoom, Pane(image, 152).icon);
  EXPECT_TRUE(Pane(image, 159).clearText);
  EXPECT_TRUE(Pane(image, 179).clearText);
  EXPECT_FALSE(Pane(image, 149).clearText);
  EXPECT_FALSE(Pane(BuildStatusLayout(StatusLayout::Image, false, s), 179).icon);
  EXPECT_EQ(kIconCalibration, Pane(BuildStatusLayout(StatusLayout::Image, false, s), 158).icon);

  for (const auto& p : BuildStatusLayout(StatusLayout::Live, false, s)) EXPECT_TRUE(p.clearText) << p.id;
  EXPECT_EQ(kIconTemperature, Pane(BuildStatusLayout(StatusLayout::Live, true, s), 31260).icon);

  const auto stitch = BuildStatusLayout(StatusLayout::Stitch, false, s);
  // textKey is a C string, so the characters are compared, not the pointers.
  EXPECT_STREQ("ids_quality", Pane(stitch, 151).textKey);
  EXPECT_TRUE(Pane(stitch, 154).clearText);
  EXPECT_TRUE(Pane(stitch, 152).clearText);
  EXPECT_EQ(kIconBrowse, Pane(BuildStatusLayout(StatusLayout::Browse, false, s), 142).icon);
  EXPECT_EQ(kIconBrowse, Pane(BuildStatusLayout(StatusLayout::Thumbnail, false, s), 169).icon);
}

TEST(StatusWidths, ProportionalAndTextRules) {
  const auto s = TestSizing(1920, 96);
  // The product is formed before the division: 1920 x 200 / 1200 gives 320, while 200 / 1200 on
  // its own would be 0 in integers.
  const auto image = BuildStatusLayout(StatusLayout::Image, false, s);
  // Base sum 1200: proportional panes take cx x base / 1200.
  EXPECT_EQ(1920 * 200 / 1200, Pane(image, 149).width);
  EXPECT_EQ(1920 * 80 / 1200, Pane(image, 283).width);
  EXPECT_EQ(1920 * 240 / 1200, Pane(image, 158).width);
  // Text rules: extent + 24 logical pixels.
  EXPECT_EQ(7 * 13 + 24, Pane(image, 154).width);             // "99999 x 99999"
  EXPECT_EQ(7 * 13 + 24, Pane(image, 152).width);             // "Zoom: 9999.9%"
  EXPECT_EQ(7 * 24 + 24, Pane(image, 156).width);             // "Selection: 99999 x 99999"
  EXPECT_EQ(Width("XY: 9999, 9999; RGB: 65535, 65535, 65535; Gray: 65535") + 24, Pane(image, 179).width);
  // With unitNames empty, the translated ids_pixel text stands in as the unit: 18 characters give
  // 126, plus 24 makes 150.
  EXPECT_EQ(Width("pixel 1/1000000000") + 24, Pane(image, 31259).width);  // no other unit defined
  const auto live = BuildStatusLayout(StatusLayout::Live, true, s);
  EXPECT_EQ(7 * 11 + 24, Pane(live, 147).width);              // "9999 x 9999"
  EXPECT_EQ(Width("HW: 9999/9999; Frame rate: 999.9; Frame: 99999999") + 24, Pane(live, 173).width);
}

TEST(StatusWidths, UnitTemperatureAndMagnification) {
  // At 144 dpi a logical pixel is 1.5 real ones, so 16 becomes 24 and 24 becomes 36 in the sums
  // below. The text callback ignores dpi and stays at 7 per character.
  auto s = TestSizing(1920, 144);
  s.unitNames = {"meter", "micrometer", "angstrom"};
  // UnitTextWidth gives the bare text extent without the 24 logical pixels of padding. The longest
  // name wins: 23 characters make 161.
  EXPECT_EQ(7 * wxString("micrometer 1/1000000000").length(), static_cast<std::size_t>(UnitTextWidth(s)));

  // Without a readable temperature the pane holds the icon only: 16 lp + 8.
  EXPECT_EQ(24 + 8, Pane(BuildStatusLayout(StatusLayout::Live, false, s), 31260).width);
  s.liveTemperature = true;
  // The total is 24 for the icon, 8, 36 of padding and 49 for seven characters, 117 in all. The 8
  // is in real pixels; scaled by dpi it would be 12.
  EXPECT_EQ(24 + 8 + 36 + 7 * 7, Pane(BuildStatusLayout(StatusLayout::Live, false, s), 31260).width);  // "-999.9C"

  // The candidates are "10x: 12345.68" with 13 characters, ": 0.00" with 6, "100x objective: 3.00"
  // with 20 and "pixel: 0" with 8. The third wins, giving 140 + 24 + 36 = 200.
  s.magnifications = {{"10x", 12345.678}, {"", 0}, {"100x objective", 3.0}};
  // Widest of "%s: %.2f" and "pixel: 0", plus 16 and 24 logical pixels.
  EXPECT_EQ(7 * 20 + 24 + 36, Pane(BuildStatusLayout(StatusLayout::Live, false, s), 31262).width);  // "100x objective: 3.00"
}

// A table of a thousand empty slots and a few alike entries: each distinct text is measured
// once, and the widest still wins.
TEST(StatusWidths, AlikeMagnificationsMeasuredOnce) {
  auto s = TestSizing(1920, 96);
  std::vector<wxString> measured;
  // Records each measured text, so the test can count calls as well as check the resulting width.
  s.textWidth = [&measured](const wxString& t) {
    measured.push_back(t);
    return static_cast<int>(t.length()) * 7;
  };
  s.magnifications.assign(1000, {"", 0});
  // The two equal entries sit far apart with empty slots between them, so comparing only
  // neighbours would measure "40x: 2.50" twice.
  s.magnifications[3] = {"40x", 2.5};
  s.magnifications[700] = {"40x", 2.5};
  s.magnifications[999] = {"4x long name", 25.0};
  const int width = Pane(BuildStatusLayout(StatusLayout::Live, false, s), 31262).width;
  EXPECT_EQ(7 * 19 + 16 + 24, width);  // "4x long name: 25.00"
  std::size_t magnificationTexts = 0;
  // The live layout measures texts for its other panes as well, so only the strings belonging to
  // the magnification pane are counted.
  for (const wxString& t : measured)
    if (t == ": 0.00" || t == "40x: 2.50" || t == "4x long name: 25.00" || t == "pixel: 0") ++magnificationTexts;
  EXPECT_EQ(4u, magnificationTexts);
}

TEST(StatusWidths, SharesUseUnsigned32BitArithmetic) {
  const auto s = TestSizing(1920);
  const auto browse = BuildStatusLayout(StatusLayout::Browse, false, s);
  // The shift divides by 1024 and rounds down: 230400 gives 225, and the 180 share below gives 337
  // from 337.5.
  EXPECT_EQ((1920 * 120) >> 10, Pane(browse, 141).width);
  EXPECT_EQ((1920 * 200) >> 10, Pane(browse, 144).width);
  EXPECT_EQ((1920 * 180) >> 10, Pane(browse, 142).width);
  // A width whose product passes 2^32 wraps as the 32-bit arithmetic does.
  const std::uint32_t cx = 40000000;
  const auto wide = BuildStatusLayout(StatusLayout::Stitch, false, TestSizing(cx));
  // 40000000 x 240 is 9600000000, which wraps to 1010065408 and shifts down to 986392. In 64-bit
  // arithmetic the result would be 9375000.
  EXPECT_EQ(static_cast<int>(static_cast<std::uint32_t>(cx * 240u) >> 10), Pane(wide, 154).width);
  EXPECT_EQ(256, Pane(BuildStatusLayout(StatusLayout::Thumbnail, false, s), 169).width);
}

// One row of the message table: the state before, the message sent, and the action and layout
// expected after it. The name is printed when a check fails.
struct MessageCase {
  const char* name;
  StatusLayout start;
  bool locked;
  UINT message;
  WPARAM wParam;
  StatusLayoutAction action;
  StatusLayout end;
};

TEST(StatusLayoutMessages, Table) {
  // Activating a layout other than the current one sets all three action flags; activating the
  // current one does nothing. A wParam of 0 leaves the layout as it is. For 1132, a wParam of 2
  // sets all flags even when live is already showing. While locked, messages change nothing and
  // return an empty action.
  const MessageCase cases[] = {
      {"image activated", StatusLayout::Idle, false, 1134, 1, {true, true, true}, StatusLayout::Image},
      {"second image window", StatusLayout::Image, false, 1134, 1, {}, StatusLayout::Image},
      {"image deactivated elsewhere", StatusLayout::Browse, false, 1134, 0, {false, false, true}, StatusLayout::Browse},
      {"browse deactivated", StatusLayout::Image, false, 1133, 0, {false, true, true}, StatusLayout::Image},
      {"browse activated", StatusLayout::Image, false, 1133, 1, {true, true, true}, StatusLayout::Browse},
      {"thumbnail", StatusLayout::Idle, false, 1161, 1, {true, true, true}, StatusLayout::Thumbnail},
      {"stitch", StatusLayout::Idle, false, 1162, 1, {true, true, true}, StatusLayout::Stitch},
      {"focus stacking", StatusLayout::Idle, false, 1163, 1, {true, true, true}, StatusLayout::FocusStacking},
      {"compare", StatusLayout::Idle, false, 1166, 1, {true, true, true}, StatusLayout::Compare},
      {"database", StatusLayout::Idle, false, 1167, 1, {true, true, true}, StatusLayout::Database},
      {"locked", StatusLayout::Idle, true, 1134, 1, {}, StatusLayout::Idle},
      {"locked live", StatusLayout::Image, true, 1132, 2, {}, StatusLayout::Image},
      {"live again", StatusLayout::Live, false, 1132, 1, {}, StatusLayout::Live},
      {"live deactivated", StatusLayout::Live, false, 1132, 0, {}, StatusLayout::Live},
      {"live rebuilt", StatusLayout::Live, false, 1132, 2, {true, true, true}, StatusLayout::Live},
      {"live activated", StatusLayout::Image, false, 1132, 1, {true, true, true}, StatusLayout::Live},
      {"live rebuild from image", StatusLayout::Image, false, 1132, 2, {true, true, true}, StatusLayout::Live},
      {"live deactivated elsewhere", StatusLayout::Image, false, 1132, 0, {false, false, true}, StatusLayout::Image},
      {"not a layout message", StatusLayout::Image, false, 1145, 1, {}, StatusLayout::Image},
  };
  for (const auto& c : cases) {
    // A fresh object for each row keeps the layout and lock of one case from leaking into the
    // next.
    StatusLayoutState state;
    if (c.start != StatusLayout::Idle) {
      // Reach the start layout through its own message.
      const UINT messages[] = {0, 1134, 1132, 1133, 1161, 1162, 1163, 1166, 1167};
      // The array is indexed by the numeric value of StatusLayout, so its order must follow the
      // enum. Slot 0 stands for Idle, which is the starting state and needs no message.
      state.OnLayoutMessage(messages[static_cast<int>(c.start)], 1);
    }
    // Stops the test if the start layout was not reached, for example after the enum was
    // reordered, since the checks below would then mean nothing.
    ASSERT_EQ(c.start, state.Layout()) << c.name;
    // Locking comes after the start layout is reached, because a locked state ignores the message
    // that would lead there.
    state.SetLocked(c.locked);
    EXPECT_EQ(c.action, state.OnLayoutMessage(c.message, c.wParam)) << c.name;
    EXPECT_EQ(c.end, state.Layout()) << c.name;
  }
}

TEST(StatusLayoutMessages, ChildClosed) {
  StatusLayoutState state;
  state.OnLayoutMessage(1134, 1);
  // With true the image layout stays and the action is empty. With false the state falls back to
  // Idle and sets the first two flags but not the third, unlike an activation, which sets all
  // three.
  EXPECT_EQ(StatusLayoutAction{}, state.OnChildClosed(true));
  EXPECT_EQ(StatusLayout::Image, state.Layout());
  EXPECT_EQ((StatusLayoutAction{true, true, false}), state.OnChildClosed(false));
  EXPECT_EQ(StatusLayout::Idle, state.Layout());
}

TEST(StitchIcon, StatesAndRepeats) {
  EXPECT_EQ(176, StitchStateIcon::IconOf(1));
  // States 2 and 4 share picture 178, which the last check of this test relies on. Values outside
  // 1 to 4 give 0, meaning no icon.
  EXPECT_EQ(178, StitchStateIcon::IconOf(2));
  EXPECT_EQ(177, StitchStateIcon::IconOf(3));
  EXPECT_EQ(178, StitchStateIcon::IconOf(4));
  EXPECT_EQ(0, StitchStateIcon::IconOf(0));
  EXPECT_EQ(0, StitchStateIcon::IconOf(5));

  StitchStateIcon icon;
  auto c = icon.Set(1);
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(176, c.icon);
  EXPECT_FALSE(icon.Set(1).changed);
  // Going to no icon counts as a change too, so the caller learns that the picture must be
  // removed.
  c = icon.Set(0);
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(0, c.icon);
  c = icon.Set(1);  // the icon comes back
  EXPECT_TRUE(c.changed);
  EXPECT_EQ(176, c.icon);
  EXPECT_TRUE(icon.Set(2).changed);
  // The comparison is on the icon, not the state: moving from 2 to 4 keeps 178, so nothing is
  // reported.
  EXPECT_FALSE(icon.Set(4).changed);  // same picture
}

TEST(StatusProgress, Rules) {
  // The same pane runs through all the calls, so each step depends on the bar state left by the
  // one before.
  ProgressPane p;
  ApplyStatusProgress(p, "5 s", -1, 0);  // bar off: text only
  EXPECT_FALSE(p.on);
  EXPECT_EQ("5 s", p.text);
  ApplyStatusProgress(p, "4 s", 1, 20);
  EXPECT_TRUE(p.on);
  EXPECT_EQ(100, p.range);
  EXPECT_EQ(20, p.position);
  ApplyStatusProgress(p, "3 s", 1, 40);
  EXPECT_EQ(40, p.position);
  ApplyStatusProgress(p, "", -1, 0);  // show < 0 with the bar on turns it off
  EXPECT_FALSE(p.on);
  // Turns the bar on again, so that the following call with show 0 has something to switch off.
  ApplyStatusProgress(p, "x", 1, 10);
  ApplyStatusProgress(p, "done", 0, 99);
  EXPECT_FALSE(p.on);
  EXPECT_EQ("done", p.text);
}

TEST(StatusPaneCommands, DoubleClicksMenusAndPoints) {
  EXPECT_EQ(std::vector<std::int32_t>{31190}, DoubleClickCommands(149));
  EXPECT_EQ(std::vector<std::int32_t>{30903}, DoubleClickCommands(154));
  EXPECT_EQ(std::vector<std::int32_t>{30866}, DoubleClickCommands(158));
  EXPECT_EQ(std::vector<std::int32_t>{30780}, DoubleClickCommands(152));
  EXPECT_EQ(std::vector<std::int32_t>{31175}, DoubleClickCommands(31259));
  EXPECT_EQ(std::vector<std::int32_t>{30881}, DoubleClickCommands(31262));
  EXPECT_EQ(std::vector<std::int32_t>{31055}, DoubleClickCommands(173));
  // This pane issues two commands, and the comparison fixes their order.
  EXPECT_EQ((std::vector<std::int32_t>{31050, 31052}), DoubleClickCommands(31261));
  EXPECT_TRUE(DoubleClickCommands(122).empty());
  EXPECT_EQ(346, PaneContextMenu(149));
  EXPECT_EQ(345, PaneContextMenu(152));
  EXPECT_EQ(221, PaneContextMenu(31259));
  // 0 means the pane has no context menu, even though 154 does have a double-click command.
  EXPECT_EQ(0, PaneContextMenu(154));

  int x = 0, y = 0;
  // x goes into the low 16 bits and y into the high 16 bits, so 300 and 12 pack to 0x000C012C.
  UnpackPanePoint(PackPanePoint(300, 12), x, y);
  EXPECT_EQ(300, x);
  EXPECT_EQ(12, y);
  // -1 must be cut to 0xFFFF before the halves are joined; its sign bits would otherwise overwrite
  // the 5 in the upper half.
  EXPECT_EQ(0x0005FFFF, PackPanePoint(-1, 5));  // both halves unsigned
}

}  // namespace
}  // namespace lumavist::mainframe
