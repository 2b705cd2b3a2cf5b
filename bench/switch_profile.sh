#!/usr/bin/env bash
# Times switch_profile through the headless driver against `cp -a` of the same profile tree,
# in the same run and on the same file system, and prints the ratio. Then the longest hold of
# the user-interface thread during a switch: while it runs, an inline command is sent every
# 10 ms and the longest wait for its answer is taken (the driver handles requests on its own
# user-interface thread, as the window does).
#
#   bench/switch_profile.sh [--shape modpack|small|both] [--mods N] [--rounds R]
#                           [--bridge LABEL=PATH]...
#
# Two shapes of profile:
# - modpack: N mods (default 300) of 67 files each in four folders: about 20,000 files and
#   500 MB at the default size; files and bytes scale with N;
# - small: 50,000 files of under 1 KB in 500 content packs (the many small files of a large
#   modpack's content packs).
# Each round copies into an empty game "Mods" folder (switch) and into a fresh folder (cp -a),
# after the disk is synced, with the source in the cache; the best round of each counts.
# Between timings the copies are moved aside, not removed: removing tens of thousands of files
# takes minutes on a disk that discards what is freed, and would run on into the next timing.
# They are removed in the background when the bench ends.
# --bridge (repeatable) times other builds' drivers in the same rounds, on the same tree, each
# against the same `cp -a` (default: this checkout's build/default/tarnwick-bridge). Then the
# comparison of the game's unchanged copy with the profile (changed_entries, this checkout's
# build/default/bench/bench-tree-diff, built here when missing) after a switch by the first driver,
# against that driver's best switch.
set -euo pipefail
cd "$(dirname "$0")/.."

shape=both
mods=300
rounds=3
bridges=()
while (($#)); do
  case "$1" in
    --shape) shape="$2"; shift 2 ;;
    --mods) mods="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --bridge) bridges+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--shape modpack|small|both] [--mods N] [--rounds R] [--bridge LABEL=PATH]..." >&2; exit 2 ;;
  esac
done
case "$shape" in
  modpack | small) shapes=("$shape") ;;
  both) shapes=(modpack small) ;;
  *) echo "--shape: modpack, small or both" >&2; exit 2 ;;
esac
if ((${#bridges[@]} == 0)); then bridges=("this=$PWD/build/default/tarnwick-bridge"); fi
for entry in "${bridges[@]}"; do
  if [[ "$entry" != *=* || ! -x "${entry#*=}" ]]; then
    echo "no driver at '${entry#*=}': build first (scripts/build default), or give LABEL=PATH" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX")"
trap '(nohup rm -rf "$work" >/dev/null 2>&1 &)' EXIT
mkdir "$work/aside"
aside=0
# Moves what is at the given paths out of the way, into the bench's own folder (a rename).
set_aside() {
  for path in "$@"; do
    if [[ -e "$path" ]]; then
      aside=$((aside + 1))
      mv "$path" "$work/aside/$aside"
    fi
  done
}
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
game="$XDG_DATA_HOME/Steam/steamapps/common/Stardew Valley"
mkdir -p "$game"
first_bridge="${bridges[0]#*=}"
first_label="${bridges[0]%%=*}"
tree_diff="$PWD/build/default/bench/bench-tree-diff"
if [[ ! -x "$tree_diff" ]]; then
  cmake --build --preset default --target bench-tree-diff >/dev/null
fi

request() { printf '{"id":1,"cmd":"%s","args":%s}\n' "$2" "$3" | "$1"; }

# Fills a profile's "Mods" folder in the given shape.
make_profile() {
  perl -e '
    use strict;
    my ($root, $shape, $mods) = @ARGV;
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
    if ($shape eq "modpack") {
      # Mod folders: a large assembly, a manifest, and small assets, data and translation files.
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
    } else {
      # Content packs: a manifest, a content file, translations and small assets in folders.
      for my $p (1 .. 500) {
        my $dir = "$root/[CP] Pack$p";
        mkdir($_) or die "$_: $!"
          for ($dir, "$dir/i18n", "$dir/assets", map { "$dir/assets/set$_" } 1 .. 4);
        put("$dir/manifest.json", 200 + int(rand(400)));
        put("$dir/content.json", 300 + int(rand(700)));
        put("$dir/i18n/lang$_.json", 100 + int(rand(900))) for 1 .. 8;
        put("$dir/assets/set" . (1 + $_ % 4) . "/tile$_.png", 100 + int(rand(900))) for 1 .. 90;
      }
    }
  ' "$1" "$2" "$mods"
}

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# The heartbeat: pings sent every 10 ms, first for 3 s with nothing else running (the
# reference: how late this machine answers anyway), then while one switch runs; each ping's
# wait is how long the user-interface thread was held before it could answer. A ping is a
# name that is no command: the shell answers it on that thread without touching a file.
heartbeat() {
python3 - "$1" "$2" <<'PY'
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
}

for shape in "${shapes[@]}"; do
  id="$(request "$first_bridge" create_profile "{\"name\":\"Bench $shape\"}" |
    sed -n 's/.*"id":"\([0-9a-f-]*\)","name":"Bench '"$shape"'".*/\1/p')"
  profile="$XDG_CONFIG_HOME/Fernhollow/profiles/$id/Mods"
  make_profile "$profile" "$shape"
  read -r files bytes < <(find "$profile" -type f -printf '%s\n' | awk '{n++; s+=$1} END {print n, s}')
  printf '%s profile: %d files, %d MB\n' "$shape" "$files" "$((bytes / 1000000))"
  find "$profile" -type f -exec cat {} + >/dev/null  # warm the cache

  declare -A best=()
  for ((round = 1; round <= rounds; round++)); do
    line="round $round:"
    for entry in "${bridges[@]}"; do
      label="${entry%%=*}"
      bridge="${entry#*=}"
      set_aside "$game/Mods" "$game"/Mods.original*
      mkdir "$game/Mods"
      sync
      start=$(now_ns)
      answer="$(request "$bridge" switch_profile "{\"profileId\":\"$id\"}")"
      ns=$(($(now_ns) - start))
      if [[ "$answer" != *'"ok"'* ]]; then
        echo "$label: switch_profile failed: $answer" >&2
        exit 1
      fi
      if ((round == 1)) && ! diff -r --no-dereference "$profile" "$game/Mods" >/dev/null; then
        echo "$label: the game's Mods folder differs from the profile" >&2
        exit 1
      fi
      line+="  $label $(seconds $ns) s"
      if [[ -z "${best[$label]:-}" ]] || ((ns < best[$label])); then best[$label]=$ns; fi
    done

    set_aside "$work/cp"
    sync
    start=$(now_ns)
    cp -a "$profile" "$work/cp"
    ns=$(($(now_ns) - start))
    line+="  cp -a $(seconds $ns) s"
    if [[ -z "${best[cp]:-}" ]] || ((ns < best[cp])); then best[cp]=$ns; fi
    set_aside "$work/cp"
    echo "$line"
  done
  for entry in "${bridges[@]}"; do
    label="${entry%%=*}"
    ratio="$(awk -v a="${best[$label]}" -v b="${best[cp]}" 'BEGIN { printf "%.2f", a / b }')"
    echo "best ($shape): $label $(seconds "${best[$label]}") s, cp -a $(seconds "${best[cp]}") s, ratio $ratio"
  done

  set_aside "$game/Mods" "$game"/Mods.original*
  mkdir "$game/Mods"
  request "$first_bridge" switch_profile "{\"profileId\":\"$id\"}" >/dev/null
  sync
  read -r ms changed < <("$tree_diff" "$game/Mods" "$profile" 3)
  share="$(awk -v ms="$ms" -v ns="${best[$first_label]}" 'BEGIN { printf "%.1f", ms * 1e6 / ns * 100 }')"
  echo "comparison of the unchanged copy ($shape): $ms ms, $changed entries changed, $share % of the best switch of $first_label"
  unset best

  # A real switch away from a profile whose copy the game holds unchanged, with and without the
  # comparison that brings the game's writes back: the same switch, once from that profile (its
  # copy is compared) and once from a profile without a folder (nothing to compare); both
  # discard the earlier copy.
  bare="$(request "$first_bridge" create_profile "{\"name\":\"Bare $shape\"}" |
    sed -n 's/.*"id":"\([0-9a-f-]*\)","name":"Bare '"$shape"'".*/\1/p')"
  rm -r "$XDG_CONFIG_HOME/Fernhollow/profiles/$bare"
  with=0 without=0
  for ((round = 1; round <= rounds; round++)); do
    request "$first_bridge" switch_profile "{\"profileId\":\"$bare\"}" >/dev/null
    sync
    start=$(now_ns)
    request "$first_bridge" switch_profile "{\"profileId\":\"$id\"}" >/dev/null
    ns=$(($(now_ns) - start))
    if ((without == 0 || ns < without)); then without=$ns; fi
    sync
    start=$(now_ns)
    request "$first_bridge" switch_profile "{\"profileId\":\"$id\"}" >/dev/null
    ns=$(($(now_ns) - start))
    if ((with == 0 || ns < with)); then with=$ns; fi
  done
  added="$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.1f", (a - b) / b * 100 }')"
  echo "unchanged switch ($shape), $first_label: with the comparison $(seconds "$with") s, without $(seconds "$without") s, added $added %"

  for entry in "${bridges[@]}"; do
    label="${entry%%=*}"
    bridge="${entry#*=}"
    set_aside "$game/Mods" "$game"/Mods.original*
    mkdir "$game/Mods"
    printf '%s (%s) ' "$label" "$shape"
    heartbeat "$bridge" "$id"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
