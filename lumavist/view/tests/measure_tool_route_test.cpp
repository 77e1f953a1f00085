// The measurement tools reached as a person reaches them: the kind command through the image
// page, then mouse events through the view's own handlers.
#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "measure/angle.h"
#include "measure/line2.h"
#include "measure/measure_definitions.h"
#include "measure/poly.h"
#include "measure/tools/drawing_tools.h"
#include "testsupport/wx_pump.h"
#include "view/image_frame.h"
#include "view/view_commands.h"

namespace lumavist::measure {
void PrintTo(const IPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
}  // namespace lumavist::measure

namespace lumavist::view {
namespace {

constexpr int kCmdPolygonByClicks = 31191;  // Polygon > Multipoint Connection, kind 8

image::PackedDib GreyImage(int w, int h) {
  image::BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = 24;
  image::PackedDib img = image::NewPackedDib(hd);
  std::fill_n(img.Pixels(), static_cast<std::size_t>(img.Stride()) * h, std::uint8_t{90});
  return img;
}

class ToolRoute : public testsupport::StrictWxSuite {
 protected:

  void SetUp() override {
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(900, 700));
    parent_->Show();
    view_ = OpenImageWindow(parent_, context_, GreyImage(300, 200), "route.bmp");
    ASSERT_NE(view_, nullptr);
    Pump();
    view_->SetZoomPercent(100);
    Pump();
  }
  void TearDown() override {
    if (view_) view_->GetParent()->GetParent()->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  static void Pump() { testsupport::Pump({.rounds = 20}); }

  wxWindow* Page() const { return view_->GetParent(); }
  void Command(int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(Page());
    Page()->GetEventHandler()->ProcessEvent(e);
  }
  bool Enabled(int id) {
    wxUpdateUIEvent e(id);
    e.SetEventObject(Page());
    Page()->GetEventHandler()->ProcessEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
  }
  // A mouse event at an image pixel, through the view's handlers, with the modifiers held.
  void Mouse(wxEventType type, measure::IPoint at, bool shift = false, bool control = false) {
    const IntRect r = view_->GetImageRect();
    const IntPoint s = view_->ScrollPosition();
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
    e.SetShiftDown(shift);
    e.SetControlDown(control);
    e.SetEventObject(view_);
    view_->GetEventHandler()->ProcessEvent(e);
  }
  void Click(measure::IPoint at) {
    Mouse(wxEVT_MOTION, at);
    Mouse(wxEVT_LEFT_DOWN, at);
    Mouse(wxEVT_LEFT_UP, at);
  }
  void RightClick(measure::IPoint at, bool shift = false, bool control = false) {
    Mouse(wxEVT_RIGHT_DOWN, at, shift, control);
    Mouse(wxEVT_RIGHT_UP, at, shift, control);
  }
  // The newest object when the current layer holds `count`, as a polygon.
  const measure::Poly* LastPolygon(std::size_t count) const {
    const measure::CLayer* layer = view_->Measurements().CurrentLayer();
    if (!layer || layer->Objects().size() != count) return nullptr;
    return dynamic_cast<const measure::Poly*>(layer->Objects().back().get());
  }

  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  ImageViewWindow* view_ = nullptr;
};

// A finished polygon of four clicked corners; a right click with Shift or Control on a
// corner takes that corner out and keeps the polygon tool, a plain right click switches to
// the select tool and leaves the corners.
TEST_F(ToolRoute, RightClickWithShiftOrControlRemovesThePolygonCornerUnderThePointer) {
  const struct {
    const char* name;
    bool shift, control;
    std::int32_t dx;  // each case draws its own polygon beside the last
  } cases[] = {{"Shift", true, false, 0}, {"Control", false, true, 140}};
  std::size_t drawn = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto at = [&](std::int32_t x, std::int32_t y) { return measure::IPoint{x + c.dx, y}; };
    const std::vector<measure::IPoint> corners = {at(20, 20), at(120, 20), at(150, 70), at(120, 120)};
    Command(kCmdPolygonByClicks);
    ASSERT_EQ(view_->CurrentMeasureKind(), 8);
    for (const measure::IPoint& p : corners) Click(p);
    RightClick(at(40, 110));  // ends the polygon: the rubber corner goes
    const measure::Poly* poly = LastPolygon(++drawn);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->outer, corners);

    RightClick(at(150, 70), c.shift, c.control);
    EXPECT_EQ(poly->outer, (std::vector<measure::IPoint>{at(20, 20), at(120, 20), at(120, 120)}));
    EXPECT_EQ(view_->CurrentMeasureKind(), 8);
  }
  // Without a modifier the same click is the tool toggle.
  const measure::Poly* poly = LastPolygon(drawn);
  ASSERT_NE(poly, nullptr);
  RightClick(poly->outer[1]);
  EXPECT_EQ(poly->outer.size(), 3u);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindSelect);
}

// Angle > 3 Points and 4 Points: clicks through the view build the angles with the
// program's style for them, and each shows its angle.
TEST_F(ToolRoute, AngleCommandsBuildAnglesClickByClick) {
  Command(30851);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindAngle3);
  for (const measure::IPoint p : {measure::IPoint{20, 120}, {80, 120}, {80, 40}}) {
    Mouse(wxEVT_MOTION, p);
    Click(p);
  }
  // The third click is refused by the complete angle, which finishes it where the move left it.
  const measure::CLayer* layer = view_->Measurements().CurrentLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Objects().size(), 1u);
  const auto* three = dynamic_cast<const measure::Angle*>(layer->Objects()[0].get());
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(three->finished);
  EXPECT_EQ(three->pts[1], (measure::IPoint{80, 120}));
  double radians = 0;
  ASSERT_TRUE(three->GetAngle(radians));
  EXPECT_NEAR(radians, 1.5707963267948966, 1e-12);
  EXPECT_EQ(three->logpen.color, context_.measure.styles.groups[measure::kStyleAngle].pen.color);

  Command(30850);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindAngle4);
  for (const measure::IPoint p : {measure::IPoint{150, 100}, {250, 100}, {160, 150}, {240, 70}}) {
    Mouse(wxEVT_MOTION, p);
    Click(p);
  }
  ASSERT_EQ(layer->Objects().size(), 2u);
  const auto* four = dynamic_cast<const measure::Angle*>(layer->Objects()[1].get());
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->finished);
  EXPECT_EQ(four->count, 4);
  EXPECT_EQ(four->pts[3], (measure::IPoint{240, 70}));
}

// The parallel-lines command builds a PARALLEL2 in four clicks in its family's style; the
// parallels-to-a-base command takes clicks until the right button.
TEST_F(ToolRoute, LineCommandsBuildLinesClickByClick) {
  Command(30925);
  EXPECT_EQ(view_->CurrentMeasureKind(), 10);
  for (const measure::IPoint p : {measure::IPoint{20, 40}, {120, 40}, {30, 90}, {110, 95}}) Click(p);
  const measure::CLayer* layer = view_->Measurements().CurrentLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Objects().size(), 1u);
  const auto* pair = dynamic_cast<const measure::Line2*>(layer->Objects()[0].get());
  ASSERT_NE(pair, nullptr);
  EXPECT_TRUE(pair->finished);
  EXPECT_EQ(pair->points[3], (measure::IPoint{110, 90})) << "kept on the parallel";
  double distance = 0;
  ASSERT_TRUE(pair->GetDistance(distance));
  EXPECT_EQ(distance, 50);
  EXPECT_EQ(pair->logpen.color, context_.measure.styles.groups[measure::kStyleParallel].pen.color);

  Command(31660);
  EXPECT_EQ(view_->CurrentMeasureKind(), 39);
  for (const measure::IPoint p : {measure::IPoint{20, 40}, {120, 40}, {70, 50}, {70, 60}}) Click(p);
  Mouse(wxEVT_MOTION, {70, 80});
  RightClick({70, 80});
  ASSERT_EQ(layer->Objects().size(), 2u);
  const auto* any = dynamic_cast<const measure::Line2*>(layer->Objects()[1].get());
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->anyPoints.size(), 4u);
  EXPECT_TRUE(any->finished);
  ASSERT_TRUE(any->GetDistance(distance));
  EXPECT_EQ(distance, 20);
  EXPECT_EQ(view_->CurrentMeasureKind(), 39) << "the right button ended the object, not the kind";
}

// Custom > a user object type of a point and two parallels: each member is drawn with its own
// tool by real clicks; the finished pair forms one labelled, selected group; the right button
// first drops a begun measurement with its open group, then leaves the tool.
TEST_F(ToolRoute, ObjectTypeMembersDrawnClickByClickFormOneGroup) {
  measure::ObjectType gap;
  gap.name = "gap";
  gap.kinds = {2, 10};
  context_.measure.definitions.objectTypes = std::vector<measure::ObjectType>{gap};
  EXPECT_FALSE(Enabled(kCmdFirstObjectType)) << "no layer to measure in yet";
  // A first measurement makes the layer.
  Command(30925);
  for (const measure::IPoint p : {measure::IPoint{150, 20}, {250, 20}, {150, 40}, {250, 40}}) Click(p);
  ASSERT_TRUE(Enabled(kCmdFirstObjectType));
  Command(kCmdFirstObjectType);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindObjectToObject);
  Click({30, 30});
  for (const measure::IPoint p : {measure::IPoint{20, 60}, {120, 60}, {30, 110}, {110, 115}}) Click(p);
  const measure::CLayer* layer = view_->Measurements().CurrentLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Objects().size(), 3u);
  ASSERT_EQ(layer->Groups().size(), 1u);
  const measure::ObjectGroup& group = *layer->Groups()[0];
  EXPECT_EQ(group.type, std::optional<std::string>("gap"));
  EXPECT_EQ(group.labelled, 1);
  ASSERT_EQ(group.members.size(), 2u);
  const auto* pair = dynamic_cast<const measure::Line2*>(group.members[1]);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->points[3], (measure::IPoint{110, 110})) << "kept on the parallel";
  EXPECT_EQ(view_->Measurements().Selection().Selected().size(), 2u);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindObjectToObject) << "the next measurement of the type";

  Click({200, 150});
  ASSERT_EQ(layer->Objects().size(), 4u);
  ASSERT_EQ(layer->Groups().size(), 2u);
  RightClick({200, 150});
  EXPECT_EQ(layer->Objects().size(), 3u);
  EXPECT_EQ(layer->Groups().size(), 1u);
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindObjectToObject);
  RightClick({200, 150});
  EXPECT_EQ(view_->CurrentMeasureKind(), measure::kKindSelect);
  EXPECT_EQ(layer->Objects().size(), 3u) << "the finished measurement stays";
}

// Every kind of these menus and group buttons has its tool, and each is offered.
TEST_F(ToolRoute, KindCommandsWithToolsAreOffered) {
  const struct {
    int id;
    bool enabled;
  } cases[] = {
      {30925, true}, {30936, true}, {31660, true}, {31642, true},  // parallel lines
      {30924, true}, {30934, true}, {31669, true},                 // vertical lines
      {31573, true}, {31574, true},                                // profile degree, flatness ratio
      {31661, true}, {30944, true},                                // their group buttons
      {30851, true},  {30850, true},  {30849, true},                  // angles by three and four points, their group
      {30852, true},  {31017, true},  {30928, true},  {31191, true},  {30858, true},  {31475, true},
      {30927, true},  {30857, true},  {30854, true},
  };
  for (const auto& c : cases) EXPECT_EQ(Enabled(c.id), c.enabled) << c.id;
}

}  // namespace
}  // namespace lumavist::view
