#include <unistd.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/console_alerts.h"
#include "cli/console_status.h"
#include "cli/device_backend.h"
#include "cli/simulated_backend.h"
#include "fwupdate/classic/classic_edition.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/update_sequence.h"
#include "platform/clock.h"

namespace nerova {
namespace {

constexpr std::string_view UpdateHelp =
    "usage: nerova update [options]\n"
    "\n"
    "Finds the accessory, restarts it into its bootloader when its application runs,\n"
    "writes the firmware the edition carries, verifies it and resets the accessory.\n"
    "\n"
    "options:\n"
    "  --edition current|classic  the edition whose firmware and texts to use\n"
    "                             (default: current)\n"
    "  --yes, --no                the answer to a question the update asks; without\n"
    "                             one it is asked on the terminal, and with no\n"
    "                             terminal the update stops\n"
    "  --simulate                 update a simulated accessory in this process,\n"
    "                             running its application 1.0\n"
    "  --simulate-version H.L     the simulated accessory's application version\n"
    "                             (0 to 255 each)\n"
    "  --debug                    print the updater's debug lines on standard output\n"
    "  --help                     show this text\n"
    "\n"
    "Exit status: 0 when the update ends with \"Firmware update ok\" (as it also does\n"
    "when --no keeps an older image off the device), 1 when it does not, 2 for a\n"
    "usage error or a question nobody could answer.\n";

struct UpdateOptions {
  const Edition* edition = &CurrentEdition;
  std::optional<bool> answer;
  bool simulate = false;
  std::uint16_t simulatedVersion = SimulatedApplicationVersion;
  bool debug = false;
  bool help = false;
};

// "H.L" with each part 0 to 255.
std::optional<std::uint16_t> ParseVersion(std::string_view text) {
  unsigned high = 0;
  unsigned low = 0;
  const char* end = text.data() + text.size();
  const auto [dot, highError] = std::from_chars(text.data(), end, high);
  if (highError != std::errc() || dot == end || *dot != '.') return std::nullopt;
  const auto [rest, lowError] = std::from_chars(dot + 1, end, low);
  if (lowError != std::errc() || rest != end || high > 255 || low > 255) return std::nullopt;
  return static_cast<std::uint16_t>(high << 8 | low);
}

// The options, or nothing after telling what is wrong.
std::optional<UpdateOptions> ParseOptions(std::span<const std::string_view> arguments) {
  UpdateOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--simulate") {
      options.simulate = true;
    } else if (argument == "--simulate-version") {
      const std::optional<std::uint16_t> version =
          ParseVersion(i + 1 < arguments.size() ? arguments[++i] : "");
      if (!version) {
        std::cerr << "nerova update: --simulate-version takes H.L, each 0 to 255\n";
        return std::nullopt;
      }
      options.simulate = true;
      options.simulatedVersion = *version;
    } else if (argument == "--debug") {
      options.debug = true;
    } else if (argument == "--yes" || argument == "--no") {
      const bool yes = argument == "--yes";
      if (options.answer && *options.answer != yes) {
        std::cerr << "nerova update: --yes and --no exclude each other\n";
        return std::nullopt;
      }
      options.answer = yes;
    } else if (argument == "--edition") {
      const std::string_view name = i + 1 < arguments.size() ? arguments[++i] : "";
      if (name == "current") {
        options.edition = &CurrentEdition;
      } else if (name == "classic") {
        options.edition = &ClassicEdition;
      } else {
        std::cerr << "nerova update: --edition takes current or classic\n";
        return std::nullopt;
      }
    } else {
      std::cerr << "nerova update: unknown option '" << argument << "'\n";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int UpdateCommand(std::span<const std::string_view> arguments) {
  const std::optional<UpdateOptions> options = ParseOptions(arguments);
  if (!options) {
    std::cerr << UpdateHelp;
    return 2;
  }
  if (options->help) {
    std::cout << UpdateHelp;
    return 0;
  }

  SystemClock clock;
  std::unique_ptr<UsbLibrary> usb =
      options->simulate ? MakeSimulatedBackend(clock, options->simulatedVersion) : MakeDeviceBackend();
  ConsoleAlerts alerts(options->answer, isatty(STDIN_FILENO) == 1, std::cin, std::cerr);
  ConsoleStatus status(std::cout, alerts);
  std::ostream silent(nullptr);
  std::ostream& debug = options->debug ? std::cout : silent;

  const int exitCode = RunUpdate({*usb, clock, alerts, debug, status, *options->edition});
  if (options->debug) std::cout << std::endl;
  if (alerts.Stopped()) return 2;
  return exitCode == 0 && UpdateOk == 1 ? 0 : 1;
}

}  // namespace nerova
