#include "processing/surface_mesh.h"

#include <algorithm>
#include <cmath>

namespace lumavist::processing {
namespace {

constexpr float kDefaultWheelStep = 12.0f;
constexpr float kViewport = 8192.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Normalize(const Vec3& v) {
  const float n = std::sqrt(Dot(v, v));
  return n > 0 ? Vec3{v[0] / n, v[1] / n, v[2] / n} : Vec3{0, 1, 0};
}

int RoundedLuminance(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return static_cast<int>(std::floor(0.587 * g + 0.299 * r + 0.114 * b + 0.5));
}

}  // namespace

void SurfaceView::Rotate(int dx, int dy) {
  turn = std::clamp(turn - static_cast<float>(dx), -90.0f, 90.0f);
  tilt = std::clamp(tilt - static_cast<float>(dy), -90.0f, -10.0f);
}

void SurfaceView::Wheel(int delta, int clientWidth) {
  if (delta == 0) return;
  const float d = kDefaultWheelStep, s = scale;
  const float q = d / static_cast<float>(std::abs(delta));
  const float lowest = static_cast<float>(clientWidth) / (2 * kViewport);
  float step = d;
  if (delta < 0 && s <= q) {
    ++zoomLevel;
    step = std::max(d / std::pow(2.0f, static_cast<float>(zoomLevel)), 3.0f);
  } else if (delta > 0 && s <= q / 2) {
    --zoomLevel;
    step = std::max(d / std::pow(2.0f, static_cast<float>(zoomLevel + 2)), 3.0f);
  }
  wheelStep = step;
  // The surface never shrinks below a quarter of the control's width.
  const float t = std::max(step / static_cast<float>(delta) + s, lowest);
  if (t <= 2.0f) scale = t;
}

SurfaceSource ReadSurfaceSource(const image::PackedDib& image) {
  SurfaceSource s;
  if (!image::IsValidPackedDib(image) || image.Header().biBitCount != 24) return s;
  const image::BitmapInfoHeader h = image.Header();
  s.width = h.biWidth;
  s.height = std::abs(h.biHeight);
  const std::size_t stride = image.Stride(), n = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
  s.heights.resize(n);
  s.colours.resize(n);
  int lo = 255, hi = 0;
  for (std::int32_t r = 0; r < s.height; ++r) {
    // Rows in stored order: row 0 is the first row of the block.
    const std::uint8_t* p = image.Pixels() + stride * static_cast<std::size_t>(r);
    for (std::int32_t x = 0; x < s.width; ++x, p += 3) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x);
      s.heights[i] = static_cast<std::uint8_t>(RoundedLuminance(p[0], p[1], p[2]));
      s.colours[i] = {p[2], p[1], p[0]};
      lo = std::min({lo, int{p[0]}, int{p[1]}, int{p[2]}});
      hi = std::max({hi, int{p[0]}, int{p[1]}, int{p[2]}});
      if (r % 10 == 0 && x % 10 == 0) s.luminanceMax = std::max(s.luminanceMax, int{s.heights[i]});
    }
  }
  s.byteMin = n ? lo : 0;
  s.byteMax = n ? hi : 0;
  return s;
}

SurfaceView DefaultSurfaceView(const SurfaceSource& source) {
  SurfaceView v;
  const Vec3 centre{static_cast<float>(source.width / 2), static_cast<float>(source.luminanceMax),
                    static_cast<float>(source.height / 2)};
  v.light = centre;
  v.viewer = centre;
  return v;
}

int SurfaceLightSliderMax(const SurfaceSource& source, int slider) {
  switch (slider) {
    case 0: return 100;
    case 1: return 50;
    case 2: return 100;
    case 3: return source.width;
    case 4: return 2 * source.luminanceMax;
    case 5: return source.height;
    default: return 0;
  }
}

void SetSurfaceLight(SurfaceView& view, const SurfaceSource& source, int slider, int position) {
  const int top = SurfaceLightSliderMax(source, slider);
  const int p = std::clamp(position, 0, std::max(top, 0));
  const float coefficient = static_cast<float>(p) / static_cast<float>(std::max(top, 1));
  switch (slider) {
    case 0: view.ambient = coefficient; break;
    case 1: view.specular = coefficient; break;
    case 2: view.shininess = coefficient; break;
    case 3: view.light[0] = static_cast<float>(p); break;
    case 4: view.light[1] = static_cast<float>(p); break;
    case 5: view.light[2] = static_cast<float>(p); break;
    default: break;
  }
}

int SurfaceLightPosition(const SurfaceView& view, const SurfaceSource& source, int slider) {
  const auto top = static_cast<float>(SurfaceLightSliderMax(source, slider));
  switch (slider) {
    case 0: return static_cast<int>(view.ambient * top);
    case 1: return static_cast<int>(view.specular * top);
    case 2: return static_cast<int>(view.shininess * top);
    case 3: return static_cast<int>(view.light[0]);
    case 4: return static_cast<int>(view.light[1]);
    case 5: return static_cast<int>(view.light[2]);
    default: return 0;
  }
}

Vec3 SurfaceFalseColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const double m = std::max({r, g, b});
  if (m < 63.75) return {0.2f, 0.2f, 0.2f};
  if (m < 84.15) return {0.0f, 0.2f, 0.7f};
  if (m < 127.5) return {0.0f, 0.6f, 0.5f};
  if (m < 191.25) return {1.0f, 0.0f, 0.0f};
  return {1.0f, 1.0f, 0.0f};
}

Vec3 ShadeSurfaceVertex(const SurfaceView& view, const Vec3& p, const Vec3& n, const Vec3& k) {
  const Vec3 l = Normalize(Sub(view.light, p)), v = Normalize(Sub(view.viewer, p));
  const float nl = Dot(n, l);
  const float diffuse = std::max(0.0f, nl);
  const Vec3 reflected{-l[0] + 2 * nl * n[0], -l[1] + 2 * nl * n[1], -l[2] + 2 * nl * n[2]};
  const float spec = std::pow(std::max(0.0f, Dot(reflected, v)), view.shininess);
  const float luminance = 0.587f * k[1] + 0.299f * k[0] + 0.114f * k[2];
  Vec3 f;
  for (std::size_t i = 0; i < 3; ++i)
    f[i] = k[i] * diffuse * view.diffuse + view.ambient * k[i] + luminance * spec * view.specular;
  return f;
}

SurfaceMesh BuildSurfaceMesh(const SurfaceSource& source, const SurfaceView& view) {
  SurfaceMesh mesh;
  const std::int32_t w = source.width, h = source.height;
  const std::int32_t c = std::clamp(view.columnStep, 1, 10), t = std::clamp(view.rowStep, 1, 10);
  if (w <= 0 || h <= 0) return mesh;
  mesh.columns = (w + c - 1) / c;
  mesh.rows = (h + t - 1) / t;
  const auto index = [&](std::int32_t x, std::int32_t r) {
    return static_cast<std::uint32_t>((r / t) * mesh.columns + x / c);
  };
  // A neighbour outside the picture takes the vertex's own column or row for its height;
  // its position keeps the offset.
  const auto at = [&](std::int32_t x, std::int32_t r, std::int32_t dx, std::int32_t dr) {
    const std::int32_t nx = x + dx < 0 || x + dx >= w ? x : x + dx;
    const std::int32_t nr = r + dr < 0 || r + dr >= h ? r : r + dr;
    return Vec3{static_cast<float>(x + dx), static_cast<float>(source.HeightAt(nx, nr)), static_cast<float>(-(r + dr))};
  };
  const auto cycleNormal = [&](std::int32_t x, std::int32_t r, const std::vector<std::array<std::int32_t, 2>>& ring) {
    const Vec3 p = at(x, r, 0, 0);
    Vec3 sum{};
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const auto& a = ring[i];
      const auto& b = ring[(i + 1) % ring.size()];
      const Vec3 n = Cross(Sub(at(x, r, a[0], a[1]), p), Sub(at(x, r, b[0], b[1]), p));
      for (std::size_t k = 0; k < 3; ++k) sum[k] += n[k];
    }
    return Normalize(sum);
  };
  for (std::int32_t r = 0; r < h; r += t) {
    for (std::int32_t x = 0; x < w; x += c) {
      const Vec3 p = at(x, r, 0, 0);
      mesh.positions.push_back(p);
      const auto& rgb = source.colours[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      if (!view.trueColour) {
        mesh.colours.push_back(SurfaceFalseColour(rgb[0], rgb[1], rgb[2]));
        continue;
      }
      const Vec3 k{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
      if (!view.lighting) {
        mesh.colours.push_back(k);
        continue;
      }
      Vec3 n;
      if (view.mode == 1) {
        const float hl = at(x, r, -c, 0)[1], hr = at(x, r, c, 0)[1], hp = at(x, r, 0, -t)[1], hn = at(x, r, 0, t)[1];
        n = Normalize({2.0f * t * (hl - hr), 4.0f * c * t, 2.0f * c * (hn - hp)});
      } else if (view.mode == 2) {
        n = cycleNormal(x, r, {{c, -t}, {c, 0}, {0, t}, {-c, t}, {-c, 0}, {0, -t}});
      } else {
        // The four diagonal neighbours, turned so that the normal of a flat surface points up.
        n = cycleNormal(x, r, {{c, -t}, {c, t}, {-c, t}, {-c, -t}});
      }
      mesh.normals.push_back(n);
      const Vec3 f = ShadeSurfaceVertex(view, p, n, k);
      mesh.colours.push_back({k[0] * f[0], k[1] * f[1], k[2] * f[2]});
    }
  }
  if (view.mode == 0) {
    for (std::int32_t r = 0; r < h; r += t) {
      std::vector<std::uint32_t> line;
      for (std::int32_t x = 0; x < w; x += c) line.push_back(index(x, r));
      mesh.polylines.push_back(std::move(line));
    }
    return mesh;
  }
  for (std::int32_t r = 0; r + t < h; r += t) {
    for (std::int32_t x = 0; x + c < w; x += c) {
      const std::uint32_t a = index(x, r), b = index(x + c, r), d = index(x, r + t), e = index(x + c, r + t);
      if (view.mode == 1) {
        mesh.quads.push_back({a, b, e, d});
      } else if (view.mode == 2) {
        mesh.triangles.push_back({a, b, d});
        mesh.triangles.push_back({b, d, e});
      }
    }
  }
  return mesh;
}

}  // namespace lumavist::processing
