/*
 * Moves folders of lists to the server and back by running the import and export command inside
 * the test process, against a real PostgreSQL cluster. Arguments go through the command's own
 * parser, and each run gives back its exit code and printed text, which are compared together with
 * the bytes in the folders. The cluster, the program folder with its settings file and the source
 * folder are shared by all the tests. What the import test puts on the server stays there, and a
 * later export test needs it.
 */
#include "ServerTestSupport.h"
#include "app/ServerLoader.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "server/ServerCommand.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>

using Files = std::map<QString, QByteArray>;

namespace {

// Every regular file of a folder with its bytes.
Files filesOf(const QString& folder)
{
    Files files;
    const QDir dir(folder);
    // Hidden files are asked for explicitly, since one of the archives begins with a dot. The map
    // compares by name, so the listing order does not matter, and a file too many fails the
    // comparison just as a missing one does.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = ReadFile(dir.filePath(name));
    return files;
}

// Gives the bytes the program itself would write for these rows, so the expected files have its
// code page and line ends without spelling them out.
QByteArray saved(const QStringList& rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lst"));
    if (!Rows::SaveRows(path, RowList(rows)))
        qFatal("cannot save a test list");
    return ReadFile(path);
}

} // namespace

// Qt Test runs the slots in the order they are declared; exportSkipsNamesTakenIgnoringCase()
// relies on the lists imported before it.
class TestServerTransfer : public QObject {
    Q_OBJECT

private:
    PgCluster m_cluster;
    // Takes the place of the program's folder, where the command finds Velmora_Server.ini.
    QTemporaryDir m_program;
    // Filled by importThenExportGivesTheSameFiles() and left as it is for the tests after it.
    QTemporaryDir m_source;

    // An exitCode of -1 means that the arguments were refused and nothing ran; output then holds
    // the parser's message.
    struct Run {
        int exitCode;
        QString output;
    };

    Run run(const QStringList& arguments)
    {
        QString error;
        // The program's name goes first, as in a real command line, because the parser expects the
        // options after it.
        const std::optional<Server::Command> command =
            Server::Command::Parse(QStringList{QStringLiteral("velmora")} + arguments, &error);
        if (!command)
            return {-1, error};
        QString output;
        QTextStream out(&output);
        const int code = command->run(out, ServerLoader::TransferWords());
        return {code, output};
    }

    void writeSettings(const QByteArray& bytes)
    {
        const QString path = m_program.filePath(QStringLiteral("Velmora_Server.ini"));
        QFile::remove(path);
        WriteFile(path, bytes);
    }

private slots:
    // The cluster comes first, since its socket folder and port are known only once it runs and
    // the settings are made from them. A host that is a folder makes PostgreSQL's client use the
    // Unix socket in it.
    void initTestCase()
    {
        START_CLUSTER(m_cluster, QStringLiteral("velmora"));
        Rows::SetProgramFolderForTesting(m_program.path());
        writeSettings(
            QStringLiteral("[Server]\r\nHost=%1\r\nPort=%2\r\nDatabase=velmora\r\nUser=postgres\r\n")
                .arg(m_cluster.socketFolder())
                .arg(m_cluster.port())
                .toUtf8());
    }

    // The folder is set for the whole process, not for this object, and m_program is deleted with
    // the test.
    void cleanupTestCase() { Rows::SetProgramFolderForTesting(QString()); }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        // Read for accepted arguments only; in the refused cases the value has no meaning.
        QTest::addColumn<bool>("import");
        QTest::newRow("import") << QStringList{QStringLiteral("--server-import"), QStringLiteral("/tmp/a")}
                                << true << true;
        QTest::newRow("export") << QStringList{QStringLiteral("--server-export"), QStringLiteral("/tmp/a")}
                                << true << false;
        QTest::newRow("with equals") << QStringList{QStringLiteral("--server-export=/tmp/a")} << true
                                     << false;
        QTest::newRow("no folder") << QStringList{QStringLiteral("--server-import")} << false << false;
        // Nothing after the equals sign is refused, and the empty argument that follows is not
        // taken as the folder either.
        QTest::newRow("empty folder")
            << QStringList{QStringLiteral("--server-import="), QString()} << false << false;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--server-sync"), QStringLiteral("/tmp/a")} << false << false;
        // Each option is valid by itself; together they are refused, not run one after the other.
        QTest::newRow("two options") << QStringList{QStringLiteral("--server-import"),
                                                    QStringLiteral("/tmp/a"),
                                                    QStringLiteral("--server-export"),
                                                    QStringLiteral("/tmp/b")}
                                     << false << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QFETCH(bool, import);
        QString error;
        const std::optional<Server::Command> command =
            Server::Command::Parse(QStringList{QStringLiteral("velmora")} + arguments, &error);
        QCOMPARE(bool(command), accepted);
        if (!accepted) {
            // Whatever the mistake, the message has to show how the option is written.
            QVERIFY2(error.contains(QStringLiteral("--server-import CARTELLA")), qPrintable(error));
            return;
        }
        QCOMPARE(command->action() == Server::Command::Action::Import, import);
        QCOMPARE(command->folder(), QStringLiteral("/tmp/a"));

        // Owns the bytes that argv points into. The pointers stay good while the vector grows,
        // because moving a QByteArray does not move its data.
        std::vector<QByteArray> storage;
        std::vector<char*> argv;
        for (const QString& argument : QStringList{QStringLiteral("velmora")} + arguments) {
            storage.push_back(argument.toUtf8());
            argv.push_back(storage.back().data());
        }
        // The quick look at the raw arguments must agree with the parser on each accepted form,
        // the one with the equals sign included.
        QVERIFY(Server::Command::Requested(int(argv.size()), argv.data()));
    }

    void notRequestedWithoutServerOption()
    {
        // Arrays and not literals, as argv takes pointers to writable characters.
        char program[] = "velmora";
        char other[] = "--style=fusion";
        char* argv[] = {program, other};
        QVERIFY(!Server::Command::Requested(2, argv));
    }

    // A folder moved to the server and back gives the same files, byte for
    // byte; a name the server already has is reported and skipped.
    void importThenExportGivesTheSameFiles()
    {
        const QStringList seats{Rows::MakeSeatRow(QStringLiteral("Fila A posto 1")),
                                Rows::MakeSeatRow(QStringLiteral("Fila À posto 2"))};
        // The whole upper half of the code page, 128 bytes from 0x80 to 0xFF. Windows-1252 leaves
        // a few of them undefined, and those too must come back unchanged.
        QByteArray high;
        for (int b = 0x80; b <= 0xFF; ++b)
            high.append(char(b));
        // These come back exactly as written: the seat list, events with accents in the name and
        // in the rows, an empty one, a hidden one, and two plans.
        const Files source{
            {QStringLiteral("Elenco_Posti.lst"), saved(seats)},
            {QStringLiteral("Festa.eve"),
             saved(
                 {Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QStringLiteral("06 1")),
                  Rows::MakeBookingRow(QStringLiteral("A2"), QString(), QString())})},
            {QStringLiteral("Città di Castello.eve"),
             saved({Cp1252::Decode(high), QStringLiteral("Niccolò Perché")})},
            {QStringLiteral("Vuoto.eve"), QByteArray()},
            {QStringLiteral("Simboli.eve"), saved({QStringLiteral("Ωmega posto \u4E2D")})},
            {QStringLiteral(".nascosto.eve"), saved({QStringLiteral("N1")})},
            // Seat plans go with their lists, as they stand.
            {QStringLiteral("Elenco_Posti.lst.pianta"), "Pianta Velmora 1\r\n| [Fila A posto 1] . [Fila \xC0 posto 2]\r\n"},
            {QStringLiteral("Festa.eve.pianta"), "Pianta Velmora 1\r\nA | A1 A2\r\n"},
        };
        // The source folder must tell upper from lower case: festa.eve is written next to
        // Festa.eve and has to be a file of its own.
        for (const auto& [name, bytes] : source)
            WriteFile(m_source.filePath(name), bytes);
        // Beside them: an archive differing from another only in letter
        // case, a file left by hand, and files that are no archives.
        WriteFile(m_source.filePath(QStringLiteral("festa.eve")), saved({QStringLiteral("diverso")}));
        // The rows end with LF, with a lone CR and with nothing, and still count as three. The
        // spaces around G1 are expected back.
        WriteFile(m_source.filePath(QStringLiteral("Grezzo.eve")), "  G1   \nG2\rG3");
        // The byte order mark makes this file UTF-8. Unlike in Grezzo.eve, the spaces around its
        // first row are expected to be gone after the round trip, and Ω, which Windows-1252 lacks,
        // comes back as a question mark.
        WriteFile(m_source.filePath(QStringLiteral("Unicode.eve")),
                  "\xEF\xBB\xBF" + QStringLiteral("  Città Ω  \r\nB1").toUtf8());
        // This one and note.txt must be passed over in silence: they appear in none of the three
        // totals below.
        WriteFile(m_source.filePath(QStringLiteral(".~vlm-0123456789abcdef.tmp")), "non un evento");
        WriteFile(m_source.filePath(QStringLiteral("note.txt")), "non un evento");

        const Run imported = run({QStringLiteral("--server-import"), m_source.path()});
        // A skipped name is not a failure, so the exit code is 0 although festa.eve stays behind.
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.output));
        QVERIFY2(imported.output.contains(QStringLiteral("Importato Elenco_Posti.lst: 2 righe.\n")),
                 qPrintable(imported.output));
        QVERIFY(imported.output.contains(QStringLiteral("Importato Città di Castello.eve: 2 righe.\n")));
        QVERIFY(imported.output.contains(QStringLiteral("Importato Vuoto.eve: 0 righe.\n")));
        QVERIFY(imported.output.contains(QStringLiteral("Importata Festa.eve.pianta.\n")));
        QVERIFY(imported.output.contains(
            QStringLiteral("Saltato festa.eve: sul server c'è già un elenco con questo nome.\n")));
        // The 8 are the six lists of source plus Grezzo.eve and Unicode.eve. The two plans are
        // reported on lines of their own and not counted; festa.eve is the one skipped.
        QVERIFY2(imported.output.endsWith(QStringLiteral(
                     "Importazione terminata: 8 elenchi importati, 1 saltato, 0 non riusciti.\n")),
                 qPrintable(imported.output));

        QTemporaryDir target;
        const Run exported = run({QStringLiteral("--server-export"), target.path()});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.output));
        QVERIFY(exported.output.contains(QStringLiteral("Esportato Festa.eve: 2 righe.\n")));
        QVERIFY(exported.output.contains(QStringLiteral("Esportata Elenco_Posti.lst.pianta.\n")));
        // Starts as the source without the files written beside it, so a festa.eve or note.txt
        // turning up in the export would fail the comparison.
        Files expected = source;
        // Files left by hand come back with the program's line ends, and in
        // its code page.
        expected[QStringLiteral("Grezzo.eve")] = "  G1   \r\nG2\r\nG3\r\n";
        expected[QStringLiteral("Unicode.eve")] = "Citt\xE0 ?\r\nB1\r\n";
        QCOMPARE(filesOf(target.path()), expected);

        // Neither way ever overwrites.
        const Run again = run({QStringLiteral("--server-export"), target.path()});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.output.contains(
                     QStringLiteral("Saltato Elenco_Posti.lst: il file è già nella cartella.\n")),
                 qPrintable(again.output));
        QVERIFY(again.output.endsWith(
            QStringLiteral("Esportazione terminata: 0 elenchi esportati, 8 saltati, 0 non riusciti.\n")));
        // The bytes are compared again, because the totals alone would not show a file that was
        // rewritten while reported as skipped.
        QCOMPARE(filesOf(target.path()), expected);
        // The other direction: the server already has all eight names, so nothing is imported.
        const Run reimported = run({QStringLiteral("--server-import"), target.path()});
        QVERIFY2(reimported.output.endsWith(QStringLiteral(
                     "Importazione terminata: 0 elenchi importati, 8 saltati, 0 non riusciti.\n")),
                 qPrintable(reimported.output));
    }

    void exportSkipsNamesTakenIgnoringCase()
    {
        QTemporaryDir target;
        // Differs from the server's Festa.eve in letter case only. It must block the export of
        // that name, with a message other than the one for a file of exactly the same name.
        WriteFile(target.filePath(QStringLiteral("FESTA.EVE")), "mio");
        WriteFile(target.filePath(QStringLiteral("Elenco_Posti.lst")), "mio");
        const Run exported = run({QStringLiteral("--server-export"), target.path()});
        QCOMPARE(exported.exitCode, 0);
        QVERIFY2(exported.output.contains(QStringLiteral(
                     "Saltato Festa.eve: nella cartella c'è già un archivio con questo nome.\n")),
                 qPrintable(exported.output));
        QCOMPARE(ReadFile(target.filePath(QStringLiteral("FESTA.EVE"))), QByteArray("mio"));
        QCOMPARE(ReadFile(target.filePath(QStringLiteral("Elenco_Posti.lst"))), QByteArray("mio"));
        // Where case matters, both files could lie side by side; the export must not create the
        // second.
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("Festa.eve"))));
    }

    void missingFolder()
    {
        const Run exported =
            run({QStringLiteral("--server-export"), m_source.filePath(QStringLiteral("assente"))});
        // A folder that cannot be used gives 1; settings or a server that stop the command give 2,
        // as settingsThatStopTheCommand() checks.
        QCOMPARE(exported.exitCode, 1);
        QVERIFY2(exported.output.contains(QStringLiteral("Attenzione: la cartella ")),
                 qPrintable(exported.output));
    }

    void settingsThatStopTheCommand_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("message");
        // Empty bytes stand for no file at all: the test then writes none.
        QTest::newRow("no settings file")
            << QByteArray()
            << QStringLiteral("Attenzione: questa installazione non usa un server PostgreSQL");
        QTest::newRow("a password") << QByteArray("[Server]\nHost=localhost\nPassword=x\n")
                                    << QStringLiteral(
                                           "Attenzione: Velmora_Server.ini contiene la chiave Password");
        QTest::newRow("server down")
            << QStringLiteral("[Server]\nHost=127.0.0.1\nPort=%1\n").arg(PgCluster::FreePort()).toUtf8()
            << QStringLiteral(
                   "Attenzione: non è stato possibile collegarsi al server PostgreSQL 127.0.0.1: ");
    }

    void settingsThatStopTheCommand()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        const QString path = m_program.filePath(QStringLiteral("Velmora_Server.ini"));
        // The settings that lead to the cluster are kept aside while the faulty ones take their
        // place.
        const QByteArray kept = ReadFile(path);
        QFile::remove(path);
        if (!settings.isEmpty())
            WriteFile(path, settings);
        const Run result = run({QStringLiteral("--server-export"), m_source.path()});
        // Put back before the checks, not after: a failing QCOMPARE or QVERIFY2 returns at once,
        // and the next case would then find the wrong settings.
        QFile::remove(path);
        WriteFile(path, kept);
        QCOMPARE(result.exitCode, 2);
        // Only the beginning is compared, as the text after it can vary, such as the reason for a
        // failed connection.
        QVERIFY2(result.output.startsWith(message), qPrintable(result.output));
    }
};

QTEST_GUILESS_MAIN(TestServerTransfer)
#include "tst_transfer.moc"
