#!/usr/bin/env bash
# verify of the ROWS-row table (default 1,000,000) against its copy in each target engine
# (PostgreSQL, MariaDB, SQLite), next to the copy itself. Prints the medians of RUNS runs
# (default 3), peak memory and the ratio verify / copy.
#   bench/export/verify.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
start_servers

verify_against() {  # NAME TARGET_STRING RESET COUNT
  local name=$1 target=$2 reset=$3 count=$4
  "$cli" new --source "$source_string" --target "$target" --table bench_items \
    --output "$work/$name.etf" >/dev/null
  eval "$reset"
  "$cli" run --quiet "$work/$name.etf" >/dev/null
  echo "== $name"
  compare \
    "vorlanex verify" ":" \
    "'$cli' verify '$work/$name.etf' | grep -q 'bench_items: equal'" "$count" \
    "vorlanex copy" "$reset" \
    "'$cli' run --quiet '$work/$name.etf'" "$count"
}

psql_run -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS bench_items" \
  -c "$(table_sql postgresql)"
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
verify_against postgresql "$pg_string" "psql_run -c 'TRUNCATE bench_items'" \
  'psql_run -c "SELECT count(*) FROM bench_items"'
psql_run -c "DROP TABLE bench_items"

mariadb_run -e "DROP TABLE IF EXISTS bench_items; $(table_sql mariadb)"
export VORLANEX_TARGET_PASSWORD=$VORLANEX_TEST_MARIADB_PASSWORD
verify_against mariadb "$maria_string" "mariadb_run -e 'TRUNCATE bench_items'" \
  'mariadb_run -e "SELECT count(*) FROM bench_items"'
mariadb_run -e "DROP TABLE bench_items"

sqlite3 "$work/target.db" "$(table_sql sqlite)"
verify_against sqlite "Provider=SQLite;Data Source=$work/target.db" \
  "sqlite3 '$work/target.db' 'DELETE FROM bench_items'" \
  "sqlite3 '$work/target.db' 'SELECT count(*) FROM bench_items'"
