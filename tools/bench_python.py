#!/usr/bin/python3
"""Times the Python module on the benchmark's job, a 4096 x 2048 float32
longitude-latitude array to six 1024 cube faces, against the library's
convert() timed from C++ on the same values, and against the same bilinear
four-sample conversion written in numpy here. The Python twin of
tools/bench.sh.

Usage: tools/bench_python.py [--build DIR] [--reps N] [--rounds N]
  --build DIR    the build tree with python/omniremap*.so, python/bench_convert
                 and make_example (default build/; the README's build makes them)
  --reps N       conversions timed per row and round (default 5)
  --rounds N     rounds of all rows in turn (default 3); the fastest run of
                 all rounds counts
  --threads N    threads per conversion (default 0: one per processor)

Rows: the module on an array it made (read(), lent to the library without a
copy), on a plain numpy array (copied once into the library's picture), the
C++ convert() alone, the whole command line with its file reading and
writing, and the numpy twin (one run: it is slow). This is a measurement,
not a test: the figures depend on the machine and what else it is doing.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]


def numpy_cube_from_latlong(pano, n):
    """p to c in numpy, the library's way: for every output pixel four
    sub-samples (at quarter and three-quarter steps), each through the
    cube face's forward projection to (theta, phi), the azimuth mirrored
    between the longitude-latitude group and the cube, looked up bilinearly
    (edges clamped) in the source; the mean of the four. Faces in file order,
    each as its file holds it."""
    height, width, _ = pano.shape
    h = n * 0.5
    src = pano.astype(np.float64)
    coords = np.arange(n, dtype=np.float64)
    faces = []
    for face in range(6):
        acc = np.zeros((n, n, 3), dtype=np.float64)
        for j in (1, 3):
            for k in (1, 3):
                u = coords[None, :] + 0.25 * k
                v = coords[:, None] + 0.25 * j
                u, v = np.broadcast_arrays(u, v)
                hu, hv = h - u, h - v
                full = np.full_like(u, h)
                x, y, z = [
                    (full, hv, hu),      # +x
                    (-hu, hv, full),     # +z
                    (-full, hv, -hu),    # -x
                    (hu, hv, -full),     # -z
                    (hu, full, hv),      # +y
                    (-hu, -full, hv),    # -y
                ][face]
                rho = np.sqrt(x * x + y * y + z * z)
                theta = np.arccos(y / rho)
                phi = np.arctan2(z, x)
                phi = np.where(phi <= 0.0, phi + 2 * np.pi, phi)
                # Through the (identity) rotation and back, as the engine goes.
                st = np.sin(theta)
                d0, d1, d2 = st * np.cos(phi), np.cos(theta), st * np.sin(phi)
                theta = np.arccos(np.clip(d1, -1.0, 1.0))
                phi = np.arctan2(d2, d0)
                phi = np.where(phi < 0.0, phi + 2 * np.pi, phi)
                phi = np.pi / 2 - phi
                phi = np.where(phi < 0.0, phi + 2 * np.pi, phi)
                sx = (phi / (2 * np.pi)) * width - 0.5
                sy = (theta / np.pi) * height - 0.5
                x0 = np.floor(sx)
                y0 = np.floor(sy)
                fx = (sx - x0)[..., None]
                fy = (sy - y0)[..., None]
                x0 = x0.astype(np.int64)
                y0 = y0.astype(np.int64)
                xa, xb = np.clip(x0, 0, width - 1), np.clip(x0 + 1, 0, width - 1)
                ya, yb = np.clip(y0, 0, height - 1), np.clip(y0 + 1, 0, height - 1)
                top = (1.0 - fx) * src[ya, xa] + fx * src[ya, xb]
                bottom = (1.0 - fx) * src[yb, xa] + fx * src[yb, xb]
                acc += (1.0 - fy) * top + fy * bottom
        faces.append((acc * 0.25).astype(np.float32))
    # The faces as their files hold them: yp a half turn from the frame it
    # was made in.
    faces[4] = np.rot90(faces[4], 2).copy()
    return faces


def best_of(reps, call):
    best = float("inf")
    for _ in range(reps):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", type=int, default=0)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import omniremap

    for tool in (build / "make_example", build / "omniremap", build / "python" / "bench_convert"):
        if not tool.is_file():
            sys.exit(f"{tool} is not built: cmake -S . -B build && cmake --build build -j")

    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "src")
        subprocess.run([build / "make_example", base, "4096", "2048"], check=True, capture_output=True)
        lent = omniremap.read(base, "p", "pfm")
        plain = np.array(lent)  # a numpy array of numpy's own

        print(f"Machine: {os.cpu_count()} processors; numpy {np.__version__}; omniremap {omniremap.__version__}")
        print(f"Job: 4096 x 2048 x 3 float32, p to c with faces of 1024; the fastest of "
              f"{args.rounds} x {args.reps} runs\n")
        # Rounds of every row in turn, so that a busy spell of the machine
        # falls on all of them alike; the fastest of all rounds counts.
        cpp = py_lent = py_plain = cli = float("inf")
        for _ in range(args.rounds):
            cpp = min(cpp, float(subprocess.run(
                [build / "python" / "bench_convert", base, "pfm", "p", "c", "1024", str(args.reps),
                 str(args.threads)],
                check=True, capture_output=True, text=True).stdout))
            py_lent = min(py_lent, best_of(args.reps, lambda: omniremap.convert(lent, "p", "c", size=1024,
                                                                         threads=args.threads)))
            py_plain = min(py_plain, best_of(args.reps, lambda: omniremap.convert(plain, "p", "c", size=1024,
                                                                           threads=args.threads)))
            cli = min(cli, best_of(args.reps, lambda: subprocess.run(
                [build / "omniremap", "/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "1024",
                 "/o", os.path.join(work, "pano")]
                + (["/threads", str(args.threads)] if args.threads else []) + ["/i", base], check=True, capture_output=True)))
        start = time.perf_counter()
        twin = numpy_cube_from_latlong(plain, 1024)
        numpy_time = time.perf_counter() - start
        module = omniremap.convert(plain, "p", "c", size=1024)
        difference = max(float(np.abs(a - b).max()) for a, b in zip(twin, module))

        rows = [
            ("C++ convert()", cpp),
            ("Python convert(), array from read() (lent)", py_lent),
            ("Python convert(), plain numpy array (copied)", py_plain),
            ("command line, with reading and writing PFM", cli),
            ("numpy, the same conversion", numpy_time),
        ]
        for label, seconds in rows:
            print(f"{label:48s} {seconds:8.3f} s  {seconds / cpp:6.2f} x C++")
        print()
        print(f"Python (lent) over C++ convert():     {py_lent / cpp:.2f}")
        print(f"Python (copied) over C++ convert():   {py_plain / cpp:.2f}")
        print(f"numpy over Python (copied):           {numpy_time / py_plain:.1f}")
        print(f"numpy result against the module's: largest difference {difference:.3g}")


if __name__ == "__main__":
    main()
