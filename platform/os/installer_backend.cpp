/*
 * Turns a package path into the one fixed command that installs it, runs that command, and maps
 * its exit status to an installation result; it also keeps the installed-product records in a
 * registry store. InstallCommandFor sends names ending in ".deb" to apt-get through pkexec; any
 * other package must be a script whose first line, read by ReadNamedCommand, names /bin/sh.
 * CommandPackageInstaller runs the chosen command in a child process. RegisterInstalledProduct
 * replaces a product's record whole inside a Batch, and RegisterInstalledProductUnlessLater first
 * compares the two versions through VersionNumbers.
 */
#include "platform/os/installer_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/os/child_process.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"

namespace ORV::OS {

namespace {

// Value names under each product key; the store's value lookups ignore case.
constexpr const char* kNameValue = "InstalledProductName";
constexpr const char* kVersionValue = "VersionString";
// The first line of a package is at most this long.
constexpr std::size_t kMaxCommandLine = 4096;

// KeyOf("ABC") is kInstalledProductsKey followed by "\ABC"; a code holding a backslash would name
// a deeper key, which is why RegisterInstalledProduct refuses such codes.
std::string KeyOf(const std::string& productCode) { return std::string(kInstalledProductsKey) + "\\" + productCode; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The command line the package names: the command and its optional argument.
enum class Named { Ok, CannotRead, NoCommand };
// Splits the first line after "#!" at its first blank. "#!/bin/sh -e -x\n" gives the command
// "/bin/sh" and the argument "-e -x", kept as one argument. NoCommand results from a missing "#!",
// from no newline within the first kMaxCommandLine bytes, from a command that does not begin with
// "/", and from a NUL byte in the command or argument.
Named ReadNamedCommand(const std::string& packagePath, std::string& command, std::string& argument) {
  const int fd = ::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Named::CannotRead;
  std::string head(kMaxCommandLine, '\0');
  std::size_t got = 0;
  // The read is looped because one read may return fewer bytes than asked for, or be interrupted
  // by a signal.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Shrinking to the bytes actually read keeps a short file from carrying padding NUL bytes into
  // the checks below.
  head.resize(got);
  const std::size_t eol = head.find('\n');
  if (head.compare(0, 2, "#!") != 0 || eol == std::string::npos) return Named::NoCommand;
  std::string_view line = Trim(std::string_view(head).substr(2, eol - 2));
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  command = std::string(line.substr(0, end));
  argument = std::string(Trim(line.substr(end)));
  if (command.empty() || command.front() != '/' || command.find('\0') != std::string::npos ||
      argument.find('\0') != std::string::npos) {
    return Named::NoCommand;
  }
  return Named::Ok;
}

}  // namespace

// The order is that of SubKeyNames. A missing name reads as an empty string, and a version stored
// under a non-string type is left empty.
std::vector<InstalledProductEntry> RegistryInstalledProducts::Enumerate() const {
  std::vector<InstalledProductEntry> out;
  for (const std::string& code : store_.SubKeyNames(kInstalledProductsKey)) {
    InstalledProductEntry e;
    e.productCode = code;
    const std::string key = KeyOf(code);
    e.productName = store_.GetString(key, kNameValue, "");
    if (auto v = store_.GetValue(key, kVersionValue);
        v && (v->type == RegType::String || v->type == RegType::ExpandString)) {
      e.versionString = v->text;
    }
    out.push_back(std::move(e));
  }
  return out;
}

bool RegisterInstalledProduct(RegistryStore& store, const std::string& productCode, const std::string& productName,
                              const std::string& versionString) {
  // An empty code would name the products key itself, and a backslash would reach a deeper key.
  if (productCode.empty() || productCode.find('\\') != std::string::npos) return false;
  // The batch defers the file write until it ends, so the deletion and both values reach the file
  // in one write. DeleteTree's result is ignored because it returns false for a product not yet
  // recorded; deleting first drops any other values left by an earlier record.
  RegistryStore::Batch batch(store);
  const std::string key = KeyOf(productCode);
  store.DeleteTree(key);
  return store.SetValue(key, kNameValue, RegValue::MakeString(productName)) &&
         store.SetValue(key, kVersionValue, RegValue::MakeString(versionString));
}

bool RegistryInstalledProducts::Register(const std::string& productCode, const std::string& productName,
                                         const std::string& versionString) {
  return RegisterInstalledProduct(store_, productCode, productName, versionString);
}

// Each part is read by LeadingInt from where it starts and clamped into the int32 range. "1.2.3"
// gives {1,2,3,0}, and "2." stops at the trailing dot and gives {2,0,0,0}. Parts past the fourth
// are ignored.
std::array<std::int32_t, 4> VersionNumbers(std::string_view text) {
  const auto number = [](std::string_view part) {
    const long long v = LeadingInt(part);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  };
  std::array<std::int32_t, 4> numbers{number(text), 0, 0, 0};
  std::size_t pos = 0;
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    const std::size_t dot = text.find('.', pos);
    if (dot == std::string_view::npos || dot + 1 >= text.size()) break;
    numbers[i] = number(text.substr(dot + 1));
    pos = dot + 1;
  }
  return numbers;
}

bool RegisterInstalledProductUnlessLater(RegistryStore& store, const std::string& productCode,
                                         const std::string& productName, const std::string& versionString) {
  const std::optional<RegValue> recorded = store.GetValue(KeyOf(productCode), kVersionValue);
  const bool readable = recorded && (recorded->type == RegType::String || recorded->type == RegType::ExpandString);
  // The arrays compare element by element. A recorded "1.10.0" ({1,10,0,0}) is later than "1.9.5"
  // ({1,9,5,0}), so the record is kept and true is returned. A record that is absent or not a
  // string is overwritten.
  if (readable && VersionNumbers(recorded->text) > VersionNumbers(versionString)) return true;
  return RegisterInstalledProduct(store, productCode, productName, versionString);
}

std::optional<InstallCommand> InstallCommandFor(const std::string& packagePath, const std::string& properties,
                                                int* failure) {
  const std::filesystem::path path(packagePath);
  const std::string name = path.filename().string();
  auto fail = [failure](int code) {
    if (failure) *failure = code;
    return std::nullopt;
  };
  // The name must be longer than ".deb", so a file named just ".deb" takes the script route. The
  // installation properties are not passed to apt-get.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // The absolute path is fixed here because the command runs in the package's folder. access()
    // confirms the file is readable before anything is started.
    if (ec || ::access(packagePath.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "cannot read the package %s\n", packagePath.c_str());
      return fail(kInstallPackageOpenFailed);
    }
    return InstallCommand{kAuthorisationHelper,
                          {kDebianPackageTool, "install", "--yes", absolute.lexically_normal().string()},
                          path.parent_path().string()};
  }
  std::string command;
  std::string argument;
  switch (ReadNamedCommand(packagePath, command, argument)) {
    case Named::CannotRead:
      std::fprintf(stderr, "cannot read the package %s\n", packagePath.c_str());
      return fail(kInstallPackageOpenFailed);
    case Named::NoCommand:
      std::fprintf(stderr, "the package %s names no install command\n", packagePath.c_str());
      return fail(kInstallPackageInvalid);
    case Named::Ok:
      break;
  }
  // Only the exact text kScriptInterpreter is accepted, so a line naming "/bin/bash" or
  // "/usr/bin/env" is refused.
  if (command != kScriptInterpreter) {
    std::fprintf(stderr, "the package %s names the command %s; packages are run only by %s\n", packagePath.c_str(),
                 command.c_str(), kScriptInterpreter);
    return fail(kInstallPackageInvalid);
  }
  // The package goes by a path that cannot be mistaken for an option.
  InstallCommand c{command, {}, path.parent_path().string()};
  if (!argument.empty()) c.args.push_back(argument);
  c.args.push_back("./" + name);
  // The properties are split on single spaces, and each piece becomes one argument with no shell
  // quoting. Runs of spaces produce no empty arguments: "A=1  B=2" adds "A=1" and "B=2".
  std::size_t start = 0;
  while (start < properties.size()) {
    std::size_t end = properties.find(' ', start);
    if (end == std::string::npos) end = properties.size();
    if (end > start) c.args.push_back(properties.substr(start, end - start));
    start = end + 1;
  }
  return c;
}

int CommandPackageInstaller::InstallPackage(const std::string& packagePath, const std::string& properties) {
  // InstallCommandFor sets a code on each of its failure paths, so this default is replaced
  // whenever it fails.
  int failure = kInstallPackageInvalid;
  const std::optional<InstallCommand> command = InstallCommandFor(packagePath, properties, &failure);
  if (!command) return failure;
  ChildProcess child;
  std::string error;
  if (!child.Start(command->program, command->args, command->folder, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kInstallPackageOpenFailed;
  }
  // The command is waited for before its exit status is read.
  child.WaitFor(std::chrono::milliseconds(-1));
  const auto status = child.ExitStatus();
  if (status == 0) return kInstallSuccess;
  // An exit status holds only one byte, so "exit 3010" arrives as 194 and is returned as
  // kInstallRestartNeeded (3010).
  if (status == kRestartNeededExitStatus) return kInstallRestartNeeded;
  // An empty status is reported as an end by signal; in either case the result is kInstallFailure.
  if (status)
    std::fprintf(stderr, "installing %s failed with exit status %d\n", packagePath.c_str(), *status);
  else
    std::fprintf(stderr, "installing %s was ended by signal %d\n", packagePath.c_str(), child.TermSignal());
  return kInstallFailure;
}

}  // namespace ORV::OS
