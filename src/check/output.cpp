#include "check/output.h"

#include <charconv>
#include <cmath>

#include "platform/format.h"

namespace lowmode::check {
namespace {

// A value with six significant digits, or a dash where it is not real.
std::string six(double value, bool real = true) {
  if (!real || !std::isfinite(value)) return "-";
  return format<"%.6g">(value);
}

// A share as a percentage with one decimal: "12.3%".
std::string percent(double share) {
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

  void key(std::string_view name) {
    if (!first_) text += ',';
    first_ = false;
    quoted(name);
    text += ':';
    after_key_ = true;
  }
  void open(char bracket) {
    start_value();
    text += bracket;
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
  j.key("modes");
  j.open('[');
  for (const ModeRow& row : t.rows) {
    j.open('{');
    j.key("mode");
    j.integer(row.mode);
    j.key("lambda");
    j.number(row.lambda);
    j.key("omega");
    row.real ? j.number(row.omega) : j.null();
    j.key("fn");
    row.real ? j.number(row.fn) : j.null();
    j.key("period");
    row.real ? j.number(row.period) : j.null();
    j.key("rigid");
    j.boolean(row.rigid);
    j.key("this_run");
    j.boolean(row.this_run);
    j.key("shift");
    row.shift ? j.string(*row.shift) : j.null();
    j.key("note");
    j.string(row.note);
    j.key("repeated");
    j.open('[');
    j.integer(row.group_lo);
    j.integer(row.group_hi);
    j.close(']');
    if (t.direction) {
      j.key("participation");
      j.number(row.participation);
      j.key("effective_mass");
      j.number(row.effective_mass);
      j.key("effective_mass_share");
      t.shares ? j.number(row.share) : j.null();
      j.key("cumulative_share");
      t.shares ? j.number(row.cumulative) : j.null();
    }
    j.close('}');
  }
  j.close(']');
  j.key("modes_asked");
  t.asked < 0 ? j.string("all") : j.integer(t.asked);
  j.key("modes_note");
  j.string(!t.ordered ? "the modes have no order: " + t.disorder : !t.cannot.empty() ? "cannot judge: " + t.cannot
                                                                                      : t.note);
  j.key("infinite");
  j.integer(t.infinite);
  if (t.direction) {
    j.key("direction");
    j.open('{');
    j.key("total_mass");
    j.number(t.total);
    j.key("modes_for_90_percent");
    t.modes_for_90 > 0 ? j.integer(t.modes_for_90) : j.null();
    j.close('}');
  }
}

}  // namespace

std::string modes_section(const ModesTable& t) {
  std::string text = "\nModes\n";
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
      const bool group_rest = row.mode != row.group_lo;
      text += format<" %13s %13s %8s %8s">(
          six(row.participation).c_str(), group_rest ? "(group)" : six(row.effective_mass).c_str(),
          !t.shares || group_rest ? "-" : percent(row.share).c_str(), !t.shares ? "-" : percent(row.cumulative).c_str());
    }
    std::string shift = row.rigid ? "rigid-body" : row.this_run ? "this run" : row.shift ? *row.shift : "none";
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
      text += "  the modes listed hold " + percent(t.rows.empty() ? 0.0 : t.rows.back().cumulative) +
              " of r' M r = " + six(t.total) + ": fewer than 90%\n";
    }
  }
  return text;
}

std::string json_of(const Facts& f) {
  Json j;
  j.open('{');
  j.key("status");
  j.integer(f.status);
  j.key("summary");
  j.string(f.summary);
  j.key("advice");
  j.string(f.advice);
  j.key("read");
  j.open('{');
  j.key("n");
  f.n_read ? j.integer(f.n) : j.null();
  j.key("report");
  f.report_read ? j.string(f.report) : j.null();
  j.key("shift");
  f.shift ? j.number(*f.shift) : j.null();
  j.key("faults");
  j.open('[');
  for (const FaultFact& fault : f.faults) {
    j.open('{');
    j.key("line");
    j.integer(fault.line);
    j.key("column");
    j.integer(fault.column);
    j.key("text");
    j.string(fault.text);
    j.close('}');
  }
  j.close(']');
  j.close('}');
  j.key("listing");
  if (!f.listed) {
    j.null();
  } else {
    j.open('{');
    j.key("stopped");
    j.boolean(f.stopped);
    j.key("lambda");
    f.stopped ? j.null() : j.number(f.lambda);
    j.key("omega");
    f.stopped ? j.null() : j.number(f.omega);
    j.key("fn");
    f.stopped ? j.null() : j.number(f.fn);
    j.key("mode_shape");
    if (f.stopped) {
      j.null();
    } else {
      j.open('[');
      for (double v : f.mode_shape) {
            j.number(v);
      }
      j.close(']');
    }
    j.close('}');
  }
  j.key("mode");
  f.mode > 0 ? j.integer(f.mode) : j.null();
  j.key("of");
  f.of >= 0 ? j.integer(f.of) : j.null();
  if (f.modes) json_modes(j, *f.modes);
  j.close('}');
  return j.text + "\n";
}

}  // namespace lowmode::check
