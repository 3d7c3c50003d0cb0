#!/bin/sh
# Makes the pictures of docs/maps.md and README.md: the example panorama
# converted into every output kind, laid out as the files are stored, and a
# few rotations, written as PNG files into docs/img/.
#
# Usage: tools/make_pictures.sh [BUILD_DIR]    (default: build)
#
# Needs omniremap and make_example built in BUILD_DIR, and ImageMagick
# (magick, or /usr/bin/convert and /usr/bin/montage) for the PNG step. It
# installs nothing: when something is missing it says what and stops.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
out=$root/docs/img

missing=""
for tool in omniremap make_example; do
    [ -x "$build/$tool" ] || missing="$missing $build/$tool"
done
if [ -n "$missing" ]; then
    echo "Missing:$missing"
    echo "Build first: cmake -S . -B build && cmake --build build -j"
    exit 1
fi

# ImageMagick 7 has "magick"; version 6 has convert and montage. Other
# programs of the name convert exist (one stands in /usr/local/bin on some
# machines), so each is asked for its version before it is used.
is_imagemagick() { "$@" -version 2>/dev/null | grep -q ImageMagick; }
if command -v magick >/dev/null 2>&1 && is_imagemagick magick; then
    CONVERT="magick"
    MONTAGE="magick montage"
elif is_imagemagick /usr/bin/convert && is_imagemagick /usr/bin/montage; then
    CONVERT=/usr/bin/convert
    MONTAGE=/usr/bin/montage
else
    echo "Missing: ImageMagick (magick, or /usr/bin/convert and /usr/bin/montage)."
    echo "On Debian or Ubuntu it comes with: sudo apt-get install imagemagick"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

run() {  # run omniremap, quietly unless it fails
    if ! "$build/omniremap" "$@" >run.log; then
        cat run.log
        echo "omniremap $* failed"
        exit 1
    fi
}
png() {  # png SOURCE NAME [convert options]: write docs/img/NAME.png
    src=$1
    name=$2
    shift 2
    $CONVERT "$src" "$@" -strip -define png:compression-level=9 "$out/$name.png"
    echo "docs/img/$name.png"
}
strip6() {  # strip6 NAME: the six face files as stored, labelled, 3 x 2
    $MONTAGE -background white -pointsize 13 \
        -label pano.xp.ppm pano.xp.ppm -label pano.zn.ppm pano.zn.ppm \
        -label pano.xn.ppm pano.xn.ppm -label pano.zp.ppm pano.zp.ppm \
        -label pano.yp.ppm pano.yp.ppm -label pano.yn.ppm pano.yn.ppm \
        -tile 3x2 -geometry 128x128+3+3 -strip "$out/$1.png"
    echo "docs/img/$1.png"
}
cells() {  # cells IMAGE NAME LABEL0 ... LABEL11: the 3 x 4 cells, each labelled
    image=$1
    name=$2
    shift 2
    n=$(($($CONVERT "$image" -format %w info:) / 3))
    i=0
    for label in "$@"; do
        $CONVERT "$image" -crop "${n}x${n}+$((i % 3 * n))+$((i / 3 * n))" +repage "cell$i.ppm"
        i=$((i + 1))
    done
    $MONTAGE -background white -pointsize 12 \
        -label "$1" cell0.ppm -label "$2" cell1.ppm -label "$3" cell2.ppm \
        -label "$4" cell3.ppm -label "$5" cell4.ppm -label "$6" cell5.ppm \
        -label "$7" cell6.ppm -label "$8" cell7.ppm -label "$9" cell8.ppm \
        -label "${10}" cell9.ppm -label "${11}" cell10.ppm -label "${12}" cell11.ppm \
        -tile 3x4 -geometry "${n}x${n}+3+3" -strip "$out/$name.png"
    echo "docs/img/$name.png"
}

# The example panorama and its mirror ball.
"$build/make_example" example >/dev/null
"$build/make_example" --ball ball 256 >/dev/null
png example.ppm example -resize 512x256

# Six face files: cubemap, unicube, isocube.
for kind in c u i; do
    run /it ppm /if p /ot ppm /of $kind /s 128 /i example
    strip6 faces_$kind
done

# Vertical crosses.
for kind in cv uv iv; do
    run /it ppm /if p /ot ppm /of $kind /s 96 /i example
    png pano_cross.ppm cross_$kind
done
run /it ppm /if p /ot ppm /of cv /s 96 /i example
cells pano_cross.ppm cross_cells \
    "empty" "face 4: +y (yp)" "empty" \
    "face 0: +x (xp)" "face 3: -z (zp)" "face 2: -x (xn)" \
    "empty" "face 5: -y (yn), turned" "empty" \
    "empty" "face 1: +z (zn), turned" "empty"

# The GPU cube map: the six files in their order, the strip, the horizontal
# cross; and the equi-angular cubemap.
run /it ppm /if p /ot ppm /of cg /s 128 /i example
$MONTAGE -background white -pointsize 13 \
    -label pano_px.ppm pano_px.ppm -label pano_nx.ppm pano_nx.ppm \
    -label pano_py.ppm pano_py.ppm -label pano_ny.ppm pano_ny.ppm \
    -label pano_pz.ppm pano_pz.ppm -label pano_nz.ppm pano_nz.ppm \
    -tile 6x1 -geometry 128x128+3+3 -strip "$out/faces_cg.png"
echo "docs/img/faces_cg.png"
run /it ppm /if p /ot ppm /of cs /s 96 /i example
png pano_strip.ppm strip_cs
run /it ppm /if p /ot ppm /of ch /s 96 /i example
png pano_hcross.ppm hcross_ch
run /it ppm /if p /ot ppm /of eac /s 128 /i example
png pano_eac.ppm eac

# The camera kinds (black where a picture shows no direction), and the
# example back from a dual fisheye's two lenses.
run /it ppm /if p /ot ppm /of persp /w 320 /h 200 /fov 90 /i example
png pano.ppm camera_persp
run /it ppm /if p /ot ppm /of persp /w 320 /h 200 /look 30 10 0 /fov 90 /i example
png pano.ppm camera_persp_look
run /it ppm /if p /ot ppm /of fish /s 256 /fov 200 /i example
png pano.ppm camera_fish
run /it ppm /if p /ot ppm /of dfish /w 512 /h 256 /fov 195 /o dual /i example
png dual.ppm camera_dfish
run /it ppm /if dfish /ot ppm /of p /w 512 /h 256 /i dual /fov 195
png pano.ppm camera_dfish_back
run /it ppm /if p /ot ppm /of cyl /w 512 /h 200 /fov 120 /i example
png pano.ppm camera_cyl
run /it ppm /if p /ot ppm /of merc /w 512 /h 400 /fov 160 /i example
png pano.ppm camera_merc
run /it ppm /if p /ot ppm /of sg /w 256 /h 256 /look 0 -90 0 /fov 270 /i example
png pano.ppm camera_sg
run /it ppm /if p /ot ppm /of oct /s 256 /i example
png pano.ppm camera_oct

# The twelve-face kinds: the image, and its cells labelled.
run /it ppm /if p /ot ppm /of h /s 96 /i example
png pano.hp.ppm twelve_h
cells pano.hp.ppm twelve_h_cells \
    "cell 0: face 0" "cell 1: face 11" "cell 2: face 4" \
    "cell 3: face 5" "cell 4: face 1" "cell 5: face 8" \
    "cell 6: face 9" "cell 7: face 6" "cell 8: face 2" \
    "cell 9: face 3" "cell 10: face 10" "cell 11: face 7"
run /it ppm /if p /ot ppm /of rd /s 96 /i example
png pano.hp.ppm twelve_rd
cells pano.hp.ppm twelve_rd_cells \
    "cell 0: face 1" "cell 1: face 10" "cell 2: face 6" \
    "cell 3: face 5" "cell 4: face 0" "cell 5: face 9" \
    "cell 6: face 8" "cell 7: face 4" "cell 8: face 3" \
    "cell 9: face 2" "cell 10: face 11" "cell 11: face 7"

# Longitude-latitude output, made back from the cross, HEALPix and rhombic
# dodecahedron pictures: each should look like the example.
run /it ppm /if p /ot ppm /of cv /s 256 /i example
run /it ppm /if cv /ot ppm /of p /w 512 /h 256 /i pano
png pano.ppm latlong_from_cross
run /it ppm /if p /ot ppm /of h /s 256 /i example
run /it ppm /if h /ot ppm /of p /w 512 /h 256 /i pano
png pano.ppm latlong_from_h
run /it ppm /if p /ot ppm /of rd /s 256 /i example
run /it ppm /if rd /ot ppm /of p /w 512 /h 256 /i pano
png pano.ppm latlong_from_rd

# Rotations: /y 90 on a longitude-latitude output and on a cross.
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /y 90
png pano.ppm rotate_p_y90
run /it ppm /if p /ot ppm /of cv /s 96 /i example /y 90
png pano_cross.ppm rotate_cv_y90
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /x 90
png pano.ppm rotate_p_x90
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /z 90
png pano.ppm rotate_p_z90

# The camera angles: /yaw 90 and /pitch 30 on a longitude-latitude output.
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /yaw 90
png pano.ppm yaw_p_90
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /pitch 30
png pano.ppm pitch_p_30

# Two sources blended: the example and the example turned an eighth of a turn.
run /it ppm /if p /ot ppm /of p /w 512 /h 256 /i example /a 0.5 /i example /y 45 /a 0.5
png pano.ppm blend_two

# The mirror ball and what the disc kinds make of it.
png ball.ppm ball
run /it ppm /if b /ot ppm /of p /w 512 /h 256 /i ball
png pano.ppm ball_plain
run /it ppm /if b /ot ppm /of p /w 512 /h 256 /i ball /x 180 /z 90
png pano.ppm ball_x180_z90
run /it ppm /if b /ot ppm /of p /w 512 /h 256 /i ball /y 180
png pano.ppm ball_y180
$CONVERT ball.ppm -flop ball_flopped.ppm
run /it ppm /if b /ot ppm /of p /w 512 /h 256 /i ball_flopped /x 180 /z 90
png pano.ppm ball_flopped_x180_z90
# The same ball on a larger photograph, not cropped: /disc and /flop.
$CONVERT ball.ppm -bordercolor gray40 -border 0x0 -gravity northwest -background gray40 \
    -extent 336x296-48-24 ball_uncropped.ppm
png ball_uncropped.ppm ball_uncropped
run /it ppm /if b /ot ppm /of p /w 512 /h 256 /i ball_uncropped /x 180 /z 90 /disc 176 152 128 /flop
png pano.ppm ball_disc_flop_x180_z90

# Filters. A seam close-up: the example on 12-pixel cube faces, magnified
# back to a longitude-latitude map, by default (clamped at each face's
# edge) and with /filter bilinear (across the seams); the crop holds the
# corner where two side faces meet the top face.
run /it ppm /if p /ot ppm /of c /s 12 /o small /i example
run /it ppm /if c /ot ppm /of p /w 1024 /h 512 /o magnified /i small
png magnified.ppm seam_default -crop 96x72+80+116 +repage -filter point -resize 500%
run /it ppm /if c /ot ppm /of p /w 1024 /h 512 /filter bilinear /o magnified /i small
png magnified.ppm seam_bilinear -crop 96x72+80+116 +repage -filter point -resize 500%
# A checkerboard of one-pixel squares, 4096 x 2048, shrunk into a cross of
# 96-pixel faces without and with /aa: the default's four sub-samples pick
# a pattern out of it; prefiltered, every pixel is its mean, a flat grey.
$CONVERT -size 4096x2048 pattern:gray50 -alpha off -depth 8 checker.ppm
run /it ppm /if p /ot ppm /of cv /s 96 /o checker_out /i checker
png checker_out_cross.ppm checker_default
run /it ppm /if p /ot ppm /of cv /s 96 /aa /o checker_out /i checker
png checker_out_cross.ppm checker_aa
