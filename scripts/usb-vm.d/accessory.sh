# Sourced by the usb-vm guest's scripts: the simulated accessory as the guest's kernel sees it.

accessory_ids=10c4:ea61

# Prints NAME@DEVNUM for each accessory enumerated; a replugged one gets a new device number.
accessory_devices() {
  local device
  for device in /sys/bus/usb/devices/*; do
    [ -f "$device/idVendor" ] || continue
    [ "$(<"$device/idVendor"):$(<"$device/idProduct")" = "$accessory_ids" ] || continue
    echo "${device##*/}@$(<"$device/devnum")"
  done
}

# True once an accessory not among KNOWN (a list from accessory_devices) is there with its
# interfaces, and bound to cp210x when that driver is loaded.
new_accessory_attached() {
  local known=$1 entry name
  for entry in $(accessory_devices); do
    grep -qxF "$entry" <<<"$known" && continue
    name=${entry%@*}
    [ -d "/sys/bus/usb/devices/$name:1.0" ] || continue
    [ -d /sys/bus/usb/drivers/cp210x ] && [ ! -e "/sys/bus/usb/devices/$name:1.0/driver" ] &&
      continue
    return 0
  done
  return 1
}

# True when none of KNOWN is enumerated any more.
accessories_gone() {
  local entry
  for entry in $(accessory_devices); do
    grep -qxF "$entry" <<<"$1" && return 1
  done
  return 0
}

# wait_until SECONDS COMMAND...: polls COMMAND every tenth of a second; false when time runs out.
wait_until() {
  local tenths=$(($1 * 10))
  shift
  while ! "$@"; do
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}
