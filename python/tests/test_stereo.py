"""Stereo pairs: stereo= for the target and in_stereo= for a source give
each eye converted on its own (the halves converted alone, laid out as
asked), the command line's pictures, and ValueError for what holds no pair."""
import numpy as np
import pytest

import omniremap


def smooth(h, w, tint):
    y, x = np.mgrid[0:h, 0:w]
    theta = (y + 0.5) / h * np.pi
    phi = (x + 0.5) / w * 2 * np.pi
    d = np.stack([np.sin(theta) * np.cos(phi), np.cos(theta), np.sin(theta) * np.sin(phi)], -1)
    return (0.55 + 0.4 * d * np.asarray(tint)).astype(np.float32)


def join(a, b, layout):
    return np.concatenate([a, b], axis=0 if layout == "tb" else 1)


def halves(pair, layout):
    if layout == "tb":
        n = pair.shape[0] // 2
        return pair[:n], pair[n:]
    n = pair.shape[1] // 2
    return pair[:, :n], pair[:, n:]


EYES = [smooth(32, 64, (1.0, 0.6, 0.3)), smooth(32, 64, (0.3, 0.7, -1.0))]


@pytest.mark.parametrize("src_kind, in_stereo, dst_kind, stereo, size, keywords", [
    ("p", "tb", "p", "sbs", {"width": 64, "height": 24}, {"rotate": (10, 30, 0)}),
    ("p", "sbs", "persp", "tb", {"width": 40, "height": 60}, {"fov": 100, "look": (20, -10, 0)}),
    ("ct", "sbs", "eac", "tb", {"size": 6}, {}),
    ("eac", "tb", "cs", "sbs", {"size": 5}, {}),
    ("p", None, "p", "tb", {"width": 32, "height": 32}, {"yaw": 40}),
])
def test_each_eye_converts_as_that_eye_alone(src_kind, in_stereo, dst_kind, stereo, size, keywords):
    eyes = EYES if src_kind == "p" else [omniremap.convert(e, "p", src_kind, size=8) for e in EYES]
    src = join(eyes[0], eyes[1], in_stereo) if in_stereo else eyes[0]
    both = omniremap.convert(src, src_kind, dst_kind, **size, stereo=stereo,
                             **({"in_stereo": in_stereo} if in_stereo else {}), **keywords)
    eye_size = dict(size)
    if "size" not in size:
        eye_size["height" if stereo == "tb" else "width"] //= 2
    alone = [omniremap.convert(eyes[e if in_stereo else 0], src_kind, dst_kind, **eye_size, **keywords)
             for e in (0, 1)]
    np.testing.assert_array_equal(both, join(alone[0], alone[1], stereo))
    if in_stereo:
        assert not np.array_equal(alone[0], alone[1]), "the eyes differ, so a swap would show"
    assert [a.shape for a in halves(both, stereo)] == [alone[0].shape] * 2


def test_a_pair_as_the_command_line_makes_it(tmp_path, run_program):
    src = join(EYES[0], EYES[1], "sbs")
    omniremap.write(tmp_path / "src", src, "p", "pfm")
    ours = omniremap.convert(src, "p", "ct", size=6, in_stereo="sbs", stereo="tb", rotate=(0, 20, 0))
    run_program(["/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "ct", "/s", "6", "/stereo", "tb",
                 "/o", "out", "/i", "src", "/stereo", "sbs", "/y", "20"], tmp_path)
    theirs = omniremap.read(tmp_path / "out_column", "p", "pfm")
    np.testing.assert_array_equal(ours, theirs)


@pytest.mark.parametrize("src, keywords, message", [
    (EYES[0], {"width": 32, "height": 33, "stereo": "tb"},
     "The target: a top-bottom stereo picture needs an even height, not 33"),
    (EYES[0], {"width": 31, "height": 32, "stereo": "sbs"},
     "The target: a side-by-side stereo picture needs an even width, not 31"),
    (EYES[0][:, :63], {"width": 32, "height": 32, "stereo": "tb", "in_stereo": "sbs"},
     "Source 0: a side-by-side stereo picture needs an even width, not 63"),
    (EYES[0][:31], {"width": 32, "height": 32, "stereo": "tb", "in_stereo": "tb"},
     "Source 0: a top-bottom stereo picture needs an even height, not 31"),
    (EYES[0], {"width": 32, "height": 32, "in_stereo": "tb"},
     "Source 0 is a stereo pair: the target needs a stereo layout too"),
])
def test_what_holds_no_pair_is_a_value_error(src, keywords, message):
    with pytest.raises(ValueError, match=message):
        omniremap.convert(src, "p", "p", **keywords)


def test_bad_stereo_keywords_and_kinds():
    with pytest.raises(ValueError, match="stereo must be 'sbs' or 'tb'"):
        omniremap.convert(EYES[0], "p", "p", width=32, height=32, stereo="lr")
    with pytest.raises(ValueError, match="in_stereo must be 'sbs' or 'tb'"):
        omniremap.convert(EYES[0], "p", "p", width=32, height=32, stereo="tb", in_stereo=1)
    with pytest.raises(ValueError, match="of kind fish; a stereo pair is of kind p, persp"):
        omniremap.convert(EYES[0], "p", "fish", width=32, height=32, stereo="tb")
    with pytest.raises(ValueError, match="A plan converts no stereo pair"):
        omniremap.Plan(EYES[0], "p", "p", width=32, height=32, stereo="tb")
