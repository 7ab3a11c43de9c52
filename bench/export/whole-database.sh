#!/usr/bin/env bash
# Six tables of ROWS / 6 rows each (3,000,000 in all by default) copied from SQLite into
# PostgreSQL: a streaming run one table at a time (run --stream) and two tables at once
# (run --jobs 2) next to pgloader loading the whole database with its parallel workers (data
# only, into the same empty tables).
#   bench/export/whole-database.sh   (ROWS and RUNS from the environment)
ROWS=${ROWS:-3000000}
. "$(dirname "$0")/common.sh"
command -v pgloader >/dev/null || { apt-get install -y -qq pgloader >/dev/null; }
each=$((rows / 6))
echo "$rows rows in six tables, median of $runs runs; $(machine)"
start_servers
tables=(items_a items_b items_c items_d items_e items_f)
for table in "${tables[@]}"; do
  ddl=$(table_sql sqlite | sed "s/bench_items/$table/")
  sqlite3 "$work/source.db" "$ddl
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $each)
    INSERT INTO $table SELECT i, 'item ' || i, (i % 10000) / 100.0, i * 0.125,
      date('2020-01-01', '+' || (i % 2000) || ' days'),
      CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ''' || i || '''' END FROM n;"
  psql_run -c "DROP TABLE IF EXISTS $table" \
    -c "$(table_sql postgresql | sed "s/bench_items/$table/")"
done
source_string="Provider=SQLite;Data Source=$work/source.db"
args=()
for table in "${tables[@]}"; do args+=(--table "$table"); done
"$cli" new --source "$source_string" --target "$pg_string" "${args[@]}" --stream \
  --output "$work/all.etf" >/dev/null
pgloader_file "$work/source.db" "$work/load.pgl"
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
truncate="psql_run -c 'TRUNCATE items_a, items_b, items_c, items_d, items_e, items_f'"
count="psql_run -c 'SELECT (SELECT count(*) FROM items_a) + (SELECT count(*) FROM items_b) +
  (SELECT count(*) FROM items_c) + (SELECT count(*) FROM items_d) +
  (SELECT count(*) FROM items_e) + (SELECT count(*) FROM items_f)'"
rows=$((each * 6))
compare \
  vorlanex_stream "$truncate" "'$cli' run --quiet '$work/all.etf'" "$count" \
  vorlanex_jobs2 "$truncate" "'$cli' run --quiet --jobs 2 '$work/all.etf'" "$count" \
  pgloader "$truncate" "pgloader --quiet '$work/load.pgl'" "$count"
for table in "${tables[@]}"; do psql_run -c "DROP TABLE $table"; done
