// The look-up tables of the colour and tone stages, published as immutable snapshots.
//
// A setter on the caller's thread builds a fresh table set and publishes it with one
// pointer swap; the frame driver takes the current sets once at the start of a
// frame and every stage and band thread of that frame reads that snapshot. So a frame
// never sees half of an old and half of a new table, and no stage reads a table while
// it is written. The settings record is copied into the same snapshot, under the
// settings lock, so the stages of a frame also agree on every scalar setting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pipeline/pipeline_settings.h"

namespace vondra {

// Entries of a table indexed by a sample value.
template <class T>
inline constexpr std::size_t kLutEntries = sizeof(T) == 1 ? 256 : 65536;
template <class T>
using SampleLut = std::array<T, kLutEntries<T>>;

// One published table set: readers take a shared snapshot, writers replace it whole.
// The slot has a lock of its own, held only to copy or swap the pointer: this
// toolchain's std::atomic<std::shared_ptr> ends a load with a relaxed unlock, which
// leaves the load formally racing with the next store (ThreadSanitizer reports it).
template <class X>
class Published {
 public:
  std::shared_ptr<const X> Load() const {
    std::lock_guard<std::mutex> lock(lock_);
    return slot_;
  }
  void Store(std::shared_ptr<const X> next) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      slot_.swap(next);
    }
    // `next` now holds the old set; it is released outside the lock.
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const X> slot_;
};

// White-balance gains as three tables (red, green, blue), in force while wbActive.
template <class T>
struct WhiteBalanceTables {
  std::array<SampleLut<T>, 3> wbLut{};
  bool wbActive = false;
};

// Hue, saturation and the colour matrix as nine product tables (14 fraction bits).
template <class T>
struct ColourTables {
  double hsbMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::int32_t mixMatrix[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  // Entry j of table k = j x mixMatrix[k]; 64-bit so that a caller's large matrix
  // element cannot overflow the product or the three-term sum.
  std::array<std::vector<std::int64_t>, 9> mixTables;
  bool matrixActive = false;   // the colour matrix differs from the identity
  bool hueSaturation = false;  // hue or saturation not neutral
};

// The tone table (contrast, brightness, gamma) of the software path.
template <class T>
struct ToneTables {
  SampleLut<T> toneLut{};
  std::uint32_t toneGeneration = 0;
  bool active = false;  // contrast, gamma or brightness not neutral
};

// The tone curve in force on colour output, copied from wherever it came from (the
// caller's table, the built-in curve or the computed tone-mapping curve).
template <class T>
struct CurveTables {
  std::vector<T> curve;  // 2^bitDepth entries, or empty: no curve
  std::uint32_t curveGeneration = 0;
};

// Level-range tables of output samples 0..2 and of grey output.
template <class T>
struct LevelTables {
  std::array<SampleLut<T>, 3> levelLut{};
  SampleLut<T> levelLutGrey{};
  std::uint32_t levelGeneration = 0;
  bool colourActive = false;  // some limit of channels 0..3 is not 0/255
  bool greyActive = false;    // channel 3 is not 0/255
};

// Pseudo-colour palettes: red, green, blue tables for 8-bit samples and, in the 16-bit
// pipeline, for its samples (2^bitDepth entries).
struct PseudoTables {
  std::array<std::array<std::uint8_t, 256>, 3> pseudoLut8{};
  std::array<std::vector<std::uint16_t>, 3> pseudoLut16;
  bool pseudoOn = false;
};

// The snapshot one frame runs with: the table sets, a copy of the settings record and
// the host's raw table in force when the frame started.
template <class T>
struct FrameTables {
  std::shared_ptr<const WhiteBalanceTables<T>> wb;
  std::shared_ptr<const ColourTables<T>> colour;
  std::shared_ptr<const ToneTables<T>> tone;
  std::shared_ptr<const CurveTables<T>> curve;
  std::shared_ptr<const LevelTables<T>> level;
  std::shared_ptr<const PseudoTables> pseudo;
  PipelineSettings settings{};
  const T* hostLut = nullptr;
};

}  // namespace vondra
