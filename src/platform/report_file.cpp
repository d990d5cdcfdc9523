/*
 * Opens the report stream with fopen in write mode, or with an opener that set_report_opener
 * installed.
 */
#include "platform/report_file.h"

#include "platform/test_seams.h"

namespace lowmode {
namespace {

ReportOpener report_opener = nullptr;

}  // namespace

std::FILE* open_report_stream(const char* name) {
  if (report_opener) return report_opener(name);
  return std::fopen(name, "w");
}

// Passing nullptr goes back to fopen.
void set_report_opener(ReportOpener opener) { report_opener = opener; }

}  // namespace lowmode
