#include "check/report_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/quote.h"

namespace lowmode::check {
namespace {

// Why fopen(path, "w") fails: its errno, and what in the file system makes
// it fail ("" when the errno says all).
struct Refusal {
  int error;
  std::string why;
};

// A path as a message shows it whole: control bytes become '?', so that it
// cannot break the message's line.
std::string shown(std::string path) {
  for (char& c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return path;
}

// `path` as lowmode resolves it, from the current folder unless it is
// absolute, as a message shows it.
std::string resolved(const std::string& path) {
  if (path.starts_with('/')) return shown(path);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return shown(path);
  return shown(path == "." ? here.string() : (here / path).string());
}

// The folder a file `path` would be created in: "." for a bare name, "/" for
// one right under the root. Slashes at the end of `path` do not count.
std::string folder_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The refusal when the way to `path`, the report's folder or the report
// itself, fails with `error`.
Refusal way_refused(const std::string& path, int error) {
  if (error == ENOENT) return {error, "there is no folder " + resolved(path)};
  if (error == ENOTDIR) return {error, "a part of " + resolved(path) + " that must be a folder is a file"};
  return {error, ""};
}

// Why fopen(path, "w") would fail, from what stat and access find; nothing
// when they find no reason.
std::optional<Refusal> refusal(const std::string& path) {
  struct stat info {};
  // A path that ends in '/' names a folder, which fopen neither creates nor
  // opens for writing, whatever is there; unless the way to it fails first.
  if (path.back() == '/') {
    const std::string folder = folder_of(path);
    if (::stat(folder.c_str(), &info) != 0) return way_refused(folder, errno);
    if (!S_ISDIR(info.st_mode)) return way_refused(folder, ENOTDIR);
    return Refusal{EISDIR, "a name that ends in '/' names a folder, not a file"};
  }
  if (::stat(path.c_str(), &info) == 0) {
    // An existing file is emptied, given the right to write it.
    if (S_ISDIR(info.st_mode)) return Refusal{EISDIR, resolved(path) + " is a folder"};
    if (::access(path.c_str(), W_OK) != 0) return Refusal{errno, "the file " + resolved(path) + " cannot be written"};
    return std::nullopt;
  }
  if (errno != ENOENT) return way_refused(path, errno);
  // No such file yet: it is created in its folder, which must be there and
  // take new files.
  const std::string folder = folder_of(path);
  if (::stat(folder.c_str(), &info) != 0) return way_refused(folder, errno);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Refusal{errno, "no file can be created in the folder " + resolved(folder)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> report_target_fault(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // fopen takes the name as a C string, which ends at a NUL byte.
  const std::string path = name.substr(0, name.find('\0'));
  const std::optional<Refusal> refused =
      path.empty() ? Refusal{ENOENT, "the name starts with a NUL byte, where a file name ends"} : refusal(path);
  if (!refused) return std::nullopt;
  return "Cannot create output file: " + quote_field(name) + " (" + std::strerror(refused->error) + ")" +
         (refused->why.empty() ? "" : ": " + refused->why);
}

}  // namespace lowmode::check
