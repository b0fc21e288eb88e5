// `quennet exporter` on Linux: the options, the inventory, then serving until SIGTERM or SIGINT.
#include "exporter_command.h"

#include "failure/failure_table.h"
#include "input/typed_text.h"
#include "exporter_server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <signal.h>
#include <thread>

namespace quennet::cli::exporter {
namespace {

// Declares the exporter subcommand and runs it: the options are checked, the inventory is loaded,
// the port is bound, and serving blocks until a signal ends it. add_exporter_command hands the
// parser an Options object that run_exporter reads once the command is given. The stop signals are
// blocked before the server is made, so its threads inherit the mask, and StopOnSignal's thread
// then waits for them and stops the server. Failures to bind or serve become exit statuses, while
// bad options throw UsageError.
constexpr const char* kFooter = R"(Endpoints:
  /probe?target=READER[&addr=N]   opens the reader's link, reads its version and settings
                                  (read requests only), closes, and answers quennet_up,
                                  quennet_probe_duration_seconds, quennet_exchange_seconds,
                                  quennet_reader_info, quennet_settings_info,
                                  quennet_settings_findings and quennet_settings_drift
  /targets                        the inventory for Prometheus's http_sd_configs: one target
                                  per reader, labelled with its group (the file's name) and name
  /metrics                        the exporter's own figures

Only the inventory's readers are probed (others: 403, nothing sent), at most one link per
reader at a time (a scrape storm queues), at most --jobs probes at once. A probe ends within
the scrape's time-out (X-Prometheus-Scrape-Timeout-Seconds) with quennet_up 0 when the reader
does not answer in time. Runs until SIGTERM or SIGINT; Linux builds only.

Example:
  quennet exporter --listen 127.0.0.1:9710 --inventory site_a.csv --inventory site_b.csv)";

// The numbers are kept as text, so that run_exporter can check their range with parse_number.
struct Options {
  std::string listen = std::string(kDefaultListenHost) + ":" + std::to_string(kDefaultListenPort);
  std::vector<std::string> inventories;
  bool allow_any_target = false;
  std::string jobs = "16";
  std::string timeout = "10";
};

struct ListenAddress {
  std::string host;
  int port = 0;
};

ListenAddress parse_listen(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || !is_ipv4_text(text.substr(0, colon)))
    throw UsageError("--listen: \"" + text + "\" is not ADDR:PORT with a dotted IPv4 address (127.0.0.1:9710)");
  // Port 0 is allowed and lets the system pick a free port.
  return {text.substr(0, colon), static_cast<int>(parse_number(text.substr(colon + 1), 0, 65535, "--listen's port"))};
}

// SIGTERM and SIGINT end serving. They are blocked in every thread (the server's threads
// inherit the mask of the thread that starts them) and taken by one thread with sigwait, so no
// handler ever runs inside the server; SIGUSR1 is that thread's own wake-up at the end.
sigset_t stop_signals() {
  sigset_t signals{};
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Must be in the same set as the others: sigwait takes just the signals it is given, and an
  // unblocked SIGUSR1 would by default end the process.
  sigaddset(&signals, SIGUSR1);
  return signals;
}

class StopOnSignal {
 public:
  // The thread holds a reference to the server, so this object must be destroyed before it;
  // run_exporter declares it after the server for that.
  explicit StopOnSignal(ExporterServer& server)
      : waiter_([&server] {
          const sigset_t signals = stop_signals();
          int taken = 0;
          sigwait(&signals, &taken);
          server.stop();
        }) {}
  ~StopOnSignal() {
    // Wakes the thread when serving ended without a signal. If it has already finished, its handle
    // is still valid because it is not joined until the next line.
    pthread_kill(waiter_.native_handle(), SIGUSR1);
    waiter_.join();
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  std::thread waiter_;
};

int run_exporter(const Options& options) {
  const ListenAddress listen = parse_listen(options.listen);
  // With neither, any probe would be refused, so the command does not start.
  if (options.inventories.empty() && !options.allow_any_target)
    throw UsageError("exporter: give --inventory FILE (or --allow-any-target to probe any reader named)");
  ExporterSettings settings;
  settings.allow_any_target = options.allow_any_target;
  settings.jobs = static_cast<std::size_t>(parse_number(options.jobs, 1, 1024, "--jobs"));
  // Seconds to milliseconds: "10" gives 10000.
  settings.timeout = std::chrono::milliseconds(parse_number(options.timeout, 1, 3600, "--timeout") * 1000);
  FleetInventory inventory = FleetInventory::load(options.inventories);
  // Taken before the inventory is moved into the server; the start message needs it.
  const std::size_t readers = inventory.size();

  const sigset_t signals = stop_signals();
  // The mask covers this thread and those it starts later, so it must be set before the server and
  // the waiting thread exist.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ExporterServer server(std::move(inventory), settings);
  int port = 0;
  try {
    port = server.bind(listen.host, listen.port);
  } catch (const std::runtime_error& error) {
    std::cerr << "quennet exporter: " << error.what() << '\n';
    return exit_status_of(Failure::OpenFailed);
  }
  // Made after the bind, so a failed bind starts no thread. A stop signal that came earlier is
  // blocked and stays pending until sigwait takes it. The object needs a name: a temporary would
  // be destroyed at once.
  const StopOnSignal stop_on_signal(server);
  // Prints the port that was bound, which matters for port 0. The flush brings the line out before
  // serve() blocks.
  std::cout << "quennet exporter: listening on http://" << listen.host << ":" << port << "/ (" << readers
            << (readers == 1 ? " reader" : " readers") << ")" << std::endl;
  if (!server.serve()) {
    std::cerr << "quennet exporter: serving failed\n";
    return exit_status_of(Failure::Internal);
  }
  return exit_status_of(Failure::None);
}

}  // namespace

ExporterCommand add_exporter_command(CLI::App& parent) {
  // The parser writes into the options after this function has returned; the shared pointer held
  // by the returned function keeps them alive until the command runs.
  auto options = std::make_shared<Options>();
  CLI::App* app = parent.add_subcommand("exporter", "Serve the readers of an inventory to Prometheus (Linux)");
  app->set_help_flag("-h,--help", "Print this help message and exit");
  app->footer(kFooter);
  app->add_option("--listen", options->listen, "the address and port to serve on")
      ->type_name("ADDR:PORT")
      ->capture_default_str();
  app->add_option("--inventory", options->inventories,
                  "CSV file of readers (name,reader[,addr][,settings]); repeatable")
      ->type_name("FILE")
      ->take_all();
  app->add_flag("--allow-any-target", options->allow_any_target,
                "probe any reader a scrape names, not only the inventory's");
  app->add_option("--jobs", options->jobs, "probes at once over all readers, 1..1024")
      ->type_name("N")
      ->capture_default_str();
  app->add_option("--timeout", options->timeout,
                  "seconds a probe may take at most, and without a scrape time-out header, 1..3600")
      ->type_name("S")
      ->capture_default_str();
  return {app, [options] { return run_exporter(*options); }};
}

}  // namespace quennet::cli::exporter
