// The window's lines that say it is still trying, how far it has got and
// what to do after a failure: every such text once, by name, for the string
// table to take over.
#pragma once

#include <string_view>

namespace tolva::ui::texts {

// Under the progress label while nothing moves, or between attempts.
inline constexpr std::string_view kStillWaitingFor = "Still waiting for ";       // + server + kEllipsis
inline constexpr std::string_view kEllipsis = "\u2026";
inline constexpr std::string_view kTryingAgain = " trying again (";             // + attempt + kOf + attempts + ")"
inline constexpr std::string_view kOf = " of ";
inline constexpr std::string_view kWaitingForTheServer = "Waiting for the server\u2026";

// The share done, then the time left once the rate is steady.
inline constexpr std::string_view kPercent = "%";
inline constexpr std::string_view kTimeLeftSeparator = " \u2014 ";
inline constexpr std::string_view kAbout = "about ";
inline constexpr std::string_view kSecondsLeft = " seconds left";
inline constexpr std::string_view kOneMinuteLeft = "about a minute left";
inline constexpr std::string_view kMinutesLeft = " minutes left";
inline constexpr std::string_view kHoursLeft = " hours left";

}  // namespace tolva::ui::texts
