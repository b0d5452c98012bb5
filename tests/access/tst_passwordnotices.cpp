/*
 * Checks the Italian words PasswordNotices::WriteReason gives for the ways a password store can
 * fail to be written. Each data row builds a failure with one of the two helpers and pairs it with
 * the expected text, which a single test function compares.
 */
#include "access/PasswordNotices.h"

#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

using Cause = PasswordStore::WriteFailure::Cause;

// An empty holder stands for a lock that names nobody.
PasswordStore::WriteFailure Failure(Cause cause, const QString& holder = QString())
{
    PasswordStore::WriteFailure failure;
    failure.cause = cause;
    failure.holder = holder;
    return failure;
}

// With Cause::File the reason lies in the nested file failure, which has a reading and a writing
// half. Rows below set one half and leave the other at None; code is the errno that goes with
// Write::System.
PasswordStore::WriteFailure OfFile(FileStore::ReadFailure::Cause read, FileStore::WriteFailure::Cause write,
                                   int code = 0)
{
    PasswordStore::WriteFailure failure = Failure(Cause::File);
    failure.file.read.cause = read;
    failure.file.write.cause = write;
    failure.file.write.code = code;
    return failure;
}

} // namespace

/// Why the password store was not written, in the words the program has
/// always given.
class TestPasswordNotices : public QObject {
    Q_OBJECT
private slots:
    void writeReasons_data()
    {
        using Read = FileStore::ReadFailure::Cause;
        using Write = FileStore::WriteFailure::Cause;
        QTest::addColumn<PasswordStore::WriteFailure>("failure");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << Failure(Cause::None) << QString();
        QTest::newRow("held by a named workstation")
            << Failure(Cause::Held, u"PC-CASSA"_s) << u"il file è in uso da PC-CASSA"_s;
        // Without a holder's name the sentence must still read well, so "another workstation"
        // takes its place.
        QTest::newRow("held, the lock naming nobody")
            << Failure(Cause::Held) << u"il file è in uso da un'altra postazione"_s;
        QTest::newRow("no lock") << Failure(Cause::Unlocked) << u"blocco non ottenuto"_s;
        QTest::newRow("the store is a link")
            << OfFile(Read::Link, Write::None) << u"il file è un collegamento a un altro file"_s;
        QTest::newRow("the store is too large")
            << OfFile(Read::TooLarge, Write::None) << u"il file è troppo grande"_s;
        QTest::newRow("the store is read-only")
            << OfFile(Read::None, Write::ReadOnly) << u"il file è di sola lettura"_s;
        // Here the words are the system's own text for the errno, so the row expects the English
        // message for ENOSPC.
        QTest::newRow("the disk is full")
            << OfFile(Read::None, Write::System, ENOSPC) << u"No space left on device"_s;
    }
    void writeReasons()
    {
        QFETCH(PasswordStore::WriteFailure, failure);
        QFETCH(QString, words);
        QCOMPARE(PasswordNotices::WriteReason(failure), words);
    }
};

// Just texts are compared, so no GUI application or display is needed.
QTEST_GUILESS_MAIN(TestPasswordNotices)
#include "tst_passwordnotices.moc"
