// The commands that the field tool sends over its own serial link as well: firmware version,
// reset, the network settings block and runs of parameter memory. Each runs on any link with
// that link's timing; the exports and the tool's Com_* functions are thin calls of these.
// Pointers are not checked here: the callers check their arguments first.
#pragma once

#include "command.h"

namespace quennet::command {

inline constexpr std::size_t kAddressSize = 4;
inline constexpr std::size_t kValue16Size = 2;
// Address, mask, gateway and a 16-bit value, most significant byte first.
inline constexpr std::size_t kNetworkBlockSize = 3 * kAddressSize + kValue16Size;

int get_version(const Link& link, int reader_addr, std::uint8_t* major, std::uint8_t* minor);
int reset_reader(const Link& link, int reader_addr);

// The block in one frame; `value16` is two bytes, most significant first.
int set_network(const Link& link, int reader_addr, const std::uint8_t* ip, const std::uint8_t* mask,
                const std::uint8_t* gateway, const std::uint8_t* value16);
int get_network(const Link& link, int reader_addr, std::uint8_t* ip, std::uint8_t* mask, std::uint8_t* gateway,
                std::uint8_t* value16);

// `count` bytes of parameter memory from `param_addr` on, one frame a byte; the address is
// one byte wide and wraps from 255 to 0. The first failing frame ends the run with its result;
// bytes already moved stay moved. `count` is at least 1.
int write_parameters(const Link& link, int reader_addr, int param_addr, std::size_t count, const std::uint8_t* data);
int read_parameters(const Link& link, int reader_addr, int param_addr, std::size_t count, std::uint8_t* data);

}  // namespace quennet::command
