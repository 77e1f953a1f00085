/*
 * Reads a run of object records from arbitrary bytes and then puts the resulting objects through
 * nearly everything a view or tool could ask. FuzzObjectRecords registers the kinds, reads records
 * until one is refused, and checks that each object writes a record that can be read again.
 * DrawEverything then lays out, draws, hit-tests and edits all objects, and ExerciseVertexObjects
 * repeats this for the vertex kinds over a small picture. The first input byte serves as the
 * record version and as the seed for zoom, scroll and flags. Apart from explicit aborts, faults
 * show up as crashes or sanitizer reports.
 */
#include "fuzz/fuzz_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <span>
#include <vector>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/measurement_set.h"
#include "measure/result_sheet.h"
#include "measure/object_record.h"
#include "image/packed_dib.h"
#include "measure/poly.h"
#include "measure/result_sheet.h"
#include "measure/rect_kind.h"
#include "measure/scalebar.h"
#include "measure/text_kind.h"

namespace lumavist::measure::fuzz {

namespace {

// The base record alone, for every class, so the base reader meets every category.
class BaseOnly : public Mobj {
 public:
  using Mobj::Mobj;
  std::int32_t GetMeasureKind() const override { return 0; }
  bool IsComplete() const override { return finished; }
  IPoint GetLabelAnchor() const override { return {rect.left, rect.top}; }
  // The anchor code follows the stored placement byte, so every code meets stored data.
  std::int32_t GetLabelAnchorView(IPoint& out) const override {
    // Needs a layer with an owner, because the zoom comes from the owner's selection. The sum is
    // formed in 64 bits and saturated, since a stored edge plus a stored offset can exceed 32
    // bits.
    const SelectionSet& sel = layer->Owner()->Selection();
    out = {MulDiv(Saturate(std::int64_t{rect.left} + labelOffset.x), sel.zoomNumerator, sel.zoomDenominator),
           MulDiv(Saturate(std::int64_t{rect.top} + labelOffset.y), sel.zoomNumerator, sel.zoomDenominator)};
    constexpr std::int32_t kCodes[] = {0, 1, 4, 7};
    // A labelpos of 6 gives index 2 and so anchor code 4.
    return kCodes[labelpos % 4];
  }
  // There is no shape to draw at this level, so both drawing paths go straight to the label code.
  void DrawD2D(DrawTarget& target, bool noFrame) override { DrawLabelD2D(target, noFrame); }
  void DrawGdi(DrawTarget& target, bool noFrame) override { DrawLabelGdi(target, noFrame); }
};

// Measures text as a fixed-pitch font would and checks what the label code hands it.
class ProbeTarget : public DrawTarget {
 public:
  bool HasLabelFont() const override { return true; }
  TextSize MeasureText(std::u16string_view text) override {
    if (text.size() > kMaxLabelTextUnits) std::abort();  // labels stop at 255 units
    const auto lines = 1 + std::count(text.begin(), text.end(), u'\n');
    // Seven pixels per unit, with line breaks counted, and 13 per line: a five-unit text with one
    // break measures 35 by 26.
    return text.empty() ? TextSize{} : TextSize{static_cast<std::int32_t>(7 * text.size()),
                                                static_cast<std::int32_t>(13 * lines)};
  }
  void DrawText(std::u16string_view text, const IRect& box, std::uint32_t) override {
    // Label code must not ask for an empty text or hand over an inverted box; a box of zero width
    // or height is accepted.
    if (text.empty() || box.right < box.left || box.bottom < box.top) std::abort();
  }
  void StrokeLine(const DPoint&, const DPoint&, const StrokePen&) override {}
  void StrokeHandle(const DPoint&, const DPoint&, std::uint32_t) override {}
  void SetExportFont(const std::optional<ExportLabelFont>&) override {}
};

// Lays out, draws and hit-tests the labels of what was read, at a zoom and scroll taken
// from the input.
void DrawEverything(MeasurementSet& set, CLayer& layer, std::uint8_t seed) {
  MeasureSession& session = set.Session();
  session.autoName = seed & 1;
  session.namePrefix = [](std::int32_t) { return std::u16string(u"P"); };
  SelectionSet& sel = set.Selection();
  // Adding 1 keeps both zoom terms above zero, with a numerator of 1 to 7 and a denominator of 1
  // to 5. Seed 201 gives a zoom of 6/1.
  sel.zoomNumerator = 1 + seed % 7;
  sel.zoomDenominator = 1 + (seed >> 3) % 5;
  // The two top bits of the seed push the scroll close to the 32-bit limits, where careless
  // additions would overflow.
  sel.scrollX = (seed & 0x80) ? INT32_MAX - 3 : -17;
  sel.scrollY = (seed & 0x40) ? INT32_MIN + 3 : 5;
  if (layer.Objects().size() > 1) {
    auto group = std::make_unique<ObjectGroup>();
    // The group holds plain pointers; the layer keeps ownership of the objects.
    for (const auto& o : layer.Objects()) group->members.push_back(o.get());
    group->labelled = 1;
    group->switchFlag = seed & 2;
    group->labelIds = {"name", "a", "len"};
    // One of the three label ids gets a cached value, so the group label meets cached and uncached
    // entries.
    group->valueCache["a"] = "1";
    group->labelOffset = {INT32_MAX, INT32_MIN};
    layer.AddGroup(std::move(group));
  }
  layer.SelectAll();
  ProbeTarget target;
  set.labelsDirty = true;
  // Layout comes before the hit tests, which aim at the corner of each labelRect.
  set.UpdateLabelRectsD2D(target);
  layer.UpdateLabelRectsGdi(target);
  set.DrawD2D(&target);
  set.DrawGdi(&target, std::nullopt);
  // The device-context path is drawn twice, once with the screen font and once with an export
  // font.
  set.DrawGdi(&target, ExportLabelFont{-12, 700});
  std::int32_t part = -1;
  for (const auto& o : layer.Objects()) {
    layer.HitTestLabel({o->labelRect.left, o->labelRect.top}, part);
    o->MoveLabel({INT32_MAX, INT32_MIN}, 0);
  }
  layer.HitTestGroupLabel({0, 0});
  for (const auto& o : layer.Objects()) {
    o->HitTest({0, 0});
    o->IsInRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    std::u16string text;
    if (auto* bar = dynamic_cast<Scalebar*>(o.get())) bar->FormatLengthText(text);
  }
  // What the panes and the tools ask of an object: values, rows, handles, moves.
  for (const auto& o : layer.Objects()) {
    ResultSheet sheet(kSheetAppearance | kSheetPoints | kSheetValues);
    o->FillProperties(sheet, seed & 4);
    // Runs from 0 to one past the last handle, so numbers just outside the range are asked as
    // well. Four handles give 0 to 5, and the cap of 16 ends the loop at 17.
    for (std::int32_t h = 0; h <= std::min(o->GetHandleCount(), 16) + 1; ++h) {
      DPoint at;
      o->GetHandlePos(h, at);
      o->GetHandleCursor(h);
    }
    o->HitPart({1, 1});
    // The edits follow the queries because they drive the coordinates to the 32-bit limits, and
    // each one works on what the previous one left.
    o->TrackCreate({INT32_MAX, INT32_MIN}, seed);
    o->AddPoint({INT32_MIN, 7}, seed);
    o->MoveHandle(1 + seed % 8, {INT32_MAX, INT32_MAX}, 0);
    o->MovePart({INT32_MIN, INT32_MAX}, seed % 3, 0);
    o->Offset({INT32_MAX, INT32_MIN}, 0);
    if (auto* c = dynamic_cast<Circle*>(o.get())) {
      c->MoveFirstCircle({-5, 9}, 0);
      c->MoveSecondCircle({INT32_MIN, 1}, 0);
      c->ApplyPointEdit(seed % 7, {INT32_MIN, INT32_MAX});
      c->GetMeanIntensity(c->intensityCache);
    }
  }
  // Index 0 is set even when no record was read, so the shape query also runs with no object to
  // describe.
  sel.currentIndex = 0;
  ShapeInfo shape;
  set.GetCurrentShape(shape);
  sel.MoveGroupLabel({INT32_MIN, INT32_MAX}, 0);
}

// Every value, label, row, hit test and edit of the vertex objects that were read, over a
// small image so that the region scanners run too.
void ExerciseVertexObjects(MeasurementSet& set, CLayer& layer, std::uint8_t seed) {
  image::BitmapInfoHeader h;
  h.biWidth = 16;
  h.biHeight = 12;
  h.biBitCount = (seed & 4) ? 24 : 8;
  // A local picture of 16 by 12 pixels, in 8 or 24 bits, to which the set is given only a pointer.
  // The bounds are inclusive, hence 15 and 11.
  const image::PackedDib picture = image::NewPackedDib(h);
  set.SetImage(&picture);
  set.SetImageBounds({0, 0, 15, 11});
  for (const auto& o : layer.Objects()) {
    auto* p = dynamic_cast<Poly*>(o.get());
    if (!p) continue;
    double v = 0, w = 0;
    DPoint c;
    p->GetArea(v);
    p->GetAreaPair(v, w);
    p->GetLength(v);
    p->GetAngle(v);
    p->GetCenter(c);
    p->GetEccentricity(v);
    p->GetMeanSegmentLength(v);
    p->GetSegmentAngleStdDev(v);
    // Segment -1 lies before the first one and tests how the index is handled.
    p->GetSegmentLength(-1, v);
    IntensityStats stats;
    p->GetMeanIntensity(stats);
    // Every bit is set, so the label text is built with all its parts requested.
    p->labelMix = ~std::uint64_t{0};
    std::u16string text;
    p->FormatLabelText(text);
    p->SegmentLabels(true);
    ResultSheet sheet(kSheetAppearance | kSheetPoints | kSheetValues);
    p->FillProperties(sheet, seed & 1);
    // The seed reaches 255, so these points often fall outside the picture.
    p->HitTest({seed, seed});
    p->HitPart({seed, 3});
    p->HandleAt({3, seed});
    p->MoveHandle(1 + seed % 4, {seed, INT32_MAX}, 0);
    p->Offset({INT32_MAX, INT32_MIN}, 0);
    p->MovePart({INT32_MIN, 5}, seed & 1, 0);
    p->Translate(INT32_MIN, INT32_MAX);
    p->TrackCreate({INT32_MAX, seed}, seed);
    p->AddPoint({INT32_MIN, seed}, seed);
    p->RemoveLastPoint();
    p->RemoveVertexAt(seed, seed & 1);
  }
  // The picture dies with this function, so the set must let go of its pointer first.
  set.SetImage(nullptr);
}

}  // namespace

void FuzzObjectRecords(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // A first byte of 50 gives version 3.
  const std::int32_t version = 1 + data[0] % 24;  // 23 and 24 are refused
  MeasureSession session;
  session.userMeasureKeys = {"a", "area2", "len"};
  for (const KindClass k : {KindClass::Point, KindClass::Rect, KindClass::Text}) {
    session.RegisterKind(k, [](std::int32_t category, MeasureSession&) { return std::make_unique<BaseOnly>(category); });
  }
  // The scale bar's, the circle's, the vertex kinds', the rectangle kind's, the text's, the angle's and the
  // line kind's own readers, sizes, hits and drawings meet the stored values too.
  RegisterScalebarKind(session, [] { return ScalebarDefaults{}; });
  RegisterCircleKind(session, nullptr);
  RegisterPolyKind(session);
  RegisterRectKind(session);
  RegisterTextKind(session);
  RegisterAngleKind(session, nullptr);
  RegisterLine2Kind(session, nullptr);
  MeasurementSet set(session, nullptr, nullptr);
  CLayer* layer = set.AddLayer(nullptr);
  const std::span<const std::uint8_t> records(data + 1, size - 1);
  std::size_t offset = 0;
  while (offset < records.size()) {
    const std::size_t before = offset;
    std::unique_ptr<Mobj> o = CreateObjectFromRecord(records, offset, version, layer);
    // The first refused record ends the reading; objects read before it are kept and still
    // exercised.
    if (!o) break;
    if (offset <= before || offset > records.size()) std::abort();  // a read object always advances within the data
    // RecordSize has to match exactly what WriteRecord produces, which is measured by how far it
    // advances c.
    std::vector<std::uint8_t> out(o->RecordSize());
    std::uint8_t* c = out.data();
    o->WriteRecord(c, 0, 0);
    if (static_cast<std::size_t>(c - out.data()) != out.size()) std::abort();
    std::size_t again = 0;
    // The copy is always read as the newest version, whatever version the input had. It must use
    // up the whole record, but its contents are not compared.
    if (!CreateObjectFromRecord(out, again, kNewestBlobVersion, layer) || again != out.size()) std::abort();
    layer->AddObject(std::move(o));
  }
  DrawEverything(set, *layer, data[0]);
  // Runs second, so the vertex objects arrive already moved and extended by the edits in
  // DrawEverything.
  ExerciseVertexObjects(set, *layer, data[0]);
  // The whole input, first byte included, also goes through the UTF-8 conversion, and the result
  // is dropped.
  Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace lumavist::measure::fuzz
