"""write()'s bits= and quality= against the command line's /bits and /q:
the module's files are the program's, byte for byte."""
import numpy as np
import pytest

import omniremap
from images import panorama_files, write_panorama

# (output kind, format, write() keywords, the program's words)
CASES = [
    ("cv", "png", {"bits": 16}, ["/bits", "16"]),
    ("p", "jpg", {"quality": 80}, ["/q", "80"]),
    ("h", "exr", {"bits": 32}, ["/bits", "32"]),
    ("p", "tif", {}, []),               # linear values: 32-bit float
    ("cs", "tif", {"bits": 16}, ["/bits", "16"]),
]


@pytest.mark.parametrize("kind,fmt,keywords,words", CASES,
                         ids=[f"{k}-{f}-{' '.join(w) or 'default'}" for k, f, _, w in CASES])
def test_write_options_match_program(kind, fmt, keywords, words, tmp_path, run_program):
    rng = np.random.default_rng(20240)
    source = (rng.random((32, 64, 3), dtype=np.float32) * 1.5).astype(np.float32)
    write_panorama(tmp_path / "src", "p", "pfm", source)
    size = ["/w", "64", "/h", "32"] if kind == "p" else ["/s", "12"]
    run_program(["/it", "pfm", "/if", "p", "/ot", fmt, "/of", kind, *size, *words,
                 "/o", tmp_path / "pano", "/i", tmp_path / "src"], cwd=tmp_path)

    sizes = {"width": 64, "height": 32} if kind == "p" else {"size": 12}
    result = omniremap.convert(source, "p", kind, **sizes)
    (tmp_path / "module").mkdir()
    written = omniremap.write(tmp_path / "module" / "pano", result, kind, fmt, linear=True, **keywords)
    expected = panorama_files(tmp_path / "pano", kind, fmt)
    assert [p.split("/")[-1] for p in written] == [p.name for p in expected]
    for theirs in expected:
        assert (tmp_path / "module" / theirs.name).read_bytes() == theirs.read_bytes(), theirs.name


def test_the_keywords_change_the_file(tmp_path):
    # Not ignored: another size or quality is another file.
    pano = (np.random.default_rng(7).random((16, 32, 3), dtype=np.float32)).astype(np.float32)
    sizes = {}
    for name, keywords in [("q95", {}), ("q40", {"quality": 40})]:
        sizes[name] = len(open(omniremap.write(tmp_path / name, pano, "p", "jpg", **keywords)[0], "rb").read())
    assert sizes["q40"] < sizes["q95"]
    eight = open(omniremap.write(tmp_path / "eight", pano, "p", "png")[0], "rb").read()
    sixteen = open(omniremap.write(tmp_path / "sixteen", pano, "p", "png", bits=16)[0], "rb").read()
    assert eight[24] == 8 and sixteen[24] == 16  # the IHDR bit depth


@pytest.mark.parametrize("keywords,error", [
    ({"bits": 12}, ValueError),
    ({"bits": 16, "format": "jpg"}, ValueError),
    ({"quality": 0}, ValueError),
    ({"quality": 101}, ValueError),
    ({"quality": 80.0}, TypeError),
    ({"bits": True}, TypeError),
])
def test_bad_write_options_are_refused(keywords, error, tmp_path):
    keywords = dict(keywords)
    fmt = keywords.pop("format", "png")
    pano = np.zeros((8, 16, 3), np.float32)
    with pytest.raises(error):
        omniremap.write(tmp_path / "pano", pano, "p", fmt, **keywords)
    assert not list(tmp_path.iterdir())
