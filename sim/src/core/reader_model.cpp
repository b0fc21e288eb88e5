// The simulated reader's command table, handlers and power-on state.
#include <quennet/sim/reader_model.h>

#include <algorithm>
#include <stdexcept>

namespace quennet::sim {

namespace {

constexpr std::uint8_t kDefaultSensitivity = 10;
constexpr std::array<std::uint8_t, 6> kDefaultMac{0x02, 0x51, 0x4E, 0x00, 0x00, 0x01};
constexpr std::array<std::uint8_t, 4> kDefaultDestinationIp{192, 168, 1, 100};
constexpr std::uint16_t kDefaultDestinationPort = 6000;
constexpr Clock kDefaultClock{0x25, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00};
constexpr RfPower kDefaultRfPower{0x1E, 0x1E, 0x1E, 0x1E};
constexpr std::uint8_t kDefaultFrequencyPoints[] = {0x05, 0x0A, 0x0F};
// Data size bound for commands that take anything a frame can carry.
constexpr std::size_t kAnySize = 253;
constexpr std::size_t kAccessSize = std::tuple_size_v<AccessBytes>;
// Access bytes, start address and length, ahead of any data to write.
constexpr std::size_t kTagRangeRequestSize = kAccessSize + 2;

FrequencyList default_frequency_list() {
  return {false, {std::begin(kDefaultFrequencyPoints), std::end(kDefaultFrequencyPoints)}};
}

bool valid_form(const FrequencyList& list) {
  if (list.zero_count) return list.points.size() == 1;
  return !list.points.empty() && list.points.size() <= kMaxFrequencyPoints;
}

std::size_t checked_port(std::uint8_t port) {
  if (port >= kPortCount) throw std::out_of_range("no such port");
  return port;
}

TagRecord record_of(const Tag& tag) {
  TagRecord record{};
  record[0] = tag.antenna;
  std::copy(tag.id.begin(), tag.id.end(), record.begin() + 1);
  record[9] = tag.signal;
  record[10] = tag.seen;
  return record;
}

std::vector<std::uint8_t> result_head(const Tag& tag) {
  return {tag.antenna, tag.id[4], tag.id[5], tag.id[6], tag.id[7]};
}

Reply refusal(std::uint8_t status) { return Reply{status, {}}; }

std::array<std::uint8_t, kParameterMemorySize> default_parameters() {
  std::array<std::uint8_t, kParameterMemorySize> memory{};
  memory[parameter::kSensitivity] = kDefaultSensitivity;
  std::copy(kDefaultMac.begin(), kDefaultMac.end(), memory.begin() + parameter::kMac);
  std::copy(kDefaultDestinationIp.begin(), kDefaultDestinationIp.end(),
            memory.begin() + parameter::kDestinationIp);
  memory[parameter::kDestinationPort] = static_cast<std::uint8_t>(kDefaultDestinationPort & 0xFF);
  memory[parameter::kDestinationPort + 1] = static_cast<std::uint8_t>(kDefaultDestinationPort >> 8);
  return memory;
}

}  // namespace

std::vector<Tag> default_field() {
  constexpr std::size_t kTags = 3;
  std::vector<Tag> field(kTags);
  for (std::size_t n = 0; n < kTags; ++n) {
    Tag& tag = field[n];
    tag.id = {0xE2, 0x00, 0x34, 0x12, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(n + 1)};
    tag.antenna = n == 1 ? 2 : 1;
    tag.signal = static_cast<std::uint8_t>(0xC0 - 0x10 * n);
    for (std::size_t at = 0; at < tag.memory.size(); ++at) tag.memory[at] = static_cast<std::uint8_t>(at + n);
  }
  return field;
}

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
  block.value16 = static_cast<std::uint16_t>((bytes[12] << 8) | bytes[13]);
  return block;
}

struct ReaderModel::CommandEntry {
  std::uint8_t code;
  std::size_t min_data;
  std::size_t max_data;
  std::optional<Reply> (ReaderModel::*handler)(std::span<const std::uint8_t>);
};

const ReaderModel::CommandEntry* ReaderModel::find(std::uint8_t code) {
  static constexpr CommandEntry kCommands[] = {
      {command::kSetClock, std::tuple_size_v<Clock>, std::tuple_size_v<Clock>, &ReaderModel::on_set_clock},
      {command::kGetClock, 0, 0, &ReaderModel::on_get_clock},
      {command::kSetTagMode, 1, 1, &ReaderModel::on_set_tag_mode},
      {command::kGetTagMode, 0, 0, &ReaderModel::on_get_tag_mode},
      {command::kSetBaudCode, 1, 1, &ReaderModel::on_set_baud_code},
      {command::kReset, 0, 0, &ReaderModel::on_reset},
      {command::kVersion, 0, 0, &ReaderModel::on_version},
      {command::kWriteParameter, 2, 2, &ReaderModel::on_write_parameter},
      {command::kReadParameter, 1, 1, &ReaderModel::on_read_parameter},
      {command::kSetRfPower, std::tuple_size_v<RfPower>, std::tuple_size_v<RfPower>, &ReaderModel::on_set_rf_power},
      {command::kGetRfPower, 0, 0, &ReaderModel::on_get_rf_power},
      {command::kSetFrequencyList, 2, kAnySize, &ReaderModel::on_set_frequency_list},
      {command::kGetFrequencyList, 0, 0, &ReaderModel::on_get_frequency_list},
      {command::kSetAntenna, 1, 1, &ReaderModel::on_set_antenna},
      {command::kGetAntenna, 0, 0, &ReaderModel::on_get_antenna},
      {command::kGetNetworkBlock, 0, 0, &ReaderModel::on_get_network_block},
      {command::kSetNetworkBlock, kNetworkBlockSize, kNetworkBlockSize, &ReaderModel::on_set_network_block},
      {command::kSetOutputPort, 2, 2, &ReaderModel::on_set_output_port},
      {command::kGetInputPort, 1, 1, &ReaderModel::on_get_input_port},
      {command::kSetTestMode, 1, 1, &ReaderModel::on_set_test_mode},
      {command::kErrorQuery, 0, 0, &ReaderModel::on_error_query},
      {command::kNoReply, 0, kAnySize, &ReaderModel::on_no_reply},
      {command::kIdentifyTags, 0, 0, &ReaderModel::on_identify_tags},
      {command::kRfOff, 0, 0, &ReaderModel::on_rf_off},
      {command::kTagControl, kAccessSize + 1, kAccessSize + 1, &ReaderModel::on_tag_control},
      {command::kTagRead, kTagRangeRequestSize, kTagRangeRequestSize, &ReaderModel::on_tag_read},
      {command::kTagWrite, kTagRangeRequestSize, kTagRangeRequestSize + kMaxTagWrite, &ReaderModel::on_tag_write},
      {command::kGetTagData, 0, 0, &ReaderModel::on_get_tag_data},
      {command::kGetReaderStatus, 0, 0, &ReaderModel::on_get_reader_status},
  };
  for (const CommandEntry& entry : kCommands) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

ReaderModel::ReaderModel()
    : parameters_(default_parameters()),
      clock_(kDefaultClock),
      rf_power_(kDefaultRfPower),
      frequencies_(default_frequency_list()),
      tags_(default_field()) {}

bool ReaderModel::knows(std::uint8_t command) { return find(command) != nullptr; }

std::optional<Reply> ReaderModel::execute(std::uint8_t command, std::span<const std::uint8_t> data) {
  const CommandEntry* entry = find(command);
  if (entry == nullptr) return Reply{kStatusUnknownCommand, {}};
  if (data.size() < entry->min_data || data.size() > entry->max_data) return Reply{kStatusBadLength, {}};
  std::lock_guard lock(mutex_);
  return (this->*entry->handler)(data);
}

std::optional<Reply> ReaderModel::on_set_baud_code(std::span<const std::uint8_t> data) {
  baud_code_ = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_reset(std::span<const std::uint8_t>) {
  ++reset_count_;
  return Reply{};
}

std::optional<Reply> ReaderModel::on_version(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {version_.major, version_.minor}};
}

std::optional<Reply> ReaderModel::on_write_parameter(std::span<const std::uint8_t> data) {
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
  network_ = NetworkBlock::from_bytes(data.first<kNetworkBlockSize>());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_error_query(std::span<const std::uint8_t>) { return Reply{}; }

std::optional<Reply> ReaderModel::on_no_reply(std::span<const std::uint8_t>) { return std::nullopt; }

std::optional<Reply> ReaderModel::on_set_clock(std::span<const std::uint8_t> data) {
  std::copy(data.begin(), data.end(), clock_.begin());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_clock(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {clock_.begin(), clock_.end()}};
}

std::optional<Reply> ReaderModel::on_set_tag_mode(std::span<const std::uint8_t> data) {
  tag_mode_ = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_tag_mode(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {tag_mode_}};
}

std::optional<Reply> ReaderModel::on_set_rf_power(std::span<const std::uint8_t> data) {
  std::copy(data.begin(), data.end(), rf_power_.begin());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_rf_power(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {rf_power_.begin(), rf_power_.end()}};
}

std::optional<Reply> ReaderModel::on_set_frequency_list(std::span<const std::uint8_t> data) {
  const std::size_t count = data[0];
  const auto points = data.subspan(1);
  if (points.size() != (count == 0 ? 1 : count)) return refusal(kStatusBadLength);
  frequencies_ = FrequencyList{count == 0, {points.begin(), points.end()}};
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_frequency_list(std::span<const std::uint8_t>) {
  Reply reply;
  reply.data.push_back(frequencies_.zero_count ? 0 : static_cast<std::uint8_t>(frequencies_.points.size()));
  reply.data.insert(reply.data.end(), frequencies_.points.begin(), frequencies_.points.end());
  return reply;
}

std::optional<Reply> ReaderModel::on_set_antenna(std::span<const std::uint8_t> data) {
  antenna_.antenna = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_antenna(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {antenna_.antenna, antenna_.connected}};
}

std::optional<Reply> ReaderModel::on_set_output_port(std::span<const std::uint8_t> data) {
  if (data[0] >= kPortCount) return refusal(kStatusBadParameter);
  outputs_[data[0]] = data[1];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_input_port(std::span<const std::uint8_t> data) {
  if (data[0] >= kPortCount) return refusal(kStatusBadParameter);
  return Reply{kStatusDone, {inputs_[data[0]]}};
}

std::optional<Reply> ReaderModel::on_set_test_mode(std::span<const std::uint8_t> data) {
  test_mode_ = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_identify_tags(std::span<const std::uint8_t>) {
  rf_on_ = true;
  records_.clear();
  for (Tag& tag : tags_) {
    if (tag.seen < 0xFF) ++tag.seen;
    records_.push_back(record_of(tag));
  }
  return Reply{};
}

std::optional<Reply> ReaderModel::on_rf_off(std::span<const std::uint8_t>) {
  rf_on_ = false;
  return Reply{};
}

ReaderModel::TagAccess ReaderModel::access_first_tag(std::span<const std::uint8_t> access) {
  if (tags_.empty()) return {nullptr, kStatusNoTag};
  Tag& tag = tags_.front();
  if (tag.access && !std::equal(access.begin(), access.end(), tag.access->begin(), tag.access->end())) {
    return {nullptr, kStatusAccessDenied};
  }
  return {&tag, kStatusDone};
}

std::optional<Reply> ReaderModel::on_tag_control(std::span<const std::uint8_t> data) {
  rf_on_ = true;
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  access.tag->last_control = data[kAccessSize];
  return Reply{kStatusDone, result_head(*access.tag)};
}

std::optional<Reply> ReaderModel::on_tag_read(std::span<const std::uint8_t> data) {
  rf_on_ = true;
  const std::size_t address = data[kAccessSize];
  const std::size_t length = data[kAccessSize + 1];
  if (length > kMaxTagRead) return refusal(kStatusBadLength);
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  if (address + length > kTagMemorySize) return refusal(kStatusBadParameter);
  Reply reply{kStatusDone, result_head(*access.tag)};
  const auto first = access.tag->memory.begin() + static_cast<std::ptrdiff_t>(address);
  reply.data.insert(reply.data.end(), first, first + static_cast<std::ptrdiff_t>(length));
  return reply;
}

std::optional<Reply> ReaderModel::on_tag_write(std::span<const std::uint8_t> data) {
  rf_on_ = true;
  const std::size_t address = data[kAccessSize];
  const std::size_t length = data[kAccessSize + 1];
  const auto bytes = data.subspan(kTagRangeRequestSize);
  if (bytes.size() != length) return refusal(kStatusBadLength);
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  if (address + length > kTagMemorySize) return refusal(kStatusBadParameter);
  std::copy(bytes.begin(), bytes.end(), access.tag->memory.begin() + static_cast<std::ptrdiff_t>(address));
  return Reply{kStatusDone, result_head(*access.tag)};
}

std::optional<Reply> ReaderModel::on_get_tag_data(std::span<const std::uint8_t>) {
  const std::size_t count = std::min(records_.size(), kMaxRecordsPerReply);
  Reply reply{kStatusDone, {static_cast<std::uint8_t>(count)}};
  for (std::size_t i = 0; i < count; ++i) {
    reply.data.insert(reply.data.end(), records_.front().begin(), records_.front().end());
    records_.pop_front();
  }
  return reply;
}

std::optional<Reply> ReaderModel::on_get_reader_status(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {reader_status_}};
}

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

Clock ReaderModel::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

void ReaderModel::set_clock(const Clock& clock) {
  std::lock_guard lock(mutex_);
  clock_ = clock;
}

std::uint8_t ReaderModel::tag_mode() const {
  std::lock_guard lock(mutex_);
  return tag_mode_;
}

void ReaderModel::set_tag_mode(std::uint8_t mode) {
  std::lock_guard lock(mutex_);
  tag_mode_ = mode;
}

RfPower ReaderModel::rf_power() const {
  std::lock_guard lock(mutex_);
  return rf_power_;
}

void ReaderModel::set_rf_power(const RfPower& power) {
  std::lock_guard lock(mutex_);
  rf_power_ = power;
}

FrequencyList ReaderModel::frequency_list() const {
  std::lock_guard lock(mutex_);
  return frequencies_;
}

void ReaderModel::set_frequency_list(const FrequencyList& list) {
  if (!valid_form(list)) throw std::invalid_argument("frequency list fits neither form");
  std::lock_guard lock(mutex_);
  frequencies_ = list;
}

AntennaPair ReaderModel::antenna() const {
  std::lock_guard lock(mutex_);
  return antenna_;
}

void ReaderModel::set_antenna(AntennaPair antenna) {
  std::lock_guard lock(mutex_);
  antenna_ = antenna;
}

std::uint8_t ReaderModel::test_mode() const {
  std::lock_guard lock(mutex_);
  return test_mode_;
}

void ReaderModel::set_test_mode(std::uint8_t mode) {
  std::lock_guard lock(mutex_);
  test_mode_ = mode;
}

std::uint8_t ReaderModel::reader_status() const {
  std::lock_guard lock(mutex_);
  return reader_status_;
}

void ReaderModel::set_reader_status(std::uint8_t status) {
  std::lock_guard lock(mutex_);
  reader_status_ = status;
}

bool ReaderModel::rf_on() const {
  std::lock_guard lock(mutex_);
  return rf_on_;
}

std::optional<std::uint8_t> ReaderModel::output_port(std::uint8_t port) const {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  return outputs_[index];
}

std::uint8_t ReaderModel::input_port(std::uint8_t port) const {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  return inputs_[index];
}

void ReaderModel::set_input_port(std::uint8_t port, std::uint8_t value) {
  const std::size_t index = checked_port(port);
  std::lock_guard lock(mutex_);
  inputs_[index] = value;
}

void ReaderModel::add_tag(const Tag& tag) {
  std::lock_guard lock(mutex_);
  const auto same = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& t) { return t.id == tag.id; });
  if (same != tags_.end()) {
    *same = tag;
  } else {
    tags_.push_back(tag);
  }
}

bool ReaderModel::remove_tag(const TagId& id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(tags_, [&](const Tag& t) { return t.id == id; }) > 0;
}

void ReaderModel::clear_tags() {
  std::lock_guard lock(mutex_);
  tags_.clear();
}

std::vector<Tag> ReaderModel::tags() const {
  std::lock_guard lock(mutex_);
  return tags_;
}

std::vector<TagRecord> ReaderModel::waiting_records() const {
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

void ReaderModel::restore_defaults() {
  std::lock_guard lock(mutex_);
  version_ = Version{};
  baud_code_ = 0;
  reset_count_ = 0;
  parameters_ = default_parameters();
  network_ = NetworkBlock{};
  clock_ = kDefaultClock;
  tag_mode_ = 0;
  rf_power_ = kDefaultRfPower;
  frequencies_ = default_frequency_list();
  antenna_ = AntennaPair{};
  test_mode_ = 0;
  reader_status_ = 0;
  rf_on_ = false;
  outputs_ = {};
  inputs_ = {};
  tags_ = default_field();
  records_.clear();
}

}  // namespace quennet::sim
