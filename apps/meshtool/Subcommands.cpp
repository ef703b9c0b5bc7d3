#include "meshtool/Subcommand.h"

namespace meshtool {

// Each subcommand is defined in the unit of its name; a new one is its unit and a line here.
Subcommand info();
Subcommand check();
Subcommand quality();
Subcommand query();
Subcommand refine();
Subcommand convert();
Subcommand partition();

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> all = {info(),   check(),   quality(),  query(),
                                              refine(), convert(), partition()};
  return all;
}

}  // namespace meshtool
