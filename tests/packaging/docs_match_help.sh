#!/usr/bin/env bash
# The manual pages and the bash completion know every command and option the programs'
# --help texts list, and the completion offers no option the program lacks.
# Usage: docs_match_help.sh NEROVA NEROVA_SIM PACKAGING_DIR
set -euo pipefail

nerova=$1 nerova_sim=$2 packaging=$3
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The long options and the subcommands a --help text lists, one a line, sorted.
help_options() {
  "$@" --help | { grep -oE '^ +(-[a-zA-Z], ?)?--[a-z-]+' || true; } | grep -oE -- '--[a-z-]+' |
    sort -u
}
help_commands() {
  "$@" --help | sed -n '/^Subcommands:/,/^$/p' | { grep -oE '^  [a-z][a-z-]*' || true; } |
    tr -d ' ' | sort -u
}

# What the completion offers after the words given, one a line, sorted.
completions() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _nerova
           printf "%s\n" "${COMPREPLY[@]}"' _ "$packaging/bash-completion/nerova" "$@" | sort -u
}

# Every option of a --help text is in the manual page.
check_page() {
  local page=$1
  shift
  local option
  for option in $(help_options "$@"); do
    grep -qF -- "${option//-/\\-}" "$packaging/man/$page.1.in" ||
      fail "$page.1 does not mention $option of '$*'"
  done
}

# nerova and each of its commands, breadth first: COMMANDS holds the command paths.
commands=("")
for ((i = 0; i < ${#commands[@]}; i++)); do
  read -ra path <<<"${commands[i]}"
  shown="nerova${commands[i]:+ ${commands[i]}}"
  for command in $(help_commands "$nerova" "${path[@]}"); do
    commands+=("${commands[i]:+${commands[i]} }$command")
    grep -qE "^\.SS $shown $command( |\$)" "$packaging/man/nerova.1.in" ||
      fail "nerova.1 has no section on '$shown $command'"
  done
  listed=$(help_commands "$nerova" "${path[@]}")
  if [ -n "$listed" ] && [ "$listed" != "$(completions nerova "${path[@]}" "")" ]; then
    fail "the completion's commands after '$shown' differ from its --help"
  fi
  diff <(help_options "$nerova" "${path[@]}") <(completions nerova "${path[@]}" -) ||
    fail "the completion's options after '$shown' differ from its --help"
  check_page nerova "$nerova" "${path[@]}"
done
check_page nerova-sim "$nerova_sim"

echo "${#commands[@]} command paths of nerova, and nerova-sim, checked"
[ "$failures" -eq 0 ]
