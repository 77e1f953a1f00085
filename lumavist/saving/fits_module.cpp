/*
 * Gathers CFITSIO's functions into one constant table, so a caller reaches them all through a
 * single exported symbol.
 */
#include "saving/fits_module.h"

extern "C" {

__attribute__((visibility("default"))) const LfmCalls* lfm_calls(unsigned version) {
  // Filled by position, so the order must match LfmCalls: ffgidm, ffghdt and ffgidt share a
  // signature, and swapping them would still compile.
  static const LfmCalls calls{kLfmVersion,
                              &ffdkinit,
                              &ffdkopn,
                              &ffclos,
                              &ffgerr,
                              &fits_set_compression_type,
                              &ffcrim,
                              &ffppr,
                              &ffpky,
                              &ffmkyj,
                              &ffgky,
                              &ffgidm,
                              &ffghdt,
                              &ffgisz,
                              &ffgidt,
                              &ffghadll,
                              &ffgpxv};
  return version == kLfmVersion ? &calls : nullptr;
}

}
