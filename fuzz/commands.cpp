// Every command export, and the two exchange exports, against a reader that answers anything.
//
// Input layout:
//   [0]     the export: an index into kExports, modulo its size
//   [1]     bit 0: the link, 0 TCP, 1 serial
//           bits 1-2: what a read finds once the reply stream is used up:
//                     0 and 3 nothing (a time-out), 1 a hang-up, 2 an error
//           bits 3-5: the write that fails, counted from 1 (0: none)
//           bit 6: that write moves too few bytes instead of failing outright
//           bit 7: the reader addressed, 0 any reader (255), 1 reader kOneReader
//   [2]     the most bytes one read hands out (0: no limit)
//   [3..6]  four argument bytes; each export says what they mean
//   [7..]   the reply stream: every byte the reader sends, across all the call's exchanges
// Missing header bytes read as 0.
//
// Every out-parameter and in-parameter lives in a heap block of exactly the size the public
// header gives it, so ASan sees a byte read or written past it. After each call:
//   - the result is one the header documents for that export;
//   - a call that failed left every out-parameter as it was (a parameter run: from the byte
//     whose exchange failed on);
//   - a call that succeeded took its answer from one whole reply frame with status 0 and a
//     right checksum, as checked here without the library's frame code, and from the
//     addressed reader's (any reader's when the call went to 255);
//   - the variable-length answers stay within what that frame carries.
#include "fake_wire.h"

#include <quennet/quennet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace quennet::fuzz {
namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::uint8_t kAnyReader = 255;
constexpr std::uint8_t kOneReader = 5;
constexpr std::size_t kAddressAt = 1;
constexpr std::size_t kReplyBufferSize = 1024;
constexpr std::size_t kStatusAt = 3;

[[noreturn]] void broken(const char* export_name, const char* what) {
  std::fprintf(stderr, "%s: %s\n", export_name, what);
  std::abort();
}

// A heap block of exactly `size` bytes, filled with a marker, with a copy to compare against.
class Block {
 public:
  explicit Block(std::size_t size, std::uint8_t marker = 0xA5)
      : bytes_(new std::uint8_t[size]), before_(size, marker), size_(size) {
    std::fill_n(bytes_.get(), size, marker);
  }

  unsigned char* bytes() { return bytes_.get(); }
  int* ints() { return reinterpret_cast<int*>(bytes_.get()); }
  std::size_t size() const { return size_; }
  std::uint8_t operator[](std::size_t at) const { return bytes_[at]; }
  // Sets a byte of the contents the call starts from.
  void preset(std::size_t at, std::uint8_t value) { bytes_[at] = before_[at] = value; }

  bool unchanged_from(std::size_t at) const {
    return at >= size_ || std::equal(bytes_.get() + at, bytes_.get() + size_, before_.begin() + static_cast<long>(at));
  }
  bool unchanged() const { return unchanged_from(0); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::vector<std::uint8_t> before_;
  std::size_t size_;
};

Block ints(std::size_t count) { return Block(count * sizeof(int)); }

// The bytes the last exchange received, read straight from the script.
struct LastReply {
  std::span<const std::uint8_t> bytes;

  // A whole reply frame with status 0 and a zero 8-bit sum, exactly as long as it says.
  bool whole_and_accepted() const {
    if (bytes.size() < 5 || bytes[0] != 0x0B || bytes[kStatusAt] != 0) return false;
    if (bytes.size() != 3u + bytes[2]) return false;
    unsigned sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return (sum & 0xFFu) == 0;
  }
  // Data bytes after the status, checksum excluded.
  std::size_t data_size() const { return bytes.size() < 5 ? 0 : bytes.size() - 5; }
};

class Call {
 public:
  Call(const char* name, bool serial, std::uint8_t reader, std::span<const std::uint8_t, 4> args,
       std::span<const std::uint8_t> stream)
      : name_(name), serial_(serial), reader_(reader), args_(args), stream_(stream) {}

  QuennetHandle hCom() const { return serial_ ? kFakeHandle : 0; }
  QuennetHandle sock() const { return serial_ ? 0 : kFakeHandle; }
  std::uint8_t arg(std::size_t i) const { return args_[i]; }
  // The reader the call addresses.
  int reader() const { return reader_; }
  const char* name() const { return name_; }

  // What the last exchange took as its reply. The serial link reads no further than the reply;
  // a TCP receive takes whatever has arrived and drops what came after the reply (late bytes)
  // with it, so the reply is the front of what was received: the header, then the length it
  // announces unless the header already failed.
  LastReply last_reply() const {
    const WireRecord& record = wire_record();
    std::span<const std::uint8_t> received =
        stream_.subspan(record.exchange_start, record.handed_out - record.exchange_start);
    std::size_t reply = std::min<std::size_t>(received.size(), 3);
    if (reply == 3 && received[0] == 0x0B && received[2] >= 2) reply = 3u + received[2];
    return {received.first(std::min(received.size(), reply))};
  }

  void require(bool holds, const char* what) const {
    if (!holds) broken(name_, what);
  }

  // The checks every command shares; returns `result` for the export's own checks.
  int command(int result, const std::vector<const Block*>& outputs) const {
    static constexpr int kDocumented[] = {QUENNET_OK,          QUENNET_ERR_SEND,     QUENNET_ERR_RECEIVE,
                                          QUENNET_ERR_REPLY,   QUENNET_ERR_CHECKSUM, QUENNET_ERR_ARGUMENT};
    require(std::find(std::begin(kDocumented), std::end(kDocumented), result) != std::end(kDocumented),
            "result is not a documented command result");
    common(result);
    if (result == QUENNET_OK) {
      require(last_reply().whole_and_accepted(), "success without one whole, accepted reply frame");
      require(answers(reader_, last_reply().bytes[kAddressAt]), "another reader's reply taken as the answer");
    } else {
      for (const Block* out : outputs) require(out->unchanged(), "a failed call changed an out-parameter");
    }
    return result;
  }

  // The checks the two exchange exports share.
  void exchange(int result, const Block& frame, const Block& reply) const {
    static constexpr int kDocumented[] = {QUENNET_OK, QUENNET_ERR_SEND, QUENNET_ERR_RECEIVE, QUENNET_ERR_REPLY,
                                          QUENNET_ERR_ARGUMENT};
    require(std::find(std::begin(kDocumented), std::end(kDocumented), result) != std::end(kDocumented),
            "result is not a documented exchange result");
    common(result);
    if (result == QUENNET_ERR_ARGUMENT) {
      require(frame.unchanged() && reply.unchanged(), "a refused call touched its buffers");
      return;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) sum += frame[i];
    require((sum & 0xFFu) == 0, "the frame's checksum was not filled in");
    // The reply buffer holds what arrived, from byte 0, and nothing else changed. After a
    // failure the link drops what the reader still sends, so there the buffer may hold only the
    // first part of what the wire handed out.
    const LastReply last = last_reply();
    std::size_t copied = 0;
    while (copied < last.bytes.size() && reply[copied] == last.bytes[copied]) ++copied;
    if (result == QUENNET_OK) require(copied == last.bytes.size(), "reply bytes differ from the wire");
    require(reply.unchanged_from(copied), "reply bytes past what arrived were changed");
    if (result == QUENNET_OK && frame.size() > 3 && frame[3] != 0x3F) {
      require(last.bytes.size() >= 5 && last.bytes.size() == 3u + last.bytes[2] && last.bytes[kStatusAt] == 0,
              "success without one whole reply with status 0");
      require(answers(frame[kAddressAt], last.bytes[kAddressAt]), "another reader's reply taken as the answer");
    }
  }

 private:
  void common(int result) const {
    const WireRecord& record = wire_record();
    require(!record.foreign_handle, "the link was called with a handle the caller never gave");
    if (result == QUENNET_ERR_ARGUMENT) require(record.writes == 0, "a refused call wrote to the link");
    require(std::strcmp(Quennet_ResultText(result), "unknown result") != 0, "the result has no text");
  }

  static bool answers(std::uint8_t asked, std::uint8_t replied) { return asked == kAnyReader || replied == asked; }

  const char* name_;
  bool serial_;
  std::uint8_t reader_;
  std::span<const std::uint8_t, 4> args_;
  std::span<const std::uint8_t> stream_;
};

// A get command with fixed-size out-parameters only.
template <typename Run>
void simple_get(const Call& c, std::initializer_list<std::size_t> sizes, Run run) {
  std::vector<Block> outs;
  for (std::size_t size : sizes) outs.emplace_back(size);
  std::vector<const Block*> views;
  for (const Block& out : outs) views.push_back(&out);
  c.command(run(outs), views);
}

struct Export {
  const char* name;
  void (*run)(const Call& c);
};

// In the header's order. Arguments: a0..a3 are the four argument bytes.
const Export kExports[] = {
    {"Config_GetLocatorVersion",
     [](const Call& c) {
       simple_get(c, {1, 1}, [&](std::vector<Block>& o) {
         return Config_GetLocatorVersion(c.hCom(), c.sock(), o[0].bytes(), o[1].bytes(), c.reader());
       });
     }},
    {"Config_ResetReader", [](const Call& c) { c.command(Config_ResetReader(c.hCom(), c.sock(), c.reader()), {}); }},
    // a0, a1: the baud code, low byte first.
    {"Config_SetReaderBaud",
     [](const Call& c) {
       c.command(Config_SetReaderBaud(c.hCom(), c.sock(), c.arg(0) | c.arg(1) << 8, c.reader()), {});
     }},
    {"ErrorQuery", [](const Call& c) { c.command(ErrorQuery(c.hCom(), c.sock(), c.reader()), {}); }},
    {"Config_SetIntrnetAccess",
     [](const Call& c) {
       Block ip(4), mask(4), gateway(4), value16(2);
       c.command(Config_SetIntrnetAccess(c.hCom(), c.sock(), ip.bytes(), mask.bytes(), gateway.bytes(),
                                         value16.bytes(), c.reader()),
                 {});
     }},
    {"Config_GetIntrnetAccess",
     [](const Call& c) {
       simple_get(c, {4, 4, 4, 2}, [&](std::vector<Block>& o) {
         return Config_GetIntrnetAccess(c.hCom(), c.sock(), o[0].bytes(), o[1].bytes(), o[2].bytes(), o[3].bytes(),
                                        c.reader());
       });
     }},
    // a0: the address; a1, a2: the count, low byte first (only its low byte counts).
    {"Parameter_SetReader",
     [](const Call& c) {
       Block data(c.arg(1));
       c.command(Parameter_SetReader(c.hCom(), c.sock(), c.arg(0), c.arg(1) | c.arg(2) << 8, data.bytes(), c.reader()),
                 {});
     }},
    // a0: the address; a1: the count.
    {"Parameter_GetReader",
     [](const Call& c) {
       Block data(c.arg(1));
       const int result = Parameter_GetReader(c.hCom(), c.sock(), c.arg(0), c.arg(1), data.bytes(), c.reader());
       c.command(result, {});
       // One exchange per byte: the bytes from the failing exchange's on keep their contents.
       if (result != QUENNET_OK) {
         const std::size_t writes = wire_record().writes;
         c.require(data.unchanged_from(writes == 0 ? 0 : writes - 1), "a failed run changed bytes it never read");
       }
     }},
    {"Config_SetRfPower",
     [](const Call& c) {
       Block power(4);
       c.command(Config_SetRfPower(c.hCom(), c.sock(), power.bytes(), c.reader()), {});
     }},
    {"Config_GetRfPower",
     [](const Call& c) {
       simple_get(c, {4}, [&](std::vector<Block>& o) {
         return Config_GetRfPower(c.hCom(), c.sock(), o[0].bytes(), c.reader());
       });
     }},
    // a0: the point count; the points array holds that many (one for count 0).
    {"Config_SetFreqPoint",
     [](const Call& c) {
       Block points = ints(std::max<std::size_t>(c.arg(0), 1));
       c.command(Config_SetFreqPoint(c.hCom(), c.sock(), c.arg(0), points.ints(), c.reader()), {});
     }},
    {"Config_GetFreqPoint",
     [](const Call& c) {
       Block count = ints(1);
       Block points = ints(255);
       const int result = c.command(Config_GetFreqPoint(c.hCom(), c.sock(), count.ints(), points.ints(), c.reader()),
                                    {&count, &points});
       if (result != QUENNET_OK) return;
       const int n = count.ints()[0];
       const std::size_t carried = c.last_reply().data_size() == 0 ? 0 : c.last_reply().data_size() - 1;
       c.require(n >= 0 && static_cast<std::size_t>(n) <= carried, "more points than the reply carries");
       c.require(points.unchanged_from(std::max(n, 1) * sizeof(int)), "points written past the count");
     }},
    {"Config_SetAntenna",
     [](const Call& c) { c.command(Config_SetAntenna(c.hCom(), c.sock(), c.arg(0), c.reader()), {}); }},
    {"Config_GetAntenna",
     [](const Call& c) {
       simple_get(c, {sizeof(int), sizeof(int)}, [&](std::vector<Block>& o) {
         return Config_GetAntenna(c.hCom(), c.sock(), o[0].ints(), o[1].ints(), c.reader());
       });
     }},
    {"Config_SetSingleFastTagMode",
     [](const Call& c) { c.command(Config_SetSingleFastTagMode(c.hCom(), c.sock(), c.arg(0), c.reader()), {}); }},
    {"Config_GetSingleFastTagMode",
     [](const Call& c) {
       simple_get(c, {1}, [&](std::vector<Block>& o) {
         return Config_GetSingleFastTagMode(c.hCom(), c.sock(), o[0].bytes(), c.reader());
       });
     }},
    {"Config_SetTestMode",
     [](const Call& c) { c.command(Config_SetTestMode(c.hCom(), c.sock(), c.arg(0), c.reader()), {}); }},
    {"Activty_SetSensitivity",
     [](const Call& c) { c.command(Activty_SetSensitivity(c.hCom(), c.sock(), c.arg(0), c.reader()), {}); }},
    {"Activty_GetSensitivity",
     [](const Call& c) {
       simple_get(c, {sizeof(int)}, [&](std::vector<Block>& o) {
         return Activty_GetSensitivity(c.hCom(), c.sock(), o[0].ints(), c.reader());
       });
     }},
    // a0: the port; a1: the value.
    {"Config_SetOutPort",
     [](const Call& c) { c.command(Config_SetOutPort(c.hCom(), c.sock(), c.arg(0), c.arg(1), c.reader()), {}); }},
    {"Config_GetInPort",
     [](const Call& c) {
       simple_get(c, {1}, [&](std::vector<Block>& o) {
         return Config_GetInPort(c.hCom(), c.sock(), c.arg(0), o[0].bytes(), c.reader());
       });
     }},
    {"Config_SetReaderTime",
     [](const Call& c) {
       c.command(Config_SetReaderTime(c.hCom(), c.sock(), ReaderTime{c.arg(0), c.arg(1), c.arg(2), c.arg(3), 0, 0, 0},
                                      c.reader()),
                 {});
     }},
    {"Config_GetReaderTime",
     [](const Call& c) {
       simple_get(c, {sizeof(ReaderTime)}, [&](std::vector<Block>& o) {
         return Config_GetReaderTime(c.hCom(), c.sock(), reinterpret_cast<ReaderTime*>(o[0].bytes()), c.reader());
       });
     }},
    {"Activty_TagDiscern", [](const Call& c) { c.command(Activty_TagDiscern(c.hCom(), c.sock(), c.reader()), {}); }},
    {"Activty_CloseRF", [](const Call& c) { c.command(Activty_CloseRF(c.hCom(), c.sock(), c.reader()), {}); }},
    // a0: the control code.
    {"Activty_TagControl",
     [](const Call& c) {
       Block access(4), head(5);
       c.command(Activty_TagControl(c.hCom(), c.sock(), access.bytes(), c.arg(0), head.bytes(), c.reader()), {&head});
     }},
    // a0: the tag address; a1: the data length; the result head holds 5 + that many bytes.
    {"Activty_TagRead",
     [](const Call& c) {
       Block access(4), head(5u + c.arg(1));
       c.command(Activty_TagRead(c.hCom(), c.sock(), access.bytes(), c.arg(0), c.arg(1), head.bytes(), c.reader()),
                 {&head});
     }},
    // a0: the tag address; a1: the data length; a2 bit 0: no data block when the length is 0.
    {"Activty_TagWrite",
     [](const Call& c) {
       Block access(4), data(c.arg(1)), head(5);
       const unsigned char* tag_data = c.arg(1) == 0 && (c.arg(2) & 1) ? nullptr : data.bytes();
       c.command(Activty_TagWrite(c.hCom(), c.sock(), access.bytes(), c.arg(0), c.arg(1), tag_data, head.bytes(),
                                  c.reader()),
                 {&head});
     }},
    {"Activty_GetTagData",
     [](const Call& c) {
       Block records(255 * QUENNET_TAG_RECORD_SIZE);
       Block count = ints(1);
       const int result = c.command(Activty_GetTagData(c.hCom(), c.sock(), records.bytes(), count.ints(), c.reader()),
                                    {&records, &count});
       if (result != QUENNET_OK) return;
       const int n = count.ints()[0];
       const std::size_t data = c.last_reply().data_size();
       const std::size_t carried = data == 0 ? 0 : (data - 1) / QUENNET_TAG_RECORD_SIZE;
       c.require(n >= 0 && static_cast<std::size_t>(n) <= carried, "more records than the reply carries");
       c.require(records.unchanged_from(static_cast<std::size_t>(n) * QUENNET_TAG_RECORD_SIZE),
                 "records written past the count");
     }},
    {"Activty_GetReaderStatus",
     [](const Call& c) {
       simple_get(c, {1}, [&](std::vector<Block>& o) {
         return Activty_GetReaderStatus(c.hCom(), c.sock(), o[0].bytes(), c.reader());
       });
     }},
    // a0: the frame length (the frame block holds exactly that many bytes); a1: its code byte.
    // Its address byte is the reader the call addresses.
    {"Socket_SendAndRecv",
     [](const Call& c) {
       Block frame(c.arg(0), 0), reply(kReplyBufferSize);
       if (frame.size() > kAddressAt) frame.preset(kAddressAt, static_cast<std::uint8_t>(c.reader()));
       if (frame.size() > 3) frame.preset(3, c.arg(1));
       c.exchange(Socket_SendAndRecv(kFakeHandle, frame.bytes(), reply.bytes(), c.arg(0)), frame, reply);
     }},
    {"Serial_SendAndRecv",
     [](const Call& c) {
       Block frame(c.arg(0), 0), reply(kReplyBufferSize);
       if (frame.size() > kAddressAt) frame.preset(kAddressAt, static_cast<std::uint8_t>(c.reader()));
       if (frame.size() > 3) frame.preset(3, c.arg(1));
       c.exchange(Serial_SendAndRecv(kFakeHandle, frame.bytes(), reply.bytes(), c.arg(0)), frame, reply);
     }},
};

}  // namespace
}  // namespace quennet::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quennet::fuzz;
  std::array<std::uint8_t, kHeaderSize> header{};
  std::copy_n(data, std::min(size, kHeaderSize), header.begin());
  const std::span<const std::uint8_t> stream =
      size > kHeaderSize ? std::span(data + kHeaderSize, size - kHeaderSize) : std::span<const std::uint8_t>{};

  const Export& chosen = kExports[header[0] % std::size(kExports)];
  const std::uint8_t wire = header[1];
  WireScript script;
  script.stream = stream;
  script.chunk = header[2];
  script.end = (wire >> 1 & 3) == 1 ? WireScript::End::HungUp
               : (wire >> 1 & 3) == 2 ? WireScript::End::Failed
                                      : WireScript::End::TimedOut;
  script.failing_write = wire >> 3 & 7;
  script.short_write = (wire & 0x40) != 0;
  start_wire(script);

  const Call call(chosen.name, (wire & 1) != 0, (wire & 0x80) != 0 ? kOneReader : kAnyReader, std::span<const std::uint8_t, 4>(header.data() + 3, 4), stream);
  chosen.run(call);
  return 0;
}
