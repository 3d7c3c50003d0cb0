"""The Python plan on 100 float32 frames of p 2048 x 1024 -> eac 512 into
arrays made once (plan(frame, out=...)), against build/plan_bench doing the
same in C++ with apply_plan (run by tools/bench.sh). Also the Python call
that makes new arrays each frame, for comparison."""
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
sys.path.insert(0, str(build / "python"))
import omniremap  # noqa: E402

frame = (np.arange(1024 * 2048 * 3, dtype=np.float32) % 251 / 255).reshape(1024, 2048, 3)
plan = omniremap.Plan(frame, "p", "eac", size=512)
out = np.empty_like(plan(frame))
start = time.perf_counter()
for _ in range(100):
    plan(frame, out=out)
into_time = time.perf_counter() - start
start = time.perf_counter()
for _ in range(100):
    plan(frame)
new_time = time.perf_counter() - start
line = subprocess.run([str(build / "plan_bench"), "--width", "2048", "--face", "512", "--eac", "1", "--frames", "100"],
                      check=True, capture_output=True, text=True).stdout
cpp_time = float(line.split(":")[1].split()[0])
print(f"plan on 100 frames p 2048 x 1024 -> eac 512: Python with out= {into_time:.3f} s, C++ {cpp_time:.3f} s, "
      f"ratio {into_time / cpp_time:.2f} (aim: at most 1.1); new arrays each frame {new_time:.3f} s, "
      f"ratio {new_time / cpp_time:.2f}")
