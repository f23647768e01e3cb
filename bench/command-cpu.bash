# Sourced by the bench scripts. time_command COMMAND...: runs the command once, its
# output going to standard error, and prints its wall time, its CPU time (user +
# system) and their ratio; fails when the command fails.
time_command() {
  local timing wall user system
  # bash's `time` reports on the group's standard error, captured here.
  timing=$(
    export LC_NUMERIC=C
    TIMEFORMAT='%3R %3U %3S'
    { time "$@" >&3 2>&3 3>&-; } 3>&2 2>&1
  ) || return 1
  read -r wall user system <<<"$timing"
  LC_NUMERIC=C awk -v wall="$wall" -v user="$user" -v sys="$system" 'BEGIN {
    printf "wall %.3f s, cpu %.3f s (user %.3f s, system %.3f s), cpu/wall %.1f%%\n",
           wall, user + sys, user, sys, 100 * (user + sys) / wall
  }'
}
