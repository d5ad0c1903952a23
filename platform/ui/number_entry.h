#pragma once
// The number boxes on the screen: what a box takes in the user's words, the
// refusal of a text it does not take, and a watch on the typing.
//
// The rule is core/base/number_entry.h: "," and "." both mark the decimals,
// and nothing typed is dropped or changed. A box keeps every character the
// user types or pastes; as soon as its text can no longer become a value
// the box takes ("12.5" where whole numbers are taken, "3a"), a balloon tip
// beside it says what it takes, and when the text is entered (Enter, OK,
// the box's command) the box reads it by the rule and refuses, with a
// message naming what it takes, whatever is no such value: the value handed
// on is the one typed, or none.
#include <QString>
#include <string>
#include <string_view>

#include "core/base/number_entry.h"

class QLineEdit;
class QWidget;

namespace ORV::UI {

// What a box takes: "a whole number from 0 to 250 mmHg", "a number from 20
// to 45 deg. C, with one decimal at most after "," or ".""...
std::string NumberBoxTakes(const NumberBox& box);
// "P1 takes a whole number from 0 to 250 mmHg, not "12,5"."
std::string NumberRefusal(std::string_view name, const NumberBox& box, std::string_view typed);
// The tip of a box whose text it does not take: "This box takes <what>, not
// "<typed>".".
std::string NumberTip(const NumberBox& box, std::string_view typed);
// The caption of a refusal: "Entered value not taken".
QString NumberRefusalCaption();
// The refusal in a message box owned by `owner`.
void ShowNumberRefusal(QWidget* owner, std::string_view name, const NumberBox& box, const QString& typed);

// Watches what the user types or pastes into `edit` from now on (replacing
// an earlier watch): once the text can no longer become a value of `box`,
// a balloon tip says what the box takes. The text stays as it is.
void WatchNumberTyping(QLineEdit& edit, const NumberBox& box);
// The box an edit is watched for; null when it is not.
const NumberBox* WatchedNumberBox(const QLineEdit& edit);

}  // namespace ORV::UI
