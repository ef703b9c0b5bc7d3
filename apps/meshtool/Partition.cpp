// meshtool partition: the elements in parts by METIS, written as cell data or one file per part.

#include "meshprobe/Partition.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

#include "meshtool/Subcommand.h"

namespace meshtool {

namespace {

struct PartitionOptions {
  std::int32_t parts = 0;
  bool split = false;
  bool ghosts = false;
};

int runPartition(Session& session, const PartitionOptions& own) {
  const CommonOptions& options = session.options();
  const std::string& output = session.chooseOutput();
  meshprobe::PartitionFileOptions files;
  if (!options.to.empty()) files.format = meshprobe::formatFromName(options.to);
  files.split = own.split;
  files.ghosts = own.ghosts;
  // A path that cannot take a partition is refused before the mesh is read.
  session.reportFor(output);
  files.format = meshprobe::partitionFileFormat(output, files);
  files.write = session.writeOptions(*files.format);
  const meshprobe::Mesh mesh = session.load();
  return session.doing("partitioning", [&] {
    session.progress().begin("partitioning " + options.input);
    const meshprobe::DualGraph graph = meshprobe::dualGraph(mesh);
    const meshprobe::Partition partition = meshprobe::partition(mesh, graph, own.parts);
    session.progress().end();
    // A split's messages name the file of the part that failed.
    session.reportFor(own.split ? std::string() : output);
    session.progress().begin("writing " + output, "records");
    files.write.progress = session.progress().hook(recordsOf(mesh));
    const auto written = meshprobe::writePartition(mesh, graph, partition, output, files);
    session.progress().end();
    // With the mesh on standard output, the report goes beside it to standard error.
    std::ostream& report = output == "-" ? std::cerr : std::cout;
    report << (options.json ? meshprobe::partitionJson(partition, written)
                            : meshprobe::partitionText(partition, written));
    return kSuccess;
  });
}

Action definePartition(CLI::App& command, CommonOptions& options) {
  auto own = std::make_shared<PartitionOptions>();
  addInput(command, options, "MESH");
  command.add_option("-n,--parts", own->parts, "number of parts")
      ->required()
      ->check(CLI::Range(1, std::numeric_limits<std::int32_t>::max()));
  auto* split = command.add_flag("--split", own->split, "one file per part (and a .pvtu for VTU)");
  command.add_flag("--ghost", own->ghosts, "with --split: one layer of ghost elements per part")
      ->needs(split);
  addJson(command, options);
  addFormatOptions(command, options, true);
  return [own](Session& session) { return runPartition(session, *own); };
}

}  // namespace

Subcommand partition() {
  return {"partition", "the elements in parts (METIS), as cell data or one file per part",
          "meshtool partition MESH OUT -n K [--split] [--ghost] [--json] [--to vtu|msh] "
          "[write options]",
          definePartition};
}

}  // namespace meshtool
