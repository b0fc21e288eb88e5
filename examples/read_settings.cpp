// read_settings.cpp - the C example's program in C++ on quennet/reader.hpp: the reader's
// firmware version and network settings. The link closes itself on every way out, and a failure
// names the step that failed.
//
//   find_package(quennet 1 REQUIRED)
//   target_link_libraries(read_settings_cpp PRIVATE quennet::quennet)
#include <quennet/reader.hpp>

#include <iomanip>
#include <iostream>
#include <string>

namespace {

std::string address(const quennet::ipv4_address& bytes) {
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
    quennet::reader reader(quennet::tcp_link::connect(argv[1], std::stoi(argv[2])));

    const quennet::firmware_version version = reader.version();
    std::cout << "firmware    V" << int{version.major} << '.' << int{version.minor} << '\n';

    std::cout << "mac         " << std::hex << std::uppercase << std::setfill('0');
    for (unsigned char byte : reader.mac()) std::cout << std::setw(2) << int{byte};
    std::cout << std::dec << '\n';

    const quennet::network_block network = reader.network();
    std::cout << "ip          " << address(network.ip) << "\nmask        " << address(network.mask)
              << "\ngateway     " << address(network.gateway)
              << "\nvalue16     " << network.value16[0] * 256 + network.value16[1] << '\n';

    const quennet::destination destination = reader.destination_address();
    std::cout << "destination " << address(destination.ip) << "\ndest-port   " << destination.port << '\n';
  } catch (const quennet::error& failure) {
    // "MAC read failed (Parameter_GetReader): no reply from the reader"
    std::cerr << failure.what() << '\n';
    return 1;
  }
  return 0;
}
