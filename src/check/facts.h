// Everything lowmode-check finds about one answer file, as facts: one
// structure that both the text and the JSON output are written from, so
// the two cannot say different things.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/modes_table.h"

namespace lowmode::check {

struct FaultFact {
  long line = 0, column = 0;  // from 1
  std::string text;
};

struct Facts {
  int status = 0;
  std::string summary, advice;  // the verdict
  // What was read.
  bool n_read = false;
  int n = 0;
  bool report_read = false;
  std::string report;
  std::optional<double> shift;  // sigma, with the shift choice 2
  std::vector<FaultFact> faults;
  // The listing, where the run reached the passes.
  bool listed = false;
  bool stopped = false;           // at a vanishing pivot
  double lambda = 0.0, omega = 0.0, fn = 0.0;
  std::vector<double> mode_shape;
  int mode = -1;  // the listing's mode (from 1), -1 for none
  int of = -1;    // the number of finite modes, -1 where unknown
  // With --modes.
  std::optional<ModesTable> modes;
};

}  // namespace lowmode::check
