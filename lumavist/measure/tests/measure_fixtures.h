// Small helpers of the measurement tests: an object kind with a four-byte tail, a view
// that counts repaints, a prompt with scripted answers, and a log of what the hook hears.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "testsupport/temp_dir.h"

namespace measuretest {

using namespace lumavist::measure;

// A kind whose tail is one int32 (and, with `polyTail`, the letters "POLY").
class TailKind : public Mobj {
 public:
  TailKind(std::int32_t category, bool polyTail = false) : Mobj(category), polyTail_(polyTail) {}
  std::int32_t GetMeasureKind() const override { return 2; }
  std::int32_t HitPart(const IPoint& p) const override { return HitTest(p) ? 0 : -1; }
  void DrawD2D(DrawTarget& target, bool noFrame) override { DrawLabelD2D(target, noFrame); }
  void DrawGdi(DrawTarget& target, bool noFrame) override { DrawLabelGdi(target, noFrame); }
  std::uint32_t RecordSize() const override { return Mobj::RecordSize() + 4 + (polyTail_ ? 4 : 0); }
  bool WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  std::int32_t tail = 0;
  bool polyTail() const { return polyTail_; }
  KindClass madeAs = KindClass::Point;

 private:
  bool polyTail_;
};

// A disc whose intensity comes from the scanner, as the circle kind's does; its values
// rows carry the intensity record.
class DiscKind : public TailKind {
 public:
  DiscKind() : TailKind(10) {}
  bool GetMeanIntensity(IntensityStats& out) override { return ScanDisc(IntensityImage(), centre, radius, out); }
  bool FillProperties(ResultSheet& sheet, bool useCache) override {
    if (sheet.mask & 4) AddIntensityRow(sheet);
    return Mobj::FillProperties(sheet, useCache);
  }
  DPoint centre{10, 10};
  double radius = 5;
};

// A box object drawn as a cross over its rectangle, its label above the box's top-left
// corner; it shows an area of 12 and a perimeter of 5 when those items are on.
class CrossKind : public TailKind {
 public:
  explicit CrossKind(const IRect& r, std::int32_t kind = 2) : TailKind(3), kind_(kind) {
    rect = r;
    finished = true;
  }
  std::int32_t GetMeasureKind() const override { return kind_; }
  bool IsComplete() const override { return true; }
  IPoint GetLabelAnchor() const override { return {rect.left, rect.top}; }
  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  bool FormatLabelText(std::u16string& out) override;
  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

 private:
  void DrawCross(DrawTarget& target, double width);
  std::int32_t kind_;
};

// Records every call a drawing makes; text is 7 pixels a character and 13 a line.
class RecordingTarget : public DrawTarget {
 public:
  bool HasLabelFont() const override { return hasFont; }
  TextSize MeasureText(std::u16string_view text) override;
  void DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) override;
  void StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& pen) override;
  void StrokeHandle(const DPoint& tl, const DPoint& br, std::uint32_t colour) override;
  void FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) override;
  void SetExportFont(const std::optional<ExportLabelFont>& font) override;
  void SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>& clip) override;
  std::int32_t PixelsPerInch() const override { return pixelsPerInch; }

  bool hasFont = true;
  std::int32_t pixelsPerInch = 96;
  std::vector<std::string> calls;
};

// Registers TailKind for every class but lines and angles (their own kinds); the Poly
// class gets the "POLY" tail.
void RegisterTailKinds(MeasureSession& session);

class CountingView : public ViewHandle {
 public:
  void Invalidate(bool) override { ++invalidations; }
  int invalidations = 0;
};

class ScriptedPrompt : public Prompt {
 public:
  bool AskYesNo(std::string_view key) override {
    asked.emplace_back(key);
    return answer;
  }
  void ShowError(std::string_view key) override { errors.emplace_back(key); }
  void ShowCount(std::string_view key, std::int64_t count) override {
    errors.push_back(std::string(key) + " " + std::to_string(count));
  }
  bool answer = true;
  std::vector<std::string> asked;
  std::vector<std::string> errors;
};

// A unit table of ratios by slot (the first -1, the pixel) and a current slot.
class FixedUnits : public UnitSource {
 public:
  double UnitRatio(std::int32_t slot) const override {
    return slot >= 0 && slot < UnitCount() ? ratios[static_cast<std::size_t>(slot)] : -1;
  }
  std::int32_t UnitCount() const override { return static_cast<std::int32_t>(ratios.size()); }
  std::int32_t CurrentUnit() const override { return current; }
  void MakeUnitCurrent(std::int32_t slot) override { current = slot; }
  std::u16string UnitName(std::int32_t slot) const override { return At(names, slot); }
  std::u16string UnitSymbol(std::int32_t slot) const override { return At(symbols, slot); }
  std::vector<double> ratios{-1};
  std::vector<std::u16string> names, symbols;
  std::int32_t current = 0;

 private:
  static std::u16string At(const std::vector<std::u16string>& v, std::int32_t slot) {
    return slot >= 0 && static_cast<std::size_t>(slot) < v.size() ? v[static_cast<std::size_t>(slot)] : u"";
  }
};

struct HeardEvent {
  std::int32_t event;
  ViewHandle* view;
  EventPayload payload;
};

// A session with a hook that records every event, a prompt and the test kinds.
struct SessionFixture {
  SessionFixture();
  std::vector<std::int32_t> Events() const;
  void Forget() { heard.clear(); }

  MeasureSession session;
  ScriptedPrompt prompt;
  std::vector<HeardEvent> heard;
};

// A set with a view and `layers` layers holding `objects` objects each (rect (i, i, i+1, i+1)).
struct SetFixture : SessionFixture {
  explicit SetFixture(int layers = 1, int objects = 0);
  Mobj* Obj(std::size_t i, std::size_t layer = 0) const { return set->Layers()[layer]->Objects()[i].get(); }
  // The objects of layer 0 as their tail numbers, in list order.
  std::vector<std::int32_t> Order() const;

  CountingView view;
  int changes = 0;
  std::unique_ptr<MeasurementSet> set;
};

std::unique_ptr<TailKind> MakeObject(std::int32_t category, std::int32_t tail);

// Switches LC_NUMERIC to a locale with a decimal comma while it lives, building one with
// localedef when the system has none installed; `ok` tells whether numbers print "1,50".
class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  testsupport::TempDir dir_{"comma-locale"};
  bool ok_ = false;
};

}  // namespace measuretest
