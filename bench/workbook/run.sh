#!/usr/bin/env bash
# Reader benchmark: load + payload of Corvane-layout workbooks with vantrel-payload, beside
# the peer readers and the inflate-only floor of ../shared/bench-peers.
#
# usage: bench/workbook/run.sh [-n RUNS] [-t SECONDS] [-only LIST] [-b BUILD_DIR] [FILE.xlsx]...
#   -n RUNS     runs per reader and file (default 3): median wall time, largest peak RSS
#   -t SECONDS  limit per peer run (default 300)
#   -only LIST  peers to run, a comma list as bench-peers/run.sh takes it (default: all);
#               "none" skips the peers
#   -b DIR      the build folder holding tools/vantrel-payload (default: $VANTREL_BUILD_DIR,
#               else the newest of build-wb, build-release, build in the repository). This
#               script builds nothing.
#   FILE        default: corvane_100k.xlsx, corvane_100k_inline.xlsx and corvane_1m.xlsx in
#               the data folder; a missing corvane_<N>{k,m}[_inline].xlsx is generated first
# env: VANTREL_BENCH_DATA   data and output folder (default /tmp/vantrel-bench; never the
#                           repository), BENCH_PEERS (default /work/shared/bench-peers),
#                           PY (a python3 with xlsxwriter)
#
# Prints, per file, our median wall time and peak RSS, the payload's md5 and the peak memory
# per non-empty cell beyond the file's size; then the peers' table (our reader is the peer
# "vantrel"); then a summary: ours against the fastest peer that completed and the floor.
# The peers write a solidus as it is, where the payload escapes it as \/: the md5 of our
# payload with \/ read as / is the one to compare with theirs.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
RUNS=3 TMO=300 ONLY="" BUILD=${VANTREL_BUILD_DIR:-}
while [ $# -gt 0 ]; do
  case "$1" in
    -n) RUNS=$2; shift 2 ;;
    -t) TMO=$2; shift 2 ;;
    -only) ONLY=$2; shift 2 ;;
    -b) BUILD=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) break ;;
  esac
done

if [ -z "$BUILD" ]; then
  for d in build-wb build-release build; do
    [ -x "$repo/$d/tools/vantrel-payload" ] || continue
    if [ -z "$BUILD" ] || [ "$repo/$d/tools/vantrel-payload" -nt "$BUILD/tools/vantrel-payload" ]; then
      BUILD=$repo/$d
    fi
  done
fi
tool=$(cd "${BUILD:-.}" 2>/dev/null && pwd)/tools/vantrel-payload
[ -x "$tool" ] || { echo "no tools/vantrel-payload in '${BUILD:-}': build it first or pass -b" >&2; exit 1; }
# The peers write dates as dd.MM.yyyy and numbers with ".", so the payloads compare by md5.
reader=("$tool" --decimal-separator . --short-date dd.MM.yyyy)

data=${VANTREL_BENCH_DATA:-/tmp/vantrel-bench}
case "$(cd "$(dirname "$data")" 2>/dev/null && pwd)/" in
  "$repo"/*) echo "the data folder must lie outside the repository" >&2; exit 1 ;;
esac
mkdir -p "$data" || exit 1
data=$(cd "$data" && pwd)
peers=${BENCH_PEERS:-/work/shared/bench-peers}

TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "need GNU time (apt-get install time)" >&2; exit 1; }
if [ -z "${PY:-}" ]; then
  for p in python3 /usr/bin/python3; do
    if "$p" -c 'import xlsxwriter' 2>/dev/null; then PY=$p; break; fi
  done
fi

FILES=("$@")
[ ${#FILES[@]} -gt 0 ] || FILES=("$data/corvane_100k.xlsx" "$data/corvane_100k_inline.xlsx" "$data/corvane_1m.xlsx")

# Generates data/corvane_<N>{k,m}[_inline].xlsx when it is missing.
ensure() {
  local f=$1 b n
  [ -e "$f" ] && return 0
  b=$(basename "$f" .xlsx)
  [[ $b =~ ^corvane_([0-9]+)([km])(_inline)?$ ]] || { echo "missing $f" >&2; return 1; }
  [ -n "${PY:-}" ] || { echo "need python3-xlsxwriter to generate $f" >&2; return 1; }
  n=${BASH_REMATCH[1]}; [ "${BASH_REMATCH[2]}" = k ] && n=$((n * 1000)) || n=$((n * 1000000))
  echo "generating $f ($n rows)" >&2
  "$PY" "$repo/bench/workbook/make_corvane.py" "$n" "$f.part.xlsx" ${BASH_REMATCH[3]:+--inline} &&
    mv "$f.part.xlsx" "$f"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

out=$data/out
mkdir -p "$out"
echo "$(date -u +%F' '%H:%MZ)  $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)  ${reader[*]}"
printf '  %-28s %8s %8s %9s %10s  %s\n' file 'median s' 'peak MB' cells 'B/cell' 'md5 (with \/ as /)' 
ready=()
for f in "${FILES[@]}"; do
  ensure "$f" || continue
  f=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  ready+=("$f")
  b=$(basename "$f" .xlsx)
  # Non-empty cells: the sheet's dimension (every cell of the generated sheets is filled).
  ref=$(unzip -p "$f" xl/worksheets/sheet1.xml | head -c 4096 | grep -o '<dimension ref="[^"]*"' | cut -d'"' -f2)
  cells=$(awk -v r="$ref" 'function col(s,  i, n) { n = 0; for (i = 1; i <= length(s); i++) {
      c = substr(s, i, 1); if (c ~ /[A-Z]/) n = n * 26 + index("ABCDEFGHIJKLMNOPQRSTUVWXYZ", c); }
      return n }
    BEGIN { split(r, p, ":"); if (p[2] == "") { print 0; exit }
      a = p[1]; z = p[2]; ra = a; gsub(/[A-Z]/, "", ra); rz = z; gsub(/[A-Z]/, "", rz)
      print (col(z) - col(a) + 1) * (rz - ra + 1) }')
  walls=() rss=0
  for ((i = 1; i <= RUNS; i++)); do
    "$TIME" -f '%e %M' -o "$out/time.txt" "${reader[@]}" "$f" >"$out/$b.json" 2>"$out/$b.err" ||
      { echo "  $b: vantrel-payload failed: $(head -c 200 "$out/$b.err")"; continue 2; }
    read -r w m <"$out/time.txt"
    walls+=("$w"); [ "$m" -gt "$rss" ] && rss=$m
  done
  size=$(stat -c %s "$f")
  printf '  %-28s %8s %8d %9d %10.1f  %s\n' "$b" "$(printf '%s\n' "${walls[@]}" | median)" $((rss / 1024)) \
    "$cells" "$(awk -v r="$rss" -v s="$size" -v c="$cells" 'BEGIN { print c ? (r * 1024 - s) / c : 0 }')" \
    "$(md5sum <"$out/$b.json" | cut -c1-8) ($(sed 's#\\/#/#g' "$out/$b.json" | md5sum | cut -c1-8))"
done
[ "$ONLY" = none ] && exit 0
[ ${#ready[@]} -gt 0 ] || exit 1

# The peers, our reader among them, in their own working copy beside the data.
echo
peerargs=(-n "$RUNS" -t "$TMO" -p "vantrel=${reader[*]}")
[ -n "$ONLY" ] && peerargs+=(-only "$ONLY,vantrel,limit-zinflate,limit-dinflate")
BENCH_WORK=$data/peers bash "$peers/run.sh" "${peerargs[@]}" "${ready[@]}"

# Summary from the peers' table: ours against the fastest json peer that completed and the
# inflate-only floors (zlib and, where built, libdeflate).
echo
awk '
  function flush() {
    if (file == "") return
    if (ours == 0) { printf "  %-28s vantrel did not complete\n", file; return }
    line = sprintf("  %-28s vantrel %6.2f s", file, ours)
    if (best != "") line = line sprintf("  fastest peer %s %.2f s: %.1fx faster", best, bestT, bestT / ours)
    else line = line "  no peer completed"
    if (zfloor > 0) line = line sprintf("  zlib floor %.2f s: %.2fx", zfloor, ours / zfloor)
    if (dfloor > 0) line = line sprintf("  libdeflate floor %.2f s: %.2fx", dfloor, ours / dfloor)
    print line
  }
  /: zip [0-9.]+ MB/ { flush(); file = $1; sub(/:$/, "", file); sub(/.*\//, "", file)
                        ours = 0; best = ""; bestT = 0; zfloor = 0; dfloor = 0; next }
  $1 == "vantrel" && $2 != "-" { ours = $2; next }
  $1 == "limit-zinflate" && $2 != "-" { zfloor = $2; next }
  $1 == "limit-dinflate" && $2 != "-" { dfloor = $2; next }
  NF < 6 || $1 ~ /^(peer|limit-)/ || $2 == "-" || $6 == "-" { next }
  { if (best == "" || $2 + 0 < bestT + 0) { best = $1; bestT = $2 } }
  END { flush() }
' "$data/peers/out/table.txt"
# Whose payload is ours, once \/ is read as /.
for f in "${ready[@]}"; do
  b=$(basename "$f" .xlsx) j=$data/peers/out/$(basename "$f" .xlsx).vantrel.json
  [ -s "$j" ] || continue
  m=$(sed 's#\\/#/#g' "$j" | md5sum | cut -c1-8)
  same=$(awk -v b="$b" -v m="$m" '/: zip [0-9.]+ MB/ { cur = index($1, "/" b ".xlsx:") > 0 }
    cur && $6 == m && $1 != "vantrel" { printf " %s", $1 }' "$data/peers/out/table.txt")
  echo "  $b: our payload with \\/ read as / has md5 $m, as have:${same:- no peer}"
done
