// A command takes its exchange's timing from the link it runs on: the same command unit waits
// out a late reply on a serial link opened with longer time-outs, where the library's own give
// up, and runs over TCP with the TCP link's.
#include "../support/simulated_reader.h"
#include "../support/test_platform.h"
#include "serial_link.h"
#include "shared_commands.h"

#include <gtest/gtest.h>

namespace quennet {
namespace {

using namespace std::chrono_literals;
using testing_support::LinkKind;
using testing_support::SimulatedReader;

// The reply comes 1000 ms after the frame: past the library's 650 ms header time-out.
sim::Fault late_reply() {
  sim::Fault late;
  late.delay = 1000ms;
  return late;
}

constexpr serial::Timing kPatientTiming{0ms, {500ms, 0ms, 3000ms, 0ms, 3000ms}};

TEST(CommandLink, ASerialCommandWaitsAsLongAsItsLinksTimingAllows) {
  sim::Simulator reader;
  reader.model().set_version({3, 7});
  reader.set_fault(code::kGetVersion, late_reply());
  const testing_support::SerialSide serial(reader);
  const std::string& path = serial.port();

  QuennetHandle handle = 0;
  ASSERT_EQ(serial::open(&handle, path.c_str(), 115200, kPatientTiming), QUENNET_OK);
  std::uint8_t major = 0, minor = 0;
  EXPECT_EQ(command::get_version(command::serial_link(handle, kPatientTiming), 0xFF, &major, &minor), QUENNET_OK);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 7);

  EXPECT_TRUE(serial::close(handle));

  // The same command on a port opened with the library's timing gives up before the reply
  // comes. (A port keeps the time-outs it was opened with: a Windows driver applies them.)
  ASSERT_EQ(serial::open(&handle, path.c_str(), 115200, serial::kLibraryTiming), QUENNET_OK);
  EXPECT_EQ(command::get_version(command::library_link(handle, 0), 0xFF, &major, &minor), QUENNET_ERR_RECEIVE);
  EXPECT_TRUE(serial::close(handle));
}

TEST(CommandLink, ATcpCommandRunsOnTheTcpLinksTiming) {
  SimulatedReader reader(LinkKind::Tcp);
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  reader.sim.model().set_version({3, 7});
  reader.sim.set_fault(code::kGetVersion, late_reply());
  std::uint8_t major = 0, minor = 0;
  // 1000 ms is within the TCP link's 2000 ms receive time-out.
  EXPECT_EQ(command::get_version(command::library_link(0, reader.sock()), 0xFF, &major, &minor), QUENNET_OK);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 7);
  EXPECT_EQ(command::get_version(command::library_link(reader.sock(), reader.sock()), 0xFF, &major, &minor),
            QUENNET_ERR_LINK_CHOICE);
}

}  // namespace
}  // namespace quennet
