/*
 * Turns tone curves into 256-entry tables and applies them to a picture. TraceCurve draws the
 * points as a chain of pixels, a line for two points and an interpolating spline for three or
 * more, and BuildChannelTable averages that chain column by column. CurveEditor changes the points
 * or the freehand tables from mouse input and rebuilds the tables, which has to happen before a
 * preview can show changed points. DibApplyCurve maps the palette or the pixels through the
 * tables. CurveSession previews from its own copy of the picture, and RunCurveCommand ties the
 * dialog to the undo history.
 */
#include "processing/curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

constexpr double kTiny = 1e-11;

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
std::int32_t Round(double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); }
std::int32_t Sign(std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The chain with its limit.
struct Chain {
  // Refers to the caller's vector, so pixels added before a failure stay there. Last needs at
  // least one pixel.
  std::vector<ChainPixel>& pixels;
  bool Add(std::int32_t x, std::int32_t y) {
    if (pixels.size() >= kMaxChainPixels) return false;
    pixels.push_back({x, y});
    return true;
  }
  const ChainPixel& Last() const { return pixels.back(); }
};

// Polynomial a0 + a1 t + a2 t^2 + a3 t^3.
struct Cubic {
  double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  double At(double t) const { return a0 + t * (a1 + t * (a2 + t * a3)); }
  double Slope(double t) const { return a1 + t * (2 * a2 + t * 3 * a3); }
  bool Solvable() const { return std::fabs(a3) > kTiny || std::fabs(a2) > kTiny || std::fabs(a1) > kTiny; }
};

// Real roots of the polynomial equal to `value`.
std::vector<double> Roots(const Cubic& c, double value) {
  // The roots come unsorted and may repeat; callers pick the range they need. A constant
  // polynomial gives none, even when it equals `value`.
  const double d0 = c.a0 - value;
  std::vector<double> out;
  if (std::fabs(c.a3) <= kTiny) {
    if (std::fabs(c.a2) <= kTiny) {
      if (std::fabs(c.a1) > kTiny) out.push_back(-d0 / c.a1);
      return out;
    }
    const double disc = c.a1 * c.a1 - 4 * c.a2 * d0;
    if (disc < 0) return out;
    const double s = std::sqrt(disc);
    out.push_back((-c.a1 - s) / (2 * c.a2));
    out.push_back((-c.a1 + s) / (2 * c.a2));
    return out;
  }
  // Cardano on t^3 + b t^2 + k t + d, with t = u - b / 3.
  const double b = c.a2 / c.a3, k = c.a1 / c.a3, d = d0 / c.a3;
  const double p = k - b * b / 3, q = 2 * b * b * b / 27 - b * k / 3 + d;
  const double disc = q * q / 4 + p * p * p / 27;
  const double shift = -b / 3;
  if (disc > 0) {
    const double s = std::sqrt(disc);
    out.push_back(std::cbrt(-q / 2 + s) + std::cbrt(-q / 2 - s) + shift);
  } else if (p == 0) {
    out.push_back(shift);
  } else {
    // Three real roots (two equal when the discriminant is 0): the trigonometric form.
    const double r = 2 * std::sqrt(-p / 3);
    // With disc <= 0 and p not 0, p is negative, so both square roots are real; the clamp stops
    // rounding from pushing acos out of its range. For t^3 - t, p = -1 and q = 0 give phi = pi / 6
    // and the roots 1, 0 and -1.
    const double arg = std::clamp(3 * q / (2 * p) * std::sqrt(-3 / p), -1.0, 1.0);
    const double phi = std::acos(arg) / 3;
    for (int j = 0; j < 3; ++j) out.push_back(r * std::cos(phi - 2 * std::numbers::pi * j / 3) + shift);
  }
  return out;
}

// Parameters strictly inside (0, 1) where the slope is +1 or -1.
void SlopeBreaks(const Cubic& x, const Cubic& y, double sign, std::vector<double>& out) {
  // This is x' + sign * y' as a quadratic. Its zeros are where the two slopes have equal size, the
  // places where the leading axis can change.
  const double qa = 3 * (x.a3 + sign * y.a3), qb = 2 * (x.a2 + sign * y.a2), qc = x.a1 + sign * y.a1;
  std::vector<double> roots;
  if (std::fabs(qa) <= kTiny) {
    if (std::fabs(qb) > kTiny) roots.push_back(-qc / qb);
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double s = std::sqrt(disc);
      roots.push_back((-qb - s) / (2 * qa));
      roots.push_back((-qb + s) / (2 * qa));
    } else if (disc >= -kTiny) {
      roots.push_back(-qb / (2 * qa));
    }
  }
  for (double t : roots)
    if (t > 0 && t < 1) out.push_back(t);
}

// The bridge to `E` from the last pixel, then `E` (the end of a span or a line).
bool ReachEnd(Chain& chain, ChainPixel e) {
  if (chain.Last() == e) return true;
  const ChainPixel last = chain.Last();
  std::int32_t x = last.x;
  // A gap of more than one unit gets a bridge pixel next to the end on that axis: from (3, 3) to
  // (5, 5) the chain goes on with (4, 3), (4, 4) and (5, 5).
  if (std::abs(e.x - last.x) > 1) {
    x = e.x - Sign(e.x - last.x);
    if (!chain.Add(x, last.y)) return false;
  }
  if (std::abs(e.y - last.y) > 1 && !chain.Add(x, e.y - Sign(e.y - last.y))) return false;
  return chain.Add(e.x, e.y);
}

TraceResult TraceLine(Chain& chain, std::array<double, 2> a, std::array<double, 2> b) {
  if (!chain.Add(Round(a[0]), Round(a[1]))) return TraceResult::ChainFull;
  const ChainPixel end{Round(b[0]), Round(b[1])};
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  // Step the longer axis one unit at a time; the other follows exactly, rounded.
  const auto step = [&](int major) -> bool {
    const int minor = 1 - major;
    const double span = std::fabs(major == 1 ? dy : dx);
    const double inc = (major == 1 ? dx : dy) / span;
    const std::int32_t to = major == 1 ? end.y : end.x;
    double exact = a[static_cast<std::size_t>(minor)];
    while (true) {
      const ChainPixel last = chain.Last();
      const std::int32_t at = major == 1 ? last.y : last.x;
      if (at == to) return true;
      // From (0, 0) to (4, 2) the increment is 0.5, and the chain gets (1, 1), (2, 1), (3, 2) and
      // (4, 2).
      exact += inc;
      const std::int32_t next = at + Sign(to - at);
      const std::int32_t other = Round(exact);
      const std::int32_t prevOther = major == 1 ? last.x : last.y;
      if (std::abs(other - prevOther) > 1) {
        const std::int32_t bridge = other - Sign(other - prevOther);
        if (!(major == 1 ? chain.Add(bridge, last.y) : chain.Add(last.x, bridge))) return false;
      }
      if (!(major == 1 ? chain.Add(other, next) : chain.Add(next, other))) return false;
    }
  };
  bool ok = true;
  if (std::fabs(dy) > std::fabs(dx)) ok = step(1);
  else if (std::fabs(dx) > kTiny) ok = step(0);
  if (!ok || !ReachEnd(chain, end)) return TraceResult::ChainFull;
  return TraceResult::Ok;
}

// The control polygon of the interpolating spline with parabolic runout, one coordinate.
std::vector<double> ControlPolygon(const std::vector<double>& q) {
  // n points need n + 2 control values. The n middle rows ask that (p[i] + 4 p[i+1] + p[i+2]) / 6
  // equal q[i], and the first and last rows set the cubic term of the end spans to 0; those two
  // rows have four coefficients, so n must be at least 2. The values 0, 1, 2 give -1, 0, 1, 2, 3.
  const std::size_t n = q.size(), m = n + 2;
  std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0.0));
  a[0][0] = 1, a[0][1] = -3, a[0][2] = 3, a[0][3] = -1;
  for (std::size_t i = 0; i < n; ++i) {
    a[i + 1][i] = 1.0 / 6, a[i + 1][i + 1] = 4.0 / 6, a[i + 1][i + 2] = 1.0 / 6;
    a[i + 1][m] = q[i];
  }
  a[m - 1][m - 1] = 1, a[m - 1][m - 2] = -3, a[m - 1][m - 3] = 3, a[m - 1][m - 4] = -1;
  // Gaussian elimination with partial pivoting.
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    // Rows above the pivot are cleared too, so the unknowns can be read off below by one division.
    for (std::size_t r = 0; r < m; ++r) {
      if (r == c || a[r][c] == 0) continue;
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k <= m; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<double> p(m);
  for (std::size_t i = 0; i < m; ++i) p[i] = a[i][m] / a[i][i];
  return p;
}

Cubic Span(const std::vector<double>& p, std::size_t i) {
  // A uniform cubic B-spline segment in powers of t. At(0) is (A + 4B + C) / 6, which the solved
  // rows make equal to point i, and At(1) is point i + 1.
  const double A = p[i], B = p[i + 1], C = p[i + 2], D = p[i + 3];
  return {(A + 4 * B + C) / 6, (C - A) / 2, (A - 2 * B + C) / 2, (-A + 3 * B - 3 * C + D) / 6};
}

TraceResult TraceSpans(Chain& chain, const std::vector<double>& px, const std::vector<double>& py) {
  // n points gave n + 2 control values, so this is n - 1, one span between each pair of
  // neighbours.
  const std::size_t spans = px.size() - 3;
  {
    const Cubic x = Span(px, 0), y = Span(py, 0);
    if (!chain.Add(Round(x.At(0)), Round(y.At(0)))) return TraceResult::ChainFull;
  }
  for (std::size_t s = 0; s < spans; ++s) {
    const Cubic x = Span(px, s), y = Span(py, s);
    std::vector<double> breaks;
    SlopeBreaks(x, y, 1, breaks);
    SlopeBreaks(x, y, -1, breaks);
    const bool hasBreaks = !breaks.empty();
    // The 1 closes the last piece. Between neighbouring breaks one axis leads throughout, so
    // yDominates can decide from the middle.
    breaks.push_back(1);
    std::sort(breaks.begin(), breaks.end());
    const auto yDominates = [&](double t0, double t1) {
      const double m = (t0 + t1) / 2;
      return std::fabs(y.Slope(m)) >= std::fabs(x.Slope(m));
    };
    const bool firstY = yDominates(0, breaks[0]);
    // With breaks either axis may come to lead, so neither may be constant; without them this
    // matters just for the one that leads.
    if ((hasBreaks || !firstY) && !x.Solvable()) return TraceResult::Unsolvable;
    if ((hasBreaks || firstY) && !y.Solvable()) return TraceResult::Unsolvable;
    double prev = 0, t0 = 0;
    for (double t1 : breaks) {
      const bool useY = yDominates(t0, t1);
      const Cubic& dom = useY ? y : x;
      const Cubic& other = useY ? x : y;
      const double m = (t0 + t1) / 2;
      // The leading slope does not change sign inside a piece: where it is 0 the other slope is 0
      // too, and such a place is a break.
      const std::int32_t dir = dom.Slope(m) > 0 ? 1 : -1;
      while (true) {
        const ChainPixel last = chain.Last();
        const std::int32_t target = (useY ? last.y : last.x) + dir;
        // 2 stands for no root. The smallest root after prev is where the leading coordinate
        // reaches the next whole number; as it must lie strictly after prev, no crossing is taken
        // twice.
        double root = 2;
        for (double r : Roots(dom, target))
          if (r > prev && r < 2) root = std::min(root, r);
        // Nothing more in this piece. prev and the chain carry over, and the next piece goes on
        // with its own leading axis.
        if (root > t1) break;
        const std::int32_t o = Round(other.At(root));
        const std::int32_t lastOther = useY ? last.x : last.y;
        if (std::abs(o - lastOther) > 1) {
          const std::int32_t bridge = o - Sign(o - lastOther);
          if (!(useY ? chain.Add(bridge, last.y) : chain.Add(last.x, bridge))) return TraceResult::ChainFull;
        }
        if (!(useY ? chain.Add(o, target) : chain.Add(target, o))) return TraceResult::ChainFull;
        prev = root;
      }
      t0 = t1;
    }
    // Ends the span on its rounded end point, so the next span steps on from there and not from
    // the last whole-number crossing.
    if (!ReachEnd(chain, {Round(x.At(1)), Round(y.At(1))})) return TraceResult::ChainFull;
  }
  return TraceResult::Ok;
}

}  // namespace

TraceResult TraceCurve(const std::vector<std::array<double, 2>>& input, std::vector<ChainPixel>& pixels) {
  pixels.clear();
  // Drops a point equal to the one just before it; an equal point further on stays.
  std::vector<std::array<double, 2>> points;
  for (const auto& p : input)
    if (points.empty() || points.back() != p) points.push_back(p);
  Chain chain{pixels};
  if (points.empty()) return TraceResult::Ok;
  if (points.size() == 1) {
    chain.Add(static_cast<std::int32_t>(points[0][0]), static_cast<std::int32_t>(points[0][1]));
    return TraceResult::Ok;
  }
  if (points.size() == 2) return TraceLine(chain, points[0], points[1]);
  std::vector<double> qx, qy;
  for (const auto& p : points) {
    qx.push_back(p[0]);
    qy.push_back(p[1]);
  }
  return TraceSpans(chain, ControlPolygon(qx), ControlPolygon(qy));
}

std::optional<ToneTable> BuildChannelTable(const std::vector<CurvePoint>& points) {
  std::vector<std::array<double, 2>> mirrored;
  // y is flipped for tracing and BuildTables flips the result back: the point (0, 0) is traced at
  // (0, 255), giving 255 here and 0 in the final table.
  for (const CurvePoint& p : points) mirrored.push_back({static_cast<double>(p.x), 255.0 - p.y});
  std::vector<ChainPixel> chain;
  chain.reserve(kMaxChainPixels);
  if (TraceCurve(mirrored, chain) != TraceResult::Ok || chain.empty()) return std::nullopt;
  for (ChainPixel& c : chain) {
    // A spline can swing outside the square between its points, and c.x is used as an index into
    // sum and count below.
    c.x = std::clamp(c.x, 0, 255);
    c.y = std::clamp(c.y, 0, 255);
  }
  std::array<std::int64_t, 256> sum{}, count{};
  for (const ChainPixel& c : chain) {
    sum[static_cast<std::size_t>(c.x)] += c.y;
    ++count[static_cast<std::size_t>(c.x)];
  }
  const std::int32_t first = chain.front().x, last = chain.back().x;
  ToneTable t{};
  for (std::int32_t v = 0; v < 256; ++v) {
    if (v < first) {
      t[static_cast<std::size_t>(v)] = chain.front().y;
    } else if (v > last) {
      t[static_cast<std::size_t>(v)] = chain.back().y;
    } else {
      // The mean at v, or at the nearest lower level that has chain pixels.
      std::int32_t at = v;
      while (at >= 0 && count[static_cast<std::size_t>(at)] == 0) --at;
      t[static_cast<std::size_t>(v)] =
          at < 0 ? chain.front().y
                 : static_cast<std::int32_t>(sum[static_cast<std::size_t>(at)] / count[static_cast<std::size_t>(at)]);
    }
  }
  return t;
}

bool DibApplyCurve(image::PackedDib& image, const ToneTables& t) {
  if (!image::IsValidPackedDib(image)) return false;
  const rows::Geometry g = rows::GeometryOf(image);
  const auto map = [](const ToneTable& table, std::uint8_t v) { return static_cast<std::uint8_t>(table[v]); };
  if (g.bits == 1 || g.bits == 4 || g.bits == 8) {
    std::uint8_t* p = image.Palette();
    const std::uint32_t entries = image::PaletteBytes(g.bits) / 4;
    bool grey = g.bits == 8;
    for (std::uint32_t i = 0; grey && i < entries; ++i)
      grey = p[4 * i] == p[4 * i + 1] && p[4 * i + 1] == p[4 * i + 2];
    for (std::uint32_t i = 0; i < entries; ++i, p += 4) {
      if (g.bits != 8) {
        for (int c = 0; c < 3; ++c) p[c] = map(t[0], p[c]);
      } else if (grey) {
        // The input level is the entry number, not the stored bytes, so a grey palette is
        // rewritten as the master curve itself.
        p[0] = p[1] = p[2] = map(t[0], static_cast<std::uint8_t>(i));
        p[3] = 0;
      } else {
        for (int c = 0; c < 3; ++c) p[c] = map(t[0], p[c]);
        p[3] = 0;
        // The bytes are blue, green, red, so the channel tables follow the master in the order
        // t[3], t[2], t[1].
        p[0] = map(t[3], p[0]);
        p[1] = map(t[2], p[1]);
        p[2] = map(t[1], p[2]);
      }
    }
    return true;
  }
  // Other depths are left unchanged and still count as success.
  if (g.bits != 24) return true;
  // Master and channel tables folded into one table per byte position.
  std::array<std::array<std::uint8_t, 256>, 3> table{};
  for (int v = 0; v < 256; ++v) {
    // Master first, then channel: if t[0] takes 100 to 120, a red byte of 100 becomes t[1][120].
    const std::uint8_t m = map(t[0], static_cast<std::uint8_t>(v));
    table[0][static_cast<std::size_t>(v)] = map(t[3], m);
    table[1][static_cast<std::size_t>(v)] = map(t[2], m);
    table[2][static_cast<std::size_t>(v)] = map(t[1], m);
  }
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* row = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < g.width; ++x, row += 3)
      for (int c = 0; c < 3; ++c) row[c] = table[static_cast<std::size_t>(c)][row[c]];
  }
  return true;
}

ToneTable IdentityTable() {
  ToneTable t{};
  for (std::int32_t v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = v;
  return t;
}

CurveData::CurveData() {
  for (std::size_t c = 0; c < 4; ++c) {
    freehand[c] = IdentityTable();
    tables[c] = IdentityTable();
    points[c] = {{0, 0}, {255, 255}};
  }
}

bool CurveEditor::BuildTables() {
  // Mode 1 draws straight into the freehand tables, so there are no points to trace.
  if (data_.mode == 1) return true;
  for (std::size_t c = 0; c < 4; ++c) {
    const auto t = BuildChannelTable(data_.points[c]);
    if (!t) return false;
    for (std::size_t v = 0; v < 256; ++v) data_.tables[c][v] = 255 - (*t)[v];
  }
  return true;
}

std::int32_t CurveEditor::HitTest(std::int32_t x, std::int32_t y) const {
  const auto& pts = data_.points[static_cast<std::size_t>(data_.channel)];
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The first point within 4 columns decides. With a single point at (100, 50), a press at (103,
    // 52) gives its index, (103, 80) gives -2 for a near column at another height, and (110, 80)
    // gives -1.
    if (std::abs(pts[i].x - x) > 4) continue;
    return std::abs(pts[i].y - y) <= 4 ? static_cast<std::int32_t>(i) : -2;
  }
  return -1;
}

void CurveEditor::Press(std::int32_t x, std::int32_t y) {
  pressed_ = true;
  if (data_.mode == 1) {
    lastX_ = x;
    lastY_ = 255 - y;
    return;
  }
  const std::int32_t hit = HitTest(x, y);
  selected_ = hit >= 0 ? hit : -1;
  // -2 stops here as well, so no new point is put almost above or below an existing one.
  if (hit != -1) return;
  auto& pts = Points();
  // Beyond an end, that end point jumps to the press but is not selected, so a following Drag
  // leaves it alone.
  if (x < pts.front().x) {
    pts.front() = {x, y};
  } else if (x > pts.back().x) {
    pts.back() = {x, y};
  } else {
    // Inserting before the first larger x keeps the points sorted. x lies between the ends and
    // near no point, so a larger one exists.
    const auto at = std::find_if(pts.begin(), pts.end(), [x](const CurvePoint& p) { return p.x > x; });
    selected_ = static_cast<std::int32_t>(at - pts.begin());
    pts.insert(at, {x, y});
  }
}

void CurveEditor::Drag(std::int32_t x, std::int32_t y) {
  if (!pressed_) return;
  x = std::clamp(x, 0, 255);
  y = std::clamp(y, 0, 255);
  if (data_.mode == 1) {
    ToneTable& f = data_.freehand[static_cast<std::size_t>(data_.channel)];
    const std::int32_t ys = 255 - y;
    if (x == lastX_) {
      f[static_cast<std::size_t>(x)] = 255 - ys;
    } else {
      for (std::int32_t i = std::min(x, lastX_); i < std::max(x, lastX_); ++i) {
        // lastX_ can come from Press, which does not clamp it.
        if (i < 0 || i > 255) continue;
        // A straight line from the last position: from (10, 100) to (14, 108) column 12 gets 104,
        // stored as 255 - 104 = 151.
        const std::int32_t v = std::clamp(lastY_ + (ys - lastY_) * (i - lastX_) / (x - lastX_), 0, 255);
        f[static_cast<std::size_t>(i)] = 255 - v;
      }
    }
    lastX_ = x;
    lastY_ = ys;
    return;
  }
  if (selected_ < 0) return;
  auto& pts = Points();
  const auto sel = static_cast<std::size_t>(selected_);
  // Held between its neighbours so the order by x stays. A drag past a neighbour ends at distance
  // 0 from it and meets the removal rule below.
  if (sel > 0) x = std::max(x, pts[sel - 1].x);
  if (sel + 1 < pts.size()) x = std::min(x, pts[sel + 1].x);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i == sel || std::abs(pts[i].x - x) > 8) continue;
    // Too close to another point: the dragged one goes (two points always stay).
    DeleteSelected();
    // With two points DeleteSelected refuses and the point stays where it was. After a removal
    // selected_ is -1, so further moves of this press do nothing and Release returns false.
    return;
  }
  pts[sel] = {x, y};
}

bool CurveEditor::Release() {
  const bool finished = pressed_ && (data_.mode == 1 || selected_ >= 0);
  pressed_ = false;
  selected_ = -1;
  return finished;
}

bool CurveEditor::RightClick(std::int32_t x, std::int32_t y) {
  if (data_.mode != 0) return false;
  const std::int32_t hit = HitTest(x, y);
  if (hit < 0) return false;
  selected_ = hit;
  const bool deleted = DeleteSelected();
  selected_ = -1;
  return deleted;
}

bool CurveEditor::DeleteSelected() {
  auto& pts = Points();
  if (data_.mode != 0 || selected_ < 0 || pts.size() < 3) return false;
  pts.erase(pts.begin() + selected_);
  selected_ = -1;
  return true;
}

void CurveEditor::Reset() {
  const CurveData fresh;
  // Resets the four channels, not just the current one. In mode 0 the tables keep their old
  // content until BuildTables runs.
  if (data_.mode == 0) {
    data_.points = fresh.points;
  } else {
    data_.freehand = fresh.freehand;
    data_.tables = fresh.tables;
  }
}

// The copy may come out empty when memory is short, so RunCurveCommand asks HasCopy before it uses
// the session.
CurveSession::CurveSession(CommandTarget& target, std::function<void()> redraw)
    : target_(target), redraw_(std::move(redraw)),
      copy_(image::PackedDib::CopyOf(target.image.data(), target.image.size())) {
  data_.grey = !DibIsColor(target.image);
}

void CurveSession::Preview() {
  // Starts from copy_ each time, so curves do not pile up on one another. If this copy fails, the
  // picture shown so far stays.
  image::PackedDib fresh = image::PackedDib::CopyOf(copy_.data(), copy_.size());
  if (!fresh) return;
  target_.image = std::move(fresh);
  DibApplyCurve(target_.image, data_.Current());
  if (redraw_) redraw_();
}

void CurveSession::Apply() {
  if (!CurveEditor(data_).BuildTables()) return;
  Preview();
  // copy_ is left alone, so another Apply works from the picture as opened, not from this result,
  // and adds an entry of its own.
  target_.undo.AddUndoEntry(target_.owner, ui::UiText("ids_pdcurve"), &target_.image, undo::UndoEntryType::Image, 0);
  committed_ = true;
}

bool RunCurveCommand(CommandTarget& target, const std::function<void()>& redraw,
                     const std::function<bool(CurveSession&)>& runDialog) {
  const ImageCommand* command = FindImageCommand(kCmdCurve);
  if (!command || !runDialog || !CommandAccepts(command->accept, target.image)) return false;
  // Has to come before the dialog, whose previews overwrite target.image; the cancel path below
  // restores from the history.
  if (!BeginImageChange(target.undo, target.owner, target.image)) {
    if (target.outOfMemory) target.outOfMemory();
    return false;
  }
  CurveSession session(target, redraw);
  if (!session.HasCopy()) return false;
  if (runDialog(session)) {
    CurveEditor(session.data()).BuildTables();
    session.Preview();
    target.undo.AddUndoEntry(target.owner, ui::UiText("ids_pdcurve"), &target.image, undo::UndoEntryType::Image, 0);
    if (target.edited) target.edited();
    return true;
  }
  // The history's current image: the opened one, or the last Apply's.
  target.undo.RestoreUndoImage(target.owner);
  if (redraw) redraw();
  if (session.Committed() && target.edited) target.edited();
  return session.Committed();
}

}  // namespace lumavist::processing
