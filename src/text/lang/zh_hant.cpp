/*
 * Supplies the Traditional Chinese wording and publishes it under the tag "zh-Hant". It stands
 * apart from the Simplified table: a key with no entry here, such as Cancelled, falls back to
 * English and never to the other Chinese text. A new key that both scripts should show therefore
 * needs an entry in both files.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// The words differ from the Simplified table and not just the characters, as in "程式" against "程序",
// so entries can't be converted one character at a time. Arguments keep their English names inside
// the braces: StillWaitingRetry with attempt "2" and attempts "5" ends in "（第 2 次，共 5 次）".
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva 安裝程式"},
    {Text::UninstallWindowTitle, "解除安裝 Tolva"},
    {Text::WelcomeHeading, "歡迎使用 Tolva"},
    {Text::RepairHeading, "Tolva 需要修復"},
    {Text::WelcomeDescription,
     "為程式設計代理打造的共用工作空間。安裝程式會從 {server} 下載最新版 Tolva，並為你準備就緒。"},
    {Text::InstallInLabel, "安裝位置"},
    {Text::ChangeButton, "變更…"},
    {Text::ShortcutLabel, "在桌面建立捷徑"},
    {Text::InstallButton, "安裝 Tolva"},
    {Text::RepairButton, "修復 Tolva"},
    {Text::ConfirmHeading, "要解除安裝 Tolva 嗎？"},
    {Text::ConfirmDescription, "這會從這台電腦移除 Tolva。你的帳戶、世界和寵物仍會安全地保存在 {server} 上。"},
    {Text::UninstallButton, "解除安裝"},
    {Text::KeepButton, "保留 Tolva"},
    {Text::MovingInHeading, "正在入住……"},
    {Text::AskingLabel, "正在向 {server} 詢問最新版 Tolva……"},
    {Text::DownloadingLabel, "正在下載 Tolva {version}（{done} / {total} MB）"},
    {Text::DecimalPoint, "."},
    {Text::ProgressName, "下載進度"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "仍在等候 {server}……"},
    {Text::StillWaitingRetry, "仍在等候 {server}……正在重試（第 {attempt} 次，共 {attempts} 次）"},
    {Text::WaitingForServer, "正在等候伺服器……"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}%，{time_left}"},
    {Text::SecondsLeft, "大約還需 {seconds} 秒"},
    {Text::OneMinuteLeft, "大約還需 1 分鐘"},
    {Text::MinutesLeft, "大約還需 {minutes} 分鐘"},
    {Text::HoursLeft, "大約還需 {hours} 小時"},
    {Text::PackingUpHeading, "正在打包行李……"},
    {Text::RemovingDescription, "正在從這台電腦移除 Tolva。"},
    {Text::FailedHeading, "沒有成功"},
    {Text::TryAgainButton, "重試"},
    {Text::CloseButton, "關閉"},
    {Text::UninstalledHeading, "已解除安裝 Tolva。再見！"},
    {Text::ChooseFullPath, "請為 Tolva 選擇完整的資料夾路徑。"},
    {Text::AdviceNoConnection, "請確認這台電腦已連上網際網路，然後再試一次。"},
    {Text::AdviceProxy, "請在 Windows 設定中檢查 Proxy 設定，或詢問這個網路的管理員。"},
    {Text::AdviceCertificate,
     "如果這個網路有登入頁面（飯店和咖啡廳常見），請先用瀏覽器登入；否則請換一個網路試試。"},
    {Text::AdviceClock, "請在 Windows 的「日期和時間」設定中，開啟「自動設定時間」。"},
    {Text::AdviceServerError, "伺服器本身發生問題：請等幾分鐘，然後再試一次。"},
    {Text::AdviceSignInPage, "這個網路要求先登入：請開啟瀏覽器，登入網路，然後再試一次。"},
    {Text::AdviceDiskFull,
     "Tolva 在這個磁碟上需要 {needed} MiB，目前可用 {free} MiB：請騰出空間，或選擇其他磁碟上的資料夾，然後再試一次。"},
    {Text::AdviceFolderNotWritable, "請在你的使用者資料夾中選擇一個只有你能變更的資料夾，然後再試一次。"},
    {Text::AdviceDamagedDownload,
     "部分下載內容已損毀，通常是因為網路連線不佳或網路過濾所致：請再試一次，或換一個網路試試。"},
    {Text::OtherAccountHeading, "安裝程式正以 {running_as} 的身分執行"},
    {Text::OtherAccountInstall,
     "你以 {signed_in} 的身分登入 Windows，但安裝程式是以 {running_as} 的身分啟動的，因此 Tolva 會安裝給 "
     "{running_as}。Tolva 不需要系統管理員權限：請改以 {signed_in} 的身分啟動安裝程式。"},
    {Text::OtherAccountUninstall,
     "你以 {signed_in} 的身分登入 Windows，但安裝程式是以 {running_as} 的身分啟動的，因此會為 {running_as} "
     "解除安裝 Tolva。解除安裝不需要系統管理員權限：請改以 {signed_in} 的身分啟動。"},
    {Text::StartAsButton, "以 {signed_in} 的身分啟動"},
    {Text::StartAsFailed, "無法以 {signed_in} 的身分啟動安裝程式：{reason}"},
    {Text::WindowFailed, "Tolva 安裝程式無法開啟視窗：{reason}"},
    {Text::MessageCaption, "Tolva 安裝程式"},
    {Text::PressAction, "按下"},
    {Text::CheckAction, "勾選"},
    {Text::UncheckAction, "取消勾選"},
};

}  // namespace

// A region tag such as "zh-TW" doesn't match this one, since no part of a tag is ever dropped to
// find a nearer table; "ZH-HANT" does match, because case is ignored. Changing the tag also
// changes what current_language reports while this table is in use.
const LanguageTable kChineseTraditional = {"zh-Hant", "繁體中文", kTexts};

}  // namespace tolva::text::lang
