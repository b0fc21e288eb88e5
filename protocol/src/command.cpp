#include "command.h"

#include "tcp_link.h"

namespace quennet::command {

int transact(const Link& link, int reader_addr, std::uint8_t code, std::span<const std::uint8_t> data,
             Reply& reply) {
  if (link.kind == frame::Link::None) return QUENNET_ERR_LINK_CHOICE;

  std::array<std::uint8_t, frame::kMaxFrameSize> buffer;
  const std::span<std::uint8_t> command_frame =
      std::span(buffer).first(frame::compose(buffer, low_byte(reader_addr), code, data));
  const int result = link.kind == frame::Link::Serial
                         ? serial::exchange(link.handle, command_frame, reply.bytes, *link.serial_timing)
                         : tcp::exchange(link.handle, command_frame, reply.bytes);
  if (result != QUENNET_OK) return result;
  return frame::validate_reply(reply.bytes);
}

}  // namespace quennet::command
