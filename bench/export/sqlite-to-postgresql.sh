#!/usr/bin/env bash
# Copying a SQLite table into PostgreSQL, next to pgloader (which loads with COPY) loading the
# same rows into the same empty table of the same server.
#   bench/export/sqlite-to-postgresql.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
command -v pgloader >/dev/null || { apt-get install -y -qq pgloader >/dev/null; }
echo "$rows rows, median of $runs runs; $(machine)"
make_source
start_servers
psql_run -c "DROP TABLE IF EXISTS bench_items" -c "$(table_sql postgresql)"
"$cli" new --source "$source_string" --target "$pg_string" --table bench_items \
  --output "$work/pg.etf" >/dev/null
pgloader_file "$work/source.db" "$work/load.pgl"
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD

count='psql_run -c "SELECT count(*) FROM bench_items"'
compare \
  vorlanex "psql_run -c 'TRUNCATE bench_items'" "'$cli' run --quiet '$work/pg.etf'" "$count" \
  pgloader "psql_run -c 'TRUNCATE bench_items'" "pgloader --quiet '$work/load.pgl'" "$count"
psql_run -c "DROP TABLE bench_items"
