# Sourced by scripts that run the real programs against nerova-sim on a private
# virtual bus: a fresh bus directory (exported as NEROVA_BUS_DIR) that also holds
# the accessory's state file. Starting it sets an EXIT trap that ends nerova-sim
# and removes the directory.

private_sim_pid=""

# start_private_sim SIM [OPTION...]: starts the nerova-sim program SIM in the
# background with the given options.
start_private_sim() {
  local sim=$1
  shift
  NEROVA_BUS_DIR=$(mktemp -d)
  export NEROVA_BUS_DIR
  trap stop_private_sim EXIT
  "$sim" --state "$NEROVA_BUS_DIR/accessory.state" "$@" &
  private_sim_pid=$!
}

stop_private_sim() {
  [ -n "$private_sim_pid" ] && kill "$private_sim_pid" 2>/dev/null &&
    wait "$private_sim_pid" 2>/dev/null
  rm -rf "$NEROVA_BUS_DIR"
}

# wait_for_mode NEROVA MODE: waits until the accessory answers on the bus in MODE,
# asking with the nerova program NEROVA.
wait_for_mode() {
  local nerova=$1 mode=$2
  for _ in $(seq 50); do
    "$nerova" devices 2>/dev/null | grep -q " $mode\$" && return 0
    sleep 0.1
  done
  echo "the simulated accessory did not come up in $mode mode" >&2
  return 1
}
