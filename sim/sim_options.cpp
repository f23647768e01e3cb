#include "sim/sim_options.h"

#include <cerrno>
#include <cstdlib>

namespace nerova {
namespace {

// A number in decimal or 0x hex, at most `largest`.
bool ParseNumber(const std::string& text, unsigned long largest, unsigned long& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text.c_str(), &end, 0);
  return errno == 0 && *end == '\0' && value <= largest;
}

// Socket names stay plain file names of the bus directory.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string SimUsage() {
  return "Usage: nerova-sim [options]\n"
         "Puts one simulated Nerova accessory on the virtual bus and serves it in the\n"
         "foreground until Ctrl-C. The bus directory is $NEROVA_BUS_DIR when set, else\n"
         "/run/user/<uid>/nerova-bus or /tmp/nerova-bus-<uid>. With --usbredir it is\n"
         "a full-speed USB device for QEMU's usb-redir instead.\n"
         "\n"
         "  --name NAME                  socket name on the bus: NAME.sock (default nerova-sim)\n"
         "  --state FILE                 state file: mode, device code, flash and EDIDs\n"
         "                               (default $XDG_STATE_HOME/nerova/NAME.state,\n"
         "                               or ~/.local/state/nerova/NAME.state)\n"
         "  --restart-delay MS           time off the bus during a restart (default 500)\n"
         "  --usbredir SOCKET            serve the accessory as a USB device over usbredir:\n"
         "                               listen on the Unix socket SOCKET for QEMU's\n"
         "                               -chardev socket,path=SOCKET -device usb-redir\n"
         "\n"
         "Faults:\n"
         "  --silent                     carry out requests but never answer\n"
         "  --status OPCODE=BYTE         answer requests of OPCODE with status BYTE and\n"
         "                               do not carry them out (e.g. --status 0x03=0x02)\n"
         "  --power-loss-after-page N    lose power right after page N is written\n"
         "  --short-reply K              send only the first K bytes of each reply\n"
         "  --reply-latency MS           make every reply wait MS milliseconds\n"
         "  --late-reply N=MS            make the N-th reply (from 1) MS milliseconds late;\n"
         "                               the replies after it wait behind it\n"
         "\n"
         "USB faults (with --usbredir):\n"
         "  --unplug-during-write N      unplug the device after the first packet of the\n"
         "                               N-th host write (from 1), as a power loss; the\n"
         "                               write is lost\n"
         "  --stall-reply N              stall the bulk IN endpoint in place of the N-th\n"
         "                               reply (from 1), until the host clears the halt\n"
         "\n"
         "  --help                       show this text\n";
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& arguments,
                                          std::string& reason) {
  SimOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    const bool takesValue = option == "--name" || option == "--state" ||
                            option == "--restart-delay" || option == "--status" ||
                            option == "--power-loss-after-page" || option == "--short-reply" ||
                            option == "--reply-latency" || option == "--usbredir" ||
                            option == "--late-reply" || option == "--unplug-during-write" ||
                            option == "--stall-reply";
    if (takesValue && i + 1 == arguments.size()) {
      reason = option + " needs a value";
      return std::nullopt;
    }
    const std::string value = takesValue ? arguments[++i] : "";
    unsigned long number = 0;
    unsigned long second = 0;

    if (option == "--help") {
      options.help = true;
    } else if (option == "--silent") {
      options.faults.silent = true;
    } else if (option == "--name") {
      if (!ValidName(value)) {
        reason = "--name takes letters, digits, '-', '_' and '.' (not first), at most 64";
        return std::nullopt;
      }
      options.name = value;
    } else if (option == "--state") {
      if (value.empty()) {
        reason = "--state needs a file name";
        return std::nullopt;
      }
      options.stateFile = value;
    } else if (option == "--restart-delay" || option == "--reply-latency") {
      if (!ParseNumber(value, 60000, number)) {
        reason = option + " takes milliseconds from 0 to 60000";
        return std::nullopt;
      }
      std::uint32_t& setting = option == "--restart-delay" ? options.restartDelayMs
                                                           : options.faults.replyLatencyMs;
      setting = static_cast<std::uint32_t>(number);
    } else if (option == "--status") {
      const auto equals = value.find('=');
      if (equals == std::string::npos || !ParseNumber(value.substr(0, equals), 0xFF, number) ||
          !ParseNumber(value.substr(equals + 1), 0xFF, second)) {
        reason = "--status takes OPCODE=BYTE, each 0 to 255 (0x.. for hex)";
        return std::nullopt;
      }
      options.faults.statusFault =
          StatusFault{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(second)};
    } else if (option == "--power-loss-after-page") {
      if (!ParseNumber(value, 0xFF, number)) {
        reason = "--power-loss-after-page takes a page number from 0 to 255";
        return std::nullopt;
      }
      options.faults.powerLossAfterPage = static_cast<std::uint8_t>(number);
    } else if (option == "--short-reply") {
      if (!ParseNumber(value, 0xFFFF, number)) {
        reason = "--short-reply takes a byte count";
        return std::nullopt;
      }
      options.faults.shortReply = static_cast<std::size_t>(number);
    } else if (option == "--usbredir") {
      if (value.empty()) {
        reason = "--usbredir needs a socket path";
        return std::nullopt;
      }
      options.usbredirSocket = value;
    } else if (option == "--late-reply") {
      const auto equals = value.find('=');
      if (equals == std::string::npos ||
          !ParseNumber(value.substr(0, equals), 0xFFFFFFFF, number) || number == 0 ||
          !ParseNumber(value.substr(equals + 1), 60000, second)) {
        reason = "--late-reply takes N=MS: a reply from 1, milliseconds from 0 to 60000";
        return std::nullopt;
      }
      options.faults.lateReply =
          LateReply{static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(second)};
    } else if (option == "--unplug-during-write" || option == "--stall-reply") {
      if (!ParseNumber(value, 0xFFFFFFFF, number) || number == 0) {
        reason = option + " takes a count from 1";
        return std::nullopt;
      }
      std::optional<std::uint32_t>& setting = option == "--stall-reply"
                                                  ? options.usbFaults.stallReply
                                                  : options.usbFaults.unplugDuringWrite;
      setting = static_cast<std::uint32_t>(number);
    } else {
      reason = "unknown option " + option + " (see --help)";
      return std::nullopt;
    }
  }
  if (options.usbredirSocket.empty() &&
      (options.usbFaults.unplugDuringWrite || options.usbFaults.stallReply)) {
    reason = "--unplug-during-write and --stall-reply need --usbredir";
    return std::nullopt;
  }
  return options;
}

}  // namespace nerova
