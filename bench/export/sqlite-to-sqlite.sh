#!/usr/bin/env bash
# Copying a SQLite table into a new SQLite database, next to `sqlite3 .dump | sqlite3`.
#   bench/export/sqlite-to-sqlite.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
target="$work/target.db"
sqlite3 "$target" "$(table_sql sqlite)"
"$cli" new --source "$source_string" --target "Provider=SQLite;Data Source=$target" \
  --table bench_items --output "$work/db.etf" >/dev/null

compare \
  vorlanex "rm -f '$target'; sqlite3 '$target' \"$(table_sql sqlite)\"" \
  "'$cli' run --quiet '$work/db.etf'" "sqlite3 '$target' 'SELECT count(*) FROM bench_items'" \
  sqlite3_pipe "rm -f '$work/piped.db'" "sqlite3 '$work/source.db' .dump | sqlite3 '$work/piped.db'" \
  "sqlite3 '$work/piped.db' 'SELECT count(*) FROM bench_items'"
