// Flat-field, dark-field and fixed-pattern-noise correction: status, calibration from
// live frames, the correction files and the frame stages.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Status values: 0 off, 1 on (needs data), 0xFFFFFFFF delete the data, 0xFF0000nn
// average nn frames at the next calibration.
template <class T>
HRESULT PL_SetFfcStatus(Pipeline<T>& pipeline, std::uint32_t value);
template <class T>
HRESULT PL_SetDfcStatus(Pipeline<T>& pipeline, std::uint32_t value);
template <class T>
HRESULT PL_SetFpncStatus(Pipeline<T>& pipeline, std::uint32_t value);
// Status word: bits 0-7 data/on state, 8-15 frames so far, 16-23 target while calibrating.
template <class T>
std::uint32_t PL_FfcStatusWord(Pipeline<T>& pipeline);
template <class T>
std::uint32_t PL_DfcStatusWord(Pipeline<T>& pipeline);
template <class T>
std::uint32_t PL_FpncStatusWord(Pipeline<T>& pipeline);

// What the frame stages do with each correction this frame: collect a calibration frame,
// apply the data (on and ready). Each kind is read under its own lock, in turn.
struct CorrectionFlags {
  bool ffcCalibrating = false, ffcApply = false;
  bool dfcCalibrating = false, dfcApply = false;
  bool fpncCalibrating = false, fpncApply = false;
};
template <class T>
CorrectionFlags PL_CorrectionFlags(Pipeline<T>& pipeline);

// Whether any of the three corrections is collecting calibration frames (each kind's
// lock taken in turn).
template <class T>
bool PL_CalibrationRunning(Pipeline<T>& pipeline);

template <class T>
HRESULT PL_FfcOnce(Pipeline<T>& pipeline);
template <class T>
HRESULT PL_DfcOnce(Pipeline<T>& pipeline);
template <class T>
HRESULT PL_FpncOnce(Pipeline<T>& pipeline);

template <class T>
HRESULT PL_FfcExport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);
template <class T>
HRESULT PL_DfcExport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);
template <class T>
HRESULT PL_FpncExport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);
template <class T>
HRESULT PL_FfcImport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);
template <class T>
HRESULT PL_DfcImport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);
template <class T>
HRESULT PL_FpncImport(Pipeline<T>& pipeline, const char16_t* path, std::int32_t width, std::int32_t height);

// Frame stages on a single-plane frame, or on the RGB image of the 8-bit pipeline.
template <class T>
void PL_FfcAccumulate(Pipeline<T>& pipeline, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_FfcFinish(Pipeline<T>& pipeline, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_FfcApply(Pipeline<T>& pipeline, T* frame, std::int32_t w, std::int32_t h);
template <class T>
void PL_DfcAccumulate(Pipeline<T>& pipeline, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_DfcFinish(Pipeline<T>& pipeline, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_DfcApply(Pipeline<T>& pipeline, T* frame, std::int32_t w, std::int32_t h);
template <class T>
void PL_FpncAccumulate(Pipeline<T>& pipeline, const T* frame, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_FpncFinish(Pipeline<T>& pipeline, std::int32_t w, std::int32_t h, std::uint8_t phase);
template <class T>
void PL_FpncApply(Pipeline<T>& pipeline, T* frame, std::int32_t w, std::int32_t h);

// A flat-field correction file built from caller images (16-bit samples when bits > 8).
HRESULT FfcFile(const void* const* images, std::uint32_t count, std::uint32_t width, std::uint32_t height,
                std::uint32_t fourcc, std::uint8_t bits, const char* path);

}  // namespace vondra
