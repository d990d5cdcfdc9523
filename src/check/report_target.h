// Whether lowmode can create its report under the name answered: found by
// looking at the file system (stat, access), never by creating anything.
#pragma once

#include <optional>
#include <string>

namespace lowmode::check {

// lowmode creates (or empties) its report with fopen(name, "w") right after
// reading the name, from the folder it runs in, and stops with "Cannot
// create output file" and status 1 when it cannot. `name` is resolved
// against the current folder the same way, and like fopen's argument ends
// at its first NUL byte. Returns nothing when the file
// system shows no reason the report cannot be created (an empty name, which
// lowmode cannot even try, is told elsewhere); otherwise what lowmode says
// and why, such as
//   Cannot create output file: 'out/r.txt' (No such file or directory):
//   there is no folder /home/ann/models/out
std::optional<std::string> report_target_fault(const std::string& name);

}  // namespace lowmode::check
