/*
 * Writes the text "Modes" section from a ModesTable and the single JSON object from Facts. The
 * small Json writer streams into `text` and tracks commas with two flags. first_ is reset by open
 * and cleared by each member, and after_key_ lets the value that follows a key skip the comma.
 * Callers must pair each open with a close, and inside an object they must write a key before each
 * value. json_modes adds members to the top-level object that json_of has already opened, so it
 * must run before that object is closed.
 */
#include "check/output.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/format.h"

namespace lowmode::check {
namespace {

// A value with six significant digits, or a dash where it is not real.
std::string six(double value, bool real = true) {
  // A value that is not finite also prints a dash, even when it is real.
  if (!real || !std::isfinite(value)) return "-";
  return format<"%.6g">(value);
}

// A share as a percentage with one decimal: "12.3%".
std::string percent(double share) {
  // The share is rounded to tenths of a percent. For example, 0.12345 becomes 123.45, which rounds
  // to 123 and prints as "12.3%".
  const long tenths = std::lround(1000.0 * share);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// --- JSON ----------------------------------------------------------------

class Json {
 public:
  std::string text;

  void number(double value) {
    start_value();
    if (!std::isfinite(value)) {
      text += "null";
      return;
    }
    char buffer[32];
    // With no format given, to_chars writes the shortest text that reads back as the same double,
    // and 32 bytes is enough for any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
  }
  void integer(long value) {
    start_value();
    text += std::to_string(value);
  }
  void boolean(bool value) {
    start_value();
    text += value ? "true" : "false";
  }
  void null() {
    start_value();
    text += "null";
  }

  // A string, as valid UTF-8: a byte outside a well-formed sequence is
  // written as \u00XX of its value, control characters escaped.
  void string(std::string_view s) {
    start_value();
    quoted(s);
  }

  // "name": value, or "name": null for an empty optional.
  void integer(std::string_view name, std::optional<long> value) {
    key(name);
    value ? integer(*value) : null();
  }
  void number(std::string_view name, std::optional<double> value) {
    key(name);
    value ? number(*value) : null();
  }
  void boolean(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }
  void string(std::string_view name, std::optional<std::string_view> value) {
    key(name);
    value ? string(*value) : null();
  }

  void key(std::string_view name) {
    // A key writes its own comma and sets after_key_, so the value that follows adds none.
    if (!first_) text += ',';
    first_ = false;
    quoted(name);
    text += ':';
    after_key_ = true;
  }
  void open(char bracket) {
    start_value();
    text += bracket;
    // Opening resets first_, so the first member inside gets no comma. Closing clears first_, so
    // the next sibling gets one.
    first_ = true;
  }
  void close(char bracket) {
    text += bracket;
    first_ = false;
  }

 private:
  bool first_ = true;       // nothing written yet in the open object or array
  bool after_key_ = false;  // a key waits for its value

  // Before a value: a comma where one separates it from the one before.
  void start_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_) text += ',';
    first_ = false;
  }

  void quoted(std::string_view s) {
    text += '"';
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const std::size_t length = utf8_length(s, i);
      // A well-formed multi-byte sequence is copied verbatim.
      if (length > 1) {
        text.append(s.substr(i, length));
        i += length;
        continue;
      }
      if (c == '"') {
        text += "\\\"";
      } else if (c == '\\') {
        text += "\\\\";
      } else if (c == '\n') {
        text += "\\n";
      } else if (c == '\t') {
        text += "\\t";
      } else if (c < 0x20 || c >= 0x7F) {
        constexpr char HEX[] = "0123456789abcdef";
        text += "\\u00";
        text += HEX[c >> 4];
        text += HEX[c & 15];
      } else {
        text += static_cast<char>(c);
      }
      ++i;
    }
    text += '"';
  }

  // The length of the well-formed UTF-8 sequence of more than one byte at
  // i, or 1 where there is none.
  static std::size_t utf8_length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    // The bounds on the second byte follow UTF-8. After E0 they reject overlong forms, after ED
    // they reject surrogates, after F0 they reject overlong forms, and after F4 they reject code
    // points above U+10FFFF. The lead bytes C0, C1 and F5 to FF fall to the else branch.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return 1;
    }
    // A sequence cut off by the end of the string counts as length 1, so its bytes are escaped one
    // by one.
    if (i + length > s.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return 1;
    }
    return length;
  }
};

// The members for --modes (and --direction) of the top-level object.
void json_modes(Json& j, const ModesTable& t) {
  using std::nullopt;
  j.key("modes");
  j.open('[');
  for (const ModeRow& row : t.rows) {
    j.open('{');
    j.integer("mode", row.mode);
    j.number("lambda", row.lambda);
    j.number("omega", row.real ? std::optional(row.omega) : nullopt);
    j.number("fn", row.real ? std::optional(row.fn) : nullopt);
    j.number("period", row.real ? std::optional(row.period) : nullopt);
    j.boolean("rigid", row.rigid);
    j.boolean("this_run", row.this_run);
    j.string("shift", row.shift ? std::optional<std::string_view>(*row.shift) : nullopt);
    j.string("note", row.note);
    // The cluster is written as a pair [lo, hi], counted from 1. A mode with no repeat gives two
    // equal numbers.
    j.key("repeated");
    j.open('[');
    j.integer(row.group_lo);
    j.integer(row.group_hi);
    j.close(']');
    if (t.direction) {
      j.number("participation", row.participation);
      j.number("effective_mass", row.effective_mass);
      // When r' M r = 0, both shares are null, while participation and effective mass are still
      // written.
      j.number("effective_mass_share", t.shares ? std::optional(row.share) : nullopt);
      j.number("cumulative_share", t.shares ? std::optional(row.cumulative) : nullopt);
    }
    j.close('}');
  }
  j.close(']');
  if (t.asked < 0) {
    j.string("modes_asked", "all");
  } else {
    j.integer("modes_asked", t.asked);
  }
  // Disorder takes priority over a reference failure, and a failure over the count note. An empty
  // note is written as "".
  j.string("modes_note", !t.ordered         ? "the modes have no order: " + t.disorder
                         : !t.cannot.empty() ? "cannot judge: " + t.cannot
                                             : t.note);
  j.integer("infinite", t.infinite);
  if (t.direction) {
    j.key("direction");
    j.open('{');
    j.number("total_mass", t.total);
    // The value is null when no listed mode reaches 90%.
    j.integer("modes_for_90_percent", t.modes_for_90 > 0 ? std::optional<long>(t.modes_for_90) : nullopt);
    j.close('}');
  }
}

}  // namespace

std::string modes_section(const ModesTable& t) {
  std::string text = "\nModes\n";
  // A failure is checked before order, matching the JSON note. plan_modes leaves the table
  // unordered only with `cannot` empty.
  if (!t.cannot.empty()) return text + "  none listed: the reference could not be established (" + t.cannot + ")\n";
  if (!t.ordered) return text + "  the modes have no order (" + t.disorder + "), so none is listed\n";
  const int shown = static_cast<int>(t.rows.size());
  text += format<"  the %d lowest of %d finite modes">(shown, t.finite);
  if (t.infinite > 0) {
    text += format<" (%d infinite eigenvalue%s, from freedoms without mass, left out)">(t.infinite,
                                                                                        t.infinite == 1 ? "" : "s");
  }
  text += "\n";
  if (!t.note.empty()) text += "  " + t.note + "\n";
  text += format<"  %4s %13s %13s %13s %13s">("mode", "lambda", "omega", "fn (Hz)", "T (s)");
  if (t.direction) text += format<" %13s %13s %8s %8s">("Gamma", "eff. mass", "share", "cum.");
  text += "  shift\n";
  std::string notes;
  for (const ModeRow& row : t.rows) {
    text += format<"  %4d %13s %13s %13s %13s">(row.mode, six(row.lambda).c_str(), six(row.omega, row.real).c_str(),
                                                 six(row.fn, row.real).c_str(), six(row.period, row.real).c_str());
    if (t.direction) {
      // The later rows of a cluster show "(group)" and no share, because the cluster's mass sits
      // on its first row. Their cumulative share is still printed.
      const bool group_rest = row.mode != row.group_lo;
      text += format<" %13s %13s %8s %8s">(
          six(row.participation).c_str(), group_rest ? "(group)" : six(row.effective_mass).c_str(),
          !t.shares || group_rest ? "-" : percent(row.share).c_str(), !t.shares ? "-" : percent(row.cumulative).c_str());
    }
    std::string shift = row.rigid ? "rigid-body" : row.this_run ? "this run" : row.shift ? *row.shift : "none";
    // The note is added only on a cluster's first row. It is left off rigid rows, whose shift
    // column already says rigid-body.
    if (!row.rigid && !row.note.empty() && !(row.group_lo < row.mode)) shift += " (" + row.note + ")";
    text += "  " + shift + "\n";
  }
  text += "  A shift is answered with 2 at the shift question, then the number shown; each has been tried.\n";
  if (t.direction) {
    bool grouped = false;
    for (const ModeRow& row : t.rows) grouped = grouped || row.group_hi > row.group_lo;
    if (grouped) {
      text +=
          "  A repeated eigenvalue's Gamma depends on the basis chosen: its group's effective mass stands on its "
          "first row.\n";
    }
    if (!t.shares) {
      text += "  r' M r = 0: the shares of the direction are undefined\n";
    } else if (t.modes_for_90 > 0) {
      text += format<"  %d mode%s reach%s 90%% of r' M r = %s\n">(t.modes_for_90, t.modes_for_90 == 1 ? "" : "s",
                                                                t.modes_for_90 == 1 ? "es" : "",
                                                                six(t.total).c_str());
    } else {
      // With no rows the text reads 0.0%.
      text += "  the modes listed hold " + percent(t.rows.empty() ? 0.0 : t.rows.back().cumulative) +
              " of r' M r = " + six(t.total) + ": fewer than 90%\n";
    }
  }
  return text;
}

std::string json_of(const Facts& f) {
  using std::nullopt;
  Json j;
  j.open('{');
  j.integer("status", f.status);
  j.string("summary", f.summary);
  j.string("advice", f.advice);
  j.key("read");
  j.open('{');
  // n and report are null unless they were read.
  j.integer("n", f.n_read ? std::optional<long>(f.n) : nullopt);
  j.string("report", f.report_read ? std::optional<std::string_view>(f.report) : nullopt);
  j.number("shift", f.shift);
  j.key("faults");
  j.open('[');
  for (const FaultFact& fault : f.faults) {
    j.open('{');
    j.integer("line", fault.line);
    j.integer("column", fault.column);
    j.string("text", fault.text);
    j.close('}');
  }
  j.close(']');
  j.close('}');
  j.key("listing");
  if (!f.listed) {
    j.null();
  } else {
    // A stopped listing writes null for lambda, omega, fn and mode_shape.
    const auto value = [&](double v) { return f.stopped ? nullopt : std::optional(v); };
    j.open('{');
    j.boolean("stopped", f.stopped);
    j.number("lambda", value(f.lambda));
    j.number("omega", value(f.omega));
    j.number("fn", value(f.fn));
    j.key("mode_shape");
    if (f.stopped) {
      j.null();
    } else {
      j.open('[');
      for (double v : f.mode_shape) j.number(v);
      j.close(']');
    }
    j.close('}');
  }
  // mode is null when it is 0 or less, and `of` is null when it is negative.
  j.integer("mode", f.mode > 0 ? std::optional<long>(f.mode) : nullopt);
  j.integer("of", f.of >= 0 ? std::optional<long>(f.of) : nullopt);
  // The modes members are added only when a modes table exists, and before the top-level object is
  // closed.
  if (f.modes) json_modes(j, *f.modes);
  j.close('}');
  return j.text + "\n";
}

}  // namespace lowmode::check
