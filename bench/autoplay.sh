#!/usr/bin/env bash
# What the bot costs a fast run, timed from the command line:
#   `tarvel-lift --headless --fast --autoplay --seconds S`
#   vs  `tarvel-lift --headless --fast --seconds S` (same binary)
# each run on a data folder of its own, fresh (a new game every time), the
# two in rotating order for several rounds; printed are the median and
# range of each and of the per-round ratio autoplay / plain.
#
# usage: bench/autoplay.sh [--build DIR] [--rounds N] [--seconds S]
#   --build DIR   a configured build folder (default build/release)
#   --seconds S   game seconds of each run (default 3600)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/release"
rounds=15
seconds=3600
while (($#)); do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "usage: bench/autoplay.sh [--build DIR] [--rounds N] [--seconds S]" >&2; exit 2 ;;
  esac
done

game="$build/src/tarvel-lift"
[[ -x "$game" ]] || { echo "no $game: build it first (cmake --build --preset release)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$repo/bench/timing.sh"

# The game on a data folder no run used before (the timed runs each go in a
# subshell of their own, so its pid and the time make the name unique).
fresh_game() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$game" "$@" --data-dir "$work/run-$BASHPID-${EPOCHREALTIME/[.,]/}"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, rotating order; median [min–max]"
pair "--fast --autoplay" "--fast" -- \
  fresh_game --headless --fast --autoplay --seconds "$seconds" -- \
  fresh_game --headless --fast --seconds "$seconds"
