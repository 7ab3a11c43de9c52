#!/usr/bin/env bash
# The same export of ROWS rows (default 2,000,000) into a script file, from the window (offscreen,
# as the Export button runs it) and from vorlanex-cli: medians of RUNS runs (default 3) and their
# ratio. Usage: bench/ui/window-export.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rows=${ROWS:-2000000}
runs=${RUNS:-3}
build="$root/build/bench"
work=$(mktemp -d /tmp/vorlanex-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorlanex_window_export_bench vorlanex-cli >/dev/null
sqlite3 "$work/big.db" <<SQL
CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), price DECIMAL(10,2), note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO items SELECT i, 'item ' || i, (i % 10000) / 100.0, 'note ' || i FROM n;
SQL
export VORLANEX_HOME="$work"
"$build/app/vorlanex-cli" new --source "Provider=SQLite;Data Source=$work/big.db" \
  --file "$work/out.sql" --engine 8 --table items --output "$work/t.etf" >/dev/null
window=() cli=()
for _ in $(seq 1 "$runs"); do
  window+=("$(QT_QPA_PLATFORM=offscreen "$build/bench/ui/vorlanex_window_export_bench" \
    "$work/t.etf" "$work" 2>/dev/null)")
  start=$(date +%s.%N)
  "$build/app/vorlanex-cli" run --quiet "$work/t.etf"
  cli+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
w=$(median "${window[@]}") c=$(median "${cli[@]}")
echo "$rows rows into a script file, median of $runs runs, $(nproc) cores"
echo "window        $w s  (runs: ${window[*]})"
echo "vorlanex-cli  $c s  (runs: ${cli[*]})"
awk -v w="$w" -v c="$c" 'BEGIN { printf "ratio window / vorlanex-cli: %.2f\n", w / c }'
