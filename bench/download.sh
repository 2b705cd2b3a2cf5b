#!/usr/bin/env bash
# Downloads a file from a loopback server through tarnwick-bridge (download_mod_to_profile)
# and with `curl -o` in the same run; prints the best of each, the ratio and the number
# of progress events.
#   bench/download.sh [--mb N] [--rounds R]     (defaults: 200 MB, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
mb=200
rounds=3
while (($#)); do
  case "$1" in
    --mb) mb="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
bridge=build/default/tarnwick-bridge
[[ -x $bridge ]] || { echo "build first: scripts/build default" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www"
head -c "$((mb * 1024 * 1024))" /dev/urandom > "$work/www/mod.bin"
port=$((20000 + RANDOM % 20000))
(cd "$work/www" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
url="http://127.0.0.1:$port/mod.bin"

now() { date +%s.%N; }
best_bridge=999999 best_curl=999999 events=0
for round in $(seq "$rounds"); do
  home="$work/home$round"
  mkdir -p "$home/config/Fernhollow"
  printf '{"active_profile_id": null, "profiles": [{"id": "p", "name": "P", "mods": []}], "backend_url": "x"}' \
    > "$home/config/Fernhollow/state.json"
  req='{"id": 1, "cmd": "download_mod_to_profile", "args": {"profileId": "p", "url": "'"$url"'", "fileName": "mod.bin", "modRef": {"name": "m", "version": "1", "hash": "h", "file_name": "mod.bin"}}}'
  start=$(now)
  echo "$req" | HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    "$bridge" > "$work/out.txt"
  t=$(echo "$(now) - $start" | bc)
  grep -q '"ok"' "$work/out.txt" || { echo "download failed: $(tail -1 "$work/out.txt")" >&2; exit 1; }
  events=$(grep -c '"event"' "$work/out.txt" || true)
  best_bridge=$(echo "if ($t < $best_bridge) $t else $best_bridge" | bc)

  rm -f "$work/curl.bin"
  start=$(now)
  curl -s -o "$work/curl.bin" "$url"
  t=$(echo "$(now) - $start" | bc)
  best_curl=$(echo "if ($t < $best_curl) $t else $best_curl" | bc)
  rm -rf "$home" "$work/curl.bin"
done
printf 'download %d MB: tarnwick-bridge %.3f s, curl -o %.3f s, ratio %.2f, %d progress events\n' \
  "$mb" "$best_bridge" "$best_curl" "$(echo "$best_bridge / $best_curl" | bc -l)" "$events"
