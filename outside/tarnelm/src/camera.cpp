/*
 * Keeps a camera's parameters under one mutex in two stores: a range record for each id from 0 to
 * 63, and a map of current values that also holds the still switches. An id below 64 is readable
 * only once Define has given it a supported range, and Get looks at that mark before it looks in
 * the map.
 */
#include "camera.h"

#include <algorithm>

namespace tarnelm {

ParameterTable::ParameterTable() {
  for (auto& p : table_) p.unsupported = 1;
  for (std::uint32_t id = TARNELM_PARA_STILL_FIRST; id <= TARNELM_PARA_STILL_LAST; ++id) values_[id] = 0;
}

HRESULT ParameterTable::Get(std::uint32_t id, std::int32_t* value) const {
  if (!value) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (id < 64 && table_[id].unsupported) return E_NOTIMPL;
  const auto it = values_.find(id);
  if (it == values_.end()) return E_INVALIDARG;
  *value = it->second;
  return S_OK;
}

HRESULT ParameterTable::Check(std::uint32_t id, std::int32_t value) const {
  std::lock_guard lock(mutex_);
  if (id < 64) {
    const TarnelmParameter& p = table_[id];
    if (p.unsupported) return E_NOTIMPL;
    if (value < p.minimum || value > p.maximum) return E_INVALIDARG;
    return S_OK;
  }
  if (id >= TARNELM_PARA_STILL_FIRST && id <= TARNELM_PARA_STILL_LAST) return value == 0 || value == 1 ? S_OK : E_INVALIDARG;
  return E_INVALIDARG;
}

HRESULT ParameterTable::Put(std::uint32_t id, std::int32_t value) {
  // Check locks the same mutex, which is not recursive, so it has to return before the lock below
  // is taken.
  if (const HRESULT hr = Check(id, value); FAILED(hr)) return hr;
  std::lock_guard lock(mutex_);
  values_[id] = value;
  return S_OK;
}

void ParameterTable::Define(std::uint32_t id, const TarnelmParameter& range, std::int32_t value) {
  if (id >= 64) return;
  std::lock_guard lock(mutex_);
  table_[id] = range;
  if (range.unsupported)
    values_.erase(id);
  else
    values_[id] = value;
}

void ParameterTable::Copy(TarnelmParameter (&out)[64]) const {
  std::lock_guard lock(mutex_);
  std::copy(std::begin(table_), std::end(table_), out);
}

void Camera::CopyText(char16_t (&out)[160], const std::u16string& text) {
  // Text over 159 units is cut, which leaves the last element for the zero.
  const std::size_t n = std::min<std::size_t>(text.size(), 159);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

}  // namespace tarnelm
