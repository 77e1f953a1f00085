#!/usr/bin/env python3
"""Reads FITS files with astropy and prints what the tests compare, as JSON: the image
unit's BITPIX, axes, samples (after BZERO) and every header card in order.

With a path: that file, then ends. Without one: prints "ready" once astropy is loaded, then
answers each path read from its standard input with one line (an "error" member when the
file could not be read), so a test program loads astropy once for all its files."""
import json
import sys

from astropy.io import fits


def describe(path):
    with fits.open(path) as units:
        unit = next(u for u in units if u.header.get("NAXIS", 0) or getattr(u, "is_image", False) and u.data is not None)
        data = unit.data
        cards = [[c.keyword, c.value if isinstance(c.value, (bool, int, float, str)) else str(c.value), c.comment]
                 for c in unit.header.cards if c.keyword]
        return {
            "bitpix": unit.header["BITPIX"],
            "shape": list(data.shape),
            "data": data.astype("int64").ravel().tolist(),
            "cards": cards,
        }


def serve():
    print("ready", flush=True)
    for line in sys.stdin:
        path = line.rstrip("\n")
        try:
            answer = describe(path)
        except Exception as e:  # the test reports it beside the file's name
            answer = {"error": "%s: %s" % (type(e).__name__, e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        print(json.dumps(describe(sys.argv[1])))
    else:
        serve()
