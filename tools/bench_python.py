#!/usr/bin/python3
"""Times the Python module on the benchmark's job, a 4096 x 2048 float32
longitude-latitude array to six 1024 cube faces, against the command line on
the same job, and against the same bilinear four-sample conversion written
in numpy here. The Python twin of tools/bench.sh.

Usage: tools/bench_python.py [--build DIR] [--rounds N] [--reps N]
                             [--threads N] [--numpy-rounds N]
  --build DIR        the build tree with python/omniremap*.so,
                     python/bench_convert, omniremap and make_example
                     (default build/; the README's build makes them)
  --rounds N         rounds of all rows in turn (default 7)
  --reps N           runs of each row in a round (default 3)
  --threads N        threads per conversion (default 0: one per processor)
  --numpy-rounds N   rounds that also run the numpy twin once (default 3;
                     each run takes some ten seconds)

Rows:
  command line, conversion step   omniremap::convert() timed from C++
      (build/python/bench_convert) on the panorama read from the same PFM,
      the one call the command line makes between reading its source and
      writing its faces: the command line's conversion time without its
      file reading and writing. One process a round, as the command line
      makes one conversion a process; its first run is also shown apart.
  command line, whole run         the program itself, reading the PFM and
      writing six PFM faces, its output removed before every run.
  Python, numpy array             omniremap.convert() on a C-contiguous
      float32 array of numpy's own: read in place, no copy.
  Python, array from read()       the same on the array read() returned.
  Python, 3 of 4 channels         a float32 view of the first three channels
      of a four-channel array: strides the library cannot read in place, so
      it is copied once.
  Python, uint8 array             the same picture as bytes: converted to
      floats once on the way in (not the same values, so not the same job;
      shown for what the conversion to floats costs).
  numpy twin                      the conversion written in numpy below.

The rows take turns, round after round, so that a busy spell of the machine
falls on all of them alike; each row's figure is the median of all its runs.
No row but the command line's whole run reads or writes files in its timing.
This is a measurement, not a test: the figures depend on the machine and on
what else it is doing.
"""
import argparse
import os
import statistics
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


def timed(reps, call):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--threads", type=int, default=0)
    parser.add_argument("--numpy-rounds", type=int, default=3)
    args = parser.parse_args()
    if args.rounds < 1 or args.reps < 1 or not 1 <= args.numpy_rounds <= args.rounds:
        parser.error("--rounds and --reps must be at least 1, --numpy-rounds from 1 to --rounds")
    build = Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import omniremap

    for tool in (build / "make_example", build / "omniremap", build / "python" / "bench_convert"):
        if not tool.is_file():
            sys.exit(f"{tool} is not built: cmake -S . -B build && cmake --build build -j")

    with tempfile.TemporaryDirectory() as work:
        base = os.path.join(work, "src")
        out = os.path.join(work, "pano")
        subprocess.run([build / "make_example", base, "4096", "2048"], check=True, capture_output=True)
        lent = omniremap.read(base, "p", "pfm")
        plain = np.array(lent)  # a numpy array of numpy's own memory
        assert plain.flags.c_contiguous and plain.flags.owndata
        wide = np.empty((2048, 4096, 4), dtype=np.float32)
        wide[..., :3] = plain
        wide[..., 3] = 1.0
        strided = wide[..., :3]
        as_bytes = (np.clip(plain, 0.0, 1.0) * 255.0).astype(np.uint8)
        threads = {"threads": args.threads} if args.threads else {}
        command = [build / "omniremap", "/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", "1024",
                   "/o", out] + (["/threads", str(args.threads)] if args.threads else []) + ["/i", base]
        outputs = [Path(name) for name in omniremap.file_names(out, "c", "pfm")]

        def command_line():
            for name in outputs:
                name.unlink(missing_ok=True)
            subprocess.run(command, check=True, capture_output=True)

        def step():
            text = subprocess.run(
                [build / "python" / "bench_convert", base, "pfm", "p", "c", "1024", str(args.reps),
                 str(args.threads)], check=True, capture_output=True, text=True).stdout
            return [float(line) for line in text.split()]

        print(f"Machine: {os.cpu_count()} processors; numpy {np.__version__}; omniremap {omniremap.__version__}")
        print(f"Job: 4096 x 2048 x 3 float32, p to c with faces of 1024; medians of {args.rounds} rounds "
              f"x {args.reps} runs a row\n")
        rows = {
            "step": ("command line, conversion step (C++ convert())", None),
            "cli": ("command line, whole run (PFM in, six PFM out)", lambda: command_line()),
            "plain": ("Python, numpy array (read in place)",
                      lambda: omniremap.convert(plain, "p", "c", size=1024, **threads)),
            "lent": ("Python, array from read() (read in place)",
                     lambda: omniremap.convert(lent, "p", "c", size=1024, **threads)),
            "strided": ("Python, 3 of 4 channels (copied once)",
                        lambda: omniremap.convert(strided, "p", "c", size=1024, **threads)),
            "bytes": ("Python, uint8 array (converted once)",
                      lambda: omniremap.convert(as_bytes, "p", "c", size=1024, **threads)),
        }
        times = {key: [] for key in rows}
        first = []
        twin_times = []
        twin = None
        for round_ in range(args.rounds):
            for key, (_, call) in rows.items():
                if key == "step":
                    runs = step()
                    first.append(runs[0])
                    times[key] += runs
                else:
                    times[key] += timed(args.reps, call)
            if round_ < args.numpy_rounds:
                start = time.perf_counter()
                twin = numpy_cube_from_latlong(plain, 1024)
                twin_times.append(time.perf_counter() - start)
        module = omniremap.convert(plain, "p", "c", size=1024)
        difference = max(float(np.abs(a - b).max()) for a, b in zip(twin, module))

        median = {key: statistics.median(values) for key, values in times.items()}
        step_time = median["step"]
        print(f"{'row':50s} {'median':>8s} {'range':>17s}  over the conversion step")
        for key, (label, _) in rows.items():
            values = times[key]
            print(f"{label:50s} {median[key]:8.3f} s  {min(values):6.3f} to {max(values):6.3f}  "
                  f"{median[key] / step_time:6.2f}")
            if key == "step":
                print(f"{'  its first run in a process':50s} {statistics.median(first):8.3f} s  "
                      f"{min(first):6.3f} to {max(first):6.3f}  {statistics.median(first) / step_time:6.2f}")
        twin_time = statistics.median(twin_times)
        print(f"{'numpy twin':50s} {twin_time:8.3f} s  {min(twin_times):6.3f} to {max(twin_times):6.3f}  "
              f"{twin_time / step_time:6.2f}")
        print()
        print(f"Python (numpy array) over the command line's conversion step: {median['plain'] / step_time:.2f}"
              f"  (aim: at most 1.1)")
        print(f"Python (numpy array) over the command line's whole run:       {median['plain'] / median['cli']:.2f}")
        print(f"numpy twin over Python (numpy array):                         {twin_time / median['plain']:.1f}"
              f"  (aim: at least 10)")
        print(f"numpy result against the module's: largest difference {difference:.3g}")


if __name__ == "__main__":
    main()
