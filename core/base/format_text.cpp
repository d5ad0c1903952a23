/*
 * Builds the text by copying the pattern one character at a time, putting the next argument in
 * place of each "%s" while arguments remain.
 */
#include "core/base/format_text.h"

namespace ORV {

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
      text.append(*next++);
      ++i;
    } else {
      text.push_back(pattern[i]);
    }
  }
  return text;
}

}  // namespace ORV
