// lowmode-check's words and JSON, written from its facts: the "Modes"
// section of the text, and the one JSON object that replaces the text.
#pragma once

#include <string>

#include "check/facts.h"

namespace lowmode::check {

// The "Modes" section, heading included, ending with a line end.
std::string modes_section(const ModesTable& table);

// The whole output as one JSON object, with a line end. Numbers are the
// shortest text that reads back as the same double; values that are not
// finite are null. Strings are UTF-8: a byte that is not part of valid UTF-8
// is written as the \u00XX of its value.
std::string json_of(const Facts& facts);

}  // namespace lowmode::check
