// A report lowmode cannot create: report_target_fault must foresee what
// fopen(name, "w") does, from the current folder, without creating
// anything; and the check must say that lowmode stops there, with status 1.
// Each case runs in a fresh scratch folder. (Permissions are left out: run
// as root, as tests often are, every permission is granted.)
#include "check/report_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/source_text.h"

namespace lowmode::check {
namespace {

namespace fs = std::filesystem;

// A scratch folder, made the current folder, holding a folder `sub` and a
// file `file.txt`; the previous current folder and nothing else are left
// when it goes.
class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    char pattern[] = "/tmp/lowmode-report-target-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    here_ = pattern;
    fs::current_path(here_);
    fs::create_directory("sub");
    std::FILE* file = std::fopen("file.txt", "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(here_);
  }

  // Every path under the scratch folder.
  std::set<std::string> contents() const {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(here_)) paths.insert(entry.path().string());
    return paths;
  }

  fs::path before_, here_;
};

struct Target {
  std::string name;
  const char* error;  // strerror's text for fopen's failure, or nullptr when it succeeds
  const char* why;    // what the fault says after it (with "HERE" for the scratch folder)
};

// Names relative to the scratch folder, and absolute ones within it.
std::vector<Target> targets(const std::string& here) {
  return {
      {"r.txt", nullptr, ""},
      {"file.txt", nullptr, ""},  // emptied, as lowmode does
      {"sub/r.txt", nullptr, ""},
      {"./sub/../r.txt", nullptr, ""},
      {here + "/sub/r.txt", nullptr, ""},
      {"missing/r.txt", "No such file or directory", "there is no folder HERE/missing"},
      {"sub/missing/r.txt", "No such file or directory", "there is no folder HERE/sub/missing"},
      {here + "/missing/r.txt", "No such file or directory", "there is no folder HERE/missing"},
      {"sub", "Is a directory", "HERE/sub is a folder"},
      {"sub/", "Is a directory", "a name that ends in '/' names a folder, not a file"},
      {".", "Is a directory", "HERE is a folder"},
      {here, "Is a directory", "HERE is a folder"},
      {"new/", "Is a directory", "a name that ends in '/' names a folder, not a file"},
      {"missing/new/", "No such file or directory", "there is no folder HERE/missing"},
      {"file.txt/r.txt", "Not a directory", "a part of HERE/file.txt/r.txt that must be a folder is a file"},
      {"file.txt/", "Is a directory", "a name that ends in '/' names a folder, not a file"},
      {"file.txt/new/", "Not a directory", "a part of HERE/file.txt that must be a folder is a file"},
      {std::string(300, 'a'), "File name too long", ""},
      // The name reaches fopen as a C string, which ends at a NUL byte.
      {std::string("\0out.txt", 8), "No such file or directory", "the name starts with a NUL byte"},
      {std::string("sub\0/r.txt", 10), "Is a directory", "HERE/sub is a folder"},
      {std::string("r.txt\0/", 7), nullptr, ""},
  };
}

std::string with_here(std::string text, const std::string& here) {
  for (std::size_t at; (at = text.find("HERE")) != std::string::npos;) text.replace(at, 4, here);
  return text;
}

TEST_F(ScratchFolder, TheFaultIsWhatFopenMeetsAndNothingIsCreated) {
  for (const Target& target : targets(here_.string())) {
    SCOPED_TRACE(target.name);
    const std::set<std::string> before = contents();
    const std::optional<std::string> fault = report_target_fault(target.name);
    EXPECT_EQ(contents(), before) << "looking created something";

    // What lowmode meets, in a scratch folder of the same contents.
    errno = 0;
    std::FILE* file = std::fopen(target.name.c_str(), "w");
    const std::string met = file ? "" : std::strerror(errno);
    if (file) std::fclose(file);
    EXPECT_EQ(file == nullptr, target.error != nullptr) << met;
    if (!target.error) {
      EXPECT_EQ(fault, std::nullopt) << *fault;
      continue;
    }
    EXPECT_EQ(met, target.error);
    ASSERT_TRUE(fault.has_value());
    EXPECT_TRUE(fault->starts_with("Cannot create output file: '")) << *fault;
    EXPECT_NE(fault->find("(" + met + ")"), std::string::npos) << *fault;
    EXPECT_NE(fault->find(with_here(target.why, here_.string())), std::string::npos) << *fault;
  }
}

TEST_F(ScratchFolder, AnEmptyNameIsLeftToTheReading) { EXPECT_EQ(report_target_fault(""), std::nullopt); }

// The check says lowmode stops at the report and exits with 1, before n and
// whatever the rest of the answers hold; it creates nothing.
TEST_F(ScratchFolder, TheCheckSaysLowmodeStops) {
  const std::string rest = "\n2\n1 0\n1\n2 -1\n2\n1\n";
  struct Stop {
    std::string name;
    std::string says;
  };
  const Stop stops[] = {
      {"missing/out.txt",
       "check.txt: lowmode stops: Cannot create output file: 'missing/out.txt' (No such file or directory): there "
       "is no folder " + here_.string() + "/missing; mend the report name at check.txt:1:1"},
      {"sub", "check.txt: lowmode stops: Cannot create output file: 'sub' (Is a directory): " + here_.string() +
                  "/sub is a folder; mend the report name at check.txt:1:1"},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    const std::set<std::string> before = contents();
    // The answers after the name hold a fault too: the report comes first.
    const CheckOutcome outcome = check_answers(SourceText("check.txt", stop.name + rest + "x\n"));
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(outcome.status, STATUS_NOT_AS_ASKED) << outcome.text;
    EXPECT_TRUE(outcome.verdict.starts_with(stop.says)) << outcome.verdict;
    EXPECT_NE(outcome.text.find("  lowmode stops before solving: Cannot create output file: '" + stop.name + "'"),
              std::string::npos)
        << outcome.text;
    EXPECT_EQ(outcome.text.find("\nChecks\n"), std::string::npos) << outcome.text;
  }
  // The same answers with a name lowmode can create are checked as usual.
  const CheckOutcome outcome = check_answers(SourceText("check.txt", "sub/out.txt" + rest));
  EXPECT_EQ(outcome.status, STATUS_AS_ASKED) << outcome.text;
  EXPECT_FALSE(fs::exists("sub/out.txt"));
}

}  // namespace
}  // namespace lowmode::check
