#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/, then runs every target, all
# at once, for a bounded time each, and prints the executions per target.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]    default 60 seconds, every target
#   tools/fuzz.sh --replay [TARGET...]     only run the committed seeds once
#
# Each target starts from its committed seeds in fuzz/corpus/TARGET/; what it
# finds goes to build-fuzz/corpus/TARGET/, and a crashing input to
# build-fuzz/artifacts/TARGET/, so the source tree is never written to.
# Exit status 0 when every target ran clean.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
replay=0
if [ $# -gt 0 ]; then
  case "$1" in
    --replay) replay=1; shift ;;
    ''|*[!0-9]*) ;;
    *) seconds=$1; shift ;;
  esac
fi

build=$root/build-fuzz
CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$build" \
  -DOMNIREMAP_FUZZ=ON -DOMNIREMAP_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  # The malformed files of the tests are seeds for every reader of files.
  [ "$t" != command_line_fuzz ] && seeds+=("tests/malformed")
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1)
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  if [ $replay -eq 1 ]; then
    "$build/$t" "${options[@]}" -runs=0 "${seeds[@]}" >"$build/logs/$t.log" 2>&1 &
  else
    "$build/$t" "${options[@]}" -max_total_time="$seconds" "$build/corpus/$t" "${seeds[@]}" \
      >"$build/logs/$t.log" 2>&1 &
  fi
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -n 1)
  printf '%-26s %-6s %12s executions\n' "$t" "$result" "${runs:-?}"
  if [ $result = FAILED ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/logs/$t.log" | sed 's/^/    /' | head -n 20
    echo "    full log: $build/logs/$t.log"
  fi
done
exit $failed
