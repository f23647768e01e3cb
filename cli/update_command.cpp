/*
 * Registers the `update` subcommand and runs a firmware update when it is chosen. CLI11 callbacks
 * fill a shared UpdateOptions while parsing. The subcommand's callback then calls
 * RunUpdateCommand, which picks a real or simulated USB backend, wires up console alerts and
 * status, runs RunUpdate and turns the outcome into the exit status written back through `status`.
 * A shared_ptr keeps the options alive inside each lambda after AddUpdateCommand returns.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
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

constexpr char UpdateFooter[] =
    "Finds the accessory, restarts it into its bootloader when its application runs,\n"
    "writes the firmware the edition carries, verifies it and resets the accessory.\n"
    "Without --yes or --no a question the update asks is asked on the terminal; with\n"
    "no terminal it is answered no and the update stops: nothing is programmed and\n"
    "the accessory is restarted.\n"
    "\n"
    "Identical warnings in a row are printed once, with how many times they came.\n"
    "\n"
    "Exit status: 0 when the update ends with \"Firmware update ok\", 1 when it does\n"
    "not, 2 for a usage error or a question nobody could answer, 3 when a question was\n"
    "answered no (--no or on the terminal): nothing was programmed and the accessory\n"
    "was restarted.";

// The status of an update whose question was answered no.
constexpr int DeclinedStatus = 3;

// `answer` stays empty unless --yes or --no sets it. `edition` defaults to the current edition.
struct UpdateOptions {
  const Edition* edition = &CurrentEdition;
  std::optional<bool> answer;
  bool simulate = false;
  std::uint16_t simulatedVersion = SimulatedApplicationVersion;
  bool debug = false;
};

// "H.L" with each part 0 to 255.
std::optional<std::uint16_t> ParseVersion(std::string_view text) {
  unsigned high = 0;
  unsigned low = 0;
  const char* end = text.data() + text.size();
  // The high part becomes the upper byte, so "1.2" gives 0x0102. Inputs such as "1", "1.256",
  // "1.2x" or "-1.0" give nothing.
  const auto [dot, highError] = std::from_chars(text.data(), end, high);
  if (highError != std::errc() || dot == end || *dot != '.') return std::nullopt;
  const auto [rest, lowError] = std::from_chars(dot + 1, end, low);
  if (lowError != std::errc() || rest != end || high > 255 || low > 255) return std::nullopt;
  return static_cast<std::uint16_t>(high << 8 | low);
}

int RunUpdateCommand(const UpdateOptions& options) {
  SystemClock clock;
  std::unique_ptr<UsbLibrary> usb = options.simulate
                                        ? MakeSimulatedBackend(clock, options.simulatedVersion)
                                        : MakeDeviceBackend();
  // isatty tells ConsoleAlerts whether standard input is a terminal that a question can be asked
  // on.
  ConsoleAlerts alerts(options.answer, isatty(STDIN_FILENO) == 1, std::cin, std::cerr);
  ConsoleStatus status(std::cout, alerts);
  // A stream with no buffer drops everything written to it, so debug lines vanish unless --debug
  // is given.
  std::ostream silent(nullptr);
  std::ostream& debug = options.debug ? std::cout : silent;

  const int exitCode = RunUpdate({*usb, clock, alerts, debug, status, *options.edition});
  alerts.Flush();
  if (options.debug) std::cout << std::endl;
  // The order of these checks sets the exit status. An unanswerable question (2) outranks a failed
  // run (1), and a decline (3) is reported only when the run returned 0 and UpdateOk is 1.
  if (alerts.Stopped()) return 2;
  if (exitCode != 0 || UpdateOk != 1) return 1;
  if (alerts.Declined()) {
    std::cerr << "nerova: the update was declined: nothing was programmed and the accessory "
                 "was restarted.\n";
    return DeclinedStatus;
  }
  return 0;
}

}  // namespace

void AddUpdateCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<UpdateOptions>();
  CLI::App* command = app.add_subcommand("update", "update the accessory's firmware");
  command->footer(UpdateFooter);
  command
      ->add_option_function<std::string>(
          "--edition",
          [options](const std::string& name) {
            if (name != "current" && name != "classic") {
              throw CLI::ValidationError("--edition takes current or classic");
            }
            // Any name other than current or classic throws during parsing, so `edition` only ever
            // points to one of the two editions.
            options->edition = name == "current" ? &CurrentEdition : &ClassicEdition;
          },
          "the edition whose firmware and texts to use (default: current)")
      ->type_name("current|classic");
  CLI::Option* yes = command->add_flag_callback(
      "--yes", [options] { options->answer = true; }, "answer yes to a question the update asks");
  CLI::Option* no = command->add_flag_callback(
      "--no", [options] { options->answer = false; }, "answer no to a question the update asks");
  // Giving both --yes and --no becomes a parse error.
  yes->excludes(no);
  command->add_flag("--simulate", options->simulate,
                    "update a simulated accessory in this process (application 1.0)");
  command
      ->add_option_function<std::string>(
          "--simulate-version",
          [options](const std::string& text) {
            const std::optional<std::uint16_t> version = ParseVersion(text);
            if (!version) throw CLI::ValidationError("--simulate-version takes H.L, each 0 to 255");
            // Giving a version implies --simulate, even when --simulate itself is absent.
            options->simulate = true;
            options->simulatedVersion = *version;
          },
          "the simulated accessory's application version (0 to 255 each)")
      ->type_name("H.L");
  command->add_flag("--debug", options->debug,
                    "print the updater's debug lines on standard output");
  // This runs only when `update` was given. `status` is captured by reference, so main's variable
  // must outlive parsing.
  command->callback([options, &status] { status = RunUpdateCommand(*options); });
}

}  // namespace nerova
