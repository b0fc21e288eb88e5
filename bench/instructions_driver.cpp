// quennet_bench_instructions: a fixed number of library calls against a simulated reader, for
// counting the library's own instructions under callgrind (bench/instructions.sh) and its
// system calls under strace (bench/syscalls.sh).
//
//   quennet_bench_instructions tcp|pty|settings|bare|library-on-bare COUNT
//
// tcp and pty make COUNT version reads over that link; settings makes COUNT settings reads over
// TCP, both through the C++ face. bare makes COUNT bare exchanges (a 5 ms sleep and a loopback round
// trip, no library) against a bare peer, library-on-bare COUNT Config_GetLocatorVersion calls
// against the same peer. Prints "exchanges N" (N: exchanges made) and exits 0, or exits 1 on
// the first failed call.
#include "bare_peers.h"
#include "simulated_link.h"

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

using namespace quennet::bench;

int usage() {
  std::fprintf(stderr, "usage: quennet_bench_instructions tcp|pty|settings|bare|library-on-bare COUNT\n");
  return 2;
}

int failed(const char* what, int result) {
  std::fprintf(stderr, "quennet_bench_instructions: %s: %s\n", what, Quennet_ResultText(result));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  if (count <= 0) return usage();

  long exchanges = 0;
  if (mode == "tcp" || mode == "settings") {
    TcpReader reader;
    if (reader.open_result() != QUENNET_OK) return failed("connecting", reader.open_result());
    for (long i = 0; i < count; ++i) {
      std::error_code version;
      const int result =
          mode == "tcp" ? (reader.commands().version(version), version.value()) : read_settings(reader.commands());
      if (result != QUENNET_OK) return failed(mode == "tcp" ? "Config_GetLocatorVersion" : "settings read", result);
      exchanges += mode == "tcp" ? 1 : kSettingsReadExchanges;
    }
  } else if (mode == "pty") {
    PtyReader reader;
    if (reader.open_result() != QUENNET_OK) return failed("opening the pty", reader.open_result());
    for (long i = 0; i < count; ++i) {
      std::error_code result;
      reader.commands().version(result);
      if (result) return failed("Config_GetLocatorVersion", result.value());
      ++exchanges;
    }
  } else if (mode == "bare" || mode == "library-on-bare") {
    BarePeer peer(BarePeer::Kind::Tcp);
    for (long i = 0; i < count; ++i) {
      if (mode == "bare") {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!peer.round_trip()) return failed("bare round trip", QUENNET_ERR_RECEIVE);
      } else {
        unsigned char major = 0;
        unsigned char minor = 0;
        const int result = Config_GetLocatorVersion(0, peer.client(), &major, &minor, 255);
        if (result != QUENNET_OK) return failed("Config_GetLocatorVersion", result);
      }
      ++exchanges;
    }
  } else {
    return usage();
  }
  std::printf("exchanges %ld\n", exchanges);
  return 0;
}
