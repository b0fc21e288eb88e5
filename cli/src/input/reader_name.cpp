// Reader names; see reader_name.h.
#include "input/reader_name.h"

#include "input/typed_text.h"

#include <climits>

namespace quennet::cli {
namespace {

// Splits a reader name at its first colon into a kind and the rest, then checks the rest by the
// rules of that kind. Parts left out keep the defaults a ReaderName starts with. A problem ends in
// refuse, whose UsageError quotes the whole name, so a caller gets a complete ReaderName or an
// exception.
constexpr std::string_view kForms = "(use tcp:IP[:PORT] or serial:PORT[@BAUD])";

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
  throw UsageError("reader \"" + std::string(text) + "\": " + why);
}

// A number 1..max within the name, refused with the whole name in the message.
int number_in(std::string_view text, std::string_view number, long max, std::string_view what) {
  try {
    // The cast loses nothing: the callers pass a max of 65535 or INT_MAX.
    return static_cast<int>(parse_number(number, 1, max, what));
  } catch (const UsageError& error) {
    refuse(text, error.what());
  }
}

}  // namespace

std::string ReaderName::text() const {
  if (kind == Kind::Tcp) return "tcp:" + ip + ":" + std::to_string(port);
  return "serial:" + device + "@" + std::to_string(baud);
}

ReaderName parse_reader_name(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) refuse(text, "no reader kind " + std::string(kForms));
  const std::string_view kind = text.substr(0, colon);
  const std::string_view rest = text.substr(colon + 1);
  ReaderName name;
  if (kind == "tcp") {
    name.kind = ReaderName::Kind::Tcp;
    // Without a second colon port_at is npos and substr takes all of rest as the address. A colon
    // with nothing after it is refused, since empty text is not a number.
    const std::size_t port_at = rest.find(':');
    const std::string_view ip = rest.substr(0, port_at);
    if (!is_ipv4_text(ip))
      refuse(text, "\"" + std::string(ip) + "\" is not an IPv4 address (four numbers 0..255; names are not resolved)");
    name.ip = std::string(ip);
    if (port_at != std::string_view::npos) name.port = number_in(text, rest.substr(port_at + 1), 65535, "TCP port");
  } else if (kind == "serial") {
    name.kind = ReaderName::Kind::Serial;
    // The last '@' starts the baud rate, so a device path may hold one if a rate follows:
    // "serial:/dev/a@b@9600" gives "/dev/a@b" at 9600.
    const std::size_t baud_at = rest.rfind('@');
    name.device = std::string(rest.substr(0, baud_at));
    if (name.device.empty()) refuse(text, "no serial port (COMn or a device path)");
    if (name.device.find('\0') != std::string::npos) refuse(text, "the serial port name holds a NUL character");
    if (baud_at != std::string_view::npos) name.baud = number_in(text, rest.substr(baud_at + 1), INT_MAX, "baud rate");
  } else {
    refuse(text, "unknown reader kind \"" + std::string(kind) + "\" " + std::string(kForms));
  }
  return name;
}

}  // namespace quennet::cli
