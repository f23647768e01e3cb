/*
 * Builds one CLI11 app that describes every option, each bound to a SimOptions field through a
 * checking callback, and uses it both for the --help text and for parsing. AddChecked turns a
 * false result from a checker into a CLI11 validation error that carries the option's own message.
 * Numbers pass through ParseNumber and ParsePair, and names through ValidName. After parsing,
 * ParseSimOptions refuses USB faults given without --usbredir.
 */
#include "sim/sim_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <functional>

namespace nerova {
namespace {

constexpr char SimDescription[] =
    "Puts one simulated Nerova accessory on the virtual bus and serves it in the\n"
    "foreground until Ctrl-C. The bus directory is $NEROVA_BUS_DIR when set, else\n"
    "/run/user/<uid>/nerova-bus or /tmp/nerova-bus-<uid>. With --usbredir it is\n"
    "a full-speed USB device for QEMU's usb-redir instead.";

constexpr char SimFooter[] =
    "The state file defaults to $XDG_STATE_HOME/nerova/NAME.state, or\n"
    "~/.local/state/nerova/NAME.state. --usbredir SOCKET listens on the Unix socket for\n"
    "QEMU's -chardev socket,path=SOCKET -device usb-redir.";

// A number in decimal or 0x hex, at most `largest`.
bool ParseNumber(const std::string& text, unsigned long largest, unsigned long& value) {
  // strtoul would accept a sign and turn "-1" into the largest unsigned long, so a leading sign is
  // refused first; empty text is no number.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 takes decimal and 0x hex, and also reads a leading 0 as octal: "010" gives 8.
  value = std::strtoul(text.c_str(), &end, 0);
  // errno catches overflow, *end refuses trailing text such as "12ms", and the bound refuses "256"
  // when largest is 0xFF.
  return errno == 0 && *end == '\0' && value <= largest;
}

// Two numbers as FIRST=SECOND, each at most its largest.
bool ParsePair(const std::string& text, unsigned long largestFirst, unsigned long largestSecond,
               unsigned long& first, unsigned long& second) {
  // The text splits at the first '=': "0x03=0x02" gives 3 and 2, while "3=4=5" fails because "4=5"
  // is not a number.
  const auto equals = text.find('=');
  return equals != std::string::npos && ParseNumber(text.substr(0, equals), largestFirst, first) &&
         ParseNumber(text.substr(equals + 1), largestSecond, second);
}

// Socket names stay plain file names of the bus directory.
bool ValidName(const std::string& name) {
  // A leading dot refuses "." and "..", and no slash counts as plain, so the socket stays inside
  // the bus directory.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// An option with one value that `take` checks and stores; false from it refuses the
// value with `refusal` as the message.
CLI::Option* AddChecked(CLI::App& app, const std::string& name, const std::string& value,
                        const std::string& help, const std::string& refusal,
                        std::function<bool(const std::string&)> take) {
  return app
      .add_option_function<std::string>(
          name,
          [take = std::move(take), refusal](const std::string& text) {
            // The thrown ValidationError ends parsing with the refusal text, which reaches
            // ParseSimOptions as a ParseError.
            if (!take(text)) throw CLI::ValidationError(refusal);
          },
          help)
      ->type_name(value);
}

// Describes every option to `app`, to be stored in `options`.
void DescribeOptions(CLI::App& app, SimOptions& options) {
  app.description(SimDescription);
  app.footer(SimFooter);
  // An option given again replaces its earlier value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--version", options.version, "print the version and exit");
  AddChecked(app, "--name", "NAME", "socket name on the bus: NAME.sock (default nerova-sim)",
             "--name takes letters, digits, '-', '_' and '.' (not first), at most 64",
             [&](const std::string& name) {
               // The name is stored even when refused, but the refusal ends parsing, so the stored
               // value is never returned.
               options.name = name;
               return ValidName(name);
             });
  AddChecked(app, "--state", "FILE", "state file: mode, device code, flash and EDIDs (see below)",
             "--state needs a file name", [&](const std::string& path) {
               options.stateFile = path;
               return !path.empty();
             });
  // Milliseconds from 0 to 60000 into `setting`.
  auto milliseconds = [](std::uint32_t& setting) {
    // The checker keeps a reference to the field, so it must not outlive options; both live only
    // within one DescribeOptions and parse.
    return [&setting](const std::string& text) {
      unsigned long number = 0;
      // Text that is not a number, or is above 60000, leaves the setting untouched.
      if (!ParseNumber(text, 60000, number)) return false;
      setting = static_cast<std::uint32_t>(number);
      return true;
    };
  };
  AddChecked(app, "--restart-delay", "MS", "time off the bus during a restart (default 500)",
             "--restart-delay takes milliseconds from 0 to 60000",
             milliseconds(options.restartDelayMs));
  AddChecked(app, "--usbredir", "SOCKET",
             "serve the accessory as a USB device over usbredir on SOCKET",
             "--usbredir needs a socket path", [&](const std::string& path) {
               options.usbredirSocket = path;
               return !path.empty();
             });

  const std::string faults = "Faults";
  // The group only gathers these options under one heading in --help.
  app.add_flag("--silent", options.faults.silent, "carry out requests but never answer")
      ->group(faults);
  AddChecked(app, "--status", "OPCODE=BYTE",
             "answer requests of OPCODE with status BYTE, undone (0x03=0x02)",
             "--status takes OPCODE=BYTE, each 0 to 255 (0x.. for hex)",
             [&](const std::string& text) {
               unsigned long opcode = 0;
               unsigned long status = 0;
               // Both parts are bounded by 0xFF before narrowing, so the casts keep the values:
               // "0x03=0x02" sets opcode 3 and status 2.
               if (!ParsePair(text, 0xFF, 0xFF, opcode, status)) return false;
               options.faults.statusFault = StatusFault{static_cast<std::uint8_t>(opcode),
                                                        static_cast<std::uint8_t>(status)};
               return true;
             })
      ->group(faults);
  AddChecked(app, "--power-loss-after-page", "N", "lose power right after page N is written",
             "--power-loss-after-page takes a page number from 0 to 255",
             [&](const std::string& text) {
               unsigned long page = 0;
               if (!ParseNumber(text, 0xFF, page)) return false;
               options.faults.powerLossAfterPage = static_cast<std::uint8_t>(page);
               return true;
             })
      ->group(faults);
  AddChecked(app, "--short-reply", "K", "send only the first K bytes of each reply",
             "--short-reply takes a byte count",
             [&](const std::string& text) {
               unsigned long count = 0;
               // Byte counts are capped at 0xFFFF.
               if (!ParseNumber(text, 0xFFFF, count)) return false;
               options.faults.shortReply = static_cast<std::size_t>(count);
               return true;
             })
      ->group(faults);
  AddChecked(app, "--reply-latency", "MS", "make every reply wait MS milliseconds",
             "--reply-latency takes milliseconds from 0 to 60000",
             milliseconds(options.faults.replyLatencyMs))
      ->group(faults);
  AddChecked(app, "--late-reply", "N=MS",
             "make the N-th reply (from 1) MS ms late; later ones wait behind it",
             "--late-reply takes N=MS: a reply from 1, milliseconds from 0 to 60000",
             [&](const std::string& text) {
               unsigned long reply = 0;
               unsigned long delay = 0;
               // Replies count from 1, so 0 is refused; "2=500" makes the second reply 500 ms
               // late.
               if (!ParsePair(text, 0xFFFFFFFF, 60000, reply, delay) || reply == 0) return false;
               options.faults.lateReply =
                   LateReply{static_cast<std::uint32_t>(reply), static_cast<std::uint32_t>(delay)};
               return true;
             })
      ->group(faults);

  const std::string usbFaults = "USB faults (with --usbredir)";
  // A count from 1 into `setting`.
  auto count = [](std::optional<std::uint32_t>& setting) {
    return [&setting](const std::string& text) {
      unsigned long number = 0;
      // Zero is refused, and the 0xFFFFFFFF bound keeps the cast to 32 bits from losing any value.
      if (!ParseNumber(text, 0xFFFFFFFF, number) || number == 0) return false;
      setting = static_cast<std::uint32_t>(number);
      return true;
    };
  };
  AddChecked(app, "--unplug-during-write", "N",
             "unplug during the N-th host write (from 1); the write is lost",
             "--unplug-during-write takes a count from 1",
             count(options.usbFaults.unplugDuringWrite))
      ->group(usbFaults);
  AddChecked(app, "--stall-reply", "N",
             "stall bulk IN for the N-th reply (from 1) until the halt is cleared",
             "--stall-reply takes a count from 1", count(options.usbFaults.stallReply))
      ->group(usbFaults);
}

}  // namespace

std::string SimUsage() {
  CLI::App app("", "nerova-sim");
  // The help text needs only the descriptions, so the checkers store into a throwaway SimOptions.
  SimOptions ignored;
  DescribeOptions(app, ignored);
  return app.help();
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& arguments,
                                          std::string& reason) {
  CLI::App app("", "nerova-sim");
  SimOptions options;
  DescribeOptions(app, options);
  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::CallForHelp&) {
    // A help request is reported as help, not as an error, with the other options as parsed so
    // far.
    options.help = true;
    return options;
  } catch (const CLI::ParseError& error) {
    // The message is CLI11's own, or the refusal text given to AddChecked.
    reason = error.what();
    return std::nullopt;
  }
  // This check comes after parsing because the options may be given in any order.
  if (options.usbredirSocket.empty() &&
      (options.usbFaults.unplugDuringWrite || options.usbFaults.stallReply)) {
    reason = "--unplug-during-write and --stall-reply need --usbredir";
    return std::nullopt;
  }
  return options;
}

}  // namespace nerova
