#!/usr/bin/env bash
# Start-up of the game against its references, timed from the command line:
#   headless   `tarvel-lift --headless --seconds 0`  vs  `tarvel-lift --help` (same binary)
#   windowed   `tarvel-lift --seconds 0`: the time to its first frame shown
#              (the "First frame shown" line), and to the end of the run
#              vs  bench/sdl_window_reference (SDL alone: a window, one frame),
#              and, on a machine without a graphics device, vs the same
#              reference on SDL's software renderer (which the game then uses)
# Each pair runs in rotating order (A B, then B A, ...) for several rounds;
# printed are the median and range of each and of the per-round ratio A/B.
# With --rss S it also lets the bot play in the window for S seconds and
# reports the resident memory then, with the reference program's own (held
# open) as a yardstick.
#
# usage: bench/startup.sh [--build DIR] [--rounds N] [--rss SECONDS] [--rss-rounds N] [--whole-runs]
#   --build DIR   a configured build folder (default build/release)
#   --whole-runs  time the windowed runs to their end only (for builds older
#                 than the "First frame shown" line)
#   The windowed pair and --rss need a display (DISPLAY or WAYLAND_DISPLAY);
#   without one they are skipped with a line saying so.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/release"
rounds=15
rss_seconds=""
rss_rounds=3
first_frame=1
while (($#)); do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --rss) rss_seconds="$2"; shift 2 ;;
    --rss-rounds) rss_rounds="$2"; shift 2 ;;
    --whole-runs) first_frame=""; shift ;;
    *) echo "usage: bench/startup.sh [--build DIR] [--rounds N] [--rss SECONDS] [--rss-rounds N] [--whole-runs]" >&2; exit 2 ;;
  esac
done

game="$build/src/tarvel-lift"
reference="$build/bench/sdl_window_reference"
[[ -x "$game" ]] || { echo "no $game: build it first (cmake --build --preset release)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Each measured run plays on a save of its own, made once beforehand, so
# no round pays for creating the store.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

source "$repo/bench/timing.sh"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds, rotating order; median [min–max]"
echo "headless (no display, no window asked for):"
pair "headless --seconds 0" "--help" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$game" --headless --seconds 0 --data-dir "$work/headless" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$game" --help

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "windowed: skipped (no DISPLAY or WAYLAND_DISPLAY)"
  exit 0
fi
if [[ ! -x "$reference" ]]; then
  echo "windowed: skipped (no $reference: a build without the desktop front-end)"
  exit 0
fi
echo "windowed (display $DISPLAY${WAYLAND_DISPLAY:+ $WAYLAND_DISPLAY}):"
export PAIR_FIRST_FRAME=$first_frame
pair "window --seconds 0" "sdl_window_reference" -- \
  "$game" --seconds 0 --data-dir "$work/windowed" -- \
  "$reference"
# Without a graphics device the game draws with SDL's software renderer
# (sdl_session.hpp); the reference again, made to do the same.
if ! ls /dev/dri/* /dev/nvidia0 >/dev/null 2>&1; then
  echo "windowed, reference on SDL's software renderer too (no graphics device here):"
  pair "window --seconds 0" "sdl_window_reference sw" -- \
    "$game" --seconds 0 --data-dir "$work/windowed" -- \
    env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 "$reference"
fi

[[ -n "$rss_seconds" ]] || exit 0
# Resident memory of a window played for a while (the bot presses the
# buttons), read from /proc at the end; the reference program is held open
# the same time.
rss_of() {  # pid -> "rss_kb pss_kb"
  awk '/^Rss:/ { r = $2 } /^Pss:/ { p = $2 } END { print r, p }' "/proc/$1/smaps_rollup"
}
echo "resident memory after ${rss_seconds} s in the window ($rss_rounds rounds):"
game_rss=() ref_rss=()
for ((r = 0; r < rss_rounds; r++)); do
  "$game" --autoplay --data-dir "$work/rss" >/dev/null 2>&1 &
  pid=$!
  sleep "$rss_seconds"
  read -r rss pss < <(rss_of "$pid")
  kill -TERM "$pid"; wait "$pid" || true
  game_rss+=("$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')")
  SDL_WINDOW_REFERENCE_HOLD=1 "$reference" >/dev/null 2>&1 &
  pid=$!
  sleep 1
  read -r rss pss < <(rss_of "$pid")
  kill -TERM "$pid"; wait "$pid" || true
  ref_rss+=("$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')")
done
printf '%-26s %s MB\n' "game RSS" "$(printf '%s\n' "${game_rss[@]}" | summary)"
printf '%-26s %s MB\n' "sdl_window_reference RSS" "$(printf '%s\n' "${ref_rss[@]}" | summary)"
