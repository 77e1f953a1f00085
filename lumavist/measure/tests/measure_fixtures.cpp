/*
 * Lets measurement code be tested without a screen or a user: objects carry a recognisable number
 * through saving and loading, and drawing calls become strings that a test can compare. A session
 * fixture connects the prompt, the event hook and the object kinds. The set fixture builds its
 * layers on top of that and then clears the events and counters caused by the building, so a test
 * sees only its own effects. The locale helper changes state of the whole process and puts the
 * numeric locale back when it is destroyed.
 */
#include "measure_fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "measure/angle.h"
#include "measure/label_items.h"
#include "measure/line2.h"

namespace measuretest {

// The base record comes first, then the four-byte tail, then the optional letters. Order and
// length must agree with RecordSize and ReadRecord, because c is moved along and the next record
// starts where it ends.
bool TailKind::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  Mobj::WriteRecord(c, dx, dy);
  PutI32(c, tail);
  if (polyTail_) {
    for (const char ch : {'P', 'O', 'L', 'Y'}) PutU8(c, static_cast<std::uint8_t>(ch));
  }
  return true;
}

bool TailKind::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  in.I32(tail);
  // The four letters are stepped over without being compared; the result then covers the tail and
  // this skip together.
  if (polyTail_) in.Skip(4);
  return in.ok();
}

// The offset is added before scaling, so it grows with the zoom: left 10 and offset 5 at 2/1 give
// 30. An object without a layer or owner is taken at 1/1.
std::int32_t CrossKind::GetLabelAnchorView(IPoint& out) const {
  std::int32_t n = 1, d = 1;
  if (layer && layer->Owner()) {
    n = layer->Owner()->Selection().zoomNumerator;
    d = layer->Owner()->Selection().zoomDenominator;
  }
  const IRect r = rect.Normalized();
  out = {MulDiv(r.left + labelOffset.x, n, d), MulDiv(r.top + labelOffset.y, n, d)};
  return 4;
}

bool CrossKind::FormatLabelText(std::u16string& out) {
  // Worked out once from the full selection, so both lines are formatted alike. The values are
  // fixed texts, area before perimeter, and the base class then completes the label.
  const bool several = LabelHasSeveralItems(labelMix, labelItems);
  if (labelMix & (1u << kLabelArea)) AppendLabelLine(out, u"12", u"Area", several);
  if (labelMix & (1u << kLabelPerimeter)) AppendLabelLine(out, u"5", u"Perimeter", several);
  return Mobj::FormatLabelText(out);
}

void CrossKind::DrawCross(DrawTarget& target, double width) {
  std::int32_t n = 1, d = 1;
  if (layer && layer->Owner()) {
    n = layer->Owner()->Selection().zoomNumerator;
    d = layer->Owner()->Selection().zoomDenominator;
  }
  const IRect r = rect.Normalized();
  const double l = MulDiv(r.left, n, d), t = MulDiv(r.top, n, d), rr = MulDiv(r.right, n, d),
               b = MulDiv(r.bottom, n, d);
  const StrokePen pen{logpen.color, logpen.style, width};
  // Edges are scaled first and halved as doubles, so a box from 0 to 5 is crossed at 2.5.
  target.StrokeLine({(l + rr) / 2, t}, {(l + rr) / 2, b}, pen);
  target.StrokeLine({l, (t + b) / 2}, {rr, (t + b) / 2}, pen);
}

void CrossKind::DrawD2D(DrawTarget& target, bool noFrame) {
  // Widths below 1 are raised to 1 on this path only; DrawGdi passes the pen's width on unchanged,
  // so the recorded widths can differ.
  DrawCross(target, logpen.width < 1 ? 1.0 : logpen.width);
  DrawLabelD2D(target, noFrame);
}

void CrossKind::DrawGdi(DrawTarget& target, bool noFrame) {
  DrawCross(target, logpen.width);
  DrawLabelGdi(target, noFrame);
}

namespace {
// A line break becomes '|', which keeps a label of several lines in one log entry. Other
// characters are cut down to a char, so only ASCII text comes through readable.
std::string Narrow(std::u16string_view t) {
  std::string s;
  for (const char16_t c : t) s += c == u'\n' ? '|' : static_cast<char>(c);
  return s;
}
std::string Num(double v) {
  std::string s = std::to_string(v);
  // Turns "2.500000" into "2.5" and "100.000000" into "100.", whose point goes next. The point
  // also keeps the zeros of 100 itself from being stripped.
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

// The longest line sets the width: "ab\ncde" is 3 characters and 2 lines, so 21 by 26. Empty text
// has no size at all, not even one line's height.
TextSize RecordingTarget::MeasureText(std::u16string_view text) {
  if (text.empty()) return {};
  std::int32_t lines = 1, longest = 0, current = 0;
  for (const char16_t c : text) {
    if (c == u'\n') {
      ++lines;
      current = 0;
    } else {
      longest = std::max(longest, ++current);
    }
  }
  return {7 * longest, 13 * lines};
}

void RecordingTarget::DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) {
  calls.push_back("text " + Narrow(text) + " " + std::to_string(box.left) + "," + std::to_string(box.top) + "," +
                  std::to_string(box.right) + "," + std::to_string(box.bottom) + " #" + std::to_string(colour));
}

void RecordingTarget::StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& pen) {
  calls.push_back("line " + Num(a.x) + "," + Num(a.y) + "-" + Num(b.x) + "," + Num(b.y) + " #" +
                  std::to_string(pen.colour) + " s" + std::to_string(pen.style) + " w" + Num(pen.width));
}

void RecordingTarget::FillPolygon(const std::vector<DPoint>& points, std::uint32_t colour) {
  std::string call = "fill";
  for (const DPoint& p : points) call += " " + Num(p.x) + "," + Num(p.y);
  calls.push_back(call + " #" + std::to_string(colour));
}

void RecordingTarget::StrokeHandle(const DPoint& tl, const DPoint& br, std::uint32_t colour) {
  calls.push_back("handle " + Num(tl.x) + "," + Num(tl.y) + "-" + Num(br.x) + "," + Num(br.y) + " #" +
                  std::to_string(colour));
}

void RecordingTarget::SetExportFont(const std::optional<ExportLabelFont>& font) {
  calls.push_back(font ? "font " + std::to_string(font->height) + " " + std::to_string(font->weight) : "font screen");
}

// Without a font the clip is not logged. Otherwise italic, underline, strike-out and turns appear
// only when set, and a clip comes last.
void RecordingTarget::SetObjectFont(const std::optional<ObjectFont>& font, const std::optional<IRect>& clip) {
  if (!font) {
    calls.push_back("objfont none");
    return;
  }
  std::string call = "objfont " + Narrow(font->face) + " h" + std::to_string(font->height) + " w" +
                     std::to_string(font->weight) + (font->italic ? " i" : "") + (font->underline ? " u" : "") +
                     (font->strikeOut ? " s" : "") +
                     (font->quarterTurns ? " t" + std::to_string(font->quarterTurns) : std::string());
  if (clip)
    call += " clip " + std::to_string(clip->left) + "," + std::to_string(clip->top) + "," + std::to_string(clip->right) +
            "," + std::to_string(clip->bottom);
  calls.push_back(call);
}

void RegisterTailKinds(MeasureSession& session) {
  for (const KindClass k : {KindClass::Point, KindClass::Rect, KindClass::Poly, KindClass::Text, KindClass::Circle,
                            KindClass::Scalebar}) {
    // The class is captured by value because the session calls the factory after this loop has
    // ended. It is stored in madeAs, so a test can see which class was asked for.
    session.RegisterKind(k, [k](std::int32_t category, MeasureSession&) {
      auto o = std::make_unique<TailKind>(category, k == KindClass::Poly);
      o->madeAs = k;
      return o;
    });
  }
  // Line and angle records are read by the kinds themselves.
  RegisterLine2Kind(session, nullptr);
  RegisterAngleKind(session, nullptr);
}

std::unique_ptr<TailKind> MakeObject(std::int32_t category, std::int32_t tail) {
  auto o = std::make_unique<TailKind>(category);
  o->tail = tail;
  // The number also places the object: tail 3 gives the box 3,3 to 4,4, so objects with different
  // tails lie apart.
  o->rect = {tail, tail, tail + 1, tail + 1};
  o->finished = true;
  return o;
}

SessionFixture::SessionFixture() {
  // The session keeps pointers into this fixture, through the prompt here and the captured this
  // below, so the fixture has to stay at its address.
  session.prompt = &prompt;
  session.hook = [this](std::int32_t event, ViewHandle* view, const EventPayload& payload) {
    heard.push_back({event, view, payload});
  };
  RegisterTailKinds(session);
}

std::vector<std::int32_t> SessionFixture::Events() const {
  std::vector<std::int32_t> out;
  for (const HeardEvent& e : heard) out.push_back(e.event);
  return out;
}

SetFixture::SetFixture(int layers, int objects) {
  set = std::make_unique<MeasurementSet>(session, &view, [this](ViewHandle*) {
    ++changes;
    return 7;
  });
  // Counts on across the layers: with two layers of three objects, the second holds tails 3, 4 and
  // 5.
  std::int32_t n = 0;
  for (int l = 0; l < layers; ++l) {
    CLayer* layer = set->AddLayer(nullptr);
    for (int i = 0; i < objects; ++i) layer->AddObject(MakeObject(0, n++));
  }
  if (layers > 0) set->SetCurrentLayer(0);
  // Must come after all the building above, which may itself raise events, changes and repaints.
  Forget();
  changes = 0;
  view.invalidations = 0;
}

std::vector<std::int32_t> SetFixture::Order() const {
  std::vector<std::int32_t> out;
  // The cast is unchecked, so layer 0 must exist and hold nothing but TailKind objects.
  for (const auto& o : set->Layers()[0]->Objects()) out.push_back(static_cast<const TailKind&>(*o).tail);
  return out;
}

DecimalCommaLocale::DecimalCommaLocale() {
  // A null name only asks for the current setting. The answer is copied at once because a later
  // setlocale call may overwrite it.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  saved_ = before ? before : "C";
  const char* name = "de_DE.UTF-8";
  if (!std::setlocale(LC_NUMERIC, name)) {
    // Builds the locale in the temporary directory. LOCPATH is pointed there only if that worked,
    // and the switch is then tried again.
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / name).string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      ::setenv("LOCPATH", dir_.path().c_str(), 1);
      std::setlocale(LC_NUMERIC, name);
    }
  }
  char probe[32];
  // Judges by what is really printed, so ok_ stays false when neither attempt gave a decimal
  // comma.
  std::snprintf(probe, sizeof probe, "%.2f", 1.5);
  ok_ = std::string(probe) == "1,50";
}

DecimalCommaLocale::~DecimalCommaLocale() {
  // Runs before the members are destroyed, so the numeric locale is already switched back when
  // dir_ goes.
  std::setlocale(LC_NUMERIC, saved_.c_str());
  ::unsetenv("LOCPATH");
}

}  // namespace measuretest
