// The model record of a discovered GigE camera: the record of the model table whose class
// code is the camera's model name, or a new one built from the camera record.
#pragma once

#include "gige/gige_packets.h"

namespace vondra {
struct CameraModel;
namespace gige {

// Null when the table is full or the record cannot be made into a sound model.
const CameraModel* ModelFromRecord(const CameraRecord& record);

}  // namespace gige
}  // namespace vondra
