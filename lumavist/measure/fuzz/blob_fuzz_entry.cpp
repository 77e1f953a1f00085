/*
 * Feeds arbitrary bytes to the three ways measurements are read: a blob in memory, a clipboard
 * block and a stdio stream. The first byte picks the way, and its top bit decides whether a valid
 * head is supplied for the first two. Whatever loads goes through CheckRoundTrip, where a broken
 * rule aborts so that the fuzzer sees a crash.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "measure/circle.h"
#include "measure/scalebar.h"
#include "measure/text_kind.h"
#include "measure/measurement_blob.h"
#include "measure/point.h"
#include "platform/md5.h"

namespace lumavist::measure::fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Answers no to every question and shows nothing, so a run does not wait for a user.
class Quiet : public Prompt {
 public:
  bool AskYesNo(std::string_view) override { return false; }
  void ShowError(std::string_view) override {}
  void ShowCount(std::string_view, std::int64_t) override {}
};

class NullView : public ViewHandle {
 public:
  void Invalidate(bool) override {}
};

// Whatever was read writes a blob that reads back to the same bytes.
void CheckRoundTrip(MeasureSession& session, const MeasurementSet& set) {
  const std::vector<std::uint8_t> again = MeasurementBlob(set, true);
  Check(!again.empty() && again.size() == MeasurementBlobSize(set, true));
  // The copy shares the session, so both sets are read with the same registered kinds and keys.
  MeasurementSet copy(session, nullptr, nullptr);
  Check(ReadMeasurementBlob(copy, again));
  Check(MeasurementBlob(copy, true) == again);
}

}  // namespace

void FuzzMeasurementBlob(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  MeasureSession session;
  Quiet quiet;
  session.prompt = &quiet;
  session.userMeasureKeys = {"area", "len"};
  session.rowTypes = {{"cell", u"C"}};
  RegisterPointKind(session);
  RegisterTextKind(session);
  RegisterScalebarKind(session, [] { return ScalebarDefaults{}; });
  RegisterCircleKind(session, nullptr);
  NullView view;
  MeasurementSet set(session, &view, nullptr);
  // The remainder and the top bit come from one byte: 129 gives case 0 with a repaired head, 130
  // gives case 1 without the clipboard head.
  const std::uint8_t mode = data[0];
  std::vector<std::uint8_t> bytes(data + 1, data + size);

  switch (mode % 3) {
    case 0: {
      // With the top bit the tag of a version from the next byte and a matching digest.
      if ((mode & 0x80) && bytes.size() >= 36) {
        const BlobTag tag = BlobVersionTag(1 + bytes[0] % kBlobVersionCount);
        std::memcpy(bytes.data(), tag.data(), tag.size());
        // The total size goes in little-endian at byte 32 before hashing, because the digest at
        // byte 16 covers everything from byte 32 on.
        const std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i) bytes[32 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(bytes).subspan(32));
        std::memcpy(bytes.data() + 16, d.data(), d.size());
      }
      if (ReadMeasurementBlob(set, bytes)) CheckRoundTrip(session, set);
      break;
    }
    case 1: {
      std::vector<std::uint8_t> block(kObjectClipboardFormat, kObjectClipboardFormat + kClipboardHeadSize);
      // Without the ready-made head the input has to bring its own, so the head check is fuzzed
      // too.
      if (mode & 0x80) block.clear();
      block.insert(block.end(), bytes.begin(), bytes.end());
      set.AddLayer(nullptr);
      if (PasteIntoSet(set, block)) {
        std::vector<Mobj*> all;
        for (const auto& o : set.CurrentLayer()->Objects()) all.push_back(o.get());
        Check(!BuildClipboardBlock(all).empty());
        CheckRoundTrip(session, set);
      }
      break;
    }
    default: {
      // The stream reads directly from bytes, which must outlive it. A one-byte input leaves the
      // buffer empty, and fmemopen may refuse that.
      std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
      if (!f) return;
      if (ReadMeasurementStream(set, f)) CheckRoundTrip(session, set);
      std::fclose(f);
      break;
    }
  }
}

}  // namespace lumavist::measure::fuzz
