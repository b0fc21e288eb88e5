// The program against readers that misbehave: each ends in time with its failure class and
// exit status, never a success built from bytes that were not the answer.
#include "hostile_reader.h"
#include "program.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

namespace quennet::cli::test {
namespace {

using Json = nlohmann::json;
using testing_support::HostileReader;
using testing_support::Misbehaviour;
using namespace std::chrono_literals;

// Pairs every table row with both link kinds and runs the program once for each pair. A test
// starts a HostileReader with the row's misbehaviour, builds the --reader name from the port or
// device it reports, and hands that to run_quennet. The exit status and the JSON report must then
// both match the row, so the two ways of telling a failure cannot drift apart.
struct HostileCase {
  const char* name;
  Misbehaviour first;
  std::chrono::milliseconds late;
  int status;
  const char* failure;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

const HostileCase kCases[] = {
    {"Silent", Misbehaviour::Silent, 0ms, 4, "no_answer"},
    {"Late200ms", Misbehaviour::Late, 200ms, 4, "no_answer"},
    {"Garbage", Misbehaviour::Garbage, 0ms, 5, "bad_reply"},
    {"Truncated", Misbehaviour::Truncated, 0ms, 5, "bad_reply"},
    {"StatusOnlyToAGet", Misbehaviour::StatusOnly, 0ms, 5, "bad_reply"},
    {"WrongChecksum", Misbehaviour::WrongChecksum, 0ms, 5, "bad_reply"},
};

class HostileReaders : public ::testing::TestWithParam<std::tuple<LinkKind, HostileCase>> {};

TEST_P(HostileReaders, EndInTimeWithTheirFailureNeverASuccess) {
  const auto& [kind, row] = GetParam();
  const bool tcp = kind == LinkKind::Tcp;
  HostileReader reader(tcp ? HostileReader::Side::Tcp : HostileReader::Side::Pty, row.first, row.late,
                       tcp ? 2000ms : 650ms);
  const std::string name =
      tcp ? "tcp:127.0.0.1:" + std::to_string(reader.port()) : "serial:" + reader.device();

  // Past 20 seconds run_quennet kills the program and gives status -1, which no row expects, so a
  // hang fails the test.
  const ProgramRun run = run_quennet({"--reader", name, "--json", "version"}, Stdout::Pipe, {}, 20s);

  EXPECT_EQ(run.status, row.status) << run.err;
  // Parsing throws unless standard output is JSON, so with --json a failure must be reported there
  // too.
  const Json report = Json::parse(run.out);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["failure"], row.failure);
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileReaders,
                         ::testing::Combine(::testing::Values(LinkKind::Tcp, LinkKind::Pty), ::testing::ValuesIn(kCases)),
                         [](const auto& suite_param) {
                           // Link and row join into names such as TcpSilent, which must be unique
                           // and free of punctuation for GoogleTest.
                           return link_name(std::get<0>(suite_param.param)) + std::get<1>(suite_param.param).name;
                         });

}  // namespace
}  // namespace quennet::cli::test
