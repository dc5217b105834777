#!/usr/bin/env bash
# End-to-end import benchmark: import_bench on the Corvane workbooks of the reader benchmark.
#
# usage: bench/import/run.sh [-b BUILD_DIR] [--function-sql FILE] [--runs N] [FILE.xlsx]...
#   -b DIR   the build folder holding bench/import/import_bench (default: $VANTREL_BUILD_DIR,
#            else build). This script builds nothing.
#   --function-sql, --runs  passed to import_bench (another import.sql to time; runs per
#            figure of the comparison with the floor)
#   FILE     default: corvane_100k_text.xlsx and corvane_1m_text.xlsx in the data folder; a
#            missing corvane_<N>{k,m}[_text].xlsx is made with bench/workbook/make_corvane.py
#            first (_text: the 16-digit serial numbers held as text, as the import requires)
# env: VANTREL_BENCH_DATA  data folder (default /tmp/vantrel-bench; never the repository),
#      PY                  a python3 with xlsxwriter
#
# Prints, per workbook, each stage's wall time and the process's peak memory after it, then
# what the payload adds to the reader's time and the call to the server's own time, then the
# import function against the floor of a plain upsert of the same payload.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${VANTREL_BUILD_DIR:-$repo/build}
opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    -b) BUILD=$2; shift 2 ;;
    --function-sql|--runs) opts+=("$1" "$2"); shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
bench=$BUILD/bench/import/import_bench
[ -x "$bench" ] || { echo "no $bench: build the import_bench target first or pass -b" >&2; exit 1; }

data=${VANTREL_BENCH_DATA:-/tmp/vantrel-bench}
mkdir -p "$data"
data=$(cd "$data" && pwd)
case "$data/" in "$repo"/*) echo "the data folder must lie outside the repository" >&2; exit 1 ;; esac
if [ -z "${PY:-}" ]; then
  for p in python3 /usr/bin/python3; do
    if "$p" -c 'import xlsxwriter' 2>/dev/null; then PY=$p; break; fi
  done
fi

files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$data/corvane_100k_text.xlsx" "$data/corvane_1m_text.xlsx")
for f in "${files[@]}"; do
  [ -e "$f" ] && continue
  b=$(basename "$f" .xlsx)
  [[ $b =~ ^corvane_([0-9]+)([km])(_text)?$ ]] || { echo "missing $f" >&2; exit 1; }
  [ -n "${PY:-}" ] || { echo "need python3-xlsxwriter to make $f" >&2; exit 1; }
  n=${BASH_REMATCH[1]}; [ "${BASH_REMATCH[2]}" = k ] && n=$((n * 1000)) || n=$((n * 1000000))
  text=(); [ -n "${BASH_REMATCH[3]}" ] && text=(--text-serials)
  echo "making $f ($n rows)" >&2
  "$PY" "$repo/bench/workbook/make_corvane.py" "$n" "$f.part.xlsx" "${text[@]}" &&
    mv "$f.part.xlsx" "$f"
done
echo "$(date -u +%F' '%H:%MZ)  $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$bench" "${opts[@]}" "${files[@]}"
