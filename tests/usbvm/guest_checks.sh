#!/usr/bin/env bash
# guest_checks.sh NEROVA UDEV_RULE: runs inside scripts/usb-vm, with nerova-sim's
# accessory plugged in and no udevd, and checks what the guest's kernel and the programs see of
# it: listing, whole updates in both editions, EDID reads and writes, faults, then access as a user
# without rights and, with udevd and the rule UDEV_RULE given to a group, as a member of it.
# Each row of the table is a check; the run ends with "N passed, M failed" and fails when any
# check did.
set -uo pipefail

nerova=$1
udev_rule=$2
usb_vm_sim=$(dirname "$0")/../../scripts/usb-vm-sim
source "$(dirname "$0")/../../scripts/usb-vm.d/accessory.sh"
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

# The accessory's serial once it is attached (it may be restarting), within 30 s.
accessory_serial() {
  local device
  for ((tries = 0; tries < 300; tries++)); do
    for device in /sys/bus/usb/devices/*; do
      [ "$(cat "$device/idVendor" "$device/idProduct" 2>/dev/null | paste -sd:)" = 10c4:ea61 ] &&
        [ -e "$device/${device##*/}:1.0" ] && cat "$device/serial" && return
    done
    sleep 0.1
  done
  return 1
}

# An update that must end in a failure: its output, and success when it failed (and in time).
update_fails() {
  ! timeout 300 "$nerova" update --yes "$@"
}

# An update that must end with "Firmware update ok", then the accessory back as the application.
update_succeeds() {
  timeout 300 "$nerova" update --yes "$@" && accessory_serial >/dev/null && "$nerova" devices
}

# An update whose outcome may go either way: "Firmware update ok" must leave the accessory
# back as the v2.1 application, a failure must say "Firmware  not updated".
update_tells_the_truth() {
  local output
  if output=$(timeout 300 "$nerova" update --yes 2>&1); then
    grep -qx "Firmware update ok" <<<"$output" && [ "$(accessory_serial)" = 2011 ] &&
      "$nerova" devices | grep -qE "^0 +2011 +Nerova HDMI Accessory v2\.1 +application$" &&
      echo "truthful: updated"
  else
    grep -q "^Firmware  not updated" <<<"$output" && echo "truthful: not updated"
  fi
}

# Samples the driver of the accessory's interface while an update runs: "usbfs" while the tool
# holds it, then cp210x again once the update is done and the accessory is back.
drivers_during_update() {
  local pid seen=
  timeout 300 "$nerova" update --yes >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(accessory_interface_driver)" = usbfs ] && seen=usbfs
    sleep 0.05
  done
  wait "$pid" || return 1
  accessory_serial >/dev/null && sleep 1
  echo "during: ${seen:-never usbfs} after: $(accessory_interface_driver)"
}

# nerova edid on custom7: one byte changed and the checksum fixed, written, verified, then the
# original written back and verified.
edid_round_trip() {
  local dir byte
  dir=$(mktemp -d) && "$nerova" edid read custom7 -o "$dir/original.bin" || return 1
  byte=$(od -An -tu1 -j20 -N1 "$dir/original.bin")
  { head -c 20 "$dir/original.bin"
    printf "\\$(printf %03o $(((byte + 1) % 256)))"
    tail -c +22 "$dir/original.bin"; } >"$dir/changed.bin"
  "$nerova" edid fix "$dir/changed.bin" -o "$dir/fixed.bin" &&
    "$nerova" edid write custom7 "$dir/fixed.bin" &&
    ! "$nerova" edid verify custom7 "$dir/original.bin" &&
    "$nerova" edid write custom7 "$dir/original.bin" --force &&
    "$nerova" edid verify custom7 "$dir/original.bin" &&
    echo "custom7: changed, verified, restored"
}

# A user that the device node does not admit, and a group that the test rule admits.
user_id=4242
group_id=4243
as_user() { setpriv --reuid=$user_id --regid=$user_id --clear-groups "$@"; }
as_member() { setpriv --reuid=$user_id --regid=$user_id --groups=$group_id "$@"; }
start_udev_with_group_rule() {
  echo "nerovausb:x:$group_id:" >>/etc/group &&
    sed 's/TAG+="uaccess"/GROUP="nerovausb", MODE="0660"/' "$udev_rule" \
      >/etc/udev/rules.d/70-nerova-test.rules &&
    grep -q 'GROUP="nerovausb"' /etc/udev/rules.d/70-nerova-test.rules &&
    /lib/systemd/systemd-udevd --daemon && udevadm trigger && udevadm settle &&
    "$usb_vm_sim" && udevadm settle && ls -ln /dev/bus/usb/*/* | grep " $group_id "
}

checks=(
  "lsusb shows the accessory" "lsusb -d 10c4:ea61" "^Bus [0-9]+ Device [0-9]+: ID 10c4:ea61"
  "cp210x holds the interface" accessory_interface_driver "^cp210x$"
  "nerova devices lists it first, in application mode" '"$nerova" devices'
  "^0 +2011 +Nerova HDMI Accessory( v[0-9.]+)? +application$"
  "cp210x holds the interface again after nerova" accessory_interface_driver "^cp210x$"
  "usb-vm-sim --unplug takes it away" '"$usb_vm_sim" --unplug && "$nerova" devices' "^no devices$"
  "usb-vm-sim plugs it back" '"$usb_vm_sim" && "$nerova" devices' "^0 +2011 .* application$"

  # Whole updates without udevd: the packet, re-enumeration as the bootloader, programming, reset.
  "nerova update takes the accessory from v1.0 to v2.1" 'update_succeeds'
  "^0 +2011 +Nerova HDMI Accessory v2\.1 +application$"
  "the tool holds the interface in the update, cp210x afterwards"
  '"$usb_vm_sim" --reply-latency 20 && drivers_during_update' "^during: usbfs after: cp210x$"
  "the classic edition updates it too" '"$usb_vm_sim" && update_succeeds --edition classic'
  "^0 +2011 +Nerova HDMI Accessory v[0-9.]+ +application$"
  "nerova edid writes and verifies a custom slot, then restores it" edid_round_trip
  "^custom7: changed, verified, restored$"
  "nerova edid decodes the sink EDID it reads" '"$nerova" edid decode --slot sink --json'
  '"checksums_ok": true'

  # Faults end in their message, never in a hang or a false success.
  "unplugged in the middle of programming" '"$usb_vm_sim" --unplug-during-write 40 && update_fails'
  "^warning: Error Writing Page$"
  "a second run completes that update" '"$usb_vm_sim" && update_succeeds' "^0 +2011 .* application$"
  "a device that stops answering" '"$usb_vm_sim" --silent && update_fails'
  "^warning: Failed to read device info!$"
  "a stalled endpoint" '"$usb_vm_sim" --stall-reply 30 && update_fails' "^warning: Error"
  "the handle survives the stall: the next run completes" 'update_succeeds' "application$"
  "a reply later than the wait" '"$usb_vm_sim" --late-reply 30=300 && update_tells_the_truth'
  "^truthful: "
  "after it the accessory is sound again" '"$usb_vm_sim" && update_succeeds' "application$"

  # Access: refused to a user the device node does not admit, granted by the rule through udev.
  "a user without access is told so" '! as_user "$nerova" devices'
  "access to USB device 10c4:ea61 .* was denied: install the udev rule"
  "udevd applies the group variant of the rule" 'start_udev_with_group_rule' "$group_id"
  "a member of the group updates the accessory, with udevd" 'as_member "$nerova" update --yes'
  "^Firmware update ok$"
)
for ((i = 0; i < ${#checks[@]}; i += 3)); do
  check "${checks[i]}" "${checks[i + 1]}" "${checks[i + 2]}"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
