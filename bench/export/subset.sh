#!/usr/bin/env bash
# A 1% subset that keeps its foreign keys whole, against the same rows chosen by hand: a parent
# table of PARENTS rows (default 10,000,000) filtered to every hundredth row, and a child table
# of CHILDREN rows (default three times PARENTS) taking the rows that refer to those parents
# (--dependents), read out of PostgreSQL into a script file; beside it the same rows chosen by
# two plain --where conditions. Prints the medians of RUNS runs (default 3), peak memory and
# the ratio.
#   bench/export/subset.sh   (PARENTS, CHILDREN and RUNS from the environment)
parents=${PARENTS:-10000000}
children=${CHILDREN:-$((parents * 3))}
ROWS=$((parents / 100 + children / 100))
. "$(dirname "$0")/common.sh"
echo "$parents parents, $children children, $rows rows chosen; median of $runs runs; $(machine)"
start_servers

psql_run -c "SET client_min_messages = warning" -c "DROP TABLE IF EXISTS bench_child, bench_parent" \
  -c "CREATE TABLE bench_parent (id BIGINT PRIMARY KEY, name VARCHAR(40) NOT NULL,
        added DATE)" \
  -c "CREATE TABLE bench_child (id BIGINT PRIMARY KEY, parent_id BIGINT NOT NULL
        REFERENCES bench_parent (id), amount DECIMAL(10,2), note TEXT)" \
  -c "INSERT INTO bench_parent SELECT i, 'parent ' || i, DATE '2020-01-01' + (i % 2000)::int
        FROM generate_series(1, $parents) AS i" \
  -c "INSERT INTO bench_child SELECT i, 1 + (i - 1) % $parents, (i % 10000) / 100.0,
        'note ' || i FROM generate_series(1, $children) AS i" \
  -c "CREATE INDEX bench_child_parent ON bench_child (parent_id)" \
  -c "ANALYZE bench_parent" -c "ANALYZE bench_child"

"$cli" new --source "$pg_string" --file "$work/subset.sql" --engine 6 \
  --table bench_parent --table bench_child --where "bench_parent=id % 100 = 0" \
  --dependents bench_child --output "$work/subset.etf" >/dev/null
"$cli" new --source "$pg_string" --file "$work/plain.sql" --engine 6 \
  --table bench_parent --table bench_child --where "bench_parent=id % 100 = 0" \
  --where "bench_child=parent_id % 100 = 0" --output "$work/plain.etf" >/dev/null
export VORLANEX_SOURCE_PASSWORD=$VORLANEX_TEST_PG_PASSWORD
compare \
  "vorlanex --dependents" "rm -f '$work/subset.sql'" \
  "'$cli' run --quiet '$work/subset.etf'" "grep -c '^INSERT' '$work/subset.sql'" \
  "vorlanex two plain --where" "rm -f '$work/plain.sql'" \
  "'$cli' run --quiet '$work/plain.etf'" "grep -c '^INSERT' '$work/plain.sql'"
# The same rows, whichever way they were chosen.
cmp <(grep '^INSERT' "$work/subset.sql" | sort) <(grep '^INSERT' "$work/plain.sql" | sort)
echo "both scripts hold the same rows"
psql_run -c "DROP TABLE bench_child, bench_parent"
