"""examples/dask_batch.py on a local cluster of two worker processes: every
file converted as the program converts it, a broken file reported by name
without stopping the others, and the exit status."""
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import omniremap
from conftest import BUILD, ROOT
from images import SIX_FACES, write_pfm, write_ppm

SCRIPT = ROOT / "examples" / "dask_batch.py"


def module_env():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(BUILD / "python"), env.get("PYTHONPATH", "")])
    return env


def run_batch(args, cwd=None):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, args), "--workers", "2"],
                          capture_output=True, text=True, env=module_env(), timeout=240, cwd=cwd)


def test_a_folder_of_longitude_latitude_maps(tmp_path, run_program):
    rng = np.random.default_rng(21)
    source = tmp_path / "in"
    source.mkdir()
    write_pfm(source / "room.pfm", rng.random((32, 64, 3), dtype=np.float32) * 2)
    write_pfm(source / "hall.pfm", rng.random((16, 32, 3), dtype=np.float32))
    write_ppm(source / "yard.ppm", rng.integers(0, 256, (24, 48, 3), dtype=np.uint8))
    (source / "broken.pfm").write_bytes(b"PF\n2 2\n-1.0\n\x00\x00")  # the pixels are missing
    (source / "notes.txt").write_text("not a panorama")
    # The program looks for NAME.pfm, so a capital extension is not a
    # panorama it could read: passed over, not reported as a failure.
    write_pfm(source / "SHOUT.PFM", rng.random((16, 32, 3), dtype=np.float32))

    done = run_batch([source, tmp_path / "out", "--to", "cv", "--size", 12])
    assert done.returncode == 1, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    # The library's message for the short file, under the file's name.
    assert sum(" FAILED broken.pfm: " in line and "broken.pfm" in line.split(": ", 1)[1]
               for line in lines) == 1, done.stdout
    for name, out in [("room.pfm", "room_cross.pfm"), ("hall.pfm", "hall_cross.pfm"), ("yard.ppm", "yard_cross.ppm")]:
        assert any(f"] {name} -> {tmp_path / 'out' / out} (" in line for line in lines), done.stdout
    assert lines[-1] == "3 converted, 1 failed"

    (tmp_path / "cli").mkdir()
    for name, fmt in [("room", "pfm"), ("hall", "pfm"), ("yard", "ppm")]:
        run_program(["/it", fmt, "/if", "p", "/ot", fmt, "/of", "cv", "/s", 12,
                     "/o", tmp_path / "cli" / name, "/i", source / name], cwd=tmp_path)
        cli = (tmp_path / "cli" / f"{name}_cross.{fmt}").read_bytes()
        assert (tmp_path / "out" / f"{name}_cross.{fmt}").read_bytes() == cli, name


def test_six_face_sources_to_another_format(tmp_path, run_program):
    rng = np.random.default_rng(22)
    source = tmp_path / "in"
    source.mkdir()
    for name in ("north", "south", "west"):
        for face in SIX_FACES:
            if (name, face) != ("west", "zp"):  # a panorama with a face missing
                write_pfm(source / f"{name}.{face}.pfm", rng.random((8, 8, 3), dtype=np.float32))

    done = run_batch([source, tmp_path / "out", "--from", "c", "--to", "p", "--width", 32,
                      "--height", 16, "--format", "ppm", "--threads", 1])
    assert done.returncode == 1, done.stdout + done.stderr
    # One line a panorama, the failure's too, though the library's message
    # for it has two.
    lines = done.stdout.splitlines()
    assert len(lines) == 4 and lines[-1] == "2 converted, 1 failed", done.stdout
    assert sum(" FAILED west.xp.pfm: " in line and "west.zp.pfm" in line for line in lines) == 1, done.stdout
    for name in ("north", "south"):
        run_program(["/it", "pfm", "/if", "c", "/ot", "ppm", "/of", "p", "/w", 32, "/h", 16,
                     "/o", tmp_path / f"cli_{name}", "/i", source / name], cwd=tmp_path)
        assert (tmp_path / "out" / f"{name}.ppm").read_bytes() == (tmp_path / f"cli_{name}.ppm").read_bytes()


def test_every_format_and_the_gamma_rule_of_each(tmp_path, run_program):
    # Sources in the formats that came after the first three, a float TIFF
    # and a 16-bit one among them, an RGBA PNG too, to 8-bit outputs: the
    # linear ones take the gamma step, the others do not, as in the program.
    rng = np.random.default_rng(23)
    source = tmp_path / "in"
    source.mkdir()
    pictures = {
        ("room", "exr", None): rng.random((16, 32, 3), dtype=np.float32) * 2,
        ("hall", "tif", 32): rng.random((16, 32, 3), dtype=np.float32),
        ("attic", "tif", 16): rng.random((16, 32, 3), dtype=np.float32),
        ("yard", "png", 8): rng.random((16, 32, 4), dtype=np.float32),
        ("sky", "hdr", None): rng.random((16, 32, 3), dtype=np.float32) * 4,
    }
    for (name, fmt, bits), values in pictures.items():
        omniremap.write(source / name, values, "p", fmt, linear=False, bits=bits)
    # Faces and pictures of cells in the folder are not taken for p maps.
    omniremap.write(source / "cube", omniremap.convert(pictures["room", "exr", None], "p", "cg", size=4), "cg", "png")
    omniremap.write(source / "strip", np.zeros((4, 24, 3), np.float32), "cs", "png")

    done = run_batch([source, tmp_path / "out", "--to", "eac", "--size", 8, "--format", "ppm"])
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines()[-1] == "5 converted, 0 failed", done.stdout
    for name, fmt, _ in pictures:
        run_program(["/it", fmt, "/if", "p", "/ot", "ppm", "/of", "eac", "/s", 8,
                     "/o", tmp_path / f"cli_{name}", "/i", source / name], cwd=tmp_path)
        assert (tmp_path / "out" / f"{name}_eac.ppm").read_bytes() == \
            (tmp_path / f"cli_{name}_eac.ppm").read_bytes(), name

    # The six cg faces as one source.
    done = run_batch([source, tmp_path / "faces", "--from", "cg", "--to", "p", "--width", 16, "--height", 8])
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines()[-1] == "1 converted, 0 failed", done.stdout
    run_program(["/it", "png", "/if", "cg", "/ot", "png", "/of", "p", "/w", 16, "/h", 8,
                 "/o", tmp_path / "cli_cube", "/i", source / "cube"], cwd=tmp_path)
    assert (tmp_path / "faces" / "cube.png").read_bytes() == (tmp_path / "cli_cube.png").read_bytes()


def test_a_cluster_started_by_hand_with_relative_paths(tmp_path, run_program):
    # A scheduler and a worker as docs/library.md starts them, the worker in
    # a directory of its own, as on another machine; the script is given
    # folders relative to where it runs, which the worker must not take for
    # its own.
    rng = np.random.default_rng(24)
    (tmp_path / "in").mkdir()
    write_pfm(tmp_path / "in" / "room.pfm", rng.random((16, 32, 3), dtype=np.float32))
    (tmp_path / "worker").mkdir()
    info = tmp_path / "scheduler.json"
    python = os.path.dirname(sys.executable)
    started = []
    try:
        started.append(subprocess.Popen(
            [os.path.join(python, "dask-scheduler"), "--scheduler-file", str(info), "--host", "127.0.0.1",
             "--port", "0", "--no-dashboard"], cwd=tmp_path, env=module_env(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen(
            [os.path.join(python, "dask-worker"), "--scheduler-file", str(info), "--nworkers", "1",
             "--nthreads", "1", "--no-dashboard"], cwd=tmp_path / "worker", env=module_env(),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(600):
            if info.exists() and info.stat().st_size:
                break
            time.sleep(0.05)
        address = json.loads(info.read_text())["address"]
        done = run_batch(["in", "out", "--to", "c", "--size", 8, "--scheduler", address], cwd=tmp_path)
    finally:
        for process in started:
            process.terminate()
        for process in started:
            process.wait(timeout=30)
    assert done.returncode == 0, done.stdout + done.stderr
    # The output named as it was given, not as the worker's absolute path.
    first, last = done.stdout.splitlines()
    assert first.startswith(f"[1/1] room.pfm -> {omniremap.file_names('out/room', 'c', 'pfm')[-1]} ("), first
    assert last == "1 converted, 0 failed"
    assert not (tmp_path / "worker" / "out").exists()
    (tmp_path / "cli").mkdir()
    run_program(["/it", "pfm", "/if", "p", "/ot", "pfm", "/of", "c", "/s", 8, "/o", tmp_path / "cli" / "room",
                 "/i", tmp_path / "in" / "room"], cwd=tmp_path)
    for name in omniremap.file_names("room", "c", "pfm"):
        assert (tmp_path / "out" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name


@pytest.mark.parametrize("args, words", [
    (["--to", "p", "--size", 8], "takes --width and --height"),
    (["--to", "b", "--size", 8], "invalid choice: 'b'"),
    # Refused before any file is looked at: each file would fail alike, and
    # a local cluster of no workers would wait for ever.
    (["--to", "cv", "--size", 0], "--size must be from 1 to 65535, not 0"),
    (["--to", "p", "--width", 8, "--height", 70000], "--height must be from 1 to 65535, not 70000"),
    (["--to", "cv", "--size", 8, "--threads", -1], "--threads must be from 0 to 4096, not -1"),
    (["--to", "cv", "--size", 8, "--workers", 0], "--workers must be at least 1, not 0"),
], ids=["size-for-p", "source-only-target", "size-0", "height-too-large", "threads-below-0", "no-workers"])
def test_bad_arguments_exit_with_2(tmp_path, args, words):
    write_pfm(tmp_path / "room.pfm", np.zeros((8, 16, 3), np.float32))
    done = subprocess.run([sys.executable, str(SCRIPT), tmp_path, tmp_path / "out", *map(str, args)],
                          capture_output=True, text=True, env=module_env(), timeout=240)
    assert done.returncode == 2 and words in done.stderr, done.stdout + done.stderr
