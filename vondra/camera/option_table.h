// One option family as a table: each row is a code with the words of its trace line, the
// gate its operations test first, the range put enforces next, and the get and put that
// run when both passed. The codes themselves are the public header's.
#pragma once

#include <cstdint>
#include <span>

#include "platform/wintypes.h"

namespace vondra {

class BaseImpl;

// What a code needs of the model or the device; a failed gate answers E_NOTIMPL.
struct OptionGate {
  enum Kind : std::uint8_t { kNone, kModelFlag, kCapability, kModelFlagClear };
  // Which operations test the gate: some read-only codes refuse put with another answer.
  enum Applies : std::uint8_t { kBoth, kGetOnly, kPutOnly };
  Kind kind = kNone;
  std::uint64_t bits = 0;  // any of these bits passes (kModelFlagClear: none of them set)
  Applies applies = kBoth;

  bool Passes(std::uint64_t modelFlags, std::uint32_t caps) const {
    switch (kind) {
      case kModelFlag:
        return (modelFlags & bits) != 0;
      case kCapability:
        return (caps & bits) != 0;
      case kModelFlagClear:
        return (modelFlags & bits) == 0;
      default:
        return true;
    }
  }
  bool For(bool put) const { return applies == kBoth || (put ? applies == kPutOnly : applies == kGetOnly); }
};

constexpr OptionGate ModelFlagGate(std::uint64_t bits, OptionGate::Applies applies = OptionGate::kBoth) {
  return {OptionGate::kModelFlag, bits, applies};
}
constexpr OptionGate ModelFlagClearGate(std::uint64_t bits, OptionGate::Applies applies = OptionGate::kBoth) {
  return {OptionGate::kModelFlagClear, bits, applies};
}
constexpr OptionGate CapabilityGate(std::uint32_t bits, OptionGate::Applies applies = OptionGate::kBoth) {
  return {OptionGate::kCapability, bits, applies};
}

// The values put accepts; a value outside answers E_INVALIDARG. Ranges that follow the
// model or the device are checked by the put itself.
struct OptionRange {
  bool checked = false;
  std::int64_t min = 0;
  std::int64_t max = 0;
  bool Holds(int value) const { return !checked || (value >= min && value <= max); }
};

constexpr OptionRange Range(std::int64_t min, std::int64_t max) { return {true, min, max}; }

using OptionPut = HRESULT (*)(BaseImpl& camera, std::uint32_t code, int value);
using OptionGet = HRESULT (*)(BaseImpl& camera, std::uint32_t code, int* value);

struct OptionRow {
  std::uint32_t code;  // a plain code, or a family (top byte) whose index the operations take
  const char* words;   // "putOption: <words> = <value>"; null: no line, or one of the put's own
  OptionGate gate;
  OptionRange range;
  OptionPut put;
  OptionGet get;
};

// A named family of rows, for the dispatch and for tests that walk every table.
struct OptionFamily {
  const char* name;
  std::span<const OptionRow> rows;

  const OptionRow* Find(std::uint32_t code) const {
    for (const OptionRow& row : rows)
      if (row.code == code) return &row;
    return nullptr;
  }
};

// Fixed answers of rows whose one direction does nothing but refuse.
template <HRESULT kAnswer>
HRESULT PutAnswer(BaseImpl&, std::uint32_t, int) {
  return kAnswer;
}
template <HRESULT kAnswer>
HRESULT GetAnswer(BaseImpl&, std::uint32_t, int*) {
  return kAnswer;
}

// Writes a read value: E_POINTER for a null pointer.
inline HRESULT WriteOption(int* out, std::int64_t value) {
  if (!out) return E_POINTER;
  *out = static_cast<int>(value);
  return S_OK;
}

}  // namespace vondra
