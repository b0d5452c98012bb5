/*
 * Builds failures by hand, or gets plan problems by parsing faulty bytes, and compares the Italian
 * words the kit layer makes of them with the text expected. Each test is a pair of slots: the one
 * ending in _data fills a table, and the other runs once for each row, fetching columns by the
 * names and types they were added with. File failures go to FileNotices::Reason directly, or
 * travel inside a StoreFailure or a SharedPlan::Opened to the notices for those. No window is
 * opened, so a core application is enough.
 */
#include "core/plan/PlanFile.h"
#include "core/plan/SeatPlan.h"
#include "core/store/SharedPlan.h"
#include "core/store/StoreFailure.h"
#include "kit/FileNotices.h"
#include "kit/PlanNotices.h"
#include "kit/StoreNotices.h"

#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

using ReadCause = FileStore::ReadFailure::Cause;
using WriteCause = FileStore::WriteFailure::Cause;

// Code is an errno value and limit the bound that was passed; both stay 0 for causes that are told
// without them.
FileStore::ReadFailure Read(ReadCause cause, int code = 0, qint64 limit = 0)
{
    FileStore::ReadFailure failure;
    failure.cause = cause;
    failure.code = code;
    failure.limit = limit;
    return failure;
}

// The same for writing, but the limit is an int here and not a qint64: the one row that sets it
// gives a path length.
FileStore::WriteFailure Written(WriteCause cause, int code = 0, int limit = 0)
{
    FileStore::WriteFailure failure;
    failure.cause = cause;
    failure.code = code;
    failure.limit = limit;
    return failure;
}

// The problems of a plan file one a line, "line: words", as the screens
// word each (the line 0 of the count of problems past the ones kept).
QString Worded(const QList<PlanFile::Problem>& problems)
{
    // With no problems the join gives an empty string, which is what the row "none" expects.
    QStringList lines;
    // The line number is put in before the words, so a percent sign and digit within the words are
    // not taken for a placeholder.
    for (const PlanFile::Problem& problem : problems)
        lines.append(u"%1: %2"_s.arg(problem.line).arg(PlanNotices::Problem(problem)));
    return lines.join(u'\n');
}

} // namespace

/// The words of the facts the model layer hands up: what the file layer
/// found of a file it did not read or write, what was wrong in a plan file,
/// why a plan or a server's list was not read. Each is worded as the
/// program has always worded it.
class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void readReasons_data()
    {
        QTest::addColumn<FileStore::ReadFailure>("failure");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << Read(ReadCause::None) << QString();
        QTest::newRow("link") << Read(ReadCause::Link) << u"il file è un collegamento a un altro file"_s;
        QTest::newRow("special") << Read(ReadCause::Special) << u"non è un file normale"_s;
        // The limit of 1024 does not show in the expected words: a file that is too large is told
        // without its bound.
        QTest::newRow("too large") << Read(ReadCause::TooLarge, 0, 1024) << u"il file è troppo grande"_s;
        QTest::newRow("text after a NUL")
            << Read(ReadCause::TextAfterNul) << u"il file contiene altro testo dopo un carattere nullo"_s;
        // The system's own words for its error number.
        QTest::newRow("missing") << Read(ReadCause::Missing, ENOENT) << u"No such file or directory"_s;
        // As in the row above, the expected text is the English message for the errno value, so
        // these rows need a system that words its errors in English.
        QTest::newRow("denied") << Read(ReadCause::Denied, EACCES) << u"Permission denied"_s;
        QTest::newRow("system") << Read(ReadCause::System, EMFILE) << u"Too many open files"_s;
    }
    void readReasons()
    {
        QFETCH(FileStore::ReadFailure, failure);
        QFETCH(QString, words);
        QCOMPARE(FileNotices::Reason(failure), words);
    }

    void writeReasons_data()
    {
        QTest::addColumn<FileStore::WriteFailure>("failure");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << Written(WriteCause::None) << QString();
        QTest::newRow("link") << Written(WriteCause::Link) << u"il file è un collegamento a un altro file"_s;
        QTest::newRow("special") << Written(WriteCause::Special) << u"non è un file normale"_s;
        QTest::newRow("read-only") << Written(WriteCause::ReadOnly) << u"il file è di sola lettura"_s;
        QTest::newRow("lock lost") << Written(WriteCause::LockLost)
                                   << u"il blocco del file è passato a un'altra postazione"_s;
        // Here the limit does reach the words: 259 becomes the number in the sentence.
        QTest::newRow("path too long")
            << Written(WriteCause::PathTooLong, 0, 259) << u"il percorso del file supera i 259 caratteri"_s;
        QTest::newRow("disk full") << Written(WriteCause::System, ENOSPC) << u"No space left on device"_s;
        // When writing, refused access comes as System with EACCES, whereas the read table has a
        // cause of its own for it, Denied. The words are the same, as both take them from the
        // error number.
        QTest::newRow("denied") << Written(WriteCause::System, EACCES) << u"Permission denied"_s;
    }
    void writeReasons()
    {
        QFETCH(FileStore::WriteFailure, failure);
        QFETCH(QString, words);
        QCOMPARE(FileNotices::Reason(failure), words);
    }

    // Rows a server keeps are no file: what they fail is said of the list.
    void serverListUnreadable_data()
    {
        QTest::addColumn<QString>("name"); // the event; empty for the seat list
        QTest::addColumn<FileStore::ReadFailure>("failure");
        QTest::addColumn<QString>("cause"); // the server's own words, when it gave them
        QTest::addColumn<QString>("warning");
        // For this cause readReasons expects "il file contiene"; here the subject is "l'elenco",
        // so a store failure cannot simply pass on the words of FileNotices.
        QTest::newRow("event: text after a NUL") << u"Gita"_s << Read(ReadCause::TextAfterNul) << QString()
                                                 << u"Attenzione: l'evento Gita sul server PostgreSQL db1 "
                                                    u"non è leggibile: l'elenco contiene altro "
                                                    u"testo dopo un carattere nullo."_s;
        QTest::newRow("seat list: too large")
            << QString() << Read(ReadCause::TooLarge, 0, 2147483646) << QString()
            << u"Attenzione: l'elenco dei posti sul server PostgreSQL db1 non è leggibile: l'elenco è troppo "
               u"grande."_s;
        // With the file cause at None there is nothing to word from the file, and the server's own
        // text follows the colon unchanged.
        QTest::newRow("the server's words")
            << u"Gita"_s << Read(ReadCause::None) << u"righe mancanti"_s
            << u"Attenzione: l'evento Gita sul server PostgreSQL db1 non è leggibile: righe mancanti."_s;
    }
    void serverListUnreadable()
    {
        QFETCH(QString, name);
        QFETCH(FileStore::ReadFailure, failure);
        QFETCH(QString, cause);
        QFETCH(QString, warning);
        // The server is db1 in each row, so only the name, the file failure and the cause vary the
        // sentence.
        StoreFailure unreadable;
        unreadable.kind = StoreFailure::Kind::Unreadable;
        unreadable.server = u"db1"_s;
        unreadable.name = name;
        unreadable.file = failure;
        unreadable.cause = cause;
        QCOMPARE(StoreNotices::Describe(unreadable), warning);
    }

    // What is wrong with the installation's settings file, each fault as
    // the program has always said it.
    void settingsFaults_data()
    {
        using Fault = StoreFailure::SettingsFault;
        // The fault travels through the table as an int and is cast back to the enum before it is
        // described.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unreadable") << int(Fault::Unreadable) << QString() << QString()
                                    << u"Attenzione: non è stato possibile leggere Velmora_Server.ini: il file "
                                       u"è un collegamento a un altro file."_s;
        // The value is left empty, and the sentence names the key alone.
        QTest::newRow("password")
            << int(Fault::Password) << u"password"_s << QString()
            << u"Attenzione: Velmora_Server.ini contiene la chiave password: la password del database non si "
               u"scrive nella cartella del programma (usare il file .pgpass dell'utente, un certificato del "
               u"client o un file di servizio di PostgreSQL)."_s;
        QTest::newRow("no section") << int(Fault::NoSection) << u"Server"_s << QString()
                                    << u"Attenzione: Velmora_Server.ini non ha la sezione [Server]."_s;
        // The section is already part of the key, so "[Note] Host" is printed as it stands,
        // without the words for a section that the row above has.
        QTest::newRow("unknown key") << int(Fault::UnknownKey) << u"[Note] Host"_s << QString()
                                     << u"Attenzione: Velmora_Server.ini contiene la chiave sconosciuta [Note] "
                                        u"Host."_s;
        QTest::newRow("repeated key") << int(Fault::RepeatedKey) << u"Port"_s << QString()
                                      << u"Attenzione: in Velmora_Server.ini la chiave Port compare più volte."_s;
        // The value must go in literally. Were it filled in by one arg call and the key by a later
        // one, the %1 inside "db%1;x" would be replaced by the key.
        QTest::newRow("bad value, signs of a placeholder kept")
            << int(Fault::BadValue) << u"Host"_s << u"db%1;x"_s
            << u"Attenzione: il valore \"db%1;x\" di Host non è valido."_s;
        QTest::newRow("ports") << int(Fault::PortsPerHost) << QString() << QString()
                               << u"Attenzione: Port deve indicare una porta sola o una per ogni server di "
                                  u"Host."_s;
        QTest::newRow("no server") << int(Fault::NoServer) << QString() << QString()
                                   << u"Attenzione: Velmora_Server.ini non indica il server: manca Host (o "
                                      u"Service)."_s;
    }
    void settingsFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, warning);
        StoreFailure failure;
        failure.kind = StoreFailure::Kind::Settings;
        failure.fileName = u"Velmora_Server.ini"_s;
        failure.settings = StoreFailure::SettingsFault(fault);
        failure.key = key;
        failure.value = value;
        // Only an unreadable settings file has a file failure behind it; a link is used, which
        // gives the end of that row's sentence.
        if (failure.settings == StoreFailure::SettingsFault::Unreadable)
            failure.file = Read(ReadCause::Link);
        QCOMPARE(StoreNotices::Describe(failure), warning);
    }

    // A plan file's problems, from the bytes that have them.
    void planProblems_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problems");
        const QByteArray head = "Pianta Velmora 1\r\n";
        QTest::newRow("none") << head + "| [1]\r\n" << QString();
        QTest::newRow("no header") << QByteArray("A | [A1] [A2]\r\n")
                                   << u"1: manca la prima riga «Pianta Velmora 1»"_s;
        // The header is in lower case and still counts as one: the problem told is the version, 2,
        // and not a missing first line.
        QTest::newRow("another version")
            << QByteArray("pianta velmora 2\r\n| [1]\r\n")
            << u"1: la pianta è stata scritta da una versione diversa di Velmora (2)"_s;
        QTest::newRow("name not closed") << head + "A | [A1] [A2\r\nB | [B1]\r\n"
                                         << u"2: un nome tra parentesi quadre non è chiuso"_s;
        QTest::newRow("mark not closed") << head + "| (Autista [1]\r\n| [2]\r\n"
                                         << u"2: un segno tra parentesi tonde non è chiuso"_s;
        QTest::newRow("NUL then more") << head + "| [1]\r\n| [2]" + QByteArray(1, '\0') + "| [3]\r\n"
                                       << u"3: un carattere nullo: il resto del file non è stato letto"_s;
        // 51 characters are one more than allowed. The name is shortened with an ellipsis in the
        // message, and the good name after it on the same line adds no problem.
        QTest::newRow("name over 50 characters")
            << head + "| [" + QByteArray(51, 'x') + "] [ok]\r\n"
            << u"2: il nome «xxxxxxxxxxxxxxxxxxxx…» è più lungo di 50 caratteri"_s;
        // The loop runs MaxColumns + 1 times, so the row has one cell too many: 1001 for a limit
        // of 1000. The expected text has the 1000 written out and must be changed along with the
        // constant.
        QByteArray wide = head + "|";
        for (int i = 0; i <= SeatPlan::MaxColumns; ++i)
            wide += " .";
        QTest::newRow("more cells than a row may have")
            << wide << u"2: la fila ha più di 1000 celle: le altre non sono state lette"_s;
        QByteArray tall = head;
        for (int i = 0; i <= SeatPlan::MaxRows; ++i)
            tall += "| [1]\r\n";
        QTest::newRow("more rows than a plan may have")
            << tall << u"1002: la pianta ha più di 1000 file: le altre non sono state lette"_s;
        // Problems past the ones kept are counted in one more.
        for (const int count : {PlanFile::MaxProblems, PlanFile::MaxProblems + 2}) {
            QByteArray unclosed = head;
            QStringList told;
            // Each line holds one unclosed name and so gives one problem. Those told one by one
            // stop at MaxProblems - 1, because the last place in the list is kept for the count of
            // the rest.
            for (int i = 0; i < count; ++i) {
                unclosed += "| [\r\n";
                if (i < PlanFile::MaxProblems - 1)
                    told.append(u"%1: un nome tra parentesi quadre non è chiuso"_s.arg(i + 2));
            }
            // For MaxProblems faults one is left over, worded in the singular; for MaxProblems + 2
            // it is 3, worded as "e altri 3 problemi". In both cases the list told has MaxProblems
            // entries.
            const int more = count - (PlanFile::MaxProblems - 1);
            told.append(more == 1 ? u"0: e un altro problema"_s : u"0: e altri %1 problemi"_s.arg(more));
            QTest::addRow("%d problems", count) << unclosed << told.join(u'\n');
        }
    }
    void planProblems()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problems);
        QCOMPARE(Worded(PlanFile::Parse(bytes).problems), problems);
    }

    // Why a plan kept with a list was not read, when its store gave no facts.
    void planUnread_data()
    {
        QTest::addColumn<bool>("oversized");
        QTest::addColumn<FileStore::ReadFailure>("file");
        QTest::addColumn<QString>("words");
        // No file is behind this plan, so the cause stays None and the oversized flag alone gives
        // the sentence with the size.
        QTest::newRow("kept without a file, too large")
            << true << Read(ReadCause::None) << u"la pianta supera 64 MB"_s;
        QTest::newRow("its file is a link")
            << false << Read(ReadCause::Link) << u"il file è un collegamento a un altro file"_s;
        // The flag is off here, and the size problem comes from the file failure: the words are
        // those readReasons expects, without the 64 MB.
        QTest::newRow("its file is too large")
            << false << Read(ReadCause::TooLarge, 0, SharedPlan::MaxBytes) << u"il file è troppo grande"_s;
        QTest::newRow("its file may not be read")
            << false << Read(ReadCause::Denied, EACCES) << u"Permission denied"_s;
    }
    void planUnread()
    {
        QFETCH(bool, oversized);
        QFETCH(FileStore::ReadFailure, file);
        QFETCH(QString, words);
        // Only the status, the flag and the file failure are set, as the words are made from these
        // and not from the plan's contents.
        SharedPlan::Opened opened;
        opened.status = SharedPlan::Status::Unreadable;
        opened.oversized = oversized;
        opened.file = file;
        QCOMPARE(PlanNotices::Unread(opened), words);
    }
};

QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
