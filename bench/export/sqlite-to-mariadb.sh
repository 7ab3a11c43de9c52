#!/usr/bin/env bash
# Copying a SQLite table into MariaDB (InnoDB), next to the `mariadb` client loading a
# `mariadb-dump` file of the same rows into the same server.
#   bench/export/sqlite-to-mariadb.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
start_servers
mariadb_run -e "DROP TABLE IF EXISTS bench_items; $(table_sql mariadb)"
"$cli" new --source "$source_string" --target "$maria_string" --table bench_items \
  --output "$work/maria.etf" >/dev/null
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_MARIADB_PASSWORD

# The peer's file: a dump of the rows of a first, untimed run of Vorlanex.
"$cli" run --quiet "$work/maria.etf" >/dev/null
mariadb-dump -h 127.0.0.1 -P "$VORLANEX_TEST_MARIADB_PORT" -u "$VORLANEX_TEST_MARIADB_USER" \
  "-p$VORLANEX_TEST_MARIADB_PASSWORD" "$VORLANEX_TEST_MARIADB_DB" bench_items > "$work/dump.sql"
count='mariadb_run -e "SELECT count(*) FROM bench_items"'
# The dump drops and creates the table itself.
compare \
  vorlanex "mariadb_run -e 'TRUNCATE bench_items'" "'$cli' run --quiet '$work/maria.etf'" "$count" \
  mariadb_client : "mariadb -h 127.0.0.1 -P '$VORLANEX_TEST_MARIADB_PORT' \
    -u '$VORLANEX_TEST_MARIADB_USER' '-p$VORLANEX_TEST_MARIADB_PASSWORD' \
    '$VORLANEX_TEST_MARIADB_DB' < '$work/dump.sql'" "$count"
mariadb_run -e "DROP TABLE bench_items"
