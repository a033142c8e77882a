/*
 * Supplies the Brazilian Portuguese wording for the setup program. The words sit in a private
 * array keyed by Text, and the table defined last publishes them with the language's tag and name.
 * In running sentences the program's name takes a masculine article, so participles follow it: "O
 * Tolva foi desinstalado". {server} has no article, which keeps the prepositions before it
 * uncontracted, as in "de {server}" and "em {server}", and lets the same sentence serve whatever
 * name is put in. The reader is addressed as "você", with matching verb forms such as "Verifique"
 * and "Escolha".
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Rows are constants holding views of string literals, so no text is copied or allocated to build
// the array. Its length follows the rows written, and the declaration alone accepts a key that
// appears twice, so look for an existing row before adding one. Numbers need the unit their
// sentence states: downloads are in MB, while AdviceDiskFull speaks of MiB. The two are about five
// percent apart, 200 MiB being roughly 210 MB, so a figure worked out for one text must not be
// reused unconverted in the other. DecimalPoint is a comma because Brazil writes 12,5 rather than
// 12.5.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Instalação do Tolva"},
    {Text::UninstallWindowTitle, "Desinstalar o Tolva"},
    {Text::WelcomeHeading, "Boas-vindas ao Tolva"},
    {Text::RepairHeading, "O Tolva precisa de um reparo"},
    {Text::WelcomeDescription,
     "Um espaço de trabalho compartilhado para agentes de programação. O instalador baixa a versão mais recente do "
     "Tolva de {server} e deixa tudo pronto."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB para baixar"},
    {Text::InstallInLabel, "Instalar em"},
    {Text::ChangeButton, "Alterar…"},
    {Text::ShortcutLabel, "Criar um atalho na área de trabalho"},
    {Text::InstallButton, "Instalar o Tolva"},
    {Text::RepairButton, "Reparar o Tolva"},
    {Text::ConfirmHeading, "Desinstalar o Tolva?"},
    {Text::ConfirmDescription,
     "Isso remove o Tolva deste computador. Sua conta, seus mundos e seus bichinhos continuam seguros em {server}."},
    {Text::UninstallButton, "Desinstalar"},
    {Text::KeepButton, "Manter o Tolva"},
    {Text::MovingInHeading, "Fazendo a mudança…"},
    {Text::AskingLabel, "Pedindo a {server} a versão mais recente do Tolva…"},
    {Text::DownloadingLabel, "Baixando o Tolva {version} — {done} de {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Progresso do download"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Ainda aguardando {server}…"},
    {Text::StillWaitingRetry, "Ainda aguardando {server}… tentando de novo ({attempt} de {attempts})"},
    {Text::WaitingForServer, "Aguardando o servidor…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% — {time_left}"},
    {Text::SecondsLeft, "cerca de {seconds} segundos restantes"},
    {Text::OneMinuteLeft, "cerca de um minuto restante"},
    {Text::MinutesLeft, "cerca de {minutes} minutos restantes"},
    {Text::HoursLeft, "cerca de {hours} horas restantes"},
    {Text::PackingUpHeading, "Arrumando as malas…"},
    {Text::RemovingDescription, "Removendo o Tolva deste computador."},
    {Text::FailedHeading, "Não deu certo"},
    {Text::TryAgainButton, "Tentar de novo"},
    {Text::CloseButton, "Fechar"},
    {Text::UninstalledHeading, "O Tolva foi desinstalado. Até logo!"},
    {Text::ChooseFullPath, "Escolha um caminho de pasta completo para o Tolva."},
    {Text::AdviceNoConnection, "Verifique se este computador está conectado à internet e tente de novo."},
    {Text::AdviceProxy,
     "Verifique as configurações de proxy nas configurações do Windows ou fale com quem cuida desta rede."},
    {Text::AdviceCertificate,
     "Se esta rede tem uma página de login, como em hotéis e cafés, entre primeiro por um navegador; se não, tente "
     "outra rede."},
    {Text::AdviceClock, "Nas configurações de “Data e hora” do Windows, ative “Definir horário automaticamente”."},
    {Text::AdviceServerError, "O servidor está com um problema próprio: aguarde alguns minutos e tente de novo."},
    {Text::AdviceSignInPage,
     "Esta rede pede login primeiro: abra um navegador, entre na rede e tente de novo."},
    {Text::AdviceDiskFull,
     "O Tolva precisa de {needed} MiB neste disco e há {free} MiB livres: libere espaço ou escolha uma pasta em "
     "outro disco e tente de novo."},
    {Text::AdviceFolderNotWritable,
     "Escolha uma pasta dentro da sua pasta de usuário, que só você pode alterar, e tente de novo."},
    {Text::AdviceDamagedDownload,
     "Parte do download chegou danificada, muitas vezes por uma conexão ruim ou um filtro de rede: tente de novo ou "
     "use outra rede."},
    {Text::OtherAccountHeading, "O instalador está rodando como {running_as}"},
    {Text::OtherAccountInstall,
     "Você entrou no Windows como {signed_in}, mas o instalador foi aberto como {running_as}, então o Tolva seria "
     "instalado para {running_as}. O Tolva não precisa de direitos de administrador: abra o instalador como "
     "{signed_in}."},
    {Text::OtherAccountUninstall,
     "Você entrou no Windows como {signed_in}, mas o instalador foi aberto como {running_as}, então o Tolva seria "
     "desinstalado para {running_as}. Desinstalar não precisa de direitos de administrador: abra-o como "
     "{signed_in}."},
    {Text::StartAsButton, "Abrir como {signed_in}"},
    {Text::StartAsFailed, "Não foi possível abrir o instalador como {signed_in}: {reason}"},
    {Text::WindowFailed, "O instalador do Tolva não conseguiu abrir a janela: {reason}"},
    {Text::MessageCaption, "Instalação do Tolva"},
    {Text::PressAction, "Pressionar"},
    {Text::CheckAction, "Marcar"},
    {Text::UncheckAction, "Desmarcar"},
    {Text::FolderBusy, "O Setup já está trabalhando nesta pasta. Feche a outra janela do Setup e tente de novo."},
    {Text::TolvaRunning, "O Tolva está sendo executado a partir desta pasta. Saia do Tolva e tente de novo."},
    {Text::Cancelled, "O Setup foi cancelado."},
    {Text::NotInstalled, "{folder} não contém uma instalação do Tolva."},
    {Text::CouldntReach, "Não foi possível acessar {server}: {reason}."},
    {Text::CouldntDownload, "Não foi possível baixar o Tolva: {reason}."},
    {Text::UnexpectedProblem, "O Setup encontrou um problema inesperado."},
};

}  // namespace

// The tag names the region as well as the language, because the wording is Brazilian: "tela"-style
// local usage aside, European Portuguese would need its own rows. It is written with a hyphen,
// unlike the underscore in the file's name, so an exact comparison with "pt_BR" or plain "pt" does
// not match it. The display name carries the country in brackets for the same reason, telling a
// reader which variety is meant. The accented letters here and in the rows depend on the source
// being compiled in the encoding it is saved in.
const LanguageTable kPortugueseBrazil = {"pt-BR", "Português (Brasil)", kTexts};

}  // namespace tolva::text::lang
