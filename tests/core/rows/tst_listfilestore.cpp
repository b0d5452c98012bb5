/*
 * Runs saves and loads of rows against awkward files: links, FIFOs, folders, read-only files, and
 * disk operations made to fail one by one. Two folders are used, one for the lists and one outside
 * it, so that a test can tell whether a save reached through a link. After a refusal the tests
 * look at the old bytes, and where it matters at the folder's entries or the file's mode, not just
 * at the result. The last tests cover content: first rows that look like a byte-order mark, and
 * NUL padding longer than one read.
 */
#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "support/ListFiles.h"
#include "support/FolderPair.h"
#include "support/SideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

/// List files over the file layer: what a save and a load of rows refuse,
/// keep and leave behind, and how rows come back from odd first bytes and
/// NUL padding.
class TestListFileStore : public QObject, FolderPair {
    Q_OBJECT

private slots:
    void init();
    void saveLeavesNoTemporary();
    void everyFailedOperationKeepsOldFile();
    void linksAreRefused();
    void danglingLinkCreatesNothingOutside();
    void specialFilesDoNotHang();
    void refusalsNameTheirCause_data();
    void refusalsNameTheirCause();
    void readOnlyFileStaysReadOnly();
    void saveKeepsPermissions();
    void markLikeFirstRowLoadsBack_data();
    void markLikeFirstRowLoadsBack();
    void nulPaddingAcrossChunks_data();
    void nulPaddingAcrossChunks();
};

void TestListFileStore::init()
{
    // A failed check here makes Qt Test skip the test itself, so no test runs without its folders.
    QVERIFY(makeFolders());
}

void TestListFileStore::saveLeavesNoTemporary()
{
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"A1"_s}));
    // The second save goes over an existing file, the first creates it; neither may leave another
    // entry in the folder.
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"A2"_s}));
    QCOMPARE(entries(), QStringList{u"a.eve"_s});
    QCOMPARE(read(u"a.eve"_s), QByteArray("A2\r\n"));
}

void TestListFileStore::everyFailedOperationKeepsOldFile()
{
    const QByteArray old = "OLD1\r\nOLD2\r\n";
    QStringList rows;
    // With a single write, the loop below would never see a failure between two writes, when part
    // of the new content is already out.
    for (int i = 0; i < 60000; ++i) // several writes of the file layer
        rows.append(u"Posto %1"_s.arg(i));
    write(u"a.eve"_s, old);
    // With 0 nothing fails: this save only serves to count the operations.
    FileStore::Faults::FailAt(0);
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), rows));
    const int operations = FileStore::Faults::Count();
    QVERIFY(operations >= 4); // open, writes, flush, rename
    // Each turn lets one more operation succeed before the failure, from the first to the last, so
    // the save is broken off at every step it has.
    for (int n = 1; n <= operations; ++n) {
        // The old content is put back before the fault is set, so each turn starts from the same
        // file.
        write(u"a.eve"_s, old);
        FileStore::Faults::FailAt(n);
        FileStore::WriteFailure failure;
        QVERIFY2(!Rows::SaveRows(path(u"a.eve"_s), rows, &failure), qPrintable(QString::number(n)));
        QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::System);
        QCOMPARE(read(u"a.eve"_s), old);
        // Whatever the step that failed, the temporary file must be gone as well.
        QCOMPARE(entries(), QStringList{u"a.eve"_s});
    }
    // The setting belongs to no object of this test and would last into the tests that follow.
    FileStore::Faults::FailAt(0);
}

void TestListFileStore::linksAreRefused()
{
    const QString target = m_outside->filePath(u"someone-else.txt"_s);
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("A1\r\n");
    file.close();
    // The first argument is the file pointed to, the second the link that is made.
    QVERIFY(QFile::link(target, path(u"s.eve"_s)));

    QVERIFY(!LoadedRows(path(u"s.eve"_s)).has_value());
    FileStore::WriteFailure failure;
    QVERIFY(!Rows::SaveRows(path(u"s.eve"_s), {u"B1"_s}, &failure));
    QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::Link);
    // A rename onto this name would have put a plain file in the link's place; both the link and
    // the file behind it must be as before.
    QVERIFY(QFileInfo(path(u"s.eve"_s)).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A1\r\n"));
}

void TestListFileStore::danglingLinkCreatesNothingOutside()
{
    const QString target = m_outside->filePath(u"created.lst"_s);
    // The target does not exist. An ordinary open that may create files follows the link and would
    // make it there, outside the folder.
    QVERIFY(QFile::link(target, path(u"Elenco_Posti.lst"_s)));
    QVERIFY(!Rows::SaveRows(path(u"Elenco_Posti.lst"_s), {u"A1"_s}));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!LoadedRows(path(u"Elenco_Posti.lst"_s)).has_value());
}

// A FIFO named like a data file would block a plain open for ever.
void TestListFileStore::specialFilesDoNotHang()
{
    QVERIFY(::mkfifo(QFile::encodeName(path(u"f.eve"_s)).constData(), 0644) == 0);
    FileStore::ReadFailure failure;
    QVERIFY(!LoadedRows(path(u"f.eve"_s), &failure).has_value());
    QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::Special);
    // Saving is refused too, and the lower-level read below is tried on its own, as it must not
    // wait for a writer either.
    QVERIFY(!Rows::SaveRows(path(u"f.eve"_s), {u"A1"_s}));
    QVERIFY(!FileStore::ReadAll(path(u"f.eve"_s), 1024).has_value());
}

void TestListFileStore::refusalsNameTheirCause_data()
{
    using Cause = FileStore::ReadFailure::Cause;
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<Cause>("loaded");  // what LoadRows tells
    QTest::addColumn<Cause>("checked"); // what CheckListFile tells without reading
    // The one row where the two answers differ: text after a NUL shows only when the content is
    // read, so the check without reading finds nothing wrong.
    QTest::newRow("text after a NUL") << u"nul"_s << Cause::TextAfterNul << Cause::None;
    QTest::newRow("a link out of the folder") << u"link"_s << Cause::Link << Cause::Link;
    QTest::newRow("a dangling link") << u"dangling"_s << Cause::Link << Cause::Link;
    QTest::newRow("a FIFO") << u"fifo"_s << Cause::Special << Cause::Special;
    QTest::newRow("a folder") << u"folder"_s << Cause::Special << Cause::Special;
    QTest::newRow("too large") << u"large"_s << Cause::TooLarge << Cause::TooLarge;
    QTest::newRow("missing") << u"missing"_s << Cause::Missing << Cause::Missing;
    QTest::newRow("a list") << u"list"_s << Cause::None << Cause::None;
}

// The file layer and the loader tell why a file was refused, as a fact a
// window can word: never an answer that blurs the causes together.
void TestListFileStore::refusalsNameTheirCause()
{
    using Cause = FileStore::ReadFailure::Cause;
    QFETCH(QString, obstacle);
    QFETCH(Cause, loaded);
    QFETCH(Cause, checked);
    const QString file = path(u"e.eve"_s);
    const QString outside = m_outside->filePath(u"altrove.lst"_s);
    // Each branch builds one obstacle. For "link" the outside file is created by opening it for
    // writing, so the link leads to a real file; "dangling" leaves that out, and "missing" has no
    // branch because nothing is to be made.
    if (obstacle == u"nul"_s)
        write(u"e.eve"_s, QByteArray("A\r\nE\0F\r\nG\r\n", 11));
    else if (obstacle == u"list"_s)
        write(u"e.eve"_s, "A\r\n");
    else if (obstacle == u"link"_s)
        QVERIFY(QFile::link(outside, file) && QFile(outside).open(QIODevice::WriteOnly));
    else if (obstacle == u"dangling"_s)
        QVERIFY(QFile::link(outside, file));
    else if (obstacle == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0644) == 0);
    else if (obstacle == u"folder"_s)
        QVERIFY(QDir().mkdir(file));
    else if (obstacle == u"large"_s) {
        QFile big(file); // sparse: no room taken on the disk
        // One byte over the limit, the smallest size that must be refused.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(Rows::MaxListBytes() + 1));
    }

    FileStore::ReadFailure failure;
    // Starts from a cause that no row expects, so a load that leaves the field untouched fails the
    // test, even where it succeeds and the cause must become None.
    failure.cause = Cause::System;
    const bool read = Rows::LoadRows(file, &failure).has_value();
    QCOMPARE(read, loaded == Cause::None);
    QCOMPARE(failure.cause, loaded);
    // The limit is told only when the size was the cause; otherwise it is 0.
    QCOMPARE(failure.limit, loaded == Cause::TooLarge ? Rows::MaxListBytes() : 0);
    QCOMPARE(Rows::CheckListFile(file).cause, checked);
}

// Root may write anything, but a file with no write bit was made read-only
// on purpose.
void TestListFileStore::readOnlyFileStaysReadOnly()
{
    write(u"a.eve"_s, "A1\r\n");
    // This is mode 0444, with no write bit for anyone.
    QVERIFY(QFile::setPermissions(path(u"a.eve"_s), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    FileStore::WriteFailure failure;
    QVERIFY(!Rows::SaveRows(path(u"a.eve"_s), {u"B1"_s}, &failure));
    QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::ReadOnly);
    QCOMPARE(read(u"a.eve"_s), QByteArray("A1\r\n"));
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(path(u"a.eve"_s)).constData(), &info) == 0);
    // The mask drops the file type from the mode and keeps the permission bits with the three
    // special ones.
    QCOMPARE(info.st_mode & 07777, mode_t(0444));
}

void TestListFileStore::saveKeepsPermissions()
{
    write(u"a.eve"_s, "A1\r\n");
    const QByteArray name = QFile::encodeName(path(u"a.eve"_s));
    // A save puts a new file in the old one's place, so the mode has to be carried over; 0640 is
    // not what a new file usually gets.
    QVERIFY(::chmod(name.constData(), 0640) == 0);
    QVERIFY(Rows::SaveRows(path(u"a.eve"_s), {u"B1"_s}));
    struct stat info {};
    QVERIFY(::stat(name.constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    // The new file belongs to the user the process runs as.
    QCOMPARE(info.st_uid, ::geteuid());
}

void TestListFileStore::markLikeFirstRowLoadsBack_data()
{
    QTest::addColumn<QString>("first");
    // In Windows-1252 these letters are the very bytes of the marks: "ÿþ" is FF FE, "þÿ" is FE FF
    // and "ï»¿" is EF BB BF.
    QTest::newRow("utf-16le mark") << u"ÿþ Palco d'onore"_s;
    QTest::newRow("utf-16be mark") << u"þÿ Tribuna"_s;
    QTest::newRow("utf-8 mark") << u"ï»¿Galleria"_s;
    // The seat comes first in a booking row, so a seat name can look like a mark as well.
    QTest::newRow("booking row") << Rows::MakeBookingRow(u"ÿþ"_s, u"Rossi"_s, u"333"_s);
}

// The loader takes a file's first bytes for a byte-order mark; a first row
// that encodes to one must not change how the whole file is read.
void TestListFileStore::markLikeFirstRowLoadsBack()
{
    QFETCH(QString, first);
    // The accented letters in the later rows would come out wrong if the file were read as UTF-8
    // or UTF-16.
    const QStringList rows{first, u"Posto 2 è"_s, u"Città"_s, u"Posto 4"_s};
    QVERIFY(Rows::SaveRows(path(u"Elenco_Posti.lst"_s), rows));
    std::optional<QStringList> loaded = LoadedRows(path(u"Elenco_Posti.lst"_s));
    QVERIFY(loaded.has_value());
    QStringList expected;
    for (const QString& row : rows)
        expected.append(Rows::Trim(row));
    QCOMPARE(*loaded, expected);
    // And once more, as the next save writes it.
    QVERIFY(Rows::SaveRows(path(u"Elenco_Posti.lst"_s), *loaded));
    // Loading must give the same rows after a second save: whatever protects the first row may not
    // pile up or eat into the text.
    QCOMPARE(*LoadedRows(path(u"Elenco_Posti.lst"_s)), expected);
}

void TestListFileStore::nulPaddingAcrossChunks_data()
{
    QTest::addColumn<qsizetype>("nulAt");
    QTest::addColumn<qsizetype>("textAt"); // -1: only NULs after the first
    QTest::addColumn<bool>("readable");
    constexpr qsizetype MiB = 1024 * 1024;
    // The NULs start 10 bytes before the first MiB and run to the end of the file, so they cross
    // into later chunks.
    QTest::newRow("padding over two chunks") << MiB - 10 << qsizetype(-1) << true;
    // The "z" stands 510 bytes after the first NUL, in another chunk, so the reader has to
    // remember that the text had already ended.
    QTest::newRow("text in the next chunk") << MiB - 10 << MiB + 500 << false;
    // The text ends at byte 100 and only the last byte of the 3 MiB is not NUL, so the padding
    // must be checked to its end.
    QTest::newRow("text at the very end") << qsizetype(100) << 3 * MiB - 1 << false;
}

void TestListFileStore::nulPaddingAcrossChunks()
{
    QFETCH(qsizetype, nulAt);
    QFETCH(qsizetype, textAt);
    QFETCH(bool, readable);
    // The buffer starts as all NULs; the loop then writes text up to nulAt, with a line end as
    // every 50th byte.
    QByteArray bytes(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < nulAt; ++i)
        bytes[i] = (i % 50 == 49) ? '\n' : 'a';
    if (textAt >= 0)
        bytes[textAt] = 'z';
    write(u"a.eve"_s, bytes);
    QCOMPARE(LoadedRows(path(u"a.eve"_s)).has_value(), readable);
}

QTEST_GUILESS_MAIN(TestListFileStore)
#include "tst_listfilestore.moc"
