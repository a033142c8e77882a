/*
 * Supplies the Turkish wording for the setup program, covering its screens, advice, errors and the
 * reasons placed inside those errors. A private array pairs each key with its words, and the table
 * at the end publishes it. The program's own name is fixed text, so it can carry suffixes after an
 * apostrophe, as in "Tolva’yı"; names in braces cannot, and lean on a following noun instead, as
 * in "{server} sunucusundan" or "{signed_in} hesabıyla". Sentences address the reader politely, as
 * in "deneyin", while button labels use the short form, as in "Yeniden dene".
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// A name given as an argument takes no suffix of its own: the suffix would
// have to follow the name's vowels, so a noun after it carries the case.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva Kurulumu"},
    {Text::UninstallWindowTitle, "Tolva’yı Kaldır"},
    {Text::WelcomeHeading, "Tolva’ya hoş geldiniz"},
    {Text::RepairHeading, "Tolva’nın onarılması gerekiyor"},
    {Text::WelcomeDescription,
     "Kodlama ajanları için ortak bir çalışma alanı. Kurulum, Tolva’nın en yeni sürümünü {server} sunucusundan "
     "indirip kullanıma hazırlar."},
    {Text::WelcomeRelease, "Tolva {version}, indirme boyutu {size} MB"},
    {Text::InstallInLabel, "Kurulum yeri"},
    {Text::ChangeButton, "Değiştir…"},
    {Text::ShortcutLabel, "Masaüstüne kısayol ekle"},
    {Text::InstallButton, "Tolva’yı kur"},
    {Text::RepairButton, "Tolva’yı onar"},
    {Text::ConfirmHeading, "Tolva kaldırılsın mı?"},
    {Text::ConfirmDescription,
     "Bu işlem Tolva’yı bu bilgisayardan kaldırır. Hesabınız, dünyalarınız ve evcil hayvanlarınız {server} "
     "sunucusunda güvende kalır."},
    {Text::UninstallButton, "Kaldır"},
    {Text::KeepButton, "Tolva kalsın"},
    {Text::MovingInHeading, "Taşınıyoruz…"},
    {Text::AskingLabel, "En yeni Tolva {server} sunucusuna soruluyor…"},
    {Text::DownloadingLabel, "Tolva {version} indiriliyor – {done} / {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "İndirme ilerlemesi"},
    {Text::ProgressWords, "{name} %{percent}"},
    {Text::StillWaiting, "{server} sunucusu hâlâ bekleniyor…"},
    {Text::StillWaitingRetry, "{server} sunucusu hâlâ bekleniyor… yeniden deneniyor ({attempt} / {attempts})"},
    {Text::WaitingForServer, "Sunucu bekleniyor…"},
    {Text::PercentDone, "%{percent}"},
    {Text::PercentAndTimeLeft, "%{percent} – {time_left}"},
    {Text::SecondsLeft, "yaklaşık {seconds} saniye kaldı"},
    {Text::OneMinuteLeft, "yaklaşık bir dakika kaldı"},
    {Text::MinutesLeft, "yaklaşık {minutes} dakika kaldı"},
    {Text::HoursLeft, "yaklaşık {hours} saat kaldı"},
    {Text::PackingUpHeading, "Toparlanıyoruz…"},
    {Text::RemovingDescription, "Tolva bu bilgisayardan kaldırılıyor."},
    {Text::FailedHeading, "Bu olmadı"},
    {Text::TryAgainButton, "Yeniden dene"},
    {Text::CloseButton, "Kapat"},
    {Text::UninstalledHeading, "Tolva kaldırıldı. Görüşmek üzere!"},
    {Text::ChooseFullPath, "Tolva için tam bir klasör yolu seçin."},
    {Text::AdviceNoConnection, "Bu bilgisayarın internete bağlı olduğunu denetleyin, sonra yeniden deneyin."},
    {Text::AdviceProxy,
     "Windows ayarlarındaki ara sunucu ayarlarını denetleyin ya da bu ağla ilgilenen kişiye sorun."},
    {Text::AdviceCertificate,
     "Bu ağda otellerdeki ve kafelerdeki gibi bir oturum açma sayfası varsa önce bir tarayıcıyla oturum açın; yoksa "
     "başka bir ağ deneyin."},
    {Text::AdviceClock, "Windows’un “Tarih ve saat” ayarlarında “Saati otomatik olarak ayarla” seçeneğini açın."},
    {Text::AdviceServerError, "Sunucunun kendi tarafında bir sorun var: birkaç dakika bekleyin, sonra yeniden deneyin."},
    {Text::AdviceSignInPage,
     "Bu ağ önce oturum açmanızı istiyor: bir tarayıcı açın, ağda oturum açın, sonra yeniden deneyin."},
    {Text::AdviceDiskFull,
     "Tolva’nın bu diskte {needed} MiB alana ihtiyacı var, boş alan {free} MiB: yer açın ya da başka bir diskte bir "
     "klasör seçin, sonra yeniden deneyin."},
    {Text::AdviceFolderNotWritable,
     "Kullanıcı klasörünüzün içinde, yalnızca sizin değiştirebileceğiniz bir klasör seçin, sonra yeniden deneyin."},
    {Text::AdviceDamagedDownload,
     "İndirilenlerin bir kısmı bozuk geldi; bunun nedeni çoğu zaman zayıf bir bağlantı ya da bir ağ filtresidir: "
     "yeniden deneyin ya da başka bir ağ deneyin."},
    {Text::OtherAccountHeading, "Kurulum, {running_as} hesabıyla çalışıyor"},
    {Text::OtherAccountInstall,
     "Windows’ta {signed_in} hesabıyla oturum açtınız, ancak Kurulum {running_as} hesabıyla başlatıldı; bu yüzden "
     "Tolva {running_as} hesabı için kurulur. Tolva yönetici hakları gerektirmez: Kurulum’u bunun yerine "
     "{signed_in} hesabıyla başlatın."},
    {Text::OtherAccountUninstall,
     "Windows’ta {signed_in} hesabıyla oturum açtınız, ancak Kurulum {running_as} hesabıyla başlatıldı; bu yüzden "
     "Tolva {running_as} hesabı için kaldırılır. Kaldırmak yönetici hakları gerektirmez: bunun yerine {signed_in} "
     "hesabıyla başlatın."},
    {Text::StartAsButton, "{signed_in} hesabıyla başlat"},
    {Text::StartAsFailed, "Kurulum {signed_in} hesabıyla başlatılamadı: {reason}"},
    {Text::WindowFailed, "Tolva Kurulumu penceresini açamadı: {reason}"},
    {Text::MessageCaption, "Tolva Kurulumu"},
    {Text::PressAction, "Bas"},
    {Text::CheckAction, "İşaretle"},
    {Text::UncheckAction, "İşareti kaldır"},
    {Text::FolderBusy, "Kurulum zaten bu klasör üzerinde çalışıyor. Diğer Kurulum penceresini kapatın, sonra yeniden deneyin."},
    {Text::TolvaRunning, "Tolva bu klasörden çalışıyor. Tolva’dan çıkın, sonra yeniden deneyin."},
    {Text::Cancelled, "Kurulum iptal edildi."},
    {Text::NotInstalled, "{folder} bir Tolva kurulumu içermiyor."},
    {Text::CouldntReach, "{server} adresine ulaşılamadı: {reason}."},
    {Text::CouldntDownload, "Tolva indirilemedi: {reason}."},
    {Text::UnexpectedProblem, "Kurulum beklenmeyen bir sorunla karşılaştı."},
    {Text::CantVerify, "{server}, Kurulum’un doğrulayamadığı bir sürüm gönderdi: {reason}."},
    {Text::NoTolvaToInstall, "{server} üzerinde kurulacak bir Tolva yok: {reason}."},
    {Text::FileListUnusable, "{server}, Kurulum’un kullanamadığı bir dosya listesi gönderdi: {reason}."},
    {Text::NumberedBeyond,
     "{server}, numarası bu bilgisayarın tarihinin çok ötesinde olan bir sürüm gönderdi. Bu bilgisayarın "
     "tarihinin doğru olduğunu kontrol edin; doğruysa daha sonra yeniden deneyin."},
    {Text::OlderRelease, "{server}, burada kurulu olandan daha eski bir sürüm sunuyor. Daha sonra yeniden deneyin."},
    {Text::FolderExpired,
     "{server} içindeki sürümün süresi {date} tarihinde doldu. İçine yeni bir sürüm kopyalayın ya da "
     "yöneticiniz bu sürüme izin veriyorsa Kurulum’u --allow-expired ile çalıştırın."},
    {Text::Expired,
     "{server}, süresi {date} tarihinde dolmuş bir sürüm gönderdi. Bu bilgisayarın tarihinin doğru "
     "olduğunu kontrol edin; doğruysa daha sonra yeniden deneyin."},
    {Text::NoReleaseFolder,
     "Kurulum’a çevrimdışı çalışması söylendi, ancak kurulum yapabileceği bir sürüm klasörü yok. --source "
     "ile bir klasör verin ya da sürümün downloads klasörünü Kurulum’un yanına koyun."},
    {Text::DidntDownload, "{path} doğru indirilemedi."},
    {Text::CouldntCreate, "{path} oluşturulamadı: {reason}"},
    {Text::CouldntWrite, "{path} yazılamadı: {reason}"},
    {Text::CouldntReplace, "{path} değiştirilemedi: {reason}"},
    {Text::CouldntMoveInto, "Tolva, {path} konumuna taşınamadı: {reason}"},
    {Text::CouldntUse, "{path} kullanılamadı: {reason}"},
    {Text::CouldntPrepareRemoval, "{path} içinde kaldırma hazırlanamadı: {reason}"},
    {Text::CouldntFindTemp, "Geçici klasör bulunamadı: {reason}"},
    {Text::CouldntFindSetup, "Kurulum kendi dosyasını bulamadı: {reason}"},
    {Text::CouldntRemoveLegacy, "Tolva’nın eski kaldırma programı silinemedi: {reason}"},
    {Text::SystemAccount,
     "Kurulum, kendine ait masaüstü ya da Başlat menüsü olmayan sistem hesabıyla çalışıyor. Onu Tolva’yı "
     "kullanacak kişi olarak çalıştırın."},
    {Text::UpdatesOff,
     "Yöneticiniz bu bilgisayarda Tolva güncellemelerini kapattı, bu yüzden Kurulum güncelleme aramadı."},
    {Text::NotAFullPath, "Kurulum yalnızca tam yol olarak verilen bir klasörle çalışabilir."},
    {Text::CantWriteFolder, "Tolva bu klasöre yazamıyor. Size ait bir klasör seçin."},
    {Text::OthersCanChange,
     "{folder}, bu bilgisayarın diğer kullanıcıları tarafından değiştirilebilir. Yalnızca sizin "
     "değiştirebileceğiniz bir klasör seçin, örneğin kullanıcı klasörünüzün içinden."},
    {Text::FolderTooDeep,
     "Bu klasörün yolu, Windows’un Tolva’yı oradan başlatabilmesi için çok uzun. Daha kısa bir yol seçin."},
    {Text::ClosedBeforeTheEnd, "Pencere iş bitmeden kapatıldı."},
    {Text::ReasonStatus, "sunucu {status} ile yanıt verdi"},
    {Text::ReasonUntrustedCertificate,
     "bu ağdaki bir şey sunucunun yerine, Kurulum’un güvenemeyeceği bir sertifikayla yanıt verdi. Bir ağ "
     "filtresi ya da proxy onu engelliyor olabilir; başka bir ağ deneyin"},
    {Text::ReasonClockWrong,
     "bu bilgisayarın tarihi yanlış görünüyor, bu yüzden sunucunun sertifikası denetlenemiyor. Windows "
     "ayarlarında tarihi ve saati düzeltin, sonra yeniden deneyin"},
    {Text::ReasonReadTimeout, "okuma sırasında zaman aşımı"},
    {Text::ReasonConnectTimeout, "bağlantı zaman aşımı"},
    {Text::ReasonHostNotFound, "sunucu adı bulunamadı"},
    {Text::ReasonConnectionFailed, "bağlantı kurulamadı"},
    {Text::ReasonTooManyRedirects, "çok fazla yönlendirme"},
    {Text::ReasonRedirectFailed, "yönlendirme başarısız"},
    {Text::ReasonStalled, "veri alımı durdu"},
    {Text::ReasonCancelled, "iptal edildi"},
    {Text::ReasonProxyUnreachable, "{proxy} proxy’sine bağlanılamadı"},
    {Text::ReasonProxySignInUnsupported, "{proxy} proxy’si, Kurulum’un veremeyeceği bir oturum açma istiyor"},
    {Text::ReasonProxySignInRefused, "{proxy} proxy’si Kurulum’un oturum açmasını reddetti"},
    {Text::ReasonNoFolder, "{folder} konumunda klasör yok"},
    {Text::ReasonFolderLacks, "sürüm klasöründe {path} eksik"},
    {Text::ReasonFolderOddEntry,
     "sürüm klasöründeki {path} bir bağlantı ya da normal dosya değil; Kurulum böyle şeyleri okumaz"},
    {Text::ReasonPieceDamaged, "Tolva’nın bir parçası bozuk geldi ({detail})"},
    {Text::ReasonPieceSize, "Tolva’nın bir parçası yanlış boyutta geldi"},
    {Text::ReasonPieceChecksum, "Tolva’nın bir parçası sağlama toplamıyla eşleşmedi"},
    {Text::ReasonSignatureNotFetched, "imzası alınamadı ({reason})"},
    {Text::ReasonNoSequence, "işaretçisinde sıra numarası ya da son kullanma tarihi yok"},
};

}  // namespace

// Turkish puts the percent sign first, so PercentDone turns 40 into "%40"; code that adds its own
// sign would spoil this, which is why the sign belongs to the text. DownloadingLabel uses a slash
// where Dutch has "van", so neither figure needs a suffix: "12,5 / 80 MB". Nouns stay singular
// after a number, so "dakika" suits 1 and 5 alike, and OneMinuteLeft differs only in spelling the
// number as "bir". Reason fragments lack a capital and a final stop, because sentences such as
// CouldntReach add the stop after {reason}.
const LanguageTable kTurkish = {"tr", "Türkçe", kTexts};

}  // namespace tolva::text::lang
