#!/usr/bin/env bash
# Times switch_profile through the headless driver against `cp -a` of the same profile tree,
# in the same run and on the same file system, and prints the ratio. Then the longest hold of
# the user-interface thread during a switch: while it runs, an inline command is sent every
# 10 ms and the longest wait for its answer is taken (the driver handles requests on its own
# user-interface thread, as the window does).
#
#   bench/switch_profile.sh [--mods N] [--rounds R]
#
# The profile holds N mods (default 300) of 67 files each in four folders: about 20,000 files
# and 500 MB at the default size; files and bytes scale with N. Each round copies into an
# empty game "Mods" folder (switch) and into a fresh folder (cp -a), with caches warm; the
# best round of each counts. Needs build/default/tarnwick-bridge.
set -euo pipefail
cd "$(dirname "$0")/.."

mods=300
rounds=3
while (($#)); do
  case "$1" in
    --mods) mods="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "usage: $0 [--mods N] [--rounds R]" >&2; exit 2 ;;
  esac
done

bridge="$PWD/build/default/tarnwick-bridge"
if [[ ! -x "$bridge" ]]; then
  echo "build first: cmake --preset default && cmake --build --preset default" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
game="$XDG_DATA_HOME/Steam/steamapps/common/Stardew Valley"
mkdir -p "$game"

request() { printf '{"id":1,"cmd":"%s","args":%s}\n' "$1" "$2" | "$bridge"; }

id="$(request create_profile '{"name":"Bench"}' | sed -n 's/.*"id":"\([0-9a-f-]*\)".*/\1/p')"
profile="$XDG_CONFIG_HOME/Fernhollow/profiles/$id/Mods"

# Mod folders: a large assembly, a manifest, and small assets, data and translation files.
perl -e '
  use strict;
  my ($root, $mods) = @ARGV;
  open(my $rnd, "<:raw", "/dev/urandom") or die;
  read($rnd, my $pool, 4 << 20) == 4 << 20 or die;
  sub put {
    my ($path, $size) = @_;
    open(my $f, ">:raw", $path) or die "$path: $!";
    while ($size > 0) {
      my $n = $size < 65536 ? $size : 65536;
      print $f substr($pool, int(rand(length($pool) - $n)), $n);
      $size -= $n;
    }
    close($f) or die;
  }
  srand(1);
  for my $m (1 .. $mods) {
    my $dir = "$root/Mod$m";
    mkdir($_) or die "$_: $!" for ($dir, "$dir/assets", "$dir/data", "$dir/i18n");
    put("$dir/Mod$m.dll", 700_000 + int(rand(1_400_000)));
    put("$dir/manifest.json", 300 + int(rand(400)));
    for my $i (1 .. 65) {
      my $sub = ("assets", "data", "i18n")[$i % 3];
      put("$dir/$sub/file$i.bin", 512 + int(rand(7168)));
    }
  }
' "$profile" "$mods"

read -r files bytes < <(find "$profile" -type f -printf '%s\n' | awk '{n++; s+=$1} END {print n, s}')
printf 'profile: %d mods, %d files, %d MB\n' "$mods" "$files" "$((bytes / 1000000))"
find "$profile" -type f -exec cat {} + >/dev/null  # warm the cache

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
best_switch=""
best_cp=""
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$game/Mods" "$work/cp"
  mkdir "$game/Mods"
  sync
  start=$(now_ns)
  answer="$(request switch_profile "{\"profileId\":\"$id\"}")"
  switch_ns=$(($(now_ns) - start))
  if [[ "$answer" != *'"ok"'* ]]; then
    echo "switch_profile failed: $answer" >&2
    exit 1
  fi
  if ((round == 1)) && ! diff -r "$profile" "$game/Mods" >/dev/null; then
    echo "the game's Mods folder differs from the profile" >&2
    exit 1
  fi

  sync
  start=$(now_ns)
  cp -a "$profile" "$work/cp"
  cp_ns=$(($(now_ns) - start))

  echo "round $round: switch_profile $(seconds $switch_ns) s   cp -a $(seconds $cp_ns) s"
  if [[ -z "$best_switch" ]] || ((switch_ns < best_switch)); then best_switch=$switch_ns; fi
  if [[ -z "$best_cp" ]] || ((cp_ns < best_cp)); then best_cp=$cp_ns; fi
done

ratio="$(awk -v a="$best_switch" -v b="$best_cp" 'BEGIN { printf "%.2f", a / b }')"
echo "best: switch_profile $(seconds $best_switch) s, cp -a $(seconds $best_cp) s, ratio $ratio"

# The heartbeat: pings sent every 10 ms while one switch runs; each ping's wait is how long
# the user-interface thread was held before it could answer.
rm -rf "$game/Mods"
mkdir "$game/Mods"
python3 - "$bridge" "$id" <<'PY'
import json, subprocess, sys, threading, time
bridge, profile = sys.argv[1:3]
proc = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
sent, waits, done = {}, [], threading.Event()
switch_end = [None]
def read():
    for line in proc.stdout:
        answer = json.loads(line)
        now = time.monotonic()
        if answer.get("id") == 0:
            if "ok" not in answer:
                print("switch_profile failed:", answer, file=sys.stderr)
            switch_end[0] = now
            done.set()
        elif answer.get("id") in sent:
            waits.append(now - sent.pop(answer["id"]))
reader = threading.Thread(target=read)
reader.start()
def send(i, cmd, args):
    sent[i] = time.monotonic()
    proc.stdin.write((json.dumps({"id": i, "cmd": cmd, "args": args}) + "\n").encode())
start = time.monotonic()
send(0, "switch_profile", {"profileId": profile})
sent.pop(0)
i = 1
while not done.is_set():
    send(i, "get_game_mods_dir", {})
    i += 1
    done.wait(0.01)
proc.stdin.close()
reader.join()
proc.wait()
# A ping still unanswered when the switch answered waited at least until then.
waits += [switch_end[0] - t for t in sent.values()]
switch_s = switch_end[0] - start
longest = max(waits) * 1000 if waits else 0.0
print(f"heartbeat: {i - 1} pings during a switch of {switch_s:.3f} s; longest hold of the "
      f"user-interface thread {longest:.1f} ms (goal: at most 100 ms), "
      f"{longest / 1000 / switch_s:.2f} x the switch")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
