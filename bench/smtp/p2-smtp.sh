#!/usr/bin/env bash
# P2: one exchange sending N (500) queued messages of about SIZE (20 KB) to aiosmtpd on loopback,
# beside msmtp sending the same messages to the same server one process per message (as a
# desktop program calls it) and beside a one-session smtplib client (the floor), in the same
# rounds. Every run is checked: the server counted N messages and every body arrived intact.
#
#   bench/smtp/p2-smtp.sh [BUILD_DIR]        env as peers/p2-peer.sh: N SIZE SEED RUNS
#
# Ends with the medians and the ratios (goals: at most 0.1 of msmtp, at most 2 of the floor).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
bin=$build/bin/orvane_smtp_send
[ -x "$bin" ] || { echo "p2: build $bin first (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-p2.XXXXXX)
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv
CALIBRATE=0 EXTRA_PEER="ours=$bin" WORK_BASE=$work/peer RESULTS=$results "$here/peers/p2-peer.sh" msmtp smtplib

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
wall() { awk -F'\t' -v p="$1" '$2 == p && $8 == "ok" { print $4 }' "$results" | median; }
ours=$(wall ours) msmtp=$(wall msmtp) floor=$(wall smtplib)
awk -v o="$ours" -v m="$msmtp" -v f="$floor" 'BEGIN {
  printf "P2 result: ours %.3f s, msmtp %.3f s, smtplib one session %.3f s\n", o, m, f
  printf "P2 ratio ours/msmtp %.3f (goal <= 0.1), ours/smtplib %.2f (goal <= 2)\n", o / m, o / f
}'
