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
};

}  // namespace

const LanguageTable kTurkish = {"tr", "Türkçe", kTexts};

}  // namespace tolva::text::lang
