# Shared by the copy benchmarks: a Release vorlanex-cli, a work folder, the source table of
# ROWS rows (default 1,000,000) in SQLite, the test servers, and a timer that prints the median
# of RUNS runs (default 3) with the peak memory. Sourced, not run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rows=${ROWS:-1000000}
runs=${RUNS:-3}
build="$root/build/bench"
work=$(mktemp -d /tmp/vorlanex-bench.XXXXXX)
servers_started=

cleanup() {
  if [ -n "$servers_started" ]; then "$root/scripts/test-servers" stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$root/scripts/install-deps"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorlanex-cli >/dev/null
cli="$build/app/vorlanex-cli"
export VORLANEX_HOME="$work"

# Six common columns: an integer key, a name, an exact decimal, a double, a date and a text
# that is NULL in every seventh row and otherwise holds apostrophes.
table_sql() {  # ENGINE: sqlite, postgresql or mariadb
  local double=DOUBLE suffix=""
  [ "$1" = postgresql ] && double="DOUBLE PRECISION"
  [ "$1" = mariadb ] && suffix=" ENGINE=InnoDB"
  echo "CREATE TABLE bench_items (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL,
    price DECIMAL(10,2), weight $double, added DATE, note TEXT)$suffix;"
}

make_source() {
  sqlite3 "$work/source.db" <<SQL
$(table_sql sqlite)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO bench_items SELECT i, 'item ' || i, (i % 10000) / 100.0, i * 0.125,
  date('2020-01-01', '+' || (i % 2000) || ' days'),
  CASE WHEN i % 7 = 0 THEN NULL ELSE 'note ''' || i || '''' END FROM n;
SQL
  source_string="Provider=SQLite;Data Source=$work/source.db"
}

# The project's own PostgreSQL and MariaDB on loopback, unless the environment names servers.
start_servers() {
  if [ -z "${VORLANEX_TEST_PG_CONN:-}" ]; then
    eval "$("$root/scripts/test-servers" start)"
    servers_started=1
  fi
  pg_string="Provider=MSDASQL.1;Extended Properties=\"$VORLANEX_TEST_PG_CONN\""
  maria_string="Provider=MSDASQL.1;Extended Properties=\"$VORLANEX_TEST_MARIADB_CONN\""
}

psql_run() {
  PGPASSWORD=$VORLANEX_TEST_PG_PASSWORD psql -qtAX -h 127.0.0.1 -p "$VORLANEX_TEST_PG_PORT" \
    -U "$VORLANEX_TEST_PG_USER" "$VORLANEX_TEST_PG_DB" "$@"
}
mariadb_run() {
  mariadb -N -h 127.0.0.1 -P "$VORLANEX_TEST_MARIADB_PORT" -u "$VORLANEX_TEST_MARIADB_USER" \
    "-p$VORLANEX_TEST_MARIADB_PASSWORD" "$VORLANEX_TEST_MARIADB_DB" "$@"
}

# measure NAME RESET COMMAND...: runs RESET (shell text) before each of RUNS runs of COMMAND,
# prints the median time and the largest peak memory, and keeps the median in median_NAME.
measure() {
  local name=$1 reset=$2; shift 2
  local times=() peak=0 start end kb
  for _ in $(seq 1 "$runs"); do
    eval "$reset"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
      { echo "$name failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
    end=$(date +%s.%N)
    kb=$(tail -n 1 "$work/time.txt")
    [ "$kb" -gt "$peak" ] && peak=$kb
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')")
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  printf -v "median_$name" '%s' "$median"
  printf '%-40s %8.2f s  %10.0f rows/s  %8d kB peak  (runs: %s)\n' "$name" "$median" \
    "$(awk -v r="$rows" -v m="$median" 'BEGIN { print r / m }')" "$peak" "${times[*]}"
}

# ratio A B: prints A's median over B's.
ratio() {
  local a="median_$1" b="median_$2"
  awk -v a="${!a}" -v b="${!b}" -v n1="$1" -v n2="$2" \
    'BEGIN { printf "ratio %s / %s: %.2f\n", n1, n2, a / b }'
}

# check_count WHAT EXPECTED ACTUAL
check_count() {
  if [ "$2" != "$3" ]; then
    echo "$1: $3 rows where $2 were expected" >&2
    exit 1
  fi
  echo "$1: all $2 rows arrived"
}

machine() {
  echo "$(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
}
