#!/bin/bash
# An 8192 x 4096 JPEG to a Pannellum tile pyramid: ours against Pannellum's
# own generate.py (from its npm package, tests/web/node_modules) with Hugin's
# nona, in interleaved rounds (ours, then theirs, --reps times), the median
# wall time of each, the peak memory of each, and the two pyramids compared
# tile by tile (PSNR in dB, the lowest tile and the mean). Then our time and
# peak memory for 16384 x 8192 and 23168 x 11584 (the largest 2:1 picture
# within the program's 2^28 pixels), each against the source's 8-bit plane
# (width x height x 3 bytes). Both tools write JPEG tiles at quality 75,
# generate.py's default. The load (uptime) is printed before and after.
#
# Usage: tools/bench_tiles.sh --program PATH --make-example PATH [--reps N] [--work DIR]
#
# A measurement, not a test. It needs GNU time (/usr/bin/time), the npm
# packages of tests/web (tests/web/install.sh), and for the peer's rows
# Debian's hugin-tools (nona) and python3-pil for /usr/bin/python3; without
# them those rows are skipped with a note.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
program=""
example=""
reps=3
work=""
while [ $# -gt 0 ]; do
    case $1 in
    --program) program=$2; shift 2 ;;
    --make-example) example=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "Unknown option: $1"; sed -n '9p' "$0"; exit 1 ;;
    esac
done
[ -n "$program" ] && [ -n "$example" ] || { sed -n '9p' "$0"; exit 1; }
[ -n "$work" ] || work=$(mktemp -d)
mkdir -p "$work"
generate=$root/tests/web/node_modules/pannellum/utils/multires/generate.py

# Seconds and peak MiB of one run: "SECONDS MIB".
timed() {
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/run.err" || {
        echo "failed: $*" >&2; cat "$work/run.err" >&2; exit 1; }
    awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$work/time.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$example" "$work/example" 8192 4096 >/dev/null
"$program" /it pfm /if p /ot jpg /of p /w 8192 /h 4096 /q 95 /o "$work/src8k" /i "$work/example" >/dev/null
# The larger sources are made from the 8192 x 4096 one by the program.
"$program" /it jpg /if p /ot jpg /of p /w 16384 /h 8192 /q 95 /o "$work/src16k" /i "$work/src8k" >/dev/null
"$program" /it jpg /if p /ot jpg /of p /w 23168 /h 11584 /q 95 /o "$work/src23k" /i "$work/src8k" >/dev/null

echo "Load before: $(uptime)"
have_peer=1
if ! command -v nona >/dev/null 2>&1 || ! /usr/bin/python3 -c 'import PIL' 2>/dev/null || [ ! -f "$generate" ]; then
    have_peer=0
fi
ours=""
ours_mib=0
theirs=""
theirs_mib=0
for _ in $(seq "$reps"); do
    rm -rf "$work/ours"
    read -r s m < <(timed "$program" /it jpg /if p /ot jpg /of tiles /q 75 /o "$work/ours" /i "$work/src8k")
    ours="$ours$s"$'\n'
    ours_mib=$(awk -v a="$ours_mib" -v b="$m" 'BEGIN { print (b > a ? b : a) }')
    [ "$have_peer" = 1 ] || continue
    rm -rf "$work/theirs"
    # generate.py wants its input by a name relative to the directory it runs in.
    read -r s m < <(cd "$work" && timed /usr/bin/python3 "$generate" -n "$(command -v nona)" -o theirs src8k.jpg)
    theirs="$theirs$s"$'\n'
    theirs_mib=$(awk -v a="$theirs_mib" -v b="$m" 'BEGIN { print (b > a ? b : a) }')
done
ours=$(printf "%s" "$ours" | median)

echo "Tile pyramids (Pannellum layout, JPEG quality 75), seconds, peak MiB, peak over the source's 8-bit plane:"
plane() { awk -v w="$1" -v h="$2" -v m="$3" 'BEGIN { printf "%.2f", m / (w * h * 3 / 1048576) }'; }
printf "  %-46s %8.2f %9.1f %6s\n" "omniremap, 8192 x 4096 JPEG" "$ours" "$ours_mib" "$(plane 8192 4096 "$ours_mib")"
for size in "16384 8192 src16k" "23168 11584 src23k"; do
    set -- $size
    rm -rf "$work/big"
    read -r s m < <(timed "$program" /it jpg /if p /ot jpg /of tiles /q 75 /o "$work/big" /i "$work/$3")
    printf "  %-46s %8.2f %9.1f %6s\n" "omniremap, $1 x $2 JPEG" "$s" "$m" "$(plane "$1" "$2" "$m")"
done
rm -rf "$work/big" "$work/src16k.jpg" "$work/src23k.jpg"

if [ "$have_peer" = 0 ]; then
    echo "  generate.py is skipped: it needs nona (hugin-tools), python3-pil and tests/web/install.sh."
    echo "Load after: $(uptime)"
    exit 0
fi
theirs=$(printf "%s" "$theirs" | median)
printf "  %-46s %8.2f %9.1f\n" "generate.py with nona, 8192 x 4096 JPEG" "$theirs" "$theirs_mib"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  ours over generate.py: %.3f (aim: at most 0.1)\n", a / b }'
diff <(grep -v '^ *"hfov"' "$work/ours/config.json") <(grep -v '^ *"hfov"' "$work/theirs/config.json") \
    >/dev/null && echo "  config.json: the same multiRes block" || echo "  config.json: the multiRes blocks differ"
/usr/bin/python3 - "$work/ours" "$work/theirs" <<'PY'
import math, os, sys
from PIL import Image
ours, theirs = sys.argv[1], sys.argv[2]
names = sorted(os.path.relpath(os.path.join(d, f), theirs) for d, _, fs in os.walk(theirs) for f in fs
               if f.endswith('.jpg'))
missing = [n for n in names if not os.path.exists(os.path.join(ours, n))]
values = []
for n in names:
    if n in missing: continue
    a = Image.open(os.path.join(ours, n)).convert('RGB')
    b = Image.open(os.path.join(theirs, n)).convert('RGB')
    if a.size != b.size:
        print('  %s: %s here, %s there' % (n, a.size, b.size)); continue
    pa, pb = a.tobytes(), b.tobytes()
    mse = sum((x - y) ** 2 for x, y in zip(pa, pb)) / len(pa)
    values.append((10 * math.log10(255 * 255 / mse) if mse else 99.0, n))
values.sort()
print('  tiles compared: %d of %d (%d missing here); PSNR lowest %.2f dB (%s), mean %.2f dB (aim: at least 35)'
      % (len(values), len(names), len(missing), values[0][0], values[0][1], sum(v for v, _ in values) / len(values)))
PY
echo "Load after: $(uptime)"
