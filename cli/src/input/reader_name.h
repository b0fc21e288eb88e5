// How a reader is named everywhere on the command line and in inventories:
//   tcp:IP[:PORT]        an IPv4 address as dotted decimal text (never a name), port 100
//                        unless given (1..65535)
//   serial:PORT[@BAUD]   COMn or a device path, 115200 Bd unless given
#pragma once

#include <string>
#include <string_view>

namespace quennet::cli {

inline constexpr int kDefaultTcpPort = 100;
inline constexpr int kDefaultBaud = 115200;
inline constexpr int kDefaultReaderAddr = 255;

struct ReaderName {
  enum class Kind { Tcp, Serial };
  Kind kind = Kind::Tcp;
  std::string ip;      // Tcp
  int port = kDefaultTcpPort;
  std::string device;  // Serial: as given, resolved by the library
  int baud = kDefaultBaud;

  // The full form, defaults spelt out: "tcp:127.0.0.1:100", "serial:COM3@115200".
  std::string text() const;
};

// Throws UsageError naming what is wrong with `text`.
ReaderName parse_reader_name(std::string_view text);

}  // namespace quennet::cli
