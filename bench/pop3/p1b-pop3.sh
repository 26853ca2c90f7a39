#!/usr/bin/env bash
# P1b: one Check Mail fetching and deleting N (100) new messages of about SIZE (20 KB) from a
# real Dovecot into a mailbox that already holds FULL (10,000) messages, against the same check
# into an empty mailbox, alternating in the same rounds. Storing must not cost more as the
# mailbox grows: the goal is at most 1.5 times.
#
#   bench/pop3/p1b-pop3.sh [BUILD_DIR]       env: N=100 FULL=10000 SIZE=20480 RUNS=3
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bin/orvane_pop3_check
N=${N:-100} FULL=${FULL:-10000} SIZE=${SIZE:-20480} RUNS=${RUNS:-3}
[ -x "$bin" ] || { echo "p1b: build $bin first (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-p1b.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && "$root/tests/peers/dovecot-pop3" stop "$server" || true
  rm -rf "$work"
}
trap cleanup EXIT
/usr/bin/python3 "$here/peers/gen_corpus.py" --count "$N" --size "$SIZE" --seed 2 --layout files --eol lf \
  --out "$work/corpus" >/dev/null
out=$("$root/tests/peers/dovecot-pop3" start bench bench-pop-secret)
server=$(sed -n 's/^DIR=//p' <<<"$out")
port=$(sed -n 's/^PORT=//p' <<<"$out")
echo "P1b setup: $N messages of ~$SIZE bytes per check, a full mailbox holds $FULL; Dovecot on port $port"

declare -A times
for r in $(seq 1 "$RUNS"); do
  for variant in empty full; do
    "$root/tests/peers/dovecot-pop3" deliver "$server" "$work"/corpus/*.eml
    prefill=0
    [ "$variant" = full ] && prefill=$FULL
    line=$(POP3_HOST=127.0.0.1 POP3_PORT=$port POP3_USER=bench POP3_PASS=bench-pop-secret \
           "$bin" --prefill "$prefill" --prefill-size "$SIZE")
    stored=$(sed -n 's/.*stored=\([0-9]*\).*/\1/p' <<<"$line")
    seconds=$(sed -n 's/.*check_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    [ "$stored" = "$N" ] || { echo "P1b $variant run $r: stored $stored of $N ($line)" >&2; exit 1; }
    left=$(/usr/bin/python3 "$here/peers/lib/pop3_tool.py" stat "$port" bench bench-pop-secret)
    [ "$left" = "0 0" ] || { echo "P1b $variant run $r: server still holds $left" >&2; exit 1; }
    echo "P1b $variant run $r: check $seconds s"
    times[$variant]+="$seconds "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
empty=$(median <<<"${times[empty]}") full=$(median <<<"${times[full]}")
awk -v e="$empty" -v f="$full" -v n="$FULL" 'BEGIN {
  printf "P1b result: into an empty mailbox %.3f s, into one holding %d messages %.3f s; ratio %.2f (goal <= 1.5)\n", e, n, f, f / e
}'
