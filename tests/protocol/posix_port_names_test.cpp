/*
 * Checks how a port name becomes a device path. The fixture gives each test an empty ports folder
 * of its own, so links on the user's machine cannot change the results. A name is looked up there
 * first, then by COM number, and any other name passes through as given.
 */
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace quennet::os {
namespace {

namespace fs = std::filesystem;

// Turns a refusal into nullopt, so that a table can expect it like any other result.
std::optional<std::string> resolve(const char* name) {
  char path[256];
  if (!resolve_port_name(name, path, sizeof path)) return std::nullopt;
  return std::string(path);
}

// Points XDG_CONFIG_HOME at a fresh folder for the test's lifetime.
class PortNames : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quennet-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    config_ = pattern;
    fs::create_directories(config_ / "quennet" / "ports");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer. An unset variable stays nullopt, so
    // TearDown can tell it from an empty one.
    if (old != nullptr) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config_);
  }
  fs::path ports() const { return config_ / "quennet" / "ports"; }

  fs::path config_;
  std::optional<std::string> saved_;
};

struct NameCase {
  const char* name;
  std::optional<std::string> expected;
};

// The cases pin the edges of the number ranges: 1 and 32 give ttyS0 and ttyS31, 33 starts ttyUSB,
// 65 and 96 give ttyACM0 and ttyACM31, and 97 has no device.
TEST_F(PortNames, KernelNumbersAndPlainPaths) {
  const NameCase cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM1", "/dev/ttyS0"},
      {"com32", "/dev/ttyS31"},
      {"COM33", "/dev/ttyUSB0"},
      {"\\\\.\\COM65", "/dev/ttyACM0"},
      {"Com96", "/dev/ttyACM31"},
      {"COM97", std::nullopt},
      // Not COM names: used as given.
      {"COM0", "COM0"},
      {"COM01", "COM01"},
      {"COM3x", "COM3x"},
      {"COM", "COM"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(resolve(c.name), c.expected) << c.name;
}

// The link's own path is returned, not its target. Link names are lower case whatever the caller
// typed, and a link also serves a number such as 200 that has no kernel device.
TEST_F(PortNames, UserLinkComesFirst) {
  fs::create_symlink("/dev/null", ports() / "com1");
  fs::create_symlink("/dev/null", ports() / "com200");
  EXPECT_EQ(resolve("COM1"), (ports() / "com1").string());
  EXPECT_EQ(resolve("com200"), (ports() / "com200").string());
  // A dangling link still names the port: opening it then fails as "missing".
  fs::create_symlink("/nonexistent-device", ports() / "com2");
  EXPECT_EQ(resolve("COM2"), (ports() / "com2").string());
}

TEST_F(PortNames, RelativeConfigHomeFallsBackToHome) {
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  ::setenv("HOME", config_.c_str(), 1);
  fs::create_directories(config_ / ".config" / "quennet" / "ports");
  fs::create_symlink("/dev/null", config_ / ".config" / "quennet" / "ports" / "com4");
  EXPECT_EQ(resolve("COM4"), (config_ / ".config" / "quennet" / "ports" / "com4").string());
  ::setenv("HOME", saved_home.c_str(), 1);
}

// "/dev/ttyUSB0" needs 13 bytes with its terminator. "COM33" would fit as typed, but it is the
// resolved path that has to.
TEST_F(PortNames, PathThatDoesNotFitIsRefused) {
  char path[8];
  EXPECT_FALSE(resolve_port_name("/dev/ttyUSB0", path, sizeof path));
  EXPECT_FALSE(resolve_port_name("COM33", path, sizeof path));
}

}  // namespace
}  // namespace quennet::os
