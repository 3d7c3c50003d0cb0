"""Formats left out: read() and write() with format=None take the name's
extension in any case (.jpeg and .tiff too), and read() the one file a base
name has, as its first bytes show it, as the program does without /it."""
import os

import numpy as np
import pytest

import omniremap
from images import read_pfm, same_bits, write_pfm, write_ppm

RNG = np.random.default_rng(31)
PICTURE = RNG.integers(0, 256, (16, 32, 3), dtype=np.uint8)
FLOATS = RNG.random((16, 32, 3), dtype=np.float32)


@pytest.fixture
def folder(tmp_path):
    """Files of every spelling the cases read."""
    write_ppm(tmp_path / "room.ppm", PICTURE)
    write_ppm(tmp_path / "ROOM2.PPM", PICTURE)
    write_pfm(tmp_path / "hall.pfm", FLOATS)
    omniremap.write(tmp_path / "snap", PICTURE, "p", "jpg")
    os.rename(tmp_path / "snap.jpg", tmp_path / "snap.jpeg")
    # A PNG under a JPEG's name, found by its base name: its bytes decide.
    omniremap.write(tmp_path / "shot", PICTURE, "p", "png")
    os.rename(tmp_path / "shot.png", tmp_path / "shot.jpg")
    omniremap.write(tmp_path / "scan", PICTURE, "p", "tif")
    os.rename(tmp_path / "scan.tif", tmp_path / "scan.TIFF")
    cross = omniremap.convert(FLOATS, "p", "cv", size=8)
    omniremap.write(tmp_path / "box", cross, "cv", "pfm")
    omniremap.write(tmp_path / "cube", omniremap.convert(FLOATS, "p", "c", size=8), "c", "pfm")
    write_ppm(tmp_path / "twice.ppm", PICTURE)
    write_pfm(tmp_path / "twice.pfm", FLOATS)
    return tmp_path


# (name given, kind, the format it is read as, the values it holds)
READ_CASES = [
    ("room.ppm", "p", "ppm", PICTURE),
    ("room", "p", "ppm", PICTURE),
    ("ROOM2.PPM", "p", "ppm", PICTURE),
    ("ROOM2", "p", "ppm", PICTURE),
    ("hall", "p", "pfm", FLOATS),
    ("snap.jpeg", "p", "jpg", None),
    ("snap", "p", "jpg", None),
    ("scan.TIFF", "p", "tif", None),
    ("scan", "p", "tif", None),
    ("box", "cv", "pfm", None),
    ("box_cross.pfm", "cv", "pfm", None),
    ("cube", "c", "pfm", None),
    ("cube.xp.pfm", "c", "pfm", None),
]


@pytest.mark.parametrize("name,kind,fmt,values", READ_CASES, ids=[c[0] + "-" + c[1] for c in READ_CASES])
def test_read_without_a_format(folder, name, kind, fmt, values):
    got = omniremap.read(folder / name, kind)
    told = omniremap.read(folder / name, kind, fmt)
    assert same_bits(got, told)
    if values is not None:
        expected = values if values.dtype == np.float32 else values.astype(np.float32) * np.float32(1 / 255)
        assert same_bits(got, expected)
    # The integer files' values are not linear, the float files' are.
    first = got[0] if isinstance(got, list) else got
    assert omniremap.is_linear(first) is (fmt == "pfm")


def test_read_names_that_find_no_file_or_several(folder):
    with pytest.raises(FileNotFoundError, match="nothing names no file: none is found under it"):
        omniremap.read(folder / "nothing", "p")
    with pytest.raises(ValueError, match=r"twice names .*twice\.ppm and .*twice\.pfm: give format="):
        omniremap.read(folder / "twice", "p")
    # A name's extension decides, as with the program: a PNG named .jpg is
    # not read as a PNG when the name is given whole, and found by its base
    # name it is refused with what it is.
    with pytest.raises(OSError):
        omniremap.read(folder / "shot.jpg", "p")
    with pytest.raises(OSError, match=r"shot\.jpg holds a PNG file under a JPG name: rename it to \.png"):
        omniremap.read(folder / "shot", "p")
    with pytest.raises(TypeError, match="format must be a str"):
        omniremap.read(folder / "room", "p", 3)


@pytest.mark.parametrize("name", ["snap", "scan", "ROOM2", "room.ppm"])
def test_read_finds_what_the_program_finds(folder, run_program, name):
    # A base name without /it, or a name with its extension: the same file,
    # read as the same format, by both.
    run_program(["/if", "p", "/ot", "pfm", "/of", "cv", "/s", 8, "/o", folder / "cli", "/i", folder / name],
                cwd=folder)
    ours = omniremap.convert(omniremap.read(folder / name, "p"), "p", "cv", size=8, dtype=np.float32)
    assert same_bits(ours, read_pfm(folder / "cli_cross.pfm"))


# (name given, kind, the files written, their format)
WRITE_CASES = [
    ("out.png", "p", ["out.png"], "png"),
    ("OUT.JPG", "p", ["OUT.JPG"], "jpg"),
    ("x.jpeg", "p", ["x.jpeg"], "jpg"),
    ("scan.tiff", "p", ["scan.tiff"], "tif"),
    ("pano.PFM", "cv", ["pano_cross.PFM"], "pfm"),
    ("pano_cross.pfm", "cv", ["pano_cross.pfm"], "pfm"),
    ("cube.ppm", "c", [f"cube.{f}.ppm" for f in ("xp", "zn", "xn", "zp", "yp", "yn")], "ppm"),
]


@pytest.mark.parametrize("name,kind,files,fmt", WRITE_CASES, ids=[c[0] + "-" + c[1] for c in WRITE_CASES])
def test_write_without_a_format(tmp_path, name, kind, files, fmt):
    panorama = PICTURE if kind == "p" else omniremap.convert(PICTURE, "p", kind, size=8)
    written = omniremap.write(tmp_path / name, panorama, kind)
    assert written == [str(tmp_path / f) for f in files]
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(files)
    # The same bytes as with the format named, under the format's own name.
    (tmp_path / "told").mkdir()
    told = omniremap.write(tmp_path / "told" / "a", panorama, kind, fmt)
    assert [open(f, "rb").read() for f in written] == [open(f, "rb").read() for f in told]
    # And read back by the name it was written under.
    back = omniremap.read(tmp_path / name, kind)
    assert type(back) is type(panorama) and (kind != "p" or np.array_equal(
        omniremap.convert(back, "p", "p", width=32, height=16, dtype=np.uint8).shape, PICTURE.shape))


def test_write_needs_an_extension_or_a_format(tmp_path):
    with pytest.raises(ValueError, match="has no format's extension"):
        omniremap.write(tmp_path / "plain", PICTURE, "p")
    with pytest.raises(ValueError, match="has no format's extension"):
        omniremap.write(tmp_path / "pano.gif", PICTURE, "p")
    assert list(tmp_path.iterdir()) == []
