// The simulated reader's power-on state and the members that read or change it from outside
// the wire, each under the model's lock.
#include <quennet/sim/reader_model.h>

#include <algorithm>
#include <stdexcept>

namespace quennet::sim {

namespace {

constexpr std::uint8_t kPowerOnSensitivity = 10;
// The 0x02 in the first byte marks a locally administered unicast address. With --hosts the
// program overwrites the last three bytes for each reader.
constexpr std::array<std::uint8_t, 6> kPowerOnMac{0x02, 0x51, 0x4E, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 4> kPowerOnDestinationIp{192, 168, 1, 100};
constexpr std::uint16_t kPowerOnDestinationPort = 6000;

// Accepts the same two forms as the wire command: a zero count with exactly one point, or 1 to
// kMaxFrequencyPoints points.
bool valid_form(const FrequencyList& list) {
  if (list.zero_count) return list.points.size() == 1;
  return !list.points.empty() && list.points.size() <= kMaxFrequencyPoints;
}

// Returns the port as an index or throws, so its callers fail before they lock or touch an array.
std::size_t checked_port(std::uint8_t port) {
  if (port >= kPortCount) throw std::out_of_range("no such port");
  return port;
}

}  // namespace

// The memory starts zeroed, so any address not filled here reads 0.
std::array<std::uint8_t, kParameterMemorySize> power_on_parameters() {
  std::array<std::uint8_t, kParameterMemorySize> memory{};
  memory[parameter::kSensitivity] = kPowerOnSensitivity;
  std::copy(kPowerOnMac.begin(), kPowerOnMac.end(), memory.begin() + parameter::kMac);
  std::copy(kPowerOnDestinationIp.begin(), kPowerOnDestinationIp.end(), memory.begin() + parameter::kDestinationIp);
  // The low byte comes first, the reverse of value16 in NetworkBlock: 6000 is 0x1770, stored as 70
  // 17.
  memory[parameter::kDestinationPort] = static_cast<std::uint8_t>(kPowerOnDestinationPort & 0xFF);
  memory[parameter::kDestinationPort + 1] = static_cast<std::uint8_t>(kPowerOnDestinationPort >> 8);
  return memory;
}

// Builds three tags with ids ending in 01, 02 and 03, on antennas 1, 2 and 1, with signals C0, B0
// and A0. Their order matters, as tag control, read and write use the first.
std::vector<Tag> default_field() {
  constexpr std::size_t kTags = 3;
  std::vector<Tag> field(kTags);
  for (std::size_t n = 0; n < kTags; ++n) {
    Tag& tag = field[n];
    tag.id = {0xE2, 0x00, 0x34, 0x12, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(n + 1)};
    tag.antenna = n == 1 ? 2 : 1;
    tag.signal = static_cast<std::uint8_t>(0xC0 - 0x10 * n);
    // Each memory is a ramp that starts at the tag's index, so byte 5 holds 5 in the first tag and
    // 7 in the third.
    for (std::size_t at = 0; at < tag.memory.size(); ++at) tag.memory[at] = static_cast<std::uint8_t>(at + n);
  }
  return field;
}

// Returns a copy, so the caller holds no reference into state that another thread may change once
// the lock is gone.
template <typename T>
T ReaderModel::get(T ReaderState::*field) const {
  std::lock_guard lock(mutex_);
  return state_.*field;
}

template <typename T>
void ReaderModel::put(T ReaderState::*field, T value) {
  std::lock_guard lock(mutex_);
  state_.*field = std::move(value);
}

// Each of these calls locks for its one field. Two calls in a row are two steps, and a command may
// run between them.
Version ReaderModel::version() const { return get(&ReaderState::version); }
void ReaderModel::set_version(Version version) { put(&ReaderState::version, version); }
std::uint8_t ReaderModel::baud_code() const { return get(&ReaderState::baud_code); }
void ReaderModel::set_baud_code(std::uint8_t code) { put(&ReaderState::baud_code, code); }
std::size_t ReaderModel::reset_count() const { return get(&ReaderState::reset_count); }
NetworkBlock ReaderModel::network_block() const { return get(&ReaderState::network); }
void ReaderModel::set_network_block(const NetworkBlock& block) { put(&ReaderState::network, block); }
Clock ReaderModel::clock() const { return get(&ReaderState::clock); }
void ReaderModel::set_clock(const Clock& clock) { put(&ReaderState::clock, clock); }
std::uint8_t ReaderModel::tag_mode() const { return get(&ReaderState::tag_mode); }
void ReaderModel::set_tag_mode(std::uint8_t mode) { put(&ReaderState::tag_mode, mode); }
RfPower ReaderModel::rf_power() const { return get(&ReaderState::rf_power); }
void ReaderModel::set_rf_power(const RfPower& power) { put(&ReaderState::rf_power, power); }
FrequencyList ReaderModel::frequency_list() const { return get(&ReaderState::frequencies); }
AntennaPair ReaderModel::antenna() const { return get(&ReaderState::antenna); }
void ReaderModel::set_antenna(AntennaPair antenna) { put(&ReaderState::antenna, antenna); }
std::uint8_t ReaderModel::test_mode() const { return get(&ReaderState::test_mode); }
void ReaderModel::set_test_mode(std::uint8_t mode) { put(&ReaderState::test_mode, mode); }
std::uint8_t ReaderModel::reader_status() const { return get(&ReaderState::reader_status); }
void ReaderModel::set_reader_status(std::uint8_t status) { put(&ReaderState::reader_status, status); }
bool ReaderModel::rf_on() const { return get(&ReaderState::rf_on); }
std::array<std::uint8_t, kParameterMemorySize> ReaderModel::parameters() const { return get(&ReaderState::parameters); }
std::vector<Tag> ReaderModel::tags() const { return get(&ReaderState::tags); }

// The form is checked before put() runs, so a list that throws leaves the old one in place.
void ReaderModel::set_frequency_list(const FrequencyList& list) {
  if (!valid_form(list)) throw std::invalid_argument("frequency list fits neither form");
  put(&ReaderState::frequencies, list);
}

std::uint8_t ReaderModel::parameter(std::uint8_t address) const {
  std::lock_guard lock(mutex_);
  return state_.parameters[address];
}

void ReaderModel::set_parameter(std::uint8_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  state_.parameters[address] = value;
}

std::optional<std::uint8_t> ReaderModel::output_port(std::uint8_t port) const {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  return state_.outputs[index];
}

std::uint8_t ReaderModel::input_port(std::uint8_t port) const {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  return state_.inputs[index];
}

// Sets what the input port command reports; that command only reads the value.
void ReaderModel::set_input_port(std::uint8_t port, std::uint8_t value) {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  state_.inputs[index] = value;
}

// The id is the key. A known tag is replaced where it stands, which keeps its place in the field,
// while a new one goes to the end and so becomes the first tag only in an empty field.
void ReaderModel::add_tag(const Tag& tag) {
  std::lock_guard lock(mutex_);
  auto& tags = state_.tags;
  const auto same = std::find_if(tags.begin(), tags.end(), [&](const Tag& t) { return t.id == tag.id; });
  if (same != tags.end()) {
    *same = tag;
  } else {
    tags.push_back(tag);
  }
}

// Tells whether a tag was there. Removing the first one makes the next in line the target of tag
// control, read and write.
bool ReaderModel::remove_tag(const TagId& id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(state_.tags, [&](const Tag& t) { return t.id == id; }) > 0;
}

// Records already queued for these tags stay waiting.
void ReaderModel::clear_tags() { put(&ReaderState::tags, {}); }

// Copies the queue without taking anything off it, unlike the tag data command.
std::vector<TagRecord> ReaderModel::waiting_records() const {
  std::lock_guard lock(mutex_);
  return {state_.records.begin(), state_.records.end()};
}

// Replaces everything in one step, including the reset count, the tags and the waiting records.
// The mutex is not part of the state, so it stays locked across the assignment.
void ReaderModel::restore_defaults() {
  std::lock_guard lock(mutex_);
  state_ = {};
}

}  // namespace quennet::sim
