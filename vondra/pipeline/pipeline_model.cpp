/*
 * Flattens a model-table record into a plain value without pointers: scalars are copied unchecked,
 * and the exposure table is reduced to a yes or no.
 */
#include "pipeline/pipeline_model.h"

#include <algorithm>

#include "models/camera_model.h"

namespace vondra {

PipelineModel PipelineModelOf(const CameraModel& record) {
  PipelineModel model;
  model.flags = record.flags;
  // Limits of 100 and 100 would make HasGainRange() false.
  model.gainMin = record.gainMin;
  model.gainMax = record.gainMax;
  model.gainDefault = record.gainDefault;
  model.maxBitDepth = record.maxBitDepth;
  model.maxWidth = record.maxWidth;
  model.maxHeight = record.maxHeight;
  // Exposure times are kept per resolution exactly when the record has a table of them.
  model.expoTimePerResolution = record.exposureTable != nullptr;
  model.defaultConversionGain = record.conversionGainDefault;
  model.toneCurve = record.toneCurve;
  model.defaultLowNoise = record.lowNoiseDefault;
  model.defaultAntiShutter = record.antiShutterDefault;
  model.aeInterval = record.aeStep;
  // The source array sets the length, so it must not exceed the nine doubles of the destination.
  std::copy(std::begin(record.colourMatrix), std::end(record.colourMatrix), model.matrix);
  return model;
}

}  // namespace vondra
