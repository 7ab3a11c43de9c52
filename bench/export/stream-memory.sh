#!/usr/bin/env bash
# Peak memory and time of a run from SQLite into PostgreSQL of a small and a large table (SMALL
# and LARGE rows, default 100,000 and 10,000,000), as the script is written and then executed,
# and streamed (run --stream). Neither may grow with the table; the streamed run writes no
# script, the other one of the size printed.
#   bench/export/stream-memory.sh   (SMALL, LARGE from the environment)
RUNS=1
. "$(dirname "$0")/common.sh"
small=${SMALL:-100000}
large=${LARGE:-10000000}
echo "$(machine)"
start_servers
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
printf '%-8s %-10s %12s %10s %14s\n' mode rows peak seconds script
for count in "$small" "$large"; do
  rows=$count
  rm -f "$work/source.db"
  make_source
  psql_run -c "DROP TABLE IF EXISTS bench_items" -c "$(table_sql postgresql)"
  "$cli" new --source "$source_string" --target "$pg_string" --table bench_items \
    --output "$work/pg.etf" >/dev/null
  for mode in script stream; do
    psql_run -c "TRUNCATE bench_items"
    flag=()
    [ "$mode" = stream ] && flag=(--stream)
    # The script's size, watched while the run writes it.
    ( peak=0; while sleep 0.2; do
        s=$(stat -c %s "$work/zttemp.sql" 2>/dev/null || echo 0)
        [ "$s" -gt "$peak" ] && peak=$s && echo "$peak" > "$work/script.size"
      done ) &
    watcher=$!
    echo 0 > "$work/script.size"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/time.txt" "$cli" run --quiet "${flag[@]}" "$work/pg.etf" \
      >/dev/null
    end=$(date +%s.%N)
    kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
    rm -f "$work/zttemp.sql"
    check_count "$mode, $count rows" "$count" \
      "$(psql_run -c 'SELECT count(*) FROM bench_items')" >/dev/null
    printf '%-8s %-10s %9d kB %10.2f %11d MB\n' "$mode" "$count" "$(tail -n 1 "$work/time.txt")" \
      "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" \
      $(( $(cat "$work/script.size") / 1048576 ))
  done
done
psql_run -c "DROP TABLE bench_items"
