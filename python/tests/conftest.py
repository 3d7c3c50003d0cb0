"""Finds the module and the program of a build tree for the tests.

The build tree is build/ at the top of the repository, or the one named by
OMNIREMAP_BUILD_DIR; the module is its python/ directory, the program its
omniremap (or the one named by OMNIREMAP_EXE). Without them the tests do not
run at all: the module is part of the build, not an optional extra.
"""
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("OMNIREMAP_BUILD_DIR", ROOT / "build")).resolve()
sys.path.insert(0, str(BUILD / "python"))

try:
    import omniremap  # noqa: F401
except ImportError as error:
    raise ImportError(
        f"the omniremap module is not in {BUILD / 'python'} ({error}); build it with "
        "'cmake -S . -B build && cmake --build build -j', or name another build tree "
        "in OMNIREMAP_BUILD_DIR") from error


@pytest.fixture(scope="session")
def program():
    path = Path(os.environ.get("OMNIREMAP_EXE", BUILD / "omniremap"))
    if not path.is_file():
        pytest.fail(f"the program {path} is not built")
    return path


@pytest.fixture(scope="session")
def run_program(program):
    """Runs the program in a directory; returns its completed process."""
    def run(args, cwd):
        done = subprocess.run([str(program), *map(str, args)], cwd=cwd, capture_output=True, text=True)
        assert done.returncode == 0, f"omniremap {' '.join(map(str, args))}:\n{done.stdout}{done.stderr}"
        return done
    return run
