/*
 * Connects, then asks for the version and the MAC in that order, recording each failure in the
 * returned Probe.
 */
#include "probe.h"

#include <quennet/reader.hpp>

#include <system_error>

namespace quennet::cli::discover {

Probe probe_address(const std::string& ip, int port, int addr) {
  Probe probe;
  std::error_code failed;
  quennet::tcp_link link = quennet::tcp_link::connect(ip, port, failed);
  // A new Probe already says Unreachable.
  if (failed) return probe;
  quennet::reader reader(std::move(link), addr);
  const quennet::firmware_version version = reader.version(failed);
  if (failed) {
    // Only a receive error counts as silence; other failures keep their message.
    probe.answer = failed.value() == QUENNET_ERR_RECEIVE ? Answer::Silent : Answer::NotReader;
    if (probe.answer == Answer::NotReader) probe.failure = failed.message();
    return probe;
  }
  probe.answer = Answer::Reader;
  probe.firmware_major = version.major;
  probe.firmware_minor = version.minor;
  const quennet::mac_address mac = reader.mac(failed);
  // The answer stays Reader, so a failed MAC read does not drop it.
  if (failed) {
    probe.failure = failed.message();
  } else {
    probe.mac = mac;
  }
  return probe;
}

}  // namespace quennet::cli::discover
