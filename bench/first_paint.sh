#!/usr/bin/env bash
# Time from process start to the page's first rendering, measured from outside: the
# screen of a private Xvfb server is polled until the page's background colour shows.
# Tarnwick is measured against a bare WebKitGTK window showing a one-line page of the same
# colour, alternately, in the same run. Usage: bench/first_paint.sh [ROUNDS] (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-15}"
scripts/build default >/dev/null
cmake --build --preset default --target bench-bare-webview bench-first-paint >/dev/null
build=build/default
out="bench/out"
mkdir -p "$out"

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display_number <&3
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"

# One start with a fresh home folder each time, so no run finds another's web view data.
measure() {
  local home
  home="$(mktemp -d)"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    "$build/bench/bench-first-paint" 8 8 3a2010 -- "$@"
  rm -rf "$home"
}

: >"$out/tarnwick.txt"
: >"$out/bare.txt"
for ((i = 0; i < rounds; i++)); do
  measure "$build/tarnwick" >>"$out/tarnwick.txt"
  measure "$build/bench/bench-bare-webview" >>"$out/bare.txt"
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ours="$(median "$out/tarnwick.txt")"
bare="$(median "$out/bare.txt")"
echo "first rendering, median of $rounds starts:"
echo "  tarnwick            ${ours} ms"
echo "  bare WebKitGTK page ${bare} ms"
awk -v a="$ours" -v b="$bare" 'BEGIN {printf "  ratio               %.2f (goal: at most 1.20)\n", a / b}'
