// Tags in the field as a host sees them: access, memory read and write, refusals, and the
// records identification builds and get tag data hands out.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_model.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kIdentify = 0x90;
constexpr std::uint8_t kControl = 0x92;
constexpr std::uint8_t kRead = 0x93;
constexpr std::uint8_t kWrite = 0x94;
constexpr std::uint8_t kTagData = 0x9A;

const AccessBytes kPassword{0xDE, 0xAD, 0xBE, 0xEF};

// A tag whose memory holds its own addresses, so any slice names where it came from.
Tag numbered_tag(std::uint8_t first_id_byte, std::uint8_t antenna = 1) {
  Tag tag;
  // Ids are eight consecutive bytes: 0x11 gives 11 to 18, of which a result head shows the last
  // four, 15 to 18.
  std::iota(tag.id.begin(), tag.id.end(), first_id_byte);
  tag.antenna = antenna;
  std::iota(tag.memory.begin(), tag.memory.end(), std::uint8_t{0});
  return tag;
}

// The payload opens with the four access bytes, then address and length; `write_request` puts the
// bytes to write after these.
Bytes read_request(std::uint8_t address, std::uint8_t length, const AccessBytes& access = {}) {
  Bytes data(access.begin(), access.end());
  data.insert(data.end(), {address, length});
  return data;
}

Bytes write_request(std::uint8_t address, const Bytes& bytes, const AccessBytes& access = {}) {
  // The length comes from the bytes themselves and is cut to eight bits; cases with a false length
  // are put together with `concat`.
  Bytes data = read_request(address, static_cast<std::uint8_t>(bytes.size()), access);
  data.insert(data.end(), bytes.begin(), bytes.end());
  return data;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class Tags : public testing::Test {
 protected:
  // Every case builds its own field, from an empty one.
  void SetUp() override { model().clear_tags(); }

  // Takes a command through the real TCP front end. A missing reply fails the case at `value()`;
  // the data is copied out because `frame` ends with the call.
  Reply ask(std::uint8_t code, const Bytes& data = {}) {
    const ParsedFrame frame = client.exchange(encode_command(0xFF, code, data)).value();
    EXPECT_TRUE(frame.checksum_ok);
    return Reply{frame.code(), Bytes(frame.data().begin(), frame.data().end())};
  }

  ReaderModel& model() { return fixture.sim.model(); }

  // Must stay ahead of `client`: members are initialised in declaration order, and `client`
  // connects through the fixture.
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
};

// At power-on the reader has tags in front of it: identification finds the three, in field
// order, and the tag commands act on the first.
TEST(DefaultField, IdentificationReadAndWriteFindItsTags) {
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
  const auto ask = [&](std::uint8_t code, const Bytes& data = {}) {
    return client.exchange(encode_command(0xFF, code, data)).value().bytes;
  };
  // Identification answers with a bare status; the records wait in the reader until `kTagData`
  // fetches them.
  ASSERT_EQ(ask(kIdentify), encode_reply(0xFF, 0));
  const Bytes records = ask(kTagData);
  // Header, address, length, status and checksum make the 5, the record count the 1. So the count
  // stands at 4 and record n starts at 5 + n * `kTagRecordSize`.
  ASSERT_EQ(records.size(), 5 + 1 + 3 * kTagRecordSize);
  EXPECT_EQ(records[4], 3);
  const auto field = default_field();
  for (std::size_t n = 0; n < field.size(); ++n) {
    const Bytes record(records.begin() + 5 + static_cast<long>(n * kTagRecordSize),
                       records.begin() + 5 + static_cast<long>((n + 1) * kTagRecordSize));
    EXPECT_EQ(record[0], field[n].antenna);
    EXPECT_TRUE(std::equal(field[n].id.begin(), field[n].id.end(), record.begin() + 1)) << n;
    // The record's last byte counts the rounds that saw the tag, one so far.
    EXPECT_EQ(record[10], 1);
  }
  EXPECT_EQ(field[0].id, fixture.sim.model().tags().front().id);

  ASSERT_EQ(ask(kWrite, write_request(8, {0xDE, 0xAD})), encode_reply(0xFF, 0, Bytes{1, 0x01, 0x00, 0x00, 0x01}));
  // Reads one byte either side of the write: 7 and 10 still hold their own addresses.
  EXPECT_EQ(ask(kRead, read_request(7, 4)), encode_reply(0xFF, 0, Bytes{1, 0x01, 0x00, 0x00, 0x01, 7, 0xDE, 0xAD, 10}));
}

TEST_F(Tags, ReadAnswersTheResultHeadThenTheMemory) {
  model().add_tag(numbered_tag(0x11, 2));
  const Reply reply = ask(kRead, read_request(16, 4));
  EXPECT_EQ(reply.status, kStatusDone);
  // Antenna, then the id's last four bytes.
  EXPECT_EQ(reply.data, (Bytes{2, 0x15, 0x16, 0x17, 0x18, 16, 17, 18, 19}));
}

TEST_F(Tags, LongestReadFillsAReplyFrame) {
  model().add_tag(numbered_tag(0x11));
  // The head takes 5 bytes of the reply's data and the memory the rest, so the last byte read is
  // address 8 + `kMaxTagRead` - 1.
  const Reply reply = ask(kRead, read_request(8, static_cast<std::uint8_t>(kMaxTagRead)));
  ASSERT_EQ(reply.status, kStatusDone);
  ASSERT_EQ(reply.data.size(), kMaxFrameData);
  EXPECT_EQ(reply.data[kTagResultHeadSize], 8);
  EXPECT_EQ(reply.data.back(), 8 + kMaxTagRead - 1);
}

TEST_F(Tags, WriteUpToTheLastByteReadsBack) {
  model().add_tag(numbered_tag(0x11));
  const Bytes bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  // 250 + 6 is 256, so the last byte lands on address 255. The read back starts at 249 to show
  // that the byte before is untouched.
  const Reply written = ask(kWrite, write_request(250, bytes));
  EXPECT_EQ(written.status, kStatusDone);
  EXPECT_EQ(written.data, (Bytes{1, 0x15, 0x16, 0x17, 0x18}));
  EXPECT_EQ(ask(kRead, read_request(249, 7)).data, concat({{1, 0x15, 0x16, 0x17, 0x18}, {249}, bytes}));
  EXPECT_EQ(model().tags().front().memory[255], 0xA5);
}

TEST_F(Tags, LongestWriteLandsWhole) {
  model().add_tag(numbered_tag(0x11));
  const Bytes bytes(kMaxTagWrite, 0x5C);
  ASSERT_EQ(ask(kWrite, write_request(100, bytes)).status, kStatusDone);
  const auto memory = model().tags().front().memory;
  // The bytes just before and just after the write keep their own addresses as values.
  EXPECT_EQ(memory[99], 99);
  EXPECT_TRUE(std::all_of(memory.begin() + 100, memory.begin() + 100 + kMaxTagWrite, [](auto b) { return b == 0x5C; }));
  EXPECT_EQ(memory[100 + kMaxTagWrite], 100 + kMaxTagWrite);
}

struct Refusal {
  const char* name;
  std::uint8_t code;
  Bytes data;
  std::uint8_t status;
};

TEST_F(Tags, RefusalsAnswerOnlyAStatusAndChangeNoMemory) {
  Tag locked = numbered_tag(0x11);
  locked.access = kPassword;
  model().add_tag(locked);
  // The length and range cases carry the right access bytes, so access cannot be what refuses
  // them. Ranges miss by one: 251 + 6 and 255 + 2 are both 257, over a memory of 256. The wrong
  // access in the write differs from `kPassword` in its last byte alone.
  const Refusal refusals[] = {
      {"read past the end", kRead, read_request(251, 6, kPassword), kStatusBadParameter},
      {"read longer than a reply", kRead, read_request(0, kMaxTagRead + 1, kPassword), kStatusBadLength},
      {"write past the end", kWrite, write_request(255, {1, 2}, kPassword), kStatusBadParameter},
      {"write shorter than its length", kWrite, concat({read_request(0, 3, kPassword), {1, 2}}), kStatusBadLength},
      {"write longer than its length", kWrite, concat({read_request(0, 1, kPassword), {1, 2}}), kStatusBadLength},
      {"read, wrong access", kRead, read_request(0, 4), kStatusAccessDenied},
      {"write, wrong access", kWrite, write_request(0, {1, 2}, {0xDE, 0xAD, 0xBE, 0xEE}), kStatusAccessDenied},
      {"control, wrong access", kControl, {0, 0, 0, 0, 7}, kStatusAccessDenied},
  };
  for (const Refusal& refusal : refusals) {
    const Reply reply = ask(refusal.code, refusal.data);
    EXPECT_EQ(reply.status, refusal.status) << refusal.name;
    EXPECT_TRUE(reply.data.empty()) << refusal.name;
  }
  EXPECT_EQ(model().tags().front(), locked);
}

TEST_F(Tags, RightAccessBytesOpenALockedTag) {
  Tag locked = numbered_tag(0x11);
  locked.access = kPassword;
  model().add_tag(locked);
  EXPECT_EQ(ask(kWrite, write_request(0, {0x77}, kPassword)).status, kStatusDone);
  EXPECT_EQ(ask(kRead, read_request(0, 1, kPassword)).data.back(), 0x77);
  // Control takes the access bytes and one control byte, with neither address nor length.
  EXPECT_EQ(ask(kControl, concat({{kPassword.begin(), kPassword.end()}, {0x07}})).status, kStatusDone);
  EXPECT_EQ(model().tags().front().last_control, 0x07);
}

TEST_F(Tags, CommandsActOnTheFirstTagInTheField) {
  model().add_tag(numbered_tag(0x11));
  model().add_tag(numbered_tag(0x21));
  ASSERT_EQ(ask(kWrite, write_request(0, {0xEE})).status, kStatusDone);
  EXPECT_EQ(model().tags()[0].memory[0], 0xEE);
  EXPECT_EQ(model().tags()[1].memory[0], 0);

  ASSERT_TRUE(model().remove_tag(numbered_tag(0x11).id));
  EXPECT_FALSE(model().remove_tag(numbered_tag(0x11).id));
  // With the first tag gone the second answers, and its byte 0 is still 0: the earlier write did
  // not reach it.
  EXPECT_EQ(ask(kRead, read_request(0, 1)).data, (Bytes{1, 0x25, 0x26, 0x27, 0x28, 0}));
}

TEST_F(Tags, AddingAKnownIdReplacesTheTagWhereItStands) {
  model().add_tag(numbered_tag(0x11));
  model().add_tag(numbered_tag(0x21));
  // Same id, other antenna: the tag keeps its first place and the field stays at two.
  model().add_tag(numbered_tag(0x11, 3));
  const auto tags = model().tags();
  ASSERT_EQ(tags.size(), 2U);
  EXPECT_EQ(tags[0].antenna, 3);
  EXPECT_EQ(tags[1].id, numbered_tag(0x21).id);
}

TEST_F(Tags, IdentificationBuildsOneRecordPerTagInFieldOrder) {
  model().add_tag(numbered_tag(0x11, 2));
  Tag second = numbered_tag(0x21, 4);
  second.signal = 0x9B;
  model().add_tag(second);
  ASSERT_EQ(ask(kIdentify).status, kStatusDone);
  ASSERT_EQ(ask(kIdentify).status, kStatusDone);
  // Antenna, eight id bytes, signal, rounds seen: 11 bytes. 0xC0 is the signal of a tag that sets
  // none, and the final 2 comes from the two rounds above.
  const Bytes first_record{2, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0xC0, 2};
  const Bytes second_record{4, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x9B, 2};
  // The second round replaced the first round's records instead of adding to them.
  EXPECT_EQ(ask(kTagData).data, concat({{2}, first_record, second_record}));
  // Fetching empties the list, so the next reply carries only a count of 0.
  EXPECT_EQ(ask(kTagData).data, Bytes{0});

  model().clear_tags();
  // An empty field is no error: identification is done and leaves no records.
  ASSERT_EQ(ask(kIdentify).status, kStatusDone);
  EXPECT_EQ(ask(kTagData).data, Bytes{0});
}

TEST_F(Tags, RecordsComeOutInRepliesOfAtMostTwentyTwo) {
  // Steps of 8 keep the eight-byte ids apart, and the highest byte, 29 * 8 + 7 = 239, still fits.
  for (std::uint8_t i = 0; i < 30; ++i) model().add_tag(numbered_tag(static_cast<std::uint8_t>(i * 8)));
  ASSERT_EQ(ask(kIdentify).status, kStatusDone);
  ASSERT_EQ(model().waiting_records().size(), 30U);

  const Reply full = ask(kTagData);
  // 22 records and the count take 1 + 22 * 11 = 243 bytes. A 23rd would make 254, while the
  // one-byte length, which also counts status and checksum, leaves at most 253.
  ASSERT_EQ(full.data.size(), 1 + 22 * kTagRecordSize);
  EXPECT_EQ(full.data[0], 22);
  const Reply rest = ask(kTagData);
  ASSERT_EQ(rest.data.size(), 1 + 8 * kTagRecordSize);
  EXPECT_EQ(rest.data[0], 8);
  // The first id byte of the last record of each reply: tags 21 and 29.
  EXPECT_EQ(full.data[1 + 21 * kTagRecordSize + 1], 21 * 8);
  EXPECT_EQ(rest.data[1 + 7 * kTagRecordSize + 1], 29 * 8);
  EXPECT_EQ(ask(kTagData).data, Bytes{0});
  EXPECT_TRUE(model().waiting_records().empty());
}

}  // namespace
}  // namespace quennet::sim::test
