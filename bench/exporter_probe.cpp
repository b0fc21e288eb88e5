// quennet_bench_exporter_probe [ROUNDS]: what one probe of the exporter costs beside one settings
// read, against one simulated reader on 127.0.0.1 (in-process). Per round, in turn:
//   settings read   connect, the MAC address, the network block and the destination, close
//                   (what `quennet settings get` does on the wire: 13 exchanges)
//   probe           the exporter's probe as its worker runs it: the same plus the version
//                   request, the settings check and the drift comparison
//   probe via HTTP  GET /probe from an exporter serving on loopback, the page parsed by nothing
// Prints the median of each (ROUNDS, 400 unless given) and the probe's ratio to the settings
// read, whose target is at most 1.10. Exits 1 when a read fails, never for a missed target.
#include "exporter_server.h"
#include "fleet_inventory.h"
#include "probe.h"

#include <quennet/reader.hpp>
#include <quennet/sim/simulator.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using quennet::cli::exporter::Clock;

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double timed(const std::function<bool()>& run) {
  const Clock::time_point start = Clock::now();
  if (!run()) {
    std::fprintf(stderr, "quennet_bench_exporter_probe: a read failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quennet::cli;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  if (rounds <= 0) return 2;
  quennet::sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
  const ReaderName reader = parse_reader_name(name);

  exporter::FleetReader entry;
  entry.entry.name = "bench";
  entry.entry.reader = reader;
  exporter::ExporterServer server(exporter::FleetInventory({entry}), {});
  const int http_port = server.bind("127.0.0.1", 0);
  std::thread serving([&] { server.serve(); });
  httplib::Client client("127.0.0.1", http_port);
  const std::string path = "/probe?target=" + httplib::detail::encode_query_param(name);

  const auto settings_read = [&] {
    std::error_code ec;
    quennet::reader device(quennet::tcp_link::connect("127.0.0.1", port, ec));
    if (ec) return false;
    device.mac(ec);
    if (!ec) device.network(ec);
    if (!ec) device.destination_address(ec);
    return !ec;
  };
  const auto probe = [&] {
    return exporter::probe_reader(reader, 255, {}, Clock::now() + std::chrono::seconds(10)).up;
  };
  const auto probe_via_http = [&] {
    const httplib::Result answer = client.Get(path.c_str());
    return answer && answer->status == 200 && answer->body.find("\nquennet_up 1\n") != std::string::npos;
  };

  std::vector<double> reads, probes, pages;
  for (int warm = 0; warm < 20; ++warm) timed(settings_read), timed(probe), timed(probe_via_http);
  for (int round = 0; round < rounds; ++round) {
    reads.push_back(timed(settings_read));
    probes.push_back(timed(probe));
    pages.push_back(timed(probe_via_http));
  }
  server.stop();
  serving.join();

  const double read = median(reads), one = median(probes), page = median(pages);
  std::printf("settings read    %8.1f us\n", read * 1e6);
  std::printf("probe            %8.1f us   ratio %.3f (target <= 1.10)\n", one * 1e6, one / read);
  std::printf("probe via HTTP   %8.1f us   ratio %.3f\n", page * 1e6, page / read);
  return 0;
}
