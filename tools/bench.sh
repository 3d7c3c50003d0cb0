#!/bin/bash
# Times whole conversions of a 4096 x 2048 longitude-latitude panorama: wall
# time and peak memory of each run, the bytes of its source and output planes
# for comparison, and a hash of every file it wrote. When ffmpeg is there it
# also times ffmpeg's 360-degree filter on the cubemap conversion, with one
# thread and with all, and prints our time over its time.
#
# Usage: tools/bench.sh [--program PATH] [--reps N] [--keep DIR]
#   --program PATH  time this omniremap instead of building one (its
#                   make_example is still built, into build-bench/)
#   --reps N        runs of each conversion; the fastest counts (default 3)
#   --keep DIR      work in DIR and leave the files there (default: a
#                   temporary directory, removed at the end)
#
# This is a measurement, not a test: the figures depend on the machine and
# on what else it is doing. It installs nothing. It needs cmake and a C++
# compiler (to build), GNU time as /usr/bin/time (Debian package "time") and
# sha256sum; ffmpeg (Debian package "ffmpeg") and taskset (util-linux) are
# optional, and the rows that need them are skipped with a note.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
program=""
reps=3
keep=""
while [ $# -gt 0 ]; do
    case $1 in
    --program) program=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "Unknown option: $1"; sed -n '7,13p' "$0"; exit 1 ;;
    esac
done

missing=""
for tool in cmake sha256sum; do
    command -v $tool >/dev/null 2>&1 || missing="$missing $tool"
done
if ! /usr/bin/time -v true >/dev/null 2>&1; then
    missing="$missing /usr/bin/time(GNU time, Debian package \"time\")"
fi
if [ -n "$missing" ]; then
    echo "Missing:$missing"
    echo "Nothing was measured."
    exit 1
fi
have_ffmpeg=no
command -v ffmpeg >/dev/null 2>&1 && have_ffmpeg=yes
have_taskset=no
command -v taskset >/dev/null 2>&1 && taskset -c 0 true 2>/dev/null && have_taskset=yes

# The release program, built the way the project builds it.
build=$root/build-bench
echo "Building the release program in $build ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMNIREMAP_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target omniremap make_example >/dev/null
[ -n "$program" ] || program=$build/omniremap
case $program in /*) ;; *) program=$(pwd)/$program ;; esac

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

echo "Making the 4096 x 2048 source (src.ppm, src.pfm) and a 2048 mirror ball (ball.ppm) ..."
"$build/make_example" src 4096 2048 >/dev/null
"$build/make_example" --ball ball 2048 >/dev/null

cpus=$(nproc)
echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $cpus processors usable (nproc), $(nproc --all) in all"
echo "Program: $program"
echo "Each row: the fastest of $reps runs; peak memory is the maximum resident set size."
echo

# Bytes of a plane of W x H pixels of C floats.
plane_bytes() { echo $(($1 * $2 * $3 * 4)); }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# time_run LABEL PLANE_BYTES COMMAND...: the best wall time of $reps runs and
# the peak memory of that run; sets $best.
declare -A wall_of
time_run()
{
    local label=$1 planes=$2
    shift 2
    best=""
    local peak="" i
    for ((i = 0; i < reps; ++i)); do
        if ! /usr/bin/time -v -o time.txt "$@" >run.txt 2>&1; then
            echo "$label: the run failed:"
            cat run.txt
            return 1
        fi
        local wall kb
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
            n = split($2, t, ":"); s = 0
            for (i = 1; i <= n; ++i) s = s * 60 + t[i]
            printf "%.2f", s }' time.txt)
        kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
        if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$wall
            peak=$kb
        fi
    done
    wall_of[$label]=$best
    local peak_bytes=$((peak * 1024))
    local ratio="-"
    [ "$planes" -gt 0 ] && ratio=$(awk -v p="$peak_bytes" -v q="$planes" 'BEGIN { printf "%.2f", p / q }')
    printf "%-44s %8s s %9s MiB %9s MiB %6s\n" "$label" "$best" "$(mib "$peak_bytes")" \
        "$([ "$planes" -gt 0 ] && mib "$planes" || echo -)" "$ratio"
}

# note_hashes LABEL FILES...: the files' hashes under the conversion's name.
hashes=""
note_hashes()
{
    local label=$1
    shift
    hashes+="$label:"$'\n'$(sha256sum "$@" | sed 's/^/  /')$'\n'
}

src_p=$(plane_bytes 4096 2048 3)
cube_out=$((6 * $(plane_bytes 1024 1024 3)))
twelve_out=$((12 * $(plane_bytes 1024 1024 3)))
ball_src=$(plane_bytes 2048 2048 3)

printf "%-44s %10s %13s %13s %6s\n" "conversion" "wall" "peak memory" "planes" "ratio"
o=$program

rm -f pano.*
time_run "p to c 1024, ppm" $((src_p + cube_out)) "$o" /it ppm /if p /ot ppm /of c /s 1024 /i src
note_hashes "p to c 1024, ppm" pano.*.ppm
for f in pano.*.ppm; do cp "$f" "cube${f#pano}"; done

if [ $have_taskset = yes ]; then
    time_run "p to c 1024, ppm, one processor" $((src_p + cube_out)) taskset -c 0 "$o" /it ppm /if p /ot ppm /of c /s 1024 /i src
fi

# The resampling options on the same conversion: each filter (across the
# seams), 4 x 4 sub-samples, and prefiltering; and a magnification, where
# the filters matter most.
for option in "/filter nearest" "/filter bilinear" "/filter bicubic" "/filter lanczos" "/samples 4" \
    "/aa" "/filter lanczos /aa"; do
    rm -f pano.*
    # shellcheck disable=SC2086
    time_run "p to c 1024, ppm, $option" $((src_p + cube_out)) "$o" /it ppm /if p /ot ppm /of c /s 1024 $option /i src
    note_hashes "p to c 1024, ppm, $option" pano.*.ppm
done
"$o" /it ppm /if p /ot ppm /of c /s 256 /o small /i src >/dev/null
for option in "" "/filter bilinear" "/filter bicubic" "/filter lanczos"; do
    rm -f pano.*
    # shellcheck disable=SC2086
    time_run "c 256 to p 4096x2048, ppm${option:+, }$option" $((6 * $(plane_bytes 256 256 3) + src_p)) \
        "$o" /it ppm /if c /ot ppm /of p /w 4096 /h 2048 $option /i small
done
rm -f small.*

rm -f pano.*
time_run "p to c 1024, pfm" $((src_p + cube_out)) "$o" /it pfm /if p /ot pfm /of c /s 1024 /i src
note_hashes "p to c 1024, pfm" pano.*.pfm

rm -f pano.*
time_run "c to p 4096x2048, ppm" $((cube_out + src_p)) "$o" /it ppm /if c /ot ppm /of p /w 4096 /h 2048 /i cube
note_hashes "c to p 4096x2048, ppm" pano.ppm

rm -f pano*
time_run "p to cv 1024, ppm" $((src_p + cube_out)) "$o" /it ppm /if p /ot ppm /of cv /s 1024 /i src
note_hashes "p to cv 1024, ppm" pano_cross.ppm
mv pano_cross.ppm cube_cross.ppm

rm -f pano.*
time_run "cv to p 4096x2048, ppm" $((cube_out + src_p)) "$o" /it ppm /if cv /ot ppm /of p /w 4096 /h 2048 /i cube
note_hashes "cv to p 4096x2048, ppm" pano.ppm

rm -f pano.*
time_run "p to h 1024, ppm" $((src_p + twelve_out)) "$o" /it ppm /if p /ot ppm /of h /s 1024 /i src
note_hashes "p to h 1024, ppm" pano.*
mv pano.hp.ppm sky.hp.ppm

rm -f pano.*
time_run "h to p 4096x2048, ppm" $((twelve_out + src_p)) "$o" /it ppm /if h /ot ppm /of p /w 4096 /h 2048 /i sky
note_hashes "h to p 4096x2048, ppm" pano.ppm

rm -f pano.*
time_run "p to rd 1024, ppm" $((src_p + twelve_out)) "$o" /it ppm /if p /ot ppm /of rd /s 1024 /i src
note_hashes "p to rd 1024, ppm" pano.*

rm -f pano.*
time_run "p to i 1024, ppm" $((src_p + cube_out)) "$o" /it ppm /if p /ot ppm /of i /s 1024 /i src
note_hashes "p to i 1024, ppm" pano.*.ppm

rm -f pano.*
time_run "b to p 4096x2048, ppm" $((ball_src + src_p)) "$o" /it ppm /if b /ot ppm /of p /w 4096 /h 2048 /i ball
note_hashes "b to p 4096x2048, ppm" pano.ppm

rm -f pano.*
time_run "two sources to p 4096x2048, pfm" $((2 * src_p + src_p)) "$o" /it pfm /if p /ot ppm /of p /w 4096 /h 2048 \
    /i src /y 90 /a 0.5 /i src /x 30 /z -20 /a 0.5
note_hashes "two sources to p 4096x2048, pfm" pano.ppm
rm -f pano.*

if [ $have_ffmpeg = yes ]; then
    # The same conversion: equirectangular 4096 x 2048 PPM into six faces of
    # 1024 in one 6144 x 1024 picture.
    ff=(ffmpeg -v error -y)
    vf=(-i src.ppm -vf v360=e:c6x1:w=6144:h=1024 ffmpeg_cube.ppm)
    time_run "ffmpeg v360, one thread" $((src_p + cube_out)) "${ff[@]}" -threads 1 -filter_threads 1 "${vf[@]}"
    time_run "ffmpeg v360, all threads" $((src_p + cube_out)) "${ff[@]}" "${vf[@]}"
    echo
    ours=${wall_of["p to c 1024, ppm"]}
    theirs=${wall_of["ffmpeg v360, all threads"]}
    awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "p to c 1024, all processors, over ffmpeg with all threads: %.2f\n", a / b }'
    if [ $have_taskset = yes ]; then
        ours=${wall_of["p to c 1024, ppm, one processor"]}
        theirs=${wall_of["ffmpeg v360, one thread"]}
        awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "p to c 1024, one processor, over ffmpeg with one thread: %.2f\n", a / b }'
    fi
else
    echo
    echo "ffmpeg is not installed: its rows are skipped (Debian package \"ffmpeg\")."
fi
if [ $have_taskset = no ]; then
    echo "taskset is missing or refused: the one-processor row is skipped (util-linux)."
fi

c=${wall_of["p to c 1024, ppm"]}
rd=${wall_of["p to rd 1024, ppm"]}
awk -v a="$rd" -v b="$c" 'BEGIN { printf "p to rd over p to c, both at face size 1024: %.2f\n", a / b }'

echo
echo "Output hashes (sha256):"
printf "%s" "$hashes"
