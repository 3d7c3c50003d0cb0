#!/bin/bash
# Raw frames through a pipe between two ffmpeg processes against ffmpeg's
# own 360 filter doing the same conversion in one process: 3840 x 1920
# longitude-latitude rgb24 frames -> eac with faces of 1280 (3840 x 2560),
# no codec on either side (the frames are read from a raw file and the
# output goes to ffmpeg's null muxer), so that the conversion is what is
# timed. Frames per second of each, and their ratio.
#
# The two runs alternate for --rounds rounds (default 3); the medians are
# compared, and the load before and after is printed.
#
# --floors 1 also times, in the same rounds, the same two ffmpeg processes
# with nothing converting between them: cat (the input's bytes passed on,
# the downstream ffmpeg told the input's size), and a copier that reads
# each input frame and writes an output frame of the eac size, with the
# pipes at their default size and at 1 MiB (F_SETPIPE_SZ). Those are the
# floors of the pipe: no conversion between the two processes can be
# faster than them.
#
#   tools/bench_pipe.sh --program build/omniremap [--frames N] [--rounds N] [--floors 1] [--work DIR]
set -euo pipefail

program=""
frames=20
rounds=3
floors=0
work="$(mktemp -d)"
while [ $# -gt 0 ]; do
    case "$1" in
    --program) program="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --floors) floors="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "bench_pipe.sh: unknown argument $1" >&2; exit 1 ;;
    esac
done
if [ -z "$program" ]; then echo "bench_pipe.sh: --program is needed" >&2; exit 1; fi
if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "raw pipe row: ffmpeg is not on PATH, not measured"
    exit 0
fi
mkdir -p "$work"
raw="$work/frames.raw"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=3840x1920:r=30" -frames:v "$frames" -f rawvideo -pix_fmt rgb24 "$raw"
# Read once beforehand, so that both runs read it from memory.
cat "$raw" >/dev/null

now() { date +%s.%N; }

# Reads frames of $1 bytes from standard input and writes one of $2 bytes
# for each; $3, when not 0, is the pipe size asked for on both ends.
copier='import fcntl, os, sys
n_in, n_out, size = map(int, sys.argv[1:4])
if size:
    for fd in (0, 1):
        fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, size)
frame = bytearray(n_in)
view = memoryview(frame)
out = bytes(n_out)
while True:
    got = 0
    while got < n_in:
        n = os.readv(0, [view[got:]])
        if n == 0:
            break
        got += n
    if got < n_in:
        break
    left = memoryview(out)
    while left:
        left = left[os.write(1, left):]
'
in_bytes=$((3840 * 1920 * 3))
out_bytes=$((3840 * 2560 * 3))
# The seconds of the two ffmpeg processes with `$@` between them, the
# downstream one reading frames of ${size}.
between() {
    local size="$1"
    shift
    local start
    start=$(now)
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 3840x1920 -r 30 -i "$raw" -f rawvideo -pix_fmt rgb24 - |
        "$@" | ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s "$size" -r 30 -i - -f null -
    awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}

ours_runs=() theirs_runs=() cat_runs=() copy_runs=() copy_big_runs=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$rounds"); do
    start=$(now)
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 3840x1920 -r 30 -i "$raw" -f rawvideo -pix_fmt rgb24 - |
        "$program" /it raw /if p /ot raw /of eac /s 1280 /o - /i - /fw 3840 /fh 1920 /pix rgb24 |
        ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 3840x2560 -r 30 -i - -f null -
    ours_runs+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")

    start=$(now)
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 3840x1920 -r 30 -i "$raw" -vf "v360=e:eac:w=3840:h=2560" -f null -
    theirs_runs+=("$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")

    if [ "$floors" != 0 ]; then
        cat_runs+=("$(between 3840x1920 cat)")
        copy_runs+=("$(between 3840x2560 python3 -c "$copier" "$in_bytes" "$out_bytes" 0)")
        copy_big_runs+=("$(between 3840x2560 python3 -c "$copier" "$in_bytes" "$out_bytes" 1048576)")
    fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours=$(median "${ours_runs[@]}")
theirs=$(median "${theirs_runs[@]}")

awk -v n="$frames" -v a="$ours" -v b="$theirs" -v r="$rounds" -v l0="$load_before" -v l1="$load_after" 'BEGIN {
    printf "raw pipe, %d frames 3840 x 1920 rgb24 -> eac 1280 (medians of %d rounds, load %s before, %s after): ours %.2f frames/s (%.2f s), ffmpeg v360 %.2f frames/s (%.2f s), ratio %.2f (aim: at least 2)\n",
           n, r, l0, l1, n / a, a, n / b, b, b / a }'
if [ "$floors" != 0 ]; then
    for row in "cat (input frames passed on):${cat_runs[*]}" "copier, input frames in, eac-size frames out:${copy_runs[*]}" \
               "the same copier, pipes of 1 MiB:${copy_big_runs[*]}"; do
        # shellcheck disable=SC2086
        t=$(median ${row#*:})
        awk -v n="$frames" -v t="$t" -v what="${row%%:*}" 'BEGIN {
            printf "pipe floor, %s: %.2f frames/s (%.2f s)\n", what, n / t, t }'
    done
fi
rm -f "$raw"
