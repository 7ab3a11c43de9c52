#!/usr/bin/env bash
# The same export of ROWS rows (default 2,000,000) from the window (offscreen, as the Export
# button runs it) and from vorlanex-cli, into a script file and into PostgreSQL: medians of RUNS
# runs (default 3), alternating, and their ratio. Then how live the window stays: the longest
# pause of its event loop during a run and while connecting to a server that never answers, and
# how long Cancel and closing take while the run's statement waits on a lock another session
# holds. Usage: bench/ui/window-export.sh
set -euo pipefail
ROWS=${ROWS:-2000000}
# shellcheck source=../export/common.sh
. "$(dirname "$0")/../export/common.sh"
cmake --build "$build" -j "$(nproc)" --target vorlanex_window_export_bench >/dev/null
window="QT_QPA_PLATFORM=offscreen $build/bench/ui/vorlanex_window_export_bench"
make_source
start_servers
psql_run -c "DROP TABLE IF EXISTS bench_items; $(table_sql postgresql)" >/dev/null
"$cli" new --source "$source_string" --file "$work/out.sql" --engine 8 --table bench_items \
  --output "$work/file.etf" >/dev/null
"$cli" new --source "$source_string" --target "$pg_string" --table bench_items \
  --output "$work/pg.etf" >/dev/null
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
lines='grep -c "^INSERT" "$work/out.sql"'
count_pg='psql_run -c "SELECT COUNT(*) FROM bench_items"'
reset_pg='psql_run -c "TRUNCATE bench_items" >/dev/null'

echo "$rows rows of six columns, $(machine)"
echo "== into a script file"
compare "window" "rm -f $work/out.sql" "$window $work/file.etf $work" "$lines" \
  "vorlanex-cli" "rm -f $work/out.sql" "$cli run --quiet $work/file.etf" "$lines"
echo "== into PostgreSQL"
compare "window" "$reset_pg" "$window $work/pg.etf $work" "$count_pg" \
  "vorlanex-cli" "$reset_pg" "$cli run --quiet $work/pg.etf" "$count_pg"

echo "== the window while it works"
eval "$reset_pg"
sh -c "$window $work/pg.etf $work" 2>&1 >/dev/null | grep "longest pause"
sh -c "$window --silent-server $work"
# A session holds the table while the run would write it; Cancel, then closing, three seconds
# in.
for act in cancel close; do
  eval "$reset_pg"
  psql_run -c "BEGIN; LOCK TABLE bench_items IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(30);" \
    >/dev/null 2>&1 &
  holder=$!
  sleep 0.5
  sh -c "$window $work/pg.etf $work --$act-after 3000"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  psql_run -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity
    WHERE query LIKE '%pg_sleep(30)%' AND pid <> pg_backend_pid()" >/dev/null
done
