/*
 * Holds the Japanese wording for the same installer screens and messages, in the same shape: key
 * and text pairs in a private array, published through one LanguageTable. Whole sentences are
 * stored rather than pieces, since Japanese puts the verb last and the placeholders therefore land
 * elsewhere than in Italian; AskingLabel, for instance, opens with {server} here and ends with it
 * there. Some entries are still meant to be combined, such as a time-left text inside
 * PercentAndTimeLeft or a reason inside an error message. A change to one of those has to be read
 * together with the text that surrounds it.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Japanese sets no spaces between words, so most joined literals break without one; a space before
// a closing quote, as after "Tolva", belongs to the text and must stay. Sentences end in the
// full-width "。", and CouldntReach adds it after {reason}, so the Reason texts leave it off even
// when they contain one inside. With 5 minutes left at 40 percent, MinutesLeft inside
// PercentAndTimeLeft gives "40%、残り約 5 分". OneMinuteLeft has the number 1 written in and takes no
// argument. LegacyTooLong likewise has its 10 minutes in the wording, so a different time limit
// means editing the text by hand.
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
    {Text::LaunchFailed, "Tolva はインストールされましたが、起動できませんでした: {reason}"},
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
    {Text::CantVerify, "{server} から届いたリリースを、セットアップは検証できません: {reason}。"},
    {Text::NoTolvaToInstall, "{server} にはインストールできる Tolva がありません: {reason}。"},
    {Text::FileListUnusable, "{server} から届いたファイル一覧を、セットアップは使用できません: {reason}。"},
    {Text::NumberedBeyond,
     "{server} から、このコンピューターの日付をはるかに超える番号のリリースが届きました。"
     "このコンピューターの日付が正しいか確認してください。正しい場合は、"
     "しばらくしてからもう一度お試しください。"},
    {Text::OlderRelease,
     "{server} が提供しているのは、ここにインストールされているものより古いリリースです。"
     "しばらくしてからもう一度お試しください。"},
    {Text::FolderExpired,
     "{server} のリリースは {date} に期限が切れています。新しいリリースをコピーしてください。"
     "管理者がこのリリースを許可している場合は、セットアップを --allow-expired 付きで実行してください。"},
    {Text::Expired,
     "{server} から届いたリリースは {date} に期限が切れています。このコンピューターの日付が正しいか確認してください。"
     "正しい場合は、しばらくしてからもう一度お試しください。"},
    {Text::NoReleaseFolder,
     "セットアップはオフラインで動作するよう指定されましたが、インストール元のリリース フォルダーがありません。"
     "--source で指定するか、リリースの downloads フォルダーをセットアップと同じ場所に置いてください。"},
    {Text::DidntDownload, "{path} を正しくダウンロードできませんでした。"},
    {Text::CouldntCreate, "{path} を作成できませんでした: {reason}"},
    {Text::CouldntWrite, "{path} に書き込めませんでした: {reason}"},
    {Text::CouldntReplace, "{path} を置き換えられませんでした: {reason}"},
    {Text::CouldntMoveInto, "Tolva を {path} に移動できませんでした: {reason}"},
    {Text::CouldntUse, "{path} を使用できませんでした: {reason}"},
    {Text::CouldntPrepareRemoval, "{path} で削除の準備ができませんでした: {reason}"},
    {Text::CouldntFindTemp, "一時フォルダーが見つかりませんでした: {reason}"},
    {Text::CouldntFindSetup, "セットアップ自身のファイルが見つかりませんでした: {reason}"},
    {Text::CouldntRemoveLegacy, "Tolva の古いアンインストーラーを削除できませんでした: {reason}"},
    {Text::SystemAccount,
     "セットアップはシステム アカウントとして実行されています。このアカウントには独自のデスクトップやスタート メニューがありません。"
     "Tolva を使う人のアカウントで実行してください。"},
    {Text::UpdatesOff,
     "管理者がこの PC で Tolva の更新をオフにしているため、セットアップは更新を確認しませんでした。"},
    {Text::NotAFullPath, "セットアップは完全なパスで指定されたフォルダーでのみ作業できます。"},
    {Text::CantWriteFolder, "Tolva はそのフォルダーに書き込めません。自分が所有するフォルダーを選んでください。"},
    {Text::OthersCanChange,
     "{folder} はこの PC の他のユーザーが変更できます。ユーザー フォルダー内など、"
     "自分だけが変更できるフォルダーを選んでください。"},
    {Text::FolderTooDeep,
     "そのフォルダーのパスは長すぎるため、Windows はそこから Tolva を起動できません。"
     "短いパスを選んでください。"},
    {Text::ClosedBeforeTheEnd, "完了する前にウィンドウが閉じられました。"},
    {Text::ReasonStatus, "サーバーが {status} を返しました"},
    {Text::ReasonUntrustedCertificate,
     "このネットワーク上の何かが、セットアップが信頼できない証明書で代わりに応答しました。"
     "ネットワーク フィルターやプロキシがブロックしている可能性があります。"
     "別のネットワークをお試しください"},
    {Text::ReasonClockWrong,
     "このコンピューターの日付が正しくないようで、サーバーの証明書を確認できません。"
     "Windows の設定で日付と時刻を修正してから、もう一度お試しください"},
    {Text::ReasonReadTimeout, "読み取り中にタイムアウトしました"},
    {Text::ReasonConnectTimeout, "接続がタイムアウトしました"},
    {Text::ReasonHostNotFound, "ホストが見つかりません"},
    {Text::ReasonConnectionFailed, "接続できませんでした"},
    {Text::ReasonTooManyRedirects, "リダイレクトが多すぎます"},
    {Text::ReasonRedirectFailed, "リダイレクトに失敗しました"},
    {Text::ReasonStalled, "データの受信が止まりました"},
    {Text::ReasonCancelled, "取り消されました"},
    {Text::ReasonProxyUnreachable, "プロキシ {proxy} に接続できませんでした"},
    {Text::ReasonProxySignInUnsupported, "プロキシ {proxy} が、セットアップでは行えないサインインを求めています"},
    {Text::ReasonProxySignInRefused, "プロキシ {proxy} がセットアップのサインインを拒否しました"},
    {Text::ReasonNoFolder, "{folder} にフォルダーがありません"},
    {Text::ReasonFolderLacks, "リリース フォルダーに {path} がありません"},
    {Text::ReasonFolderOddEntry,
     "リリース フォルダー内の {path} はリンクか通常のファイルではないため、"
     "セットアップは読み取りません"},
    {Text::ReasonPieceDamaged, "Tolva の一部が壊れた状態で届きました ({detail})"},
    {Text::ReasonPieceSize, "Tolva の一部が誤ったサイズで届きました"},
    {Text::ReasonPieceChecksum, "Tolva の一部がチェックサムと一致しませんでした"},
    {Text::ReasonSignatureNotFetched, "署名を取得できませんでした ({reason})"},
    {Text::ReasonNoSequence, "ポインターにシーケンス番号または有効期限がありません"},
    {Text::CouldntRunLegacy, "Tolva の古いアンインストーラーを実行できませんでした: {reason}"},
    {Text::LegacyTooLong, "Tolva の古いアンインストーラーが 10 分以内に終わりませんでした。"},
    {Text::LegacyFailed, "Tolva の古いアンインストーラーが失敗しました (終了コード: {code})。"},
    {Text::LayoutNotFolder, "{path} は、セットアップがリリースをコピーできるフォルダーではありません。"},
    {Text::PrepareRemovalNotFolder, "{path} で削除の準備ができませんでした: フォルダーではありません。"},
    {Text::NoStartMenu, "スタート メニューの「プログラム」フォルダーが見つかりませんでした: {reason}"},
    {Text::CouldntAddEntry, "Tolva を「アプリと機能」に追加できませんでした: {reason}"},
    {Text::CouldntRemove, "{path} を削除できませんでした: {reason}"},
    {Text::CouldntRemoveSettings, "Windows から Tolva の設定を削除できませんでした: {reason}"},
    {Text::CouldntFind, "{path} が見つかりませんでした: {reason}"},
};

}  // namespace

// The text is non-ASCII in ordinary string literals, so the compiler has to read the source in the
// encoding it was saved in, and the bytes it emits have to be in the encoding the display code
// expects. A string_view's length counts bytes, not characters: in UTF-8 the three characters of
// "日本語" take nine. Cutting or measuring these texts by size would therefore split characters. The
// array is constexpr and so is initialized at compile time, which means its rows are ready before
// this object is set up, whatever order the program's source files are initialized in.
const LanguageTable kJapanese = {"ja", "日本語", kTexts};

}  // namespace tolva::text::lang
