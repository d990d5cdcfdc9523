#include "platform/report_file.h"

#include "platform/test_seams.h"

namespace lowmode {
namespace {

constexpr std::size_t REPORT_BUFFER_SIZE = 64 * 1024;

ReportOpener report_opener = nullptr;

}  // namespace

std::FILE* open_report_stream(const char* name) {
  if (report_opener) return report_opener(name);
  std::FILE* report = std::fopen(name, "w");
  // The largest report (n = 50, every entry with four digits or more) fits
  // in one buffer, so it reaches the file in one write rather than fifteen.
  if (report) std::setvbuf(report, nullptr, _IOFBF, REPORT_BUFFER_SIZE);
  return report;
}

void set_report_opener(ReportOpener opener) { report_opener = opener; }

}  // namespace lowmode
