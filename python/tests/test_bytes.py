"""Panoramas from and to the bytes of their one file: write_bytes() gives
the bytes write() puts in the file, read_bytes() of them gives what read()
gives from the file, for every dtype and shape read() and write() take; and
what is refused, with which exception."""
import numpy as np
import pytest

import omniremap

RNG = np.random.default_rng(7)


def picture(kind, dtype, grey=False):
    """A panorama of `kind` as write() takes it, values spread over the range."""
    shape = {"p": (8, 16), "cv": (16, 12), "eac": (8, 12)}[kind]
    if dtype == np.uint8:
        data = RNG.integers(0, 256, shape + (3,), dtype=np.uint8)
    elif dtype == np.uint16:
        data = RNG.integers(0, 65536, shape + (3,), dtype=np.uint16)
    else:
        data = RNG.random(shape + (3,)).astype(dtype)
    return data[..., 0] if grey else data


CASES = [
    ("p", np.float32, False, "pfm"),
    ("p", np.float64, False, "pfm"),
    ("p", np.uint8, False, "ppm"),
    ("p", np.uint16, False, "png"),
    ("p", np.uint8, True, "tga"),
    ("cv", np.float32, False, "exr"),
    ("eac", np.uint8, False, "png"),
]


@pytest.mark.parametrize("kind, dtype, grey, fmt", CASES,
                         ids=[f"{k}-{np.dtype(d).name}-{'grey' if g else 'rgb'}-{f}" for k, d, g, f in CASES])
def test_bytes_are_the_file_and_read_back_as_the_file(tmp_path, kind, dtype, grey, fmt):
    if fmt not in omniremap.formats:
        pytest.skip(f"this build has no {fmt}")
    data = picture(kind, dtype, grey)
    blob = omniremap.write_bytes(data, kind, fmt)
    assert isinstance(blob, bytes)
    (written,) = omniremap.write(tmp_path / "pano", data, kind, fmt)
    assert blob == open(written, "rb").read()
    for read_dtype in (None, dtype):
        from_file = omniremap.read(written, kind, fmt, dtype=read_dtype)
        for given in (blob, bytearray(blob), memoryview(blob)):
            from_bytes = omniremap.read_bytes(given, kind, dtype=read_dtype)
            assert from_bytes.dtype == from_file.dtype
            assert from_bytes.shape == from_file.shape
            assert np.array_equal(from_bytes, from_file)
            assert omniremap.is_linear(from_bytes) == omniremap.is_linear(from_file)


def test_the_format_named_wins_over_the_bytes():
    blob = omniremap.write_bytes(picture("p", np.float32), "p", "pfm")
    with pytest.raises(OSError):
        omniremap.read_bytes(blob, "p", "ppm")


REFUSALS = {
    "six files to bytes": (lambda: omniremap.write_bytes([np.zeros((4, 4, 3), np.float32)] * 6, "c", "pfm"),
                           ValueError, "c is six files"),
    "six files from bytes": (lambda: omniremap.read_bytes(b"PF\n", "cg"), ValueError, "cg is six files"),
    "a str": (lambda: omniremap.read_bytes("PF\n4 2\n-1\n", "p"), TypeError, "takes bytes"),
    "a list": (lambda: omniremap.read_bytes([1, 2, 3], "p"), TypeError, "takes bytes"),
    "no format's bytes": (lambda: omniremap.read_bytes(b"not a picture at all", "p"), OSError,
                          "of no image format"),
    "cut short": (lambda: omniremap.read_bytes(
        omniremap.write_bytes(picture("p", np.float32), "p", "pfm")[:40], "p"), OSError, "(memory)"),
    "unknown format": (lambda: omniremap.write_bytes(picture("p", np.float32), "p", "gif"), ValueError, "gif"),
    "bits the format lacks": (lambda: omniremap.write_bytes(picture("p", np.uint8), "p", "ppm", bits=16),
                              ValueError, "ppm files are written with 8 bits, not 16"),
    "four channels to ppm": (lambda: omniremap.write_bytes(np.zeros((8, 16, 4), np.float32), "p", "ppm"),
                             ValueError, "Only support 3 channels!"),
    "a source kind": (lambda: omniremap.write_bytes(picture("p", np.float32), "b", "pfm"), ValueError,
                      "cannot be written"),
}


@pytest.mark.parametrize("name", list(REFUSALS))
def test_refusals_raise_by_cause(name):
    call, exception, words = REFUSALS[name]
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)
    assert "/proc/" not in str(raised.value)


def test_write_bytes_lends_an_array_of_the_module_and_gives_it_back():
    made = omniremap.convert(picture("p", np.float32), "p", "p", width=16, height=8)
    address, saved = made.ctypes.data, made.copy()
    assert omniremap.write_bytes(made, "p", "pfm") == omniremap.write_bytes(saved, "p", "pfm")
    assert made.ctypes.data == address
    assert np.array_equal(made, saved)
