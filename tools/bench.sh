#!/bin/bash
# Times whole conversions of a 4096 x 2048 longitude-latitude panorama and of
# a 2048 mirror ball: the median wall time of each conversion over --reps
# rounds with its fastest and slowest run, the largest peak memory of its
# runs, the bytes of its source and output planes for comparison, and a
# hash of every file it wrote. When ffmpeg is there it also times ffmpeg's
# 360-degree filter on the cubemap conversion (all threads, and one
# processor) and on the mirror ball, and prints our times over its times.
#
# With --batch N it also times whole files as a user batches them: N camera-
# size JPEGs of 6080 x 3040 to six PNG faces of 1536, one command a file in
# a shell loop, against ffmpeg's loop doing the same (-vf v360=e:c6x1), in
# interleaved rounds: wall time and processor time (user + system) of each
# loop, and the PNG files' sizes.
#
# Usage: tools/bench.sh [--program PATH] [--compare PATH] [--reps N] [--keep DIR] [--batch N]
#   --program PATH  time this omniremap instead of building one (its
#                   make_example is still built, into build-bench/)
#   --compare PATH  time every row of ours also with this other omniremap
#                   (an older build, say), in the same rounds, and print
#                   the ratios of the medians
#   --reps N        rounds; each round runs every conversion once, in turn,
#                   so that a change in the machine's load touches all rows
#                   alike; the median counts (default 9)
#   --keep DIR      work in DIR and leave the files there (default: a
#                   temporary directory, removed at the end)
#   --batch N       also the JPEG to PNG batch of N files (0: none, the
#                   default; the figures quoted are for 20)
#
# Every run starts with its output files removed: replacing an existing file
# costs the file system up to a tenth of a second, which would be timed.
# One processor means "taskset -c 0" for both programs (ffmpeg's -threads 1
# still runs several threads).
#
# This is a measurement, not a test: the figures depend on the machine and
# on what else it is doing. It installs nothing. It needs cmake and a C++
# compiler (to build), GNU time as /usr/bin/time (Debian package "time") and
# sha256sum; ffmpeg (Debian package "ffmpeg") and taskset (util-linux) are
# optional, and the rows that need them are skipped with a note.
#
# The Python module on the first of these jobs, against the command line's
# conversion step and whole run and against a numpy implementation of the
# same conversion: tools/bench_python.py (it uses the build tree, build/).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
program=""
compare=""
reps=9
keep=""
batch=0
while [ $# -gt 0 ]; do
    case $1 in
    --program) program=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --batch) batch=$2; shift 2 ;;
    *) echo "Unknown option: $1"; sed -n '10,20p' "$0"; exit 1 ;;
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
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOMNIREMAP_TESTS=OFF -DOMNIREMAP_TOOLS=ON >/dev/null
cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" --target omniremap make_example lighting_reference plan_bench >/dev/null
[ -n "$program" ] || program=$build/omniremap
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
case $compare in /* | "") ;; *) compare=$(pwd)/$compare ;; esac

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
[ -z "$compare" ] || echo "Compared with: $compare (the rows marked \"compared\")"
echo "Load before the runs: $(uptime)"
echo "Each row: the median wall time of $reps interleaved runs, the fastest and slowest of them; peak memory is the largest maximum resident set size of them."
echo

# Bytes of a plane of W x H pixels of C floats.
plane_bytes() { echo $(($1 * $2 * $3 * 4)); }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

src_p=$(plane_bytes 4096 2048 3)
cube_out=$((6 * $(plane_bytes 1024 1024 3)))
twelve_out=$((12 * $(plane_bytes 1024 1024 3)))
ball_src=$(plane_bytes 2048 2048 3)
o=$program

# The sources of the rows that read faces: made once, before the timing.
mkdir -p prep
(cd prep && "$o" /it ppm /if p /ot ppm /of c /s 1024 /i ../src >/dev/null &&
    "$o" /it ppm /if p /ot ppm /of cv /s 1024 /i ../src >/dev/null &&
    "$o" /it ppm /if p /ot ppm /of h /s 1024 /i ../src >/dev/null &&
    "$o" /it ppm /if p /ot ppm /of c /s 256 /o small /i ../src >/dev/null &&
    "$o" /it ppm /if p /ot ppm /of p /w 8192 /h 4096 /o big /i ../src >/dev/null &&
    "$o" /it ppm /if p /ot ppm /of dfish /w 5760 /h 2880 /fov 195 /o dual /i ../src >/dev/null)
big_p=$(plane_bytes 8192 4096 3)
view_out=$(plane_bytes 1920 1080 3)
dual_p=$(plane_bytes 5760 2880 3)

# The rows: label, planes in bytes, output files (a glob in out/), and the
# command, run in out/.
labels=() planes=() outputs=() commands=()
row() { labels+=("$1"); planes+=("$2"); outputs+=("$3"); shift 3; commands+=("$*"); }
row "p to c 1024, ppm" $((src_p + cube_out)) "pano.*.ppm" "$o" /it ppm /if p /ot ppm /of c /s 1024 /i ../src
if [ $have_taskset = yes ]; then
    row "p to c 1024, ppm, one processor" $((src_p + cube_out)) "pano.*.ppm" taskset -c 0 "$o" /it ppm /if p /ot ppm /of c /s 1024 /i ../src
fi
# The resampling options on the same conversion: each filter (across the
# seams), 4 x 4 sub-samples, and prefiltering; and a magnification, where
# the filters matter most.
for option in "/filter nearest" "/filter bilinear" "/filter bicubic" "/filter lanczos" "/samples 4" \
    "/aa" "/filter lanczos /aa"; do
    # shellcheck disable=SC2086
    row "p to c 1024, ppm, $option" $((src_p + cube_out)) "pano.*.ppm" "$o" /it ppm /if p /ot ppm /of c /s 1024 $option /i ../src
done
for option in "" "/filter bilinear" "/filter bicubic" "/filter lanczos"; do
    # shellcheck disable=SC2086
    row "c 256 to p 4096x2048, ppm${option:+, }$option" $((6 * $(plane_bytes 256 256 3) + src_p)) "pano.ppm" \
        "$o" /it ppm /if c /ot ppm /of p /w 4096 /h 2048 $option /i ../prep/small
done
row "p to c 1024, pfm" $((src_p + cube_out)) "pano.*.pfm" "$o" /it ppm /if p /ot pfm /of c /s 1024 /i ../src
# Lighting: a 4096 x 2048 HDR into the 256 GGX chain of every level, the
# 32 irradiance cube and harmonics to band 8 in one run (floats, so the
# reference below measures the filter, not the texel format).
(cd prep && "$o" /it ppm /if p /ot hdr /of p /w 4096 /h 2048 /o env /i ../src >/dev/null)
lighting_label="HDR p to GGX chain 256, irradiance 32, SH 8, ktx2"
row "$lighting_label" $((src_p + 8 * $(plane_bytes 256 256 4))) "pano*.ktx2 pano_sh.json" \
    "$o" /it hdr /if p /ot ktx2 /of cg /s 256 /mips /prefilter ggx /irradiance 32 /sh 8 /vk rgba32f /i ../prep/env
row "c to p 4096x2048, ppm" $((cube_out + src_p)) "pano.ppm" "$o" /it ppm /if c /ot ppm /of p /w 4096 /h 2048 /i ../prep/pano
row "p to cv 1024, ppm" $((src_p + cube_out)) "pano_cross.ppm" "$o" /it ppm /if p /ot ppm /of cv /s 1024 /i ../src
row "cv to p 4096x2048, ppm" $((cube_out + src_p)) "pano.ppm" "$o" /it ppm /if cv /ot ppm /of p /w 4096 /h 2048 /i ../prep/pano
row "p to h 1024, ppm" $((src_p + twelve_out)) "pano.hp.ppm" "$o" /it ppm /if p /ot ppm /of h /s 1024 /i ../src
row "h to p 4096x2048, ppm" $((twelve_out + src_p)) "pano.ppm" "$o" /it ppm /if h /ot ppm /of p /w 4096 /h 2048 /i ../prep/pano
row "p to rd 1024, ppm" $((src_p + twelve_out)) "pano.hp.ppm" "$o" /it ppm /if p /ot ppm /of rd /s 1024 /i ../src
row "p to i 1024, ppm" $((src_p + cube_out)) "pano.*.ppm" "$o" /it ppm /if p /ot ppm /of i /s 1024 /i ../src
row "p to eac 1024, ppm" $((src_p + cube_out)) "pano_eac.ppm" "$o" /it ppm /if p /ot ppm /of eac /s 1024 /i ../src
row "b to p 4096x2048, ppm" $((ball_src + src_p)) "pano.ppm" "$o" /it ppm /if b /ot ppm /of p /w 4096 /h 2048 /i ../ball
row "two sources to p 4096x2048, pfm" $((2 * src_p + src_p)) "pano.ppm" "$o" /it pfm /if p /ot ppm /of p /w 4096 /h 2048 /i ../src /y 90 /a 0.5 /i ../src /x 30 /z -20 /a 0.5
# The camera kinds: a 90-degree photo out of an 8192 x 4096 panorama, and a
# 360 camera's two 195-degree lenses into an equirectangular picture.
row "p 8192x4096 to persp 1920x1080, ppm" $((big_p + view_out)) "pano.ppm" "$o" /it ppm /if p /ot ppm /of persp /w 1920 /h 1080 /fov 90 /i ../prep/big
row "dfish 5760x2880 to p 5760x2880, ppm" $((2 * dual_p)) "pano.ppm" "$o" /it ppm /if dfish /ot ppm /of p /w 5760 /h 2880 /i ../prep/dual /fov 195
if [ $have_ffmpeg = yes ]; then
    row "ffmpeg v360 p 8192x4096 to flat 1920x1080, all threads" $((big_p + view_out)) "ffmpeg.ppm" ffmpeg -v error -nostdin -i ../prep/big.ppm -vf v360=e:flat:w=1920:h=1080:h_fov=90:v_fov=58.715507 ffmpeg.ppm
    row "ffmpeg v360 dfisheye to e 5760x2880, all threads" $((2 * dual_p)) "ffmpeg.ppm" ffmpeg -v error -nostdin -i ../prep/dual.ppm -vf v360=dfisheye:e:w=5760:h=2880:ih_fov=195:iv_fov=195 ffmpeg.ppm
fi
if [ $have_ffmpeg = yes ]; then
    # The same conversions: equirectangular 4096 x 2048 PPM into six faces
    # of 1024 in one 6144 x 1024 picture, and the 2048 mirror ball into a
    # 4096 x 2048 equirectangular picture.
    ff="ffmpeg -v error -nostdin"
    row "ffmpeg v360 p to c, all threads" $((src_p + cube_out)) "ffmpeg.ppm" $ff -i ../src.ppm -vf v360=e:c6x1:w=6144:h=1024 ffmpeg.ppm
    if [ $have_taskset = yes ]; then
        row "ffmpeg v360 p to c, one processor" $((src_p + cube_out)) "ffmpeg.ppm" taskset -c 0 $ff -threads 1 -filter_threads 1 -i ../src.ppm -vf v360=e:c6x1:w=6144:h=1024 ffmpeg.ppm
    fi
    row "ffmpeg v360 b to p, all threads" $((ball_src + src_p)) "ffmpeg.ppm" $ff -i ../ball.ppm -vf v360=ball:e:w=4096:h=2048 ffmpeg.ppm
fi

# The other program's twin of each of our rows, run in the same rounds.
ours=${#labels[@]}
twin_of=()
if [ -n "$compare" ]; then
    for ((i = 0; i < ours; ++i)); do
        case ${commands[$i]} in
        *"$o "*)
            twin_of[$i]=${#labels[@]}
            row "${labels[$i]}, compared" "${planes[$i]}" "${outputs[$i]}" "${commands[$i]//"$o "/"$compare "}" ;;
        esac
    done
fi

# time_once I: one run of row I in out/, its outputs removed first; appends
# the wall time and the peak memory (KiB) to the row's lists.
declare -A walls peaks
time_once()
{
    local i=$1
    rm -rf out && mkdir out
    if ! (cd out && /usr/bin/time -v -o ../time.txt ${commands[$i]} >../run.txt 2>&1); then
        echo "${labels[$i]}: the run failed:"
        cat run.txt
        exit 1
    fi
    local wall kb
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
        n = split($2, t, ":"); s = 0
        for (i = 1; i <= n; ++i) s = s * 60 + t[i]
        printf "%.2f", s }' time.txt)
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
    walls[$i]="${walls[$i]:-} $wall"
    peaks[$i]="${peaks[$i]:-} $kb"
}

median() { echo "$@" | tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { echo "$@" | tr ' ' '\n' | grep . | sort -g | tail -1; }
smallest() { echo "$@" | tr ' ' '\n' | grep . | sort -g | head -1; }

hashes=""
sums=()
for ((r = 0; r < reps; ++r)); do
    for ((i = 0; i < ${#labels[@]}; ++i)); do
        time_once $i
        if [ $r = $((reps - 1)) ]; then
            sums[$i]=$(cd out && sha256sum ${outputs[$i]} | sed 's/^/  /')
            hashes+="${labels[$i]}:"$'\n'${sums[$i]}$'\n'
        fi
    done
done

declare -A wall_of
width=10
for label in "${labels[@]}"; do [ ${#label} -le $width ] || width=${#label}; done
printf "%-*s %8s %13s %13s %13s %6s\n" $width "conversion" "wall" "runs" "peak memory" "planes" "ratio"
for ((i = 0; i < ${#labels[@]}; ++i)); do
    w=$(median ${walls[$i]})
    kb=$(largest ${peaks[$i]})
    wall_of[${labels[$i]}]=$w
    pb=$((kb * 1024))
    printf "%-*s %6.2f s %13s %9s MiB %9s MiB %6s\n" $width "${labels[$i]}" "$w" \
        "$(smallest ${walls[$i]})-$(largest ${walls[$i]}) s" "$(mib $pb)" "$(mib ${planes[$i]})" \
        "$(awk -v p="$pb" -v q="${planes[$i]}" 'BEGIN { printf "%.2f", p / q }')"
done
echo

if [ -n "$compare" ]; then
    echo "Ours over the compared program's, median over median, and whether both wrote the same files:"
    for ((i = 0; i < ours; ++i)); do
        [ -n "${twin_of[$i]:-}" ] || continue
        same=no
        [ "${sums[$i]}" = "${sums[${twin_of[$i]}]}" ] && same=yes
        awk -v a="${wall_of[${labels[$i]}]}" -v b="${wall_of[${labels[${twin_of[$i]}]}]}" -v t="${labels[$i]}" \
            -v same=$same -v w=$width 'BEGIN { printf "  %-*s %.2f  same files: %s\n", w, t, a / b, same }'
    done
    echo
fi

ratio() { awk -v a="$2" -v b="$3" -v t="$1" -v aim="$4" 'BEGIN { printf "%s: %.2f (aim: at most %s)\n", t, a / b, aim }'; }
if [ $have_ffmpeg = yes ]; then
    ratio "p to c, all processors, over ffmpeg with all threads" "${wall_of["p to c 1024, ppm"]}" \
        "${wall_of["ffmpeg v360 p to c, all threads"]}" 0.25
    if [ $have_taskset = yes ]; then
        ratio "p to c, one processor, over ffmpeg on one processor" "${wall_of["p to c 1024, ppm, one processor"]}" \
            "${wall_of["ffmpeg v360 p to c, one processor"]}" 0.7
    fi
    ratio "b to p over ffmpeg's ball to equirectangular, all threads" "${wall_of["b to p 4096x2048, ppm"]}" \
        "${wall_of["ffmpeg v360 b to p, all threads"]}" 0.25
    ratio "p to persp over ffmpeg's flat, all threads" "${wall_of["p 8192x4096 to persp 1920x1080, ppm"]}" \
        "${wall_of["ffmpeg v360 p 8192x4096 to flat 1920x1080, all threads"]}" 0.3
    ratio "dfish to p over ffmpeg's dfisheye to e, all threads" "${wall_of["dfish 5760x2880 to p 5760x2880, ppm"]}" \
        "${wall_of["ffmpeg v360 dfisheye to e 5760x2880, all threads"]}" 0.4
else
    echo "ffmpeg is not installed: its rows are skipped (Debian package \"ffmpeg\")."
fi
if [ $have_taskset = no ]; then
    echo "taskset is missing or refused: the one-processor rows are skipped (util-linux)."
fi
# Per output pixel against p to c (6 x 1024^2 pixels): c to p has 4096 x
# 2048 (4/3 of them), h and rd twelve faces (2), i and eac six (1).
per_pixel() { awk -v a="$2" -v b="$3" -v k="$4" -v t="$1" 'BEGIN { printf "%s: %.2f (aim: at most 1.5)\n", t, (a / k) / b }'; }
pc=${wall_of["p to c 1024, ppm"]}
per_pixel "c to p over p to c, per output pixel" "${wall_of["c to p 4096x2048, ppm"]}" "$pc" 1.3333
per_pixel "p to h over p to c, per output pixel" "${wall_of["p to h 1024, ppm"]}" "$pc" 2
per_pixel "p to rd over p to c, per output pixel" "${wall_of["p to rd 1024, ppm"]}" "$pc" 2
per_pixel "p to i over p to c, per output pixel" "${wall_of["p to i 1024, ppm"]}" "$pc" 1
per_pixel "p to eac over p to c, per output pixel" "${wall_of["p to eac 1024, ppm"]}" "$pc" 1
ratio "/filter bilinear over the default" "${wall_of["p to c 1024, ppm, /filter bilinear"]}" "$pc" 1.2
ratio "/filter lanczos over the default" "${wall_of["p to c 1024, ppm, /filter lanczos"]}" "$pc" 1.6
ratio "/aa over the default" "${wall_of["p to c 1024, ppm, /aa"]}" "$pc" 1.4
echo "Peak memory over planes: the \"ratio\" column (aim: at most 1.1 for the default, 1.5 with /aa)."
echo "Load after the runs: $(uptime)"

if [ "$batch" -gt 0 ]; then
    echo
    echo "Whole files: $batch JPEGs of 6080 x 3040 to six PNG faces of 1536, one command a file in a shell loop."
    mkdir -p jpegs
    "$build/make_example" cam 6080 3040 >/dev/null
    for ((k = 0; k < batch; ++k)); do
        # Each file its own picture: the example turned by a different yaw.
        (cd jpegs && "$o" /it ppm /if p /ot jpg /of p /w 6080 /h 3040 /o "cam$k" /i ../cam /y $((k * 17)) >/dev/null)
    done
    ours_loop="for f in ../jpegs/cam*.jpg; do \"$o\" /it jpg /if p /ot png /of c /s 1536 /o \"\$(basename \"\$f\" .jpg)\" /i \"\${f%.jpg}\" >/dev/null || exit 1; done"
    ff_loop="for f in ../jpegs/cam*.jpg; do ffmpeg -v error -nostdin -y -i \"\$f\" -vf v360=e:c6x1 \"\$(basename \"\$f\" .jpg).png\" || exit 1; done"
    declare -a bw_ours bc_ours bw_ff bc_ff
    loop_once() {
        rm -rf bout && mkdir bout
        (cd bout && /usr/bin/time -f "%e %U %S" -o ../btime.txt bash -c "$1")
        awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' btime.txt
    }
    for ((r = 0; r < reps; ++r)); do
        read -r w c < <(loop_once "$ours_loop"); bw_ours+=("$w"); bc_ours+=("$c")
        png_bytes=$(cat bout/*.png | wc -c)
        if [ $have_ffmpeg = yes ]; then
            read -r w c < <(loop_once "$ff_loop"); bw_ff+=("$w"); bc_ff+=("$c")
            ff_bytes=$(cat bout/*.png | wc -c)
        fi
    done
    printf "ours:   wall %.2f s, processor %.2f s (medians), PNG bytes %s\n" "$(median "${bw_ours[@]}")" "$(median "${bc_ours[@]}")" "$png_bytes"
    if [ $have_ffmpeg = yes ]; then
        printf "ffmpeg: wall %.2f s, processor %.2f s (medians), PNG bytes %s\n" "$(median "${bw_ff[@]}")" "$(median "${bc_ff[@]}")" "$ff_bytes"
        ratio "batch wall time over ffmpeg's" "$(median "${bw_ours[@]}")" "$(median "${bw_ff[@]}")" 0.4
        ratio "batch processor time over ffmpeg's" "$(median "${bc_ours[@]}")" "$(median "${bc_ff[@]}")" 1.0
    fi
fi

echo
awk -v a="${wall_of[$lighting_label]}" 'BEGIN { printf "lighting row, all processors: %.2f s (aim: at most 1.0 s)\n", a }'
# The lighting row's files of the last round against the brute force.
(cd out && "$o" /it hdr /if p /ot ktx2 /of cg /s 256 /mips /prefilter ggx /irradiance 32 /sh 8 /vk rgba32f \
    /i ../prep/env >/dev/null && "$build/lighting_reference" ../prep/env.hdr pano.ktx2 pano_irradiance.ktx2 pano_sh.json)

echo
echo "Output hashes (sha256), of the last round:"
printf "%s" "$hashes"
echo
echo "The Python module on the p to c job: tools/bench_python.py (on the build tree build/)."

echo
# The tile pyramid against Pannellum's own tiler (tools/bench_tiles.sh).
"$root/tools/bench_tiles.sh" --program "$program" --make-example "$build/make_example" --work "$work/tiles"

echo
# The plan of frames: a frame through a plan against convert, p 4096 x 2048
# -> c 1024 (tools/plan_bench.cpp), and the Python plan on 100 frames
# against the C++ plan when the module is built in build/. With it, a plain
# read of as many bytes as the plan holds: the memory floor of a frame.
"$build/plan_bench" --reps "$reps" --bandwidth 1
# The same geometry on 8-bit frames gathered where they lie (into cs, c's
# faces as one picture), against convert of the floats they read as.
"$build/plan_bench" --reps "$reps" --raw 1
if [ -f "$root/build/python/omniremap.pyi" ] && [ -x "$root/build/plan_bench" ]; then
    # The interpreter the module was built for, which has numpy; another
    # python3 on PATH may not.
    python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$root/build/CMakeCache.txt")
    [ -x "$python" ] || python=python3
    if "$python" -c "import numpy" 2>/dev/null; then
        "$python" "$root/tools/bench_plan.py" "$root/build"
    else
        echo "Python plan row: $python has no numpy, not measured"
    fi
fi

echo
# Raw frames through the pipe between two ffmpeg processes against ffmpeg's
# v360 filter, 3840 x 1920 rgb24 -> eac 1280 (tools/bench_pipe.sh), and the
# pipe's floors: the same two ffmpeg processes with only a copy between.
"$root/tools/bench_pipe.sh" --program "$program" --work "$work/pipe" --floors 1
