// `quennet exporter` where the exporter is not built (the Windows builds): named, so that --help
// says where it runs, and refused when given.
#include "exporter_command.h"

#include "input/typed_text.h"

#include <CLI/CLI.hpp>

namespace quennet::cli::exporter {

ExporterCommand add_exporter_command(CLI::App& parent) {
  CLI::App* app = parent.add_subcommand(
      "exporter", "Serve readers to Prometheus: not in the Windows builds (run the Linux build's quennet exporter)");
  app->set_help_flag("-h,--help", "Print this help message and exit");
  app->allow_extras();
  return {
      app, []() -> int {
        throw UsageError("exporter: not part of the Windows builds; the exporter runs on Linux (the Debian package)");
      }};
}

}  // namespace quennet::cli::exporter
