#!/usr/bin/env bash
# A streaming run (run --stream) next to each server's own load of a ready CSV file of the same
# rows into the same empty table: psql's \copy into PostgreSQL, LOAD DATA LOCAL INFILE by the
# mariadb client into MariaDB (InnoDB), and sqlite3's .import into SQLite. The CSV files are
# written before the timing starts, as the peers are given a ready file.
#   bench/export/server-loads.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
start_servers
sqlite3 -csv -cmd '.nullvalue \N' "$work/source.db" "SELECT * FROM bench_items" > "$work/items.csv"

echo "== into PostgreSQL"
psql_run -c "DROP TABLE IF EXISTS bench_items" -c "$(table_sql postgresql)"
"$cli" new --source "$source_string" --target "$pg_string" --table bench_items --stream \
  --output "$work/pg.etf" >/dev/null
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
count='psql_run -c "SELECT count(*) FROM bench_items"'
printf '%s\n' "\\copy bench_items FROM '$work/items.csv' WITH (FORMAT csv, NULL '\\N')" \
  > "$work/copy.psql"
compare \
  vorlanex_stream "psql_run -c 'TRUNCATE bench_items'" "'$cli' run --quiet '$work/pg.etf'" \
  "$count" \
  psql_copy "psql_run -c 'TRUNCATE bench_items'" \
  "PGPASSWORD='$VORLANEX_TEST_PG_PASSWORD' psql -qtAX -h 127.0.0.1 -p '$VORLANEX_TEST_PG_PORT' \
    -U '$VORLANEX_TEST_PG_USER' '$VORLANEX_TEST_PG_DB' -f '$work/copy.psql'" \
  "$count"
psql_run -c "DROP TABLE bench_items"

echo "== into MariaDB (InnoDB)"
mariadb_run -e "DROP TABLE IF EXISTS bench_items; $(table_sql mariadb)"
"$cli" new --source "$source_string" --target "$maria_string" --table bench_items --stream \
  --output "$work/maria.etf" >/dev/null
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_MARIADB_PASSWORD
count='mariadb_run -e "SELECT count(*) FROM bench_items"'
cat > "$work/load.sql" <<SQL
LOAD DATA LOCAL INFILE '$work/items.csv' INTO TABLE bench_items
  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '"' LINES TERMINATED BY '\n';
SQL
compare \
  vorlanex_stream "mariadb_run -e 'TRUNCATE bench_items'" "'$cli' run --quiet '$work/maria.etf'" \
  "$count" \
  mariadb_load_data "mariadb_run -e 'TRUNCATE bench_items'" \
  "mariadb --local-infile=1 -h 127.0.0.1 -P '$VORLANEX_TEST_MARIADB_PORT' \
    -u '$VORLANEX_TEST_MARIADB_USER' '-p$VORLANEX_TEST_MARIADB_PASSWORD' \
    '$VORLANEX_TEST_MARIADB_DB' < '$work/load.sql'" \
  "$count"
mariadb_run -e "DROP TABLE bench_items"

echo "== into SQLite"
sqlite3 "$work/target.db" "$(table_sql sqlite)"
"$cli" new --source "$source_string" --target "Provider=SQLite;Data Source=$work/target.db" \
  --table bench_items --stream --output "$work/lite.etf" >/dev/null
count="sqlite3 '$work/target.db' 'SELECT count(*) FROM bench_items'"
compare \
  vorlanex_stream "sqlite3 '$work/target.db' 'DELETE FROM bench_items'" \
  "'$cli' run --quiet '$work/lite.etf'" "$count" \
  sqlite3_import "sqlite3 '$work/target.db' 'DELETE FROM bench_items'" \
  "sqlite3 '$work/target.db' -cmd '.mode csv' '.import $work/items.csv bench_items'" "$count"
