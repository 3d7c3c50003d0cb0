"""PFM and PPM files written and read by the tests themselves, so that the
module is compared with the program through files neither of them made."""
from pathlib import Path

import numpy as np

# The suffixes of a panorama's files, before the extension.
SIX_FACES = ("xp", "zn", "xn", "zp", "yp", "yn")


def suffixes(kind):
    if kind in ("c", "u", "i"):
        return ["." + f for f in SIX_FACES]
    if kind == "cg":
        return ["_" + f for f in ("px", "nx", "py", "ny", "pz", "nz")]
    if kind in ("cv", "uv", "iv"):
        return ["_cross"]
    if kind in ("h", "rd"):
        return [".hp"]
    return {"cs": ["_strip"], "ct": ["_column"], "ch": ["_hcross"], "eac": ["_eac"]}.get(kind, [""])


def write_pfm(path, values):
    """H x W x 3 float32, rows bottom to top, little-endian."""
    values = np.asarray(values, dtype="<f4")
    h, w, c = values.shape
    assert c == 3
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h))
        f.write(np.ascontiguousarray(values[::-1]).tobytes())


def _header_fields(data):
    """The four white-space separated header fields of a PPM or PFM, and
    where its samples start (after the one white-space byte that ends the
    last field)."""
    fields, end = [], 0
    while len(fields) < 4:
        while data[end:end + 1].isspace():
            end += 1
        start = end
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[start:end])
    return fields, end + 1


def read_pfm(path):
    data = Path(path).read_bytes()
    fields, end = _header_fields(data)
    assert fields[0] == b"PF"
    w, h, scale = int(fields[1]), int(fields[2]), float(fields[3])
    dtype = "<f4" if scale < 0 else ">f4"
    values = np.frombuffer(data, dtype=dtype, count=w * h * 3, offset=end).reshape(h, w, 3)
    return values[::-1].astype(np.float32)


def write_ppm(path, values):
    values = np.asarray(values, dtype=np.uint8)
    h, w, c = values.shape
    assert c == 3
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(np.ascontiguousarray(values).tobytes())


def write_panorama(base, kind, fmt, arrays):
    """Writes one array, or six, to the files of a panorama under `base`."""
    pictures = arrays if kind in ("c", "u", "i", "cg") else [arrays]
    writer = write_pfm if fmt == "pfm" else write_ppm
    for suffix, picture in zip(suffixes(kind), pictures):
        writer(f"{base}{suffix}.{fmt}", picture)


def read_pfm_panorama(base, kind):
    pictures = [read_pfm(f"{base}{s}.pfm") for s in suffixes(kind)]
    return pictures if kind in ("c", "u", "i", "cg") else pictures[0]


def panorama_files(base, kind, fmt):
    return [Path(f"{base}{s}.{fmt}") for s in suffixes(kind)]


def same_bits(a, b):
    """Equal shapes and equal bits (so -0.0 and 0.0 differ, NaN equals NaN)."""
    a, b = np.asarray(a, dtype=np.float32), np.asarray(b, dtype=np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


def read_ppm(path):
    """An 8-bit binary PPM as H x W x 3 uint8."""
    data = Path(path).read_bytes()
    fields, end = _header_fields(data)
    assert fields[0] == b"P6" and fields[3] == b"255"
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data, dtype=np.uint8, count=w * h * 3, offset=end).reshape(h, w, 3)


def write_png16(path, values):
    """H x W x 3 uint16 as a 16-bit RGB PNG: one IDAT, every row unfiltered."""
    import struct
    import zlib
    values = np.asarray(values, dtype=">u2")
    h, w, c = values.shape
    assert c == 3

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\0" + np.ascontiguousarray(row).tobytes() for row in values)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows)))
        f.write(chunk(b"IEND", b""))
