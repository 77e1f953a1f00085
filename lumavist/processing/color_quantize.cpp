/*
 * Reduces pictures to a palette learned from their own pixels, and expands palette pictures to 24
 * bits. DibColorQuantize sends a palette source through ExpandTo24, then trains a
 * NetworkQuantizer, has it write the palette and maps the pixels to its entries. The quantizer
 * must be used in the order Learn, Finish, Search, because Finish scales the colours to bytes and
 * builds the green index that Search starts from. DibChangeColorBits adds the deeper formats and
 * works on a separate picture, and RunColorQuantizeCommand wraps both in the dialog, undo and
 * notification steps.
 */
#include "processing/color_quantize.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

// The network quantizer's published constants.
constexpr int kCycles = 100;
// Colours are held times 16 during learning, so moves smaller than a byte level are not lost: 128
// is kept as 2048.
constexpr int kNetBiasShift = 4;
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusDec = 30;
// alpha runs down from 1024, which stands for a full move to the sample. radPower_ carries a
// further factor of 256, hence the divisor 262144 in kAlphaRadBias.
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBias = 1 << 8;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + 8);
constexpr int kSampleFactor = 10;

// A line of `size` colours that bends toward the samples. pixels_ is borrowed, so the image must
// stay in place while the object is used; length_ must not be 0, since Byte divides by it.
class NetworkQuantizer {
 public:
  NetworkQuantizer(const std::uint8_t* pixels, std::size_t length, int size)
      : pixels_(pixels), length_(length), size_(size), net_(static_cast<std::size_t>(size)),
        bias_(static_cast<std::size_t>(size), 0), freq_(static_cast<std::size_t>(size), kIntBias / size),
        radPower_(static_cast<std::size_t>(std::max(1, size >> 3)), 0) {
    for (int i = 0; i < size; ++i) {
      // The start is an even grey ramp: with 256 colours neuron 128 gets 2048, with 2 colours the
      // values are 0 and 2048.
      const int v = (i << (kNetBiasShift + 8)) / size;
      net_[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
  }

  void Learn() {
    const int alphaDec = 30 + (kSampleFactor - 1) / 3;
    // One sample per 30 bytes, about a tenth of a 24-bit picture. Below 30 bytes there is none,
    // and the grey ramp itself becomes the palette.
    const std::size_t samples = length_ / (3 * kSampleFactor);
    // A small picture gives fewer samples than cycles: step every sample then.
    const std::size_t delta = std::max<std::size_t>(1, samples / kCycles);
    int alpha = kInitAlpha;
    // The radius starts at an eighth of the net, in 1/64 steps: 32 for 256 colours, 2 for 16, and
    // 0 for 2, where just the winner moves.
    int radius = (size_ >> 3) << kRadiusBiasShift;
    int rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    SetRadPower(rad, alpha);
    std::size_t step = 1497;
    // The strides are multiples of 3, 1497 being 3 * 499. A length divisible by 499 would bring
    // the walk back to the same places too soon, so another stride is taken.
    if (length_ % 499 == 0) step = length_ % 491 != 0 ? 1473 : length_ % 487 != 0 ? 1461 : 1509;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < samples;) {
      // Reads wrap at the end of the area: a sample may start in its last two bytes.
      const int b = Byte(pos) << kNetBiasShift, g = Byte(pos + 1) << kNetBiasShift, r = Byte(pos + 2) << kNetBiasShift;
      const int j = Contest(b, g, r);
      AlterSingle(alpha, j, b, g, r);
      if (rad) AlterNeighbours(rad, j, b, g, r);
      pos += step;
      // One subtraction can leave pos past the end when the area is shorter than the stride; the
      // modulo in Byte covers that.
      if (pos >= length_) pos -= length_;
      ++i;
      if (i % delta == 0) {
        // With 256 colours the first round takes alpha to 1024 - 31 = 993 and radius to 2048 - 68
        // = 1980, so rad drops from 32 to 30. radPower_ depends on both and has to be rebuilt.
        alpha -= alpha / alphaDec;
        radius -= radius / kRadiusDec;
        rad = radius >> kRadiusBiasShift;
        if (rad <= 1) rad = 0;
        SetRadPower(rad, alpha);
      }
    }
  }

  // Colours to bytes, neuron numbers, then the index by green.
  void Finish(std::uint8_t* palette) {
    for (int i = 0; i < size_; ++i) {
      auto& n = net_[static_cast<std::size_t>(i)];
      // Adding 8 before dividing by 16 rounds to the nearest byte: 2040 gives 128.
      for (int c = 0; c < 3; ++c) n[static_cast<std::size_t>(c)] = std::min(255, (n[static_cast<std::size_t>(c)] + 8) / 16);
      // The neuron keeps its palette position, since BuildIndex reorders net_ while the palette
      // stays in this order.
      n[3] = i;
      palette[4 * i] = static_cast<std::uint8_t>(n[0]);
      palette[4 * i + 1] = static_cast<std::uint8_t>(n[1]);
      palette[4 * i + 2] = static_cast<std::uint8_t>(n[2]);
      palette[4 * i + 3] = 0;
    }
    BuildIndex();
  }

  int Search(int b, int g, int r) const {
    // 1000 exceeds the largest distance, 3 * 255 = 765, so the first neuron looked at is taken.
    int bestDistance = 1000, best = -1;
    // Walks up and down from the entry for this green. As net_ is sorted by green, a side can stop
    // once its green difference alone reaches the best distance; nothing farther on can be nearer.
    int i = index_[static_cast<std::size_t>(g)], j = i - 1;
    const auto look = [&](const std::array<int, 4>& p, int greenDistance) {
      int d = std::abs(greenDistance) + std::abs(p[0] - b);
      if (d >= bestDistance) return;
      d += std::abs(p[2] - r);
      if (d < bestDistance) bestDistance = d, best = p[3];
    };
    while (i < size_ || j >= 0) {
      if (i < size_) {
        const auto& p = net_[static_cast<std::size_t>(i)];
        const int d = p[1] - g;
        if (d >= bestDistance) {
          i = size_;
        } else {
          ++i;
          look(p, d);
        }
      }
      if (j >= 0) {
        const auto& p = net_[static_cast<std::size_t>(j)];
        const int d = g - p[1];
        if (d >= bestDistance) {
          j = -1;
        } else {
          --j;
          look(p, d);
        }
      }
    }
    return best < 0 ? 0 : best;
  }

 private:
  int Byte(std::size_t at) const { return pixels_[at % length_]; }

  void SetRadPower(int rad, int alpha) {
    // The weight falls with the square of the distance: at rad 32 and i 16 it is alpha * 192,
    // three quarters of the full alpha * 256.
    for (int i = 0; i < rad; ++i) radPower_[static_cast<std::size_t>(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  }

  // Finds two winners. The plainly nearest neuron pays for its win through freq_ and bias_, while
  // the one nearest after the bias is returned to be moved, so that neurons seldom chosen get a
  // turn.
  int Contest(int b, int g, int r) {
    int bestD = INT32_MAX, bestBiasD = INT32_MAX, bestPos = -1, bestBiasPos = -1;
    for (int i = 0; i < size_; ++i) {
      const auto& n = net_[static_cast<std::size_t>(i)];
      const int d = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
      if (d < bestD) bestD = d, bestPos = i;
      const int biasD = d - (bias_[static_cast<std::size_t>(i)] >> (kIntBiasShift - kNetBiasShift));
      if (biasD < bestBiasD) bestBiasD = biasD, bestBiasPos = i;
      // A share below 1024 gives 0 here. With 16 colours the starting share of 4096 gives 4 and
      // adds 4096 to the bias, one unit of distance.
      const int betaFreq = freq_[static_cast<std::size_t>(i)] >> kBetaShift;
      freq_[static_cast<std::size_t>(i)] -= betaFreq;
      bias_[static_cast<std::size_t>(i)] += betaFreq << kGammaShift;
    }
    freq_[static_cast<std::size_t>(bestPos)] += kBeta;
    // Taking off 65536 makes the winner look 16 units, one byte level, farther away next time.
    bias_[static_cast<std::size_t>(bestPos)] -= kBetaGamma;
    return bestBiasPos;
  }

  void AlterSingle(int alpha, int i, int b, int g, int r) {
    auto& n = net_[static_cast<std::size_t>(i)];
    n[0] -= alpha * (n[0] - b) / kInitAlpha;
    n[1] -= alpha * (n[1] - g) / kInitAlpha;
    n[2] -= alpha * (n[2] - r) / kInitAlpha;
  }

  void AlterNeighbours(int rad, int i, int b, int g, int r) {
    // Both bounds are exclusive, so distances run from 1 to rad - 1 and m stays inside radPower_.
    const int lo = std::max(i - rad, -1), hi = std::min(i + rad, size_);
    int j = i + 1, k = i - 1, m = 1;
    while (j < hi || k > lo) {
      const int a = radPower_[static_cast<std::size_t>(m++)];
      for (int* at : {j < hi ? &j : nullptr, k > lo ? &k : nullptr}) {
        if (!at) continue;
        auto& p = net_[static_cast<std::size_t>(*at)];
        p[0] -= static_cast<int>(static_cast<std::int64_t>(a) * (p[0] - b) / kAlphaRadBias);
        p[1] -= static_cast<int>(static_cast<std::int64_t>(a) * (p[1] - g) / kAlphaRadBias);
        p[2] -= static_cast<int>(static_cast<std::int64_t>(a) * (p[2] - r) / kAlphaRadBias);
        *at += at == &j ? 1 : -1;
      }
    }
  }

  void BuildIndex() {
    // Selection sort by green, filling the start positions for Search on the way. With two neurons
    // of green 10 and 40, levels 0 to 10 point at neuron 0 and 11 to 255 at neuron 1.
    int previous = 0, start = 0;
    for (int i = 0; i < size_; ++i) {
      int smallPos = i, smallVal = net_[static_cast<std::size_t>(i)][1];
      for (int j = i + 1; j < size_; ++j)
        if (net_[static_cast<std::size_t>(j)][1] < smallVal) smallPos = j, smallVal = net_[static_cast<std::size_t>(j)][1];
      if (smallPos != i) std::swap(net_[static_cast<std::size_t>(i)], net_[static_cast<std::size_t>(smallPos)]);
      if (smallVal != previous) {
        index_[static_cast<std::size_t>(previous)] = (start + i) >> 1;
        for (int j = previous + 1; j < smallVal; ++j) index_[static_cast<std::size_t>(j)] = i;
        previous = smallVal;
        start = i;
      }
    }
    index_[static_cast<std::size_t>(previous)] = (start + size_ - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j) index_[static_cast<std::size_t>(j)] = size_ - 1;
  }

  const std::uint8_t* pixels_;
  std::size_t length_;
  int size_;
  std::vector<std::array<int, 4>> net_;
  std::vector<int> bias_, freq_, radPower_;
  std::array<int, 256> index_{};
};

bool ExpandTo24(image::PackedDib& image) {
  const rows::Geometry g = rows::GeometryOf(image);
  image::BitmapInfoHeader h = image.Header();
  h.biBitCount = 24;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  image::PackedDib out = image::NewPackedDib(h);
  if (!out) return false;
  const std::uint8_t* palette = image.Palette();
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    std::uint8_t* d = out.Pixels() + out.Stride() * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < g.width; ++x)
      std::memcpy(d + 3 * static_cast<std::size_t>(x), palette + 4 * rows::GetIndex(s, g.bits, x), 3);
  }
  image = std::move(out);
  return true;
}

}  // namespace

bool DibColorQuantize(image::PackedDib& image, std::uint32_t bits) {
  if (!image::IsValidPackedDib(image)) return false;
  const std::uint32_t now = image.Header().biBitCount;
  if (bits == now || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
  if (IsPaletteBits(now)) {
    if (!ExpandTo24(image)) return false;
  } else if (now != 24) {
    return false;
  }
  if (bits == 24) return true;
  const int size = 1 << bits;
  image::BitmapInfoHeader h = image.Header();
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biClrUsed = static_cast<std::uint32_t>(size);
  h.biClrImportant = 0;
  image::PackedDib out = image::NewPackedDib(h);
  if (!out) return false;
  {
    image::BitmapInfoHeader o = out.Header();
    o.biClrUsed = static_cast<std::uint32_t>(size);
    out.SetHeader(o);
  }
  const rows::Geometry g = rows::GeometryOf(image);
  const std::size_t length = g.stride * static_cast<std::size_t>(g.height);
  NetworkQuantizer net(image.Pixels(), length, size);
  net.Learn();
  std::memset(out.Palette(), 0, image::PaletteBytes(bits));
  net.Finish(out.Palette());
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = image.Pixels() + g.stride * static_cast<std::size_t>(y);
    std::uint8_t* d = out.Pixels() + out.Stride() * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < g.width; ++x, s += 3)
      rows::SetIndex(d, bits, x, static_cast<std::uint32_t>(net.Search(s[0], s[1], s[2])));
  }
  image = std::move(out);
  return true;
}

std::uint32_t QuantizeStartBits(std::uint32_t imageBits) { return imageBits == 1 || imageBits == 8 ? imageBits : 24; }

bool DibChangeColorBits(image::PackedDib& image, std::uint32_t bits) {
  if (!image::IsValidPackedDib(image) || (bits != 1 && bits != 8 && bits != 24)) return false;
  const std::uint32_t own = image.Header().biBitCount;
  if (own == bits) return false;
  // The depth reached here decides whether the quantizer runs: 12-bit grey asked for 8 bits is
  // done after DibToGray8, and DibColorQuantize would return false for an equal depth.
  image::PackedDib work = IsDeepColourBits(own)         ? image::Dib48To24(&image, nullptr)
                          : own >= 9 && own <= 16       ? image::DibToGray8(&image)
                                                        : image::PackedDib::CopyOf(image.data(), image.size());
  if (!work) return false;
  if (work.Header().biBitCount != bits && !DibColorQuantize(work, bits)) return false;
  image = std::move(work);
  return true;
}

bool RunColorQuantizeCommand(CommandTarget& target, const std::function<bool(std::uint32_t& bits)>& ask) {
  const ImageCommand* command = FindImageCommand(kCmdColorQuantize);
  if (!command || !ask || !CommandAccepts(command->accept, target.image)) return false;
  KeepOriginalImage(target.undo, target.owner);
  std::uint32_t bits = QuantizeStartBits(target.image.Header().biBitCount);
  if (!ask(bits)) return false;
  // DibColorQuantize refuses deep colour, so such pictures take the route that converts them
  // first.
  const bool deep = IsDeepColourBits(target.image.Header().biBitCount);
  const StepOutcome step = ChangePicture(target.image, [deep, bits](image::PackedDib& picture) {
    return deep ? DibChangeColorBits(picture, bits) : DibColorQuantize(picture, bits);
  });
  if (step == StepOutcome::OutOfMemory && target.outOfMemory) target.outOfMemory();
  if (step != StepOutcome::Done) return false;
  target.undo.AddUndoEntry(target.owner, wxString::Format(ui::UiText("ids_pdcolorquantize"), static_cast<int>(bits)),
                           &target.image, undo::UndoEntryType::Image, 0);
  if (target.edited) target.edited();
  return true;
}

}  // namespace lumavist::processing
