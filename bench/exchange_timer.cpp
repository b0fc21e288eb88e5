// quennet_bench_exchange PORT COUNT: what `quennet version` does on the wire, timed inside one
// process: COUNT times connect to 127.0.0.1:PORT, one Config_GetLocatorVersion, close.
// Prints the median seconds of one such round and exits 0, or exits 1 on a failed call.
#include <quennet/quennet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    QuennetHandle sock = 0;
    int result = Socket_ConnectSocket(&sock, "127.0.0.1", port);
    unsigned char major = 0;
    unsigned char minor = 0;
    if (result == QUENNET_OK) result = Config_GetLocatorVersion(0, sock, &major, &minor, 255);
    if (sock != 0) Socket_CloseSocket(sock);
    if (result != QUENNET_OK) {
      std::fprintf(stderr, "quennet_bench_exchange: %s\n", Quennet_ResultText(result));
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + count / 2, seconds.end());
  std::printf("%.6f\n", seconds[static_cast<std::size_t>(count / 2)]);
  return 0;
}
