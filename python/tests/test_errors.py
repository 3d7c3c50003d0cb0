"""What the module refuses, with which exception and which words: its own
argument checks, and the library's refusals with the library's text."""
import errno
import subprocess
import sys

import numpy as np
import pytest

import omniremap

P = np.zeros((16, 32, 3), dtype=np.float32)
CROSS = np.zeros((16, 12, 3), dtype=np.float32)
FACE = np.zeros((4, 4, 3), dtype=np.float32)

# (call, exception, words the message holds)
CONVERT_CASES = {
    # The disc is checked once, by the library, which words the refusal.
    "a disc of radius 0": (lambda: omniremap.convert(np.zeros((16, 16, 3), np.float32), "b", "c", size=8,
                                                     disc=(8, 8, 0)),
                           ValueError, "Source 0: the disc needs a finite centre and a radius above 0"),
    "a disc of no centre": (lambda: omniremap.convert([(np.zeros((16, 16, 3), np.float32), {"disc": (float("nan"), 8, 4)})],
                                                      "r", "c", size=8),
                            ValueError, "disc[0] must be finite, not nan"),
    "a disc on a map": (lambda: omniremap.convert(P, "p", "c", size=8, disc=(8, 8, 4)),
                        ValueError, "Source 0 is of kind p, which has no disc to place"),
    "unknown keywords": (lambda: omniremap.convert(P, "p", "c", size=8, filtr=1, smaples=4),
                         TypeError, "unexpected keyword arguments 'filtr', 'smaples'"),
    "unknown source key": (lambda: omniremap.convert([(P, {"weigth": 1})], "p", "c", size=8),
                           TypeError, "source 0: got unexpected keyword argument 'weigth'"),
    "rotate with a list": (lambda: omniremap.convert([(P, {})], "p", "c", size=8, rotate=(0, 1, 0)),
                           TypeError, "each source's dict"),
    "not a pair": (lambda: omniremap.convert([(P, {}), P], "p", "c", size=8),
                   TypeError, "source 1: a list of sources holds (panorama, dict) pairs"),
    "int32": (lambda: omniremap.convert(P.astype(np.int32), "p", "c", size=8),
              TypeError, "dtype int32; float32, float64, uint8 or uint16 is needed"),
    "float16": (lambda: omniremap.convert(P.astype(np.float16), "p", "c", size=8), TypeError, "dtype float16"),
    "dtype= outside the four": (lambda: omniremap.convert(P, "p", "c", size=8, dtype=np.int16),
                                TypeError, "dtype must be float32, float64, uint8 or uint16, not int16"),
    "dtype= not a dtype": (lambda: omniremap.convert(P, "p", "c", size=8, dtype="bytes of eight"),
                           TypeError, "dtype must be a numpy dtype, not 'bytes of eight'"),
    "linear= not a bool": (lambda: omniremap.convert(P, "p", "c", size=8, linear=0),
                           TypeError, "linear must be True or False, not int"),
    "grey and alpha": (lambda: omniremap.convert(np.zeros((16, 32, 2), np.uint8), "p", "c", size=8),
                       ValueError, "height x width (grey), or height x width x 1, 3 or 4 channels"),
    "three dimensions of grey": (lambda: omniremap.convert(np.zeros((2, 16, 32, 3), np.uint8), "p", "c", size=8),
                                 ValueError, "shape (2, 16, 32, 3)"),
    "not an array": (lambda: omniremap.convert([[1, 2, 3]], "p", "c", size=8), TypeError, "numpy array"),
    "two channels": (lambda: omniremap.convert(P[..., :2], "p", "c", size=8), ValueError, "shape (16, 32, 2)"),
    "five faces": (lambda: omniremap.convert([FACE] * 5, "c", "p", width=8, height=4),
                   TypeError, "six face arrays, xp, zn, xn, zp, yp, yn"),
    "five graphics faces": (lambda: omniremap.convert([FACE] * 5, "cg", "p", width=8, height=4),
                            TypeError, "six face arrays, px, nx, py, ny, pz, nz"),
    "a graphics face of int16": (lambda: omniremap.convert([FACE] * 2 + [FACE.astype(np.int16)] + [FACE] * 3,
                                                           "cg", "p", width=8, height=4),
                                 TypeError, "src face py has dtype int16"),
    "face sizes disagree": (lambda: omniremap.convert([FACE] * 5 + [np.zeros((5, 5, 3), np.float32)],
                                                      "c", "p", width=8, height=4),
                            ValueError, "Face 5 is 5 x 5 pixels, but the faces must be squares of 4"),
    "no size": (lambda: omniremap.convert(P, "p", "c"), TypeError, "takes size="),
    "size for p": (lambda: omniremap.convert(P, "p", "p", size=8), TypeError, "takes width= and height="),
    "unknown kind": (lambda: omniremap.convert(P, "q", "c", size=8), ValueError, "unknown map kind 'q'"),
    "source-only target": (lambda: omniremap.convert(P, "p", "b", size=8),
                           ValueError, "A panorama of kind b cannot be a target"),
    "face size over the limit": (lambda: omniremap.convert(P, "p", "cv", size=30000),
                                 ValueError, "The face size 30000 is outside the size limits"),
    "cross of the wrong shape": (lambda: omniremap.convert(P, "cv", "p", width=8, height=4),
                                 ValueError, "The picture is 32 x 16 pixels, not 3N x 4N"),
    "channels disagree": (lambda: omniremap.convert([(P, {}), (np.zeros((16, 32, 4), np.float32), {})],
                                                    "p", "c", size=8),
                          ValueError, "Source 1 has 4 channels, but source 0 has 3"),
    "threads below 0": (lambda: omniremap.convert(P, "p", "c", size=8, threads=-1),
                        ValueError, "threads must be from 0 to 4096, not -1"),
    "size beyond any int": (lambda: omniremap.convert(P, "p", "c", size=2**70),
                            ValueError, "size must be from 1 to 65535, not 1180591620717411303424"),
    "threads beyond any int": (lambda: omniremap.convert(P, "p", "c", size=8, threads=-2**64),
                               ValueError, "threads must be from 0 to 4096, not -18446744073709551616"),
    "threads as text": (lambda: omniremap.convert(P, "p", "c", size=8, threads="2"),
                        TypeError, "threads must be an int, not str"),
    "faces of two dtypes": (lambda: omniremap.convert([np.zeros((8, 8, 3), np.float32)] * 5 + [np.zeros((8, 8, 3), np.uint8)],
                                                      "c", "p", width=16, height=8),
                            TypeError, "the six faces must have one dtype, but face yn is uint8 and face xp float32"),
    "faces grey and in colour": (lambda: omniremap.convert([np.zeros((8, 8, 3), np.uint8)] * 5 + [np.zeros((8, 8), np.uint8)],
                                                           "c", "p", width=16, height=8),
                                 ValueError, "the six faces must have one shape, but face yn has 2 dimensions"),
    "size as a float": (lambda: omniremap.convert(P, "p", "c", size=np.float64(8)),
                        TypeError, "size must be an int, not float64"),
    "samples as a bool": (lambda: omniremap.convert(P, "p", "c", size=8, samples=True),
                          TypeError, "samples must be an int, not bool"),
    "weight not finite": (lambda: omniremap.convert(P, "p", "c", size=8, weight=float("nan")),
                          ValueError, "weight must be finite"),
    "rotate of two angles": (lambda: omniremap.convert(P, "p", "c", size=8, rotate=(1, 2)),
                             TypeError, "rotate must be three angles"),
}


def test_numpy_integers_are_whole_numbers():
    # Sizes worked out with numpy (a shape times a factor, np.int64) are
    # taken like ints, in range checks and results.
    ints = omniremap.convert(P, "p", "c", size=8, threads=2, samples=2)
    numpy_ints = omniremap.convert(P, "p", "c", size=np.int64(8), threads=np.int32(2), samples=np.uint8(2))
    assert all(np.array_equal(a, b) for a, b in zip(ints, numpy_ints))
    with pytest.raises(ValueError, match="size must be from 1 to 65535, not 70000"):
        omniremap.convert(P, "p", "c", size=np.int64(70000))


@pytest.mark.parametrize("name", CONVERT_CASES)
def test_convert_refuses(name):
    call, exception, words = CONVERT_CASES[name]
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)


def test_read_and_write_refuse(tmp_path):
    with pytest.raises(OSError) as raised:
        omniremap.read(tmp_path / "missing", "p", "ppm")
    assert str(raised.value) == f"No such image:{tmp_path / 'missing'}.ppm!"
    (tmp_path / "bad_cross.pfm").write_bytes(b"PF\n4 4\n-1.0\n" + bytes(4 * 4 * 12))
    with pytest.raises(OSError) as raised:
        omniremap.read(tmp_path / "bad", "cv", "pfm")
    assert "The HDR image is not in vertical_cross format!" in str(raised.value)
    with pytest.raises(ValueError, match="unknown format 'gif'; the formats are ppm, pfm, tga, png, jpg, exr, hdr, tif"):
        omniremap.read(tmp_path / "x", "p", "gif")
    with pytest.raises(OSError):
        omniremap.write(tmp_path / "no" / "such" / "dir", P, "p", "pfm")
    with pytest.raises(ValueError, match="cannot be written"):
        omniremap.write(tmp_path / "ball", P, "b", "pfm")
    with pytest.raises(ValueError, match="not 3N x 4N"):
        omniremap.write(tmp_path / "cross", P, "cv", "pfm")
    with pytest.raises(TypeError, match="linear must be True or False"):
        omniremap.write(tmp_path / "x", P, "p", "pfm", linear=1)
    # A refused write leaves no file.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bad_cross.pfm"]


def test_a_refusal_gives_back_what_it_borrowed(tmp_path):
    # The first source is taken in, the second is refused; a write of an
    # array lent to it is refused: the arrays keep their values and can be
    # used again.
    p = omniremap.convert(np.random.default_rng(2).random((16, 32, 3), dtype=np.float32), "p", "p",
                          width=32, height=16)
    saved = p.copy()
    with pytest.raises(TypeError):
        omniremap.convert([(p, {}), (P.astype(np.int32), {})], "p", "c", size=8)
    with pytest.raises(ValueError):
        omniremap.convert(p, "p", "cv", size=30000)
    with pytest.raises(ValueError, match="not 3N x 4N"):
        omniremap.write(tmp_path / "bad", p, "cv", "pfm")
    assert np.array_equal(p, saved)
    assert np.array_equal(omniremap.convert(p, "p", "c", size=4)[0], omniremap.convert(saved, "p", "c", size=4)[0])


def exception_cases(tmp_path):
    """(call, exception class, one it must not be, words) by cause."""
    (tmp_path / "empty.ppm").write_bytes(b"")
    (tmp_path / "noise.png").write_bytes(bytes(range(256)) * 4)
    (tmp_path / "wide.ppm").write_bytes(b"P6\n2 2\n65535\n" + bytes(24))
    (tmp_path / "short.pfm").write_bytes(b"PF\n4 4\n-1.0\n" + bytes(40))
    four = np.zeros((8, 16, 4), np.float32)
    return {
        "a missing file": (lambda: omniremap.read(tmp_path / "missing", "p", "ppm"),
                           FileNotFoundError, None, "No such image:"),
        "a missing face": (lambda: omniremap.read(tmp_path / "cube", "c", "pfm"), FileNotFoundError, None, "cube.xp.pfm"),
        "an empty file": (lambda: omniremap.read(tmp_path / "empty", "p", "ppm"), OSError, FileNotFoundError, ""),
        "a file of noise": (lambda: omniremap.read(tmp_path / "noise", "p", "png"), OSError, FileNotFoundError, ""),
        "a 16-bit PPM (a file the library does not decode)": (
            lambda: omniremap.read(tmp_path / "wide", "p", "ppm"), OSError, FileNotFoundError, "Unsupported PPM"),
        "a truncated PFM": (lambda: omniremap.read(tmp_path / "short", "p", "pfm"), OSError, FileNotFoundError, ""),
        "a missing directory": (lambda: omniremap.write(tmp_path / "no" / "dir", P, "p", "pfm"),
                                OSError, None, ""),
        "four channels for ppm": (lambda: omniremap.write(tmp_path / "four", four, "p", "ppm"),
                                  ValueError, OSError, "Only support 3 channels!"),
        "four channels for pfm": (lambda: omniremap.write(tmp_path / "four", four, "p", "pfm"),
                                  ValueError, OSError, "Only support 3 channels!"),
        "a face size too big": (lambda: omniremap.convert(P, "p", "cv", size=30000), ValueError, None, ""),
        "a dtype to read": (lambda: omniremap.read(tmp_path / "empty", "p", "ppm", dtype=np.int8),
                            TypeError, None, "dtype must be float32, float64, uint8 or uint16, not int8"),
        "a dtype to write": (lambda: omniremap.write(tmp_path / "x", P.astype(np.int64), "p", "pfm"),
                             TypeError, None, "dtype int64"),
        "a list for an array": (lambda: omniremap.write(tmp_path / "x", [[0.0]], "p", "pfm"),
                                TypeError, None, "numpy array"),
    }


@pytest.mark.parametrize("name", [
    "a missing file", "a missing face", "an empty file", "a file of noise",
    "a 16-bit PPM (a file the library does not decode)", "a truncated PFM", "a missing directory",
    "four channels for ppm", "four channels for pfm", "a face size too big", "a dtype to read",
    "a dtype to write", "a list for an array"])
def test_exception_classes_by_cause(name, tmp_path):
    call, exception, not_this, words = exception_cases(tmp_path)[name]
    with pytest.raises(exception) as raised:
        call()
    assert not_this is None or not isinstance(raised.value, not_this), type(raised.value)
    assert words in str(raised.value)
    if exception is FileNotFoundError:
        assert raised.value.errno == errno.ENOENT
        # The text is the library's line, as for the other failures.
        assert "No such image:" in str(raised.value)


def test_memory_running_out_is_a_memory_error():
    # A target larger than the memory the process may take: MemoryError, and
    # the process goes on.
    script = """
import resource, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import omniremap
limit = 1 << 30
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    omniremap.convert(np.zeros((8, 16, 3), np.float32), "p", "p", width=16384, height=8192, threads=1)
except MemoryError as error:
    print("MemoryError", error)
"""
    done = subprocess.run([sys.executable, "-c", script, omniremap.__file__.rsplit("/", 1)[0]],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("MemoryError Not enough memory"), done.stdout + done.stderr


def test_the_memory_limit_refuses_pictures_that_would_pass_it(tmp_path):
    # Process-wide, so in a process of its own: within the limit a call
    # works as without it, past it read() and convert() raise MemoryError
    # before the pixels are made, and None gives back the machine's memory.
    script = """
import os, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import omniremap
physical = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
assert omniremap.memory_limit() == physical, omniremap.memory_limit()
src = np.full((512, 1024, 3), 0.25, np.float32)  # 6 MiB as the library's plane
omniremap.write(sys.argv[2] + "/big", src, "p", "pfm")
free = omniremap.convert(src, "p", "p", width=16, height=8)
omniremap.set_memory_limit(64 << 20)
assert omniremap.memory_limit() == 64 << 20
assert np.array_equal(omniremap.convert(src, "p", "p", width=16, height=8), free)
assert np.array_equal(omniremap.read(sys.argv[2] + "/big", "p", "pfm"), src)
omniremap.set_memory_limit(4 << 20)
for call in (lambda: omniremap.convert(src, "p", "p", width=1024, height=512),
             lambda: omniremap.read(sys.argv[2] + "/big", "p", "pfm")):
    try:
        call()
        raise SystemExit("no MemoryError")
    except MemoryError:
        pass
for bad, kind in ((-1, ValueError), (0, ValueError), ("4M", TypeError), (True, TypeError), (1.5, TypeError)):
    try:
        omniremap.set_memory_limit(bad)
        raise SystemExit(f"{bad!r} taken")
    except kind:
        pass
assert omniremap.memory_limit() == 4 << 20
omniremap.set_memory_limit(None)
assert omniremap.memory_limit() == physical
assert omniremap.convert(src, "p", "p", width=1024, height=512).shape == (512, 1024, 3)
print("ok")
"""
    done = subprocess.run([sys.executable, "-c", script, omniremap.__file__.rsplit("/", 1)[0], str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == "ok\n", done.stdout + done.stderr
