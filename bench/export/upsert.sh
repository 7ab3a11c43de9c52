#!/usr/bin/env bash
# Copying into a table that holds half of the rows already, every row whose key it holds
# updated (--existing update), next to the plain copy of the same rows into the same table
# emptied: into PostgreSQL and into MariaDB. The goal is a ratio of at most 1.5.
#   bench/export/upsert.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
start_servers
half=$((rows / 2))

psql_run -c "DROP TABLE IF EXISTS bench_items" -c "$(table_sql postgresql)"
"$cli" new --source "$source_string" --target "$pg_string" --table bench_items \
  --output "$work/pg.etf" >/dev/null
pg_half="psql_run -c 'TRUNCATE bench_items' -c \"INSERT INTO bench_items SELECT i, 'old ' || i,
  0, 0, DATE '2000-01-01', NULL FROM generate_series(1, $half) i\""
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
count='psql_run -c "SELECT count(*) FROM bench_items"'
echo "== PostgreSQL"
compare \
  "vorlanex update, half there" "$pg_half" \
  "'$cli' run --quiet --existing update '$work/pg.etf'" "$count" \
  "vorlanex plain copy, empty" "psql_run -c 'TRUNCATE bench_items'" \
  "'$cli' run --quiet '$work/pg.etf'" "$count"
[ "$(psql_run -c "SELECT count(*) FROM bench_items WHERE name LIKE 'old %'")" = 0 ]
psql_run -c "DROP TABLE bench_items"

mariadb_run -e "DROP TABLE IF EXISTS bench_items; $(table_sql mariadb)"
"$cli" new --source "$source_string" --target "$maria_string" --table bench_items \
  --output "$work/maria.etf" >/dev/null
maria_half="mariadb_run -e \"TRUNCATE bench_items; INSERT INTO bench_items SELECT seq,
  CONCAT('old ', seq), 0, 0, DATE '2000-01-01', NULL FROM seq_1_to_$half\""
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_MARIADB_PASSWORD
count='mariadb_run -e "SELECT count(*) FROM bench_items"'
echo "== MariaDB"
compare \
  "vorlanex update, half there" "$maria_half" \
  "'$cli' run --quiet --existing update '$work/maria.etf'" "$count" \
  "vorlanex plain copy, empty" "mariadb_run -e 'TRUNCATE bench_items'" \
  "'$cli' run --quiet '$work/maria.etf'" "$count"
[ "$(mariadb_run -e "SELECT count(*) FROM bench_items WHERE name LIKE 'old %'")" = 0 ]
mariadb_run -e "DROP TABLE bench_items"
