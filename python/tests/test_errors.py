"""What the module refuses, with which exception and which words: its own
argument checks, and the library's refusals with the library's text."""
import numpy as np
import pytest

import omniremap

P = np.zeros((16, 32, 3), dtype=np.float32)
CROSS = np.zeros((16, 12, 3), dtype=np.float32)
FACE = np.zeros((4, 4, 3), dtype=np.float32)

# (call, exception, words the message holds)
CONVERT_CASES = {
    "unknown keywords": (lambda: omniremap.convert(P, "p", "c", size=8, filtr=1, smaples=4),
                         TypeError, "unexpected keyword arguments 'filtr', 'smaples'"),
    "unknown source key": (lambda: omniremap.convert([(P, {"weigth": 1})], "p", "c", size=8),
                           TypeError, "source 0: got unexpected keyword argument 'weigth'"),
    "rotate with a list": (lambda: omniremap.convert([(P, {})], "p", "c", size=8, rotate=(0, 1, 0)),
                           TypeError, "each source's dict"),
    "not a pair": (lambda: omniremap.convert([(P, {}), P], "p", "c", size=8),
                   TypeError, "source 1: a list of sources holds (panorama, dict) pairs"),
    "float64": (lambda: omniremap.convert(P.astype(np.float64), "p", "c", size=8),
                TypeError, "dtype float64"),
    "not an array": (lambda: omniremap.convert([[1, 2, 3]], "p", "c", size=8), TypeError, "numpy array"),
    "two channels": (lambda: omniremap.convert(P[..., :2], "p", "c", size=8), ValueError, "shape (16, 32, 2)"),
    "five faces": (lambda: omniremap.convert([FACE] * 5, "c", "p", width=8, height=4),
                   TypeError, "six face arrays, xp, zn, xn, zp, yp, yn"),
    "five graphics faces": (lambda: omniremap.convert([FACE] * 5, "cg", "p", width=8, height=4),
                            TypeError, "six face arrays, px, nx, py, ny, pz, nz"),
    "a graphics face of float64": (lambda: omniremap.convert([FACE] * 2 + [FACE.astype(np.float64)] + [FACE] * 3,
                                                             "cg", "p", width=8, height=4),
                                   TypeError, "src face py has dtype float64"),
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
                            TypeError, "the six faces must all be float32 or all uint8, but face yn is uint8 and face xp float32"),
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
        omniremap.convert([(p, {}), (P.astype(np.float64), {})], "p", "c", size=8)
    with pytest.raises(ValueError):
        omniremap.convert(p, "p", "cv", size=30000)
    with pytest.raises(ValueError, match="not 3N x 4N"):
        omniremap.write(tmp_path / "bad", p, "cv", "pfm")
    assert np.array_equal(p, saved)
    assert np.array_equal(omniremap.convert(p, "p", "c", size=4)[0], omniremap.convert(saved, "p", "c", size=4)[0])
