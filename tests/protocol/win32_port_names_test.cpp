// Port names on Windows: COMn becomes the device name that reaches every port number; every
// other name, the device form included, passes as given.
#include "os/os.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quennet::os {
namespace {

std::optional<std::string> resolve(const char* name, std::size_t room = kPortPathSize) {
  std::string path(room, '\0');
  if (!resolve_port_name(name, path.data(), room)) return std::nullopt;
  return std::string(path.c_str());
}

TEST(PortNames, ComNamesBecomeDeviceNames) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", "\\\\.\\COM1"},       {"com3", "\\\\.\\com3"},     {"COM10", "\\\\.\\COM10"},
      {"COM255", "\\\\.\\COM255"},   {"\\\\.\\COM4", "\\\\.\\COM4"},
      // Not a COM number: as given.
      {"COM", "COM"},                {"COM0", "COM0"},            {"COM1x", "COM1x"},
      {"NUL", "NUL"},                {"COM 1", "COM 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.name), std::optional<std::string>(c.path)) << c.name;
}

TEST(PortNames, PathThatDoesNotFitIsRefused) {
  EXPECT_EQ(resolve("COM12", 9), std::nullopt);
  EXPECT_EQ(resolve("COM12", 10), std::optional<std::string>("\\\\.\\COM12"));
}

}  // namespace
}  // namespace quennet::os
