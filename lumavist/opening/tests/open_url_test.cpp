// The Open URL address rule as a table: trimmed; empty opens nothing; a malformed
// address is refused; and the dialog keeps itself open with the entry text on a refusal.
#include "opening/open_url.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::opening {
namespace {

// Checks the address functions with tables of plain texts, then drives a real dialog through the
// same rule. The window test puts a hook in place of the message box, which records the text and
// answers OK, so nothing waits for a user. It feeds one dialog three entries in turn, and the
// count of recorded boxes carries over from each entry to the next.
TEST(OpenUrl, AddressRule) {
  struct Row {
    const char* text;
    AddressCheck check;
  };
  // A port may be left out, but after a colon it needs digits and a possible value: 554 passes,
  // while an empty one, 55a and 99999 (above 65535) do not. Blanks around the address are dropped;
  // a blank or line break inside it is refused.
  const Row rows[] = {
      {"", AddressCheck::Empty},
      {"   \t ", AddressCheck::Empty},
      {"rtsp://192.168.1.10:554/stream1", AddressCheck::Valid},
      {"  rtsp://cam.local/live  ", AddressCheck::Valid},
      {"RTSP://user:pw@cam.example.com:8554/a?b=c", AddressCheck::Valid},
      {"http://[::1]:8080/video.mjpg", AddressCheck::Valid},
      {"https://example.org/clip.mp4", AddressCheck::Valid},
      {"udp://239.0.0.1:1234", AddressCheck::Valid},
      {"rtsp:/cam/live", AddressCheck::Malformed},
      {"cam.local/live", AddressCheck::Malformed},
      {"://cam", AddressCheck::Malformed},
      {"rtsp://", AddressCheck::Malformed},
      {"rtsp://:554/x", AddressCheck::Malformed},
      {"rtsp://cam:/x", AddressCheck::Malformed},
      {"rtsp://cam:99999/x", AddressCheck::Malformed},
      {"rtsp://cam:55a/x", AddressCheck::Malformed},
      {"rtsp://ca m/x", AddressCheck::Malformed},
      {"rtsp://cam/x\ny", AddressCheck::Malformed},
      {"file:///etc/passwd", AddressCheck::Malformed},
      {"javascript://x", AddressCheck::Malformed},
      {"http://[::1/x", AddressCheck::Malformed},
      {"http://cam;rm -rf/", AddressCheck::Malformed},
  };
  for (const Row& r : rows) EXPECT_EQ(CheckStreamAddress(r.text), r.check) << '"' << r.text << '"';
  EXPECT_EQ(TrimmedAddress("  rtsp://a/b \r\n"), "rtsp://a/b");
}

TEST(OpenUrl, PictureAddressesAreTheOnesEndingInAPictureType) {
  // The blank before the last pattern has to be ignored, or the c.tif row below would not match.
  const wxString patterns = "*.jpg;*.png; *.tif";
  struct Row {
    const char* address;
    bool picture;
  };
  // In b.PNG?size=2#top the query and the fragment do not count, and the type matches *.png
  // whatever its case.
  const Row rows[] = {
      {"http://host/a.jpg", true},
      {"https://host:8080/shots/day%201/b.PNG?size=2#top", true},
      {" http://host/c.tif ", true},
      {"rtsp://cam/stream.jpg", true},
      {"http://host/live", false},
      {"http://host/", false},
      {"http://host.png", false},          // a host, no file
      {"http://host/x.png/feed", false},   // the last segment decides
      {"http://host/a.jpeg", false},       // not one of the patterns
      {"http://host/a.", false},
      {"host/a.jpg", false},               // not an address
  };
  for (const Row& r : rows) EXPECT_EQ(AddressNamesPicture(r.address, patterns), r.picture) << r.address;
  // Without patterns no address names a picture, not even one that matched above.
  EXPECT_FALSE(AddressNamesPicture("http://host/a.jpg", wxString()));
}

class OpenUrlWindow : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::FailOnWxAssert(); }
};

TEST_F(OpenUrlWindow, RefusesAMalformedAddressAndTrimsAGoodOne) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  {
    // The inner block destroys the dialog before its parent frame is told to go.
    OpenUrlDialog d(frame);
    EXPECT_EQ(d.GetTitle(), "Open Url");
    // The cast gives null when the id is missing or belongs to another kind of control, and the
    // assertion stops before the pointer is used.
    auto* edit = dynamic_cast<wxTextCtrl*>(d.FindWindow(1039));
    ASSERT_NE(edit, nullptr);
    edit->ChangeValue("rtsp//cam");
    EXPECT_FALSE(d.Accept());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ui::UiText("ids_inputv"));
    // Blanks only: the dialog stays and says what it wants.
    edit->ChangeValue("   ");
    EXPECT_FALSE(d.Accept());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].StartsWith("Type the address of a stream")) << boxes[1];
    EXPECT_TRUE(d.Address().empty());
    edit->ChangeValue("  rtsp://cam/live ");
    EXPECT_TRUE(d.Accept());
    EXPECT_EQ(d.Address(), "rtsp://cam/live");
    // Still two: a good address is accepted without a message.
    EXPECT_EQ(boxes.size(), 2u);
  }
  frame->Destroy();
}

}  // namespace
}  // namespace lumavist::opening
