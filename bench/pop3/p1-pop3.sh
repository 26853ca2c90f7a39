#!/usr/bin/env bash
# P1: one Check Mail fetching and deleting N (1,000) messages of about SIZE (20 KB) from a real
# Dovecot on loopback into an empty mailbox, beside mpop fetching and deleting the same messages
# from the same server in the same rounds, once delivering to a maildir and once to an mbox file
# (our store is one file per mailbox, like an mbox), and beside a pipelined reference client
# that syncs nothing. Every run is checked: all bodies intact, the server empty afterwards.
#
#   bench/pop3/p1-pop3.sh [BUILD_DIR]        env as peers/p1-peer.sh: N SIZE SEED RUNS
#
# Ends with the medians and the ratios of ours to mpop's (goals: at most 0.8 to a maildir and
# 1.0 to an mbox).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
bin=$build/bin/orvane_pop3_check
[ -x "$bin" ] || { echo "p1: build $bin first (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-p1.XXXXXX)
chmod 755 "$work"   # Dovecot's mail processes run as nobody and must reach the maildir
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv
# Our timed run is the program's start and the check; a second, untimed run copies what it
# stored into OUT_MAILDIR for the body check.
EXTRA_PEER="ours=$bin --export-later" EXTRA_PEER_AFTER="$bin --export-only" WORK_BASE=$work/peer RESULTS=$results \
  "$here/peers/p1-peer.sh" mpop mpop-mbox floor

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
wall() { awk -F'\t' -v p="$1" '$2 == p && $8 == "ok" { print $4 }' "$results" | median; }
ours=$(wall ours) mpop=$(wall mpop) mbox=$(wall mpop-mbox) floor=$(wall floor)
awk -v o="$ours" -v m="$mpop" -v b="$mbox" -v f="$floor" 'BEGIN {
  printf "P1 result: ours %.3f s, mpop to a maildir %.3f s, mpop to an mbox %.3f s, reference %.3f s\n", o, m, b, f
  printf "P1 ratio ours/mpop-maildir %.2f (goal <= 0.8), ours/mpop-mbox %.2f (goal <= 1.0)\n", o / m, o / b
}'
