// The virtual bus: frame parsing, and one bootloader information exchange over the
// bus's socket against the same exchange with the in-process simulated bus.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "accessory/simulated_bus.h"
#include "platform/clock.h"
#include "sim/bus_device.h"
#include "usb/bus_frame.h"
#include "usb/virtual_bus_library.h"

namespace nerova {
namespace {

void BM_ParseWriteFrames(benchmark::State& state) {
  std::vector<std::uint8_t> stream;
  const std::vector<std::uint8_t> payload(258, 0x5A);  // one half-page write
  // The 256 write frames of 258 bytes are built once, outside the timed loop. Each iteration
  // parses the whole stream with a fresh parser.
  for (int i = 0; i < 256; ++i) AppendFrame(stream, frame::Write, payload.data(), payload.size());
  for (auto _ : state) {
    FrameParser parser("IOWF");
    parser.Feed(stream.data(), stream.size());
    Frame frame;
    int frames = 0;
    while (parser.Next(frame) == FrameParser::Result::Frame) ++frames;
    benchmark::DoNotOptimize(frames);
  }
  // The byte count covers the whole stream, frame overhead included, not just the payloads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ParseWriteFrames);

// Sends the information request and reads its 9-byte reply.
void InfoExchange(UsbLibrary& usb, UsbHandle handle) {
  const std::uint8_t request = 0x00;
  std::uint32_t written = 0;
  // Write's status is not checked. The loop spins until 9 bytes are queued or RxQueue fails, so a
  // failure ends the wait and Read then takes whatever is there.
  usb.Write(handle, &request, 1, written);
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  while (usb.RxQueue(handle, queued, status) == UsbSuccess && queued < 9) {
  }
  std::uint8_t reply[9];
  std::uint32_t got = 0;
  usb.Read(handle, reply, 9, got);
  benchmark::DoNotOptimize(reply);
}

void BM_InfoExchangeInProcess(benchmark::State& state) {
  SystemClock clock;
  SimulatedBus bus(clock);
  // The accessory starts in bootloader mode. DeviceCount must come before Open so that index 0
  // refers to a snapshot containing it.
  bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader));
  std::uint32_t count = 0;
  UsbHandle handle = NoDevice;
  bus.DeviceCount(count);
  bus.Open(0, handle);
  for (auto _ : state) InfoExchange(bus, handle);
}
BENCHMARK(BM_InfoExchangeInProcess);

void BM_InfoExchangeOverTheBus(benchmark::State& state) {
  std::string directory = (std::filesystem::temp_directory_path() / "nerova-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place inside the string's buffer, which is why data()
  // is passed.
  if (::mkdtemp(directory.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  SystemClock clock;
  SimulatedAccessory accessory(clock, MakeAccessoryState(AccessoryMode::Bootloader));
  std::ostringstream events;
  BusDevice device(accessory, directory + "/bench.sock", events);
  std::string reason;
  device.Start(reason);
  std::atomic<bool> stop{false};
  // The device is served on its own thread while the host side below talks to it over the socket
  // in the temporary directory.
  std::thread serving([&] {
    while (!stop) device.Step(5, reason);
  });

  VirtualBusLibrary host(directory, events);
  std::uint32_t count = 0;
  UsbHandle handle = NoDevice;
  host.DeviceCount(count);
  // If Open fails, the error is recorded and the timed loop runs without exchanges, because handle
  // stays NoDevice.
  if (host.Open(0, handle) != UsbSuccess) state.SkipWithError("the device did not open");
  for (auto _ : state) {
    if (handle != NoDevice) InfoExchange(host, handle);
  }
  // The host closes while the serving thread still runs. Only then is the thread stopped and
  // joined, the device stopped and the directory removed.
  host.Close(handle);
  stop = true;
  serving.join();
  device.Stop();
  std::filesystem::remove_all(directory);
}
BENCHMARK(BM_InfoExchangeOverTheBus);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
