/*
 * Quotes a CSV field only when it holds a semicolon, quote or line break, doubling every quote
 * inside.
 */
#include "views/csv_field.h"

namespace ORV::Views {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace ORV::Views
