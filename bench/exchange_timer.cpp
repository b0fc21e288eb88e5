// quennet_bench_exchange PORT COUNT: what `quennet version` does on the wire, timed inside one
// process: COUNT times connect to 127.0.0.1:PORT, one version read, close (through the C++ face).
// Prints the median seconds of one such round and exits 0, or exits 1 on a failed call.
#include <quennet/reader.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quennet_bench_exchange PORT COUNT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  if (port <= 0 || count <= 0) return 2;
  std::vector<double> seconds;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::error_code result;
    {
      quennet::reader reader(quennet::tcp_link::connect("127.0.0.1", port, result));
      if (!result) reader.version(result);
    }  // closed
    if (result) {
      std::fprintf(stderr, "quennet_bench_exchange: %s\n", result.message().c_str());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + count / 2, seconds.end());
  std::printf("%.6f\n", seconds[static_cast<std::size_t>(count / 2)]);
  return 0;
}
