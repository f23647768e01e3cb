/*
 * Tests the bus directory helpers inside a temporary directory: where the directory path comes
 * from, which directories and sockets pass the ownership and permission checks, how socket names
 * are listed, and how BusListener treats whatever already sits at its socket path. The returned
 * reasons are matched by substring, so the wording of each refusal and the path it names are part
 * of what is tested.
 */
#include "usb/bus_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/usb/scripted_bus_device.h"
#include "tests/usb/temp_bus_directory.h"
#include "usb/bus_listener.h"

namespace nerova {
namespace {

using ::testing::HasSubstr;

constexpr uid_t OtherUser = 54321;

TEST(BusDirectory, PathComesFromTheEnvironmentOrTheUsersRuntimeDirectory) {
  ::setenv("NEROVA_BUS_DIR", "/somewhere/bus", 1);
  // A non-empty NEROVA_BUS_DIR is used as it is.
  EXPECT_EQ(BusDirectoryPath(), "/somewhere/bus");
  ::setenv("NEROVA_BUS_DIR", "", 1);
  // An empty NEROVA_BUS_DIR counts as unset and falls back to the default checked below.
  const std::string uid = std::to_string(::getuid());
  const std::string runtime = "/run/user/" + uid;
  // The fallback is nerova-bus inside /run/user/<uid> when that directory exists, and otherwise
  // /tmp/nerova-bus-<uid>.
  const std::string expected =
      std::filesystem::is_directory(runtime) ? runtime + "/nerova-bus" : "/tmp/nerova-bus-" + uid;
  EXPECT_EQ(BusDirectoryPath(), expected);
  ::unsetenv("NEROVA_BUS_DIR");
  EXPECT_EQ(BusDirectoryPath(), expected);
}

TEST(BusDirectory, OnlyAPrivateDirectoryOfOurOwnIsAccepted) {
  TempBusDirectory temp;
  // Socket only builds a path inside the temporary directory; here those paths also serve as
  // directories, links and files.
  const std::string good = temp.Socket("good");
  const std::string open = temp.Socket("open");
  const std::string link = temp.Socket("link");
  const std::string file = temp.Socket("file");
  std::string reason;
  ASSERT_TRUE(PrepareBusDirectory(good, reason)) << reason;
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // chmod after mkdir sets the group bits whatever the umask, since mkdir applies the umask to its
  // mode and chmod does not.
  ASSERT_EQ(::chmod(open.c_str(), 0750), 0);
  // The link points at the accepted directory, so only its being a link can cause the refusal.
  ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
  std::ofstream(file) << "x";

  EXPECT_TRUE(CheckBusDirectory(good, reason)) << reason;
  const struct {
    std::string path;
    const char* problem;
  } refused[] = {{open, "open to group or others"},
                 {link, "symbolic link"},
                 {file, "not a directory"},
                 {temp.Socket("missing"), "No such file"}};
  for (const auto& c : refused) {
    EXPECT_FALSE(CheckBusDirectory(c.path, reason)) << c.path;
    EXPECT_THAT(reason, HasSubstr(c.problem));
    EXPECT_THAT(reason, HasSubstr(c.path));
  }
  // Preparing keeps the checks: an existing directory open to others stays refused.
  EXPECT_FALSE(PrepareBusDirectory(open, reason));
}

TEST(BusDirectory, DirectoryAndSocketOfAnotherUserAreRefused) {
  // Giving a file to another user needs root, so the test is skipped otherwise.
  if (::getuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempBusDirectory temp;
  const std::string directory = temp.Socket("theirs");
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  ASSERT_EQ(::chown(directory.c_str(), OtherUser, OtherUser), 0);
  std::string reason;
  EXPECT_FALSE(CheckBusDirectory(directory, reason));
  EXPECT_THAT(reason, HasSubstr("owned by another user"));

  const std::string socket = temp.Socket("theirs.sock");
  LeaveStaleSocket(socket);
  // The same stale socket passes while it is ours and is refused only after the chown.
  EXPECT_TRUE(CheckBusSocket(socket, reason)) << reason;
  ASSERT_EQ(::chown(socket.c_str(), OtherUser, OtherUser), 0);
  EXPECT_FALSE(CheckBusSocket(socket, reason));
  EXPECT_THAT(reason, HasSubstr("owned by another user"));
}

TEST(BusDirectory, ListsSocketNamesInByteOrder) {
  TempBusDirectory temp;
  // notes.txt and sock are not listed, so only names ending in .sock count; the order is by bytes,
  // so B (0x42) comes before a and b, and the name starting with 0xC3 comes last.
  for (const char* name : {"b.sock", "B.sock", "a.sock", "\xC3\xA9.sock", "notes.txt", "sock"}) {
    std::ofstream(temp.Socket(name)) << "";
  }
  EXPECT_EQ(ListBusSocketNames(temp.Path()),
            (std::vector<std::string>{"B.sock", "a.sock", "b.sock", "\xC3\xA9.sock"}));
}

TEST(BusListener, ReplacesAStaleSocketButNotALiveDeviceOrAnotherFile) {
  TempBusDirectory temp;
  const std::string path = temp.Socket("sim.sock");
  LeaveStaleSocket(path);
  std::string reason;
  BusListener first;
  // A stale socket left at the path does not stop the first listener.
  ASSERT_TRUE(first.Listen(path, reason)) << reason;

  BusListener second;
  // The path is refused while the first listener still serves it.
  EXPECT_FALSE(second.Listen(path, reason));
  EXPECT_THAT(reason, HasSubstr("a live device already uses this name"));

  first.Stop();
  // Stop removes the socket file.
  EXPECT_FALSE(PathExists(path));

  const std::string file = temp.Socket("file.sock");
  std::ofstream(file) << "keep me";
  // A regular file at the path is refused and left in place.
  EXPECT_FALSE(second.Listen(file, reason));
  EXPECT_THAT(reason, HasSubstr("not a socket"));
  EXPECT_TRUE(PathExists(file));
}

}  // namespace
}  // namespace nerova
