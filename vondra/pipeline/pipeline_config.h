// The settings record of a pipeline: defaults, loading from and saving to the camera's
// settings store, taking a record from outside (a carried-over record or a preset), and
// deriving the pipeline state that depends on it.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/pipeline.h"

namespace vondra {

// Fills `record` with the defaults for this pipeline's model, store and exposure range.
// Also resets the pipeline's threshold in force to the default threshold.
template <class T>
void PL_DefaultSettings(Pipeline<T>& pipeline, PipelineSettings& record);

// Loads `settings` from the store (defaults where a key is missing), then applies them.
template <class T>
void PL_LoadCfg(Pipeline<T>& pipeline);

// Writes `settings` to the store, key by key, from a copy taken under the settings lock
// (callers must not hold it). Explicitly set rectangles are converted into the record
// first.
template <class T>
void PL_SaveCfg(Pipeline<T>& pipeline);

// Makes a record from outside safe before it replaces `settings`: every field is brought
// into the range the loader enforces, and an empty black-balance rectangle becomes the
// default one.
template <class T>
void PL_ClampSettings(const Pipeline<T>& pipeline, PipelineSettings& record);

// Derives what depends on the settings: rectangles in pixels, white-balance gains,
// level range, colour, tone table, vignetting and pseudo colour. `fromRecord`: the
// settings came whole from a record (in RGB-gain mode the gains are then taken from it).
template <class T>
void PL_ApplySettings(Pipeline<T>& pipeline, bool fromRecord);

// Pixel rectangle -> relative units of the frame (1/10,000,000 of width and height).
template <class T>
Rect32 PL_RectToRelative(const Pipeline<T>& pipeline, const Rect32& rect);

// Relative units -> pixels, clamped into the frame and put in order.
template <class T>
void PL_RectToPixels(const Pipeline<T>& pipeline, Rect32& destination, const Rect32& relative);

// Takes the gains (1/256 units) of an automatic white balance in the store's white-balance
// mode and stores the result. Takes the settings lock: callers must not hold it.
template <class T>
void PL_WhiteBalanceCfg(Pipeline<T>& pipeline, const std::int32_t gains[3]);

// The store key of the exposure time: per resolution when the model wants it.
std::string ExposureTimeKey(const PipelineModel& model, std::uint32_t resolutionIndex);

}  // namespace vondra
