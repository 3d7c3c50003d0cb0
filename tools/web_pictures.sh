#!/bin/bash
# The screenshots of docs/maps.md's tile pyramids: the example's pyramid in
# Pannellum, Marzipano and Photo Sphere Viewer, and our preview page beside
# the Pannellum one, each at yaw 30, pitch 20, horizontal field 90, taken in
# headless Chromium by tests/web/clients.mjs. Needs omniremap and
# make_example in build/ (or the directory given), Chromium and the npm
# packages of tests/web (tests/web/install.sh); writes docs/img/web_*.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$root/tests/web/install.sh" >/dev/null
"$build/make_example" "$work/example" 4096 2048 >/dev/null
for viewer in pannellum marzipano psv; do
    extra=""
    [ $viewer = pannellum ] && extra=/preview
    "$build/omniremap" /it pfm /if p /ot jpg /of tiles /tiles $viewer /tile 256 /o "$work/$viewer" $extra \
        /i "$work/example" >/dev/null
done
view='"yaw": 30, "pitch": 20, "hfov": 90'
cat >"$work/jobs.json" <<JOBS
{"data": "$work", "width": 480, "height": 360, "shots": [
 {"page": "pannellum.html", "base": "/data/pannellum", $view, "out": "$root/docs/img/web_pannellum.png"},
 {"page": "marzipano.html", "base": "/data/marzipano", $view, "out": "$root/docs/img/web_marzipano.png"},
 {"page": "psv.html", "base": "/data/psv", $view, "out": "$root/docs/img/web_psv.png"},
 {"page": "/data/pannellum.html", $view, "out": "$root/docs/img/web_preview.png"}]}
JOBS
node "$root/tests/web/clients.mjs" "$work/jobs.json"
ls "$root"/docs/img/web_*.png
