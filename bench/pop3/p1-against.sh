#!/usr/bin/env bash
# P1 against another build: one Check Mail fetching and deleting N (1,000) messages of about SIZE
# (20 KB) from a real Dovecot on loopback, this build's check and REFERENCE_BUILD's in turns
# (which goes first alternates from round to round), every run checked (all stored, the server
# empty). A change must not make the check slower: the goal is a median ratio of at most 1.03.
#
#   bench/pop3/p1-against.sh BUILD_DIR REFERENCE_BUILD_DIR     env: N=1000 SIZE=20480 RUNS=8
#
# Ends with the medians of both, the median of the rounds' ratios and the ratio of the medians.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR REFERENCE_BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd) reference=$(cd "$2" && pwd)
N=${N:-1000} SIZE=${SIZE:-20480} RUNS=${RUNS:-8}
for b in "$build" "$reference"; do
  [ -x "$b/bin/orvane_pop3_check" ] || { echo "p1-against: no $b/bin/orvane_pop3_check" >&2; exit 1; }
done
work=$(mktemp -d /tmp/orvane-p1a.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && "$root/tests/peers/dovecot-pop3" stop "$server" || true
  rm -rf "$work"
}
trap cleanup EXIT
/usr/bin/python3 "$here/peers/gen_corpus.py" --count "$N" --size "$SIZE" --seed 1 --layout files --eol lf \
  --out "$work/corpus" >/dev/null
out=$("$root/tests/peers/dovecot-pop3" start bench bench-pop-secret)
server=$(sed -n 's/^DIR=//p' <<<"$out")
port=$(sed -n 's/^PORT=//p' <<<"$out")
echo "P1-against setup: $N messages of ~$SIZE bytes per check; Dovecot on port $port; build $build; reference $reference"

run() {  # build label -> seconds
  local bin=$1/bin/orvane_pop3_check line stored seconds left
  "$root/tests/peers/dovecot-pop3" deliver "$server" "$work"/corpus/*.eml
  line=$(POP3_HOST=127.0.0.1 POP3_PORT=$port POP3_USER=bench POP3_PASS=bench-pop-secret "$bin")
  stored=$(sed -n 's/.*stored=\([0-9]*\).*/\1/p' <<<"$line")
  seconds=$(sed -n 's/.*check_seconds=\([0-9.]*\).*/\1/p' <<<"$line")
  [ "$stored" = "$N" ] || { echo "P1-against $2: stored $stored of $N ($line)" >&2; exit 1; }
  left=$(/usr/bin/python3 "$here/peers/lib/pop3_tool.py" stat "$port" bench bench-pop-secret)
  [ "$left" = "0 0" ] || { echo "P1-against $2: server still holds $left" >&2; exit 1; }
  echo "$seconds"
}

ours_all= ref_all= ratios=
for r in $(seq 1 "$RUNS"); do
  if [ $((r % 2)) -eq 1 ]; then
    o=$(run "$build" "ours $r"); f=$(run "$reference" "reference $r")
  else
    f=$(run "$reference" "reference $r"); o=$(run "$build" "ours $r")
  fi
  ratio=$(awk -v o="$o" -v f="$f" 'BEGIN { printf "%.4f", o / f }')
  echo "P1-against round $r: ours $o s, reference $f s, ratio $ratio"
  ours_all+="$o " ref_all+="$f " ratios+="$ratio "
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.4f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
o=$(median <<<"$ours_all") f=$(median <<<"$ref_all") m=$(median <<<"$ratios")
awk -v o="$o" -v f="$f" -v m="$m" 'BEGIN {
  printf "P1-against result: ours %.3f s, reference %.3f s; median of the rounds\047 ratios %.3f (goal <= 1.03), ratio of the medians %.3f\n", o, f, m, o / f
}'
