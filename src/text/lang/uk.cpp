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
};

}  // namespace

const LanguageTable kUkrainian = {"uk", "Українська", kTexts};

}  // namespace tolva::text::lang
