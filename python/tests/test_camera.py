"""The camera kinds' keywords: the same pictures as the command line's
options, the look as a source's yaw and pitch, and the refusals."""
import numpy as np
import pytest

import omniremap


def smooth(h=64, w=128):
    y, x = np.mgrid[0:h, 0:w]
    theta = (y + 0.5) / h * np.pi
    phi = (x + 0.5) / w * 2 * np.pi
    d = np.stack([np.sin(theta) * np.cos(phi), np.cos(theta), np.sin(theta) * np.sin(phi)], -1)
    return (0.5 + 0.5 * d).astype(np.float32)


@pytest.mark.parametrize("dst, keywords, words", [
    ("persp", {"fov": (70, 50), "look": (30, 10, 0)}, ["/look", "30", "10", "0", "/fov", "70", "50"]),
    ("fish", {"fov": 220, "lens": "equisolid"}, ["/fov", "220", "/lens", "equisolid"]),
    ("dfish", {"fov": (200, 190), "dual": "tb"}, ["/dual", "tb", "/fov", "200", "190"]),
    ("cyl", {"fov": 100}, ["/fov", "100"]),
    ("merc", {"fov": 150}, ["/fov", "150"]),
    ("sg", {"fov": 300}, ["/fov", "300"]),
])
def test_target_keywords_match_program(dst, keywords, words, tmp_path, run_program):
    src = smooth()
    omniremap.write(tmp_path / "src", src, "p", "pfm")
    ours = omniremap.convert(src, "p", dst, width=48, height=40, **keywords)
    run_program(["/it", "pfm", "/if", "p", "/ot", "pfm", "/of", dst, "/w", "48", "/h", "40", *words,
                 "/o", "out", "/i", "src"], tmp_path)
    theirs = omniremap.read(tmp_path / "out", dst, "pfm")
    np.testing.assert_array_equal(ours[..., :3], theirs[..., :3])


def test_source_keywords_and_the_look():
    src = smooth()
    lenses = omniremap.convert(src, "p", "dfish", width=128, height=64, fov=200)
    back = omniremap.convert(lenses, "dfish", "p", width=128, height=64, in_fov=200,
                             lens_disc=((32, 32, 32), (96, 32, 32)))
    assert np.abs(back[..., :3] - src).mean() < 0.01
    assert back[..., 3].min() > 0.5, "the two lenses cover the sphere"
    looked = omniremap.convert(src, "p", "persp", width=32, height=24, fov=60, look=(30, 10, 0))
    turned = omniremap.convert(src, "p", "persp", width=32, height=24, fov=60, yaw=30, pitch=10)
    np.testing.assert_array_equal(looked, turned)


@pytest.mark.parametrize("keywords", [
    {"fov": 180}, {"lens": "fisheye"}, {"dual": "lr"}, {"look": (1, 2)}, {"lens": "equisolid"},
])
def test_bad_camera_keywords_are_refused(keywords):
    with pytest.raises((ValueError, TypeError)):
        omniremap.convert(smooth(), "p", "persp", width=32, height=24, **keywords)
