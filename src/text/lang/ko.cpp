/*
 * Holds the Korean wording, from window titles and buttons through progress and advice to error
 * messages, as key and text pairs behind one LanguageTable. A row carries its own key, so the
 * wording is tied to the key it names and not to its place in the list. Particles after the
 * product name are written out, as in "Tolva를" and "Tolva가", which is possible because that name
 * is fixed and ends in a vowel; a different name could need other forms. Particles after an
 * argument can't be settled this way, which is why the wording around placeholders needs more care
 * than the rest.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// A name given as an argument is followed by a noun (계정, 서버), never by a
// particle whose form would depend on the name's last sound.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva 설치"},
    {Text::UninstallWindowTitle, "Tolva 제거"},
    {Text::WelcomeHeading, "Tolva에 오신 것을 환영합니다"},
    {Text::RepairHeading, "Tolva를 복구해야 합니다"},
    {Text::WelcomeDescription,
     "코딩 에이전트를 위한 공유 작업 공간입니다. 설치 프로그램이 {server} 서버에서 최신 Tolva를 내려받아 사용할 수 "
     "있게 준비합니다."},
    {Text::WelcomeRelease, "Tolva {version}, 내려받을 크기 {size}MB"},
    {Text::InstallInLabel, "설치 위치"},
    {Text::ChangeButton, "변경…"},
    {Text::ShortcutLabel, "바탕 화면에 바로 가기 만들기"},
    {Text::InstallButton, "Tolva 설치"},
    {Text::RepairButton, "Tolva 복구"},
    {Text::ConfirmHeading, "Tolva를 제거할까요?"},
    {Text::ConfirmDescription,
     "이 컴퓨터에서 Tolva를 제거합니다. 계정, 월드, 펫은 {server} 서버에 안전하게 남아 있습니다."},
    {Text::UninstallButton, "제거"},
    {Text::KeepButton, "Tolva 유지"},
    {Text::MovingInHeading, "이사하는 중…"},
    {Text::AskingLabel, "{server} 서버에 최신 Tolva를 확인하는 중…"},
    {Text::DownloadingLabel, "Tolva {version} 내려받는 중 — {done}/{total}MB"},
    {Text::DecimalPoint, "."},
    {Text::ProgressName, "다운로드 진행률"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "아직 {server} 서버를 기다리는 중…"},
    {Text::StillWaitingRetry, "아직 {server} 서버를 기다리는 중… 다시 시도하는 중({attempt}/{attempts})"},
    {Text::WaitingForServer, "서버를 기다리는 중…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% — {time_left}"},
    {Text::SecondsLeft, "약 {seconds}초 남음"},
    {Text::OneMinuteLeft, "약 1분 남음"},
    {Text::MinutesLeft, "약 {minutes}분 남음"},
    {Text::HoursLeft, "약 {hours}시간 남음"},
    {Text::PackingUpHeading, "짐 싸는 중…"},
    {Text::RemovingDescription, "이 컴퓨터에서 Tolva를 제거하는 중입니다."},
    {Text::FailedHeading, "잘 되지 않았습니다"},
    {Text::TryAgainButton, "다시 시도"},
    {Text::CloseButton, "닫기"},
    {Text::UninstalledHeading, "Tolva를 제거했습니다. 또 만나요!"},
    {Text::ChooseFullPath, "Tolva를 설치할 폴더의 전체 경로를 선택하세요."},
    {Text::AdviceNoConnection, "이 컴퓨터가 인터넷에 연결되어 있는지 확인한 다음 다시 시도하세요."},
    {Text::AdviceProxy, "Windows 설정에서 프록시 설정을 확인하거나, 이 네트워크를 관리하는 사람에게 문의하세요."},
    {Text::AdviceCertificate,
     "호텔이나 카페처럼 이 네트워크에 로그인 페이지가 있다면 먼저 브라우저로 로그인하세요. 그렇지 않다면 다른 "
     "네트워크를 사용해 보세요."},
    {Text::AdviceClock, "Windows의 ‘날짜 및 시간’ 설정에서 ‘자동으로 시간 설정’을 켜세요."},
    {Text::AdviceServerError, "서버 자체에 문제가 있습니다. 몇 분 기다린 다음 다시 시도하세요."},
    {Text::AdviceSignInPage,
     "이 네트워크는 먼저 로그인해야 합니다. 브라우저를 열어 네트워크에 로그인한 다음 다시 시도하세요."},
    {Text::AdviceDiskFull,
     "Tolva는 이 디스크에 {needed}MiB가 필요한데 여유 공간은 {free}MiB입니다. 공간을 확보하거나 다른 디스크의 "
     "폴더를 선택한 다음 다시 시도하세요."},
    {Text::AdviceFolderNotWritable,
     "본인만 변경할 수 있는 사용자 폴더 안의 폴더를 선택한 다음 다시 시도하세요."},
    {Text::AdviceDamagedDownload,
     "다운로드의 일부가 손상된 채 도착했습니다. 연결이 불안정하거나 네트워크 필터가 있을 때 흔히 생깁니다. 다시 "
     "시도하거나 다른 네트워크를 사용해 보세요."},
    {Text::OtherAccountHeading, "설치 프로그램이 {running_as} 계정으로 실행 중입니다"},
    {Text::OtherAccountInstall,
     "Windows에 {signed_in} 계정으로 로그인했지만 설치 프로그램은 {running_as} 계정으로 시작되어, Tolva가 "
     "{running_as} 계정에 설치됩니다. Tolva에는 관리자 권한이 필요 없습니다. 대신 {signed_in} 계정으로 설치 "
     "프로그램을 시작하세요."},
    {Text::OtherAccountUninstall,
     "Windows에 {signed_in} 계정으로 로그인했지만 설치 프로그램은 {running_as} 계정으로 시작되어, {running_as} "
     "계정의 Tolva가 제거됩니다. 제거에는 관리자 권한이 필요 없습니다. 대신 {signed_in} 계정으로 시작하세요."},
    {Text::StartAsButton, "{signed_in} 계정으로 시작"},
    {Text::StartAsFailed, "설치 프로그램을 {signed_in} 계정으로 시작하지 못했습니다: {reason}"},
    {Text::WindowFailed, "Tolva 설치 프로그램 창을 열지 못했습니다: {reason}"},
    {Text::MessageCaption, "Tolva 설치"},
    {Text::PressAction, "누르기"},
    {Text::CheckAction, "선택"},
    {Text::UncheckAction, "선택 해제"},
    {Text::FolderBusy, "다른 설치 프로그램이 이 폴더에서 작업 중입니다. 다른 설치 프로그램 창을 닫은 다음 다시 시도하세요."},
    {Text::TolvaRunning, "Tolva가 이 폴더에서 실행 중입니다. Tolva를 종료한 다음 다시 시도하세요."},
    {Text::Cancelled, "설치가 취소되었습니다."},
    {Text::NotInstalled, "{folder}에 Tolva가 설치되어 있지 않습니다."},
    {Text::CouldntReach, "{server}에 연결할 수 없습니다: {reason}."},
    {Text::CouldntDownload, "Tolva를 다운로드할 수 없습니다: {reason}."},
    {Text::UnexpectedProblem, "설치 프로그램에 예기치 않은 문제가 발생했습니다."},
};

}  // namespace

// Units follow their number without a space in these texts, as in "{size}MB" and "{minutes}분", so
// an argument should bring neither a unit nor a trailing space. With version 1.2, 3.5 done and 80
// in total, DownloadingLabel reads "Tolva 1.2 내려받는 중 — 3.5/80MB", and the second of five attempts
// shows as "(2/5)". CouldntReach and CouldntDownload put a period after {reason}, while
// StartAsFailed and WindowFailed end at the placeholder. A reason written for the first pair must
// come without its own period, and in the second pair the message ends exactly as the reason does.
const LanguageTable kKorean = {"ko", "한국어", kTexts};

}  // namespace tolva::text::lang
