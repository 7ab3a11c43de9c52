#!/usr/bin/env bash
# The table view on a table of ROWS rows (default 1,000,000): time until the first rows show and
# peak memory, offscreen. Usage: bench/ui/table-view.sh [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rows=${1:-1000000}
build="$root/build/bench"
work=$(mktemp -d /tmp/vorlanex-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorlanex_table_view_bench >/dev/null
sqlite3 "$work/big.db" <<SQL
CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), price DECIMAL(10,2), note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO items SELECT i, 'item ' || i, (i % 10000) / 100.0, 'note ' || i FROM n;
SQL
echo "$rows rows, $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$build/bench/ui/vorlanex_table_view_bench" "$work/big.db" items
