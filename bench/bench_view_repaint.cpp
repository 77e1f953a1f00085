// A repaint of a 20-megapixel 24-bit image at fit zoom in a 1600 x 1000 view: the view
// keeps its display copy between paints, so a repaint is the copy check plus stretching
// the visible part to the screen. Measured beside one cv::resize INTER_AREA of the same
// image to the window size. The blit to the screen itself is not part of either.
// Then the device-context paint as the view makes it, the picture drawn into a memory DC of
// the view's size (the window's own buffer on the screen): a fresh image, bitmap and drawing
// surface for every paint (the way it was), the kept paint buffer (the way it is), and the
// first paint of a new window (a new paint buffer). Then the graphics-context paint the same
// way, scrolled on each paint and painted again unchanged: a fresh image and toolkit bitmap
// for a scroll, which the context converts again at every draw (the way it was), and the kept
// paint buffer drawn through a bitmap of the context's own over its pixels (the way it is).
// Run under a display (xvfb-run).
#include <benchmark/benchmark.h>

#include <wx/dcmemory.h>
#include <wx/app.h>
#include <wx/graphics.h>
#include <wx/init.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "view/display_copy.h"
#include "view/paint_buffer.h"
#include "view/render_nearest.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

namespace {

using namespace lumavist::view;

constexpr std::int32_t kWidth = 5472, kHeight = 3648;  // 20 MP
constexpr PixelSize kClient{1600, 1000};

lumavist::image::PackedDib MakeImage() {
  lumavist::image::BitmapInfoHeader h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biBitCount = 24;
  lumavist::image::PackedDib img = lumavist::image::NewPackedDib(h);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = img.Pixels() + static_cast<std::size_t>(y) * img.Stride();
    for (std::int32_t x = 0; x < kWidth * 3; ++x) row[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
  }
  return img;
}

const lumavist::image::PackedDib& Image() {
  static const lumavist::image::PackedDib image = MakeImage();
  return image;
}

void BM_RepaintAtFitZoom(benchmark::State& state) {
  const auto& img = Image();
  const std::int32_t p = FitZoomPercent(FitMode::Window, kWidth, kHeight, kClient.width, kClient.height, 17, 17);
  const ZoomFraction zoom{p, 100};
  const PixelSize display = ScaledSize({kWidth, kHeight}, zoom);
  const IntRect rect = ImageRect(kClient, display);
  DisplayCopy copy;
  constexpr std::uint64_t kBudget = 1ull << 30;
  for (auto _ : state) {
    const DrawRects r = ComputeDrawRects({kWidth, kHeight}, rect, kClient, {0, 0}, zoom);
    const PixelSize dest{r.destination.Width(), r.destination.Height()};
    PrepareDisplayCopy(copy, img, r.source, dest, kInterpAuto, kBudget);
    wxImage picture = copy.resampled ? RenderNearest(copy.image, {0, 0, dest.width, dest.height}, dest)
                                     : RenderNearest(img, r.source, dest);
    benchmark::DoNotOptimize(picture.GetData());
  }
}
BENCHMARK(BM_RepaintAtFitZoom)->Unit(benchmark::kMillisecond);

void BM_OpenCvResizeArea(benchmark::State& state) {
  const auto& img = Image();
  const cv::Mat src(kHeight, kWidth, CV_8UC3, const_cast<std::uint8_t*>(img.Pixels()), img.Stride());
  cv::Mat dst;
  for (auto _ : state) {
    cv::resize(src, dst, cv::Size(kClient.width, kClient.height), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_OpenCvResizeArea)->Unit(benchmark::kMillisecond);

// A memory DC of the view's size, and a 1:1 view scrolled on by a row each paint, so every
// paint draws other pixels.
struct PaintTarget {
  wxBitmap window{kClient.width, kClient.height, 24};
  wxMemoryDC dc{window};
  std::int32_t row = 0;
  IntRect Next() {
    row = (row + 1) % (kHeight - kClient.height);
    return {0, row, kClient.width, row + kClient.height};
  }
};

void BM_PaintFreshBitmapEachTime(benchmark::State& state) {
  PaintTarget target;
  for (auto _ : state) target.dc.DrawBitmap(wxBitmap(RenderNearest(Image(), target.Next(), kClient)), 0, 0);
}
BENCHMARK(BM_PaintFreshBitmapEachTime)->Unit(benchmark::kMillisecond);

void BM_PaintKeptBitmap(benchmark::State& state) {
  PaintTarget target;
  PaintBuffer buffer;
  for (auto _ : state) target.dc.DrawBitmap(buffer.Render(Image(), target.Next(), kClient), 0, 0);
}
BENCHMARK(BM_PaintKeptBitmap)->Unit(benchmark::kMillisecond);

void BM_FirstPaintOfANewWindow(benchmark::State& state) {
  PaintTarget target;
  for (auto _ : state) target.dc.DrawBitmap(PaintBuffer().Render(Image(), target.Next(), kClient), 0, 0);
}
BENCHMARK(BM_FirstPaintOfANewWindow)->Unit(benchmark::kMillisecond);

// A graphics context on the memory DC, as the view makes one on its paint DC.
struct GraphicsTarget : PaintTarget {
  std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)};
  void Draw(const wxBitmap& b) { gc->DrawBitmap(b, 0, 0, kClient.width, kClient.height); }
  void Draw(const wxGraphicsBitmap& b) { gc->DrawBitmap(b, 0, 0, kClient.width, kClient.height); }
};

void BM_GraphicsScrollFreshBitmap(benchmark::State& state) {
  GraphicsTarget target;
  for (auto _ : state) target.Draw(wxBitmap(RenderNearest(Image(), target.Next(), kClient)));
}
BENCHMARK(BM_GraphicsScrollFreshBitmap)->Unit(benchmark::kMillisecond);

void BM_GraphicsScrollKeptBitmap(benchmark::State& state) {
  GraphicsTarget target;
  PaintBuffer buffer;
  for (auto _ : state) target.Draw(buffer.RenderFor(*target.gc, Image(), target.Next(), kClient));
}
BENCHMARK(BM_GraphicsScrollKeptBitmap)->Unit(benchmark::kMillisecond);

void BM_GraphicsRepaintToolkitBitmap(benchmark::State& state) {
  GraphicsTarget target;
  const wxBitmap kept(RenderNearest(Image(), target.Next(), kClient));
  for (auto _ : state) target.Draw(kept);
}
BENCHMARK(BM_GraphicsRepaintToolkitBitmap)->Unit(benchmark::kMillisecond);

void BM_GraphicsRepaintKeptBitmap(benchmark::State& state) {
  GraphicsTarget target;
  PaintBuffer buffer;
  buffer.RenderFor(*target.gc, Image(), target.Next(), kClient);
  for (auto _ : state) target.Draw(buffer.GraphicsBitmap());
}
BENCHMARK(BM_GraphicsRepaintKeptBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The toolkit with its display: bitmaps and memory DCs are the window system's.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
