/*
 * Packs trigger sequences into a tagged blob with a digest, reads such a blob back, and turns a
 * step list into the values and options a run needs. Writer and reader must keep to one field
 * order, because the body has no field markers: a change to one side alone makes stored blobs
 * unreadable. Reading first checks tag and digest over the whole body, then walks it with a
 * bounds-checked cursor. The step helpers resolve zero fields to earlier values, and the camera
 * program is built from those resolved values.
 */
#include "capture/trigger_sequence.h"

#include <algorithm>
#include <array>

#include "platform/md5.h"
#include "vondra/options.h"

namespace lumavist::capture {
namespace {

// {C38CB8B0-C447-4AF7-8154-689C4EFD0F61} in its binary layout.
constexpr std::array<std::uint8_t, 16> kSequenceTag{0xb0, 0xb8, 0x8c, 0xc3, 0x47, 0xc4, 0xf7, 0x4a,
                                                    0x81, 0x54, 0x68, 0x9c, 0x4e, 0xfd, 0x0f, 0x61};
constexpr std::size_t kBodyOffset = 32;

// Low byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01, which
// Cursor::U32 puts together again.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads forward through the blob; every read checks the bytes left first.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    // Each byte is widened to unsigned before the shift; left alone it would promote to signed
    // int, where 0x80 << 24 does not fit.
    v = static_cast<std::uint32_t>(bytes_[at_]) | static_cast<std::uint32_t>(bytes_[at_ + 1]) << 8 |
        static_cast<std::uint32_t>(bytes_[at_ + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool Text(std::uint32_t units, std::u16string& text) {
    // Halves the bytes left instead of doubling `units`, which would wrap in 32 bits (0x80000000 *
    // 2 is 0). Testing before the resize also keeps a bogus length from allocating memory.
    if (Left() / 2 < units) return false;
    text.resize(units);
    for (char16_t& c : text) {
      c = static_cast<char16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
      at_ += 2;
    }
    return true;
  }
  // Cannot wrap below zero, since `at_` moves only after a check that the bytes are there.
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> WriteSequenceBlob(const std::vector<TriggerSequence>& sequences) {
  // The tag, then room for the digest, then the body.
  std::vector<std::uint8_t> out(kBodyOffset, 0);
  std::copy(kSequenceTag.begin(), kSequenceTag.end(), out.begin());
  PutU32(out, static_cast<std::uint32_t>(sequences.size()));
  for (const TriggerSequence& s : sequences) {
    PutU32(out, static_cast<std::uint32_t>(s.name.size()));
    for (char16_t c : s.name) {
      out.push_back(static_cast<std::uint8_t>(c & 0xFF));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    PutU32(out, static_cast<std::uint32_t>(s.steps.size()));
    for (const SequenceStep& step : s.steps) {
      PutU32(out, step.exposure);
      PutU32(out, step.gain);
      PutU32(out, step.delay);
    }
  }
  // The digest covers what follows it, laid out first.
  const platform::MD5Digest digest = platform::Md5Of(std::span<const std::uint8_t>(out).subspan(kBodyOffset));
  // Fills bytes 16 to 31, which lie outside the digested range, so storing the digest does not
  // change what it covers.
  std::copy(digest.begin(), digest.end(), out.begin() + 16);
  return out;
}

std::vector<TriggerSequence> ReadSequenceBlob(std::span<const std::uint8_t> blob) {
  // The shortest blob let through has 36 bytes, the 32 before the body plus the count, so reading
  // the count below cannot fail.
  if (blob.size() <= 35 || !std::equal(kSequenceTag.begin(), kSequenceTag.end(), blob.begin())) return {};
  const platform::MD5Digest digest = platform::Md5Of(blob.subspan(kBodyOffset));
  if (!std::equal(digest.begin(), digest.end(), blob.begin() + 16)) return {};
  Cursor in(blob.subspan(kBodyOffset));
  std::uint32_t count = 0;
  in.U32(count);
  // Every sequence takes at least its two counts: a larger count cannot be real and would
  // only make a huge list of empty entries.
  std::vector<TriggerSequence> sequences(std::min<std::size_t>(count, in.Left() / 8));
  for (TriggerSequence& s : sequences) {
    std::uint32_t length = 0, steps = 0;
    if (!in.U32(length) || !in.Text(length, s.name) || !in.U32(steps)) break;
    bool complete = true;
    for (std::uint32_t k = 0; k < steps && complete; ++k) {
      SequenceStep step;
      complete = in.U32(step.exposure) && in.U32(step.gain) && in.U32(step.delay);
      // Only a step with all three fields is kept. The list grows step by step instead of being
      // sized from `steps`, so an oversized step count ends at the first missing field without a
      // large allocation.
      if (complete) s.steps.push_back(step);
    }
    if (!complete) break;
  }
  return sequences;
}

std::uint32_t SequenceExposureAt(const std::vector<SequenceStep>& steps, std::size_t index) {
  // Starts one past the step and decrements in the test, so step 0 is visited and the unsigned
  // index ends cleanly. For exposures 500, 0, 0, 800 and index 2 it visits 2, 1, 0 and returns
  // 500. An index past the end starts at the last step.
  for (std::size_t i = std::min(index + 1, steps.size()); i-- > 0;)
    if (steps[i].exposure != 0) return steps[i].exposure;
  return 0;
}

std::uint32_t SequenceGainAt(const std::vector<SequenceStep>& steps, std::size_t index) {
  // Searches apart from the exposure, so the two values of one step may come from different
  // earlier steps.
  for (std::size_t i = std::min(index + 1, steps.size()); i-- > 0;)
    if (steps[i].gain != 0) return steps[i].gain;
  return 0;
}

std::vector<SequencerOption> SequencerProgram(const std::vector<SequenceStep>& steps, bool gain) {
  std::vector<SequencerOption> out;
  // The count includes step 0 although no values follow for it: three steps with gain give 1 + 2 *
  // 2 = 5 options. Delays are not part of the program.
  out.push_back({VONDRA_OPTION_SEQUENCER_NUMBER, static_cast<std::int32_t>(steps.size())});
  // Step 0 is the camera's current exposure and gain: not programmed.
  for (std::size_t i = 1; i < steps.size(); ++i) {
    out.push_back({VONDRA_OPTION_SEQUENCER_EXPOTIME + static_cast<std::uint32_t>(i), static_cast<std::int32_t>(SequenceExposureAt(steps, i))});
    if (gain) out.push_back({VONDRA_OPTION_SEQUENCER_EXPOGAIN + static_cast<std::uint32_t>(i), static_cast<std::int32_t>(SequenceGainAt(steps, i))});
  }
  return out;
}

}  // namespace lumavist::capture
