// quennet-sim: the simulated reader as a program, for demos and for trying a host by hand.
#include <quennet/sim/reader_fleet.h>
#include <quennet/sim/simulator.h>

#include "options.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using quennet::sim::program::Options;

// A front end that could not start, worded as "WHERE: reason" ("127.0.0.1:4001: address
// already in use").
class StartFailure : public std::runtime_error {
 public:
  StartFailure(const std::string& where, const std::system_error& error)
      : std::runtime_error(where + ": " + lowercase_first(error.code().message())) {}

 private:
  static std::string lowercase_first(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  }
};

std::string tcp_address(std::uint16_t port) {
  return port == 0 ? "127.0.0.1" : "127.0.0.1:" + std::to_string(port);
}

std::string host_text(std::uint32_t host) {
  return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
         std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

template <typename Reader>
void set_up(Reader& model, const Options& options) {
  model.set_version(options.version);
  if (options.empty_field) model.clear_tags();
}

void serve_one(const Options& options, sigset_t& signals) {
  quennet::sim::Simulator simulator;
  set_up(simulator.model(), options);
  simulator.set_trace(options.trace);
  simulator.set_address(options.address);
  simulator.set_idle_close(options.idle_close);
  simulator.set_line_speed(options.baud);
  for (const auto& rule : options.faults) simulator.set_fault(rule);
  // Every front end starts before anything is printed: a caller reading the lines never sees
  // one for a program that then fails.
  std::string lines;
  if (options.tcp) {
    try {
      lines += "tcp 127.0.0.1:" + std::to_string(simulator.start_tcp(options.tcp_port)) + '\n';
    } catch (const std::system_error& error) {
      throw StartFailure(tcp_address(options.tcp_port), error);
    }
  }
  if (options.pty) {
    try {
      lines += "pty " + simulator.start_pty(options.pty_link) + '\n';
    } catch (const std::system_error& error) {
      const bool link_failed = !options.pty_link.empty() && !std::string_view(error.what()).starts_with("openpty");
      throw StartFailure(link_failed ? options.pty_link : "pseudo-terminal", error);
    }
  }
  std::cout << lines << std::flush;
  int received = 0;
  sigwait(&signals, &received);
  simulator.stop();
}

void serve_fleet(const Options& options, sigset_t& signals) {
  quennet::sim::ReaderFleet fleet(options.readers);
  fleet.set_idle_close(options.idle_close);
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    set_up(fleet.model(i), options);
    fleet.set_address(i, options.address);
    if (i % options.fault_every != 0) continue;
    for (const auto& rule : options.faults) fleet.set_fault(i, rule.command, rule.fault);
  }
  if (options.trace) {
    fleet.set_trace_sink([](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
  }
  if (options.first_host) {
    // Readers on a LAN: MACs that differ, each ending in its address.
    for (std::size_t i = 0; i < fleet.size(); ++i) {
      const std::uint32_t host = *options.first_host + static_cast<std::uint32_t>(i);
      for (std::uint8_t at = 0; at < 3; ++at)
        fleet.model(i).set_parameter(static_cast<std::uint8_t>(quennet::sim::parameter::kMac + 3 + at),
                                     static_cast<std::uint8_t>(host >> (16 - 8 * at)));
    }
  }
  std::uint16_t first = 0;
  try {
    first = options.first_host ? fleet.start_on_hosts(*options.first_host, options.tcp_port)
                               : fleet.start(options.tcp_port);
  } catch (const std::system_error& error) {
    // The fleet names the port that failed in front of the reason.
    std::string where = error.what();
    const std::string reason = ": " + error.code().message();
    if (where.ends_with(reason)) where.resize(where.size() - reason.size());
    throw StartFailure(where, error);
  }
  std::string lines;
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    lines += options.first_host ? "tcp " + host_text(*options.first_host + static_cast<std::uint32_t>(i)) + ":" +
                                      std::to_string(first) + '\n'
                                : "tcp 127.0.0.1:" + std::to_string(first + i) + '\n';
  }
  std::cout << lines << std::flush;
  int received = 0;
  sigwait(&signals, &received);
  fleet.stop();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = quennet::sim::program::parse(argc, argv);

  // Blocked before any thread starts, so every thread inherits the mask and sigwait() below
  // is the only place the signals land.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    if (options.readers > 0) {
      serve_fleet(options, signals);
    } else {
      serve_one(options, signals);
    }
  } catch (const std::exception& error) {
    // Also when no front end could start: nothing has gone to standard output.
    std::cerr << "quennet-sim: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
