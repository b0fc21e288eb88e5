// The simulated reader's state and the table of commands it answers.
//
// Adding a command is one row in the table in reader_model.cpp plus one handler. A handler gets
// the command's data (already checked against the row's size range) and returns the reply's
// status and data, or nothing when the host expects no reply.
//
// Power-on state: version 1.2, baud code 0 (none set yet), the network block and antenna pair
// below, a parameter memory of zeroes except the sensitivity, a locally administered MAC and a
// destination address and port, a clock, RF power and frequency list of their own (values in
// ReaderState below and power_on_parameters()); tag mode, test mode, reader status and inputs 0, no output written, RF off,
// and the tags of default_field() in the field, as a reader with tags in front of it
// (clear_tags() empties it).
//
// Refusals, all answered with an empty reply carrying the status:
//   kStatusUnknownCommand  the command code is not in the table
//   kStatusBadLength       the data size does not fit the command, a count or length byte in
//                          the data disagrees with the bytes that follow it, or the reply
//                          would not fit in a frame
//   kStatusBadChecksum     the frame's checksum is wrong (sent by the simulator, which consumes
//                          the whole frame as its length byte says before answering)
//   kStatusBadParameter    a port number the reader does not have, or a tag memory range that
//                          runs past the end of the memory
//   kStatusNoTag           a tag command with no tag in the field
//   kStatusAccessDenied    a tag command whose access bytes the tag does not accept
//
// Frequency list (0x27/0x28): a count byte n, then n points (n = 1..252), or a count of 0 and
// exactly one point. The list is stored and read back in the form it was set. 252 points is
// what one frame carries in either direction, so the host cannot send a longer list and
// set_frequency_list refuses one.
//
// Antenna (0x29/0x2A): the get answers the antenna byte last set, then the mask of connected
// antennas (bit k: antenna k+1), which only the API sets.
//
// Ports: outputs and inputs are numbered 0 .. kPortCount-1. 0x2D records the value per output
// port; 0x2E answers the input's value as set through set_input_port.
//
// Tags: the field holds tags in the order they were added. Tag control, read and write act on
// the first tag in the field. Their first four data bytes are access bytes: a tag with `access`
// set accepts only those, a tag without one accepts any. Read and write take a start address
// and a length; a range past the end of the tag's memory is refused, never wrapped. A tag read
// asks for at most kMaxTagRead bytes, a tag write carries at most kMaxTagWrite. A reply that
// is not a refusal starts with a 5-byte result head, the tag's antenna and then the last four
// bytes of its id; a read's reply follows it with the bytes read.
//
// Identification (0x90) replaces the waiting tag records with one per tag in the field, in
// field order, and counts the round in each tag's `seen`. A record is 11 bytes:
//   [0] the tag's antenna  [1..8] its id  [9] its signal  [10] its `seen` count (stops at 255)
// Get tag data (0x9A) answers a count byte and up to kMaxRecordsPerReply of the waiting records,
// oldest first, and removes the ones it sent: the host asks again until the count is 0.
//
// RF is switched on by identification and by any tag control, read or write whose data size
// fits, even one then refused for its tag, access bytes or range; 0x91 switches it off.
//
// Every public member is safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quennet::sim {

// The reader's facts as the simulator knows them: status and command codes, the parameter
// memory's addresses (sensitivity at 111, MAC at 176, destination at 182), the 14-byte network
// block and the sizes below. They repeat what the library's quennet.h publishes, on purpose:
// the simulator is the independent peer the library is tested against, and a fact taken from
// the library's own header would agree with the library even where both are wrong. Keep them
// written out here; do not include quennet.h for them.
inline constexpr std::uint8_t kStatusDone = 0x00;
inline constexpr std::uint8_t kStatusUnknownCommand = 0x01;
inline constexpr std::uint8_t kStatusBadLength = 0x02;
inline constexpr std::uint8_t kStatusBadChecksum = 0x03;
inline constexpr std::uint8_t kStatusBadParameter = 0x04;
inline constexpr std::uint8_t kStatusNoTag = 0x05;
inline constexpr std::uint8_t kStatusAccessDenied = 0x06;

namespace command {
inline constexpr std::uint8_t kSetClock = 0x10;
inline constexpr std::uint8_t kGetClock = 0x11;
inline constexpr std::uint8_t kSetTagMode = 0x15;
inline constexpr std::uint8_t kGetTagMode = 0x16;
inline constexpr std::uint8_t kSetBaudCode = 0x20;
inline constexpr std::uint8_t kReset = 0x21;
inline constexpr std::uint8_t kVersion = 0x22;
inline constexpr std::uint8_t kWriteParameter = 0x23;
inline constexpr std::uint8_t kReadParameter = 0x24;
inline constexpr std::uint8_t kSetRfPower = 0x25;
inline constexpr std::uint8_t kGetRfPower = 0x26;
inline constexpr std::uint8_t kSetFrequencyList = 0x27;
inline constexpr std::uint8_t kGetFrequencyList = 0x28;
inline constexpr std::uint8_t kSetAntenna = 0x29;
inline constexpr std::uint8_t kGetAntenna = 0x2A;
inline constexpr std::uint8_t kGetNetworkBlock = 0x2B;
inline constexpr std::uint8_t kSetNetworkBlock = 0x2C;
inline constexpr std::uint8_t kSetOutputPort = 0x2D;
inline constexpr std::uint8_t kGetInputPort = 0x2E;
inline constexpr std::uint8_t kSetTestMode = 0x2F;
inline constexpr std::uint8_t kErrorQuery = 0x3E;
// The host sends this one and does not wait: the reader never answers it.
inline constexpr std::uint8_t kNoReply = 0x3F;
inline constexpr std::uint8_t kIdentifyTags = 0x90;
inline constexpr std::uint8_t kRfOff = 0x91;
inline constexpr std::uint8_t kTagControl = 0x92;
inline constexpr std::uint8_t kTagRead = 0x93;
inline constexpr std::uint8_t kTagWrite = 0x94;
inline constexpr std::uint8_t kGetTagData = 0x9A;
inline constexpr std::uint8_t kGetReaderStatus = 0x9D;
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
inline constexpr std::size_t kPortCount = 8;
inline constexpr std::size_t kMaxFrequencyPoints = 252;
inline constexpr std::size_t kTagMemorySize = 256;
inline constexpr std::size_t kTagResultHeadSize = 5;
inline constexpr std::size_t kMaxTagRead = 253 - kTagResultHeadSize;
inline constexpr std::size_t kMaxTagWrite = 53;
inline constexpr std::size_t kTagRecordSize = 11;
inline constexpr std::size_t kMaxRecordsPerReply = 22;

// The seven clock fields, first to seventh, stored and answered as they were set.
using Clock = std::array<std::uint8_t, 7>;
using RfPower = std::array<std::uint8_t, 4>;
using TagId = std::array<std::uint8_t, 8>;
using AccessBytes = std::array<std::uint8_t, 4>;
using TagRecord = std::array<std::uint8_t, kTagRecordSize>;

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

struct FrequencyList {
  // The count-0 form: exactly one point, announced with a count of 0.
  bool zero_count = false;
  std::vector<std::uint8_t> points;
  bool operator==(const FrequencyList&) const = default;
};

struct AntennaPair {
  std::uint8_t antenna = 1;
  std::uint8_t connected = 0x0F;
  bool operator==(const AntennaPair&) const = default;
};

struct Tag {
  TagId id{};
  std::uint8_t antenna = 1;
  std::uint8_t signal = 0xC0;
  // Empty: the tag accepts any access bytes.
  std::optional<AccessBytes> access;
  std::array<std::uint8_t, kTagMemorySize> memory{};
  // Kept by the reader: identification rounds that found the tag, and the last tag control
  // code it received.
  std::uint8_t seen = 0;
  std::optional<std::uint8_t> last_control;
  bool operator==(const Tag&) const = default;
};

// The tags in the field at power-on: three tags on antennas 1, 2 and 1, none with access bytes,
// each memory holding its address's low byte plus the tag's number (0, 1, 2) in every byte.
std::vector<Tag> default_field();

// The parameter memory at power-on: zeroes, except the sensitivity, a locally administered MAC,
// and a destination address and port.
std::array<std::uint8_t, kParameterMemorySize> power_on_parameters();

// Everything the reader keeps. A value-initialised record is the reader at power-on.
struct ReaderState {
  Version version;
  std::uint8_t baud_code = 0;
  std::size_t reset_count = 0;
  std::array<std::uint8_t, kParameterMemorySize> parameters = power_on_parameters();
  NetworkBlock network;
  Clock clock{0x25, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00};
  std::uint8_t tag_mode = 0;
  RfPower rf_power{0x1E, 0x1E, 0x1E, 0x1E};
  FrequencyList frequencies{false, {0x05, 0x0A, 0x0F}};
  AntennaPair antenna;
  std::uint8_t test_mode = 0;
  std::uint8_t reader_status = 0;
  bool rf_on = false;
  // Empty: never written.
  std::array<std::optional<std::uint8_t>, kPortCount> outputs{};
  std::array<std::uint8_t, kPortCount> inputs{};
  std::vector<Tag> tags = default_field();
  // The records identification built that get tag data has not handed out yet.
  std::deque<TagRecord> records;
};

struct Reply {
  std::uint8_t status = kStatusDone;
  std::vector<std::uint8_t> data;
};

class ReaderModel {
 public:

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

  Clock clock() const;
  void set_clock(const Clock& clock);

  std::uint8_t tag_mode() const;
  void set_tag_mode(std::uint8_t mode);

  RfPower rf_power() const;
  void set_rf_power(const RfPower& power);

  FrequencyList frequency_list() const;
  // Throws std::invalid_argument for a list neither form can carry (see above).
  void set_frequency_list(const FrequencyList& list);

  AntennaPair antenna() const;
  void set_antenna(AntennaPair antenna);

  std::uint8_t test_mode() const;
  void set_test_mode(std::uint8_t mode);

  std::uint8_t reader_status() const;
  void set_reader_status(std::uint8_t status);

  bool rf_on() const;

  // The last value the host wrote to an output port; empty when it never wrote one. These
  // and the input port members throw std::out_of_range for a port at or past kPortCount.
  std::optional<std::uint8_t> output_port(std::uint8_t port) const;
  std::uint8_t input_port(std::uint8_t port) const;
  void set_input_port(std::uint8_t port, std::uint8_t value);

  // Puts a tag at the end of the field, or replaces the tag with the same id where it stands.
  void add_tag(const Tag& tag);
  // False when no tag has that id.
  bool remove_tag(const TagId& id);
  void clear_tags();
  // The field, in order, with the state the reader keeps on each tag.
  std::vector<Tag> tags() const;
  // The records identification built that get tag data has not handed out yet.
  std::vector<TagRecord> waiting_records() const;

  // Puts every field back to its power-on default (the field to default_field()), zeroes the
  // reset count and empties the waiting records.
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
  std::optional<Reply> on_set_clock(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_clock(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_tag_mode(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_tag_mode(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_rf_power(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_rf_power(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_frequency_list(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_frequency_list(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_antenna(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_antenna(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_output_port(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_input_port(std::span<const std::uint8_t> data);
  std::optional<Reply> on_set_test_mode(std::span<const std::uint8_t> data);
  std::optional<Reply> on_identify_tags(std::span<const std::uint8_t> data);
  std::optional<Reply> on_rf_off(std::span<const std::uint8_t> data);
  std::optional<Reply> on_tag_control(std::span<const std::uint8_t> data);
  std::optional<Reply> on_tag_read(std::span<const std::uint8_t> data);
  std::optional<Reply> on_tag_write(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_tag_data(std::span<const std::uint8_t> data);
  std::optional<Reply> on_get_reader_status(std::span<const std::uint8_t> data);

  // The tag a tag command acts on once its access bytes passed, or the refusal.
  struct TagAccess {
    Tag* tag = nullptr;
    std::uint8_t status = kStatusDone;
  };
  TagAccess access_first_tag(std::span<const std::uint8_t> access);

  // One field of the state, read or replaced under the lock.
  template <typename T>
  T get(T ReaderState::*field) const;
  template <typename T>
  void put(T ReaderState::*field, T value);

  mutable std::mutex mutex_;
  ReaderState state_;
};

}  // namespace quennet::sim
