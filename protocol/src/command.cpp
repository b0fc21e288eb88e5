// Compose, exchange, validate: the steps every command shares.
#include "command.h"

#include "recovery.h"
#include "tcp_link.h"

namespace quennet::command {
namespace {

// A reply that passed the exchange but is not this command's (a wrong checksum, too short for
// it) may be a straggler of an earlier command, with this one's own reply still on its way:
// the next exchange on the link waits for the line to be quiet.
int refuse(const Link& link, int result) {
  if (link.kind == frame::Link::Serial) serial::suspect(link.handle, recovery::kQuietWindow);
  else tcp::suspect(link.handle, recovery::kQuietWindow);
  return result;
}

}  // namespace

int transact(const Link& link, int reader_addr, std::uint8_t code, std::span<const std::uint8_t> data,
             Reply& reply, std::size_t decoded) {
  if (link.kind == frame::Link::None) return QUENNET_ERR_LINK_CHOICE;

  std::array<std::uint8_t, frame::kMaxFrameSize> buffer;
  const std::span<std::uint8_t> command_frame =
      std::span(buffer).first(frame::compose(buffer, low_byte(reader_addr), code, data));
  const int result = link.kind == frame::Link::Serial
                         ? serial::exchange(link.handle, command_frame, reply.bytes, *link.serial_timing)
                         : tcp::exchange(link.handle, command_frame, reply.bytes);
  if (result != QUENNET_OK) return result;
  if (frame::validate_reply(reply.bytes) != QUENNET_OK) return refuse(link, QUENNET_ERR_CHECKSUM);
  if (reply.data_size() < decoded) return refuse(link, QUENNET_ERR_REPLY);
  return QUENNET_OK;
}

}  // namespace quennet::command
