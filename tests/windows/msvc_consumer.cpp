// A program built the way Microsoft's compiler builds one: MSVC name mangling and calling
// conventions, no C runtime, linked against quennet.lib alone (plus kernel32 for the process).
// Usage: msvc_consumer PORT MAJOR MINOR. It reads the reader's version over TCP from
// 127.0.0.1:PORT, expects MAJOR.MINOR, and copies both records with their operator=. Exit code
// 0 when all of it worked; otherwise the number of the step that failed, with a line on
// standard output.
#include <quennet/quennet.h>

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
}

namespace {

constexpr unsigned long kStandardOutput = static_cast<unsigned long>(-11);

void say(const char* text) {
  unsigned long size = 0;
  while (text[size] != '\0') ++size;
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStandardOutput), text, size, &written, nullptr);
}

[[noreturn]] void fail(unsigned int step, const char* what) {
  say("msvc_consumer: ");
  say(what);
  say("\n");
  ExitProcess(step);
}

// The arguments after the program's name, as numbers; -1 for one that is missing or not a
// number.
struct Arguments {
  const char* rest;

  explicit Arguments(const char* line) : rest(line) {
    const char end_of_name = *rest == '"' ? '"' : ' ';
    if (*rest == '"') ++rest;
    while (*rest != '\0' && *rest != end_of_name) ++rest;
    if (*rest == '"') ++rest;
  }

  int next() {
    while (*rest == ' ') ++rest;
    if (*rest < '0' || *rest > '9') return -1;
    int value = 0;
    while (*rest >= '0' && *rest <= '9' && value < 100000) value = value * 10 + (*rest++ - '0');
    return value;
  }
};

}  // namespace

extern "C" void start() {
  Arguments arguments(GetCommandLineA());
  const int port = arguments.next();
  const int want_major = arguments.next();
  const int want_minor = arguments.next();
  if (port <= 0 || port > 65535 || want_major < 0 || want_minor < 0)
    fail(1, "usage: msvc_consumer PORT MAJOR MINOR");

  QuennetHandle sock = 0;
  if (Socket_ConnectSocket(&sock, "127.0.0.1", port) != QUENNET_OK) fail(2, "Socket_ConnectSocket failed");
  unsigned char major = 0xEE;
  unsigned char minor = 0xEE;
  const int got = Config_GetLocatorVersion(0, sock, &major, &minor, 0xFF);
  Socket_CloseSocket(sock);
  if (got != QUENNET_OK) fail(3, Quennet_ResultText(got));
  if (major != want_major || minor != want_minor) fail(4, "Config_GetLocatorVersion gave another version");

  const ReaderTime set(1, 2, 3, 4, 5, 6, 7);
  ReaderTime copy(0, 0, 0, 0, 0, 0, 0);
  ReaderTime& assigned = (copy = set);
  if (&assigned != &copy || copy.first != 1 || copy.fourth != 4 || copy.seventh != 7)
    fail(5, "ReaderTime::operator= did not copy the record");

  const hComSocket links(0x1234, 0x5678);
  hComSocket other(0, 0);
  hComSocket& assigned_links = (other = links);
  if (&assigned_links != &other || other.hCom != 0x1234 || other.sock != 0x5678)
    fail(6, "hComSocket::operator= did not copy the record");

  say("msvc_consumer: the version over TCP as expected, both records copied\n");
  ExitProcess(0);
}
