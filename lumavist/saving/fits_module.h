// The C face of the FITS module (liblumavist_fits.so): the CFITSIO calls the program's FITS
// reader and writers make, in a module of their own so the program starts without CFITSIO and
// the second curl, the GnuTLS and the Kerberos libraries it brings. Loaded with the first FITS
// file read or written (saving/fits_module_loader.h).
#pragma once

#include <fitsio.h>

extern "C" {

// The face's version: a module built from other sources is refused.
inline constexpr unsigned kLfmVersion = 2;

// CFITSIO's own functions, by their long names.
struct LfmCalls {
  unsigned version;  // kLfmVersion of the module's build
  decltype(&ffdkinit) createDiskFile;
  decltype(&ffdkopn) openDiskFile;
  decltype(&ffclos) closeFile;
  decltype(&ffgerr) errorText;
  decltype(&fits_set_compression_type) setCompressionType;
  decltype(&ffcrim) createImage;
  decltype(&ffppr) writeImage;
  decltype(&ffpky) writeKey;
  decltype(&ffmkyj) modifyKeyLong;
  decltype(&ffgky) readKey;
  decltype(&ffgidm) imageDimensions;
  decltype(&ffghdt) hduType;
  decltype(&ffgisz) imageSize;
  decltype(&ffgidt) imageType;
  decltype(&ffghadll) hduAddresses;
  decltype(&ffgpxv) readPixels;
};

// The module's calls, or null when the caller asks for another version of the face.
const LfmCalls* lfm_calls(unsigned version);

}
