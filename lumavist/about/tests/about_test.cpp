// The About box's texts as a table over the edition's values, and the dialog: no empty
// contact lines, the update button only with an update ready, Ctrl+C's lines in order.
#include "about/about_dialog.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include "testsupport/wx_session.h"

namespace lumavist::about {
namespace {

// A key with no entry comes back as its own text, so a lookup under an unexpected key shows up by
// name in the failing comparison.
wxString Text(std::string_view key) {
  if (key == "ids_rchar") return "(R)";
  if (key == "ids_tmchar") return "(TM)";
  if (key == "ids_about") return "About";
  if (key == "ids_built") return "Built";
  if (key == "ids_version") return "Version";
  if (key == "ids_compatible") return "Compatible";
  if (key == "ids_tel") return "Tel";
  if (key == "ids_email") return "E-mail";
  return wxString::FromUTF8(key.data(), key.size());
}

// Marks, display name, telephone, e-mail and link text stay unset here, so each test adds just the
// fact it is about.
AboutFacts Base() {
  AboutFacts f;
  f.application = "Scope";
  f.company = "Acme";
  f.version = "1.2.3.20260101";
  f.buildDate = "Jan  5 2026";
  f.buildTime = "10:20:30";
  f.linkAddress = "https://example.com";
  f.language = "en";
  return f;
}

TEST(AboutTexts, ProductLineAndTitle) {
  struct Row {
    const char* what;
    // The rows' lambdas capture nothing, which is what lets them convert to this plain function
    // pointer; a row that needs outside state would not compile.
    void (*change)(AboutFacts&);
    const char* product;
    const char* title;
  };
  // A name that already contains the other is not doubled. Company "Scope Labs" holds "Scope", so
  // the company and its mark drop out and "Scope(R)" is left; application "Acme Scope" holds
  // "Acme", so no second "Acme" goes in front. An unknown mark such as "x" adds nothing.
  const Row rows[] = {
      {"company and application with marks", [](AboutFacts& f) { f.applicationMark = "tm"; f.companyMark = "r"; },
       "Acme(R) Scope(TM)", "About Scope"},
      {"company holds the application name",
       [](AboutFacts& f) { f.company = "Scope Labs"; f.applicationMark = "r"; f.companyMark = "tm"; },
       "Scope(R)", "About Scope"},
      {"application holds the company name", [](AboutFacts& f) { f.application = "Acme Scope"; }, "Acme Scope",
       "About Acme Scope"},
      {"unknown mark", [](AboutFacts& f) { f.applicationMark = "x"; }, "Acme Scope", "About Scope"},
      {"display name", [](AboutFacts& f) { f.display = "Scope Pro"; f.displayInTitle = true; }, "Scope Pro",
       "About Scope Pro"},
      {"display name not in the title", [](AboutFacts& f) { f.display = "Scope Pro"; }, "Scope Pro", "About Scope"},
      {"company in title", [](AboutFacts& f) { f.companyInTitle = true; }, "Acme Scope", "About Acme Scope"},
      {"japanese: about last", [](AboutFacts& f) { f.language = "ja"; }, "Acme Scope", "Scope About"},
      {"japanese with company", [](AboutFacts& f) { f.language = "ja"; f.companyInTitle = true; }, "Acme Scope",
       "Acme Scope About"},
      {"japanese with display", [](AboutFacts& f) { f.language = "ja"; f.display = "P"; f.displayInTitle = true; },
       "P", "P About"},
      {"only exactly ja", [](AboutFacts& f) { f.language = "ja_JP"; }, "Acme Scope", "About Scope"},
  };
  for (const Row& r : rows) {
    // Each row starts from fresh facts, so one row's change cannot leak into the next.
    AboutFacts f = Base();
    r.change(f);
    EXPECT_EQ(ProductLine(f, Text), r.product) << r.what;
    EXPECT_EQ(AboutTitle(f, Text), r.title) << r.what;
  }
}

// One set of facts is changed step by step, so order matters: the line checks run on the base
// values before the link rows overwrite address and text.
TEST(AboutTexts, LinesAndLink) {
  AboutFacts f = Base();
  EXPECT_EQ(BuildLine(f, Text), "Built: Jan  5 2026 10:20:30");
  // Only the start and the end are compared; what stands between them is left open.
  EXPECT_TRUE(VersionLine(f, Text).StartsWith("Version: "));
  EXPECT_TRUE(VersionLine(f, Text).EndsWith(", 1.2.3.20260101"));
  EXPECT_EQ(CompatibilityLine(Text), "Compatible: Linux");
  EXPECT_EQ(RightsLine(f), wxString::FromUTF8("Copyright \u00a9 2026 Acme"));
  struct Row {
    const char* address;
    const char* text;
    LinkShow show;
    const char* label;
  };
  // The text wins over the address, and an empty text falls back to it. An empty address leaves
  // plain text without a link. A "0" in either field hides the link, and so do two empty fields; a
  // hidden link has an empty label.
  const Row rows[] = {{"https://a", "", LinkShow::Link, "https://a"}, {"https://a", "Site", LinkShow::Link, "Site"},
                      {"", "Site", LinkShow::TextOnly, "Site"},       {"0", "Site", LinkShow::Hidden, ""},
                      {"https://a", "0", LinkShow::Hidden, ""},        {"", "", LinkShow::Hidden, ""}};
  for (const Row& r : rows) {
    f.linkAddress = r.address;
    f.linkText = r.text;
    EXPECT_EQ(LinkKind(f), r.show) << r.address << "|" << r.text;
    EXPECT_EQ(LinkLabel(f), r.label) << r.address << "|" << r.text;
  }
  // A telephone number alone does not bring up the contact lines; they appear once the e-mail is
  // there too.
  f.telephone = "123";
  EXPECT_FALSE(ShowsContactLines(f));
  f.email = "a@b";
  EXPECT_TRUE(ShowsContactLines(f));
  // An empty part adds no line at all, not even a blank one, and each part that is present ends in
  // CR LF, the last one included.
  EXPECT_EQ(ClipboardText("P", "", "V", "B", ""), "P\r\nV\r\nB\r\n");
}

class AboutWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("about_test")); }
  void SetUp() override { testsupport::FailOnWxAssert(); }
};

TEST_F(AboutWindow, ContactLinesUpdateButtonAndCopy) {
  // The frame is the parent of all three dialogs and must outlive them. They live on the stack in
  // inner blocks, so each is gone before the next is built and before the frame is destroyed.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  AboutFacts f = Base();
  f.linkText = "Example";
  int height = 0;
  {
    // An empty update callback hides the button but still creates it, so the lookup below may be
    // dereferenced; the contact windows are not created at all.
    AboutDialog plain(frame, f, Text, {});
    EXPECT_EQ(plain.GetTitle(), "About Scope");
    EXPECT_EQ(plain.FindWindow(kAboutTelephone), nullptr);
    EXPECT_EQ(plain.FindWindow(kAboutEmail), nullptr);
    EXPECT_FALSE(plain.FindWindow(kAboutUpdate)->IsShown());
    // The last line copied is the link's text "Example", not its address.
    EXPECT_EQ(plain.ClipboardText(), wxString("Acme Scope\r\n") + RightsLine(f) + "\r\n" + VersionLine(f, Text) +
                                         "\r\n" + BuildLine(f, Text) + "\r\nExample\r\n");
    height = plain.GetSize().y;
  }
  f.telephone = "+1 555";
  f.email = "help@example.com";
  // Declared outside the block because the dialog's callback holds a reference to it.
  int runs = 0;
  {
    AboutDialog full(frame, f, Text, [&] { ++runs; });
    EXPECT_EQ(full.FindWindow(kAboutTelephone)->GetLabel(), "Tel: +1 555");
    EXPECT_EQ(full.FindWindow(kAboutEmail)->GetLabel(), "E-mail: help@example.com");
    EXPECT_TRUE(full.FindWindow(kAboutUpdate)->IsShown());
    EXPECT_GT(full.GetSize().y, height) << "without contact lines the box is shorter";
    // The event goes straight to the button's handler and is processed before the call returns, so
    // the counter can be checked without running an event loop.
    wxCommandEvent click(wxEVT_BUTTON, kAboutUpdate);
    full.FindWindow(kAboutUpdate)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(runs, 1);
  }
  f.linkText = "0";
  {
    AboutDialog noLink(frame, f, Text, {});
    // Telephone and e-mail are still set here, yet the copy below has four lines: product, rights,
    // version and build. Contact lines are thus not part of the copied text.
    EXPECT_EQ(noLink.FindWindow(kAboutLink), nullptr);
    // An empty link copies four lines.
    EXPECT_EQ(noLink.ClipboardText().Freq('\n'), 4u);
  }
  frame->Destroy();
}

}  // namespace
}  // namespace lumavist::about
