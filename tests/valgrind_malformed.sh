#!/usr/bin/env bash
# Every malformed file of tests/malformed/ converted by the program under
# valgrind's memcheck, as a longitude-latitude source: each must be refused
# (status 1) with no memcheck error, so that no read of an uninitialised
# byte, in the program or the format libraries, decides what is written.
# A file that converted with status 0 would be reporting values it does
# not hold. Usage: valgrind_malformed.sh PROGRAM MALFORMED_DIR
set -euo pipefail
program=$1
corpus=$2
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one() {
  local file=$1 program=$2 work=$3
  local name ext dir status
  name=$(basename "$file")
  ext=${name##*.}
  dir=$work/${name%.*}
  mkdir -p "$dir"
  cp "$file" "$dir/src.$ext"
  status=0
  (cd "$dir" && valgrind -q --error-exitcode=99 --exit-on-first-error=yes \
    "$program" /it "$ext" /if p /ot pfm /of p /w 8 /h 4 /o out /i src) >"$dir/log" 2>&1 || status=$?
  if [ "$status" -ne 1 ]; then
    echo "$name: status $status (1 expected)"
    cat "$dir/log"
    return 1
  fi
}
export -f one
# The files of a format (the others are good pictures of the wrong shape
# for a layout).
files=$(ls "$corpus"/{ppm,pfm,tga,png,jpg,exr,tif,hdr}_*)
[ -n "$files" ] || { echo "no malformed files in $corpus" >&2; exit 1; }
printf '%s\n' $files | xargs -P 4 -I{} bash -c 'one "$@"' _ {} "$program" "$work"
echo "$(printf '%s\n' $files | wc -l) files refused, no memcheck error"
