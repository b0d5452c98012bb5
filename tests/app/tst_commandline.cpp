/*
 * Runs the built program as a child process and checks its exit code and output: for the options
 * answered without a display, for a server command with and without its library, and for the
 * first-paint signal. The run-time folder test is the exception, calling RuntimeFolder::Prepare
 * within the test process and changing that process's environment for a while. Most tests are
 * driven by data rows, each giving the starting state and the expected result.
 */
#include "VelmoraSettings.h"
#include "app/CommandLine.h"
#include "app/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// What the program answers without a display, and the run-time folder it
// makes so that a normal start prints nothing.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void runtimeFolderIsTheUsersOwn_data();
    void runtimeFolderIsTheUsersOwn();
    void serverCommandsLoadTheServersLibrary_data();
    void serverCommandsLoadTheServersLibrary();
    void firstPaintIsToldWhenAsked();
};

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error"); // how the message to standard error begins
    // Usage and version come from the program's own functions, so a change of wording there does
    // not break these rows.
    const QString usage = CommandLine::Usage();
    const QString version = u"Velmora %1\n"_s.arg(VelmoraSettings::Version());
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << version << QString();
    // Help has to win even after a request for the xcb platform, which could not start without a
    // display.
    QTest::newRow("--help among others")
        << QStringList{u"-platform"_s, u"xcb"_s, u"--help"_s} << 0 << usage << QString();
    // With no arguments the program wants its windows, so it must end with code 1 and a message
    // instead of crashing in Qt.
    QTest::newRow("the windows") << QStringList() << 1 << QString()
                                 << u"Velmora: nessuno schermo grafico disponibile"_s;
}

// No display, no platform named: the program must not reach for a screen.
void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tester's own session may have a display. Left in the environment, these variables would
    // let the program open its windows and the last row would fail.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), output);
    const QString told = QString::fromUtf8(program.readAllStandardError());
    // An empty expectation means standard error must be silent. Otherwise the beginning alone is
    // compared, leaving room for more text after it.
    QVERIFY2(error.isEmpty() ? told.isEmpty() : told.startsWith(error), qPrintable(told));
}

// Each name is an entry made, or deliberately not made, in the test's temporary folder; an empty
// one leaves the variable unset. The flag kept says whether Prepare must leave the variable
// pointing there.
void TestCommandLine::runtimeFolderIsTheUsersOwn_data()
{
    QTest::addColumn<QString>("named"); // what XDG_RUNTIME_DIR says before
    QTest::addColumn<bool>("kept");
    QTest::newRow("not set") << QString() << false;
    QTest::newRow("a folder of the user's, 0700") << u"own"_s << true;
    QTest::newRow("a folder others may read") << u"open"_s << false;
    QTest::newRow("a link to the user's folder") << u"link"_s << false;
    QTest::newRow("missing") << u"missing"_s << false;
}

namespace {

// The handler found at installation. collect passes each message on to it, so warnings are
// recorded without vanishing from the test's log.
QtMessageHandler s_previous = nullptr;
QStringList s_warnings;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        s_warnings.append(text);
    s_previous(type, context, text);
}

} // namespace

// The folder Qt asks for is one of the user's own, mode 0700, so Qt finds
// nothing to warn about; a folder that would not do is never used.
void TestCommandLine::runtimeFolderIsTheUsersOwn()
{
    QFETCH(QString, named);
    QFETCH(bool, kept);
    QTemporaryDir base;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Sends temporary files into base, so that a folder made by Prepare lands there, where the
    // test can recognise it and where it is removed with base.
    qputenv("TMPDIR", QFile::encodeName(base.path()));
    const QString own = base.filePath(u"own"_s);
    QVERIFY(QDir().mkdir(own));
    // The mode is set explicitly because the one mkdir gives depends on the process's umask.
    QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
    const QString open = base.filePath(u"open"_s);
    QVERIFY(QDir().mkdir(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    // The link leads to the folder that would be accepted under its own name, so being a link is
    // the sole reason to turn it down.
    QVERIFY(QFile::link(own, base.filePath(u"link"_s)));
    if (named.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.filePath(named)));

    // Has to run before Qt is asked for the folder, since Qt reads XDG_RUNTIME_DIR at that moment.
    const QString folder = RuntimeFolder::Prepare();
    const QString told = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    s_warnings.clear();
    // Qt inspects the folder and warns when it is asked for the location, so the handler is in
    // place for that one call.
    s_previous = qInstallMessageHandler(collect);
    const QString asked = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(s_previous);
    // The environment is put back before the comparisons, because a failing one returns from the
    // function at once and would leave the next row with this row's folders.
    qputenv("TMPDIR", oldTmp);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);

    QCOMPARE(folder, told);
    QVERIFY2(RuntimeFolder::IsUsable(told), qPrintable(told));
    // Works both ways: the user's own 0700 folder must be kept, and in the other rows another one
    // must be chosen. The link counts as different because paths are compared, not the folders
    // they lead to.
    QCOMPARE(told == own, kept);
    QVERIFY(told.startsWith(base.path()));
    QCOMPARE(asked, told);
    QCOMPARE(s_warnings, QStringList());
    // What would not do is left as it was.
    QCOMPARE(QFile(open).permissions() & QFile::ReadOther, QFile::ReadOther);
}

void TestCommandLine::serverCommandsLoadTheServersLibrary_data()
{
    QTest::addColumn<bool>("library"); // velmora_server.so beside the program
    QTest::addColumn<QString>("output");
    QTest::newRow("with the library")
        << true << u"Attenzione: non è stato possibile collegarsi al server PostgreSQL"_s;
    QTest::newRow("without it")
        << false
        << u"Attenzione: per usare un server PostgreSQL Velmora ha bisogno di velmora_server.so, che manca"_s;
}

// The program as it is installed, in a folder of its own: its commands find
// the library beside it, and every symbol the library needs in the program.
void TestCommandLine::serverCommandsLoadTheServersLibrary()
{
    QFETCH(bool, library);
    QFETCH(QString, output);
    QTemporaryDir folder;
    const QString program = folder.filePath(u"velmora"_s);
    // The copy stands alone in a fresh folder, so whether the library is found depends on the row
    // and not on the build folder.
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_PROGRAM), program));
    if (library)
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SERVER_LIBRARY), folder.filePath(u"velmora_server.so"_s)));
    QFile settings(folder.filePath(u"Velmora_Server.ini"_s));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // PostgreSQL's client library takes a host beginning with a slash as the folder of a Unix
    // socket. This one does not exist, so connecting fails quickly and without the network.
    settings.write(QStringLiteral("[Server]\r\nHost=%1/no-server\r\nDatabase=velmora\r\nUser=velmora_desk\r\n"
                                  "ConnectTimeout=1\r\n")
                       .arg(folder.path())
                       .toLatin1());
    // Closing writes out what is buffered, so the program started next reads the whole file.
    settings.close();
    QProcess run;
    run.start(program, {u"--server-export"_s, folder.filePath(u"out"_s)});
    QVERIFY(run.waitForFinished(60000));
    // Both rows end with code 2, so it is the message that tells a failed connection from a
    // missing library.
    QCOMPARE(run.exitCode(), 2);
    const QString told = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(told.startsWith(output), qPrintable(told));
}

// What the cold-start benchmark waits for: the login window painted, said,
// and the program ended there.
void TestCommandLine::firstPaintIsToldWhenAsked()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform paints into memory, so a real window can be shown on a machine
    // without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"VELMORA_FIRST_PAINT"_s, u"1"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMORA_PROGRAM), QStringList());
    // The login window would otherwise wait for a user, so finishing at all shows that the program
    // ended itself after painting.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The whole output is compared, so any extra line on standard output fails the test.
    QCOMPARE(program.readAllStandardOutput(), QByteArray("painted\n"));
}

// The windows belong to the child process; the test itself needs no GUI and can run without a
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
