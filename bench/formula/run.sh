#!/usr/bin/env bash
# Formula benchmark: workbooks of one kind of formula each (make_formula_sheets.py), computed by
# our engine (formula_sheets_bench) and by HyperFormula (hyperformula_peer.js, installed with
# npm into the data folder on first use), with a table of the times and whether both engines
# give the same results.
#
# usage: bench/formula/run.sh [-n RUNS] [-rows N] [-t SECONDS] [-b BUILD_DIR] [KIND...]
#   -n RUNS     computations per engine and file; the median is shown (default 3)
#   -rows N     data rows per workbook (default 100000)
#   -t SECONDS  limit per HyperFormula file (default 300); past it the peer shows "> limit"
#   -b DIR      the build folder holding bench/formula/formula_sheets_bench (default:
#               $VANTREL_BUILD_DIR, else build); this script builds nothing
#   KIND        default: every kind make_formula_sheets.py knows
# env: VANTREL_BENCH_DATA  data folder (default /tmp/vantrel-bench; never the repository),
#      PY (a python3 with xlsxwriter)
#
# Columns: kind, formulas, our load (read and compute) and compute times in seconds (wall
# clock, and CPU time: the steadier one on a busy machine), the share of the engine's work
# budget the computation used, HyperFormula's time (building the sheet,
# which computes it), and "same" when both engines' results agree (sum of the numbers, counts
# of TRUE, texts and errors). The target: compute under 1 s and no slower than HyperFormula.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
RUNS=3 ROWS=100000 TMO=300 BUILD=${VANTREL_BUILD_DIR:-$repo/build}
while [ $# -gt 0 ]; do
  case "$1" in
    -n) RUNS=$2; shift 2 ;;
    -rows) ROWS=$2; shift 2 ;;
    -t) TMO=$2; shift 2 ;;
    -b) BUILD=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
bench=$BUILD/bench/formula/formula_sheets_bench
[ -x "$bench" ] || { echo "build the target formula_sheets_bench first ($bench)" >&2; exit 1; }
data=${VANTREL_BENCH_DATA:-/tmp/vantrel-bench}/formula-$ROWS
mkdir -p "$data" || exit 1
if [ -z "${PY:-}" ]; then
  for p in python3 /usr/bin/python3; do
    if "$p" -c 'import xlsxwriter' 2>/dev/null; then PY=$p; break; fi
  done
fi
KINDS=("$@")
if [ ${#KINDS[@]} -eq 0 ]; then
  read -r -a KINDS <<<"$(python3 "$repo/bench/formula/make_formula_sheets.py" --kinds)"
fi
for k in "${KINDS[@]}"; do
  if [ ! -f "$data/$k.xlsx" ] || [ ! -f "$data/$k.json" ]; then
    [ -n "${PY:-}" ] || { echo "need python3-xlsxwriter to generate $k" >&2; exit 1; }
    "$PY" "$repo/bench/formula/make_formula_sheets.py" "$ROWS" "$data" "$k" || exit 1
  fi
done
hf=$data/../hyperformula
if [ ! -d "$hf/node_modules/hyperformula" ]; then
  mkdir -p "$hf" && (cd "$hf" && npm install --no-audit --no-fund --silent hyperformula@3) >&2 ||
    echo "hyperformula could not be installed; the peer column stays empty" >&2
fi

ours=$(mktemp) peer=$(mktemp)
trap 'rm -f "$ours" "$peer"' EXIT
files=()
for k in "${KINDS[@]}"; do files+=("$data/$k.xlsx"); done
"$bench" -n "$RUNS" "${files[@]}" >"$ours"
for k in "${KINDS[@]}"; do
  if [ -d "$hf/node_modules/hyperformula" ]; then
    NODE_PATH=$hf/node_modules timeout "$TMO" node --max-old-space-size=8192 \
      "$repo/bench/formula/hyperformula_peer.js" "$RUNS" "$data/$k.json" >>"$peer" 2>/dev/null ||
      printf '%s.xlsx\t>%s\t-\n' "$k" "$TMO" >>"$peer"
  fi
done

printf '%-16s %9s %8s %10s %8s %8s %12s %6s\n' kind formulas "load s" "compute s" "cpu s" budget "HyperFormula" same
for k in "${KINDS[@]}"; do
  o=$(grep -P "^$k\.xlsx\t" "$ours")
  p=$(grep -P "^$k\.xlsx\t" "$peer")
  IFS=$'\t' read -r _ n load compute cpu _ budget digest <<<"$o"
  IFS=$'\t' read -r _ ptime pdigest <<<"$p"
  same=no
  [ -n "$digest" ] && [ "$digest" = "${pdigest:-}" ] && same=yes
  [ "${pdigest:-}" = "-" ] && same=-
  printf '%-16s %9s %8s %10s %8s %8s %12s %6s\n' "$k" "${n:-?}" "${load:-?}" "${compute:-failed}" \
    "${cpu:-?}" "${budget:-?}" "${ptime:--}" "$same"
done
