#!/usr/bin/env bash
# Time from process start to the frame drawn (the header bar and the active tab's gold
# underline on screen), measured from outside by polling a private Xvfb server. Tarnwick is
# measured with an empty state and with a "state.json" of 50 profiles x 300 mods, against a
# bare WebKitGTK window showing the same two colours, alternately, in the same run. Then the
# embedded page's sizes after Brotli. Usage: bench/first_paint.sh [ROUNDS] [BEFORE] (default 15
# rounds). BEFORE, a tarnwick built from another commit, is measured in the same alternation,
# so that a change is shown before and after in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-15}"
before="${2:-}"
if [[ -n "$before" && ! -x "$before" ]]; then
  echo "first_paint: $before is not a program" >&2
  exit 1
fi
out="bench/out"
mkdir -p "$out"

# A fresh clone has neither the page's npm packages nor, perhaps, the system's: scripts/setup
# installs what is missing (it only checks when everything is there).
if ! scripts/setup >"$out/setup.log" 2>&1; then
  echo "first_paint: scripts/setup failed; see $out/setup.log:" >&2
  tail -n 20 "$out/setup.log" >&2
  exit 1
fi
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "first_paint: $tool is missing (scripts/setup)" >&2; exit 1; }
done
if ! { scripts/build default &&
  cmake --build --preset default --target bench-bare-webview bench-first-paint bench-brotli-size; } \
  >"$out/build.log" 2>&1; then
  echo "first_paint: the build failed; see $out/build.log:" >&2
  tail -n 30 "$out/build.log" >&2
  exit 1
fi
build=build/default

exec 3< <(Xvfb -displayfd 1 -noreset -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb_pid <&3
read -r display_number <&3
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"

# A "state.json" of 50 profiles with 300 mods each.
big_state="$out/state-50x300.json"
python3 - "$big_state" <<'PY'
import json, sys, uuid
profiles = [{"id": str(uuid.UUID(int=p + 1, version=4)), "name": f"Profile {p}",
             "mods": [{"name": f"Mod {p}-{m}", "version": "1.0.0", "hash": f"{p:032x}{m:032x}",
                       "file_name": f"Mod{p}_{m}.zip_extracted"} for m in range(300)]}
            for p in range(50)]
state = {"active_profile_id": profiles[0]["id"], "profiles": profiles,
         "backend_url": "http://127.0.0.1:5000"}
json.dump(state, open(sys.argv[1], "w"), indent=2)
PY

# One start with a fresh home folder each time, so no run finds another's web view data.
# The first argument is the "state.json" to start with, or "-" for none.
measure() {
  local home state="$1" attempt
  shift
  # A start that never draws (seen now and then on a loaded machine, from either program) is
  # noted and tried once more, so that one such start does not end the whole run.
  for attempt in 1 2; do
    home="$(mktemp -d)"
    if [[ "$state" != - ]]; then
      mkdir -p "$home/config/Fernhollow"
      cp "$state" "$home/config/Fernhollow/state.json"
    fi
    if HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      "$build/bench/bench-first-paint" 8 8 3a2010 225 50 f0c040 -- "$@"; then
      rm -rf "$home"
      return
    fi
    rm -rf "$home"
    echo "$1" >>"$out/never-drawn.txt"
  done
  return 1
}

: >"$out/tarnwick.txt"
: >"$out/tarnwick-big.txt"
: >"$out/bare.txt"
: >"$out/before.txt"
: >"$out/before-big.txt"
: >"$out/never-drawn.txt"
for ((i = 0; i < rounds; i++)); do
  measure - "$build/tarnwick" >>"$out/tarnwick.txt"
  measure "$big_state" "$build/tarnwick" >>"$out/tarnwick-big.txt"
  measure - "$build/bench/bench-bare-webview" >>"$out/bare.txt"
  if [[ -n "$before" ]]; then
    measure - "$before" >>"$out/before.txt"
    measure "$big_state" "$before" >>"$out/before-big.txt"
  fi
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ours="$(median "$out/tarnwick.txt")"
big="$(median "$out/tarnwick-big.txt")"
bare="$(median "$out/bare.txt")"
echo "frame drawn, median of $rounds starts (load average: $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  tarnwick, empty state        ${ours} ms"
echo "  tarnwick, 50 x 300 mods      ${big} ms"
echo "  bare WebKitGTK page          ${bare} ms"
awk -v a="$ours" -v c="$big" -v b="$bare" 'BEGIN {
  printf "  ratio, empty state          %.2f (goal: at most 1.10)\n", a / b
  printf "  ratio, 50 x 300 mods        %.2f (goal: at most 1.15)\n", c / b
}'
if [[ -n "$before" ]]; then
  was="$(median "$out/before.txt")"
  was_big="$(median "$out/before-big.txt")"
  echo "  before ($before):"
  echo "    empty state                ${was} ms"
  echo "    50 x 300 mods              ${was_big} ms"
  awk -v a="$was" -v c="$was_big" -v b="$bare" 'BEGIN {
    printf "    ratio, empty state        %.2f\n", a / b
    printf "    ratio, 50 x 300 mods      %.2f\n", c / b
  }'
fi

if [[ -s "$out/never-drawn.txt" ]]; then
  echo "  starts that never drew the frame and were tried again: $(sort "$out/never-drawn.txt" | uniq -c | tr -s ' \n' ' ')"
fi

echo "embedded page after Brotli (goal: script at most 120 KB, style sheet at most 25 KB):"
# The page ships WOFF2 only; an older build may still hold WOFF files.
shopt -s nullglob
"$build/bench/bench-brotli-size" dist/assets/*.js dist/assets/*.css dist/assets/*.woff2 \
  dist/assets/*.woff | awk '{
    kind = $3 ~ /\.js$/ ? "script" : $3 ~ /\.css$/ ? "style sheet" : "font"
    n = split($3, parts, "/")
    printf "  %-12s %-52s %7.1f KB -> %6.1f KB\n", kind, parts[n], $1 / 1000, $2 / 1000
  }'
