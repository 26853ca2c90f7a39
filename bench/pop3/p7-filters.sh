#!/usr/bin/env bash
# P7: one Check Mail fetching and deleting N (1,000) messages of about SIZE (20 KB) from a real
# Dovecot, with a filter file of FILTERS (50) keyword filters of which none matches, against the
# same check with no filter file, alternating in the same rounds. The filters must cost little:
# the goal is at most 1.2 times.
#
#   bench/pop3/p7-filters.sh [BUILD_DIR]     env: N=1000 FILTERS=50 SIZE=20480 RUNS=5
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bin/orvane_pop3_check
N=${N:-1000} FILTERS=${FILTERS:-50} SIZE=${SIZE:-20480} RUNS=${RUNS:-5}
[ -x "$bin" ] || { echo "p7: build $bin first (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-p7.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && "$root/tests/peers/dovecot-pop3" stop "$server" || true
  rm -rf "$work"
}
trap cleanup EXIT
/usr/bin/python3 "$here/peers/gen_corpus.py" --count "$N" --size "$SIZE" --seed 7 --layout files --eol lf \
  --out "$work/corpus" >/dev/null
out=$("$root/tests/peers/dovecot-pop3" start bench bench-pop-secret)
server=$(sed -n 's/^DIR=//p' <<<"$out")
port=$(sed -n 's/^PORT=//p' <<<"$out")
echo "P7 setup: $N messages of ~$SIZE bytes per check, $FILTERS filters that match none; Dovecot on port $port"

declare -A times
for r in $(seq 1 "$RUNS"); do
  for variant in none filters; do
    "$root/tests/peers/dovecot-pop3" deliver "$server" "$work"/corpus/*.eml
    count=0
    [ "$variant" = filters ] && count=$FILTERS
    line=$(POP3_HOST=127.0.0.1 POP3_PORT=$port POP3_USER=bench POP3_PASS=bench-pop-secret "$bin" --filters "$count")
    stored=$(sed -n 's/.*stored=\([0-9]*\).*/\1/p' <<<"$line")
    seconds=$(sed -n 's/.*check_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    [ "$stored" = "$N" ] || { echo "P7 $variant run $r: stored $stored of $N ($line)" >&2; exit 1; }
    left=$(/usr/bin/python3 "$here/peers/lib/pop3_tool.py" stat "$port" bench bench-pop-secret)
    [ "$left" = "0 0" ] || { echo "P7 $variant run $r: server still holds $left" >&2; exit 1; }
    echo "P7 $variant run $r: check $seconds s"
    times[$variant]+="$seconds "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
none=$(median <<<"${times[none]}") with=$(median <<<"${times[filters]}")
awk -v a="$none" -v b="$with" -v k="$FILTERS" 'BEGIN {
  printf "P7 result: no filter file %.3f s, %d filters that match none %.3f s; ratio %.2f (goal <= 1.2)\n", a, k, b, b / a
}'
