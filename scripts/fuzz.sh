#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time
# (seconds, default 60) from its seed corpus, with inputs of up to 64 KB tried
# from the start (no slow growth of the length), so that long lines and many
# lines come up too. Fails on the first crash, leak, hang or memory overrun.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
shopt -s nullglob
targets=("$top"/fuzz/*_fuzz.cpp)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZYN_FUZZ=ON -DZYN_WERROR=ON -DZYN_BUILD_APP=OFF -DZYN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  work=$(mktemp -d)
  seeds=()
  [ -d "$top/fuzz/corpus/$name" ] && seeds+=("$top/fuzz/corpus/$name")
  # <name>.seeds lists further seed folders, relative to the top, one a line.
  if [ -f "$top/fuzz/$name.seeds" ]; then
    while read -r extra; do
      [ -n "$extra" ] && [ -d "$top/$extra" ] && seeds+=("$top/$extra")
    done < "$top/fuzz/$name.seeds"
  fi
  dict=()
  [ -f "$top/fuzz/$name.dict" ] && dict+=("-dict=$top/fuzz/$name.dict")
  echo "== $name for ${seconds}s"
  mkdir -p "$build/artifacts"
  set +e
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$name" -max_total_time="$seconds" -max_len=65536 -len_control=0 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dict[@]}" -artifact_prefix="$build/artifacts/$name-" \
      "$work" "${seeds[@]}" > "$build/$name.log" 2>&1
  status=$?
  set -e
  tail -n 25 "$build/$name.log"
  rm -rf "$work"
  [ "$status" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
