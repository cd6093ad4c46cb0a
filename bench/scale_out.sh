#!/usr/bin/env bash
# The game server's scale-out benchmark: bench/load_driver's simulated
# players against one devserver on its embedded store, one on Redis and
# three on one Redis, in the same run, the order rotating each round; prints
# each round's JSON line and then, per set-up, the median and range of the
# accepted events per second and of the p99 latency.
#
#   bench/scale_out.sh [--players 2000] [--seconds 20] [--rounds 3] [--interval 1000] [--in-flight 4]
#
# Needs the release build of load_driver (cmake --preset release && cmake
# --build --preset release --target load_driver), node with the devserver's
# packages (scripts/install-deps) and redis-server. Everything listens on
# 127.0.0.1 and is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

players=2000 seconds=20 rounds=3 interval=1000 inflight=4
while (($#)); do
  case "$1" in
    --players) players=$2 ;; --seconds) seconds=$2 ;; --rounds) rounds=$2 ;;
    --interval) interval=$2 ;; --in-flight) inflight=$2 ;;
    *) echo "scale_out: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
driver=build/release/bench/load_driver
[[ -x $driver ]] || { echo "scale_out: build $driver first (release preset)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" --logfile "$work/redis.log" &
pids+=($!)
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.05; done

# Starts one devserver (extra options in "$@") and adds its socket.io URL to urls.
start_server() {
  local out="$work/server-$RANDOM.out"
  node tools/devserver/server.js --port 0 --quiet --no-dashboard "$@" >"$out" 2>"$out.err" &
  pids+=($!)
  server_pids+=($!)
  for _ in $(seq 200); do
    if grep -q "listening on" "$out"; then
      urls+=("$(sed -nE 's#.*listening on http://([^/]+)/socket.io/.*#ws://\1/socket.io/#p' "$out" | head -1)")
      return
    fi
    sleep 0.05
  done
  echo "scale_out: a devserver did not start: $(cat "$out.err")" >&2
  exit 1
}

run_setup() {
  local setup=$1
  urls=() server_pids=()
  redis-cli -p "$redis_port" flushall >/dev/null
  case "$setup" in
    embedded-1) start_server ;;
    redis-1) start_server --redis "redis://127.0.0.1:$redis_port" ;;
    redis-3) for _ in 1 2 3; do start_server --redis "redis://127.0.0.1:$redis_port"; done ;;
  esac
  local args=()
  for u in "${urls[@]}"; do args+=(--url "$u"); done
  local line
  line=$("$driver" "${args[@]}" --players "$players" --seconds "$seconds" --interval "$interval" --in-flight "$inflight")
  echo "{\"setup\":\"$setup\",\"result\":$line}" | tee -a "$work/results.jsonl"
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}

setups=(embedded-1 redis-1 redis-3)
echo "scale_out: $players players, a log every $interval ms, $rounds rounds of $seconds s, $(nproc) cores"
for ((round = 0; round < rounds; round++)); do
  for ((k = 0; k < ${#setups[@]}; k++)); do
    run_setup "${setups[(round + k) % ${#setups[@]}]}"
  done
done

python3 - "$work/results.jsonl" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
by = {}
for r in rows:
    by.setdefault(r["setup"], []).append(r["result"])
def fmt(values, unit=""):
    return f"{statistics.median(values):.0f}{unit} ({min(values):.0f}-{max(values):.0f})"
print(f"{'set-up':<12} {'accepted events/s: median (range)':<36} {'p99 ms: median (range)':<26} errors")
for setup in ("embedded-1", "redis-1", "redis-3"):
    rs = by.get(setup, [])
    if not rs:
        continue
    acc = [r["accepted_per_s"] for r in rs]
    p99 = [r["p99_ms"] for r in rs]
    print(f"{setup:<12} {fmt(acc):<36} {statistics.median(p99):.1f} ({min(p99):.1f}-{max(p99):.1f}){'':<8} {sum(r['errors'] for r in rs)}")
if "redis-1" in by and "redis-3" in by:
    m = lambda s: statistics.median(r["accepted_per_s"] for r in by[s])
    print(f"redis-3 / redis-1: {m('redis-3') / m('redis-1'):.2f}x   redis-3 / embedded-1: {m('redis-3') / m('embedded-1'):.2f}x")
PY
