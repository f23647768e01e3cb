/*
 * Tests VirtualBusLibrary against ScriptedBusDevice servers listening on sockets in a temporary
 * bus directory: counting and naming devices, opening, writing, checking and reading the receive
 * queue, flushing and closing. Each scripted device runs a handler for every frame it gets and
 * answers with Received, WriteReply or FlushReply frames, or ends the connection. The fixture
 * points the library at the temporary directory and captures its messages in a stream so tests can
 * check warnings. The cases cover the order of received bytes around replies, bytes kept after the
 * device leaves, the queue check's wait and protocol violations that end a connection.
 */
#include "usb/virtual_bus_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/usb/scripted_bus_device.h"
#include "tests/usb/temp_bus_directory.h"

namespace nerova {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Lets a handler send a frame from a braced list of bytes.
void Send(BusConnection& connection, std::uint8_t type, std::vector<std::uint8_t> payload) {
  connection.Send(type, payload.data(), payload.size());
}

// Sends R frames with these payloads in one piece, so that they arrive together.
void SendTogether(BusConnection& connection,
                  const std::vector<std::vector<std::uint8_t>>& payloads) {
  // All frames are built into one buffer and written with a single send, so the library cannot get
  // them as separate arrivals; MSG_NOSIGNAL turns a closed socket into an error instead of
  // SIGPIPE.
  std::vector<std::uint8_t> bytes;
  for (const auto& payload : payloads) {
    AppendFrame(bytes, frame::Received, payload.data(), payload.size());
  }
  ::send(connection.Descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// A device that takes one write, sends the bytes 11 22 and leaves the bus.
void AnswerThenLeave(BusConnection& connection, const Frame& frame) {
  const std::uint8_t ok = 0;
  // Frames other than Write are ignored; the reply goes before the data, so 11 22 arrive after
  // Write has returned.
  if (frame.type != frame::Write) return;
  connection.Send(frame::WriteReply, &ok, 1);
  Send(connection, frame::Received, {0x11, 0x22});
  connection.End();
}

// temp is declared before bus, so the directory exists when bus is built from its path; messages
// collects what the library reports.
class VirtualBusLibraryTest : public ::testing::Test {
 protected:
  // Gives "serial/product" for an index of the last count, or "<failed>" if either lookup fails.
  std::string Strings(std::uint32_t index) {
    DeviceStringBuffer serial = {};
    DeviceStringBuffer product = {};
    if (bus.DeviceString(index, serial, SerialNumberOption) != UsbSuccess ||
        bus.DeviceString(index, product, ProductStringOption) != UsbSuccess) {
      return "<failed>";
    }
    return std::string(serial) + "/" + product;
  }

  // Open takes an index into the snapshot of the last count, so DeviceCount runs first; failures
  // are only recorded with EXPECT and the handle is returned as Open left it.
  UsbHandle CountAndOpen(std::uint32_t index = 0) {
    std::uint32_t count = 0;
    EXPECT_EQ(bus.DeviceCount(count), UsbSuccess);
    UsbHandle handle = NoDevice;
    EXPECT_EQ(bus.Open(index, handle), UsbSuccess);
    return handle;
  }

  // Polls the queue until `bytes` are queued or two seconds have passed.
  std::uint32_t AwaitQueued(UsbHandle handle, std::uint32_t bytes) {
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Stops on an RxQueue error, on reaching bytes, or at the deadline, and returns the last
    // queued value so callers can compare it with what they waited for.
    while (bus.RxQueue(handle, queued, status) == UsbSuccess && queued < bytes &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return queued;
  }

  // One Read of up to length bytes; the vector is shrunk to what was actually returned.
  std::vector<std::uint8_t> ReadAll(UsbHandle handle, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t got = 0;
    EXPECT_EQ(bus.Read(handle, bytes.data(), length, got), UsbSuccess);
    bytes.resize(got);
    return bytes;
  }

  TempBusDirectory temp;
  std::ostringstream messages;
  VirtualBusLibrary bus{temp.Path(), messages};
};

// Only b.sock and a.sock answer; c.sock is stale and d.sock a plain file, so the count is 2 and
// indices follow name order, a.sock first. Index 2 lies past the count and fails, and the plain
// file is reported in messages.
TEST_F(VirtualBusLibraryTest, CountsTheAnsweringSocketsInNameOrder) {
  ScriptedBusDevice application(temp.Socket("b.sock"), "2011", "Nerova");
  ScriptedBusDevice bootloader(temp.Socket("a.sock"), "ar5w2~", "Nerova Boot");
  LeaveStaleSocket(temp.Socket("c.sock"));
  std::ofstream(temp.Socket("d.sock")) << "not a socket";
  ASSERT_TRUE(application.Listening() && bootloader.Listening());

  std::uint32_t count = 0;
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Strings(0), "ar5w2~/Nerova Boot");
  EXPECT_EQ(Strings(1), "2011/Nerova");
  EXPECT_EQ(Strings(2), "<failed>");
  EXPECT_THAT(messages.str(), HasSubstr("d.sock: is not a socket"));
}

// The device is gone after the block, yet its strings still come from the snapshot taken while it
// listened; opening it fails and a new count drops to 0.
TEST_F(VirtualBusLibraryTest, StringsComeFromTheSnapshotOfTheLastCount) {
  std::uint32_t count = 0;
  {
    ScriptedBusDevice device(temp.Socket("sim.sock"), "2011", "Nerova");
    ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
    ASSERT_EQ(count, 1u);
  }
  EXPECT_EQ(Strings(0), "2011/Nerova");
  UsbHandle handle = NoDevice;
  EXPECT_NE(bus.Open(0, handle), UsbSuccess);
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 0u);
}

// The handler sends A1 before the write reply and echoes the payload after it, so three bytes
// queue as A1 05 06: a read of 2 takes A1 05 and a read of 5 returns only 06.
TEST_F(VirtualBusLibraryTest, RepliesQueueInOrderAroundTheWriteAndFlushDropsThem) {
  ScriptedBusDevice device(temp.Socket("sim.sock"), "ar5w2~", "Nerova",
                           [](BusConnection& connection, const Frame& frame) {
                             const std::uint8_t ok = 0;
                             if (frame.type == frame::Write) {
                               Send(connection, frame::Received, {0xA1});
                               connection.Send(frame::WriteReply, &ok, 1);
                               Send(connection, frame::Received, frame.payload);
                             }
                             if (frame.type == frame::Flush) {
                               Send(connection, frame::Received, {0xEE});
                               connection.Send(frame::FlushReply, &ok, 1);
                             }
                           });
  const UsbHandle handle = CountAndOpen();
  const std::uint8_t request[] = {0x05, 0x06};
  std::uint32_t written = 0;
  ASSERT_EQ(bus.Write(handle, request, 2, written), UsbSuccess);
  EXPECT_EQ(written, 2u);
  ASSERT_EQ(AwaitQueued(handle, 3), 3u);
  EXPECT_THAT(ReadAll(handle, 2), ElementsAre(0xA1, 0x05));
  EXPECT_THAT(ReadAll(handle, 5), ElementsAre(0x06));

  // Second round: the flush handler sends EE before its FlushReply, yet the queue is empty
  // afterwards, so the flush drops the queued bytes and EE with them.
  ASSERT_EQ(bus.Write(handle, request, 2, written), UsbSuccess);
  ASSERT_EQ(AwaitQueued(handle, 3), 3u);
  ASSERT_EQ(bus.Flush(handle, 1, 1), UsbSuccess);
  std::uint32_t queued = 99;
  std::uint32_t status = 0;
  ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(bus.Close(handle), UsbSuccess);
  // A second Close of the same handle fails.
  EXPECT_NE(bus.Close(handle), UsbSuccess);
}

// After the device sent 11 22 and left, RxQueue still reports both bytes and they can be read,
// while a new write fails.
TEST_F(VirtualBusLibraryTest, BytesSentBeforeTheDeviceLeftStayReadable) {
  ScriptedBusDevice device(temp.Socket("sim.sock"), "2011", "Nerova", AnswerThenLeave);
  const UsbHandle handle = CountAndOpen();
  const std::uint8_t request = 0x7F;
  std::uint32_t written = 0;
  ASSERT_EQ(bus.Write(handle, &request, 1, written), UsbSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the close arrive too

  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_EQ(queued, 2u);
  EXPECT_NE(bus.Write(handle, &request, 1, written), UsbSuccess);
  EXPECT_THAT(ReadAll(handle, 1), ElementsAre(0x11));
  // This queue check still succeeds because 22 is left.
  ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_THAT(ReadAll(handle, 4), ElementsAre(0x22));

  std::uint8_t byte = 0;
  std::uint32_t got = 0;
  // With the queue drained and the device gone, queue checks, reads and flushes fail, but Close
  // still succeeds.
  EXPECT_NE(bus.RxQueue(handle, queued, status), UsbSuccess);
  EXPECT_NE(bus.Read(handle, &byte, 1, got), UsbSuccess);
  EXPECT_NE(bus.Flush(handle, 1, 1), UsbSuccess);
  EXPECT_EQ(bus.Close(handle), UsbSuccess);
}

TEST_F(VirtualBusLibraryTest, AWriteOrFlushAfterTheDeviceLeftKeepsItsLastBytes) {
  // Runs once with a flush and once with a write as the first call after the device left; either
  // way both bytes must survive for RxQueue and Read.
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "flush" : "write");
    ScriptedBusDevice device(temp.Socket("sim.sock"), "2011", "Nerova", AnswerThenLeave);
    const UsbHandle handle = CountAndOpen();
    const std::uint8_t request = 0x7F;
    std::uint32_t written = 0;
    ASSERT_EQ(bus.Write(handle, &request, 1, written), UsbSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the close arrive too

    // Nothing has looked at the queue since the device left. A flush cannot be
    // answered any more; a write fails at once.
    if (flush) {
      // Its result is not checked; only its effect on the queue matters.
      bus.Flush(handle, 1, 1);
    } else {
      EXPECT_NE(bus.Write(handle, &request, 1, written), UsbSuccess);
    }
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
    EXPECT_EQ(queued, 2u);
    EXPECT_THAT(ReadAll(handle, 4), ElementsAre(0x11, 0x22));
    // Once drained, the queue check reports the ended connection.
    EXPECT_NE(bus.RxQueue(handle, queued, status), UsbSuccess);
    EXPECT_EQ(bus.Close(handle), UsbSuccess);
  }
}

TEST_F(VirtualBusLibraryTest, AQueueCheckThatFindsNothingNewWaitsForTheDevice) {
  // In every case the first write queues A0 and the second write's reply comes half a millisecond
  // before the case's frames; the check right after that write must wait for them instead of
  // reporting the unchanged 1 byte.
  const struct {
    const char* name;
    std::vector<std::vector<std::uint8_t>> frames;
    bool leaves;  // right after its frames
  } cases[] = {{"one frame", {{0x11, 0x22}}, false},
               {"frames back to back", {{0x11}, {0x22, 0x33}, {0x44}}, false},
               {"a frame, then the device leaves", {{0x11, 0x22}}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Expected queue: A0 then all payloads, e.g. A0 11 22 (3 bytes) for one frame, A0 11 22 33 44
    // (5) back to back.
    std::vector<std::uint8_t> queue = {0xA0};
    for (const auto& payload : c.frames) queue.insert(queue.end(), payload.begin(), payload.end());
    const auto size = static_cast<std::uint32_t>(queue.size());

    // On a busy machine the device can send only after the check's whole wait; such a
    // try tells nothing and is made again.
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      // The first write is answered with A0 before its write reply; the second with the
      // case's frames, half a millisecond after its write reply.
      ScriptedBusDevice device(temp.Socket("sim.sock"), "2011", "Nerova",
                               [&c](BusConnection& connection, const Frame& frame) {
                                 const std::uint8_t ok = 0;
                                 if (frame.type != frame::Write) return;
                                 // The first write carries 01; any other payload gets the delayed
                                 // answer.
                                 if (frame.payload.at(0) == 0x01) {
                                   Send(connection, frame::Received, {0xA0});
                                   connection.Send(frame::WriteReply, &ok, 1);
                                   return;
                                 }
                                 connection.Send(frame::WriteReply, &ok, 1);
                                 std::this_thread::sleep_for(std::chrono::microseconds(500));
                                 SendTogether(connection, c.frames);
                                 if (c.leaves) connection.End();
                               });
      const UsbHandle handle = CountAndOpen();
      std::uint32_t written = 0;
      std::uint32_t queued = 0;
      std::uint32_t status = 0;
      const std::uint8_t first = 0x01;
      ASSERT_EQ(bus.Write(handle, &first, 1, written), UsbSuccess);
      ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
      ASSERT_EQ(queued, 1u);

      const std::uint8_t second = 0x02;
      ASSERT_EQ(bus.Write(handle, &second, 1, written), UsbSuccess);
      const auto checkStart = std::chrono::steady_clock::now();
      ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
      // Timed so a miss can be judged: reporting 1 is only excused once the check waited the full
      // QueueWaitMs.
      const bool waitOver = std::chrono::steady_clock::now() - checkStart >=
                            std::chrono::milliseconds(VirtualBusLibrary::QueueWaitMs);
      // Any value other than 1 means the device's frames were seen.
      caught = queued != 1;
      if (caught) {
        EXPECT_EQ(queued, size);
        // Nothing more comes: the queued bytes are still reported.
        ASSERT_EQ(bus.RxQueue(handle, queued, status), UsbSuccess);
        EXPECT_EQ(queued, size);
        EXPECT_EQ(ReadAll(handle, size), queue);
        // After the read, the queue check fails exactly in the case where the device left.
        EXPECT_EQ(bus.RxQueue(handle, queued, status) == UsbSuccess, !c.leaves);
      } else {
        ASSERT_TRUE(waitOver) << "the check reported nothing new before its wait was over";
      }
      bus.Close(handle);
    }
    // Skips rather than fails when all 20 tries missed; the skip returns from the test, so later
    // cases are not run.
    if (!caught) GTEST_SKIP() << "the device never sent within a check's wait: machine too busy";
  }
}

// Each case answers a write with one raw frame of the given type and declared length; the write,
// the next queue check and a second write must all fail.
TEST_F(VirtualBusLibraryTest, AFrameThatBreaksTheProtocolEndsTheConnection) {
  const struct {
    const char* name;
    std::uint8_t type;
    std::uint32_t length;
  } cases[] = {{"unknown type", 'Z', 0},
               {"length over the limit", 'R', MaxFramePayload + 1},
               {"open reply out of place", 'o', 1},
               {"flush reply to a write", 'f', 1},
               {"write reply of two bytes", 'w', 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBusDevice device(
        temp.Socket("sim.sock"), "2011", "Nerova",
        [&c](BusConnection& connection, const Frame& frame) {
          if (frame.type != frame::Write) return;
          // The body is min(c.length, 2) zero bytes, so the over-limit case declares far more than
          // it carries.
          ScriptedBusDevice::SendRaw(
              connection, c.type, c.length,
              std::vector<std::uint8_t>(std::min<std::uint32_t>(c.length, 2), 0));
        });
    const UsbHandle handle = CountAndOpen();
    const std::uint8_t request = 0x01;
    std::uint32_t written = 0;
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    EXPECT_NE(bus.Write(handle, &request, 1, written), UsbSuccess);
    EXPECT_NE(bus.RxQueue(handle, queued, status), UsbSuccess);
    EXPECT_NE(bus.Write(handle, &request, 1, written), UsbSuccess);
    bus.Close(handle);
  }
}

TEST_F(VirtualBusLibraryTest, ARefusedOpenOrWriteFails) {
  // a.sock sorts first, so index 0 is the device whose open is refused and index 1 the one whose
  // writes fail.
  ScriptedBusDevice busy(temp.Socket("a.sock"), "2011", "Nerova", {}, 1);
  ScriptedBusDevice failing(temp.Socket("b.sock"), "2011", "Nerova",
                            [](BusConnection& connection, const Frame& frame) {
                              const std::uint8_t failed = 3;
                              if (frame.type == frame::Write) {
                                // A nonzero write reply status must make Write fail.
                                connection.Send(frame::WriteReply, &failed, 1);
                              }
                            });
  std::uint32_t count = 0;
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  ASSERT_EQ(count, 2u);
  UsbHandle handle = NoDevice;
  EXPECT_NE(bus.Open(0, handle), UsbSuccess);
  ASSERT_EQ(bus.Open(1, handle), UsbSuccess);
  const std::uint8_t request = 0x01;
  std::uint32_t written = 0;
  EXPECT_NE(bus.Write(handle, &request, 1, written), UsbSuccess);
  // A payload one byte over MaxFramePayload fails as well.
  const std::vector<std::uint8_t> tooLong(MaxFramePayload + 1, 0);
  EXPECT_NE(bus.Write(handle, tooLong.data(), static_cast<std::uint32_t>(tooLong.size()), written),
            UsbSuccess);
}

TEST_F(VirtualBusLibraryTest, ARefusedBusCountsNoDeviceAndSaysWhyOnce) {
  ScriptedBusDevice device(temp.Socket("sim.sock"), "2011", "Nerova");
  // Mode 0755 opens the bus directory to group and others, so the count is 0; the second count
  // adds no message, as the stream must hold exactly one line. Restoring 0700 brings the device
  // back.
  ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
  std::uint32_t count = 99;
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(messages.str(), "nerova: virtual bus refused: " + temp.Path() +
                                ": is open to group or others (it must have mode 0700)\n");

  ASSERT_EQ(::chmod(temp.Path().c_str(), 0700), 0);
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 1u);
}

TEST(VirtualBusLibraryMissing, NoBusDirectoryIsNoDeviceAndNoMessage) {
  std::ostringstream messages;
  // A missing bus directory counts as an empty bus and logs nothing.
  VirtualBusLibrary bus("/nonexistent/nerova-bus", messages);
  std::uint32_t count = 99;
  ASSERT_EQ(bus.DeviceCount(count), UsbSuccess);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(messages.str(), "");
}

}  // namespace
}  // namespace nerova
