/*
 * Supplies the Spanish wording of Setup's texts, each pattern tied to the key that the rest of the
 * program uses for it. Whoever renders a message picks the pattern by key and fills the names in
 * braces, so the words here may put the arguments in whatever order Spanish needs and may use one
 * more than once. OtherAccountInstall, for instance, names {signed_in} and {running_as} twice
 * each. The compiler checks that a key exists, but not that a name in braces matches an argument,
 * so those names must be copied exactly.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Instalación de Tolva"},
    {Text::UninstallWindowTitle, "Desinstalar Tolva"},
    {Text::WelcomeHeading, "Te damos la bienvenida a Tolva"},
    {Text::RepairHeading, "Tolva necesita una reparación"},
    {Text::WelcomeDescription,
     "Un espacio de trabajo compartido para agentes de programación. El instalador descarga la versión más "
     "reciente de Tolva desde {server} y la deja lista."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB para descargar"},
    {Text::InstallInLabel, "Instalar en"},
    {Text::ChangeButton, "Cambiar…"},
    {Text::ShortcutLabel, "Añadir un acceso directo en el escritorio"},
    {Text::InstallButton, "Instalar Tolva"},
    {Text::RepairButton, "Reparar Tolva"},
    {Text::ConfirmHeading, "¿Desinstalar Tolva?"},
    {Text::ConfirmDescription,
     "Esto quita Tolva de este equipo. Tu cuenta, tus mundos y tus mascotas siguen a salvo en {server}."},
    {Text::UninstallButton, "Desinstalar"},
    {Text::KeepButton, "Conservar Tolva"},
    {Text::MovingInHeading, "Mudándonos…"},
    {Text::AskingLabel, "Pidiendo a {server} la versión más reciente de Tolva…"},
    {Text::DownloadingLabel, "Descargando Tolva {version} — {done} de {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Progreso de la descarga"},
    {Text::ProgressWords, "{name} {percent}\u00a0%"},
    {Text::StillWaiting, "Seguimos esperando a {server}…"},
    {Text::StillWaitingRetry, "Seguimos esperando a {server}… nuevo intento ({attempt} de {attempts})"},
    {Text::WaitingForServer, "Esperando al servidor…"},
    {Text::PercentDone, "{percent}\u00a0%"},
    {Text::PercentAndTimeLeft, "{percent}\u00a0% — {time_left}"},
    {Text::SecondsLeft, "quedan unos {seconds} segundos"},
    {Text::OneMinuteLeft, "queda un minuto aproximadamente"},
    {Text::MinutesLeft, "quedan unos {minutes} minutos"},
    {Text::HoursLeft, "quedan unas {hours} horas"},
    {Text::PackingUpHeading, "Haciendo las maletas…"},
    {Text::RemovingDescription, "Quitando Tolva de este equipo."},
    {Text::FailedHeading, "No ha funcionado"},
    {Text::TryAgainButton, "Reintentar"},
    {Text::CloseButton, "Cerrar"},
    {Text::UninstalledHeading, "Tolva se ha desinstalado. ¡Hasta pronto!"},
    {Text::ChooseFullPath, "Elige una ruta de carpeta completa para Tolva."},
    {Text::AdviceNoConnection, "Comprueba que este equipo está conectado a Internet y vuelve a intentarlo."},
    {Text::AdviceProxy,
     "Revisa la configuración del proxy en la configuración de Windows, o pregunta a quien administre esta red."},
    {Text::AdviceCertificate,
     "Si esta red tiene una página de inicio de sesión, como en hoteles y cafeterías, inicia sesión primero con un "
     "navegador; si no, prueba con otra red."},
    {Text::AdviceClock, "En la configuración «Fecha y hora» de Windows, activa «Establecer la hora automáticamente»."},
    {Text::AdviceServerError, "El servidor tiene un problema propio: espera unos minutos y vuelve a intentarlo."},
    {Text::AdviceSignInPage,
     "Esta red pide que inicies sesión primero: abre un navegador, inicia sesión en la red y vuelve a intentarlo."},
    {Text::AdviceDiskFull,
     "Tolva necesita {needed} MiB en este disco y hay {free} MiB libres: libera espacio o elige una carpeta en otro "
     "disco, y vuelve a intentarlo."},
    {Text::AdviceFolderNotWritable,
     "Elige una carpeta dentro de tu carpeta de usuario, que solo tú puedes cambiar, y vuelve a intentarlo."},
    {Text::AdviceDamagedDownload,
     "Una parte de la descarga llegó dañada, a menudo por una mala conexión o un filtro de red: vuelve a "
     "intentarlo o prueba con otra red."},
    {Text::OtherAccountHeading, "El instalador se está ejecutando como {running_as}"},
    {Text::OtherAccountInstall,
     "Has iniciado sesión en Windows como {signed_in}, pero el instalador se abrió como {running_as}, así que Tolva "
     "se instalaría para {running_as}. Tolva no necesita permisos de administrador: abre el instalador como "
     "{signed_in}."},
    {Text::OtherAccountUninstall,
     "Has iniciado sesión en Windows como {signed_in}, pero el instalador se abrió como {running_as}, así que Tolva "
     "se desinstalaría para {running_as}. Para desinstalar no hacen falta permisos de administrador: ábrelo como "
     "{signed_in}."},
    {Text::StartAsButton, "Abrir como {signed_in}"},
    {Text::StartAsFailed, "No se pudo abrir el instalador como {signed_in}: {reason}"},
    {Text::WindowFailed, "El instalador de Tolva no pudo abrir su ventana: {reason}"},
    {Text::MessageCaption, "Instalación de Tolva"},
    {Text::PressAction, "Presionar"},
    {Text::CheckAction, "Activar"},
    {Text::UncheckAction, "Desactivar"},
    {Text::FolderBusy, "Setup ya está trabajando en esta carpeta. Cierra la otra ventana de Setup y vuelve a intentarlo."},
    {Text::TolvaRunning, "Tolva se está ejecutando desde esta carpeta. Cierra Tolva y vuelve a intentarlo."},
    {Text::Cancelled, "Se canceló Setup."},
    {Text::NotInstalled, "{folder} no contiene ninguna instalación de Tolva."},
    {Text::CouldntReach, "No se pudo conectar con {server}: {reason}."},
    {Text::CouldntDownload, "No se pudo descargar Tolva: {reason}."},
    {Text::UnexpectedProblem, "Setup se encontró con un problema inesperado."},
};

}  // namespace

// Joins the entries to the code "es" and to the language's name in Spanish. The name is not one of
// the translated texts, so it reads the same whatever language Setup speaks. The code is an
// identifier and not wording: it has to stay equal to the string that callers pass when they ask
// for Spanish, whereas the entries can be reworded freely as long as their keys and the names in
// braces are kept.
const LanguageTable kSpanish = {"es", "Español", kTexts};

}  // namespace tolva::text::lang
