// The drawing tools: the application-wide current measurement kind, the tool that receives
// a view's mouse and key input for it, and the shared rules of creating, taking back and
// nudging objects. The view calls the tools through `ToolWindow` with client points; the
// tools find the set of the window and work in image coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/angle.h"
#include "measure/line2.h"
#include "measure/circle.h"
#include "measure/measurement_set.h"
#include "measure/poly.h"
#include "measure/rect_kind.h"
#include "measure/text_kind.h"

class wxWindow;

namespace lumavist::measure {

// Button flags of a mouse gesture: the key state, and three bits of the program's own.
inline constexpr std::uint32_t kButtonLeft = 0x1;
inline constexpr std::uint32_t kButtonRight = 0x2;
inline constexpr std::uint32_t kButtonShift = 0x4;
inline constexpr std::uint32_t kButtonControl = 0x8;
inline constexpr std::uint32_t kButtonMiddle = 0x10;
inline constexpr std::uint32_t kButtonSynthetic = 0x1000;  // a synthetic move or a forced point
inline constexpr std::uint32_t kButtonNudge = 0x2000;      // a keyboard nudge
inline constexpr std::uint32_t kButtonReset = 0x4000;      // the button-up that ends everything

// Key codes the tools understand (the view maps its toolkit's codes to them).
inline constexpr std::int32_t kKeyDelete = 0x2E;
inline constexpr std::int32_t kKeyA = 0x41;
inline constexpr std::int32_t kKeyLeft = 0x25;
inline constexpr std::int32_t kKeyUp = 0x26;
inline constexpr std::int32_t kKeyRight = 0x27;
inline constexpr std::int32_t kKeyDown = 0x28;

// Measurement kinds with a meaning to the tools.
inline constexpr std::int32_t kKindNone = 0;
inline constexpr std::int32_t kKindSelect = 1;
inline constexpr std::int32_t kKindObjectToObject = 44;
inline constexpr std::int32_t kKindScaleBar = 45;

// Which tool class serves a kind.
enum class ToolClass : std::int32_t {
  Inert, Select, Point, Angle, Rect, Poly, Text, Line2, Circle, Line3p, Vline3p, Hline3p, ObjectToObject
};
ToolClass ToolClassForKind(std::int32_t kind);

enum class ToolCursor : std::int32_t { Arrow, Measure, Move, Label, Handle };

// What a tool needs of the view window it works in.
class ToolWindow {
 public:
  virtual ~ToolWindow() = default;
  // The window's set is the one registered for this view.
  virtual ViewHandle* View() = 0;
  virtual IRect ClientRect() const = 0;
  virtual void Beep() = 0;
  // `handle` is the handle cursor slot for `ToolCursor::Handle`.
  virtual void SetCursor(ToolCursor cursor, std::int32_t handle) = 0;
  virtual void CaptureMouse() = 0;
  virtual void ReleaseMouse() = 0;
  virtual bool HasCapture() const = 0;
  virtual void InvalidateWindow() = 0;
  // Draws (and, drawn again, erases) an XOR focus rectangle at once.
  virtual void DrawFocusRect(const IRect& band) = 0;
  // The toolkit window, for the input filter while an object is built there; none in tests.
  virtual wxWindow* Window() { return nullptr; }
};

// Whether a view point lies inside the window's client area.
bool InClient(const ToolWindow& window, const IPoint& p);

// What the paint pass hands the rubber-band hooks.
class BandPainter {
 public:
  virtual ~BandPainter() = default;
  // A white dash-dot outline of a client rectangle, one pixel wide.
  virtual void StrokeBand(const IRect& band) = 0;
  // An XOR focus rectangle.
  virtual void FocusBand(const IRect& band) = 0;
};

// The style a new point takes: "POINT_logpen.lopnColor", "POINT_labelMix", "POINT_len",
// and the default label measures of the point kind.
struct PointStyle {
  std::uint32_t penColor = 0x0000FF;
  std::uint64_t labelMix = 0;
  std::int32_t size = 8;
  std::function<void(Mobj&)> addDefaultLabelMeasures;
};

class DrawingTools;

// What the object-to-object tool measures: a user object type's name, its member kinds in
// drawing order, the label ids of its enabled measurements and its sub-label switch.
struct ObjectTypePicks {
  std::string name;
  std::vector<std::int32_t> kinds;
  std::vector<std::string> labelIds;
  std::uint8_t switchFlag = 1;
};

class CTool {
 public:
  explicit CTool(DrawingTools& tools) : tools_(tools) {}
  virtual ~CTool() = default;
  CTool(const CTool&) = delete;
  CTool& operator=(const CTool&) = delete;

  virtual void OnButtonDown(ToolWindow&, std::uint32_t /*flags*/, const IPoint& /*point*/) {}
  virtual void OnButtonUp(ToolWindow&, std::uint32_t /*flags*/, const IPoint& /*point*/) {}
  virtual void OnMouseMove(ToolWindow&, std::uint32_t /*flags*/, const IPoint& /*point*/) {}
  // The right button pressed: takes back the object in progress, else toggles between the
  // select tool and the last drawing kind.
  virtual void Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point);
  virtual void OnRightButtonUp(ToolWindow&, std::uint32_t /*flags*/, const IPoint& /*point*/) {}
  // Delete, Control+A and the arrow keys; non-zero when the key was used. `flags` carries
  // kButtonControl while Control is down.
  virtual std::int32_t OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags);
  virtual void DrawRubberBandD2D(BandPainter&) {}
  virtual void DrawRubberBandGdi(BandPainter&) {}

  // The object in progress (not owned: the layer owns it), or null.
  Mobj* object = nullptr;

 protected:
  DrawingTools& tools_;
};

// Each press creates, adds, selects and finishes one point.
class CPointTool : public CTool {
 public:
  using CTool::CTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

class CSelectTool;
class CCircleTool;
class CPolyTool;
class CRectTool;
class CLine3pTool;
class CAngleTool;
class CLine2Tool;
class CMeaobjTool;
class CTextTool;

// The tools of one application and their shared state; the application context owns one.
class DrawingTools {
 public:
  explicit DrawingTools(MeasureSession& session);
  ~DrawingTools();
  DrawingTools(const DrawingTools&) = delete;
  DrawingTools& operator=(const DrawingTools&) = delete;

  MeasureSession& Session() const { return session_; }

  // The tool of the current kind: the inert base for 0, 45 and anything outside 1..44, and
  // for the kinds whose tool is not part of the program yet (`IsToolBuilt`).
  CTool& SelectToolForKind();
  CTool& ToolFor(ToolClass c);
  static bool IsToolBuilt(std::int32_t kind);
  // Remembers the old kind when it was a drawing kind and makes `kind` current.
  void SetActiveKind(std::int32_t kind);
  // Ends every drag and removes every object in progress of the set's current layer.
  void ResetTools(MeasurementSet* set, ToolWindow* window);
  // Forgets an object that is being destroyed.
  void DropToolObject(const Mobj* object);
  // Completes an object the tools built: finished, caches reset, event 25.
  void FinishNewObject(Mobj& object, bool redraw);
  // True when the client point lies in the image of the window's set; else the arrow cursor.
  bool IsViewPointInImage(const IPoint& point, ToolWindow& window) const;
  MeasurementSet* SetOf(ToolWindow& window) const;
  CSelectTool& SelectTool();

  std::int32_t currentKind = kKindNone;
  std::int32_t previousDrawingKind = kKindNone;
  // The view in which an object is being built; input for other windows is swallowed.
  ToolWindow* drawingWindow = nullptr;
  // Non-zero: the select tool's band is drawn by the paint pass, else with XOR at once.
  std::int32_t rubberBandInPaint = 0;
  // An object-to-object measurement is being picked (the point tool then keeps its point).
  bool objectToObjectActive = false;
  // The user object type the object-to-object kind measures (its position in the list), the
  // pick index within its member kinds and its name; cleared by any other kind.
  std::int32_t objectType = -1;
  std::int32_t objectTypePick = 0;
  std::string objectTypeName;
  // Starts the object-to-object kind on user object type `index` at pick 0.
  void StartObjectType(std::int32_t index, const std::string& name);
  void StartObjectType(std::int32_t index, ObjectTypePicks type);
  // The type being measured; none when the tool is off.
  std::optional<ObjectTypePicks> objectTypePicks;
  PointStyle pointStyle;
  // The style a new circle of a subtype takes; without it the initial style.
  std::function<CircleStyle(std::int32_t subtype)> circleStyle;
  // The style a new vertex object of a category takes; the built-in defaults without it.
  std::function<PolyDefaults(std::int32_t category)> polyStyle;
  // The style a new rectangle, ellipse, line, arrow or dimension line (by subtype) and a new
  // text take; the built-in defaults without them.
  std::function<RectDefaults(std::int32_t subtype)> rectDefaults;
  std::function<TextDefaults()> textDefaults;
  // The style a new angle takes (ANGLE4 with `fourPoint`); the built-in defaults without it.
  std::function<AngleDefaults(bool fourPoint)> angleDefaults;
  // The style a new line object of a subtype takes; the built-in defaults without it.
  std::function<Line2Defaults(std::int32_t subtype)> line2Defaults;

 private:
  // The tools that build objects over several presses, in the order a reset takes them back.
  std::vector<CTool*> CreatingTools();
  MeasureSession& session_;
  CTool inert_;
  std::unique_ptr<CSelectTool> select_;
  CPointTool point_;
  std::unique_ptr<CCircleTool> circle_;
  std::unique_ptr<CPolyTool> poly_;
  std::unique_ptr<CRectTool> rect_;
  std::unique_ptr<CTextTool> text_;
  std::unique_ptr<CLine3pTool> line3p_, hline3p_, vline3p_;
  std::unique_ptr<CAngleTool> angle_;
  std::unique_ptr<CLine2Tool> line2_;
  std::unique_ptr<CMeaobjTool> meaobj_;
};

// The view's routing of one input to the tool of the current kind; the mouse reaches the
// tools only in measurement mode and with a current layer, and a left press in a view
// without one first makes one current when a drawing kind is active.
class ToolInput {
 public:
  ToolInput(DrawingTools& tools, ToolWindow& window) : tools_(tools), window_(window) {}
  void LeftDown(std::uint32_t flags, const IPoint& point);
  void LeftUp(std::uint32_t flags, const IPoint& point);
  void Move(std::uint32_t flags, const IPoint& point);
  void RightDown(std::uint32_t flags, const IPoint& point);
  void RightUp(std::uint32_t flags, const IPoint& point);
  // Shift and Control send a synthetic move at the pointer; other keys go to the tool.
  std::int32_t KeyDown(std::int32_t key, std::int32_t repeat, std::uint32_t flags, const IPoint& pointer);
  void ModifierChanged(std::uint32_t flags, const IPoint& pointer);
  void PaintD2D(BandPainter& painter);
  void PaintGdi(BandPainter& painter);

 private:
  bool HasCurrentLayer() const;
  DrawingTools& tools_;
  ToolWindow& window_;
};

}  // namespace lumavist::measure
