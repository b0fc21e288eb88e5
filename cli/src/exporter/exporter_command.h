// `quennet exporter`: the readers of an inventory for Prometheus (see exporter_server.h). Linux
// builds serve it; the Windows builds name the command and say that it is not theirs.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace quennet::cli::exporter {

struct ExporterCommand {
  CLI::App* app = nullptr;
  // The command's exit status, once the parser entered `app`; throws UsageError.
  std::function<int()> run;
};

ExporterCommand add_exporter_command(CLI::App& parent);

}  // namespace quennet::cli::exporter
