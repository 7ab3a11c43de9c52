# Shared by the copy benchmarks: a Release vorlanex-cli, a work folder, the source table of
# ROWS rows (default 1,000,000) in SQLite, the test servers, and a timer that runs Vorlanex and
# its peer in turn and prints their medians of RUNS runs (default 3), peak memory and ratio.
# Sourced, not run.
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

# pgloader_file SOURCE_DB OUT: a pgloader command file loading the SQLite database's rows into
# the test server's PostgreSQL database, data only, each table truncated first.
pgloader_file() {
  cat > "$2" <<LOAD
LOAD DATABASE
  FROM sqlite://$1
  INTO postgresql://$VORLANEX_TEST_PG_USER:$VORLANEX_TEST_PG_PASSWORD@127.0.0.1:$VORLANEX_TEST_PG_PORT/$VORLANEX_TEST_PG_DB
  WITH data only, truncate;
LOAD
}

psql_run() {
  PGPASSWORD=$VORLANEX_TEST_PG_PASSWORD psql -qtAX -h 127.0.0.1 -p "$VORLANEX_TEST_PG_PORT" \
    -U "$VORLANEX_TEST_PG_USER" "$VORLANEX_TEST_PG_DB" "$@"
}
mariadb_run() {
  mariadb -N -h 127.0.0.1 -P "$VORLANEX_TEST_MARIADB_PORT" -u "$VORLANEX_TEST_MARIADB_USER" \
    "-p$VORLANEX_TEST_MARIADB_PASSWORD" "$VORLANEX_TEST_MARIADB_DB" "$@"
}

# compare NAME_A RESET_A COMMAND_A COUNT_A NAME_B RESET_B COMMAND_B COUNT_B [...]: runs the jobs
# in turn, RUNS times each (A, B, A, B, ...), so that a change in the machine's load falls on
# all alike. Before each run its RESET (shell text) runs, and after it its COUNT (shell text
# printing the rows that arrived) must give ROWS. Prints each job's median time and largest
# peak memory, and the ratio of each job's median to the last one's (the peer's).
compare() {
  local names=() resets=() commands=() counts=()
  while [ "$#" -ge 4 ]; do
    names+=("$1"); resets+=("$2"); commands+=("$3"); counts+=("$4"); shift 4
  done
  local jobs=${#names[@]} last=$((${#names[@]} - 1))
  local times=() peaks=() medians=() start end kb job
  for job in $(seq 0 "$last"); do times[job]=""; peaks[job]=0; medians[job]=0; done
  for _ in $(seq 1 "$runs"); do
    for job in $(seq 0 "$last"); do
      eval "${resets[$job]}"
      start=$(date +%s.%N)
      /usr/bin/time -f '%M' -o "$work/time.txt" sh -c "${commands[$job]}" \
        >/dev/null 2>"$work/stderr.txt" ||
        { echo "${names[$job]} failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
      end=$(date +%s.%N)
      check_count "${names[$job]}" "$rows" "$(eval "${counts[$job]}")" >/dev/null
      kb=$(tail -n 1 "$work/time.txt")
      [ "$kb" -gt "${peaks[$job]}" ] && peaks[job]=$kb
      times[job]+=" $(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')"
    done
  done
  for job in $(seq 0 "$last"); do
    # shellcheck disable=SC2086 # the times are words
    medians[job]=$(printf '%s\n' ${times[$job]} | sort -g |
      awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    printf '%-40s %8.2f s  %10.0f rows/s  %8d kB peak  (runs:%s)\n' "${names[$job]}" \
      "${medians[$job]}" "$(awk -v r="$rows" -v m="${medians[$job]}" 'BEGIN { print r / m }')" \
      "${peaks[$job]}" "${times[$job]}"
  done
  echo "every run of all $jobs: all $rows rows arrived"
  # Each against the last, the peer.
  for job in $(seq 0 $((last - 1))); do
    awk -v a="${medians[$job]}" -v b="${medians[$last]}" -v n1="${names[$job]}" \
      -v n2="${names[$last]}" 'BEGIN { printf "ratio %s / %s: %.2f\n", n1, n2, a / b }'
  done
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
