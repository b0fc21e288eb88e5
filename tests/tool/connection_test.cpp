// Connecting and disconnecting with button 1017, the version line, and what a failed connect
// leaves behind.
#include "dialog_fixture.h"

#include "tool_serial_link.h"

#include <chrono>

namespace velmora::testing_support {
namespace {

using quennet::sim::Fault;
using namespace std::chrono_literals;

class Connection : public DialogFixture {
 protected:
  void SetUp() override {
    start_serial();
    open_dialog();
  }
};

// Runs each TEST_P below once over TCP and once over the pty. The TEST_F cases choose their own
// link or need none.
class ConnectionOver : public Connection, public testing::WithParamInterface<Link> {};

INSTANTIATE_TEST_SUITE_P(Links, ConnectionOver, testing::Values(Link::Tcp, Link::Pty), link_name);

TEST_P(ConnectionOver, ConnectLogsTheVersionInTheLinksOwnForm) {
  // Single-digit parts tell the two forms apart: 1 and 5 give V1.5 over TCP and the zero-padded
  // V01.05 over serial.
  sim.model().set_version({1, 5});
  connect(GetParam());
  if (GetParam() == Link::Tcp) {
    EXPECT_EQ(log(), log_of({"Connect Suc.", "Version V1.5"}));
    expect_state(kTcpLink);
    // Above 2 rules out both zero, which the global holds when no link was ever opened, and the
    // descriptors of the standard streams.
    EXPECT_GT(dlg.globals().g_sock, 2);
    EXPECT_FALSE(host.checked(id::kComRadio));
  } else {
    EXPECT_EQ(log(), log_of({"Connect Suc.", "Version: V01.05"}));
    expect_state(kSerialLink);
    EXPECT_GT(dlg.globals().g_hCom, 2);
    EXPECT_FALSE(host.checked(id::kLanRadio));
  }
  // The version is the one command a connect sends.
  const auto frames = sim.received_frames();
  ASSERT_EQ(frames.size(), 1u);
  // The bytes add up to a multiple of 256: 0x0A + 0xFF + 0x02 + 0x22 is 0x12D, and 0xD3 brings it
  // to 0x200. The 0x22 at index 3 is the code that set_fault() takes in the tests below.
  EXPECT_EQ(frames[0], (std::vector<std::uint8_t>{0x0A, 0xFF, 0x02, 0x22, 0xD3}));
}

TEST_P(ConnectionOver, TheOtherLinksRadioButtonTakesNoClickWhileALinkIsOpen) {
  connect(GetParam());
  const int other = GetParam() == Link::Tcp ? id::kComRadio : id::kLanRadio;
  const int own = GetParam() == Link::Tcp ? id::kLanRadio : id::kComRadio;
  // An open link disables the other kind's button, so the click is refused and the selection has
  // to stay as it was.
  EXPECT_FALSE(host.click(other));
  EXPECT_TRUE(host.checked(own));
  EXPECT_FALSE(host.checked(other));
}

TEST_P(ConnectionOver, DisconnectLogsNothingAndLeavesTheTimerTicking) {
  connect(GetParam());
  // Emptying the log here lets the checks below see only what the disconnect and the tick write.
  host.click(id::kClear);

  ASSERT_TRUE(host.click(id::kConnect));
  expect_state(kIdle);
  EXPECT_TRUE(log().empty());
  // kIdle leaves the timer open to either value, so expect_state() does not cover this.
  EXPECT_TRUE(host.timer(kConnectionTimer).running);

  // Without a reset its ticks change nothing.
  EXPECT_TRUE(host.tick(kConnectionTimer));
  expect_state(kIdle);
  EXPECT_TRUE(host.timer(kConnectionTimer).running);
  EXPECT_TRUE(log().empty());

  // Both kinds of link can be chosen again, and the same one opens again.
  EXPECT_TRUE(host.click(GetParam() == Link::Tcp ? id::kComRadio : id::kLanRadio));
  connect(GetParam());
  // A failed ASSERT inside connect() ends only that helper, not the test, so the state is checked
  // here as well.
  expect_state(GetParam() == Link::Tcp ? kTcpLink : kSerialLink);
}

struct VersionFailure {
  const char* name;
  Link link;
  Fault fault;
  std::vector<std::string> log;
};

Fault status_error() {
  Fault fault;
  fault.status = 0x01;
  return fault;
}

Fault bad_checksum() {
  Fault fault;
  fault.bad_checksum = true;
  return fault;
}

// Only the TCP link reports a failed version query; the link stays open either way.
TEST_F(Connection, AFailedVersionQueryLeavesTheLinkOpen) {
  const VersionFailure cases[] = {
      {"TcpStatus", Link::Tcp, status_error(), log_of({"Connect Suc.", "Version Failed"})},
      {"TcpChecksum", Link::Tcp, bad_checksum(), log_of({"Connect Suc.", "Version Failed"})},
      {"SerialStatus", Link::Pty, status_error(), log_of({"Connect Suc."})},
      {"SerialChecksum", Link::Pty, bad_checksum(), log_of({"Connect Suc."})},
  };
  for (const VersionFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault must be set before connecting, because the version query goes out during the
    // connect itself.
    sim.set_fault(0x22, c.fault);
    connect(c.link);
    EXPECT_EQ(log(), c.log);
    expect_state(c.link == Link::Tcp ? kTcpLink : kSerialLink);
    // The same button disconnects. Together with the cleared log this starts the next row from an
    // idle dialog, so its log holds only its own lines.
    host.click(id::kConnect);
    host.click(id::kClear);
  }
}

TEST_F(Connection, ASilentSerialReaderShowsNoVersion) {
  Fault silent;
  // No reply comes at all, unlike the faulty replies in the table above, and the link still has to
  // count as open.
  silent.silent = true;
  sim.set_fault(0x22, silent);
  connect_serial();
  EXPECT_EQ(log(), log_of({"Connect Suc."}));
  expect_state(kSerialLink);
}

TEST_F(Connection, ConnectGoesOnAfterAFieldTooLong) {
  // Six characters, one more than the warning allows. The warning must appear exactly once and
  // must not stop the connect.
  host.set_text(id::kDestPort, "123456");
  connect_serial();
  EXPECT_EQ(host.warnings(), std::vector<std::string>{"请输入不多于 5 个的字符。"});
  expect_state(kSerialLink);
}

TEST_F(Connection, NoPortSelectedFails) {
  // Clicks directly instead of calling connect_serial(), which would select a port first and
  // assert that the link opens.
  ASSERT_TRUE(host.click(id::kConnect));
  EXPECT_EQ(log(), log_of({"Connect failed."}));
  expect_state(kIdle);
  EXPECT_FALSE(host.timer(kConnectionTimer).running);
  EXPECT_EQ(dlg.globals().g_hCom, 0);
  EXPECT_TRUE(sim.received_frames().empty());
}

TEST_F(Connection, ARefusedTcpConnectionKeepsTheEarlierSocket) {
  connect_tcp();
  // The global keeps its number after a disconnect, so this copy serves only for comparison; the
  // socket behind it is no longer in use.
  const QuennetHandle earlier = dlg.globals().g_sock;
  host.click(id::kConnect);
  host.click(id::kClear);

  ClosedPort closed;
  // Only the address changes. The LAN button is still selected from connect_tcp(), which cannot be
  // reused here because it aims at the simulator and asserts success.
  aim_tcp(closed.port());
  ASSERT_TRUE(host.click(id::kConnect));
  EXPECT_EQ(log(), log_of({"Connect failed."}));
  expect_state(kIdle);
  EXPECT_EQ(dlg.globals().g_sock, earlier);
}

TEST(ConnectionAlone, ARefusedTcpConnectionLeavesNoSocketOpen) {
  // No simulator runs here, so nothing else opens or closes descriptors meanwhile.
  FakeHost host;
  CVelmoraDlg dlg(host, std::make_shared<FixedPortLister>(std::vector<PortFound>{}));
  host.attach(dlg);
  dlg.OnInitDialog();
  ClosedPort closed;
  host.set_text(id::kReaderAddress, "127.0.0.1");
  host.set_text(id::kTcpPort, std::to_string(closed.port()));
  host.click(id::kLanRadio);

  // Counted after the dialog and the closed port are set up, so that their own descriptors are
  // part of the baseline and only the failed connect can change the number.
  const std::size_t before = platform::open_handles();
  ASSERT_TRUE(host.click(id::kConnect));
  EXPECT_EQ(host.list(id::kLog), log_of({"Connect failed."}));
  EXPECT_EQ(platform::open_handles(), before);
  // Nothing was connected before, so the global is still zero here, whereas the test above finds
  // the earlier socket in it.
  EXPECT_EQ(dlg.globals().g_sock, 0);
}

TEST_F(Connection, SearchComKeepsAnOpenLinkAndListsItsPort) {
  connect_serial();
  ASSERT_TRUE(host.click(id::kSearchCom));
  EXPECT_EQ(host.combo_texts(id::kPortCombo), std::vector<std::string>{serial_port()});
  // The search refills the list without selecting an entry, and the open link must not depend on a
  // selection.
  EXPECT_EQ(host.combo_selection(id::kPortCombo), -1);
  expect_state(kSerialLink);
  host.click(id::kClear);
  host.click(id::kRead);
  EXPECT_EQ(log(), log_of({"Reading----------------------------"}));
  // An address read from the reader shows that the link still carries commands after the search,
  // not merely that the buttons look connected.
  EXPECT_EQ(host.text(id::kIp), "192.168.1.200");
}

}  // namespace
}  // namespace velmora::testing_support
