#!/usr/bin/env bash
# Masking four columns of the ROWS-row table (default 1,000,000) on its way into a script file
# (the key by keep-format, the name by keep-format, the decimal by keep-format, the note by
# hash), next to the same copy unmasked. The goal is a ratio of at most 1.3.
#   bench/export/masking.sh   (ROWS and RUNS from the environment)
. "$(dirname "$0")/common.sh"
echo "$rows rows, median of $runs runs; $(machine)"
make_source
"$cli" new --source "$source_string" --file "$work/plain.sql" --engine 8 --table bench_items \
  --output "$work/plain.etf" >/dev/null
"$cli" new --source "$source_string" --file "$work/masked.sql" --engine 8 --table bench_items \
  --mask bench_items.id=keep-format --mask bench_items.name=keep-format \
  --mask bench_items.price=keep-format --mask bench_items.note=hash \
  --output "$work/masked.etf" >/dev/null
export VORLANEX_MASK_KEY="the benchmark's masking key"
compare \
  "vorlanex masking four columns" "rm -f '$work/masked.sql'" \
  "'$cli' run --quiet '$work/masked.etf'" "grep -c '^INSERT' '$work/masked.sql'" \
  "vorlanex unmasked" "rm -f '$work/plain.sql'" \
  "'$cli' run --quiet '$work/plain.etf'" "grep -c '^INSERT' '$work/plain.sql'"
# Every key stays unique.
[ "$(grep '^INSERT' "$work/masked.sql" | sed 's/.*VALUES (\([0-9-]*\),.*/\1/' | sort -u | wc -l)" = "$rows" ]
echo "every masked key is unique"
