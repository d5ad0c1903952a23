#pragma once
// Texts with their parts filled in: the string table's patterns, whose "%s"
// marks where a name or a message goes, for code with or without a user
// interface. Any thread.
#include <initializer_list>
#include <string>
#include <string_view>

namespace ORV {

// `pattern` with each "%s" in turn replaced by the next of `args` (a "%s"
// beyond them stays as it is; "%s" inside an argument is not looked at).
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace ORV
