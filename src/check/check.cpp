/*
 * Reads one answer file as lowmode would, reproduces the listing lowmode prints for it, and builds
 * a readable report together with a Facts record of the same findings. check_answers drives the
 * whole path: read_source fills a Problem, and reading_faults and report_target_fault find trouble
 * before any solve. Then either lowmode's stopping message or solve_as_lowmode's listing is judged
 * against an ExactReference. The verdict line and exit status come last, and faults in the reading
 * override the listing's own summary.
 */
#include "check/check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "check/exact_reference.h"
#include "check/judgement.h"
#include "check/modes_table.h"
#include "check/output.h"
#include "check/reading_faults.h"
#include "check/report_target.h"
#include "check/solve_stage.h"
#include "common/constants.h"
#include "front/report.h"
#include "platform/format.h"
#include "platform/quote.h"

namespace lowmode::check {
namespace {

// The console half of lowmode's result listing, byte for byte.
std::string console_listing(int n, const Listing& listing) {
  char* data = nullptr;
  std::size_t size = 0;
  // The listing is printed into a growing heap buffer through the same console routine lowmode
  // uses; if the stream cannot be opened, the result is an empty string.
  std::FILE* stream = open_memstream(&data, &size);
  if (!stream) return {};
  list_console_results(stream, n, listing.lambda, listing.x);
  std::fclose(stream);
  // data and size are final only after fclose has flushed the stream, so the copy must follow it,
  // and the buffer is released with free.
  std::string text(data, size);
  std::free(data);
  return text;
}

// "n = 3, report name 'out.txt', no shift".
std::string what_was_read(const Problem& problem, const ReadAnswers& read) {
  // With the name refused nothing else was read, so none of the Problem's fields are reported.
  if (read.end == ReadingEnd::name_refused) return "nothing: there is no report name";
  std::string text = format<"n = %d">(static_cast<int>(problem.n));
  if (read.end == ReadingEnd::illegal_n) text += format<" (outside %d..%d)">(MIN_N, MAX_N);
  text += ", report name " + quote_field(problem.report_name);
  // The shift is read only when reading completes; an illegal n ends the text after the report
  // name.
  if (read.end != ReadingEnd::complete) return text;
  // Choice 2 gives sigma, choice 1 no shift, and any other choice is reported with its number.
  if (problem.shift_choice == 2) return text + ", shift sigma = " + format<"%.10g">(problem.shift);
  return text + (problem.shift_choice == 1 ? ", no shift"
                                           : format<", no shift (the shift choice %d)">(problem.shift_choice));
}

}  // namespace

CheckOutcome check_answers(const SourceText& source, const CheckOptions& options) {
  CheckOutcome out;
  Facts& facts = out.facts;
  auto problem = std::make_unique<Problem>();
  const ReadAnswers read = read_source(source, *problem);
  // The direction's length must equal n; this is skipped with `ones`, whose vector is built from
  // n, and when no n was read. The early return leaves only usage_error meaningful.
  if (options.direction && !options.ones && read.end != ReadingEnd::name_refused &&
      static_cast<int>(options.direction->size()) != problem->n) {
    out.usage_error = format<"the direction %s has %d entries, but the answers give n = %d">(
        options.direction_name, static_cast<int>(options.direction->size()), static_cast<int>(problem->n));
    out.status = STATUS_TROUBLE;
    return out;
  }
  const std::vector<ReadingFault> faults = reading_faults(source, read, *problem);
  const std::optional<std::string> report_fault = report_target_fault(problem->report_name);

  std::string& text = out.text;
  text = "What was read from " + source.name() + "\n  " + what_was_read(*problem, read) + "\n";
  if (faults.empty()) text += "  every answer read as typed\n";
  for (const ReadingFault& fault : faults) {
    text += "  " + source.place(fault.offset) + ": " + fault.text + "\n";
    FaultFact fact{0, 0, fault.text};
    source.line_and_column(fault.offset, fact.line, fact.column);
    facts.faults.push_back(std::move(fact));
  }
  facts.report_read = read.end != ReadingEnd::name_refused;
  facts.report = problem->report_name;
  // records[0] holds the report name and records[1] the answer for n, so n counts as read once a
  // second record exists.
  facts.n_read = read.records.size() > 1;
  facts.n = static_cast<int>(problem->n);
  if (read.end == ReadingEnd::complete && problem->shift_choice == 2) facts.shift = problem->shift;

  std::string summary, advice;
  bool as_asked = false;
  text += "\nThe listing being checked\n";
  if (read.end == ReadingEnd::name_refused) {
    text += "  lowmode stops before solving: it cannot create a report without a name\n";
    summary = "lowmode stops: there is no report name";
    advice = "give the answers, starting with the report name";
  } else if (report_fault) {  // lowmode creates the report before it reads n
    text += "  lowmode stops before solving: " + *report_fault + "\n";
    summary = "lowmode stops: " + *report_fault;
    advice = "mend the report name at " + source.place(source.skip_blanks(read.records[0].start)) +
             " (lowmode creates the report from the folder it runs in)";
  } else if (read.end == ReadingEnd::illegal_n) {
    text += "  lowmode stops before solving: Illegal n value.\n";
    summary = format<"lowmode stops: n = %d is outside %d..%d">(static_cast<int>(problem->n), MIN_N, MAX_N);
    advice = "mend the answer for n at " + source.place(source.skip_blanks(read.records[1].start));
  } else {
    const Listing listing = solve_as_lowmode(*problem);
    facts.listed = true;
    facts.stopped = listing.stopped();
    // A zero diagonal term stops lowmode, so no eigenvalues, frequencies or mode shape enter the
    // facts.
    if (listing.stopped()) {
      text += format<"  lowmode stops: diagonal term  %d %d equals zero\n">(listing.vanished, listing.vanished);
    } else {
      text += console_listing(problem->n, listing);
      const EigenvalueBlock block = eigenvalue_block(listing.lambda);
      facts.lambda = block.lambda;
      facts.omega = block.omega;
      facts.fn = block.fn;
      facts.mode_shape.assign(listing.x.v, listing.x.v + problem->n);
    }
    std::unique_ptr<ExactReference> reference;
    // With an infinite entry in K or M no reference is built, and judge_listing receives a null
    // pointer.
    if (!infinite_entry(*problem)) reference = std::make_unique<ExactReference>(*problem);
    // The modes the table lists are refined all at once first, which the
    // judgement then finds done.
    if (options.modes != 0 && reference && reference->ordered()) {
      // A negative modes count means every finite mode.
      reference->refine_all(options.modes < 0 ? reference->finite() : options.modes);
    }
    const Judgement judgement = judge_listing(*problem, listing, reference.get());
    text += "\nChecks\n";
    for (const std::string& line : judgement.checks) text += "  - " + line + "\n";
    // judgement.mode counts from 0, the facts from 1.
    if (judgement.mode >= 0) facts.mode = judgement.mode + 1;
    if (reference && reference->ordered() && !reference->failed()) facts.of = reference->finite();
    if (options.modes != 0 && !reference) {
      text += "\nModes\n  none listed: an entry of K or M is infinite\n";
    }
    if (options.modes != 0 && reference) {
      std::vector<double> ones(problem->n, 1.0);
      // `ones` takes precedence over given entries; with neither, the modes are planned without a
      // direction.
      const std::vector<double>* r = options.ones ? &ones : options.direction ? &*options.direction : nullptr;
      facts.modes = plan_modes(*reference, *problem, listing, judgement.mode, options.modes, r);
      text += modes_section(*facts.modes);
    }
    if (!judgement.cannot_judge.empty()) {
      // The reference could not be established: that says nothing about the
      // listing, so the check declines to judge it rather than blame lowmode.
      summary = "cannot judge this pencil: " + judgement.cannot_judge;
      text += "  - cannot judge: " + judgement.cannot_judge + "\n";
      out.verdict = source.name() + ": " + summary + ".\n";
      text += "\nVerdict\n" + out.verdict;
      // This returns before the reading-fault override below, so no advice is set and the status
      // is never as asked.
      out.status = STATUS_NOT_AS_ASKED;
      facts.status = out.status;
      facts.summary = summary;
      return out;
    }
    summary = judgement.summary;
    advice = judgement.advice;
    as_asked = judgement.reasons.empty();
  }

  // Answers that did not read as typed come first: the listing is of a
  // problem other than the one typed.
  if (!faults.empty() && read.end == ReadingEnd::complete && !report_fault) {
    // With 3 faults the summary reads "the answers did not read as typed (3 places, the first at
    // <place>); as read, <summary>". Stopping paths keep their own summary, because the override
    // needs a complete reading and a usable report name.
    summary = (faults.size() == 1 ? std::string("the answers did not read as typed (1 place, at ")
                                  : format<"the answers did not read as typed (%d places, the first at ">(
                                        static_cast<int>(faults.size()))) +
              source.place(faults.front().offset) + "); as read, " + summary;
    advice = "mend the answers first";
    as_asked = false;
  }
  // The verdict is "<name>: <summary>; <advice>.", and the "; <advice>" part is dropped when
  // advice is empty.
  out.verdict = source.name() + ": " + summary + (advice.empty() ? "" : "; " + advice) + ".\n";
  text += "\nVerdict\n" + out.verdict;
  // as_asked becomes true only when the judgement gave no reasons and nothing overrode it, so
  // every stopping path exits with STATUS_NOT_AS_ASKED.
  out.status = as_asked ? STATUS_AS_ASKED : STATUS_NOT_AS_ASKED;
  facts.status = out.status;
  facts.summary = summary;
  facts.advice = advice;
  return out;
}

}  // namespace lowmode::check
