"""omniremap.lighting(): the command line's lighting options from Python,
writing the same files, byte for byte, as the program does for the same
environment; its own keywords refused as the program refuses them."""
import numpy as np
import pytest

import omniremap
from images import write_pfm


def environment(height=32, width=64):
    """A smooth sky with a bright patch, different in every direction."""
    v, u = np.mgrid[0:height, 0:width].astype(np.float64)
    lon = (u + 0.5) / width * 2 * np.pi
    lat = (0.5 - (v + 0.5) / height) * np.pi
    r = 1.0 + 0.5 * np.cos(lat) * np.sin(lon) + 4.0 * np.exp(-((lon - 2.0) ** 2 + (lat - 0.4) ** 2) * 20)
    g = 0.8 + 0.3 * np.sin(lat)
    b = 0.5 + 0.2 * np.cos(2 * lon) * np.cos(lat)
    return np.stack([r, g, b], axis=2).astype(np.float32)


CASES = [
    # (the program's options after the size, lighting()'s keywords, the files)
    (["/mips", "/prefilter", "ggx", "/irradiance", "4", "/sh", "2", "/brdf", "8"],
     dict(mips=True, prefilter="ggx", irradiance=4, sh=2, brdf=8),
     ["env.ktx2", "env_irradiance.ktx2", "env_sh.json", "env_brdf." + ("exr" if "exr" in omniremap.formats else "png")]),
    (["/mips", "/prefilter", "phong", "4", "/vk", "rgb9e5"],
     dict(mips=True, prefilter="phong", phong_exponent=4, texels="rgb9e5"), ["env.ktx2"]),
    (["/prefilter", "lambert", "/vk", "rgba32f"], dict(prefilter="lambert", texels="rgba32f"), ["env.dds"]),
]


@pytest.mark.parametrize("options, keywords, files", CASES)
def test_lighting_writes_the_programs_files(tmp_path, run_program, options, keywords, files):
    env = environment()
    write_pfm(tmp_path / "src.pfm", env)
    (tmp_path / "cli").mkdir()
    (tmp_path / "py").mkdir()
    main = files[0]
    run_program(["/it", "pfm", "/if", "p", "/of", "cg", "/s", 16, *options, "/o", f"cli/{main}", "/i", "src"],
                tmp_path)
    written = omniremap.lighting(tmp_path / "py" / main, env, "p", "cg", size=16, **keywords)
    assert written == [str(tmp_path / "py" / name) for name in files]
    for name in files:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name


def test_lighting_writes_levels_as_image_files(tmp_path):
    env = np.full((32, 64, 3), 0.75, dtype=np.float32)
    written = omniremap.lighting(tmp_path / "env.pfm", env, "p", "p", width=16, height=8, mips=True)
    assert written == [str(tmp_path / f"env_m{l}.pfm") for l in range(5)]
    for l, name in enumerate(written):
        level = omniremap.read(name, "p")
        assert level.shape == (max(1, 8 >> l), 16 >> l, 3)
        np.testing.assert_allclose(level, 0.75, rtol=1e-6)


@pytest.mark.parametrize("keywords, error", [
    (dict(prefilter="ggx"), ValueError),            # ggx needs the chain
    (dict(prefilter="blinn"), ValueError),
    (dict(sh=9), ValueError),
    (dict(mips=1), TypeError),
    (dict(brdf_ms=True), TypeError),                # without brdf=
    (dict(texels="rgb565"), ValueError),
    (dict(zstd=3, format="dds"), ValueError),       # Zstandard is for KTX2
    (dict(glow=True), TypeError),
    (dict(stereo="tb"), TypeError),                 # one environment, not a pair
])
def test_lighting_refuses_what_the_program_refuses(tmp_path, keywords, error):
    with pytest.raises(error):
        omniremap.lighting(tmp_path / "env.ktx2", environment(), "p", "cg", size=16, **keywords)
    assert list(tmp_path.iterdir()) == []
