#!/usr/bin/env bash
# P8: one Check Mail fetching and deleting N (1,000) messages of about SIZE (20 KB) from a real
# Dovecot on loopback, with the main window shown on a display against the same check with the
# window hidden (offscreen), alternating in the same rounds; and, when a REFERENCE build is
# given, that build's hidden check beside them. The display is DISPLAY, or an Xvfb of its own
# (1280x1024, no window manager) when DISPLAY is unset. PREFILL puts that many messages into
# the mailbox before each check, so that the shown list is a big one, as a user's is.
# REFERENCE_SHOWN=1 runs the reference build's check with its window shown too (a build whose
# benchmark knows --shown), for the same check before and after a change.
#
#   bench/pop3/p8-shown.sh [BUILD_DIR [REFERENCE_BUILD_DIR]]   env: N=1000 SIZE=20480 RUNS=5 PREFILL=0
#
# Ends with the medians and the ratios shown/hidden (goal <= 1.2) and hidden/reference
# (goal <= 1.0).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reference=
[ -n "${2:-}" ] && reference=$(cd "$2" && pwd)
bin=$build/bin/orvane_pop3_check
N=${N:-1000} SIZE=${SIZE:-20480} RUNS=${RUNS:-5} PREFILL=${PREFILL:-0}
prefill=()
[ "$PREFILL" -gt 0 ] && prefill=(--prefill "$PREFILL")
[ -x "$bin" ] || { echo "p8: build $bin first (make build)" >&2; exit 1; }
[ -z "$reference" ] || [ -x "$reference/bin/orvane_pop3_check" ] ||
  { echo "p8: no $reference/bin/orvane_pop3_check" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-p8.XXXXXX)
server= xvfb=
cleanup() {
  [ -n "$server" ] && "$root/tests/peers/dovecot-pop3" stop "$server" || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "p8: Xvfb is not installed (scripts/install-deps installs it)" >&2; exit 1; }
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "p8: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$work/display")
fi

/usr/bin/python3 "$here/peers/gen_corpus.py" --count "$N" --size "$SIZE" --seed 8 --layout files --eol lf \
  --out "$work/corpus" >/dev/null
out=$("$root/tests/peers/dovecot-pop3" start bench bench-pop-secret)
server=$(sed -n 's/^DIR=//p' <<<"$out")
port=$(sed -n 's/^PORT=//p' <<<"$out")
variants=(hidden shown)
[ -n "$reference" ] && variants+=(reference)
[ -n "$reference" ] && [ "${REFERENCE_SHOWN:-0}" = 1 ] && variants+=(reference-shown)
echo "P8 setup: $N messages of ~$SIZE bytes per check into a mailbox of $PREFILL; Dovecot on port $port; display $DISPLAY;" \
     "build $build${reference:+; reference $reference}"

declare -A times
for r in $(seq 1 "$RUNS"); do
  for variant in "${variants[@]}"; do
    "$root/tests/peers/dovecot-pop3" deliver "$server" "$work"/corpus/*.eml
    case $variant in
      hidden) cmd=("$bin" "${prefill[@]}") ;;
      shown) cmd=(env QT_QPA_PLATFORM=xcb "$bin" --shown "${prefill[@]}") ;;
      reference) cmd=("$reference/bin/orvane_pop3_check" "${prefill[@]}") ;;
      reference-shown) cmd=(env QT_QPA_PLATFORM=xcb "$reference/bin/orvane_pop3_check" --shown "${prefill[@]}") ;;
    esac
    line=$(POP3_HOST=127.0.0.1 POP3_PORT=$port POP3_USER=bench POP3_PASS=bench-pop-secret "${cmd[@]}")
    stored=$(sed -n 's/.*stored=\([0-9]*\).*/\1/p' <<<"$line")
    seconds=$(sed -n 's/.*check_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    [ "$stored" = "$N" ] || { echo "P8 $variant run $r: stored $stored of $N ($line)" >&2; exit 1; }
    left=$(/usr/bin/python3 "$here/peers/lib/pop3_tool.py" stat "$port" bench bench-pop-secret)
    [ "$left" = "0 0" ] || { echo "P8 $variant run $r: server still holds $left" >&2; exit 1; }
    echo "P8 $variant run $r: check $seconds s"
    times[$variant]+="$seconds "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
hidden=$(median <<<"${times[hidden]}") shown=$(median <<<"${times[shown]}")
awk -v h="$hidden" -v s="$shown" 'BEGIN {
  printf "P8 result: hidden %.3f s, shown %.3f s; ratio shown/hidden %.2f (goal <= 1.2)\n", h, s, s / h
}'
if [ -n "$reference" ]; then
  ref=$(median <<<"${times[reference]}")
  awk -v h="$hidden" -v f="$ref" 'BEGIN {
    printf "P8 reference: hidden %.3f s, reference build %.3f s; ratio hidden/reference %.2f (goal <= 1.0)\n", h, f, h / f
  }'
  if [ -n "${times[reference-shown]:-}" ]; then
    refShown=$(median <<<"${times[reference-shown]}")
    awk -v s="$shown" -v f="$refShown" 'BEGIN {
      printf "P8 reference shown: shown %.3f s, reference build shown %.3f s; ratio %.2f\n", s, f, s / f
    }'
  fi
fi
