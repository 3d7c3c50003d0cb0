"""Arrays in and out: who owns the buffers, what is lent and given back, and
what happens with views, strides and threads."""
import threading

import numpy as np
import pytest

import omniremap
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


def test_an_array_of_the_module_is_lent_and_given_back(pano):
    cross = omniremap.convert(pano, "p", "cv", size=16)
    address, saved = cross.ctypes.data, cross.copy()
    from_loan = omniremap.convert(cross, "cv", "p", width=64, height=32)
    from_copy = omniremap.convert(saved, "cv", "p", width=64, height=32)
    assert same_bits(from_loan, from_copy)
    # The array has its own buffer back, unchanged, at the same address,
    # and can be lent again.
    assert cross.ctypes.data == address and same_bits(cross, saved)
    assert same_bits(omniremap.convert(cross, "cv", "p", width=64, height=32), from_copy)


def test_one_array_in_two_sources_and_its_views(pano):
    p = omniremap.convert(pano, "p", "p", width=128, height=64)
    plain = p.copy()
    expected = omniremap.convert(
        [(plain, {"weight": 0.5}), (plain.copy(), {"rotate": (0, 90, 0), "weight": 0.5})],
        "p", "c", size=16)
    # The same object twice, and the object with a view of itself: lent
    # once, read from the loan by the other source.
    for second in (p, p[:], p.view()):
        got = omniremap.convert([(p, {"weight": 0.5}), (second, {"rotate": (0, 90, 0), "weight": 0.5})],
                                "p", "c", size=16)
        assert same_bits(got, expected)
        assert same_bits(p, plain)


@pytest.mark.parametrize("make", [
    lambda a: np.asfortranarray(a),
    lambda a: np.ascontiguousarray(a[:, ::-1])[:, ::-1],
    lambda a: np.repeat(a, 2, axis=1)[:, ::2],                 # every other pixel
    lambda a: np.ascontiguousarray(a[..., ::-1])[..., ::-1],   # channels backwards
], ids=["fortran", "reversed-columns", "strided-columns", "reversed-channels"])
def test_any_strides_give_the_contiguous_result(pano, make):
    view = make(pano)
    assert np.array_equal(view, pano) and not view.flags.c_contiguous
    assert same_bits(omniremap.convert(view, "p", "h", size=8), omniremap.convert(pano, "p", "h", size=8))


def test_uint8_reads_as_an_8bit_file_does():
    rng = np.random.default_rng(3)
    bytes_ = rng.integers(0, 256, (32, 64, 3), dtype=np.uint8)
    bytes_[0, :3] = [[0, 0, 0], [255, 255, 255], [1, 128, 254]]
    # The float nearest 1/255 times the byte; as floats, the same result.
    floats = bytes_.astype(np.float32) * np.float32(1 / 255)
    assert floats[0, 1, 0] == 1.0
    assert same_bits(omniremap.convert(bytes_, "p", "c", size=8), omniremap.convert(floats, "p", "c", size=8))


def test_four_channels_keep_alpha_unless_told(pano):
    rgba = np.concatenate([pano, pano[..., :1] * 0.5], axis=2)
    with_alpha = omniremap.convert(rgba, "p", "cv", size=8)
    without = omniremap.convert(rgba, "p", "cv", size=8, keep_alpha=False)
    assert with_alpha.shape == (32, 24, 4) and without.shape == (32, 24, 3)
    assert same_bits(with_alpha[..., :3], without)
    assert same_bits(without, omniremap.convert(pano, "p", "cv", size=8))


def test_threads_option_and_concurrent_calls_on_one_array(pano):
    # Several Python threads convert the same array of the module at once:
    # one borrows its buffer, the others copy from it, all get the result.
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
    assert omniremap.write(tmp_path / "second.ppm", again, "p", "ppm", linear=False) == [str(tmp_path / "second.ppm")]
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
