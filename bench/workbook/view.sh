#!/usr/bin/env bash
# The spreadsheet view's load and painted frame, of two builds measured in one run: each
# file is loaded and scrolled by the earlier build's view_bench and the current one's in turn,
# ROUNDS times, so that the machine's load falls on both alike.
#
# usage: bench/workbook/view.sh EARLIER_BUILD_DIR CURRENT_BUILD_DIR [ROUNDS] FILE.xlsx...
#   (make the files with bench/workbook/make_corvane.py ROWS OUT.xlsx)
set -eu
earlier=$1 current=$2
shift 2
rounds=3
case "${1:-}" in ''|*[!0-9]*) ;; *) rounds=$1; shift ;; esac
for f in "$@"; do
  for i in $(seq "$rounds"); do
    printf 'earlier  '; "$earlier/bench/workbook/view_bench" --rounds 1 "$f"
    printf 'current  '; "$current/bench/workbook/view_bench" --rounds 1 "$f"
  done
done
