#!/usr/bin/python3
"""Converts every panorama in a folder with dask.distributed, one task per file.

    examples/dask_batch.py INPUT_DIR OUTPUT_DIR --to KIND (--size N | --width W --height H)
                           [--format FMT] [--from KIND] [--scheduler ADDRESS]
                           [--workers N] [--threads N]

Each panorama of kind --from (default p) in INPUT_DIR, in any format this
build of omniremap reads (omniremap.formats: .ppm, .pfm, .tga, .png, .jpg,
.exr, .hdr, .tif), is read, converted to --to and written to OUTPUT_DIR
under its own base name, in --format (default: the format it came in),
exactly as the command line would:

    omniremap /it FMT_IN /if FROM /ot FMT /of TO /s N /o OUTPUT_DIR/NAME /i INPUT_DIR/NAME

A panorama is the files omniremap.file_names() names for its kind: one file
NAME.EXT for p, b, m, r; NAME_cross.EXT for cv, uv, iv; NAME.hp.EXT for h
and rd; NAME_strip, _column, _hcross or _eac.EXT for cs, ct, ch, eac; and
six files, NAME.xp.EXT ... NAME.yn.EXT for c, u, i or NAME_px.EXT ...
NAME_nz.EXT for cg, one task for the six. For a kind of one file without a
suffix (p, b, m, r) a file whose name ends in another kind's suffix is left
out.

Without --scheduler the tasks run on a local cluster of --workers worker
processes (default 2) on this machine; with it, on the cluster whose
scheduler listens at ADDRESS (e.g. tcp://10.0.0.1:8786). The workers read
and write the files themselves, so on a cluster of machines INPUT_DIR and
OUTPUT_DIR must be the same paths on every machine (a shared file system;
relative ones are made absolute here first), and every worker must be able
to import omniremap.

Each conversion uses --threads threads of its worker's machine (default 0:
one per processor). One line is printed per file as it finishes; a file that
fails is reported by name with the library's message and the others go on.
The exit status is 1 when any file failed or INPUT_DIR holds no panorama of
kind --from, 2 for bad arguments, else 0.
"""
import argparse
import os
import sys
import time
from pathlib import Path

try:
    import omniremap
except ImportError as error:
    sys.exit(f"dask_batch.py: cannot import omniremap ({error}); build it, then put build/python on "
             "PYTHONPATH or install it with cmake --install")

SOURCE_ONLY = ("b", "m", "r")
TARGET_KINDS = tuple(k for k in omniremap.kinds if k not in SOURCE_ONLY)
SOURCE_KINDS = omniremap.kinds
# The extension of each format of this build: ".pfm" for pfm.
EXTENSIONS = {omniremap.file_names("", "p", fmt)[0]: fmt for fmt in omniremap.formats}


def kind_tail(kind, fmt):
    """What the first file of a panorama adds to its base name before the
    extension: ".xp" for c, "_cross" for cv, "" for p."""
    name = omniremap.file_names("", kind, fmt)[0]
    return name[: len(name) - len(omniremap.file_names("", "p", fmt)[0])]


# Every suffix a file of some kind with a suffix has, so that a kind without
# one (p) does not take a face or a cross for a panorama of its own.
OTHER_TAILS = sorted({name[: -len(".pfm")] for kind in omniremap.kinds
                      for name in omniremap.file_names("", kind, "pfm")} - {""})


def find_panoramas(folder, kind):
    """(name, base path, format) of every panorama of `kind` in `folder`."""
    found = []
    for path in sorted(Path(folder).iterdir()):
        # As the program names files: NAME.pfm, never NAME.PFM.
        fmt = EXTENSIONS.get(path.suffix)
        if fmt is None or not path.is_file():
            continue
        stem = path.name[: -len(path.suffix)]
        tail = kind_tail(kind, fmt)
        if tail:
            if not stem.endswith(tail) or stem == tail:
                continue
            stem = stem[: -len(tail)]
        elif any(stem.endswith(other) for other in OTHER_TAILS):
            continue  # a face, a cross or a picture of cells, not a p
        found.append((path.name, str(path.parent / stem), fmt))
    return found


def convert_one(base, in_format, src_kind, dst_kind, size, out_base, out_format, threads):
    """The task: one panorama read, converted and written, as the command
    line does it. Runs on a worker; returns the files written and the time,
    or None and the library's message."""
    import omniremap

    start = time.perf_counter()
    try:
        panorama = omniremap.read(base, src_kind, in_format)
        # Alpha goes on into the formats that store it, as in the command line.
        result = omniremap.convert(panorama, src_kind, dst_kind, threads=threads,
                                   keep_alpha=out_format in omniremap.alpha_formats, **size)
        del panorama
        # The arrays carry whether their values are linear (from a float
        # file), so that write() gives them the gamma step into an integer
        # format as the command line does, and no other.
        files = omniremap.write(out_base, result, dst_kind, out_format)
    except (OSError, ValueError, MemoryError) as error:
        # What the library refused, as a result rather than a failed task, so
        # the worker logs nothing of its own; anything else fails the task.
        return None, str(error)
    return files, time.perf_counter() - start


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Converts every panorama in a folder with dask.distributed, one task per file.")
    parser.add_argument("input_dir")
    parser.add_argument("output_dir")
    parser.add_argument("--to", required=True, choices=TARGET_KINDS, metavar="KIND",
                        help="the target map kind: " + ", ".join(TARGET_KINDS))
    parser.add_argument("--from", dest="src", default="p", choices=SOURCE_KINDS, metavar="KIND",
                        help="the map kind of the sources (default p): " + ", ".join(SOURCE_KINDS))
    parser.add_argument("--size", type=int, help="the face size, for every target kind but p")
    parser.add_argument("--width", type=int, help="the width of a target of kind p")
    parser.add_argument("--height", type=int, help="the height of a target of kind p")
    parser.add_argument("--format", choices=sorted(EXTENSIONS.values()),
                        help="the output format (default: each source's own)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the scheduler of a running cluster (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the local cluster (default 2)")
    parser.add_argument("--threads", type=int, default=0,
                        help="threads per conversion (default 0: one per processor)")
    args = parser.parse_args(argv)
    # Numbers the module would refuse for every file alike, and a local
    # cluster of no workers, which would never run a task.
    for name, low, high in (("size", 1, 65535), ("width", 1, 65535), ("height", 1, 65535), ("threads", 0, 4096)):
        value = getattr(args, name)
        if value is not None and not low <= value <= high:
            parser.error(f"--{name} must be from {low} to {high}, not {value}")
    if args.workers < 1:
        parser.error(f"--workers must be at least 1, not {args.workers}")
    if args.to == "p":
        if args.width is None or args.height is None or args.size is not None:
            parser.error("a target of kind p takes --width and --height")
        args.size_keywords = {"width": args.width, "height": args.height}
    else:
        if args.size is None or args.width is not None or args.height is not None:
            parser.error(f"a target of kind {args.to} takes --size")
        args.size_keywords = {"size": args.size}
    if not Path(args.input_dir).is_dir():
        parser.error(f"{args.input_dir} is not a directory")
    return args


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    from dask.distributed import Client, LocalCluster, as_completed

    # The tasks get absolute paths: a worker's working directory is its
    # own (dask-worker started elsewhere, or on another machine).
    input_dir = os.path.abspath(args.input_dir)
    output_dir = os.path.abspath(args.output_dir)
    panoramas = find_panoramas(input_dir, args.src)
    if not panoramas:
        print(f"no panoramas of kind {args.src} in {args.input_dir}", file=sys.stderr)
        return 1
    os.makedirs(output_dir, exist_ok=True)

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    def shown(path):
        """An output's name under OUTPUT_DIR as it was given."""
        return os.path.join(args.output_dir, os.path.relpath(path, output_dir))

    try:
        futures = {}
        failed = 0
        outputs = {}
        for name, base, in_format in panoramas:
            out_format = args.format or in_format
            out_base = os.path.join(output_dir, os.path.basename(base))
            # room.pfm and room.ppm both make OUTPUT_DIR/room in one format.
            if (out_base, out_format) in outputs:
                failed += 1
                print(f"FAILED {name}: its output {shown(out_base)} ({out_format}) is that of "
                      f"{outputs[out_base, out_format]} too", flush=True)
                continue
            outputs[out_base, out_format] = name
            future = client.submit(convert_one, base, in_format, args.src, args.to, args.size_keywords,
                                   out_base, out_format, args.threads, key=f"omniremap-{name}", pure=False)
            futures[future] = name
        for done, future in enumerate(as_completed(futures), start=1):
            name = futures[future]
            try:
                files, detail = future.result()
            except Exception as error:  # the task's own exception, raised again here
                files, detail = None, f"{type(error).__name__}: {error}"
            if files is None:
                failed += 1
                # One line a file: the library's message may hold several.
                detail = "; ".join(line for line in detail.splitlines() if line)
                print(f"[{done}/{len(futures)}] FAILED {name}: {detail}", flush=True)
            else:
                print(f"[{done}/{len(futures)}] {name} -> {shown(files[-1])} ({detail:.2f} s)", flush=True)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{len(panoramas) - failed} converted, {failed} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
