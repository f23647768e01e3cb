// nerova-sim: one simulated accessory on the virtual bus, or as a USB device over
// usbredir, in the foreground.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "build_settings.h"
#include "platform/clock.h"
#include "sim/bus_device.h"
#include "sim/sim_options.h"
#include "sim/state_file.h"
#include "sim/usbredir_device.h"
#include "usb/bus_directory.h"

namespace {

// Only the signal handler writes it and the serving loop reads it; volatile sig_atomic_t lets the
// loop see the handler's write.
volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// Ctrl-C and SIGTERM end the serving loop; they interrupt its wait.
void CatchStopSignals() {
  // No SA_RESTART flag is set, so a signal interrupts the poll wait inside Step instead of
  // resuming it.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A host that hangs up mid-send would otherwise end the process with SIGPIPE; with the signal
  // ignored, the send fails instead.
  signal(SIGPIPE, SIG_IGN);
}

int Fail(const std::string& reason) {
  std::cerr << "nerova-sim: " << reason << std::endl;
  return 1;
}

// Serves until Ctrl-C or SIGTERM, saving the accessory's state whenever it changes.
template <typename Device>
int Serve(Device& device, nerova::SimulatedAccessory& accessory, const std::string& statePath) {
  // saved holds the last state written, so the file is written only after a change, not on every
  // step.
  nerova::AccessoryState saved = accessory.State();
  std::string reason;
  int status = 0;
  while (!stopRequested) {
    // Each step waits at most 100 ms, so a stop request is seen within about that time even
    // without an interrupted wait.
    if (!device.Step(100, reason)) {
      status = Fail(reason);
      break;
    }
    if (accessory.State() != saved) {
      // A failed save is reported but serving goes on; saved still moves on, so the next attempt
      // waits for the next change.
      if (!nerova::SaveStateFile(statePath, accessory.State(), reason)) {
        std::cerr << "nerova-sim: " << reason << std::endl;
      }
      saved = accessory.State();
    }
  }
  // Stop closes the connections and removes the socket on every way out of the loop.
  device.Stop();
  return status;
}

void TellListening(const nerova::SimulatedAccessory& accessory, const std::string& socket,
                   const std::string& transport, const std::string& statePath) {
  std::cout << "nerova-sim: " << accessory.Serial() << " listening on " << socket << transport
            << " (state in " << statePath << "; Ctrl-C ends)" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nerova;
  std::string reason;
  // Bad options exit with 2, runtime failures with 1, and help and version with 0.
  const auto options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), reason);
  if (!options) {
    std::cerr << "nerova-sim: " << reason << std::endl;
    return 2;
  }
  if (options->help) {
    std::cout << SimUsage();
    return 0;
  }
  if (options->version) {
    std::cout << "nerova-sim " << settings::Version << std::endl;
    return 0;
  }

  const bool usbredir = !options->usbredirSocket.empty();
  // The virtual bus directory is used and prepared only when not serving over usbredir.
  const std::string busDirectory = usbredir ? "" : BusDirectoryPath();
  if (!usbredir && !PrepareBusDirectory(busDirectory, reason)) {
    return Fail("virtual bus refused: " + reason);
  }
  const std::string statePath =
      options->stateFile.empty() ? DefaultStateFilePath(options->name) : options->stateFile;
  // The path is empty only when DefaultStateFilePath found neither variable.
  if (statePath.empty()) return Fail("no HOME or XDG_STATE_HOME: name a state file with --state");
  auto loaded = LoadStateFile(statePath, reason);
  if (!loaded) return Fail(reason);
  // Saving the loaded or fresh state at once creates the file and proves it writable before
  // serving starts.
  if (!SaveStateFile(statePath, *loaded, reason)) return Fail(reason);

  CatchStopSignals();
  SystemClock clock;
  AccessoryOptions accessoryOptions;
  accessoryOptions.restartDelayMs = options->restartDelayMs;
  accessoryOptions.recordTranscript = false;
  SimulatedAccessory accessory(clock, *loaded, accessoryOptions);
  accessory.faults = options->faults;

  if (usbredir) {
    UsbredirDevice device(accessory, options->usbredirSocket, std::cout, options->usbFaults);
    if (!device.Start(reason)) return Fail(reason);
    TellListening(accessory, device.SocketPath(), " for usbredir", statePath);
    return Serve(device, accessory, statePath);
  }
  // The socket lies in the bus directory as NAME.sock.
  BusDevice device(accessory, busDirectory + "/" + options->name + ".sock", std::cout);
  if (!device.Start(reason)) return Fail(reason);
  TellListening(accessory, device.SocketPath(), "", statePath);
  return Serve(device, accessory, statePath);
}
