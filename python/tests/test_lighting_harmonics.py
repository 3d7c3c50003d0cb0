"""The spherical harmonics of /sh against healpy's map2alm of the same
environment: a band-limited sky, given to the program as a cube (cg) and to
healpy as a HEALPix map, must give the same coefficients, once healpy's
complex a_lm are turned into the real harmonics the program writes."""
import json
import math

import healpy
import numpy as np

from images import write_pfm

BANDS = 8
FACE = 256
NSIDE = 128

# The face table of the cg kind: each face's axis and the directions its
# columns and rows run along (docs/maps.md).
FACES = {
    "px": ((1, 0, 0), (0, 0, -1), (0, -1, 0)),
    "nx": ((-1, 0, 0), (0, 0, 1), (0, -1, 0)),
    "py": ((0, 1, 0), (1, 0, 0), (0, 0, 1)),
    "ny": ((0, -1, 0), (1, 0, 0), (0, 0, -1)),
    "pz": ((0, 0, 1), (1, 0, 0), (0, -1, 0)),
    "nz": ((0, 0, -1), (-1, 0, 0), (0, -1, 0)),
}


def known_alm(lmax):
    """healpy's complex a_lm (m >= 0) of a real sky with a bright mean and
    weaker, decaying higher bands."""
    rng = np.random.default_rng(24)
    alm = np.zeros(healpy.Alm.getsize(lmax), dtype=complex)
    for l in range(lmax + 1):
        for m in range(l + 1):
            scale = 0.4 * 0.6 ** l
            value = rng.normal() * scale + (1j * rng.normal() * scale if m > 0 else 0)
            alm[healpy.Alm.getidx(lmax, l, m)] = value
    alm[healpy.Alm.getidx(lmax, 0, 0)] = 8.0
    return alm


def real_from_complex(alm, lmax):
    """The coefficients of the real orthonormal harmonics without the
    Condon-Shortley phase, index l (l + 1) + m: c_l0 = a_l0, and for m > 0
    c_lm = sqrt(2) (-1)^m Re a_lm, c_l,-m = -sqrt(2) (-1)^m Im a_lm."""
    out = np.zeros((lmax + 1) ** 2)
    for l in range(lmax + 1):
        out[l * (l + 1)] = alm[healpy.Alm.getidx(lmax, l, 0)].real
        for m in range(1, l + 1):
            a = alm[healpy.Alm.getidx(lmax, l, m)]
            sign = -1.0 if m % 2 else 1.0
            out[l * (l + 1) + m] = math.sqrt(2) * sign * a.real
            out[l * (l + 1) - m] = -math.sqrt(2) * sign * a.imag
    return out


def sky(alm, vectors):
    """The sky at unit vectors (N x 3), from its a_lm, summed directly."""
    theta = np.arccos(np.clip(vectors[:, 2], -1, 1))
    phi = np.arctan2(vectors[:, 1], vectors[:, 0])
    x = np.cos(theta)
    total = np.zeros(len(vectors))
    for m in range(BANDS + 1):
        # P_m^m with the Condon-Shortley phase, then up in l.
        pmm = (-1) ** m * math.prod(range(1, 2 * m, 2)) * np.sin(theta) ** m
        p_prev, p = None, pmm
        for l in range(m, BANDS + 1):
            if l == m + 1:
                p_prev, p = p, x * (2 * m + 1) * pmm
            elif l > m + 1:
                p_prev, p = p, ((2 * l - 1) * x * p - (l + m - 1) * p_prev) / (l - m)
            norm = math.sqrt((2 * l + 1) / (4 * math.pi) * math.factorial(l - m) / math.factorial(l + m))
            y = norm * p * np.exp(1j * m * phi)
            a = alm[healpy.Alm.getidx(BANDS, l, m)]
            total += (a * y).real * (1 if m == 0 else 2)
    return total


def test_harmonics_match_healpy_map2alm(tmp_path, run_program):
    alm = known_alm(BANDS)
    # The same sky on both grids, evaluated at each pixel's centre.
    hp_map = sky(alm, np.array(healpy.pix2vec(NSIDE, np.arange(healpy.nside2npix(NSIDE)))).T)
    reference = real_from_complex(healpy.map2alm(hp_map, lmax=BANDS, iter=8), BANDS)

    centres = (np.arange(FACE) + 0.5) * 2.0 / FACE - 1.0
    s, t = np.meshgrid(centres, centres)
    for name, (axis, along_s, along_t) in FACES.items():
        d = np.array(axis)[None, None, :] + s[..., None] * np.array(along_s) + t[..., None] * np.array(along_t)
        d /= np.linalg.norm(d, axis=2, keepdims=True)
        values = sky(alm, d.reshape(-1, 3)).reshape(FACE, FACE)
        rgb = np.stack([values, 0.5 * values, 2.0 * values], axis=2)
        write_pfm(tmp_path / f"sky_{name}.pfm", rgb)

    run_program(["/it", "pfm", "/if", "cg", "/ot", "pfm", "/of", "cg", "/s", FACE, "/filter", "nearest",
                 "/samples", "1", "/sh", BANDS, "/o", "out", "/i", "sky"], tmp_path)
    written = json.loads((tmp_path / "out_sh.json").read_text())
    assert written["bands"] == BANDS
    radiance = np.array(written["radiance"])
    assert radiance.shape == ((BANDS + 1) ** 2, 3)
    for channel, scale in enumerate((1.0, 0.5, 2.0)):
        np.testing.assert_allclose(radiance[:, channel], scale * reference, rtol=0, atol=1e-5 * scale)
    # The irradiance over pi: band l scaled by A_l / pi.
    bands = np.repeat(np.arange(BANDS + 1), 2 * np.arange(BANDS + 1) + 1)
    a_over_pi = np.array([1.0, 2.0 / 3.0, 0.25, 0.0, -1.0 / 24, 0.0, 1.0 / 64, 0.0, -1.0 / 128])[bands]
    np.testing.assert_allclose(np.array(written["irradiance_over_pi"])[:, 0], a_over_pi * reference, atol=1e-5)
