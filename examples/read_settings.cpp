// read_settings.cpp - the C example's program in C++: the reader's firmware version and
// network settings, with the socket held by an object that closes it on every way out.
//
//   find_package(quennet 1 REQUIRED)
//   target_link_libraries(read_settings_cpp PRIVATE quennet::quennet)
#include <quennet/quennet.h>

#include <array>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kAnyReader = 255;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void check(const char* step, int rc) {
  if (rc != QUENNET_OK)
    throw Failure(std::string(step) + ": " + Quennet_ResultText(rc) + " (" + std::to_string(rc) + ")");
}

class Connection {
 public:
  Connection(const std::string& ip, int port) {
    const int rc = Socket_ConnectSocket(&sock_, ip.c_str(), port);
    if (rc != QUENNET_OK) {
      close();  // the socket exists from the first step on, also when connecting failed
      check("connect", rc);
    }
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  QuennetHandle sock() const { return sock_; }

 private:
  void close() {
    if (sock_ != 0) Socket_CloseSocket(sock_);
    sock_ = 0;
  }
  QuennetHandle sock_ = 0;
};

std::string address(const unsigned char* bytes) {
  return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
         std::to_string(bytes[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " IP PORT\n";
    return 2;
  }
  std::cout << "quennet " << QUENNET_VERSION_MAJOR << '.' << QUENNET_VERSION_MINOR << '.' << QUENNET_VERSION_PATCH
            << '\n';
  try {
    Connection reader(argv[1], std::stoi(argv[2]));

    unsigned char major = 0, minor = 0;
    check("version", Config_GetLocatorVersion(0, reader.sock(), &major, &minor, kAnyReader));
    std::cout << "firmware    V" << int{major} << '.' << int{minor} << '\n';

    std::array<unsigned char, QUENNET_PARAM_MAC_SIZE> mac{};
    check("MAC", Parameter_GetReader(0, reader.sock(), QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), kAnyReader));
    std::cout << "mac         " << std::hex << std::uppercase << std::setfill('0');
    for (unsigned char byte : mac) std::cout << std::setw(2) << int{byte};
    std::cout << std::dec << '\n';

    std::array<unsigned char, 4> ip{}, mask{}, gateway{};
    std::array<unsigned char, 2> value16{};
    check("network", Config_GetIntrnetAccess(0, reader.sock(), ip.data(), mask.data(), gateway.data(),
                                             value16.data(), kAnyReader));
    std::cout << "ip          " << address(ip.data()) << "\nmask        " << address(mask.data())
              << "\ngateway     " << address(gateway.data()) << "\nvalue16     " << value16[0] * 256 + value16[1]
              << '\n';

    // 4 address bytes, then the port, low byte first.
    std::array<unsigned char, QUENNET_PARAM_DESTINATION_SIZE> destination{};
    check("destination",
          Parameter_GetReader(0, reader.sock(), QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                              destination.data(), kAnyReader));
    std::cout << "destination " << address(destination.data()) << "\ndest-port   "
              << destination[4] + 256 * destination[5] << '\n';
  } catch (const Failure& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
  }
  return 0;
}
