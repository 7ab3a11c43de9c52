#!/usr/bin/env bash
# Writing the INSERT script of a SQLite table, next to `sqlite3 .dump` writing its own.
#   bench/export/script-file.sh        (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
"$cli" new --source "$source_string" --file "$work/out.sql" --engine 8 --table bench_items \
  --output "$work/file.etf" >/dev/null

compare \
  vorlanex : "'$cli' run --quiet '$work/file.etf'" "grep -c '^INSERT INTO bench_items' '$work/out.sql'" \
  sqlite3_dump : "sqlite3 '$work/source.db' .dump > '$work/dump.sql'" \
  "grep -c '^INSERT INTO' '$work/dump.sql'"
