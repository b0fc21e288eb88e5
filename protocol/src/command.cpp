#include "command.h"

#include "serial_link.h"
#include "tcp_link.h"

namespace quennet::command {

int transact(QuennetHandle hCom, QuennetHandle sock, int reader_addr, std::uint8_t code,
             std::span<const std::uint8_t> data, Reply& reply) {
  const frame::Link link = frame::choose_link(hCom, sock);
  if (link == frame::Link::None) return QUENNET_ERR_LINK_CHOICE;

  std::array<std::uint8_t, frame::kMaxFrameSize> buffer;
  const std::span<std::uint8_t> command_frame =
      std::span(buffer).first(frame::compose(buffer, low_byte(reader_addr), code, data));
  const int result = link == frame::Link::Serial ? serial::exchange(hCom, command_frame, reply.bytes)
                                                 : tcp::exchange(sock, command_frame, reply.bytes);
  if (result != QUENNET_OK) return result;
  return frame::validate_reply(reply.bytes);
}

}  // namespace quennet::command
