/*
 * Loads the program's texts from the string-table resource into a map from id to text, and serves
 * lookups from it. Parse cuts the text into lines, trims blanks at both ends, skips empty and '#'
 * lines, and hands each other line to ParseEntry, which reads the id, an optional name that is not
 * kept, and a quoted text with escapes. ProgramStrings parses the resource once, on its first
 * call, and keeps the table for the rest of the run; every LoadString form reads through it. A
 * missing or damaged resource is logged, and the table then holds only the entries read before the
 * error.
 */
#include "platform/ui/string_table.h"

#include <cctype>
#include <charconv>

#include "core/base/event_log.h"
#include "platform/ui/resources.h"

namespace ORV::UI {
namespace {

constexpr std::string_view kProgramTable = "strings/tarvix5.txt";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads one "id name "text"" line (the name may be left out) from its first
// character.
bool ParseEntry(std::string_view line, std::uint32_t& id, std::string& text, std::string& why) {
  std::size_t i = 0;
  // The id is decimal with no sign: "-3" fails with an invalid argument, and a number past 32 bits
  // fails as out of range; both give "no id".
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
  i = static_cast<std::size_t>(end - line.data());
  if (ec != std::errc() || i == 0) {
    why = "no id";
    return false;
  }
  // "12x" and a bare "12" both fail here.
  if (i == line.size() || !IsBlank(line[i])) {
    why = "no blank after the id";
    return false;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  // The name is only stepped over. For "12 title \"A\\tB\"" the id is 12, "title" is skipped, and
  // the text is A, a tab, B.
  if (i < line.size() && IsNameCharacter(line[i])) {
    while (i < line.size() && IsNameCharacter(line[i])) ++i;
    // A line that ends right after the name, such as "12 title", has no text at all.
    if (i == line.size()) {
      why = "no opening quote";
      return false;
    }
    // "12 ti-tle \"x\"" stops the name at '-', which is not a blank.
    if (!IsBlank(line[i])) {
      why = "no blank after the name";
      return false;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
  }
  if (i == line.size() || line[i] != '"') {
    why = "no opening quote";
    return false;
  }
  ++i;
  text.clear();
  for (;;) {
    if (i == line.size()) {
      why = "no closing quote";
      return false;
    }
    const char c = line[i++];
    if (c == '"') break;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i == line.size()) {
      why = "a backslash ends the line";
      return false;
    }
    switch (line[i++]) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      default:
        why = "unknown escape";
        return false;
    }
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  // Whole-line '#' comments are the only comments: "12 \"x\" # note" fails here.
  if (i != line.size()) {
    why = "text after the closing quote";
    return false;
  }
  return true;
}

}  // namespace

bool StringTable::Parse(std::string_view text, std::string* error) {
  std::size_t lineNumber = 0;
  // A CRLF line keeps its '\r', which the trim below removes as a blank.
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // A last line with no '\n' is taken whole and ends the loop.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::uint32_t id = 0;
    std::string value;
    std::string why;
    // emplace never overwrites, so a repeated id keeps its first text and stops the parse.
    if (ParseEntry(line, id, value, why) && !strings_.emplace(id, std::move(value)).second) why = "duplicate id";
    if (!why.empty()) {
      // The count includes blank and comment lines, so it is the line's number in the file.
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    }
  }
  return true;
}

bool StringTable::Find(std::uint32_t id, std::string& text) const {
  const auto it = strings_.find(id);
  if (it == strings_.end()) return false;
  text = it->second;
  return true;
}

const StringTable& ProgramStrings() {
  // A function-local static is built once, on the first call, even with calls from several
  // threads.
  static const StringTable table = [] {
    StringTable t;
    std::string error;
    const auto data = FindResource(kProgramTable);
    if (!data)
      LogError("ProgramStrings() - the string table is not built into the program");
    else if (!t.Parse(*data, &error))
      LogError("ProgramStrings() - the string table is damaged at " + error);
    return t;
  }();
  return table;
}

bool LoadString(std::uint32_t id, std::string& text) { return ProgramStrings().Find(id, text); }

std::string LoadString(std::uint32_t id) {
  std::string text;
  // An id that is present with an empty text also gives "", but without the warning.
  if (!LoadString(id, text)) LogWarning("LoadString() - no string with the id " + std::to_string(id));
  return text;
}

QString LoadQString(std::uint32_t id) { return QString::fromStdString(LoadString(id)); }

QString ApplicationTitle() { return LoadQString(kAppTitleString); }

std::string LoadFormatted(std::uint32_t id, std::initializer_list<std::string_view> args) {
  return FormatText(LoadString(id), args);
}

}  // namespace ORV::UI
