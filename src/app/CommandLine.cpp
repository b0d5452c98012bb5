/*
 * Handles what can be settled from the arguments and the environment alone, before any window
 * exists. The two entry functions share one convention: an exit code means the program stops there
 * with that code, and nullopt means the start goes on. The caller chooses the stream, so the text
 * can go to the terminal or to a file.
 */
#include "CommandLine.h"

#include "VelmoraSettings.h"

#include <cstring>

namespace CommandLine {

QString Usage()
{
    return QStringLiteral(
        "Uso: velmora [OPZIONE]\n"
        "Avvia Velmora, il programma per la prenotazione dei posti a sedere, dalla finestra di accesso.\n"
        "Le finestre richiedono uno schermo grafico (X11 o Wayland); le opzioni qui sotto no.\n"
        "\n"
        "Opzioni:\n"
        "  --server-import CARTELLA  porta sul server di Velmora_Server.ini gli elenchi della cartella\n"
        "  --server-export CARTELLA  riporta gli elenchi del server in una cartella vuota\n"
        "  -h, --help                mostra questo aiuto ed esce\n"
        "  --version                 mostra la versione ed esce\n");
}

QString Version()
{
    return QStringLiteral("Velmora %1\n").arg(VelmoraSettings::Version());
}

std::optional<int> Answer(int argc, char** argv, std::FILE* out)
{
    // Starts at 1 to skip the program name. The first match decides: "--version --help" prints the
    // version and looks no further.
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        const bool version = std::strcmp(argv[i], "--version") == 0;
        if (!help && !version)
            continue;
        const QByteArray text = (help ? Usage() : Version()).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), out);
        // Flushing brings out a write error that buffering would hide, such as a full disk behind
        // a redirect, and turns it into exit code 1.
        return std::fflush(out) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

std::optional<int> RefuseWithoutDisplay(int argc, char** argv, std::FILE* err)
{
    // A variable set to an empty text counts as unset. The value itself is not tried, so a DISPLAY
    // that names no running server still passes.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return std::nullopt;
    // Qt takes its own options with one dash or two.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return std::nullopt;
    const QByteArray text =
        QStringLiteral("Velmora: nessuno schermo grafico disponibile (DISPLAY e WAYLAND_DISPLAY non sono "
                       "impostate). Avviare Velmora dal desktop, oppure indicare lo schermo, per esempio "
                       "DISPLAY=:0 velmora. Le opzioni --server-import e --server-export funzionano anche "
                       "senza schermo (velmora --help).\n")
            .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), err);
    return 1;
}

} // namespace CommandLine
