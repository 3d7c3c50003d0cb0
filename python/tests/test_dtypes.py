"""Arrays of every dtype and shape a numpy user hands in, and results of the
dtype asked for: held against the program's files, written by the tests'
own writers and read by their own readers where the format allows."""
import numpy as np
import pytest

import omniremap
from images import read_pfm, read_ppm, same_bits, write_pfm, write_png16, write_ppm


def face_like(rng, shape):
    """An 8-bit picture with the levels of a face photograph (mean about 75)."""
    return np.clip(rng.normal(75, 40, shape), 0, 255).astype(np.uint8)


@pytest.mark.parametrize("through", ["array", "read"])
def test_an_8bit_picture_gives_the_program_bytes(through, tmp_path, run_program):
    # The program's 8-bit file, and the module's uint8 result and its file:
    # the same samples, no gamma step, the same rounding.
    picture = face_like(np.random.default_rng(20), (48, 96, 3))
    write_ppm(tmp_path / "room.ppm", picture)
    run_program(["/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "cv", "/s", 16, "/o", tmp_path / "cli",
                 "/i", tmp_path / "room"], cwd=tmp_path)
    theirs = tmp_path / "cli_cross.ppm"

    source = picture if through == "array" else omniremap.read(tmp_path / "room.ppm", "p", "ppm")
    result = omniremap.convert(source, "p", "cv", size=16)
    assert result.dtype == source.dtype
    if through == "array":
        assert np.array_equal(result, read_ppm(theirs))
    omniremap.write(tmp_path / "module", result, "cv", "ppm")
    assert (tmp_path / "module_cross.ppm").read_bytes() == theirs.read_bytes()
    # Not washed out: the faces keep the picture's level.
    faces = read_ppm(tmp_path / "module_cross.ppm")[16:32]
    assert abs(float(faces.mean()) - float(picture.mean())) < 5


# (output format, its /bits, the dtype whose samples it holds)
INTEGER_OUTPUTS = [("ppm", None, np.uint8), ("png", 16, np.uint16), ("tif", 16, np.uint16), ("png", 8, np.uint8)]


@pytest.mark.parametrize("fmt,bits,dtype", INTEGER_OUTPUTS, ids=[f"{f}{b or ''}" for f, b, _ in INTEGER_OUTPUTS])
def test_integer_results_hold_what_the_program_writes(fmt, bits, dtype, tmp_path, run_program):
    # From linear values (above 1 and below 0 too): the gamma step, then the
    # program's truncation and clamping, in the array as in the file.
    rng = np.random.default_rng(22)
    linear = (rng.random((32, 64, 3), dtype=np.float32) * 1.6 - 0.2).astype(np.float32)
    write_pfm(tmp_path / "hdr.pfm", linear)
    run_program(["/it", "pfm", "/if", "p", "/ot", fmt, "/of", "c", "/s", 12, "/o", tmp_path / "cli",
                 *(["/bits", bits] if bits else []), "/i", tmp_path / "hdr", "/y", 30], cwd=tmp_path)

    result = omniremap.convert(linear, "p", "c", size=12, rotate=(0, 30, 0), dtype=dtype)
    assert all(face.dtype == dtype and face.shape == (12, 12, 3) for face in result)
    files = [tmp_path / f"cli.{f}.{fmt}" for f in ("xp", "zn", "xn", "zp", "yp", "yn")]
    for face, theirs in zip(result, files):
        samples = read_ppm(theirs) if fmt == "ppm" else omniremap.read(theirs, "p", fmt, dtype=dtype)
        assert np.array_equal(face, samples), theirs.name
    # Written back, the samples go to the file as they are.
    written = omniremap.write(tmp_path / "module", result, "c", fmt, bits=bits)
    for ours, theirs in zip(written, files):
        assert open(ours, "rb").read() == theirs.read_bytes(), theirs.name
    # The same from the float result: encoding it is what write() does.
    floats = omniremap.convert(linear, "p", "c", size=12, rotate=(0, 30, 0))
    assert all(f.dtype == np.float32 for f in floats)
    assert omniremap.is_linear(floats[0]) and not omniremap.is_linear(result[0])


def source_file(dtype, rng, tmp_path):
    """A source array of `dtype` and the file of the same values the program
    reads: (array, input format)."""
    if dtype == np.uint8:
        array = rng.integers(0, 256, (32, 64, 3), dtype=np.uint8)
        write_ppm(tmp_path / "src.ppm", array)
        return array, "ppm"
    if dtype == np.uint16:
        array = rng.integers(0, 65536, (32, 64, 3), dtype=np.uint16)
        array[0, :3] = [[0, 0, 0], [65535, 65535, 65535], [1, 32768, 65534]]
        write_png16(tmp_path / "src.png", array)
        return array, "png"
    array = (rng.random((32, 64, 3)) * 1.5).astype(dtype)
    # float64 is taken in rounded to the nearest float32: the file holds those.
    write_pfm(tmp_path / "src.pfm", array.astype(np.float32))
    return array, "pfm"


DTYPES = [np.uint8, np.uint16, np.float32, np.float64]


@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
def test_sources_of_every_dtype_read_as_their_files(dtype, tmp_path, run_program):
    array, fmt = source_file(dtype, np.random.default_rng(7), tmp_path)
    run_program(["/it", fmt, "/if", "p", "/ot", "pfm", "/of", "cv", "/s", 12, "/o", tmp_path / "cli",
                 "/i", tmp_path / "src", "/x", 20], cwd=tmp_path)
    theirs = read_pfm(tmp_path / "cli_cross.pfm")
    assert same_bits(omniremap.convert(array, "p", "cv", size=12, rotate=(20, 0, 0), dtype=np.float32), theirs)
    # By default the result has the source's dtype: floats widened exactly,
    # integers encoded by the files' rule (without the gamma step, as the
    # values are not linear).
    result = omniremap.convert(array, "p", "cv", size=12, rotate=(20, 0, 0))
    assert result.dtype == dtype
    if dtype == np.float64:
        assert np.array_equal(result, theirs.astype(np.float64))
    elif dtype == np.uint8:
        assert np.array_equal(result, np.clip(np.floor(theirs.astype(np.float64) * 255), 0, 255))
    elif dtype == np.uint16:
        assert np.array_equal(result, np.clip(np.floor(theirs.astype(np.float64) * 65535), 0, 65535))
    # read() gives the same values in the dtype asked for.
    back = omniremap.read(tmp_path / "src", "p", fmt, dtype=dtype)
    assert back.dtype == dtype
    if dtype != np.float64:
        assert np.array_equal(back, array)
    else:
        assert np.array_equal(back, array.astype(np.float32).astype(np.float64))


# (grey shape form, made from an H x W picture) by kind of source and target
GREY_SHAPES = {"2-D": lambda g: g, "H x W x 1": lambda g: g[..., None]}
GREY_CASES = [("p", "cv", {"size": 8}), ("p", "c", {"size": 8}), ("c", "p", {"width": 32, "height": 16}),
              ("h", "eac", {"size": 6})]


@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
@pytest.mark.parametrize("form", GREY_SHAPES)
@pytest.mark.parametrize("src_kind,dst_kind,size", GREY_CASES, ids=[f"{s}-{d}" for s, d, _ in GREY_CASES])
def test_grey_arrays_give_grey_results(src_kind, dst_kind, size, form, dtype, tmp_path):
    # Grey is three equal channels: the result is the first channel of the
    # colour conversion, in the shape it was handed in; written, the file
    # is that of the three channels.
    rng = np.random.default_rng(9)
    shape = {"p": (16, 32), "c": (8, 8), "h": (24, 18)}[src_kind]

    def grey_picture():
        if np.dtype(dtype).kind == "u":
            return rng.integers(0, np.iinfo(dtype).max + 1, shape, dtype=dtype)
        return rng.random(shape).astype(dtype)

    greys = [grey_picture() for _ in range(6 if src_kind == "c" else 1)]
    make = GREY_SHAPES[form]
    grey_source = [make(g) for g in greys] if src_kind == "c" else make(greys[0])
    colour_source = [np.repeat(g[..., None], 3, axis=2) for g in greys]
    colour_source = colour_source if src_kind == "c" else colour_source[0]

    grey = omniremap.convert(grey_source, src_kind, dst_kind, **size)
    colour = omniremap.convert(colour_source, src_kind, dst_kind, **size)
    grey_list = grey if isinstance(grey, list) else [grey]
    colour_list = colour if isinstance(colour, list) else [colour]
    for g, c in zip(grey_list, colour_list):
        assert g.dtype == dtype and c.dtype == dtype
        assert g.shape == (c.shape[:2] if form == "2-D" else c.shape[:2] + (1,))
        assert np.array_equal(c[..., 0], c[..., 1]) and np.array_equal(c[..., 0], c[..., 2])
        assert np.array_equal(g.reshape(c.shape[:2]), c[..., 0])
    if dst_kind != "c":
        omniremap.write(tmp_path / "grey", grey, dst_kind, "pfm")
        omniremap.write(tmp_path / "colour", colour, dst_kind, "pfm")
        names = omniremap.file_names("", dst_kind, "pfm")
        assert (tmp_path / f"grey{names[0]}").read_bytes() == (tmp_path / f"colour{names[0]}").read_bytes()


def test_a_grey_source_among_colour_ones_gives_colour():
    grey = np.full((16, 32), 0.5, np.float32)
    colour = np.full((16, 32, 3), 0.25, np.float32)
    blend = omniremap.convert([(grey, {"weight": 0.5}), (colour, {"weight": 0.5})], "p", "p", width=32, height=16)
    assert blend.shape == (16, 32, 3)
    assert np.allclose(blend, 0.375)


@pytest.mark.parametrize("dtype,what", [(np.uint8, 255), (np.uint16, 65535)])
def test_integer_arrays_written_keep_their_samples(dtype, what, tmp_path):
    # Every sample value through write() and read() comes back as it was.
    values = np.arange(what + 1, dtype=np.int64)
    picture = np.resize(values, (len(values) // 256 + 1) * 256 * 3).reshape(-1, 256, 3).astype(dtype)
    fmt, bits = ("ppm", None) if dtype == np.uint8 else ("png", 16)
    omniremap.write(tmp_path / "all", picture, "p", fmt, bits=bits)
    assert np.array_equal(omniremap.read(tmp_path / "all", "p", fmt, dtype=dtype), picture)


def test_linear_keyword_overrides_what_the_arrays_say(tmp_path, run_program):
    # Floats made from an 8-bit picture elsewhere: linear=False gives the
    # program's 8-bit file from that picture.
    picture = face_like(np.random.default_rng(3), (16, 32, 3))
    write_ppm(tmp_path / "src.ppm", picture)
    run_program(["/it", "ppm", "/if", "p", "/ot", "ppm", "/of", "p", "/w", 32, "/h", 16, "/o", tmp_path / "cli",
                 "/i", tmp_path / "src"], cwd=tmp_path)
    floats = picture.astype(np.float32) * np.float32(1 / 255)
    assert omniremap.is_linear(floats)
    result = omniremap.convert(floats, "p", "p", width=32, height=16, linear=False, dtype=np.uint8)
    assert np.array_equal(result, read_ppm(tmp_path / "cli.ppm"))
    plain = omniremap.convert(floats, "p", "p", width=32, height=16, linear=False)
    assert not omniremap.is_linear(plain)
    omniremap.write(tmp_path / "module", plain, "p", "ppm")
    assert (tmp_path / "module.ppm").read_bytes() == (tmp_path / "cli.ppm").read_bytes()


def test_a_16bit_picture_gives_the_program_png(tmp_path, run_program):
    # A 16-bit PNG in, a 16-bit PNG out with no /bits, by both: uint16 in,
    # uint16 out, written with 16 bits unless told.
    picture = np.random.default_rng(16).integers(0, 65536, (32, 64, 3), dtype=np.uint16)
    write_png16(tmp_path / "deep.png", picture)
    run_program(["/it", "png", "/if", "p", "/ot", "png", "/of", "cv", "/s", 12, "/o", tmp_path / "cli",
                 "/i", tmp_path / "deep"], cwd=tmp_path)
    result = omniremap.convert(picture, "p", "cv", size=12)
    assert result.dtype == np.uint16
    omniremap.write(tmp_path / "module", result, "cv", "png")
    assert (tmp_path / "module_cross.png").read_bytes() == (tmp_path / "cli_cross.png").read_bytes()
    omniremap.write(tmp_path / "eight", result, "cv", "png", bits=8)
    # The bit depth of the IHDR chunk.
    assert (tmp_path / "module_cross.png").read_bytes()[24] == 16
    assert (tmp_path / "eight_cross.png").read_bytes()[24] == 8
