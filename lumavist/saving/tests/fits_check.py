#!/usr/bin/env python3
"""Reads a FITS file with astropy and prints what the tests compare, as JSON: the image
unit's BITPIX, axes, samples (after BZERO) and every header card in order."""
import json
import sys

from astropy.io import fits


def main(path):
    with fits.open(path) as units:
        unit = next(u for u in units if u.header.get("NAXIS", 0) or getattr(u, "is_image", False) and u.data is not None)
        data = unit.data
        cards = [[c.keyword, c.value if isinstance(c.value, (bool, int, float, str)) else str(c.value), c.comment]
                 for c in unit.header.cards if c.keyword]
        print(json.dumps({
            "bitpix": unit.header["BITPIX"],
            "shape": list(data.shape),
            "data": data.astype("int64").ravel().tolist(),
            "cards": cards,
        }))


if __name__ == "__main__":
    main(sys.argv[1])
