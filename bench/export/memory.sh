#!/usr/bin/env bash
# Peak memory of writing the INSERT script of a small and a large table (SMALL and LARGE rows,
# default 100,000 and 10,000,000), for each source engine: SQLite, PostgreSQL and MariaDB. A
# reader that streams its rows costs the same for both.
#   bench/export/memory.sh             (SMALL, LARGE from the environment)
RUNS=1
. "$(dirname "$0")/common.sh"
small=${SMALL:-100000}
large=${LARGE:-10000000}
echo "$(machine)"
start_servers

# fill ENGINE TABLE COUNT: the six columns of the copy benchmarks, in a table of the engine.
fill() {
  local engine=$1 table=$2 count=$3 ddl
  ddl=$(table_sql "$engine" | sed "s/bench_items/$table/")
  case $engine in
    sqlite)
      sqlite3 "$work/source.db" "DROP TABLE IF EXISTS $table; $ddl
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
        INSERT INTO $table SELECT i, 'item ' || i, (i % 10000) / 100.0, i * 0.125,
          date('2020-01-01', '+' || (i % 2000) || ' days'),
          CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ''' || i || '''' END FROM n;" ;;
    postgresql)
      psql_run -c "DROP TABLE IF EXISTS $table" -c "$ddl" -c "INSERT INTO $table
        SELECT i, 'item ' || i, (i % 10000) / 100.0, i * 0.125,
          DATE '2020-01-01' + (i % 2000)::int,
          CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ''' || i || '''' END
        FROM generate_series(1, $count) AS i" ;;
    mariadb)
      mariadb_run -e "DROP TABLE IF EXISTS $table; $ddl
        INSERT INTO $table SELECT seq, CONCAT('item ', seq), (seq % 10000) / 100.0, seq * 0.125,
          DATE '2020-01-01' + INTERVAL (seq % 2000) DAY,
          CASE WHEN seq % 7 = 0 THEN NULL ELSE CONCAT('note ''', seq, '''') END
        FROM seq_1_to_$count" ;;
  esac
}

printf '%-12s %14s %14s %12s\n' source "$small rows" "$large rows" growth
for engine in sqlite postgresql mariadb; do
  case $engine in
    sqlite) string="Provider=SQLite;Data Source=$work/source.db"; unset VORLANEX_SOURCE_PASSWORD ;;
    postgresql) string=$pg_string; export VORLANEX_SOURCE_PASSWORD=$VORLANEX_TEST_PG_PASSWORD ;;
    mariadb) string=$maria_string; export VORLANEX_SOURCE_PASSWORD=$VORLANEX_TEST_MARIADB_PASSWORD ;;
  esac
  peaks=()
  for count in "$small" "$large"; do
    fill "$engine" bench_memory "$count"
    "$cli" new --source "$string" --file "$work/out.sql" --engine 8 --table bench_memory \
      --output "$work/memory.etf" >/dev/null
    /usr/bin/time -f '%M' -o "$work/time.txt" "$cli" run --quiet "$work/memory.etf" >/dev/null
    check_count "$engine, $count rows" "$count" \
      "$(grep -c '^INSERT INTO bench_memory' "$work/out.sql")" >/dev/null
    rm -f "$work/out.sql"
    peaks+=("$(tail -n 1 "$work/time.txt")")
  done
  printf '%-12s %11d kB %11d kB %9d kB\n' "$engine" "${peaks[0]}" "${peaks[1]}" \
    $((peaks[1] - peaks[0]))
  case $engine in
    sqlite) sqlite3 "$work/source.db" "DROP TABLE bench_memory" ;;
    postgresql) psql_run -c "DROP TABLE bench_memory" ;;
    mariadb) mariadb_run -e "DROP TABLE bench_memory" ;;
  esac
done
