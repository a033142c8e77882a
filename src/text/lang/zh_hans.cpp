/*
 * Supplies the Simplified Chinese wording and publishes it under the tag "zh-Hans". The pairs
 * cover the window, its progress, the advice and the other-account messages. Failure messages such
 * as CouldntReach and the reasons put into them have no entry, so lookup_for keeps their English
 * text when this language is chosen.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Chinese nouns don't change with a number, so the time texts take the bare value: SecondsLeft
// with seconds "30" reads "大约还需 30 秒". OneMinuteLeft carries its own digit and takes no argument.
// Each key should stand once: lookup_for would keep the last of two entries, but tr with a tag
// returns the first.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva 安装程序"},
    {Text::UninstallWindowTitle, "卸载 Tolva"},
    {Text::WelcomeHeading, "欢迎使用 Tolva"},
    {Text::RepairHeading, "Tolva 需要修复"},
    {Text::WelcomeDescription,
     "面向编程智能体的共享工作空间。安装程序会从 {server} 下载最新版 Tolva，并为你准备就绪。"},
    {Text::InstallInLabel, "安装位置"},
    {Text::ChangeButton, "更改…"},
    {Text::ShortcutLabel, "在桌面上创建快捷方式"},
    {Text::InstallButton, "安装 Tolva"},
    {Text::RepairButton, "修复 Tolva"},
    {Text::ConfirmHeading, "要卸载 Tolva 吗？"},
    {Text::ConfirmDescription, "这会从这台电脑上移除 Tolva。你的账户、世界和宠物仍会安全地保存在 {server} 上。"},
    {Text::UninstallButton, "卸载"},
    {Text::KeepButton, "保留 Tolva"},
    {Text::MovingInHeading, "正在入住……"},
    {Text::AskingLabel, "正在向 {server} 询问最新版 Tolva……"},
    {Text::DownloadingLabel, "正在下载 Tolva {version}（{done} / {total} MB）"},
    {Text::DecimalPoint, "."},
    {Text::ProgressName, "下载进度"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "仍在等待 {server}……"},
    {Text::StillWaitingRetry, "仍在等待 {server}……正在重试（第 {attempt} 次，共 {attempts} 次）"},
    {Text::WaitingForServer, "正在等待服务器……"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}%，{time_left}"},
    {Text::SecondsLeft, "大约还需 {seconds} 秒"},
    {Text::OneMinuteLeft, "大约还需 1 分钟"},
    {Text::MinutesLeft, "大约还需 {minutes} 分钟"},
    {Text::HoursLeft, "大约还需 {hours} 小时"},
    {Text::PackingUpHeading, "正在收拾行李……"},
    {Text::RemovingDescription, "正在从这台电脑上移除 Tolva。"},
    {Text::FailedHeading, "没有成功"},
    {Text::TryAgainButton, "重试"},
    {Text::CloseButton, "关闭"},
    {Text::UninstalledHeading, "Tolva 已卸载。再见！"},
    {Text::ChooseFullPath, "请为 Tolva 选择一个完整的文件夹路径。"},
    {Text::AdviceNoConnection, "请检查这台电脑是否已连接到互联网，然后重试。"},
    {Text::AdviceProxy, "请在 Windows 设置中检查代理设置，或询问这个网络的管理员。"},
    {Text::AdviceCertificate,
     "如果这个网络有登录页面（酒店和咖啡馆常见），请先用浏览器登录；否则请换一个网络试试。"},
    {Text::AdviceClock, "请在 Windows 的“日期和时间”设置中，打开“自动设置时间”。"},
    {Text::AdviceServerError, "服务器自身出了问题：请等几分钟，然后重试。"},
    {Text::AdviceSignInPage, "这个网络要求先登录：请打开浏览器，登录网络，然后重试。"},
    {Text::AdviceDiskFull,
     "Tolva 在这个磁盘上需要 {needed} MiB，目前可用 {free} MiB：请腾出空间，或选择其他磁盘上的文件夹，然后重试。"},
    {Text::AdviceFolderNotWritable, "请在你的用户文件夹中选择一个只有你能更改的文件夹，然后重试。"},
    {Text::AdviceDamagedDownload,
     "部分下载内容已损坏，通常是由于网络连接不佳或网络过滤造成的：请重试，或换一个网络试试。"},
    {Text::OtherAccountHeading, "安装程序正以 {running_as} 的身份运行"},
    {Text::OtherAccountInstall,
     "你以 {signed_in} 的身份登录了 Windows，但安装程序是以 {running_as} 的身份启动的，因此 Tolva 会安装给 "
     "{running_as}。Tolva 不需要管理员权限：请改以 {signed_in} 的身份启动安装程序。"},
    {Text::OtherAccountUninstall,
     "你以 {signed_in} 的身份登录了 Windows，但安装程序是以 {running_as} 的身份启动的，因此会为 {running_as} "
     "卸载 Tolva。卸载不需要管理员权限：请改以 {signed_in} 的身份启动。"},
    {Text::StartAsButton, "以 {signed_in} 的身份启动"},
    {Text::StartAsFailed, "无法以 {signed_in} 的身份启动安装程序：{reason}"},
    {Text::WindowFailed, "Tolva 安装程序无法打开窗口：{reason}"},
    {Text::MessageCaption, "Tolva 安装程序"},
    {Text::PressAction, "按下"},
    {Text::CheckAction, "选中"},
    {Text::UncheckAction, "取消选中"},
};

}  // namespace

// The tag names a script, not a region, and same_tag compares whole tags. "zh-CN" or plain "zh"
// therefore finds nothing, and whoever calls set_language has to settle on "zh-Hans" beforehand.
// The table only views kTexts, which has static storage and so outlasts every use.
const LanguageTable kChineseSimplified = {"zh-Hans", "简体中文", kTexts};

}  // namespace tolva::text::lang
