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

// One line under a failure's message, by the kind of failure.
inline constexpr std::string_view kAdviceNoConnection =
    "Check that this computer is connected to the internet, then try again.";
inline constexpr std::string_view kAdviceProxy =
    "Check the proxy settings in Windows' settings, or ask whoever looks after this network.";
inline constexpr std::string_view kAdviceCertificate =
    "If this network has a sign-in page, as hotels and caf\u00e9s do, sign in with a browser first; "
    "otherwise try another network.";
inline constexpr std::string_view kAdviceClock =
    "In Windows' Date & time settings, turn on \u201cSet time automatically\u201d.";
inline constexpr std::string_view kAdviceServerError =
    "The server has a problem of its own: wait a few minutes, then try again.";
inline constexpr std::string_view kAdviceSignInPage =
    "This network wants you to sign in first: open a browser, sign in to the network, then try again.";
inline constexpr std::string_view kAdviceDiskFullStart = "Tolva needs ";        // + MiB
inline constexpr std::string_view kAdviceDiskFullMiddle = " MiB on this disk and ";  // + MiB
inline constexpr std::string_view kAdviceDiskFullEnd =
    " MiB are free: make room, or choose a folder on another disk, then try again.";
inline constexpr std::string_view kAdviceFolderNotWritable =
    "Choose a folder inside your user folder, which only you can change, then try again.";
inline constexpr std::string_view kAdviceDamagedDownload =
    "Part of the download arrived damaged, often through a poor connection or a network filter: try again, "
    "or try another network.";

}  // namespace tolva::ui::texts
