// The exporter in-process against simulated readers: every page, the probe's figures (settings,
// findings, drift), targets outside the inventory, a silent reader within the scrape's
// time-out, a scrape storm on one reader (one link at a time, read requests only) and
// queries that are refused before anything is sent.
#include "exporter_server.h"
#include "fleet_inventory.h"
#include "probe.h"

#include <quennet/sim/simulator.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace quennet::cli::exporter {
namespace {

using namespace std::chrono_literals;

// The samples of a page: "name{labels}" as written, to its value.
std::map<std::string, double> samples_of(const std::string& page) {
  // Comment lines are skipped, so the "# note:" lines have to be looked for in the page itself. A
  // sample written twice keeps its later value, and a line without a number makes std::stod throw,
  // which fails the test.
  std::map<std::string, double> samples;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The last space is the one before the value: a label value may hold spaces of its own, which
    // a split at the first space would cut through.
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return samples;
}

sim::Fault silent_fault() {
  sim::Fault fault;
  fault.silent = true;
  return fault;
}

std::string reader_name(const sim::Simulator&, std::uint16_t port) { return "tcp:127.0.0.1:" + std::to_string(port); }

// The entry gets no settings cells and no address. Without cells there is nothing to compare with
// the reader, so its drift is 0 until a test fills some in.
FleetReader fleet_reader(const std::string& name, const std::string& reader, const std::string& group = "site_a") {
  FleetReader entry;
  entry.entry.name = name;
  entry.entry.reader = parse_reader_name(reader);
  entry.group = group;
  return entry;
}

// An exporter serving in a thread of its own, and a client for it.
class Exporter {
 public:
  Exporter(std::vector<FleetReader> readers, ExporterSettings settings = {})
      : server_(FleetInventory(std::move(readers)), settings) {
    // Port 0 lets the system pick a free port, so tests running side by side don't collide.
    // Binding comes before the thread starts, so port_ is set before anyone can ask for it.
    port_ = server_.bind("127.0.0.1", 0);
    serving_ = std::thread([this] { server_.serve(); });
  }
  // The server has to be stopped before the join, which would otherwise wait for serve() without
  // end. A test may have called stop() already, so the server's stop() has to bear a second call.
  ~Exporter() {
    server_.stop();
    serving_.join();
  }
  void stop() { server_.stop(); }

  // A client of its own for the call lets several threads call this at once, as the scrape storm
  // does. The 30 s wait is longer than the 10 s a probe may take. The result is empty when no
  // answer came, so tests check it before they look inside.
  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    return client.Get(path.c_str(), headers);
  }
  // Encoding keeps the target one query value whatever characters its name holds. Tests that need
  // further parameters or a malformed query build the path themselves and call get().
  httplib::Result probe(const std::string& target, const httplib::Headers& headers = {}) {
    return get("/probe?target=" + httplib::detail::encode_query_param(target), headers);
  }
  int port() const { return port_; }

 private:
  ExporterServer server_;
  int port_ = 0;
  std::thread serving_;
};

// The simulator belongs to the fixture, so it outlives an Exporter made in a test's body: the
// exporter has stopped before its reader goes away.
class ExporterTest : public ::testing::Test {
 protected:
  void SetUp() override { port_ = sim_.start_tcp(); }
  std::string reader() const { return reader_name(sim_, port_); }

  sim::Simulator sim_;
  std::uint16_t port_ = 0;
};

TEST_F(ExporterTest, ProbeReportsTheReadersVersionSettingsAndFindings) {
  sim::NetworkBlock block;
  block.gateway = {10, 0, 0, 1};  // outside 192.168.1.0/24: a finding
  sim_.model().set_network_block(block);
  sim_.model().set_version({3, 7});
  Exporter exporter({fleet_reader("door-1", reader())});

  const httplib::Result answer = exporter.probe(reader());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  const auto samples = samples_of(answer->body);
  EXPECT_EQ(samples.at("quennet_up"), 1);
  EXPECT_GT(samples.at("quennet_probe_duration_seconds"), 0);
  EXPECT_GT(samples.at("quennet_exchange_seconds"), 0);
  // The exchange with the reader is a part of the probe, so its time can't exceed the probe's.
  EXPECT_LE(samples.at("quennet_exchange_seconds"), samples.at("quennet_probe_duration_seconds"));
  // The key is the whole name with its labels as written, so this checks the label values and
  // their order too.
  EXPECT_EQ(samples.count("quennet_reader_info{firmware=\"3.7\",mac=\"02:51:4E:00:00:01\"}"), 1u) << answer->body;
  EXPECT_EQ(samples.count("quennet_settings_info{ip=\"192.168.1.200\",mask=\"255.255.255.0\",gateway=\"10.0.0.1\","
                          "dest_ip=\"192.168.1.100\",dest_port=\"6000\"}"),
            1u)
      << answer->body;
  // The sum accepts the finding under either severity. at() throws on a missing key, so both
  // severities must be on the page even when one is 0.
  EXPECT_GE(samples.at("quennet_settings_findings{severity=\"error\"}") +
                samples.at("quennet_settings_findings{severity=\"warning\"}"),
            1);
  // The odd gateway is a finding but no drift: the inventory entry has no cells that the reader
  // could differ from.
  EXPECT_EQ(samples.at("quennet_settings_drift"), 0);
}

TEST_F(ExporterTest, SoundSettingsHaveNoFindings) {
  Exporter exporter({fleet_reader("door-1", reader())});
  const auto samples = samples_of(exporter.probe(reader())->body);
  EXPECT_EQ(samples.at("quennet_settings_findings{severity=\"error\"}"), 0);
  EXPECT_EQ(samples.at("quennet_settings_findings{severity=\"warning\"}"), 0);
}

// The reader holds 192.168.1.1 as its gateway and 6000 as its destination port.
TEST_F(ExporterTest, DriftComparesTheInventorysCellsWithTheReader) {
  // A null cell stands for an entry without settings. The other cases fill in one cell, so a drift
  // of 1 fits a count of differing cells as well as a yes or no.
  struct Case {
    const char* cell;
    const char* value;
    double drift;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0},    {"gateway", "192.168.1.1", 0}, {"gateway", "192.168.1.254", 1},
      {"dest-port", "6000", 0}, {"dest-port", "6001", 1},      {"mac", "02:51:4E:00:00:02", 1},
  };
  for (const Case& c : cases) {
    FleetReader entry = fleet_reader("door-1", reader());
    if (c.cell != nullptr) set_settings_field(entry.entry.settings, c.cell, c.value, c.cell);
    // The inventory is handed over at construction, so a new entry needs a new exporter. The
    // reader stays the same throughout.
    Exporter exporter({entry});
    const auto samples = samples_of(exporter.probe(reader())->body);
    EXPECT_EQ(samples.at("quennet_settings_drift"), c.drift)
        << (c.cell ? c.cell : "no cell") << " " << (c.value ? c.value : "");
  }
}

TEST_F(ExporterTest, TargetsListTheInventoryForServiceDiscovery) {
  FleetReader addressed = fleet_reader("Dock 1, north", "serial:/dev/ttyUSB7@9600", "site_b");
  // An address shows up as the label __param_addr, which Prometheus turns into the URL parameter
  // addr of its scrape. The first reader has no address and so no such label.
  addressed.entry.addr = 5;
  Exporter exporter({fleet_reader("door-1", "tcp:127.0.0.1"), addressed});
  const httplib::Result answer = exporter.get("/targets");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
  // Comparing parsed JSON ignores white space and the order of keys, but not the order of the
  // array: the readers must come in inventory order. The first was given without a port and is
  // listed with :100.
  EXPECT_EQ(nlohmann::json::parse(answer->body), nlohmann::json::parse(R"([
    {"targets": ["tcp:127.0.0.1:100"], "labels": {"group": "site_a", "name": "door-1"}},
    {"targets": ["serial:/dev/ttyUSB7@9600"],
     "labels": {"group": "site_b", "name": "Dock 1, north", "__param_addr": "5"}}])"));
}

TEST_F(ExporterTest, MetricsCountProbesFailuresAndRefusals) {
  sim::Simulator silent;
  const std::uint16_t silent_port = silent.start_tcp();
  silent.set_fault(std::nullopt, silent_fault());
  Exporter exporter({fleet_reader("door-1", reader()), fleet_reader("door-2", reader_name(silent, silent_port))});
  exporter.probe(reader());
  exporter.probe(reader());
  // The header keeps the wait short. With the quarter taken off that the 1 s case of ProbeBudget
  // shows, 0.5 s leaves about 0.375 s, well above the 0.2 s asked of the sum below.
  exporter.probe(reader_name(silent, silent_port), {{"X-Prometheus-Scrape-Timeout-Seconds", "0.5"}});
  // Nothing in the inventory has port 1, so this one is refused. It counts as a refused target,
  // not as a probe or a failure: 3 probes out of 4 requests.
  exporter.probe("tcp:127.0.0.1:1");

  const httplib::Result answer = exporter.get("/metrics");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  const auto samples = samples_of(answer->body);
  EXPECT_EQ(samples.at("quennet_exporter_probes_total"), 3);
  EXPECT_EQ(samples.at("quennet_exporter_probe_failures_total"), 1);
  EXPECT_EQ(samples.at("quennet_exporter_refused_targets_total"), 1);
  EXPECT_EQ(samples.at("quennet_exporter_inventory_readers"), 2);
  EXPECT_EQ(samples.at("quennet_exporter_probe_duration_seconds_count"), 3);
  // A histogram's +Inf bucket takes in each observation, so it must equal the count.
  EXPECT_EQ(samples.at("quennet_exporter_probe_duration_seconds_bucket{le=\"+Inf\"}"), 3);
  EXPECT_GE(samples.at("quennet_exporter_probe_duration_seconds_sum"), 0.2);  // the silent one's wait
}

TEST_F(ExporterTest, ATargetOutsideTheInventoryIsRefusedAndNotContacted) {
  sim::Simulator outside;
  const std::string outside_reader = reader_name(outside, outside.start_tcp());
  {
    // The block ends the exporter and joins its thread before the frames are counted below.
    Exporter exporter({fleet_reader("door-1", reader())});
    const httplib::Result answer = exporter.probe(outside_reader);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_NE(answer->body.find("not in the exporter's inventory"), std::string::npos) << answer->body;
    // Another address of a reader that is in the inventory is outside it too.
    EXPECT_EQ(exporter.get("/probe?target=" + reader() + "&addr=7")->status, 403);
  }
  // These checks must come before the last probe of the test, which does send frames to the
  // outside reader.
  EXPECT_TRUE(outside.received_frames().empty());
  EXPECT_TRUE(sim_.received_frames().empty());

  ExporterSettings any;
  any.allow_any_target = true;
  Exporter exporter({}, any);
  // With an empty inventory the same reader answers, which shows that it could be reached all
  // along and that the 403 came from the inventory check.
  EXPECT_EQ(samples_of(exporter.probe(outside_reader)->body).at("quennet_up"), 1);
}

TEST_F(ExporterTest, ASilentReaderIsReportedDownWithinTheScrapeTimeout) {
  sim_.set_fault(std::nullopt, silent_fault());
  Exporter exporter({fleet_reader("door-1", reader())});
  // The scrape allows 1 s, so the probe's budget is 0.75 s; the library would wait 2 s for the
  // reply. (Prometheus itself is the judge of the scrape's time-out: prometheus_test.py.)
  const auto start = std::chrono::steady_clock::now();
  const httplib::Result answer = exporter.probe(reader(), {{"X-Prometheus-Scrape-Timeout-Seconds", "1"}});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answer);
  // A reader that is down still gives status 200: Prometheus drops the samples of a scrape with an
  // error status, and quennet_up 0 would be lost with them.
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(samples_of(answer->body).at("quennet_up"), 0);
  EXPECT_NE(answer->body.find("# note: the scrape time-out passed"), std::string::npos) << answer->body;
  // The lower bound shows that the probe used its whole budget and didn't give up early. The upper
  // one lies below the library's 2 s, so the budget must have ended the wait.
  EXPECT_GE(took, 750ms);
  EXPECT_LT(took, 1900ms);
}

TEST_F(ExporterTest, StoppingAnswersTheProbesStillWaiting) {
  sim_.set_fault(std::nullopt, silent_fault());
  Exporter exporter({fleet_reader("door-1", reader())});
  const auto start = std::chrono::steady_clock::now();
  // launch::async is needed: a deferred call would not start before get(), and no frame would
  // reach the reader. The exporter is declared first, so it outlives the future, whose destructor
  // waits for the request even when an assertion leaves the test early.
  auto answer = std::async(std::launch::async, [&] {
    return exporter.probe(reader(), {{"X-Prometheus-Scrape-Timeout-Seconds", "60"}});
  });
  // The probe is under way once the version request reached the reader; its budget is 10 s.
  ASSERT_TRUE(sim_.wait_for_frames(1, 5s));
  exporter.stop();
  const httplib::Result stopped = answer.get();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(stopped);
  EXPECT_EQ(samples_of(stopped->body).at("quennet_up"), 0);
  EXPECT_NE(stopped->body.find("# note: the exporter is stopping"), std::string::npos) << stopped->body;
  // Before the library's own 2 s time-out on the silent reader.
  EXPECT_LT(took, 1900ms);
}

TEST_F(ExporterTest, AReaderThatRefusesTheConnectionIsDown) {
  sim::Simulator gone;
  const std::string gone_reader = reader_name(gone, gone.start_tcp());
  // Stopping the simulator leaves a port that was valid a moment ago and has no listener now, so
  // the connection is refused.
  gone.stop();
  Exporter exporter({fleet_reader("door-1", gone_reader)});
  const httplib::Result answer = exporter.probe(gone_reader);
  ASSERT_TRUE(answer);
  EXPECT_EQ(samples_of(answer->body).at("quennet_up"), 0);
  EXPECT_NE(answer->body.find("# note: link open failed"), std::string::npos) << answer->body;
  // With no link there is no version or MAC to tell, and the page must leave the sample out.
  EXPECT_EQ(answer->body.find("quennet_reader_info"), std::string::npos);
}

// Stands between the exporter and one reader and records, for each connection, when its first
// and its last request bytes arrived. A link's last request is answered through the relay
// before the exporter can close it and open the next, so one link at a time shows as intervals
// that never overlap (the closing of a link, which the relay sees late, does not count).
class RecordingRelay {
 public:
  using Interval = std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>;

  explicit RecordingRelay(std::uint16_t reader_port) : reader_port_(reader_port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address is bound with port 0, and getsockname writes the port the system chose back into
    // it. The backlog of 128 holds the storm's 50 connections even if they all arrive at once.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("relay: cannot listen");
    port_ = ntohs(address.sin_port);
    // The thread starts last, when the listener and the port are set.
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~RecordingRelay() {
    // The order matters. The flag ends the pumps, and shutdown wakes the blocked accept. The
    // listener is closed after the join, so its descriptor can't be reused while accept still
    // holds it. The acceptor is the one that adds to pumps_, so the list is stable once it has
    // been joined.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (std::thread& pump : pumps_) pump.join();
  }
  std::uint16_t port() const { return port_; }

  // The connections that carried requests, each from its first request byte to its last so far.
  std::vector<Interval> busy() const {
    // The pumps go on writing while this runs, so the caller gets a copy made under the lock.
    // Connections that were opened but never sent a request are left out.
    const std::lock_guard lock(mutex_);
    std::vector<Interval> intervals;
    for (const auto& requests : requests_)
      if (requests) intervals.push_back(*requests);
    return intervals;
  }
  // How many of them ever carried requests at the same time.
  int most_busy_at_once() const {
    std::vector<Interval> intervals = busy();
    std::sort(intervals.begin(), intervals.end());
    // No connections give 0, so a relay that was bypassed can't pass for one link at a time.
    int most = intervals.empty() ? 0 : 1;
    for (std::size_t at = 0; at < intervals.size(); ++at) {
      int together = 1;
      // Sorted by start, the intervals that begin before this one ends follow it directly, so the
      // loop may stop at the first that doesn't. For 0-4, 3-6 and 7-9 the counts are 2, 1 and 1,
      // and the result is 2. It is 1 exactly when no two intervals overlap, and ends that touch
      // count as overlap.
      for (std::size_t later = at + 1; later < intervals.size() && intervals[later].first <= intervals[at].second;
           ++later)
        ++together;
      most = std::max(most, together);
    }
    return most;
  }

 private:
  void accept_loop() {
    for (;;) {
      const int near = ::accept(listener_, nullptr, nullptr);
      // accept fails once the destructor has shut the listener down, and that ends the thread.
      if (near < 0) return;
      // Each accepted connection gets its own connection to the reader, so links aren't merged on
      // the way. If the reader can't be reached, both ends are closed and no slot is taken.
      const int far = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(reader_port_);
      if (::connect(far, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(near);
        ::close(far);
        continue;
      }
      std::size_t slot = 0;
      {
        const std::lock_guard lock(mutex_);
        // The pump is given an index, not a pointer: a later connection may make the vector move
        // its elements, and the index stays good.
        slot = requests_.size();
        requests_.emplace_back();
      }
      // The descriptors and the slot are copied into the lambda, since the loop's own variables
      // are gone by the next connection.
      pumps_.emplace_back([this, near, far, slot] { pump(near, far, slot); });
    }
  }
  // Copies both ways until either side closes, noting when requests arrive.
  void pump(int near, int far, std::size_t slot) {
    // Index 0 is the exporter's side and 1 the reader's, so 1 - at is the side to write to.
    pollfd ends[2] = {{near, POLLIN, 0}, {far, POLLIN, 0}};
    char buffer[512];
    for (bool open = true; open && !stopping_;) {
      // The 100 ms limit makes an idle pump look at stopping_ again; without it the destructor's
      // join could wait for as long as both sides stay silent.
      if (poll(ends, 2, 100) <= 0) continue;
      for (int at = 0; at < 2 && open; ++at) {
        // A hang-up or an error sets revents as well. The read then returns 0 or less, and the
        // loop ends below.
        if (ends[at].revents == 0) continue;
        const ssize_t got = ::read(ends[at].fd, buffer, sizeof buffer);
        if (at == 0 && got > 0) {
          // The time is taken before the bytes are passed on, hence before the exporter can have
          // the reply and open its next link. Stamped after the write, two links in turn could
          // seem to overlap.
          const auto now = std::chrono::steady_clock::now();
          const std::lock_guard lock(mutex_);
          std::optional<Interval>& requests = requests_[slot];
          // The first time stays and the last moves on: bytes at 3, 5 and 9 give 3-3, 3-5 and then
          // 3-9.
          requests = Interval(requests ? requests->first : now, now);
        }
        open = got > 0 && ::write(ends[1 - at].fd, buffer, static_cast<std::size_t>(got)) == got;
      }
    }
    ::close(near);
    ::close(far);
  }

  std::uint16_t reader_port_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  // Guards requests_, which the acceptor extends, the pumps update and busy() reads. It is mutable
  // because busy() is const.
  mutable std::mutex mutex_;
  std::vector<std::optional<Interval>> requests_;  // one a connection, in the order accepted
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
};

TEST_F(ExporterTest, AScrapeStormOnOneReaderUsesOneLinkAtATimeAndOnlyReads) {
  RecordingRelay relay(port_);
  // The inventory names the relay, not the reader, so the traffic has to pass through the relay to
  // be recorded.
  const std::string relayed = "tcp:127.0.0.1:" + std::to_string(relay.port());
  ExporterSettings settings;
  // Several jobs let probes run side by side, so one link at a time can't be the result of having
  // a single worker.
  settings.jobs = 8;
  Exporter exporter({fleet_reader("door-1", relayed)}, settings);

  constexpr int kProbes = 50;
  std::vector<std::future<double>> ups;
  for (int at = 0; at < kProbes; ++at)
    ups.push_back(std::async(std::launch::async, [&] {
      const httplib::Result answer = exporter.probe(relayed, {{"X-Prometheus-Scrape-Timeout-Seconds", "60"}});
      // No answer gives -1, which fails the comparison with 1 below and avoids reading an empty
      // result.
      return answer ? samples_of(answer->body).at("quennet_up") : -1.0;
    }));
  // Waiting for all the answers also makes sure that the relay's and the reader's records are
  // complete for the checks that follow.
  for (auto& up : ups) EXPECT_EQ(up.get(), 1);

  // One connection a probe: neither a shared link nor an answer kept from an earlier probe would
  // give 50.
  EXPECT_EQ(relay.busy().size(), static_cast<std::size_t>(kProbes));
  EXPECT_EQ(relay.most_busy_at_once(), 1);
  // Version, parameter memory reads and the network block read: nothing that writes.
  const std::set<std::uint8_t> reads = {0x22, 0x24, 0x2B};
  const auto frames = sim_.received_frames();
  // A probe takes 14 frames, so 50 probes make 700. A change in what a probe reads changes this
  // figure.
  EXPECT_EQ(frames.size(), kProbes * 14u);
  for (const auto& frame : frames) {
    // The command is the fourth byte, so a shorter frame must stop the test before it is indexed.
    // In 0AFF0324B020, a parameter read, that byte is 24.
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(reads.count(frame[3]), 1u) << "command 0x" << std::hex << int{frame[3]};
  }
}

TEST_F(ExporterTest, BadQueriesAreRefusedBeforeAnythingIsSent) {
  Exporter exporter({fleet_reader("door-1", reader())});
  const std::string known = httplib::detail::encode_query_param(reader());
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"/probe", {}, 400},
      {"/probe?target=", {}, 400},
      {"/probe?target=" + known + "&target=tcp:127.0.0.1:1", {}, 400},
      {"/probe?target=tcp:reader.example", {}, 400},
      {"/probe?target=udp:127.0.0.1", {}, 400},
      {"/probe?target=tcp:127.0.0.1:70000", {}, 400},
      {"/probe?target=" + known + "&addr=256", {}, 400},
      {"/probe?target=" + known + "&addr=five", {}, 400},
      {"/probe?target=" + known, {{"X-Prometheus-Scrape-Timeout-Seconds", "0"}}, 400},
      {"/probe?target=" + known, {{"X-Prometheus-Scrape-Timeout-Seconds", "-3"}}, 400},
      {"/probe?target=" + known, {{"X-Prometheus-Scrape-Timeout-Seconds", "soon"}}, 400},
      {"/probes?target=" + known, {}, 404},
      {"/../etc/passwd", {}, 404},
  };
  for (const Case& c : cases) {
    const httplib::Result answer = exporter.get(c.path, c.headers);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_FALSE(answer->body.empty()) << c.path;
  }
  // get() sends GET requests alone, so the POST needs a client of its own. The check asks for an
  // error status without fixing which.
  httplib::Client client("127.0.0.1", exporter.port());
  const httplib::Result posted = client.Post(("/probe?target=" + known).c_str());
  ASSERT_TRUE(posted);
  EXPECT_GE(posted->status, 400);
  // Many of the queries name the known reader, so one that was acted on before it was checked
  // would have left a frame here.
  EXPECT_TRUE(sim_.received_frames().empty());
}

TEST(ProbeBudget, IsTheScrapeTimeoutLessAMarginWithinTheExportersOwn) {
  struct Case {
    std::string header;
    long long expected_ms;
  };
  // The figures fit a margin of a quarter of the time-out, at most 0.5 s: 1 s leaves 750 ms and 10
  // s leaves 9500. 60 s would leave 59.5 s and is cut to the exporter's own 10 s, which also
  // applies without a header. "1.2e1" is 12 s and is cut likewise; read as 1.2 it would give 900.
  const Case cases[] = {{"", 10000}, {"10", 9500}, {"1", 750}, {"0.2", 150}, {"60", 10000}, {"1.2e1", 10000}};
  for (const Case& c : cases) EXPECT_EQ(probe_budget(c.header, 10000ms).count(), c.expected_ms) << c.header;
}

TEST(FleetInventoryFiles, GroupsComeFromTheFileNamesAndNamesStayUnique) {
  const struct {
    const char* path;
    const char* group;
  } groups[] = {{"/srv/readers/site_a.csv", "site_a"},
                {"2nd floor.csv", "_2nd_floor"},
                {"docks", "docks"},
                {"lager-nord.CSV", "lager_nord_CSV"}};
  // The folder and a lower-case .csv are dropped, other characters such as spaces, dashes and dots
  // become underscores, and a leading digit gets an underscore before it. The upper-case .CSV
  // isn't taken off, so it ends up in the group.
  for (const auto& g : groups) EXPECT_EQ(group_of_file(g.path), g.group) << g.path;

  const std::string folder = ::testing::TempDir();
  const std::string a = folder + "exporter_site_a.csv";
  const std::string b = folder + "exporter_site_b.csv";
  // The stream is a temporary that ends with the statement, so the file is written and closed
  // before load() opens it.
  std::ofstream(a) << "door-1,tcp:127.0.0.1:4001\ndoor-2,tcp:127.0.0.1:4002,5\n";
  std::ofstream(b) << "door-1,tcp:127.0.0.1:4003\n";
  try {
    // The two door-1 entries have different ports, so it is the name alone that clashes.
    FleetInventory::load({a, b});
    ADD_FAILURE() << "a name in two files was taken";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("\"door-1\" is given in an earlier file"), std::string::npos)
        << error.what();
  }
  const FleetInventory inventory = FleetInventory::load({a});
  EXPECT_EQ(inventory.size(), 2u);
  // A lookup without an address finds the entry although it has address 5, while the lookup with
  // 255 below finds nothing: an address that is given has to match.
  const FleetReader* second = inventory.find(parse_reader_name("tcp:127.0.0.1:4002"), std::nullopt);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->entry.addr, 5);
  EXPECT_EQ(second->group, "exporter_site_a");
  EXPECT_EQ(inventory.find(parse_reader_name("tcp:127.0.0.1:4002"), 255), nullptr);
  std::remove(a.c_str());
  std::remove(b.c_str());
}

}  // namespace
}  // namespace quennet::cli::exporter
