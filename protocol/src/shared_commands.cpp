/*
 * Turns typed arguments into request data, runs the exchange on the given link and unpacks the
 * reply into the caller's buffers. Single-frame commands go through send when only the result
 * matters and through transact when data comes back, with the data size they need as the last
 * argument. Parameter runs loop over transact, one complete exchange per byte. No state is kept
 * between calls, and outputs are written only after the exchange that supplies them has succeeded.
 */
#include "shared_commands.h"

#include <algorithm>

namespace quennet::command {

int get_version(const Link& link, int reader_addr, std::uint8_t* major, std::uint8_t* minor) {
  Reply reply;
  // Requires both version bytes, so major and minor are set together or not at all.
  const int result = transact(link, reader_addr, code::kGetVersion, {}, reply, 2);
  if (result != QUENNET_OK) return result;
  *major = reply[frame::kDataAt];
  *minor = reply[frame::kDataAt + 1];
  return QUENNET_OK;
}

int reset_reader(const Link& link, int reader_addr) { return send(link, reader_addr, code::kResetReader); }

int set_network(const Link& link, int reader_addr, const std::uint8_t* ip, const std::uint8_t* mask,
                const std::uint8_t* gateway, const std::uint8_t* value16) {
  // Filled front to back, each copy returning where the next begins: ip at 0, mask at 4, gateway
  // at 8, value16 at 12, 14 bytes in all. get_network reads the same offsets.
  std::uint8_t block[kNetworkBlockSize];
  std::uint8_t* at = block;
  at = std::copy_n(ip, kAddressSize, at);
  at = std::copy_n(mask, kAddressSize, at);
  at = std::copy_n(gateway, kAddressSize, at);
  std::copy_n(value16, kValue16Size, at);
  return send(link, reader_addr, code::kSetNetwork, block);
}

int get_network(const Link& link, int reader_addr, std::uint8_t* ip, std::uint8_t* mask, std::uint8_t* gateway,
                std::uint8_t* value16) {
  Reply reply;
  // The whole block is required, so the fixed offsets below stay within the received data.
  const int result = transact(link, reader_addr, code::kGetNetwork, {}, reply, kNetworkBlockSize);
  if (result != QUENNET_OK) return result;
  const std::uint8_t* at = &reply.bytes[frame::kDataAt];
  std::copy_n(at, kAddressSize, ip);
  std::copy_n(at + kAddressSize, kAddressSize, mask);
  std::copy_n(at + 2 * kAddressSize, kAddressSize, gateway);
  std::copy_n(at + 3 * kAddressSize, kValue16Size, value16);
  return QUENNET_OK;
}

int write_parameters(const Link& link, int reader_addr, int param_addr, std::size_t count, const std::uint8_t* data) {
  Reply reply;
  std::uint8_t address = low_byte(param_addr);
  // The index and the address advance together, but only the address wraps: param_addr 254 with
  // count 3 writes data[0] to 254, data[1] to 255 and data[2] to 0.
  for (std::size_t i = 0; i < count; ++i, ++address) {
    const std::uint8_t request[] = {address, data[i]};
    const int result = transact(link, reader_addr, code::kWriteParameter, request, reply);
    if (result != QUENNET_OK) return result;
  }
  return QUENNET_OK;
}

int read_parameters(const Link& link, int reader_addr, int param_addr, std::size_t count, std::uint8_t* data) {
  Reply reply;
  std::uint8_t address = low_byte(param_addr);
  for (std::size_t i = 0; i < count; ++i, ++address) {
    const std::uint8_t request[] = {address};
    // The same Reply is reused for each byte, so its data byte has to be copied out before the
    // next round. When byte i fails, data[0] to data[i - 1] are already filled and the rest is
    // untouched.
    const int result = transact(link, reader_addr, code::kReadParameter, request, reply, 1);
    if (result != QUENNET_OK) return result;
    data[i] = reply[frame::kDataAt];
  }
  return QUENNET_OK;
}

}  // namespace quennet::command
