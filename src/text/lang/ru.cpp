/*
 * Supplies the Russian wording for the setup program, from window titles down to the causes of a
 * failed download, and publishes it through the table at the end. Many errors are built in two
 * steps: a whole sentence such as CouldntReach leaves room for {reason}, and a Reason text
 * provides the fragment that fits there. Fragments therefore start in lower case and end without a
 * full stop. With ReasonHostNotFound filled in, CouldntReach ends "…: узел не найден.", the stop
 * coming from the outer sentence. A fragment given a capital or a stop would break that join.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Seconds, minutes and hours are abbreviated: a number then needs no plural
// form of its own.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Установка Tolva"},
    {Text::UninstallWindowTitle, "Удаление Tolva"},
    {Text::WelcomeHeading, "Добро пожаловать в Tolva"},
    {Text::RepairHeading, "Tolva нужно восстановить"},
    {Text::WelcomeDescription,
     "Общее рабочее пространство для агентов-программистов. Программа установки загрузит последнюю версию Tolva с "
     "{server} и подготовит её к работе."},
    {Text::WelcomeRelease, "Tolva {version}, размер загрузки {size} МБ"},
    {Text::InstallInLabel, "Папка установки"},
    {Text::ChangeButton, "Изменить…"},
    {Text::ShortcutLabel, "Добавить ярлык на рабочий стол"},
    {Text::InstallButton, "Установить Tolva"},
    {Text::RepairButton, "Восстановить Tolva"},
    {Text::ConfirmHeading, "Удалить Tolva?"},
    {Text::ConfirmDescription,
     "Tolva будет удалена с этого компьютера. Ваша учётная запись, миры и питомцы останутся в сохранности на "
     "{server}."},
    {Text::UninstallButton, "Удалить"},
    {Text::KeepButton, "Оставить Tolva"},
    {Text::MovingInHeading, "Переезжаем…"},
    {Text::AskingLabel, "Запрашиваем у {server} последнюю версию Tolva…"},
    {Text::DownloadingLabel, "Загрузка Tolva {version} — {done} из {total} МБ"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Ход загрузки"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Всё ещё ждём ответа от {server}…"},
    {Text::StillWaitingRetry, "Всё ещё ждём ответа от {server}… новая попытка ({attempt} из {attempts})"},
    {Text::WaitingForServer, "Ждём ответа сервера…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% — {time_left}"},
    {Text::SecondsLeft, "осталось около {seconds} с"},
    {Text::OneMinuteLeft, "осталось около минуты"},
    {Text::MinutesLeft, "осталось около {minutes} мин"},
    {Text::HoursLeft, "осталось около {hours} ч"},
    {Text::PackingUpHeading, "Собираем вещи…"},
    {Text::RemovingDescription, "Удаляем Tolva с этого компьютера."},
    {Text::FailedHeading, "Не получилось"},
    {Text::TryAgainButton, "Повторить"},
    {Text::CloseButton, "Закрыть"},
    {Text::UninstalledHeading, "Tolva удалена. До встречи!"},
    {Text::ChooseFullPath, "Укажите полный путь к папке для Tolva."},
    {Text::AdviceNoConnection, "Проверьте, что компьютер подключён к интернету, и повторите попытку."},
    {Text::AdviceProxy,
     "Проверьте параметры прокси-сервера в параметрах Windows или обратитесь к тому, кто обслуживает эту сеть."},
    {Text::AdviceCertificate,
     "Если в этой сети есть страница входа, как в гостиницах и кафе, сначала войдите через браузер; иначе "
     "попробуйте другую сеть."},
    {Text::AdviceClock,
     "В параметрах Windows «Дата и время» включите «Устанавливать время автоматически»."},
    {Text::AdviceServerError,
     "На сервере своя неполадка: подождите несколько минут и повторите попытку."},
    {Text::AdviceSignInPage,
     "Эта сеть просит сначала войти: откройте браузер, войдите в сеть и повторите попытку."},
    {Text::AdviceDiskFull,
     "Tolva нужно {needed} МиБ на этом диске, а свободно {free} МиБ: освободите место или выберите папку на другом "
     "диске и повторите попытку."},
    {Text::AdviceFolderNotWritable,
     "Выберите папку внутри своей папки пользователя, которую можете изменять только вы, и повторите попытку."},
    {Text::AdviceDamagedDownload,
     "Часть загрузки пришла повреждённой — часто из-за плохой связи или сетевого фильтра. Повторите попытку или "
     "попробуйте другую сеть."},
    {Text::OtherAccountHeading, "Программа установки запущена от имени {running_as}"},
    {Text::OtherAccountInstall,
     "Вы вошли в Windows как {signed_in}, но программа установки запущена от имени {running_as}, поэтому Tolva "
     "была бы установлена для {running_as}. Tolva не нужны права администратора: запустите установку от имени "
     "{signed_in}."},
    {Text::OtherAccountUninstall,
     "Вы вошли в Windows как {signed_in}, но программа установки запущена от имени {running_as}, поэтому Tolva "
     "была бы удалена для {running_as}. Для удаления не нужны права администратора: запустите его от имени "
     "{signed_in}."},
    {Text::StartAsButton, "Запустить от имени {signed_in}"},
    {Text::StartAsFailed, "Не удалось запустить установку от имени {signed_in}: {reason}"},
    {Text::WindowFailed, "Программе установки Tolva не удалось открыть окно: {reason}"},
    {Text::MessageCaption, "Установка Tolva"},
    {Text::PressAction, "Нажать"},
    {Text::CheckAction, "Установить флажок"},
    {Text::UncheckAction, "Снять флажок"},
    {Text::FolderBusy, "Установщик уже работает с этой папкой. Закройте другое окно установщика и повторите попытку."},
    {Text::TolvaRunning, "Tolva запущена из этой папки. Закройте Tolva и повторите попытку."},
    {Text::Cancelled, "Установка отменена."},
    {Text::NotInstalled, "В папке {folder} нет установленной Tolva."},
    {Text::CouldntReach, "Не удалось связаться с {server}: {reason}."},
    {Text::CouldntDownload, "Не удалось скачать Tolva: {reason}."},
    {Text::UnexpectedProblem, "Установщик столкнулся с непредвиденной проблемой."},
    {Text::CantVerify, "{server} прислал выпуск, который установщик не может проверить: {reason}."},
    {Text::NoTolvaToInstall, "На {server} нет Tolva для установки: {reason}."},
    {Text::FileListUnusable,
     "{server} прислал список файлов, которым установщик не может воспользоваться: {reason}."},
    {Text::NumberedBeyond,
     "{server} прислал выпуск с номером, далеко опережающим дату этого компьютера. Проверьте, верна ли "
     "дата на этом компьютере; если да, повторите попытку позже."},
    {Text::OlderRelease, "{server} предлагает выпуск старше установленного здесь. Повторите попытку позже."},
    {Text::FolderExpired,
     "В {server} лежит выпуск, срок действия которого истёк {date}. Скопируйте туда свежий выпуск; или, "
     "если администратор разрешает этот, запустите установщик с --allow-expired."},
    {Text::Expired,
     "{server} прислал выпуск, срок действия которого истёк {date}. Проверьте, верна ли дата на этом "
     "компьютере; если да, повторите попытку позже."},
    {Text::NoReleaseFolder,
     "Установщику велено работать без сети, но у него нет папки выпуска, из которой можно установить. "
     "Укажите её с помощью --source или положите папку downloads выпуска рядом с установщиком."},
    {Text::DidntDownload, "Файл {path} скачался неправильно."},
    {Text::CouldntCreate, "Не удалось создать {path}: {reason}"},
    {Text::CouldntWrite, "Не удалось записать {path}: {reason}"},
    {Text::CouldntReplace, "Не удалось заменить {path}: {reason}"},
    {Text::CouldntMoveInto, "Не удалось переместить Tolva в {path}: {reason}"},
    {Text::CouldntUse, "Не удалось использовать {path}: {reason}"},
    {Text::CouldntPrepareRemoval, "Не удалось подготовить удаление в {path}: {reason}"},
    {Text::CouldntFindTemp, "Не удалось найти временную папку: {reason}"},
    {Text::CouldntFindSetup, "Установщик не смог найти сам себя: {reason}"},
    {Text::CouldntRemoveLegacy, "Не удалось удалить старую программу удаления Tolva: {reason}"},
    {Text::SystemAccount,
     "Установщик запущен от имени системной учётной записи, у которой нет своего рабочего стола и меню "
     "«Пуск». Запустите его от имени того, кто будет пользоваться Tolva."},
    {Text::UpdatesOff, "Администратор отключил обновления Tolva на этом компьютере, поэтому установщик их не искал."},
    {Text::NotAFullPath, "Установщик может работать только с папкой, указанной полным путём."},
    {Text::CantWriteFolder, "Tolva не может записывать в эту папку. Выберите папку, которая принадлежит вам."},
    {Text::OthersCanChange,
     "Папку {folder} могут изменять другие пользователи этого компьютера. Выберите папку, которую можете "
     "изменять только вы, например в своей папке пользователя."},
    {Text::FolderTooDeep,
     "Путь к этой папке слишком длинный, чтобы Windows могла запускать из неё Tolva. Выберите путь "
     "покороче."},
    {Text::ClosedBeforeTheEnd, "Окно закрыли до окончания работы."},
    {Text::ReasonStatus, "сервер ответил кодом {status}"},
    {Text::ReasonUntrustedCertificate,
     "что-то в этой сети ответило вместо него с сертификатом, которому установщик не может доверять. "
     "Возможно, его блокирует сетевой фильтр или прокси; попробуйте другую сеть"},
    {Text::ReasonClockWrong,
     "дата на этом компьютере, похоже, неверна, поэтому сертификат сервера нельзя проверить. Исправьте "
     "дату и время в параметрах Windows и повторите попытку"},
    {Text::ReasonReadTimeout, "время ожидания чтения истекло"},
    {Text::ReasonConnectTimeout, "время ожидания подключения истекло"},
    {Text::ReasonHostNotFound, "узел не найден"},
    {Text::ReasonConnectionFailed, "не удалось подключиться"},
    {Text::ReasonTooManyRedirects, "слишком много перенаправлений"},
    {Text::ReasonRedirectFailed, "не удалось выполнить перенаправление"},
    {Text::ReasonStalled, "приём данных застопорился"},
    {Text::ReasonCancelled, "отменено"},
    {Text::ReasonProxyUnreachable, "не удалось подключиться к прокси {proxy}"},
    {Text::ReasonProxySignInUnsupported, "прокси {proxy} требует вход, который установщик не может выполнить"},
    {Text::ReasonProxySignInRefused, "прокси {proxy} отклонил вход установщика"},
    {Text::ReasonNoFolder, "папки {folder} нет"},
    {Text::ReasonFolderLacks, "в папке выпуска нет {path}"},
    {Text::ReasonFolderOddEntry, "{path} в папке выпуска — ссылка или не обычный файл, а такое установщик не читает"},
    {Text::ReasonPieceDamaged, "часть Tolva пришла повреждённой ({detail})"},
    {Text::ReasonPieceSize, "часть Tolva пришла не того размера"},
    {Text::ReasonPieceChecksum, "часть Tolva не совпала со своей контрольной суммой"},
    {Text::ReasonSignatureNotFetched, "не удалось получить его подпись ({reason})"},
    {Text::ReasonNoSequence, "в его указателе нет порядкового номера или срока действия"},
};

}  // namespace

// Fragments can nest: ReasonSignatureNotFetched has a {reason} of its own, so status 404 gives "не
// удалось получить его подпись (сервер ответил кодом 404)", which fits inside CantVerify. Its
// "его" points back to the release named there, so the fragment reads wrongly alone. FolderExpired
// says "В {server}" and "Скопируйте туда", so that name must be a place files can be copied to;
// Expired speaks of a sender instead. The switches --allow-expired and --source and the folder
// name downloads are to be used literally and stay untranslated. Units such as МБ are in the text,
// so figures come without one.
const LanguageTable kRussian = {"ru", "Русский", kTexts};

}  // namespace tolva::text::lang
