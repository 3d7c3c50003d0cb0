"""Arrays in and out: who owns the buffers, what is read in place, lent and
given back or copied, and what happens with views, strides and threads."""
import subprocess
import sys
import threading

import numpy as np
import pytest

import omniremap
from conftest import BUILD
from images import same_bits


@pytest.fixture
def pano():
    rng = np.random.default_rng(11)
    return rng.random((64, 128, 3), dtype=np.float32)


def test_results_own_the_library_buffers(pano):
    faces = omniremap.convert(pano, "p", "c", size=16)
    assert len(faces) == 6
    for face in faces:
        assert face.shape == (16, 16, 3) and face.dtype == np.float32
        assert not face.flags.owndata and face.flags.c_contiguous and face.flags.writeable
        assert type(face.base).__name__ == "PyCapsule"
    # A face outlives the others and the list; its buffer is its own.
    kept = faces[2]
    copy = kept.copy()
    del faces
    assert same_bits(kept, copy)
    kept[...] = 0
    assert not kept.any()


def test_arrays_are_read_where_they_lie_and_left_alone(pano):
    # An array of the module's and one of numpy's own, read in place: the
    # same result as from a copy, and each keeps its buffer and values.
    cross = omniremap.convert(pano, "p", "cv", size=16)
    saved = cross.copy()
    expected = omniremap.convert(saved.copy(), "cv", "p", width=64, height=32)
    for array in (cross, saved):
        address = array.ctypes.data
        array.flags.writeable = False  # read only: the call never writes to it
        assert same_bits(omniremap.convert(array, "cv", "p", width=64, height=32), expected)
        assert array.ctypes.data == address and same_bits(array, cross)


def test_write_lends_an_array_of_the_module_and_gives_it_back(tmp_path, pano):
    p = omniremap.convert(pano, "p", "p", width=32, height=16)
    address, saved = p.ctypes.data, p.copy()
    omniremap.write(tmp_path / "lent", p, "p", "pfm")
    omniremap.write(tmp_path / "copied", saved, "p", "pfm")
    assert (tmp_path / "lent.pfm").read_bytes() == (tmp_path / "copied.pfm").read_bytes()
    assert p.ctypes.data == address and same_bits(p, saved)
    assert same_bits(omniremap.convert(p, "p", "c", size=8), omniremap.convert(saved, "p", "c", size=8))


def test_one_array_in_two_sources_and_its_views(pano):
    p = omniremap.convert(pano, "p", "p", width=128, height=64)
    plain = p.copy()
    expected = omniremap.convert(
        [(plain, {"weight": 0.5}), (plain.copy(), {"rotate": (0, 90, 0), "weight": 0.5})],
        "p", "c", size=16)
    # The same object twice (one panorama for both sources), and the object
    # with a view of itself: all read in place.
    for second in (p, p[:], p.view()):
        got = omniremap.convert([(p, {"weight": 0.5}), (second, {"rotate": (0, 90, 0), "weight": 0.5})],
                                "p", "c", size=16)
        assert same_bits(got, expected)
        assert same_bits(p, plain)


def _with_nan_around(picture, top=3, left=5, right=2):
    """The picture inside a larger array of NaN: a slice of it, whose rows lie
    further apart than its own width, read in place. A lookup that strays
    off the picture's rows reads a NaN."""
    h, w, c = picture.shape
    big = np.full((h + top + 2, w + left + right, c), np.nan, dtype=np.float32)
    big[top:top + h, left:left + w] = picture
    inside = big[top:top + h, left:left + w]
    assert not inside.flags.c_contiguous and inside.strides[1:] == (4 * c, 4)
    return inside


@pytest.mark.parametrize("kind, shape, target", [
    ("p", (64, 128, 3), ("c", {"size": 16})),
    ("p", (64, 128, 4), ("h", {"size": 8})),
    ("cv", (64, 48, 3), ("p", {"width": 64, "height": 32})),
    ("rd", (32, 24, 3), ("c", {"size": 8})),
    ("eac", (32, 48, 4), ("p", {"width": 64, "height": 32})),
    ("cs", (8, 48, 3), ("cv", {"size": 8})),
], ids=["p", "p-rgba", "cv", "rd", "eac", "cs"])
def test_rows_further_apart_are_read_in_place(kind, shape, target):
    picture = np.random.default_rng(5).random(shape, dtype=np.float32)
    inside = _with_nan_around(picture)
    dst, size = target
    for options in ({}, {"filter": "lanczos"}):
        got = omniremap.convert(inside, kind, dst, **size, **options)
        want = omniremap.convert(picture, kind, dst, **size, **options)
        assert same_bits(got, want), options
        assert not np.isnan(got).any()


def test_six_faces_of_one_array_read_in_place():
    # Six faces as slices of one array with NaN between them.
    faces = [np.random.default_rng(f).random((8, 8, 3), dtype=np.float32) for f in range(6)]
    big = np.full((8, 6 * 9, 3), np.nan, dtype=np.float32)
    for f, face in enumerate(faces):
        big[:, 9 * f:9 * f + 8] = face
    slices = [big[:, 9 * f:9 * f + 8] for f in range(6)]
    for kind in ("c", "cg"):
        got = omniremap.convert(slices, kind, "p", width=32, height=16, filter="bicubic")
        assert same_bits(got, omniremap.convert(faces, kind, "p", width=32, height=16, filter="bicubic"))
        assert not np.isnan(got).any()


# A conversion of a large source to a tiny target, in a process of its own:
# the growth of the process's peak memory is what the call allocated beside
# its source (np.ones writes every page of the source first, so the peak
# before the call is the source). Read in place, that is nothing of the
# source's size; copied, it is the copy.
_PEAK_GROWTH = """
import resource, sys
import numpy as np
import omniremap
peak = lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
kind, layout = sys.argv[1:3]
dtype = np.dtype(sys.argv[3] if len(sys.argv) > 3 else "float32")
options = {"filter": sys.argv[4]} if len(sys.argv) > 4 else {}
rows, cols = (4096, 3072) if kind == "cv" else (2048, 4096)
if layout == "contiguous":
    src = np.ones((rows, cols, 3), dtype)
elif layout == "rows-apart":  # a slice of rows and columns of a larger array
    src = np.ones((rows + 8, cols + 16, 3), dtype)[4:-4, 8:-8]
else:  # every other pixel
    src = np.ones((rows, 2 * cols, 3), dtype)[:, ::2]
omniremap.convert(np.ones((8, 16, 3), np.float32), "p", "c", size=2)  # the threads started
before = peak()
omniremap.convert(src, kind, "c", size=4, **options)
print(peak() - before, src.nbytes)
"""


@pytest.mark.parametrize("kind, layout, copied", [
    ("p", "contiguous", False),
    ("p", "rows-apart", False),
    ("cv", "contiguous", False),        # read in its cells, not cut into faces
    ("cv", "rows-apart", False),
    ("p", "every-other-pixel", True),   # the measurement sees a copy
])
def test_packed_float32_sources_are_not_copied(kind, layout, copied):
    done = subprocess.run([sys.executable, "-c", _PEAK_GROWTH, kind, layout], capture_output=True, text=True,
                          env={"PYTHONPATH": str(BUILD / "python")})
    assert done.returncode == 0, done.stderr
    growth, size = map(int, done.stdout.split())
    assert (growth > size // 2) is copied, f"peak memory grew {growth} bytes for a source of {size}"


@pytest.mark.parametrize("dtype, kind, layout, options, copied", [
    ("uint8", "p", "contiguous", [], False),
    ("uint8", "p", "contiguous", ["lanczos"], False),
    ("uint8", "cv", "rows-apart", [], False),
    ("uint16", "p", "contiguous", [], False),
    ("uint16", "cv", "contiguous", ["bicubic"], False),
    ("uint8", "p", "every-other-pixel", [], True),  # the measurement sees the float copy
])
def test_packed_integer_sources_are_lent_as_their_samples(dtype, kind, layout, options, copied):
    # A uint8 or uint16 array in colour is read where it lies, as the samples
    # of an 8- or 16-bit picture: no float copy (four or two times the
    # array's bytes) beside it, unless its layout needs one.
    done = subprocess.run([sys.executable, "-c", _PEAK_GROWTH, kind, layout, dtype, *options], capture_output=True,
                          text=True, env={"PYTHONPATH": str(BUILD / "python")})
    assert done.returncode == 0, done.stderr
    growth, size = map(int, done.stdout.split())
    assert (growth > size // 2) is copied, f"peak memory grew {growth} bytes for a source of {size}"


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
def test_integer_arrays_lent_as_samples_give_the_copied_result(dtype):
    # The array read in place as its samples, and a layout that is copied
    # into floats through the same table first: the same bits, on the
    # engine's own resampling, the filters, /aa, cells, six faces and a Plan.
    rng = np.random.default_rng(13)
    top = np.iinfo(dtype).max
    def picture(shape):
        a = rng.integers(0, top + 1, shape, dtype=dtype)
        a.flat[:3] = [0, top, top // 2]
        return a
    copied = np.asfortranarray
    cases = [
        ("p", picture((64, 128, 3)), "c", {"size": 16}),
        ("p", picture((64, 128, 4)), "h", {"size": 8, "filter": "lanczos"}),
        ("p", picture((64, 128, 3)), "cv", {"size": 16, "aa": True}),
        ("cv", picture((64, 48, 3)), "p", {"width": 64, "height": 32, "filter": "bicubic", "samples": 3}),
        ("rd", picture((32, 24, 3)), "c", {"size": 8, "filter": "nearest"}),
    ]
    for kind, src, dst, options in cases:
        got = omniremap.convert(src, kind, dst, **options)
        want = omniremap.convert(copied(src), kind, dst, **options)
        assert same_bits(got, want), (kind, dst, options)
        got = omniremap.convert(src, kind, dst, dtype=np.float32, **options)
        want = omniremap.convert(copied(src), kind, dst, dtype=np.float32, **options)
        assert same_bits(got, want), (kind, dst, options, "float32")
    faces = [picture((8, 8, 3)) for _ in range(6)]
    got = omniremap.convert(faces, "c", "p", width=32, height=16, filter="bilinear", dtype=np.float32)
    want = omniremap.convert([copied(f) for f in faces], "c", "p", width=32, height=16, filter="bilinear",
                             dtype=np.float32)
    assert same_bits(got, want)
    frames = [picture((32, 64, 3)) for _ in range(2)]
    plan = omniremap.Plan(frames[0], "p", "c", size=8)
    for frame in frames:
        assert same_bits(plan(frame), plan(copied(frame)))
        assert same_bits(plan(frame), omniremap.convert(copied(frame), "p", "c", size=8))


@pytest.mark.parametrize("make", [
    lambda a: np.asfortranarray(a),
    lambda a: np.ascontiguousarray(a[:, ::-1])[:, ::-1],
    lambda a: np.repeat(a, 2, axis=1)[:, ::2],                 # every other pixel
    lambda a: np.ascontiguousarray(a[..., ::-1])[..., ::-1],   # channels backwards
    lambda a: np.ascontiguousarray(a[::-1])[::-1],             # rows from the bottom up
    lambda a: np.concatenate([a, a[..., :1]], axis=2)[..., :3],  # three channels of four
    lambda a: np.frombuffer(b"\0" + a.tobytes(), dtype=np.float32, offset=1).reshape(a.shape),  # unaligned
], ids=["fortran", "reversed-columns", "strided-columns", "reversed-channels", "reversed-rows",
        "three-of-four", "unaligned"])
def test_any_strides_give_the_contiguous_result(pano, make):
    # Layouts the library cannot read in place are copied first.
    view = make(pano)
    assert np.array_equal(view, pano) and not view.flags.c_contiguous or not view.flags.aligned
    assert same_bits(omniremap.convert(view, "p", "h", size=8), omniremap.convert(pano, "p", "h", size=8))


def test_uint8_reads_as_an_8bit_file_does():
    rng = np.random.default_rng(3)
    bytes_ = rng.integers(0, 256, (32, 64, 3), dtype=np.uint8)
    bytes_[0, :3] = [[0, 0, 0], [255, 255, 255], [1, 128, 254]]
    # The float nearest 1/255 times the byte; as floats, the same result.
    floats = bytes_.astype(np.float32) * np.float32(1 / 255)
    assert floats[0, 1, 0] == 1.0
    assert same_bits(omniremap.convert(bytes_, "p", "c", size=8, dtype=np.float32),
                     omniremap.convert(floats, "p", "c", size=8, linear=False))


def test_four_channels_keep_alpha_unless_told(pano):
    rgba = np.concatenate([pano, pano[..., :1] * 0.5], axis=2)
    with_alpha = omniremap.convert(rgba, "p", "cv", size=8)
    without = omniremap.convert(rgba, "p", "cv", size=8, keep_alpha=False)
    assert with_alpha.shape == (32, 24, 4) and without.shape == (32, 24, 3)
    assert same_bits(with_alpha[..., :3], without)
    assert same_bits(without, omniremap.convert(pano, "p", "cv", size=8))


def test_threads_option_and_concurrent_calls_on_one_array(pano):
    # Several Python threads convert the same array of the module at once,
    # each reading it in place: all get the result.
    p = omniremap.convert(pano, "p", "p", width=256, height=128)
    expected = omniremap.convert(p.copy(), "p", "c", size=32, threads=1)
    results = [None] * 6

    def work(i):
        results[i] = omniremap.convert(p, "p", "c", size=32, threads=2)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(same_bits(r, expected) for r in results)


def test_the_conversion_lets_other_python_threads_run():
    # While a long conversion runs on one thread, the interpreter keeps
    # running another: the GIL is released for the work.
    big = np.random.default_rng(1).random((1024, 2048, 3), dtype=np.float32)
    done = threading.Event()
    worker = threading.Thread(target=lambda: (omniremap.convert(big, "p", "rd", size=512, threads=1),
                                              done.set()))
    worker.start()
    turns = 0
    while not done.is_set():
        turns += 1
    worker.join()
    assert turns > 10000


def test_write_linear_rule(tmp_path):
    values = np.full((4, 8, 3), 0.5, dtype=np.float32)
    bytes_ = np.full((4, 8, 3), 128, dtype=np.uint8)

    def pixel(name):
        return (tmp_path / name).read_bytes()[-1]

    omniremap.write(tmp_path / "linear", values, "p", "ppm")           # float32: linear
    omniremap.write(tmp_path / "plain", values, "p", "ppm", linear=False)
    omniremap.write(tmp_path / "bytes", bytes_, "p", "ppm")             # uint8: not linear
    omniremap.write(tmp_path / "bytes_linear", bytes_, "p", "ppm", linear=True)
    assert pixel("linear.ppm") == int(255 * 0.5 ** (1 / 2.2))  # 186
    assert pixel("plain.ppm") == 127
    assert pixel("bytes.ppm") == 128
    assert pixel("bytes_linear.ppm") == int(255 * (128 / 255) ** (1 / 2.2))
    # An 8-bit file read and written back is the same file.
    rng = np.random.default_rng(8)
    picture = rng.integers(0, 256, (16, 12, 3), dtype=np.uint8)
    omniremap.write(tmp_path / "first", picture, "p", "ppm")
    again = omniremap.read(tmp_path / "first.ppm", "p", "ppm")
    assert omniremap.write(tmp_path / "second.ppm", again, "p", "ppm") == [str(tmp_path / "second.ppm")]
    assert (tmp_path / "first.ppm").read_bytes() == (tmp_path / "second.ppm").read_bytes()


def test_six_faces_in_file_order(tmp_path):
    faces = [np.full((4, 4, 3), f / 8, dtype=np.float32) for f in range(6)]
    names = omniremap.write(tmp_path / "cube", faces, "c", "pfm")
    assert names == [str(tmp_path / f"cube.{s}.pfm") for s in ("xp", "zn", "xn", "zp", "yp", "yn")]
    back = omniremap.read(tmp_path / "cube", "c", "pfm")
    assert len(back) == 6 and all(same_bits(a, b) for a, b in zip(back, faces))
    # A 6 x N x N x C array is a sequence of six faces too.
    assert same_bits(omniremap.convert(np.stack(faces), "c", "p", width=16, height=8),
                     omniremap.convert(faces, "c", "p", width=16, height=8))


@pytest.mark.parametrize("fmt, bits, linear", [
    ("pfm", None, True), ("exr", 16, True), ("hdr", None, True), ("tif", 32, True),
    ("tif", 16, False), ("png", 16, False), ("ppm", None, False), ("jpg", None, False),
])
def test_read_tells_whether_the_values_are_linear(tmp_path, fmt, bits, linear):
    values = np.full((4, 8, 3), 0.25, dtype=np.float32)
    omniremap.write(tmp_path / "pano", values, "p", fmt, linear=False, bits=bits)
    arrays = omniremap.read(tmp_path / "pano", "p", fmt)
    # One type whatever the file: the array, carrying whether it is linear
    # on to its views and to what is converted from it.
    assert type(arrays) is np.ndarray and arrays.dtype == np.float32
    assert omniremap.is_linear(arrays) is linear
    assert omniremap.is_linear(arrays[1:, ::2]) is linear
    assert omniremap.is_linear(omniremap.convert(arrays, "p", "cv", size=4)) is linear
    assert omniremap.is_linear(omniremap.convert(arrays, "p", "cv", size=4, dtype=np.float64)) is linear
    # A copy is an array made elsewhere: float, so linear; integers never.
    assert omniremap.is_linear(arrays.copy()) is True
    assert omniremap.is_linear(arrays.ravel()[:5]) is linear
    assert omniremap.is_linear(np.zeros(3, np.uint16)) is False
    with pytest.raises(TypeError, match="takes a numpy array, not list"):
        omniremap.is_linear([0.5])
    with pytest.raises(TypeError, match="no longer takes return_linear=.*is_linear"):
        omniremap.read(tmp_path / "pano", "p", fmt, return_linear=True)


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
def test_lighting_from_integer_arrays_lent_as_samples(dtype, tmp_path):
    # The same files from the array read in place as from a copied layout.
    src = np.random.default_rng(17).integers(0, np.iinfo(dtype).max + 1, (32, 64, 3), dtype=dtype)
    lent = omniremap.lighting(tmp_path / "lent", src, "p", "cg", size=8, irradiance=4, sh=2, format="pfm")
    copied = omniremap.lighting(tmp_path / "copied", np.asfortranarray(src), "p", "cg", size=8, irradiance=4, sh=2,
                                format="pfm")
    assert len(lent) == len(copied) > 0
    for a, b in zip(lent, copied):
        assert open(a, "rb").read() == open(b, "rb").read(), a
