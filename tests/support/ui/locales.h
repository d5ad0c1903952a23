#pragma once
// The locales the number boxes are tried in: the C locale, and a German one
// (a decimal comma) for the C library and Qt alike, as a German user's
// program runs before it pins its numbers to "C".
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>
#include <optional>

#include "tests/support/test_support.h"

namespace ORV::Test {

// The C library in de_DE.UTF-8 (CommaLocale) and Qt's default locale German
// while it exists; both back to "C" after.
class GermanLocale {
 public:
  GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  ~GermanLocale() { QLocale::setDefault(QLocale::c()); }
  bool active() const { return comma_.active(); }

 private:
  CommaLocale comma_;
};

// Runs `check` in the C locale, then in the German one; it is told which
// ("C", "German") for its messages.
inline void InTheCAndAGermanLocale(const std::function<void(const char* locale)>& check) {
  for (const bool german : {false, true}) {
    std::optional<GermanLocale> locale;
    if (german) {
      locale.emplace();
      if (!locale->active()) {
        ADD_FAILURE() << "no German locale to run the check in";
        return;
      }
    }
    check(german ? "German" : "C");
  }
}

}  // namespace ORV::Test
