// The simulated reader's state and the table of commands it answers.
//
// Adding a command is one row in the table in reader_model.cpp plus one handler. A handler gets
// the command's data (already checked against the row's size range) and returns the reply's
// status and data, or nothing when the host expects no reply.
//
// Power-on state: version 1.2, baud code 0 (none set yet), the network block below, and a
// parameter memory of zeroes except the sensitivity, a locally administered MAC and a
// destination address and port (values in reader_model.cpp).
//
// Refusals, all answered with an empty reply carrying the status:
//   kStatusUnknownCommand  the command code is not in the table
//   kStatusBadLength       the data size does not fit the command
//   kStatusBadChecksum     the frame's checksum is wrong (sent by the simulator, which consumes
//                          the whole frame as its length byte says before answering)
//
// Every public member is safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quennet::sim {

inline constexpr std::uint8_t kStatusDone = 0x00;
inline constexpr std::uint8_t kStatusUnknownCommand = 0x01;
inline constexpr std::uint8_t kStatusBadLength = 0x02;
inline constexpr std::uint8_t kStatusBadChecksum = 0x03;

namespace command {
inline constexpr std::uint8_t kSetBaudCode = 0x20;
inline constexpr std::uint8_t kReset = 0x21;
inline constexpr std::uint8_t kVersion = 0x22;
inline constexpr std::uint8_t kWriteParameter = 0x23;
inline constexpr std::uint8_t kReadParameter = 0x24;
inline constexpr std::uint8_t kGetNetworkBlock = 0x2B;
inline constexpr std::uint8_t kSetNetworkBlock = 0x2C;
inline constexpr std::uint8_t kErrorQuery = 0x3E;
// The host sends this one and does not wait: the reader never answers it.
inline constexpr std::uint8_t kNoReply = 0x3F;
}  // namespace command

// Parameter memory addresses with a meaning of their own.
namespace parameter {
inline constexpr std::uint8_t kSensitivity = 111;
inline constexpr std::uint8_t kMac = 176;              // 6 bytes
inline constexpr std::uint8_t kDestinationIp = 182;    // 4 bytes
inline constexpr std::uint8_t kDestinationPort = 186;  // 2 bytes, LSB first
}  // namespace parameter

inline constexpr std::size_t kParameterMemorySize = 256;
inline constexpr std::size_t kNetworkBlockSize = 14;

struct NetworkBlock {
  std::array<std::uint8_t, 4> ip{192, 168, 1, 200};
  std::array<std::uint8_t, 4> mask{255, 255, 255, 0};
  std::array<std::uint8_t, 4> gateway{192, 168, 1, 1};
  // The 16-bit field that closes the block, sent MSB first.
  std::uint16_t value16 = 4001;

  std::array<std::uint8_t, kNetworkBlockSize> to_bytes() const;
  static NetworkBlock from_bytes(std::span<const std::uint8_t, kNetworkBlockSize> bytes);
  bool operator==(const NetworkBlock&) const = default;
};

struct Version {
  std::uint8_t major = 1;
  std::uint8_t minor = 2;
  bool operator==(const Version&) const = default;
};

struct Reply {
  std::uint8_t status = kStatusDone;
  std::vector<std::uint8_t> data;
};

class ReaderModel {
 public:
  ReaderModel();

  // Runs one command. Returns the reply to send, or nothing when the host expects none.
  std::optional<Reply> execute(std::uint8_t command, std::span<const std::uint8_t> data);

  // True when `command` is in the table.
  static bool knows(std::uint8_t command);

  Version version() const;
  void set_version(Version version);

  std::uint8_t baud_code() const;
  void set_baud_code(std::uint8_t code);

  std::size_t reset_count() const;

  std::uint8_t parameter(std::uint8_t address) const;
  void set_parameter(std::uint8_t address, std::uint8_t value);
  std::array<std::uint8_t, kParameterMemorySize> parameters() const;

  NetworkBlock network_block() const;
  void set_network_block(const NetworkBlock& block);

  // Puts every field back to its power-on default and zeroes the reset count.
  void restore_defaults();

 private:
  struct CommandEntry;
  static const CommandEntry* find(std::uint8_t command);

  std::optional<Reply> on_set_baud_code(std::span<const std::uint8_t> data);
  std::optional<Reply> on_reset(std::span<const std::uint8_t> data);
  std::optional<Reply> on_version(std::span<const std::uint8_t> data);
  std::optional<Reply> on_write_parameter(std::span<const std::uint8_t> data);
  std::optional<Reply> on_read_parameter(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_network_block(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_network_block(std::span<const std::uint8_t> data);
  std::optional<Reply> on_error_query(std::span<const std::uint8_t> data);
  std::optional<Reply> on_no_reply(std::span<const std::uint8_t> data);

  mutable std::mutex mutex_;
  Version version_;
  std::uint8_t baud_code_ = 0;
  std::size_t reset_count_ = 0;
  std::array<std::uint8_t, kParameterMemorySize> parameters_{};
  NetworkBlock network_;
};

}  // namespace quennet::sim
