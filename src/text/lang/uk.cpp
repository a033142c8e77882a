/*
 * Supplies the Ukrainian wording as pairs of key and text, and publishes them as one table under
 * the tag "uk". When that tag is chosen, set_language in texts.cpp lays these pairs over the
 * English ones, so a key left out here, such as LaunchFailed, shows its English text. Pairs are
 * found by key, so their order is free and need not follow the list in texts.hpp. The names in
 * braces are matched letter for letter against the arguments: they stay in English, and a misspelt
 * one would appear on screen with its braces.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Seconds, minutes and hours are abbreviated: a number then needs no plural
// form of its own.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Встановлення Tolva"},
    {Text::UninstallWindowTitle, "Видалення Tolva"},
    {Text::WelcomeHeading, "Вітаємо в Tolva"},
    {Text::RepairHeading, "Tolva потрібно відновити"},
    {Text::WelcomeDescription,
     "Спільний робочий простір для агентів-програмістів. Інсталятор завантажить найновішу версію Tolva з {server} "
     "і підготує її до роботи."},
    {Text::WelcomeRelease, "Tolva {version}, розмір завантаження {size} МБ"},
    {Text::InstallInLabel, "Папка встановлення"},
    {Text::ChangeButton, "Змінити…"},
    {Text::ShortcutLabel, "Додати ярлик на робочий стіл"},
    {Text::InstallButton, "Встановити Tolva"},
    {Text::RepairButton, "Відновити Tolva"},
    {Text::ConfirmHeading, "Видалити Tolva?"},
    {Text::ConfirmDescription,
     "Tolva буде видалено з цього комп’ютера. Ваш обліковий запис, світи й улюбленці залишаться в безпеці на "
     "{server}."},
    {Text::UninstallButton, "Видалити"},
    {Text::KeepButton, "Залишити Tolva"},
    {Text::MovingInHeading, "Переїжджаємо…"},
    {Text::AskingLabel, "Запитуємо в {server} найновішу версію Tolva…"},
    {Text::DownloadingLabel, "Завантаження Tolva {version} — {done} з {total} МБ"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Перебіг завантаження"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Досі чекаємо на відповідь від {server}…"},
    {Text::StillWaitingRetry, "Досі чекаємо на відповідь від {server}… нова спроба ({attempt} з {attempts})"},
    {Text::WaitingForServer, "Чекаємо на відповідь сервера…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% — {time_left}"},
    {Text::SecondsLeft, "лишилося близько {seconds} с"},
    {Text::OneMinuteLeft, "лишилося близько хвилини"},
    {Text::MinutesLeft, "лишилося близько {minutes} хв"},
    {Text::HoursLeft, "лишилося близько {hours} год"},
    {Text::PackingUpHeading, "Пакуємо речі…"},
    {Text::RemovingDescription, "Видаляємо Tolva з цього комп’ютера."},
    {Text::FailedHeading, "Не вдалося"},
    {Text::TryAgainButton, "Повторити"},
    {Text::CloseButton, "Закрити"},
    {Text::UninstalledHeading, "Tolva видалено. До зустрічі!"},
    {Text::ChooseFullPath, "Укажіть повний шлях до папки для Tolva."},
    {Text::AdviceNoConnection, "Перевірте, чи комп’ютер під’єднано до інтернету, і спробуйте ще раз."},
    {Text::AdviceProxy,
     "Перевірте параметри проксі-сервера в параметрах Windows або зверніться до того, хто обслуговує цю мережу."},
    {Text::AdviceCertificate,
     "Якщо в цій мережі є сторінка входу, як у готелях і кав’ярнях, спершу увійдіть через браузер; інакше спробуйте "
     "іншу мережу."},
    {Text::AdviceClock, "У параметрах Windows «Дата й час» увімкніть «Установлювати час автоматично»."},
    {Text::AdviceServerError, "Сервер має власну проблему: зачекайте кілька хвилин і спробуйте ще раз."},
    {Text::AdviceSignInPage,
     "Ця мережа просить спершу ввійти: відкрийте браузер, увійдіть у мережу й спробуйте ще раз."},
    {Text::AdviceDiskFull,
     "Tolva потрібно {needed} МіБ на цьому диску, а вільно {free} МіБ: звільніть місце або виберіть папку на іншому "
     "диску й спробуйте ще раз."},
    {Text::AdviceFolderNotWritable,
     "Виберіть папку всередині своєї папки користувача, яку можете змінювати тільки ви, і спробуйте ще раз."},
    {Text::AdviceDamagedDownload,
     "Частина завантаження надійшла пошкодженою — часто через поганий зв’язок або мережевий фільтр. Спробуйте ще раз "
     "або скористайтеся іншою мережею."},
    {Text::OtherAccountHeading, "Інсталятор запущено від імені {running_as}"},
    {Text::OtherAccountInstall,
     "Ви ввійшли у Windows як {signed_in}, але інсталятор запущено від імені {running_as}, тож Tolva було б "
     "встановлено для {running_as}. Tolva не потребує прав адміністратора: запустіть інсталятор від імені "
     "{signed_in}."},
    {Text::OtherAccountUninstall,
     "Ви ввійшли у Windows як {signed_in}, але інсталятор запущено від імені {running_as}, тож Tolva було б "
     "видалено для {running_as}. Для видалення не потрібні права адміністратора: запустіть його від імені "
     "{signed_in}."},
    {Text::StartAsButton, "Запустити від імені {signed_in}"},
    {Text::StartAsFailed, "Не вдалося запустити інсталятор від імені {signed_in}: {reason}"},
    {Text::WindowFailed, "Інсталятор Tolva не зміг відкрити своє вікно: {reason}"},
    {Text::MessageCaption, "Встановлення Tolva"},
    {Text::PressAction, "Натиснути"},
    {Text::CheckAction, "Позначити"},
    {Text::UncheckAction, "Зняти позначку"},
    {Text::FolderBusy, "Інсталятор уже працює з цією папкою. Закрийте інше вікно інсталятора й спробуйте ще раз."},
    {Text::TolvaRunning, "Tolva запущено з цієї папки. Закрийте Tolva й спробуйте ще раз."},
    {Text::Cancelled, "Встановлення скасовано."},
    {Text::NotInstalled, "У папці {folder} немає встановленої Tolva."},
    {Text::CouldntReach, "Не вдалося зв’язатися з {server}: {reason}."},
    {Text::CouldntDownload, "Не вдалося завантажити Tolva: {reason}."},
    {Text::UnexpectedProblem, "Інсталятор натрапив на непередбачену проблему."},
    {Text::CantVerify, "{server} надіслав випуск, який інсталятор не може перевірити: {reason}."},
    {Text::NoTolvaToInstall, "На {server} немає Tolva для встановлення: {reason}."},
    {Text::FileListUnusable, "{server} надіслав список файлів, яким інсталятор не може скористатися: {reason}."},
    {Text::NumberedBeyond,
     "{server} надіслав випуск із номером, що далеко випереджає дату цього комп’ютера. Перевірте, чи "
     "правильна дата на цьому комп’ютері; якщо так, спробуйте пізніше."},
    {Text::OlderRelease, "{server} пропонує випуск, старіший за встановлений тут. Спробуйте пізніше."},
    {Text::FolderExpired,
     "У {server} лежить випуск, термін дії якого сплив {date}. Скопіюйте туди свіжий випуск; або, якщо "
     "адміністратор дозволяє цей, запустіть інсталятор із --allow-expired."},
    {Text::Expired,
     "{server} надіслав випуск, термін дії якого сплив {date}. Перевірте, чи правильна дата на цьому "
     "комп’ютері; якщо так, спробуйте пізніше."},
    {Text::NoReleaseFolder,
     "Інсталятору сказано працювати без мережі, але в нього немає папки випуску, з якої можна встановити. "
     "Вкажіть її за допомогою --source або покладіть папку downloads випуску поруч з інсталятором."},
    {Text::DidntDownload, "Файл {path} завантажився неправильно."},
    {Text::CouldntCreate, "Не вдалося створити {path}: {reason}"},
    {Text::CouldntWrite, "Не вдалося записати {path}: {reason}"},
    {Text::CouldntReplace, "Не вдалося замінити {path}: {reason}"},
    {Text::CouldntMoveInto, "Не вдалося перемістити Tolva до {path}: {reason}"},
    {Text::CouldntUse, "Не вдалося використати {path}: {reason}"},
    {Text::CouldntPrepareRemoval, "Не вдалося підготувати видалення в {path}: {reason}"},
    {Text::CouldntFindTemp, "Не вдалося знайти тимчасову папку: {reason}"},
    {Text::CouldntFindSetup, "Інсталятор не зміг знайти сам себе: {reason}"},
    {Text::CouldntRemoveLegacy, "Не вдалося видалити стару програму видалення Tolva: {reason}"},
    {Text::SystemAccount,
     "Інсталятор запущено від імені системного облікового запису, який не має власного робочого стола й "
     "меню «Пуск». Запустіть його від імені того, хто користуватиметься Tolva."},
    {Text::UpdatesOff, "Адміністратор вимкнув оновлення Tolva на цьому комп’ютері, тож інсталятор їх не шукав."},
    {Text::NotAFullPath, "Інсталятор може працювати лише з папкою, указаною повним шляхом."},
    {Text::CantWriteFolder, "Tolva не може записувати в цю папку. Виберіть папку, яка належить вам."},
    {Text::OthersCanChange,
     "Папку {folder} можуть змінювати інші користувачі цього комп’ютера. Виберіть папку, яку можете "
     "змінювати тільки ви, наприклад у своїй папці користувача."},
    {Text::FolderTooDeep, "Шлях до цієї папки задовгий, щоб Windows могла запускати з неї Tolva. Виберіть коротший."},
    {Text::ClosedBeforeTheEnd, "Вікно закрили до завершення роботи."},
    {Text::ReasonStatus, "сервер відповів кодом {status}"},
    {Text::ReasonUntrustedCertificate,
     "щось у цій мережі відповіло замість нього із сертифікатом, якому інсталятор не може довіряти. "
     "Можливо, його блокує мережевий фільтр або проксі; спробуйте іншу мережу"},
    {Text::ReasonClockWrong,
     "дата на цьому комп’ютері, схоже, неправильна, тому сертифікат сервера не можна перевірити. Виправте "
     "дату й час у параметрах Windows і спробуйте ще раз"},
    {Text::ReasonReadTimeout, "час очікування читання минув"},
    {Text::ReasonConnectTimeout, "час очікування підключення минув"},
    {Text::ReasonHostNotFound, "вузол не знайдено"},
    {Text::ReasonConnectionFailed, "не вдалося підключитися"},
    {Text::ReasonTooManyRedirects, "забагато переспрямувань"},
    {Text::ReasonRedirectFailed, "не вдалося виконати переспрямування"},
    {Text::ReasonStalled, "отримання даних застопорилося"},
    {Text::ReasonCancelled, "скасовано"},
    {Text::ReasonProxyUnreachable, "не вдалося підключитися до проксі {proxy}"},
    {Text::ReasonProxySignInUnsupported, "проксі {proxy} вимагає вхід, який інсталятор не може виконати"},
    {Text::ReasonProxySignInRefused, "проксі {proxy} відхилив вхід інсталятора"},
    {Text::ReasonNoFolder, "папки {folder} немає"},
    {Text::ReasonFolderLacks, "у папці випуску немає {path}"},
    {Text::ReasonFolderOddEntry,
     "{path} у папці випуску — посилання або не звичайний файл, а таке інсталятор не читає"},
    {Text::ReasonPieceDamaged, "частина Tolva надійшла пошкодженою ({detail})"},
    {Text::ReasonPieceSize, "частина Tolva надійшла не того розміру"},
    {Text::ReasonPieceChecksum, "частина Tolva не збіглася зі своєю контрольною сумою"},
    {Text::ReasonSignatureNotFetched, "не вдалося отримати його підпис ({reason})"},
    {Text::ReasonNoSequence, "у його покажчику немає порядкового номера або терміну дії"},
};

}  // namespace

// The fields are filled by position: tag, own name, texts. The last one is a view of kTexts, not a
// copy, which holds because kTexts has static storage and lives as long as the program. A const at
// namespace scope is private to its source file unless an earlier declaration makes it extern;
// texts.cpp takes the address of this object, so that declaration has to be seen before this line.
// The tag is compared whole: "UK" finds this table, while "uk-UA" does not and would leave
// set_language with English.
const LanguageTable kUkrainian = {"uk", "Українська", kTexts};

}  // namespace tolva::text::lang
