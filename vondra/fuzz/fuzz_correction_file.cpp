// A correction file handed to the importers of an 8-bit raw, a 16-bit raw and an 8-bit
// RGB pipeline of 8 x 4 pixels, then a frame through the imported correction. The first
// byte chooses pipeline and kind; with its bit 7 set the next 5 bytes give the header's
// size and depth and the kind's own tag is put in front, so the data path is reached.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/correction_file.h"
#include "pipeline/corrections.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/pipeline.h"
#include "platform/utf16.h"

namespace {

using namespace vondra;

// Width and height that both pipelines and importers are given, so a file header of any other size
// disagrees with the pipeline it is imported into.
constexpr std::int32_t kW = 8, kH = 4;

// Reports the error and debug trace classes as switched on but drops each line, so code that
// checks the flags still takes its logging path without output.
class QuietServices final : public LibraryServices {
 public:
  std::uint32_t TraceFlags() const override { return kTraceErrorClass | kTraceDebugClass; }
  void LogLine(std::string_view) override {}
  std::uint32_t ProcessorCount() const override { return 1; }
  LibraryValues Values() const override { return {}; }
};

// The parameters hold plain pointers to the range, the model and the services. The caller declares
// all three before the pipeline, so they outlive it. The result can be null, which the caller
// checks before use.
template <class T>
PipelinePtr<T> Make(std::uint8_t format, QuietServices& services, PipelineModel& model, const std::uint32_t* range) {
  PipelineParams params;
  params.pixelFormat = format;
  params.bayerPhase = 1;
  params.outputKind = kOutputRgb24;
  params.width = kW;
  params.height = kH;
  params.expoRange = range;
  params.model = &model;
  params.services = &services;
  params.hooks.onFfc = [] {};
  params.hooks.onDfc = [] {};
  params.hooks.onFpnc = [] {};
  return PipelinePtr<T>(PL_New<T>(params));
}

template <class T>
void Import(Pipeline<T>& p, int kind, const std::u16string& path) {
  using File = HRESULT (*)(Pipeline<T>&, const char16_t*, std::int32_t, std::int32_t);
  using Status = HRESULT (*)(Pipeline<T>&, std::uint32_t);
  // Both tables are indexed by the same kind, and the entry point also casts that number to
  // CorrectionKind for the tag. The order here must match that enum, or a built header would carry
  // the tag of another importer.
  const File importer[3] = {PL_FfcImport<T>, PL_DfcImport<T>, PL_FpncImport<T>};
  const Status status[3] = {PL_SetFfcStatus<T>, PL_SetDfcStatus<T>, PL_SetFpncStatus<T>};
  // The correction is switched on only after a successful import; after a refused file the frame
  // still runs, without this call.
  if (SUCCEEDED(importer[kind](p, path.c_str(), kW, kH))) status[kind](p, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  // Two bits give 0 to 3 and the remainder folds 3 back to 0. A mode of 0x86 gives kind 2, which 1
  // and a built header: a FPNC file for the 16-bit pipeline.
  const int kind = (mode & 3) % 3;
  const int which = ((mode >> 2) & 3) % 3;
  std::vector<std::uint8_t> file;
  if ((mode & 0x80) != 0 && size >= 6) {
    CorrectionHeader header;
    header.tag = TagOf(static_cast<CorrectionKind>(kind));
    // Sizes are low byte first, so the bytes 08 00 04 00 give 8 x 4, the size the importers are
    // called with.
    header.width = data[1] | (data[2] << 8);
    header.height = data[3] | (data[4] << 8);
    header.bitDepth = data[5];
    const auto bytes = EncodeCorrectionHeader(header);
    file.assign(bytes.begin(), bytes.end());
    file.insert(file.end(), data + 6, data + size);
  } else {
    // Without bit 7, or with fewer than 6 bytes, all that follows the mode byte is the file, which
    // may be empty.
    file.assign(data + 1, data + size);
  }
  // The process id keeps parallel runs from overwriting each other's file. Each input reuses the
  // path, and opening with "wb" cuts off what the last one left.
  static const std::string path = "/tmp/fuzz_correction_file." + std::to_string(::getpid());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  } else {
    return 0;
  }
  static const std::u16string path16 = platform::Utf8ToUtf16(path);
  QuietServices services;
  PipelineModel model;
  model.gainMin = 100;
  model.gainMax = 1600;
  model.gainDefault = 100;
  model.maxBitDepth = 12;
  model.maxWidth = kW;
  model.maxHeight = kH;
  const std::uint32_t range[3] = {100, 2000000, 40000};
  if (which == 0) {
    auto p = Make<std::uint8_t>(0, services, model, range);
    if (!p) return 0;
    Import(*p, kind, path16);
    std::vector<std::uint8_t> frame(kW * kH, 0x80);
    PL_ProcessBayer(*p, frame.data(), nullptr, nullptr, 1, false, nullptr);
  } else if (which == 1) {
    auto p = Make<std::uint16_t>(2, services, model, range);
    if (!p) return 0;
    Import(*p, kind, path16);
    std::vector<std::uint16_t> frame(kW * kH, 0x800);
    PL_ProcessBayer(*p, frame.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
  } else {
    auto p = Make<std::uint8_t>(8, services, model, range);
    if (!p) return 0;
    Import(*p, kind, path16);
    // The buffer is sized from the row pitch for the pipeline's own channel count, not from the
    // pixel count alone.
    std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(kW, p->channels) * kH, 0x80);
    PL_ProcessRgb(*p, image.data(), nullptr, 1, nullptr, nullptr);
  }
  return 0;
}
