// quennet discover: the address ranges it reads; a loopback "LAN" of simulated readers with
// answering, silent, refusing and not-a-reader addresses, whose inventory `fleet` then runs;
// --json; the --jobs bound; the /16 rule; the progress line only on a terminal.
#include "program.h"

#include "discover/address_ranges.h"
#include "input/typed_text.h"

#include <quennet/sim/reader_fleet.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace quennet::cli::test {
namespace {

using namespace std::chrono_literals;
using discover::Address;
using Json = nlohmann::json;

// Puts the first number in the top byte, so addresses compare and count upwards in their natural
// order: host(192, 0, 2, 1) is 0xC0000201. The casts come before the shifts because 192 << 24
// would overflow an int. Each argument must be in 0..255, or it would spill into its neighbour.
constexpr Address host(int a, int b, int c, int d) {
  return static_cast<Address>(a) << 24 | static_cast<Address>(b) << 16 | static_cast<Address>(c) << 8 |
         static_cast<Address>(d);
}

// ---- the ranges ---------------------------------------------------------------------------

TEST(DiscoverRanges, BlocksLeaveOutTheirNetworkAndBroadcastAddressesFromA30Up) {
  // `first` and `last` are both inside the block, so a single address has the two equal.
  struct Case {
    const char* text;
    Address first, last;
  };
  const Case cases[] = {
      {"192.0.2.0/24", host(192, 0, 2, 1), host(192, 0, 2, 254)},
      {"192.0.2.7", host(192, 0, 2, 7), host(192, 0, 2, 7)},
      {"192.0.2.7/32", host(192, 0, 2, 7), host(192, 0, 2, 7)},
      {"192.0.2.6/31", host(192, 0, 2, 6), host(192, 0, 2, 7)},
      {"192.0.2.4/30", host(192, 0, 2, 5), host(192, 0, 2, 6)},
      {"10.0.0.0/8", host(10, 0, 0, 1), host(10, 255, 255, 254)},
      {"0.0.0.0/0", host(0, 0, 0, 1), host(255, 255, 255, 254)},
  };
  for (const Case& c : cases) {
    const discover::AddressBlock block = discover::parse_block(c.text);
    EXPECT_EQ(block.first, c.first) << c.text;
    EXPECT_EQ(block.last, c.last) << c.text;
  }
}

TEST(DiscoverRanges, RefusesWhatIsNoBlockNamingIt) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"192.0.2.7/24", "\"192.0.2.7/24\": bits are set past the /24 (the block is 192.0.2.0/24)"},
      {"192.0.2.0/33", "\"192.0.2.0/33\": the prefix length after / is 0..32"},
      {"192.0.2.0/", "\"192.0.2.0/\": the prefix length after / is 0..32"},
      {"192.0.2.0/-1", "\"192.0.2.0/-1\": the prefix length after / is 0..32"},
      {"192.0.2.0/024", "\"192.0.2.0/024\": the prefix length after / is 0..32"},
      {"reader.example", "\"reader.example\": expected an IPv4 address or block, A.B.C.D or A.B.C.D/N"},
      {"192.0.2", "\"192.0.2\": expected an IPv4 address or block, A.B.C.D or A.B.C.D/N"},
      {"192.0.2.256/32", "\"192.0.2.256/32\": expected an IPv4 address or block, A.B.C.D or A.B.C.D/N"},
  };
  for (const Case& c : cases) {
    try {
      discover::parse_block(c.text);
      // Reached only if nothing was thrown; without it a wrongly accepted text would pass
      // unnoticed. An exception of another type is not caught here and fails the test by itself.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(DiscoverRanges, OverlapsAreContactedOnceInOrderAndMoreThanA16NeedsForce) {
  // Goes through parse_block, so the counts below already have each block's network and broadcast
  // addresses left out.
  const auto blocks = [](std::initializer_list<const char*> texts) {
    std::vector<discover::AddressBlock> parsed;
    for (const char* text : texts) parsed.push_back(discover::parse_block(text));
    return parsed;
  };
  // The /29 (.1 to .6) holds the /30 (.5, .6) and .6: each address once, ascending.
  EXPECT_EQ(discover::addresses_of(blocks({"192.0.2.4/30", "192.0.2.0/29", "192.0.2.6", "192.0.2.20"}), false),
            (std::vector<Address>{host(192, 0, 2, 1), host(192, 0, 2, 2), host(192, 0, 2, 3), host(192, 0, 2, 4),
                                  host(192, 0, 2, 5), host(192, 0, 2, 6), host(192, 0, 2, 20)}));
  EXPECT_EQ(discover::addresses_of(blocks({"10.1.0.0/16"}), false).size(), 65534U);
  // Two /17s are a /16's worth of hosts; with one more address they are over.
  EXPECT_EQ(discover::addresses_of(blocks({"10.1.0.0/17", "10.1.128.0/17", "10.2.0.1"}), false).size(), 65533U);
  // The sizes are those of the blocks without their ends: a /15 gives 131072 - 2 = 131070, two
  // /16s give 2 * 65534 = 131068, and a /7 gives 33554432 - 2 = 33554430. The last is refused with
  // `force` set, so there is a ceiling that --force does not lift.
  const struct {
    std::vector<const char*> texts;
    bool force;
    const char* message;
  } refused[] = {
      {{"10.0.0.0/15"},
       false,
       "the ranges hold 131070 addresses, more than a /16 (65536): give --force to contact them all"},
      {{"10.1.0.0/16", "10.2.0.0/16"},
       false,
       "the ranges hold 131068 addresses, more than a /16 (65536): give --force to contact them all"},
      {{"10.0.0.0/7"}, true, "the ranges hold 33554430 addresses; at most 16777216 (a /8) are contacted"},
  };
  for (const auto& c : refused) {
    std::vector<discover::AddressBlock> parsed;
    for (const char* text : c.texts) parsed.push_back(discover::parse_block(text));
    try {
      discover::addresses_of(parsed, c.force);
      ADD_FAILURE() << c.message;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // The same /15 as in the first refused case, now accepted: between the two limits `force` is all
  // that decides.
  EXPECT_EQ(discover::addresses_of(blocks({"10.0.0.0/15"}), true).size(), 131070U);
}

// ---- the program on a loopback LAN --------------------------------------------------------

// Readers on consecutive loopback addresses at one port, and the frames each address received.
class Lan {
 public:
  // The sink is set before start(), so no frame is missed. It runs on the fleet's own thread,
  // hence the lock, and it captures `this`, so the object has to stay where it was built.
  Lan(Address first, std::size_t readers) : first_(first), fleet_(readers) {
    fleet_.set_trace_sink([this](std::string_view line) {
      // Keeps only the lines for frames a reader has received; replies and other events are not
      // counted.
      if (line.find(" rx ") == std::string_view::npos) return;
      const std::lock_guard lock(mutex_);
      // The text up to the first space is the reader's address, which is the key the tests look
      // up.
      ++received_[std::string(line.substr(0, line.find(' ')))];
    });
  }
  // Faults, versions and parameters are set through this before start(), so the readers do not
  // change while the program is talking to them.
  sim::ReaderFleet& fleet() { return fleet_; }
  // All readers share one port, as discover takes a single --port for the whole range. Until this
  // has run, port() gives 0.
  void start() { port_ = fleet_.start_on_hosts(first_); }
  std::string port() const { return std::to_string(port_); }
  // Returns a copy made under the lock, because the fleet is still running and may add to the map
  // while the caller compares it.
  std::map<std::string, int> received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  Address first_;
  std::uint16_t port_ = 0;
  // Guards received_, which the fleet's thread writes and the test's thread reads.
  std::mutex mutex_;
  std::map<std::string, int> received_;
  // Last: stopped first, before the counts its loop writes to go.
  sim::ReaderFleet fleet_;
};

sim::Fault silent() {
  sim::Fault fault;
  fault.silent = true;
  return fault;
}

sim::Fault refusing() {
  sim::Fault fault;
  fault.status = 5;
  return fault;
}

TEST(Discover, ListsTheReadersThatAnswerAndFleetRunsItsInventory) {
  // 127.0.30.1 and .3 accept and stay silent, .2 and .4 answer, .5 refuses the version request,
  // .6 refuses the connection: nothing listens there.
  Lan lan(host(127, 0, 30, 1), 5);
  lan.fleet().set_fault(0, std::nullopt, silent());
  lan.fleet().set_fault(2, std::nullopt, silent());
  lan.fleet().set_fault(4, std::nullopt, refusing());
  lan.fleet().model(3).set_version({2, 7});
  // Parameter 181 is the last of the six MAC bytes that start at 176, so this reader's address
  // ends in 44 and the two found can be told apart.
  lan.fleet().model(3).set_parameter(181, 0x44);
  lan.start();
  const std::string port = lan.port();

  // The /29 gives .1 to .6, one more than there are readers; the last is the address where the
  // connection is refused.
  const ProgramRun run = run_quennet({"discover", "127.0.30.0/29", "--port", port});
  EXPECT_EQ(run.status, 0) << run.err;
  // The firmware and MAC go into comment lines, which leaves a plain three-column inventory that
  // can be used unedited. Only the two readers that answered have a row.
  EXPECT_EQ(run.out,
            "name,reader,addr\n"
            "# firmware 1.2, mac 02514E000001\n"
            "reader-127-0-30-2,tcp:127.0.30.2:" +
                port +
                ",255\n"
                "# firmware 2.7, mac 02514E000044\n"
                "reader-127-0-30-4,tcp:127.0.30.4:" +
                port + ",255\n");
  // The four counts add up to the six addresses. The address that answered wrongly is also named
  // on a line of its own, while the silent and refusing ones are only counted.
  EXPECT_EQ(run.err, "quennet: 127.0.30.5:" + port +
                         " accepted and answered, not as a reader (bad or refused reply)\n"
                         "quennet: discover: 6 addresses: 2 readers, 2 accepted and did not answer, 1 answered "
                         "not as a reader, 1 refused or unreachable\n");
  // A silent address was asked once (one time-out), a reader for its version and its MAC (a
  // parameter byte a frame); no address outside the range was contacted.
  EXPECT_EQ(lan.received(),
            (std::map<std::string, int>{
                {"127.0.30.1", 1}, {"127.0.30.2", 7}, {"127.0.30.3", 1}, {"127.0.30.4", 7}, {"127.0.30.5", 1}}));

  // The output is passed on byte for byte, so this fails if discover ever writes something that
  // the inventory's own parser refuses.
  const TempFile inventory(run.out);
  const ProgramRun fleet = run_quennet({"fleet", "--inventory", inventory.path(), "--json", "version"});
  EXPECT_EQ(fleet.status, 0) << fleet.err;
  std::map<std::string, std::string> versions;
  for (const std::string& line : lines_of(fleet.out)) {
    const Json report = Json::parse(line);
    // Some lines of the fleet's output may belong to no single reader and carry no name; those are
    // passed over.
    if (report.contains("name")) versions[report["name"]] = report["values"]["version"];
  }
  EXPECT_EQ(versions, (std::map<std::string, std::string>{{"reader-127-0-30-2", "1.2"}, {"reader-127-0-30-4", "2.7"}}));
}

TEST(Discover, JsonGivesOneObjectPerReaderAndTheAddrAsked) {
  Lan lan(host(127, 0, 31, 1), 2);
  lan.fleet().set_address(1, 7);
  lan.start();
  // Mixes a bare address and a /32, which mean the same single address, and expects both readers
  // to be found at address 7.
  const ProgramRun run =
      run_quennet({"discover", "127.0.31.1", "127.0.31.2/32", "--port", lan.port(), "--addr", "7", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  // Fatal, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 2U) << run.out;
  // Compared as parsed objects, so the order of the members and the spacing do not matter.
  EXPECT_EQ(Json::parse(lines[0]), Json::parse(R"({"name":"reader-127-0-31-1","reader":"tcp:127.0.31.1:)" + lan.port() +
                                               R"(","addr":7,"firmware":"1.2","mac":"02514E000001"})"));
  EXPECT_EQ(Json::parse(lines[1])["name"], "reader-127-0-31-2");

  // No reader answers: an inventory of none, and exit status 1.
  const ProgramRun none = run_quennet({"discover", "127.0.31.3/32", "--port", lan.port()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "name,reader,addr\n");
}

// Listens on consecutive loopback addresses at one port, holds each connection it accepts for
// a while without a word, then closes it; counts the most held at once.
class Holder {
 public:
  // Tries to get one port on all the addresses, starting afresh whenever one of them has it taken.
  // The thread starts last: by then the list of listeners is final, so serve() can read it without
  // a lock, and every member has been initialised, including those declared after the thread.
  Holder(Address first, int count, std::chrono::milliseconds hold) : hold_(hold) {
    // The port the kernel picks on the first address may be taken on another: then another.
    for (int attempt = 0; listeners_.size() < static_cast<std::size_t>(count); ++attempt) {
      // Gives up after 20 rounds, so a crowded machine ends in an error and not in an endless
      // loop.
      if (attempt == 20) throw std::runtime_error("no port free on every loopback address");
      // Back to 0 for each round, or the first address would be bound to the port that has just
      // proved unusable on another one.
      port_ = 0;
      // The sockets of the failed round are closed before the next one; the list is emptied so
      // that its size again says how many addresses have succeeded.
      for (const int fd : listeners_) ::close(fd);
      listeners_.clear();
      for (int at = 0; at < count; ++at)
        if (!listen_next(first + static_cast<Address>(at))) break;
    }
    thread_ = std::thread([this] { serve(); });
  }
  // The thread is joined before the listeners are closed, since it polls them until it sees the
  // flag, which takes about 10 ms at most when nothing is connecting.
  ~Holder() {
    stop_ = true;
    thread_.join();
    for (const int fd : listeners_) ::close(fd);
  }
  std::string port() const { return std::to_string(port_); }
  // May be called while the thread is still serving; the counters are atomic for that reason.
  int accepted() const { return accepted_; }
  int most_at_once() const { return most_; }

 private:
  // Listens on `address` at the port of the first listener (the kernel's pick for the first).
  bool listen_next(Address address) {
    // Non-blocking, because serve() accepts until the queue is empty: on a blocking socket the
    // last accept would wait there, and neither the hold times nor the stop flag would be looked
    // at.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    // 0 for the first address, so the kernel picks; for those after it, the port that was picked.
    bound.sin_port = htons(port_);
    bound.sin_addr.s_addr = htonl(address);
    socklen_t size = sizeof bound;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), size) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      ::close(fd);
      return false;
    }
    // Read back through getsockname and kept in host byte order; this is how the first listener's
    // port reaches the others.
    port_ = ntohs(bound.sin_port);
    // From here the list owns the descriptor, and the constructor's retry or the destructor closes
    // it.
    listeners_.push_back(fd);
    return true;
  }

  // One thread does it all in turns: wait up to 10 ms, accept what has come, close what has been
  // held long enough. Nothing is ever read or sent, so to the program each address is one that
  // accepts and stays silent.
  void serve() {
    // Each accepted socket with the time at which it is to be closed.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> held;
    while (!stop_) {
      std::vector<pollfd> fds;
      for (const int fd : listeners_) fds.push_back({fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 10);
      for (const pollfd& fd : fds) {
        // Empties each listener's queue, whether or not poll reported it, until accept finds
        // nothing more.
        for (int client; (client = ::accept4(fd.fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
          held.emplace_back(client, std::chrono::steady_clock::now() + hold_);
          ++accepted_;
          // Counts sockets still held, including those whose client has already hung up, as that
          // is not noticed before the hold runs out. The maximum therefore means what it says only
          // while the program waits at least as long as the hold.
          most_ = std::max(most_.load(), static_cast<int>(held.size()));
        }
      }
      // Taken after the accepts, so with a hold of 0 ms a connection is closed in the turn that
      // accepted it.
      const auto now = std::chrono::steady_clock::now();
      // The predicate closes the socket as it picks the entry for removal; that is sound because
      // it is called once for each entry.
      std::erase_if(held, [now](const auto& entry) {
        if (entry.second > now) return false;
        ::close(entry.first);
        return true;
      });
    }
    // Connections still being held when the stop flag is seen are closed here, before the thread
    // ends.
    for (const auto& entry : held) ::close(entry.first);
  }

  std::chrono::milliseconds hold_;
  std::uint16_t port_ = 0;
  std::vector<int> listeners_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> most_{0};
};

TEST(Discover, HoldsNoMoreAddressesAtOnceThanJobs) {
  // Listens on .1 to .12 of a /28 that gives .1 to .14, so two addresses refuse. Three at a time,
  // the 12 silent ones take four rounds of 300 ms.
  Holder holder(host(127, 0, 32, 1), 12, 300ms);
  const ProgramRun run = run_quennet({"discover", "127.0.32.0/28", "--port", holder.port(), "--jobs", "3"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(holder.accepted(), 12);
  // Equality checks both directions: more than 3 would break the bound, and fewer would mean that
  // the jobs do not run side by side.
  EXPECT_EQ(holder.most_at_once(), 3);
  EXPECT_NE(run.err.find("14 addresses: 0 readers, 12 accepted and did not answer, 0 answered not as a reader, "
                         "2 refused or unreachable"),
            std::string::npos)
      << run.err;
}

TEST(Discover, RefusesBadArgumentsBeforeContactingAnything) {
  Holder holder(host(127, 0, 33, 1), 1, 0ms);
  const std::string port = holder.port();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"127.0.33.1", "127.2.0.0/15"}, "more than a /16 (65536): give --force to contact them all"},
      {{"127.0.33.1", "127.0.33.9/24"}, "bits are set past the /24"},
      {{"127.0.33.1", "--jobs", "0"}, "--jobs"},
      {{"127.0.33.1", "--jobs", "1025"}, "--jobs"},
      {{"127.0.33.1", "--addr", "256"}, "--addr"},
      {{"127.0.33.1", "--reader", "tcp:127.0.33.1"}, "discover: takes no --reader, --trace or --dry-run"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"discover", "--port", port};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_quennet(args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const ProgramRun no_range = run_quennet({"discover"});
  EXPECT_EQ(no_range.status, 2);
  // Checked once, after all the runs, and so speaks for every one of them.
  EXPECT_EQ(holder.accepted(), 0);
}

TEST(Discover, DrawsAProgressLineOnlyOnATerminal) {
  Lan lan(host(127, 0, 34, 1), 1);
  lan.start();
  // With one job the addresses are taken in turn, so the reader at .1 is finished first and
  // "[1/14] readers: 1" is certain to be drawn; with more jobs a refused address could be counted
  // ahead of it.
  const std::vector<std::string> args = {"discover", "127.0.34.0/28", "--port", lan.port(), "--jobs", "1"};
  const ProgramRun terminal = run_quennet(args, Stdout::Terminal);
  EXPECT_EQ(terminal.status, 0) << terminal.err;
  EXPECT_NE(terminal.out.find("[1/14] readers: 1"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("reader-127-0-34-1,"), std::string::npos) << terminal.out;
  // Erased at the end: the last thing on the terminal is the erasure.
  EXPECT_TRUE(terminal.out.ends_with("\r\033[K")) << terminal.out;
  // The same arguments with stdout not a terminal: no escape character and no counter may get into
  // output that is meant to be saved as an inventory.
  const ProgramRun piped = run_quennet(args);
  EXPECT_EQ(piped.out.find('\033'), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find("readers:"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace quennet::cli::test
