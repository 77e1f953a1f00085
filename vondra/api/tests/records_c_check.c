/* The public header compiled as C: a host written in C sees the same records. */
#include <stddef.h>

#include "vondra/vondra.h"

_Static_assert(sizeof(DeviceEntry) == 264, "DeviceEntry");
_Static_assert(offsetof(DeviceEntry, model) == 256, "DeviceEntry model");
_Static_assert(sizeof(FrameInfoV2) == 24 && sizeof(FrameInfoV3) == 40 && sizeof(FrameInfoV4) == 104, "frame info");
_Static_assert(offsetof(FrameInfoV4, utcStart) == 72 && offsetof(FrameInfoV4, satellites) == 100, "frame info V4");
_Static_assert(sizeof(VondraFrameInfo) == 112, "camera record");
_Static_assert(sizeof(VondraModelV1) == 152 && offsetof(VondraModel, res) == 44, "models");

/* Every export is declared for C callers: take a few addresses through their types. */
int VondraHeaderCheckC(void) {
  HRESULT (*pull)(HVondra, void*, int, int, int, FrameInfoV4*) = Vondra_PullImageV4;
  unsigned (*enumerate)(DeviceEntry*) = Vondra_EnumV2;
  HVondra (*open)(const vondra_char16*) = Vondra_Open;
  const char* (*prefix)(void) = DllPrefix;
  return pull && enumerate && open && prefix ? 0 : 1;
}
