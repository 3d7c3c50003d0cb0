"""The module against the program: the same values in, the same bits out.

Each case writes its sources to files with the tests' own writers, runs the
program on them, converts the same arrays with the module, and compares the
program's files with the module's arrays bit for bit, and with the files
the module writes byte for byte."""
import numpy as np
import pytest

import omniremap
from images import panorama_files, read_pfm_panorama, same_bits, write_panorama


def make_source(kind, rng, fmt):
    if kind == "p":
        shape = [(32, 64, 3)]
    elif kind in ("b", "m", "r"):
        shape = [(48, 48, 3)]
    elif kind in ("c", "u", "i", "cg"):
        shape = [(16, 16, 3)] * 6
    elif kind == "cs":
        shape = [(12, 72, 3)]
    elif kind == "ct":
        shape = [(72, 12, 3)]
    elif kind == "ch":
        shape = [(36, 48, 3)]
    elif kind == "eac":
        shape = [(24, 36, 3)]
    else:  # one picture of cells, 4N x 3N
        shape = [(48, 36, 3)]
    if fmt == "ppm":
        pictures = [rng.integers(0, 256, s, dtype=np.uint8) for s in shape]
    else:
        # Values above 1 too, as a float file has them.
        pictures = [(rng.random(s, dtype=np.float32) * 1.5).astype(np.float32) for s in shape]
    return pictures if kind in ("c", "u", "i", "cg") else pictures[0]


# (source kind, target kind, size options, sources as (rotation, weight),
#  input format, output format)
CASES = [
    ("p", "c", {"size": 16}, [((10, 20, 30), 1.0)], "pfm", "pfm"),
    ("p", "cv", {"size": 16}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("p", "h", {"size": 8}, [((0, 90, 0), 1.0)], "pfm", "pfm"),
    ("p", "rd", {"size": 8}, [((-30, 0, 45), 1.0)], "pfm", "pfm"),
    ("p", "iv", {"size": 12}, [((0, 0, 0), 1.0)], "ppm", "pfm"),
    ("c", "p", {"width": 64, "height": 32}, [((5, -5, 5), 1.0)], "pfm", "pfm"),
    ("u", "i", {"size": 10}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("cv", "uv", {"size": 12}, [((0, 0, 90), 1.0)], "pfm", "pfm"),
    ("iv", "c", {"size": 12}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("h", "p", {"width": 48, "height": 24}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("rd", "c", {"size": 12}, [((0, 0, 0), 1.0)], "ppm", "ppm"),
    ("b", "p", {"width": 64, "height": 32}, [((180, 0, 90), 1.0)], "pfm", "pfm"),
    ("m", "cv", {"size": 8}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("r", "p", {"width": 64, "height": 32}, [((0, 0, 0), 1.0)], "ppm", "ppm"),
    # Linear values into an 8-bit file: the gamma step on the way out.
    ("p", "p", {"width": 40, "height": 20}, [((0, 45, 0), 1.0)], "pfm", "ppm"),
    ("p", "c", {"size": 16}, [((0, 90, 0), 0.25), ((30, 0, -20), 0.75)], "pfm", "pfm"),
    ("c", "h", {"size": 8}, [((0, 0, 0), 0.5), ((90, 0, 0), 0.5)], "ppm", "pfm"),
    ("p", "cg", {"size": 12}, [((0, 20, 0), 1.0)], "pfm", "pfm"),
    ("cg", "eac", {"size": 12}, [((0, 0, 0), 1.0)], "pfm", "pfm"),
    ("p", "cs", {"size": 8}, [((0, 0, 0), 1.0)], "pfm", "ppm"),
    ("ct", "ch", {"size": 8}, [((10, 0, 0), 1.0)], "pfm", "pfm"),
]


def case_id(case):
    src, dst, _, sources, fin, fout = case
    return f"{src}-{dst}-{fin}-{fout}" + (f"-{len(sources)}sources" if len(sources) > 1 else "")


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_module_matches_program(case, tmp_path, run_program):
    src_kind, dst_kind, size, sources, fin, fout = case
    rng = np.random.default_rng(len(case_id(case)) * 7919 + sum(map(ord, case_id(case))))
    arrays = [make_source(src_kind, rng, fin) for _ in sources]

    args = ["/it", fin, "/if", src_kind, "/ot", fout, "/of", dst_kind]
    if "size" in size:
        args += ["/s", size["size"]]
    else:
        args += ["/w", size["width"], "/h", size["height"]]
    args += ["/o", tmp_path / "pano"]
    for i, ((x, y, z), weight) in enumerate(sources):
        write_panorama(tmp_path / f"src{i}", src_kind, fin, arrays[i])
        args += ["/i", tmp_path / f"src{i}", "/x", x, "/y", y, "/z", z, "/a", weight]
    run_program(args, cwd=tmp_path)

    # The source's dtype by default (uint8 for 8-bit sources); float32 to
    # hold against a float file.
    dtype = np.float32 if fout == "pfm" else None
    if len(sources) == 1:
        (x, y, z), weight = sources[0]
        result = omniremap.convert(arrays[0], src_kind, dst_kind, rotate=(x, y, z), weight=weight,
                                   dtype=dtype, **size)
    else:
        result = omniremap.convert(
            [(a, {"rotate": r, "weight": w}) for a, (r, w) in zip(arrays, sources)],
            src_kind, dst_kind, dtype=dtype, **size)

    if fout == "pfm":
        assert same_bits(read_pfm_panorama(tmp_path / "pano", dst_kind), result)

    # The module's files are the program's, byte for byte: the results
    # carry whether they are linear, so the gamma step is taken from a
    # float source only, as by the program.
    (tmp_path / "module").mkdir()
    written = omniremap.write(tmp_path / "module" / "pano", result, dst_kind, fout)
    expected = panorama_files(tmp_path / "pano", dst_kind, fout)
    assert [p.split("/")[-1] for p in written] == [p.name for p in expected]
    for theirs in expected:
        assert (tmp_path / "module" / theirs.name).read_bytes() == theirs.read_bytes(), theirs.name


# The resampling options: each keyword against the program's global option.
OPTION_CASES = [
    ({"filter": "nearest"}, ["/filter", "nearest"]),
    ({"filter": "bilinear", "samples": 3}, ["/filter", "bilinear", "/samples", "3"]),
    ({"filter": "lanczos", "aa": True}, ["/filter", "lanczos", "/aa"]),
    ({"samples": 1, "threads": 2}, ["/samples", "1", "/threads", "2"]),
]


# The camera's source options, each keyword against the program's word.
SOURCE_OPTION_CASES = [
    ("p", {"yaw": 90}, ["/yaw", "90"]),
    ("p", {"pitch": 20, "roll": -15}, ["/pitch", "20", "/roll", "-15"]),
    ("p", {"flop": True}, ["/flop"]),
    ("b", {"disc": (20.0, 24.0, 18.0), "flop": True}, ["/disc", "20", "24", "18", "/flop"]),
]


@pytest.mark.parametrize("kind,keywords,words", SOURCE_OPTION_CASES,
                         ids=[" ".join(w) for _, _, w in SOURCE_OPTION_CASES])
def test_source_options_match_program(kind, keywords, words, tmp_path, run_program):
    source = make_source(kind, np.random.default_rng(5), "pfm")
    write_panorama(tmp_path / "src", kind, "pfm", source)
    run_program(["/it", "pfm", "/if", kind, "/ot", "pfm", "/of", "p", "/w", 48, "/h", 24,
                 "/o", tmp_path / "pano", "/i", tmp_path / "src", *words], cwd=tmp_path)
    result = omniremap.convert(source, kind, "p", width=48, height=24, **keywords)
    assert same_bits(read_pfm_panorama(tmp_path / "pano", "p"), result)


@pytest.mark.parametrize("keywords,words", OPTION_CASES, ids=[" ".join(w) for _, w in OPTION_CASES])
def test_resampling_options_match_program(keywords, words, tmp_path, run_program):
    rng = np.random.default_rng(11)
    source = make_source("p", rng, "pfm")
    write_panorama(tmp_path / "src", "p", "pfm", source)
    run_program(["/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "cv", "/s", 12, "/o", tmp_path / "pano",
                 *words, "/i", tmp_path / "src", "/y", 30], cwd=tmp_path)
    result = omniremap.convert(source, "p", "cv", size=12, rotate=(0, 30, 0), **keywords)
    assert same_bits(read_pfm_panorama(tmp_path / "pano", "cv"), result)


def test_bad_resampling_keywords_are_refused():
    source = np.zeros((8, 16, 3), np.float32)
    with pytest.raises(ValueError, match="filter must be"):
        omniremap.convert(source, "p", "c", size=4, filter="cubic")
    with pytest.raises(ValueError, match="samples must be from 1 to 16"):
        omniremap.convert(source, "p", "c", size=4, samples=17)
    with pytest.raises(TypeError, match="aa must be True or False"):
        omniremap.convert(source, "p", "c", size=4, aa=1)


@pytest.mark.parametrize("kind", ["p", "c", "cv", "h"])
@pytest.mark.parametrize("fmt", ["pfm", "ppm"])
def test_read_gives_the_values_convert_takes(kind, fmt, tmp_path):
    # Read from files, or handed in as arrays: the same values, so the same
    # conversion.
    rng = np.random.default_rng(5)
    source = make_source(kind, rng, fmt)
    write_panorama(tmp_path / "src", kind, fmt, source)
    read = omniremap.read(tmp_path / "src", kind, fmt)
    pictures = read if kind == "c" else [read]
    given = source if kind == "c" else [source]
    if kind == "cv":
        # Only the cells of the cross hold faces; read gives the others black.
        n = source.shape[1] // 3
        given = [source.copy()]
        for row in (0, 2, 3):
            for column in (0, 2):
                given[0][row * n:(row + 1) * n, column * n:(column + 1) * n] = 0
    for got, put in zip(pictures, given):
        assert got.dtype == np.float32 and got.shape == put.shape
        if fmt == "ppm":
            # The float nearest 1/255 times the byte.
            assert same_bits(got, put.astype(np.float32) * np.float32(1 / 255))
        else:
            assert same_bits(got, put)
    target = {"width": 32, "height": 16} if kind != "p" else {"size": 8}
    dst = "p" if kind != "p" else "cv"
    assert same_bits(omniremap.convert(read, kind, dst, **target),
                     omniremap.convert(source, kind, dst, dtype=np.float32, **target))
    # A file's own name reads as its base does.
    first = panorama_files(tmp_path / "src", kind, fmt)[0]
    again = omniremap.read(str(first), kind, fmt)
    assert same_bits(again, read)
