// The simulated reader's command table and its handlers, which run under the model's lock.
#include <quennet/sim/reader_model.h>

#include <algorithm>
#include <stdexcept>

namespace quennet::sim {

namespace {

// Data size bound for commands that take anything a frame can carry.
constexpr std::size_t kAnySize = 253;
// The access bytes lead the data of tag control, read and write, so this is also the offset of the
// byte that follows them.
constexpr std::size_t kAccessSize = std::tuple_size_v<AccessBytes>;
// Access bytes, start address and length, ahead of any data to write.
constexpr std::size_t kTagRangeRequestSize = kAccessSize + 2;

// Lays a tag out as a record: byte 0 the antenna, bytes 1 to 8 the id, byte 9 the signal, byte 10
// the seen count. The fixed indexes 9 and 10 rest on an id of eight bytes, so a change of its
// length must move them too.
TagRecord record_of(const Tag& tag) {
  TagRecord record{};
  record[0] = tag.antenna;
  std::copy(tag.id.begin(), tag.id.end(), record.begin() + 1);
  record[9] = tag.signal;
  record[10] = tag.seen;
  return record;
}

// Opens the data of a successful tag control, read or write reply. For the first tag of
// default_field(), on antenna 1 with id E2 00 34 12 01 00 00 01, the head is 01 followed by 01 00
// 00 01.
std::vector<std::uint8_t> result_head(const Tag& tag) {
  return {tag.antenna, tag.id[4], tag.id[5], tag.id[6], tag.id[7]};
}

Reply refusal(std::uint8_t status) { return Reply{status, {}}; }

}  // namespace

// Each copy starts where the last one ended, giving ip, mask, gateway and then value16 with its
// high byte first: 6000 (0x1770) goes out as 17 70. from_bytes() reads the same layout by fixed
// offsets, so the two must change together.
std::array<std::uint8_t, kNetworkBlockSize> NetworkBlock::to_bytes() const {
  std::array<std::uint8_t, kNetworkBlockSize> bytes{};
  auto out = std::copy(ip.begin(), ip.end(), bytes.begin());
  out = std::copy(mask.begin(), mask.end(), out);
  out = std::copy(gateway.begin(), gateway.end(), out);
  *out++ = static_cast<std::uint8_t>(value16 >> 8);
  *out = static_cast<std::uint8_t>(value16 & 0xFF);
  return bytes;
}

// The span's fixed extent leaves the length check to the caller, so no offset here needs one.
NetworkBlock NetworkBlock::from_bytes(std::span<const std::uint8_t, kNetworkBlockSize> bytes) {
  NetworkBlock block;
  std::copy_n(bytes.begin(), 4, block.ip.begin());
  std::copy_n(bytes.begin() + 4, 4, block.mask.begin());
  std::copy_n(bytes.begin() + 8, 4, block.gateway.begin());
  // The bytes are widened to int before the shift, so the high byte is not lost: 17 70 gives
  // 0x1700 | 0x70, which is 6000.
  block.value16 = static_cast<std::uint16_t>((bytes[12] << 8) | bytes[13]);
  return block;
}

// One row of the command table. Both bounds are inclusive and execute() checks them first, so a
// handler may index its data up to min_data without a check of its own.
struct ReaderModel::CommandEntry {
  std::uint8_t code;
  std::size_t min_data;
  std::size_t max_data;
  // An empty optional means that nothing is sent, while a default Reply is still a reply, just one
  // without data.
  std::optional<Reply> (ReaderModel::*handler)(std::span<const std::uint8_t>);
};

// Searches the rows in order and gives null for a code that has none. A new command needs a row
// whose min_data covers the bytes its handler reads unchecked.
const ReaderModel::CommandEntry* ReaderModel::find(std::uint8_t code) {
  // Static storage keeps the returned pointer valid after the call.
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

// Consults only the constant table, so it needs no lock.
bool ReaderModel::knows(std::uint8_t command) { return find(command) != nullptr; }

// An unknown code or a bad length is answered before the lock is taken, as neither touches the
// state. The lock is then held for the whole handler, so other threads see a command's reads and
// changes as one step.
std::optional<Reply> ReaderModel::execute(std::uint8_t command, std::span<const std::uint8_t> data) {
  const CommandEntry* entry = find(command);
  if (entry == nullptr) return Reply{kStatusUnknownCommand, {}};
  if (data.size() < entry->min_data || data.size() > entry->max_data) return Reply{kStatusBadLength, {}};
  std::lock_guard lock(mutex_);
  return (this->*entry->handler)(data);
}

// Any code is accepted and stored as it came.
std::optional<Reply> ReaderModel::on_set_baud_code(std::span<const std::uint8_t> data) {
  state_.baud_code = data[0];
  return Reply{};
}

// Only the counter moves: parameters, tags and waiting records survive this command. Use
// restore_defaults() to replace the whole state.
std::optional<Reply> ReaderModel::on_reset(std::span<const std::uint8_t>) {
  ++state_.reset_count;
  return Reply{};
}

std::optional<Reply> ReaderModel::on_version(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.version.major, state_.version.minor}};
}

// The first byte is the address, the second the value. The same memory is seen from outside the
// wire through parameter() and set_parameter().
std::optional<Reply> ReaderModel::on_write_parameter(std::span<const std::uint8_t> data) {
  state_.parameters[data[0]] = data[1];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_read_parameter(std::span<const std::uint8_t> data) {
  return Reply{kStatusDone, {state_.parameters[data[0]]}};
}

std::optional<Reply> ReaderModel::on_get_network_block(std::span<const std::uint8_t>) {
  const auto bytes = state_.network.to_bytes();
  return Reply{kStatusDone, {bytes.begin(), bytes.end()}};
}

// The table admits exactly kNetworkBlockSize bytes for this command, which is what makes first()
// valid here.
std::optional<Reply> ReaderModel::on_set_network_block(std::span<const std::uint8_t> data) {
  state_.network = NetworkBlock::from_bytes(data.first<kNetworkBlockSize>());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_error_query(std::span<const std::uint8_t>) { return Reply{}; }

// The empty optional makes plan_reply() return a plan without pieces, whatever fault is in force.
std::optional<Reply> ReaderModel::on_no_reply(std::span<const std::uint8_t>) { return std::nullopt; }

// The exact length in the table keeps this copy within the clock; on_set_rf_power() relies on its
// own row in the same way.
std::optional<Reply> ReaderModel::on_set_clock(std::span<const std::uint8_t> data) {
  std::copy(data.begin(), data.end(), state_.clock.begin());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_clock(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.clock.begin(), state_.clock.end()}};
}

std::optional<Reply> ReaderModel::on_set_tag_mode(std::span<const std::uint8_t> data) {
  state_.tag_mode = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_tag_mode(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.tag_mode}};
}

std::optional<Reply> ReaderModel::on_set_rf_power(std::span<const std::uint8_t> data) {
  std::copy(data.begin(), data.end(), state_.rf_power.begin());
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_rf_power(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.rf_power.begin(), state_.rf_power.end()}};
}

// Takes a count byte and then the points. A count of 0 is a form of its own with exactly one byte
// after it: 00 05 is accepted, as is 02 05 06, while 02 05 is refused because a point is missing.
std::optional<Reply> ReaderModel::on_set_frequency_list(std::span<const std::uint8_t> data) {
  const std::size_t count = data[0];
  const auto points = data.subspan(1);
  if (points.size() != (count == 0 ? 1 : count)) return refusal(kStatusBadLength);
  // The zero count is kept as a flag because the points alone could not tell 00 05 from 01 05 when
  // the list is read back.
  state_.frequencies = FrequencyList{count == 0, {points.begin(), points.end()}};
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_frequency_list(std::span<const std::uint8_t>) {
  Reply reply;
  // Restores the count byte the list came with: 0 for the zero-count form, although it holds one
  // point.
  reply.data.push_back(state_.frequencies.zero_count ? 0 : static_cast<std::uint8_t>(state_.frequencies.points.size()));
  reply.data.insert(reply.data.end(), state_.frequencies.points.begin(), state_.frequencies.points.end());
  return reply;
}

// Changes one half of the pair; the connected byte keeps its value and is still reported by
// on_get_antenna().
std::optional<Reply> ReaderModel::on_set_antenna(std::span<const std::uint8_t> data) {
  state_.antenna.antenna = data[0];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_antenna(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.antenna.antenna, state_.antenna.connected}};
}

std::optional<Reply> ReaderModel::on_set_output_port(std::span<const std::uint8_t> data) {
  // Ports count from 0, so kPortCount itself is already out of range. The check has to come before
  // the array is indexed.
  if (data[0] >= kPortCount) return refusal(kStatusBadParameter);
  state_.outputs[data[0]] = data[1];
  return Reply{};
}

std::optional<Reply> ReaderModel::on_get_input_port(std::span<const std::uint8_t> data) {
  if (data[0] >= kPortCount) return refusal(kStatusBadParameter);
  return Reply{kStatusDone, {state_.inputs[data[0]]}};
}

std::optional<Reply> ReaderModel::on_set_test_mode(std::span<const std::uint8_t> data) {
  state_.test_mode = data[0];
  return Reply{};
}

// Runs one pass over the field. Records left from an earlier pass are dropped, then one is queued
// per tag in field order; the reply itself carries none, and the host fetches them with the tag
// data command.
std::optional<Reply> ReaderModel::on_identify_tags(std::span<const std::uint8_t>) {
  state_.rf_on = true;
  state_.records.clear();
  for (Tag& tag : state_.tags) {
    // The count stops at 255 instead of wrapping to 0. It is raised before the record is made, so
    // a tag that stood at 0 is recorded with 1.
    if (tag.seen < 0xFF) ++tag.seen;
    state_.records.push_back(record_of(tag));
  }
  return Reply{};
}

// Waiting records stay queued and can still be fetched afterwards.
std::optional<Reply> ReaderModel::on_rf_off(std::span<const std::uint8_t>) {
  state_.rf_on = false;
  return Reply{};
}

// Chooses the tag that control, read and write act on, which is the front of the field. A null tag
// comes with the status to refuse with. The pointer leads into state_.tags, so it holds only under
// the lock and while that vector is unchanged.
ReaderModel::TagAccess ReaderModel::access_first_tag(std::span<const std::uint8_t> access) {
  if (state_.tags.empty()) return {nullptr, kStatusNoTag};
  Tag& tag = state_.tags.front();
  // A tag that has no access bytes accepts whatever was sent; otherwise both the length and the
  // contents must match.
  if (tag.access && !std::equal(access.begin(), access.end(), tag.access->begin(), tag.access->end())) {
    return {nullptr, kStatusAccessDenied};
  }
  return {&tag, kStatusDone};
}

std::optional<Reply> ReaderModel::on_tag_control(std::span<const std::uint8_t> data) {
  // RF goes on before the checks, so it stays on even when the request is refused; read and write
  // do the same.
  state_.rf_on = true;
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  access.tag->last_control = data[kAccessSize];
  return Reply{kStatusDone, result_head(*access.tag)};
}

// The order of the checks decides the status when several things are wrong: first the length
// limit, then the tag's presence and access, and last the memory range.
std::optional<Reply> ReaderModel::on_tag_read(std::span<const std::uint8_t> data) {
  state_.rf_on = true;
  const std::size_t address = data[kAccessSize];
  const std::size_t length = data[kAccessSize + 1];
  if (length > kMaxTagRead) return refusal(kStatusBadLength);
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  // The sum is taken in std::size_t, so it cannot wrap as a byte would: address 250 with length 10
  // gives 260, not 4. A range ending exactly at kTagMemorySize is allowed.
  if (address + length > kTagMemorySize) return refusal(kStatusBadParameter);
  Reply reply{kStatusDone, result_head(*access.tag)};
  const auto first = access.tag->memory.begin() + static_cast<std::ptrdiff_t>(address);
  reply.data.insert(reply.data.end(), first, first + static_cast<std::ptrdiff_t>(length));
  return reply;
}

std::optional<Reply> ReaderModel::on_tag_write(std::span<const std::uint8_t> data) {
  state_.rf_on = true;
  const std::size_t address = data[kAccessSize];
  const std::size_t length = data[kAccessSize + 1];
  const auto bytes = data.subspan(kTagRangeRequestSize);
  // The length byte must agree with the bytes that really follow; the table has already capped
  // those at kMaxTagWrite.
  if (bytes.size() != length) return refusal(kStatusBadLength);
  const TagAccess access = access_first_tag(data.first(kAccessSize));
  if (access.tag == nullptr) return refusal(access.status);
  if (address + length > kTagMemorySize) return refusal(kStatusBadParameter);
  std::copy(bytes.begin(), bytes.end(), access.tag->memory.begin() + static_cast<std::ptrdiff_t>(address));
  return Reply{kStatusDone, result_head(*access.tag)};
}

// Hands out the oldest records first and takes them off the queue, so a host with many tags
// repeats the command. Once the queue is empty the reply is the single count byte 0.
std::optional<Reply> ReaderModel::on_get_tag_data(std::span<const std::uint8_t>) {
  // Fixed before the loop, because the queue shrinks with each pass.
  const std::size_t count = std::min(state_.records.size(), kMaxRecordsPerReply);
  Reply reply{kStatusDone, {static_cast<std::uint8_t>(count)}};
  for (std::size_t i = 0; i < count; ++i) {
    reply.data.insert(reply.data.end(), state_.records.front().begin(), state_.records.front().end());
    state_.records.pop_front();
  }
  return reply;
}

std::optional<Reply> ReaderModel::on_get_reader_status(std::span<const std::uint8_t>) {
  return Reply{kStatusDone, {state_.reader_status}};
}

}  // namespace quennet::sim
