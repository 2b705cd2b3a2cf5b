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

# The heartbeat: pings sent every 10 ms, first for 3 s with nothing else running (the
# reference: how late this machine answers anyway), then while one switch runs; each ping's
# wait is how long the user-interface thread was held before it could answer. A ping is a
# name that is no command: the shell answers it on that thread without touching a file.
rm -rf "$game/Mods"
mkdir "$game/Mods"
python3 - "$bridge" "$id" <<'PY'
import json, subprocess, sys, threading, time
bridge, profile = sys.argv[1:3]
proc = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
sent, waits, lock = {}, [], threading.Lock()
switch_done, switch_end = threading.Event(), [None]
def read():
    for line in proc.stdout:
        answer = json.loads(line)
        now = time.monotonic()
        with lock:
            if answer.get("id") == 0:
                if "ok" not in answer:
                    print("switch_profile failed:", answer, file=sys.stderr)
                switch_end[0] = now
                switch_done.set()
            elif answer.get("id") in sent:
                waits.append(now - sent.pop(answer["id"]))
reader = threading.Thread(target=read)
reader.start()
next_id = [1]
def send(cmd, args, i=None):
    with lock:
        if i is None:
            i = next_id[0]
            next_id[0] += 1
            sent[i] = time.monotonic()
        proc.stdin.write((json.dumps({"id": i, "cmd": cmd, "args": args}) + "\n").encode())
def beat(until):
    while not until():
        send("heartbeat", {})
        time.sleep(0.01)
    time.sleep(0.1)
    with lock:
        taken, left = list(waits), list(sent.values())
        waits.clear()
        sent.clear()
    now = time.monotonic()
    return taken + [now - t for t in left], len(taken) + len(left)
# The driver's start is not measured: the beat begins once it answers.
send("heartbeat", {})
while True:
    with lock:
        if not sent:
            waits.clear()
            break
    time.sleep(0.005)
end = time.monotonic() + 3
idle, idle_n = beat(lambda: time.monotonic() >= end)
start = time.monotonic()
send("switch_profile", {"profileId": profile}, i=0)
busy, busy_n = beat(switch_done.is_set)
proc.stdin.close()
reader.join()
proc.wait()
switch_s = switch_end[0] - start
idle_ms, busy_ms = max(idle) * 1000, max(busy) * 1000
print(f"heartbeat, longest wait for an answer: {idle_ms:.1f} ms over 3 s with nothing running "
      f"({idle_n} pings), {busy_ms:.1f} ms during a switch of {switch_s:.3f} s ({busy_n} pings); "
      f"ratio {busy_ms / idle_ms:.2f}; goal: the user-interface thread never held over 100 ms")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
