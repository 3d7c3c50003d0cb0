"""omniremap.Plan against omniremap.convert: every frame through a plan is
the arrays convert() gives that frame, for each dtype, filter and turn."""
import threading

import numpy as np
import pytest

import omniremap


def frames(dtype, count, shape=(32, 64, 3), seed=7):
    rng = np.random.default_rng(seed)
    for _ in range(count):
        if dtype == np.float32:
            yield rng.random(shape, dtype=np.float32) * 1.5
        else:
            yield rng.integers(0, np.iinfo(dtype).max + 1, size=shape, dtype=dtype)


CASES = [
    ("c", dict(size=12), {}),
    ("eac", dict(size=10), dict(rotate=(10, -25, 40))),
    ("p", dict(width=40, height=20), dict(yaw=30, pitch=-10, roll=5)),
    ("cv", dict(size=8), dict(filter="lanczos")),
    ("c", dict(size=8), dict(filter="nearest", weight=0.5)),
]


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
@pytest.mark.parametrize("dst,size,keywords", CASES)
def test_each_frame_is_convert_of_that_frame(dtype, dst, size, keywords):
    video = list(frames(dtype, 3))
    plan = omniremap.Plan(video[0], "p", dst, **size, **keywords)
    for i, frame in enumerate(video):
        got = plan(frame, threads=1 + i)
        want = omniremap.convert(frame, "p", dst, **size, **keywords)
        got_list = got if isinstance(got, list) else [got]
        want_list = want if isinstance(want, list) else [want]
        assert len(got_list) == len(want_list)
        for g, w in zip(got_list, want_list):
            assert g.dtype == w.dtype and g.shape == w.shape
            assert g.tobytes() == w.tobytes(), f"frame {i}"


@pytest.mark.parametrize("keywords", [{}, dict(filter="lanczos"), dict(filter="bilinear", aa=True)])
def test_frames_holding_nans_of_several_payloads_give_convert_s_bytes(keywords):
    # Which of two NaNs a sum keeps depends on the operands' order in the
    # registers; every NaN written is the one positive quiet NaN, so the
    # plan's gathers and the engine agree to the bit.
    frame = next(frames(np.float32, 1, shape=(64, 128, 3)))
    bits = frame.view(np.uint32)
    rng = np.random.default_rng(5)
    holes = rng.random(frame.shape) < 0.05
    payloads = np.array([0x7FC00001, 0xFFC00002, 0x7FC12345, 0xFFF00001], dtype=np.uint32)
    bits[holes] = rng.choice(payloads, size=int(holes.sum()))
    plan = omniremap.Plan(frame, "p", "c", size=24, **keywords)
    got = plan(frame)
    want = omniremap.convert(frame, "p", "c", size=24, **keywords)
    for g, w in zip(got, want):
        assert g.tobytes() == w.tobytes()
        nans = np.isnan(g)
        assert nans.any()
        assert set(np.unique(g.view(np.uint32)[nans]).tolist()) == {0x7FC00000}


def test_threads_share_one_plan():
    video = list(frames(np.float32, 6))
    plan = omniremap.Plan(video[0], "p", "c", size=16)
    results = [None] * len(video)

    def run(i):
        results[i] = plan(video[i])

    workers = [threading.Thread(target=run, args=(i,)) for i in range(len(video))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for frame, got in zip(video, results):
        want = omniremap.convert(frame, "p", "c", size=16)
        assert all(g.tobytes() == w.tobytes() for g, w in zip(got, want))


def test_memory_and_refusals():
    frame = next(frames(np.uint8, 1))
    plan = omniremap.Plan(frame, "p", "c", size=16)
    assert plan.precomputed and plan.bytes == 6 * 16 * 16 * 84
    with pytest.raises(ValueError, match="limit"):
        omniremap.Plan(frame, "p", "c", size=16, max_bytes=plan.bytes - 1)
    with pytest.raises(ValueError, match="plan is for p 64 x 32"):
        plan(np.zeros((30, 64, 3), np.uint8))
    with pytest.raises(TypeError):
        omniremap.Plan(frame, "p", "c", size=16, colour=1)


OUT_CASES = [
    ("eac", dict(size=10), {}),
    ("p", dict(width=40, height=20), dict(yaw=30)),
    ("cs", dict(size=8), dict(filter="bicubic")),  # no recorded lookups: through convert
    ("c", dict(size=8), {}),  # six arrays: the results copied in
]


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
@pytest.mark.parametrize("dst,size,keywords", OUT_CASES)
@pytest.mark.parametrize("channels", [3, 4])
def test_out_arrays_get_the_calls_values(dtype, dst, size, keywords, channels):
    video = list(frames(dtype, 3, shape=(32, 64, channels)))
    plan = omniremap.Plan(video[0], "p", dst, **size, **keywords)
    first = plan(video[0])
    out = [np.empty_like(a) for a in first] if isinstance(first, list) else np.empty_like(first)
    for i, frame in enumerate(video):
        got = plan(frame, out=out, threads=1 + i)
        assert got is out
        want = omniremap.convert(frame, "p", dst, **size, **keywords)
        got_list = out if isinstance(out, list) else [out]
        want_list = want if isinstance(want, list) else [want]
        for g, w in zip(got_list, want_list):
            assert g.dtype == w.dtype and g.shape == w.shape
            assert g.tobytes() == w.tobytes(), f"frame {i}"


def test_out_float_results_of_8_bit_frames_and_bad_out_arrays():
    video = list(frames(np.uint8, 2))
    plan = omniremap.Plan(video[0], "p", "eac", size=10, dtype=np.float32)
    out = np.empty((20, 30, 3), np.float32)
    plan(video[1], out=out)
    assert out.tobytes() == omniremap.convert(video[1], "p", "eac", size=10, dtype=np.float32).tobytes()
    with pytest.raises(ValueError, match="shape"):
        plan(video[1], out=np.empty((20, 31, 3), np.float32))
    with pytest.raises(ValueError, match="dtype"):
        plan(video[1], out=np.empty((20, 30, 3), np.uint8))
    with pytest.raises(TypeError, match="numpy array"):
        plan(video[1], out=[1, 2, 3])
