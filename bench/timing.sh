# Timing helpers shared by the command-line benchmarks (sourced; they read
# the caller's `rounds`). `pair` runs two commands in rotating order (A B,
# then B A, ...) and prints the median and range of each and of the
# per-round ratio A/B.

# Milliseconds one command takes, wall clock, its output dropped.
elapsed_ms() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

# "FIRST TOTAL": milliseconds until the command wrote its "First frame
# shown" line (the game's front-end and the reference both write it once
# the first frame is presented) and until it ended.
first_frame_ms() {
  local start=$EPOCHREALTIME first="" line
  while IFS= read -r line; do
    [[ -z "$first" && "$line" == *"First frame shown"* ]] && first=$EPOCHREALTIME
  done < <("$@" 2>&1)
  local end=$EPOCHREALTIME
  [[ -n "$first" ]] || { echo "no first frame: $*" >&2; exit 1; }
  awk -v s="$start" -v f="$first" -v e="$end" 'BEGIN { printf "%.3f %.3f\n", (f - s) * 1000, (e - s) * 1000 }'
}

# "median [min–max]" of the numbers on stdin.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f [%.3f–%.3f]", m, v[1], v[NR] }'
}

# pair NAME-A NAME-B -- command A -- command B
# With PAIR_FIRST_FRAME=1 the time is that of the first frame shown, and the
# whole run's is printed too.
pair() {
  local name_a="$1" name_b="$2"; shift 3
  local a=() b=()
  while [[ "$1" != "--" ]]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local ta=() tb=() ratios=() wa=() wb=() wratios=()
  "${a[@]}" >/dev/null 2>&1 || true  # warm the page cache and the save
  "${b[@]}" >/dev/null 2>&1 || true
  for ((r = 0; r < rounds; r++)); do
    local x y
    if [[ "${PAIR_FIRST_FRAME:-}" == 1 ]]; then
      if ((r % 2 == 0)); then x=$(first_frame_ms "${a[@]}"); y=$(first_frame_ms "${b[@]}")
      else y=$(first_frame_ms "${b[@]}"); x=$(first_frame_ms "${a[@]}"); fi
      wa+=("${x#* }"); wb+=("${y#* }")
      wratios+=("$(awk -v x="${x#* }" -v y="${y#* }" 'BEGIN { printf "%.4f", x / y }')")
      x="${x% *}"; y="${y% *}"
    elif ((r % 2 == 0)); then x=$(elapsed_ms "${a[@]}"); y=$(elapsed_ms "${b[@]}")
    else y=$(elapsed_ms "${b[@]}"); x=$(elapsed_ms "${a[@]}"); fi
    ta+=("$x"); tb+=("$y")
    ratios+=("$(awk -v x="$x" -v y="$y" 'BEGIN { printf "%.4f", x / y }')")
  done
  local what=""
  [[ "${PAIR_FIRST_FRAME:-}" == 1 ]] && what=" to the first frame"
  printf '%-26s %s ms%s\n' "$name_a" "$(printf '%s\n' "${ta[@]}" | summary)" "$what"
  printf '%-26s %s ms%s\n' "$name_b" "$(printf '%s\n' "${tb[@]}" | summary)" "$what"
  printf '%-26s %s\n' "ratio" "$(printf '%s\n' "${ratios[@]}" | summary)"
  if [[ "${PAIR_FIRST_FRAME:-}" == 1 ]]; then
    printf '  %-24s %s ms whole run\n' "$name_a" "$(printf '%s\n' "${wa[@]}" | summary)"
    printf '  %-24s %s ms whole run\n' "$name_b" "$(printf '%s\n' "${wb[@]}" | summary)"
    printf '  %-24s %s\n' "ratio, whole run" "$(printf '%s\n' "${wratios[@]}" | summary)"
  fi
}
