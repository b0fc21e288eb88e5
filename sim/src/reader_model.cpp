// The simulated reader's command table, handlers and power-on state.
#include <quennet/sim/reader_model.h>

#include <algorithm>

namespace quennet::sim {

namespace {

// Serves reader commands by looking each code up in a fixed table, checking the data length
// against that entry's bounds and running the matching handler on the model's state. The handlers
// take no lock themselves: execute holds the mutex around them. The public getters and setters
// reach the same version, baud code, reset count, parameter memory and network block, each under
// its own lock, so a test can inspect or change the state while commands run.
constexpr std::uint8_t kDefaultSensitivity = 10;
constexpr std::array<std::uint8_t, 6> kDefaultMac{0x02, 0x51, 0x4E, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 4> kDefaultDestinationIp{192, 168, 1, 100};
constexpr std::uint16_t kDefaultDestinationPort = 6000;
// Data size bound for commands that take anything a frame can carry.
constexpr std::size_t kAnySize = 253;

std::array<std::uint8_t, kParameterMemorySize> default_parameters() {
  // Zero-filled first, so each address not set below reads as 0.
  std::array<std::uint8_t, kParameterMemorySize> memory{};
  memory[parameter::kSensitivity] = kDefaultSensitivity;
  std::copy(kDefaultMac.begin(), kDefaultMac.end(), memory.begin() + parameter::kMac);
  std::copy(kDefaultDestinationIp.begin(), kDefaultDestinationIp.end(),
            memory.begin() + parameter::kDestinationIp);
  // Low byte first: 6000 is 0x1770, so 0x70 goes to kDestinationPort and 0x17 to the address after
  // it. The network block's value16 uses the opposite order.
  memory[parameter::kDestinationPort] = static_cast<std::uint8_t>(kDefaultDestinationPort & 0xFF);
  memory[parameter::kDestinationPort + 1] = static_cast<std::uint8_t>(kDefaultDestinationPort >> 8);
  return memory;
}

}  // namespace

// Lays out ip, mask and gateway back to back, then value16 high byte first. from_bytes reads the
// same layout by fixed offsets, so the two must change together.
std::array<std::uint8_t, kNetworkBlockSize> NetworkBlock::to_bytes() const {
  std::array<std::uint8_t, kNetworkBlockSize> bytes{};
  auto out = std::copy(ip.begin(), ip.end(), bytes.begin());
  out = std::copy(mask.begin(), mask.end(), out);
  out = std::copy(gateway.begin(), gateway.end(), out);
  *out++ = static_cast<std::uint8_t>(value16 >> 8);
  *out = static_cast<std::uint8_t>(value16 & 0xFF);
  return bytes;
}

NetworkBlock NetworkBlock::from_bytes(std::span<const std::uint8_t, kNetworkBlockSize> bytes) {
  NetworkBlock block;
  std::copy_n(bytes.begin(), 4, block.ip.begin());
  std::copy_n(bytes.begin() + 4, 4, block.mask.begin());
  std::copy_n(bytes.begin() + 8, 4, block.gateway.begin());
  // Bytes 12 and 13, high byte first: 0x12 and 0x34 give 0x1234.
  block.value16 = static_cast<std::uint16_t>((bytes[12] << 8) | bytes[13]);
  return block;
}

// Both size bounds are inclusive. Handlers index their data without checking it, so min_data must
// cover every byte the handler reads.
struct ReaderModel::CommandEntry {
  std::uint8_t code;
  std::size_t min_data;
  std::size_t max_data;
  std::optional<Reply> (ReaderModel::*handler)(std::span<const std::uint8_t>);
};

const ReaderModel::CommandEntry* ReaderModel::find(std::uint8_t code) {
  // Static storage keeps the returned entry pointer valid after find returns.
  static constexpr CommandEntry kCommands[] = {
      {command::kSetBaudCode, 1, 1, &ReaderModel::on_set_baud_code},
      {command::kReset, 0, 0, &ReaderModel::on_reset},
      {command::kVersion, 0, 0, &ReaderModel::on_version},
      {command::kWriteParameter, 2, 2, &ReaderModel::on_write_parameter},
      {command::kReadParameter, 1, 1, &ReaderModel::on_read_parameter},
      {command::kGetNetworkBlock, 0, 0, &ReaderModel::on_get_network_block},
      {command::kSetNetworkBlock, kNetworkBlockSize, kNetworkBlockSize, &ReaderModel::on_set_network_block},
      {command::kErrorQuery, 0, 0, &ReaderModel::on_error_query},
      {command::kNoReply, 0, kAnySize, &ReaderModel::on_no_reply},
  };
  for (const CommandEntry& entry : kCommands) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

ReaderModel::ReaderModel() : parameters_(default_parameters()) {}

bool ReaderModel::knows(std::uint8_t command) { return find(command) != nullptr; }

// An unknown code is reported before the length is looked at, and neither refusal touches the
// state. A write-parameter command with one data byte, for example, gets kStatusBadLength and the
// memory stays as it was.
std::optional<Reply> ReaderModel::execute(std::uint8_t command, std::span<const std::uint8_t> data) {
  const CommandEntry* entry = find(command);
  if (entry == nullptr) return Reply{kStatusUnknownCommand, {}};
  if (data.size() < entry->min_data || data.size() > entry->max_data) return Reply{kStatusBadLength, {}};
  // Held for the whole handler, so a command is atomic towards the accessors. A handler must use
  // the fields directly, since calling a public accessor would lock mutex_ again on the same
  // thread.
  std::lock_guard lock(mutex_);
  return (this->*entry->handler)(data);
}

std::optional<Reply> ReaderModel::on_set_baud_code(std::span<const std::uint8_t> data) {
  baud_code_ = data[0];
  return Reply{};
}

// Only counts the request; parameters, baud code and network block keep their values.
std::optional<Reply> ReaderModel::on_reset(std::span<const std::uint8_t>) {
  ++reset_count_;
  return Reply{};
}

std::optional<Reply> ReaderModel::on_version(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {version_.major, version_.minor}};
}

std::optional<Reply> ReaderModel::on_write_parameter(std::span<const std::uint8_t> data) {
  // Address first, then value; the table's exact size of 2 guarantees both bytes.
  parameters_[data[0]] = data[1];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_read_parameter(std::span<const std::uint8_t> data) {
  return Reply{kStatusDone, {parameters_[data[0]]}};
}

std::optional<Reply> ReaderModel::on_get_network_block(std::span<const std::uint8_t>) {
  const auto bytes = network_.to_bytes();
  return Reply{kStatusDone, {bytes.begin(), bytes.end()}};
}

std::optional<Reply> ReaderModel::on_set_network_block(std::span<const std::uint8_t> data) {
  // first needs at least kNetworkBlockSize bytes, which the table's equal minimum and maximum
  // ensure.
  network_ = NetworkBlock::from_bytes(data.first<kNetworkBlockSize>());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_error_query(std::span<const std::uint8_t>) { return Reply{}; }

// An empty optional, unlike an empty Reply, leaves execute's caller with nothing to send.
std::optional<Reply> ReaderModel::on_no_reply(std::span<const std::uint8_t>) { return std::nullopt; }

Version ReaderModel::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

void ReaderModel::set_version(Version version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

std::uint8_t ReaderModel::baud_code() const {
  std::lock_guard lock(mutex_);
  return baud_code_;
}

void ReaderModel::set_baud_code(std::uint8_t code) {
  std::lock_guard lock(mutex_);
  baud_code_ = code;
}

std::size_t ReaderModel::reset_count() const {
  std::lock_guard lock(mutex_);
  return reset_count_;
}

std::uint8_t ReaderModel::parameter(std::uint8_t address) const {
  std::lock_guard lock(mutex_);
  return parameters_[address];
}

void ReaderModel::set_parameter(std::uint8_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  parameters_[address] = value;
}

// Returns a copy made under the lock, so later writes don't show in it.
std::array<std::uint8_t, kParameterMemorySize> ReaderModel::parameters() const {
  std::lock_guard lock(mutex_);
  return parameters_;
}

NetworkBlock ReaderModel::network_block() const {
  std::lock_guard lock(mutex_);
  return network_;
}

void ReaderModel::set_network_block(const NetworkBlock& block) {
  std::lock_guard lock(mutex_);
  network_ = block;
}

// One lock spans all the assignments, so a concurrent command sees either the old state or the
// full defaults, never a mix.
void ReaderModel::restore_defaults() {
  std::lock_guard lock(mutex_);
  version_ = Version{};
  baud_code_ = 0;
  reset_count_ = 0;
  parameters_ = default_parameters();
  network_ = NetworkBlock{};
}

}  // namespace quennet::sim
