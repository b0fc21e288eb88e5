// The exporter's HTTP side; see exporter_server.h.
#include "exporter_server.h"

#include "input/typed_text.h"
#include "metrics_text.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <variant>

namespace quennet::cli::exporter {
namespace {

// Answers Prometheus over HTTP: a probe request is checked against the inventory, given a deadline
// and run through a queue of workers, and its result is returned as metrics text. target_of and
// probe_budget decide whether and how long to probe, and a refusal from either takes the same way
// out. The handler threads share the inventory, the settings, the queue and the statistics. bind
// must come before serve, which blocks until another thread calls stop.
constexpr const char* kScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// Handler threads wait for probes, so there are more of them than probe workers: /metrics,
// /targets and refusals are answered while every worker talks to a reader.
constexpr std::size_t kSpareHandlers = 8;

constexpr const char* kIndexPage =
    "quennet exporter: RFID tag readers for Prometheus\n\n"
    "  /probe?target=READER[&addr=N]   one reader's state (READER: tcp:IP[:PORT] or serial:PORT[@BAUD])\n"
    "  /targets                        the inventory, for Prometheus's http_sd_configs\n"
    "  /metrics                        the exporter's own figures\n";

struct Refusal {
  int status;
  std::string text;
};

// The reader and address a probe request names, and its inventory cells.
struct ProbeTarget {
  ReaderName reader;
  int addr = kDefaultReaderAddr;
  // Filled from the inventory; a reader that is not listed keeps the default, without cells.
  SettingsChange cells;
};

std::variant<ProbeTarget, Refusal> target_of(const httplib::Request& request, const FleetInventory& inventory,
                                             bool allow_any) {
  // Refuses a missing target as well as a repeated one.
  if (request.get_param_value_count("target") != 1)
    return Refusal{400, "give one target: /probe?target=tcp:IP[:PORT] or serial:PORT[@BAUD]"};
  ProbeTarget target;
  // Stays empty when the request names no address, so the inventory search can tell that from a
  // request for the default address.
  std::optional<int> addr;
  try {
    target.reader = parse_reader_name(request.get_param_value("target"));
    if (request.has_param("addr")) {
      if (request.get_param_value_count("addr") != 1) return Refusal{400, "addr: give it once"};
      addr = static_cast<int>(parse_number(request.get_param_value("addr"), 0, 255, "addr"));
    }
  } catch (const UsageError& error) {
    return Refusal{400, error.what()};
  }
  // For a listed reader the address and settings come from its inventory entry, even when the
  // request gave no address.
  if (const FleetReader* known = inventory.find(target.reader, addr)) {
    target.addr = known->entry.addr;
    target.cells = known->entry.settings;
    return target;
  }
  if (!allow_any)
    return Refusal{403, target.reader.text() + (addr ? " at address " + std::to_string(*addr) : std::string()) +
                            " is not in the exporter's inventory; nothing was sent (--allow-any-target lifts this)"};
  // Reached just with --allow-any-target, for a reader that is not in the inventory.
  target.addr = addr.value_or(kDefaultReaderAddr);
  return target;
}

void refuse(httplib::Response& response, const Refusal& refusal) {
  response.status = refusal.status;
  response.set_content(refusal.text + "\n", kTextType);
}

}  // namespace

std::chrono::milliseconds probe_budget(const std::string& header, std::chrono::milliseconds timeout) {
  // Without the header there is no scrape to finish in time, so the full time-out applies, with no
  // margin taken off.
  if (header.empty()) return timeout;
  char* end = nullptr;
  const double seconds = std::strtod(header.c_str(), &end);
  // Refuses text without a number, text after the number ("5s"), zero, negatives, and the "inf"
  // and "nan" that strtod accepts.
  if (end == header.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
    throw UsageError(std::string(kScrapeTimeoutHeader) + ": \"" + header + "\" is no positive number of seconds");
  // Time left for the answer to get back: a quarter of the scrape's time-out, at most half a
  // second. A header of 1 leaves 750 ms and one of 10 leaves 9500 ms.
  const double margin = std::min(seconds / 4, 0.5);
  // The time-out caps the budget: a header of 30 with a time-out of 10 s gives 10000 ms. Capping
  // before the conversion below also keeps a huge header value from overflowing it.
  const double budget_ms = std::min((seconds - margin) * 1000.0, static_cast<double>(timeout.count()));
  return std::chrono::milliseconds(static_cast<long long>(budget_ms));
}

ExporterServer::ExporterServer(FleetInventory inventory, ExporterSettings settings)
    : inventory_(std::move(inventory)),
      settings_(settings),
      queue_(std::make_unique<ProbeQueue>(std::max<std::size_t>(settings.jobs, 1))),
      http_(std::make_unique<httplib::Server>()) {
  // 16 jobs give 24 handler threads. 0 jobs is raised to 1 here as for the queue, so the spare
  // handlers stay on top of the workers.
  const std::size_t handlers = std::max<std::size_t>(settings.jobs, 1) + kSpareHandlers;
  // httplib takes ownership of the pool this returns.
  http_->new_task_queue = [handlers] { return new httplib::ThreadPool(handlers); };
  // One request a connection: an idle kept-alive connection would hold a handler thread.
  http_->set_keep_alive_max_count(1);
  // 65536 bytes at most; the routes are all GET and read no body.
  http_->set_payload_max_length(1 << 16);
  install_routes();
}

ExporterServer::~ExporterServer() {
  // May be the second call, after the signal's thread has already stopped the server, so stop must
  // allow being repeated.
  stop();
  // The workers end their probes before the server goes.
  queue_.reset();
}

int ExporterServer::bind(const std::string& host, int port) {
  // For port 0 the chosen port is returned; a given port comes back as itself, since bind_to_port
  // just says whether it worked. -1 stands for failure.
  const int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0)
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                             " (the address is taken, or not this machine's)");
  return bound;
}

bool ExporterServer::serve() { return http_->listen_after_bind(); }

void ExporterServer::stop() {
  // Probes waiting for their answer end first, so the server's threads are free to end.
  queue_->stop();
  http_->stop();
}

void ExporterServer::install_routes() {
  http_->Get("/",
             [](const httplib::Request&, httplib::Response& response) { response.set_content(kIndexPage, kTextType); });

  http_->Get("/targets", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(json_text(inventory_.targets_json()) + "\n", "application/json");
  });

  http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(stats_.text(queue_->running(), queue_->waiting(), inventory_.size()),
                         std::string(kMetricsContentType));
  });

  http_->Get("/probe", [this](const httplib::Request& request, httplib::Response& response) {
    // Taken before the request is read, so the checks and the wait in the queue count against the
    // budget.
    const Clock::time_point start = Clock::now();
    auto chosen = target_of(request, inventory_, settings_.allow_any_target);
    std::chrono::milliseconds budget{};
    // The header is read once the target is accepted. A bad header replaces the target with a
    // refusal, so both kinds are counted and answered in one place below.
    if (std::holds_alternative<ProbeTarget>(chosen)) {
      try {
        budget = probe_budget(request.get_header_value(kScrapeTimeoutHeader), settings_.timeout);
      } catch (const UsageError& error) {
        chosen = Refusal{400, error.what()};
      }
    }
    if (const auto* refusal = std::get_if<Refusal>(&chosen)) {
      stats_.refused();
      refuse(response, *refusal);
      return;
    }
    const ProbeTarget target = std::get<ProbeTarget>(std::move(chosen));
    const Clock::time_point deadline = start + budget;
    // The queue's key is the reader without its address, so requests for two addresses of one
    // reader share it. The work captures copies because it may still be running after this handler
    // has given up at the deadline.
    std::optional<ProbeResult> result = queue_->run(target.reader.text(), deadline, [target, deadline] {
      return probe_reader(target.reader, target.addr, target.cells, deadline);
    });
    // No result means that the deadline passed or the exporter is stopping. The scrape still gets
    // metrics text, not an HTTP error, with the reason in it.
    if (!result) {
      // Counted from the start of the request, so time spent in the queue is included.
      const double waited = std::chrono::duration<double>(Clock::now() - start).count();
      result =
          timed_out_probe(waited, queue_->stopped() ? std::string("the exporter is stopping")
                                                    : "the scrape time-out passed (a budget of " +
                                                          sample_value(static_cast<double>(budget.count()) / 1000) +
                                                          " s) before the probe ended");
    }
    // Timed-out probes are counted here too; refusals were counted above.
    stats_.probed(result->up, result->duration_seconds);
    response.set_content(probe_text(*result), std::string(kMetricsContentType));
  });

  http_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // httplib calls this for refusals as well, and their text must stay; just an empty body, as
    // for an unknown page, gets this one.
    if (response.body.empty())
      response.set_content("quennet exporter: no such page or method (HTTP status " + std::to_string(response.status) +
                               "); GET / lists the pages\n",
                           kTextType);
  });
}

}  // namespace quennet::cli::exporter
