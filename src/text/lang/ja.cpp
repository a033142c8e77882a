#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva セットアップ"},
    {Text::UninstallWindowTitle, "Tolva のアンインストール"},
    {Text::WelcomeHeading, "Tolva へようこそ"},
    {Text::RepairHeading, "Tolva の修復が必要です"},
    {Text::WelcomeDescription,
     "コーディング エージェントのための共有ワークスペースです。セットアップが {server} から最新の Tolva "
     "をダウンロードして、使える状態にします。"},
    {Text::WelcomeRelease, "Tolva {version}（ダウンロード サイズ {size} MB）"},
    {Text::InstallInLabel, "インストール先"},
    {Text::ChangeButton, "変更…"},
    {Text::ShortcutLabel, "デスクトップにショートカットを作成する"},
    {Text::InstallButton, "Tolva をインストール"},
    {Text::RepairButton, "Tolva を修復"},
    {Text::ConfirmHeading, "Tolva をアンインストールしますか？"},
    {Text::ConfirmDescription,
     "このコンピューターから Tolva を削除します。アカウント、ワールド、ペットは {server} "
     "に安全に残ります。"},
    {Text::UninstallButton, "アンインストール"},
    {Text::KeepButton, "Tolva を残す"},
    {Text::MovingInHeading, "お引っ越し中…"},
    {Text::AskingLabel, "{server} に最新の Tolva を問い合わせています…"},
    {Text::DownloadingLabel, "Tolva {version} をダウンロードしています（{done} / {total} MB）"},
    {Text::DecimalPoint, "."},
    {Text::ProgressName, "ダウンロードの進行状況"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "{server} の応答を待っています…"},
    {Text::StillWaitingRetry, "{server} の応答を待っています… 再試行中（{attempt} / {attempts}）"},
    {Text::WaitingForServer, "サーバーの応答を待っています…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}%、{time_left}"},
    {Text::SecondsLeft, "残り約 {seconds} 秒"},
    {Text::OneMinuteLeft, "残り約 1 分"},
    {Text::MinutesLeft, "残り約 {minutes} 分"},
    {Text::HoursLeft, "残り約 {hours} 時間"},
    {Text::PackingUpHeading, "荷造り中…"},
    {Text::RemovingDescription, "このコンピューターから Tolva を削除しています。"},
    {Text::FailedHeading, "うまくいきませんでした"},
    {Text::TryAgainButton, "再試行"},
    {Text::CloseButton, "閉じる"},
    {Text::UninstalledHeading, "Tolva をアンインストールしました。またお会いしましょう！"},
    {Text::ChooseFullPath, "Tolva のフォルダーを完全なパスで指定してください。"},
    {Text::AdviceNoConnection, "このコンピューターがインターネットに接続されていることを確認してから、もう一度お試しください。"},
    {Text::AdviceProxy,
     "Windows の設定でプロキシの設定を確認するか、このネットワークの管理者にお問い合わせください。"},
    {Text::AdviceCertificate,
     "ホテルやカフェのようにこのネットワークにサインイン ページがある場合は、先にブラウザーでサインインしてください。"
     "そうでない場合は、別のネットワークをお試しください。"},
    {Text::AdviceClock, "Windows の「日付と時刻」の設定で、「時刻を自動的に設定する」をオンにしてください。"},
    {Text::AdviceServerError, "サーバー側で問題が起きています。数分待ってから、もう一度お試しください。"},
    {Text::AdviceSignInPage,
     "このネットワークでは先にサインインが必要です。ブラウザーを開いてネットワークにサインインしてから、もう一度お試しください。"},
    {Text::AdviceDiskFull,
     "Tolva にはこのディスクに {needed} MiB 必要ですが、空きは {free} MiB です。空き容量を増やすか、別のディスクの"
     "フォルダーを選んでから、もう一度お試しください。"},
    {Text::AdviceFolderNotWritable,
     "自分だけが変更できるユーザー フォルダー内のフォルダーを選んでから、もう一度お試しください。"},
    {Text::AdviceDamagedDownload,
     "ダウンロードの一部が壊れた状態で届きました。接続が不安定なときやネットワーク フィルターがあるときによく起こります。"
     "もう一度試すか、別のネットワークをお試しください。"},
    {Text::OtherAccountHeading, "セットアップは {running_as} として実行されています"},
    {Text::OtherAccountInstall,
     "Windows には {signed_in} としてサインインしていますが、セットアップは {running_as} として起動されたため、"
     "Tolva は {running_as} 用にインストールされます。Tolva に管理者権限は不要です。代わりに {signed_in} "
     "としてセットアップを起動してください。"},
    {Text::OtherAccountUninstall,
     "Windows には {signed_in} としてサインインしていますが、セットアップは {running_as} として起動されたため、"
     "Tolva は {running_as} からアンインストールされます。アンインストールに管理者権限は不要です。代わりに "
     "{signed_in} として起動してください。"},
    {Text::StartAsButton, "{signed_in} として起動"},
    {Text::StartAsFailed, "セットアップを {signed_in} として起動できませんでした: {reason}"},
    {Text::WindowFailed, "Tolva セットアップのウィンドウを開けませんでした: {reason}"},
    {Text::MessageCaption, "Tolva セットアップ"},
    {Text::PressAction, "押す"},
    {Text::CheckAction, "オンにする"},
    {Text::UncheckAction, "オフにする"},
    {Text::FolderBusy, "このフォルダーでは別のセットアップが作業中です。もう一方のセットアップのウィンドウを閉じてから、もう一度お試しください。"},
    {Text::TolvaRunning, "Tolva がこのフォルダーから実行されています。Tolva を終了してから、もう一度お試しください。"},
    {Text::Cancelled, "セットアップは取り消されました。"},
    {Text::NotInstalled, "{folder} には Tolva がインストールされていません。"},
    {Text::CouldntReach, "{server} に接続できませんでした: {reason}。"},
    {Text::CouldntDownload, "Tolva をダウンロードできませんでした: {reason}。"},
    {Text::UnexpectedProblem, "セットアップで予期しない問題が発生しました。"},
};

}  // namespace

const LanguageTable kJapanese = {"ja", "日本語", kTexts};

}  // namespace tolva::text::lang
