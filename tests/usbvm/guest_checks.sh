#!/usr/bin/env bash
# guest_checks.sh NEROVA: runs inside scripts/usb-vm, with nerova-sim's accessory plugged in,
# and checks what the guest's kernel and the nerova program at NEROVA see of it, also after
# usb-vm-sim unplugs and replugs it. Each row of the table is a check; the run ends with
# "N passed, M failed" and fails when any check did.
set -uo pipefail

nerova=$1
usb_vm_sim=$(dirname "$0")/../../scripts/usb-vm-sim
passed=0
failed=0

# check NAME COMMAND EXPECTED: COMMAND (shell text) must succeed and print a line matching the
# extended regular expression EXPECTED.
check() {
  local name=$1 command=$2 expected=$3 output
  if output=$(eval "$command" 2>&1) && grep -qE -- "$expected" <<<"$output"; then
    passed=$((passed + 1))
    echo "ok: $name"
    return
  fi
  failed=$((failed + 1))
  echo "FAILED: $name"
  echo "  command:  $command"
  echo "  expected: a line matching $expected"
  echo "  got:"
  sed 's/^/    /' <<<"$output"
}

# The driver bound to the accessory's first interface, if any.
accessory_interface_driver() {
  local device driver
  for device in /sys/bus/usb/devices/*; do
    [ "$(cat "$device/idVendor" "$device/idProduct" 2>/dev/null | paste -sd:)" = 10c4:ea61 ] || continue
    driver=$(readlink "$device/${device##*/}:1.0/driver") && echo "${driver##*/}"
  done
}

checks=(
  "lsusb shows the accessory" "lsusb -d 10c4:ea61" "^Bus [0-9]+ Device [0-9]+: ID 10c4:ea61"
  "cp210x holds the interface" accessory_interface_driver "^cp210x$"
  "nerova devices lists it first, in application mode" '"$nerova" devices'
  "^0 +2011 +Nerova HDMI Accessory( v[0-9.]+)? +application$"
  "cp210x holds the interface again after nerova" accessory_interface_driver "^cp210x$"
  "usb-vm-sim --unplug takes it away" '"$usb_vm_sim" --unplug && "$nerova" devices' "^no devices$"
  "usb-vm-sim plugs it back" '"$usb_vm_sim" && "$nerova" devices' "^0 +2011 .* application$"
)
for ((i = 0; i < ${#checks[@]}; i += 3)); do
  check "${checks[i]}" "${checks[i + 1]}" "${checks[i + 2]}"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
