// Texts for result codes.
#include <quennet/quennet.h>

namespace {

// One row of the lookup table; text points to a string literal, which lives as long as the library
// is loaded.
struct ResultText {
  int result;
  const char* text;
};

// Row order carries no meaning, as the lookup compares codes one by one. A result code without a
// row here gets the fallback text.
constexpr ResultText kResultTexts[] = {
    {QUENNET_OK, "success"},
    {QUENNET_SERIAL_CLOSED, "serial port closed"},
    {QUENNET_ERR_SEND, "sending the command failed"},
    {QUENNET_ERR_RECEIVE, "no reply from the reader"},
    {QUENNET_ERR_REPLY, "bad or refused reply"},
    {QUENNET_ERR_CHECKSUM, "reply checksum wrong"},
    {QUENNET_ERR_LINK_CHOICE, "exactly one of the serial and TCP handles must be given"},
    {QUENNET_ERR_ARGUMENT, "invalid argument"},
    {QUENNET_ERR_SOCKET_LAYER, "socket layer unavailable"},
    {QUENNET_ERR_CONNECT, "connection failed"},
    {QUENNET_ERR_OPEN, "serial port cannot be opened or is in use"},
    {QUENNET_ERR_GET_SETTINGS, "serial port settings cannot be read"},
    {QUENNET_ERR_SET_SETTINGS, "serial port settings or baud rate refused"},
    {QUENNET_ERR_SET_TIMEOUTS, "serial port time-outs refused"},
    {QUENNET_ERR_NO_HANDLE, "no handle given"},
    {QUENNET_ERR_BLOCKING_MODE, "socket blocking mode cannot be switched"},
};

}  // namespace

// Searches the table from the top and returns the text of the matching row. The result is never
// null and belongs to the library, so callers must not free it.
extern "C" QUENNET_API const char* Quennet_ResultText(int result) {
  for (const ResultText& entry : kResultTexts)
    if (entry.result == result) return entry.text;
  return "unknown result";
}
