// The reader's command codes.
#pragma once

#include <cstdint>

namespace quennet::code {

// Each value travels as byte 3 of a command frame, where frame::compose puts it, so a changed
// value asks the reader for something else. None of them may become 0x3F, frame::kNoReplyCode,
// because command::transact goes on to validate a reply.
inline constexpr std::uint8_t kSetReaderTime = 0x10;
inline constexpr std::uint8_t kGetReaderTime = 0x11;
inline constexpr std::uint8_t kSetTagMode = 0x15;
inline constexpr std::uint8_t kGetTagMode = 0x16;
// Sent with one data byte, so its frame is 6 bytes long and its length byte is 3.
inline constexpr std::uint8_t kSetReaderBaud = 0x20;
inline constexpr std::uint8_t kResetReader = 0x21;
inline constexpr std::uint8_t kGetVersion = 0x22;
inline constexpr std::uint8_t kWriteParameter = 0x23;
inline constexpr std::uint8_t kReadParameter = 0x24;
inline constexpr std::uint8_t kSetRfPower = 0x25;
inline constexpr std::uint8_t kGetRfPower = 0x26;
inline constexpr std::uint8_t kSetFreqPoints = 0x27;
inline constexpr std::uint8_t kGetFreqPoints = 0x28;
inline constexpr std::uint8_t kSetAntenna = 0x29;
inline constexpr std::uint8_t kGetAntenna = 0x2A;
inline constexpr std::uint8_t kGetNetwork = 0x2B;
inline constexpr std::uint8_t kSetNetwork = 0x2C;
inline constexpr std::uint8_t kSetOutPort = 0x2D;
inline constexpr std::uint8_t kGetInPort = 0x2E;
inline constexpr std::uint8_t kSetTestMode = 0x2F;
// Sent without data: the frame is 5 bytes and its length byte 2.
inline constexpr std::uint8_t kErrorQuery = 0x3E;
inline constexpr std::uint8_t kTagDiscern = 0x90;
inline constexpr std::uint8_t kCloseRf = 0x91;
inline constexpr std::uint8_t kTagControl = 0x92;
inline constexpr std::uint8_t kTagRead = 0x93;
inline constexpr std::uint8_t kTagWrite = 0x94;
inline constexpr std::uint8_t kGetTagData = 0x9A;
inline constexpr std::uint8_t kGetReaderStatus = 0x9D;

}  // namespace quennet::code
