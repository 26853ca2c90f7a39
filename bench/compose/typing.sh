#!/usr/bin/env bash
# Typing in a compose window whose text is SIZE (1 MB, lines of 64 characters) in the real
# program, against a REFERENCE build (one from before the typed mail was written while typed)
# in the same rounds, alternating. Each run opens the window from a recovery file, types KEYS
# (300) characters at the end of the text with xdotool as fast as it sends them, then one
# character in the subject: the time from the first key until the title shows that character
# is the time the program took for the typing (the keys are handled in order). The program's
# CPU time over the same span (both threads) is given too. RICH=1 opens the window in rich-text
# mode. On an Xvfb of its own.
#
#   bench/compose/typing.sh BUILD_DIR REFERENCE_BUILD_DIR   env: SIZE=1048576 KEYS=300 RUNS=5 RICH=0
#
# Ends with the medians and the ratios ours/reference (goal <= 1.0 within noise).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reference=$(cd "${2:?give the reference build folder}" && pwd)
SIZE=${SIZE:-1048576} KEYS=${KEYS:-300} RUNS=${RUNS:-5} RICH=${RICH:-0}
for b in "$build" "$reference"; do [ -x "$b/bin/Orvane" ] || { echo "typing: no $b/bin/Orvane" >&2; exit 1; }; done
for tool in Xvfb xdotool python3; do command -v $tool >/dev/null || { echo "typing: $tool is not installed" >&2; exit 1; }; done
work=$(mktemp -d /tmp/orvane-typing.XXXXXX)
xvfb= program=
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
unset QT_QPA_PLATFORM SESSION_MANAGER

# The recovery file of one window holding the text.
python3 - "$SIZE" "$RICH" >"$work/recovery" <<'EOF'
import sys
size, rich = int(sys.argv[1]), sys.argv[2]
line = "the quick brown fox jumps over the lazy dog and keeps on running \r\n"
text = (line * (size // len(line) + 1))[:size]
def field(name, value):
    b = value.encode()
    return name.encode() + b" " + str(len(b)).encode() + b":" + b + b"\n"
out = b"Orvane compose windows 1\nwindow\n" + field("account", "1") + field("accountname", " Work") + \
      field("to", "ann@example.org") + field("cc", "") + field("subject", "Long") + field("text", text) + \
      field("richtext", rich) + field("signature", "0") + field("signaturechoice", "-1") + field("encrypt", "0") + b"end\n"
sys.stdout.buffer.write(out)
EOF

window_of() {
  for _ in $(seq 1 "$3"); do
    id="$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_ms() { date +%s%3N; }

# One run of build $1: "<milliseconds> <cpu milliseconds>".
run() {
  local home="$work/home-$RANDOM" b="$1"
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  local registry="$home/.config/orvane/registry/HKEY_LOCAL_MACHINE.reg"
  mkdir -p "$(dirname "$registry")" "$home/.local/share/Orvane"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestova]\r\n"E0"="Outbox"\r\n"E1"="Work"\r\n"Def"="1"\r\n"Splash"="0"\r\n"ShowTips"="0"\r\n"AutoQuote"="0"\r\n' >"$registry"
  cp "$work/recovery" "$home/.local/share/Orvane/ovrecover.dat"
  (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
     XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" exec "$b/bin/Orvane") 2>/dev/null &
  program=$!
  local win
  win="$(window_of "$program" "^Long, ann@example.org$" 600)" || { echo "typing: no compose window" >&2; exit 1; }
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --sync $((X + 244)) $((Y + 20 + 276)) click 1
  xdotool key ctrl+End
  sleep 1.5
  local t0 c0 t1 c1
  c0=$(cpu_ticks "$program")
  t0=$(now_ms)
  xdotool type --delay 0 "$(head -c "$KEYS" /dev/zero | tr '\0' 'x')"
  xdotool mousemove --sync $((X + 192)) $((Y + 20 + 89)) click 1
  xdotool key End type --delay 0 "Z"
  window_of "$program" "^LongZ, ann@example.org$" 1200 >/dev/null || { echo "typing: the title did not change" >&2; exit 1; }
  t1=$(now_ms)
  c1=$(cpu_ticks "$program")
  kill -KILL "$program"
  wait "$program" 2>/dev/null || true
  program=
  rm -rf "$home"
  echo "$((t1 - t0)) $(((c1 - c0) * 1000 / $(getconf CLK_TCK)))"
}

ours=() theirs=() oursCpu=() theirsCpu=()
for i in $(seq 1 "$RUNS"); do
  read -r t c < <(run "$reference"); theirs+=("$t"); theirsCpu+=("$c")
  read -r t c < <(run "$build"); ours+=("$t"); oursCpu+=("$c")
  echo "round $i: reference ${theirs[-1]} ms (cpu ${theirsCpu[-1]} ms), ours ${ours[-1]} ms (cpu ${oursCpu[-1]} ms)"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "${ours[@]}") mt=$(median "${theirs[@]}") co=$(median "${oursCpu[@]}") ct=$(median "${theirsCpu[@]}")
echo "typing $KEYS keys into a $SIZE-byte text: ours $mo ms (cpu $co ms), reference $mt ms (cpu $ct ms)"
awk -v a="$mo" -v b="$mt" -v c="$co" -v d="$ct" 'BEGIN {printf "ratio ours/reference: time %.2f, cpu %.2f\n", a / b, (d > 0 ? c / d : 0)}'
