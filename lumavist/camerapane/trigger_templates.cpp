#include "camerapane/trigger_templates.h"

#include <wx/string.h>

#include "camerapane/dialog_templates.h"

namespace lumavist::camerapane {

namespace {

// ---- templates -------------------------------------------------------------------------------
// One table of controls in dialog units (180 wide); the three templates derive from it.

enum class Kind { Button, Label, RightLabel, CentreLabel, Choice, Radio, RadioFirst, Check, Slider, Value, Edit, Spin };
enum Face : std::uint8_t { kBoth, kVideo, kTrigger };
struct Control {
  int id;
  Kind kind;
  const char* label;
  int x, y, w, h;
  Face face;
  bool gainOnly;
};

// Template 1381 (device type 8). Labels without an id get 0 (an unnamed static). Lists,
// sliders and edit fields are drawn about 34 pixels (21 units) tall, whatever the
// table asks (GTK): the rows leave them that room and labels sit centred beside them. A face's
// rows are measured from its first row: the Auto Exposure box and the Trigger Source label
// share it, the source list 5 units above its label.
constexpr Control kControls[] = {
    {1092, Kind::Button, "Snap", 8, 3, 78, 28, kBoth, false},
    {1101, Kind::Button, "Record", 92, 3, 78, 28, kBoth, false},
    {0, Kind::Label, "Resolution:", 2, 39, 50, 11, kBoth, false},
    {1147, Kind::Choice, "", 52, 33, 123, 12, kBoth, false},
    {0, Kind::Label, "Format:", 2, 62, 50, 11, kBoth, false},
    {1166, Kind::Choice, "", 52, 56, 123, 12, kBoth, false},
    {1162, Kind::RadioFirst, "Video Mode", 6, 79, 74, 10, kBoth, false},
    {1461, Kind::Radio, "Trigger Mode", 100, 79, 76, 10, kBoth, false},
    {1129, Kind::Check, "Auto Exposure", 3, 98, 134, 13, kVideo, false},
    {1465, Kind::Label, "Exposure Target:", 2, 113, 83, 10, kVideo, false},
    {1139, Kind::RightLabel, "0", 122, 113, 53, 8, kVideo, false},
    {1132, Kind::Slider, "", 2, 124, 173, 12, kVideo, false},
    {1466, Kind::Label, "Exposure Time:", 2, 149, 83, 10, kVideo, false},
    {1144, Kind::Value, "0", 112, 146, 63, 16, kVideo, false},
    {1137, Kind::Slider, "", 2, 163, 173, 12, kVideo, false},
    {2000, Kind::Label, "Gain:", 2, 188, 83, 10, kVideo, false},
    {1157, Kind::Value, "0", 112, 185, 63, 16, kVideo, true},
    {1142, Kind::Slider, "", 2, 202, 173, 12, kVideo, true},
    {1063, Kind::Button, "Options...", 9, 225, 76, 15, kVideo, false},
    {1316, Kind::Button, "Defaults", 94, 225, 76, 15, kVideo, false},
    {1104, Kind::Label, "Trigger Source:", 2, 250, 70, 11, kTrigger, false},
    {1496, Kind::Choice, "", 82, 245, 93, 12, kTrigger, false},
    {2001, Kind::Label, "Exposure Time:", 2, 268, 83, 10, kTrigger, false},
    {2002, Kind::RightLabel, "Gain:", 112, 268, 65, 10, kTrigger, true},
    {1486, Kind::CentreLabel, "s", 6, 280, 25, 10, kTrigger, false},
    {1488, Kind::CentreLabel, "ms", 49, 280, 25, 10, kTrigger, false},
    {1490, Kind::CentreLabel, "us", 91, 280, 25, 10, kTrigger, false},
    {1434, Kind::Edit, "", 3, 292, 29, 12, kTrigger, false},
    {1431, Kind::Spin, "", 32, 292, 12, 14, kTrigger, false},
    {1480, Kind::Edit, "", 45, 292, 31, 12, kTrigger, false},
    {1436, Kind::Spin, "", 76, 292, 11, 14, kTrigger, false},
    {1435, Kind::Edit, "", 87, 292, 34, 12, kTrigger, false},
    {1154, Kind::Spin, "", 121, 292, 11, 14, kTrigger, false},
    {1433, Kind::Edit, "", 135, 292, 30, 12, kTrigger, true},
    {1430, Kind::Spin, "", 165, 292, 12, 14, kTrigger, true},
    {1467, Kind::Button, "Single", 3, 314, 70, 18, kTrigger, false},
    {1468, Kind::Button, "Loop", 105, 314, 70, 18, kTrigger, false},
    {1471, Kind::Button, "Multiple", 3, 336, 59, 18, kTrigger, false},
    {1474, Kind::Edit, "", 72, 336, 27, 12, kTrigger, false},
    {1476, Kind::Spin, "", 99, 336, 11, 14, kTrigger, false},
    {1478, Kind::Button, "Options...", 116, 336, 59, 18, kTrigger, false},
};

// Dialog units to the pixels of the pane's groups (270 pixels wide: the labels' texts fit).
int Px(int du) { return du * 3 / 2; }
int Py(int du) { return du * 13 / 8; }

wxString StaticTag(const wxString& name) {
  return name.empty() ? wxString("<object class=\"wxStaticText\">")
                      : "<object class=\"wxStaticText\" name=\"" + name + "\">";
}

wxString ControlXrc(const Control& c, int y, int x, const char* label) {
  // Unnamed labels get no name: the toolkit gives them an id of their own.
  const wxString name = c.id ? wxString::Format("%d", c.id) : wxString();
  const wxString pos = wxString::Format("<pos>%d,%d</pos>", Px(x), Py(y));
  const bool fixedHeight = c.kind == Kind::Button || c.kind == Kind::Value || c.kind == Kind::Spin;
  const wxString size = wxString::Format("<size>%d,%d</size>", Px(c.w), fixedHeight ? Py(c.h) : -1);
  const wxString text = wxString::Format("<label>%s</label>", label);
  switch (c.kind) {
    case Kind::Button: return "<object class=\"wxButton\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Label:
      return StaticTag(name) + pos + size + text + "</object>";
    case Kind::RightLabel:
      return StaticTag(name) + pos + size +
             "<style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style>" + text + "</object>";
    case Kind::CentreLabel:
      return StaticTag(name) + pos + size +
             "<style>wxALIGN_CENTRE_HORIZONTAL|wxST_NO_AUTORESIZE</style>" + text + "</object>";
    case Kind::Choice: return "<object class=\"wxChoice\" name=\"" + name + "\">" + pos + size + "</object>";
    case Kind::RadioFirst:
      return "<object class=\"wxRadioButton\" name=\"" + name + "\">" + pos + size + "<style>wxRB_GROUP</style>" +
             text + "</object>";
    case Kind::Radio: return "<object class=\"wxRadioButton\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Check: return "<object class=\"wxCheckBox\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Slider:
      return "<object class=\"wxSlider\" name=\"" + name + "\">" + pos + size + "<min>0</min><max>1</max></object>";
    case Kind::Value: return StaticTag(name) + pos + size + "<label></label></object>";  // a place for the button
    case Kind::Edit: return "<object class=\"wxTextCtrl\" name=\"" + name + "\">" + pos + size + "</object>";
    case Kind::Spin:
      return "<object class=\"wxSpinButton\" name=\"" + name + "\">" + pos + size +
             "<style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>";
  }
  return {};
}

// The three templates: 1381 as the table; 1689 with "Live:" and a "Snap:" list, the rows
// from the format down one list row (23 units) lower; 1743 without the gain row, the
// exposure fields spread over the row, Defaults and the trigger face 40 units higher.
wxString TemplatesXrc() {
  wxString out;
  for (int variant : {1381, 1689, 1743}) {
    const int height = variant == 1381 ? 359 : variant == 1689 ? 382 : 319;
    out += wxString::Format("<object class=\"wxPanel\" name=\"IDD_CAMERATRIGGER_%d\"><style>wxTAB_TRAVERSAL</style>"
                            "<size>%d,%d</size>",
                            variant, Px(180), Py(height));
    for (const Control& c : kControls) {
      if (variant == 1743 && (c.gainOnly || c.id == 1142 || c.id == 2000)) continue;
      int x = c.x, y = c.y;
      const char* label = c.label;
      if (variant == 1689) {
        if (y >= 56) y += 23;
        if (c.id == 0 && y == 39) label = "Live:";
      }
      if (variant == 1743) {
        if (y >= 225) y -= 40;  // Options..., Defaults and the trigger face
        // The exposure row spread over the width.
        static constexpr struct {
          int id, x;
        } spread[] = {{1434, 25}, {1431, 54}, {1480, 69}, {1436, 100}, {1435, 113}, {1154, 147},
                      {1486, 28}, {1488, 73}, {1490, 117}};
        for (const auto& s : spread)
          if (s.id == c.id) x = s.x;
      }
      out += ControlXrc(c, y, x, label);
    }
    if (variant == 1689) {
      out += ControlXrc({0, Kind::Label, "", 2, 0, 50, 11, kBoth, false}, 62, 2, "Snap:");
      out += ControlXrc({1047, Kind::Choice, "", 52, 0, 123, 12, kBoth, false}, 56, 52, "");
    }
    out += "</object>";
  }
  return out;
}

}  // namespace

void LoadTriggerTemplates() {
  static const wxString xrc = TemplatesXrc();
  LoadGroupTemplates("camerapane_trigger.xrc", xrc.utf8_str());
}

}  // namespace lumavist::camerapane
