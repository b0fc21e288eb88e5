// The benchmarks and their names; figures.cpp sets each result beside its floor.
#pragma once

namespace quennet::bench {

namespace name {
// Floors: what the machine itself costs.
inline constexpr const char* kSleep = "Floor/Sleep5ms";
inline constexpr const char* kLoopbackRoundTrip = "Floor/LoopbackRoundTrip";
inline constexpr const char* kPtyRoundTrip = "Floor/PtyRoundTrip";
// The library against the simulator, through the C++ face (quennet/reader.hpp).
inline constexpr const char* kExchangeTcp = "Exchange/Tcp";
inline constexpr const char* kExchangePty = "Exchange/Pty";
// The same exchanges through the C export itself: what the face adds is the difference.
inline constexpr const char* kExchangeTcpCCall = "Exchange/TcpCCall";
inline constexpr const char* kExchangePtyCCall = "Exchange/PtyCCall";
inline constexpr const char* kSettingsRead = "SettingsRead/Tcp";
// Followed by "/<links>".
inline constexpr const char* kManyLinks = "ManyLinks";
inline constexpr const char* kManyBareLinks = "ManyBareLinks";
inline constexpr const char* kManyLinksOnBarePeers = "ManyLinksOnBarePeers";
inline constexpr const char* kSilentTcp = "Silent/TcpReceiveTimeout";
inline constexpr const char* kSilentSerial = "Silent/SerialHeaderTimeout";
inline constexpr const char* kSilentToolSerial = "Silent/ToolSerialTimeout";
// A silent reader asked again right after its time-out: the rest of the window, then the call.
inline constexpr const char* kSilentTcpAgain = "Silent/TcpAgainAtOnce";
inline constexpr const char* kSilentSerialAgain = "Silent/SerialAgainAtOnce";
}  // namespace name

namespace counter {
// Heap allocations per library call, on the calling thread.
inline constexpr const char* kAllocations = "allocs_per_call";
// ManyLinks: one link's settings read, averaged over the links.
inline constexpr const char* kPerLinkMs = "per_link_ms";
// ManyLinks: the slowest link's own time.
inline constexpr const char* kSlowestLinkMs = "slowest_link_ms";
// ManyLinks: from the first link's start to the last link's start.
inline constexpr const char* kStartSpreadMs = "start_spread_ms";
// ManyLinks: the process's CPU time over wall time times the cores.
inline constexpr const char* kCpuBusy = "cpu_busy";
}  // namespace counter

inline constexpr int kManyLinksCounts[] = {1, 8, 64, 256};

void register_benchmarks();

}  // namespace quennet::bench
