/*
 * Pins down the bytes of a list file in both directions, on real files in a temporary folder.
 * Loading is fed raw bytes and must give trimmed rows, or refuse the file and tell why; saving is
 * fed rows and must give exact Windows-1252 bytes with CR LF after each row. The failure tests
 * then check that a save which cannot finish leaves the old content in place. Each test row starts
 * in a new, empty folder, so the tests share no files and can run in any order.
 */
#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "support/FileFailures.h"
#include "support/FileSizeLimit.h"
#include "support/ListFiles.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <unistd.h>

class TestListFiles : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and before each data row of one.
    void init();
    void load_data();
    void load();
    void loadRefusesTextAfterNul_data();
    void loadRefusesTextAfterNul();
    void loadAcrossChunks();
    void loadMissingFileFails();
    void loadFolderFails();
    void save_data();
    void save();
    void saveThenLoadKeepsFields();
    void saveUtf8FileWritesAnsi();
    void cp1252RoundTripsEveryByte();
    void saveFailures_data();
    void saveFailures();
    void saveIntoReadOnlyFolderKeepsOldFile();
    void saveOnFullDiskKeepsOldFile();
    void savingNoRowsEmptiesTheFile();
    void createNewEmptyFileNeverTruncates();

private:
    QString write(const QByteArray& bytes);
    static QByteArray read(const QString& path) { return ReadFile(path); }
    // Owns the folder of the current test row; replacing it deletes the previous folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Rows written as UTF-8 literals.
static QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

void TestListFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QString TestListFiles::write(const QByteArray& bytes)
{
    // The name is fixed, so a test has one such file at a time; tests that need a second one build
    // its path themselves.
    const QString path = m_dir->filePath(QStringLiteral("list.lst"));
    WriteFile(path, bytes);
    return path;
}

void TestListFiles::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("crlf, no extra row") << QByteArray("a\r\nb\r\n") << L({"a", "b"});
    QTest::newRow("no final break") << QByteArray("a\r\nb") << L({"a", "b"});
    QTest::newRow("lone lf and cr") << QByteArray("a\nb\rc") << L({"a", "b", "c"});
    // CR LF is one line end, but LF CR is two: the LF ends "a" and the CR ends an empty row.
    QTest::newRow("lf cr is two ends") << QByteArray("a\n\rb") << L({"a", "", "b"});
    QTest::newRow("blank line in the middle") << QByteArray("a\r\n\r\nb\r\n") << L({"a", "", "b"});
    // One line end gives one empty row, while a file of 0 bytes gives no rows at all.
    QTest::newRow("only a break") << QByteArray("\r\n") << L({""});
    QTest::newRow("trimmed") << QByteArray("  Posto 1 \t\r\n\tB2  ") << L({"Posto 1", "B2"});
    // The length is given because a QByteArray made from a plain literal would stop at the first
    // NUL.
    QTest::newRow("nul padding ends the text") << QByteArray("a\r\nb\0\0\0", 7) << L({"a", "b"});
    // The padding after the last line end adds no empty row.
    QTest::newRow("nul padding right after a break") << QByteArray("a\r\n\0\0", 5) << L({"a"});
    QTest::newRow("windows-1252 high bytes")
        << QByteArray("\x80\x85\x8a\x9f \xe8\xe0") << QStringList{QStringLiteral("€…ŠŸ èà")};
    // Windows-1252 gives these five bytes no character; each becomes the code point of the same
    // number, so that a save can write the same byte again.
    QTest::newRow("undefined bytes kept") << QByteArray("\x81\x8d\x8f\x90\x9d")
                                          << QStringList{QStringLiteral("\u0081\u008d\u008f\u0090\u009d")};
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, and "caff" is made of them.
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF"
                                              "caff\xC3\xA8\r\n\xE2\x82\xAC")
                                << L({"caffè", "€"});
    // Ten bytes: the mark, then four 16-bit units with the low byte first, so "è" (U+00E8) is
    // stored as E8 00.
    QTest::newRow("utf-16le mark") << QByteArray("\xFF\xFE"
                                                 "a\0\r\0\n\0\xE8\0",
                                                 10)
                                   << L({"a", "è"});
    QTest::newRow("utf-16be mark") << QByteArray("\xFE\xFF\0a\0\n\0b", 8) << L({"a", "b"});
    // In UTF-16 a NUL is a whole 16-bit zero; the zero byte that belongs to "a" does not end the
    // text.
    QTest::newRow("utf-16 nul padding ends") << QByteArray("\xFF\xFE"
                                                           "a\0\0\0\0\0",
                                                           8)
                                             << L({"a"});
}

// Rows after a NUL would be dropped by the next save: such a file is unreadable.
void TestListFiles::loadRefusesTextAfterNul_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length of 10 takes in the literal's closing NUL as well, but it is the "c" after the
    // first NUL that makes the file unreadable.
    QTest::newRow("nul ends the text") << QByteArray("a\r\nb\0c\r\nd", 10);
    QTest::newRow("nul right after a break") << QByteArray("a\r\n\0junk", 8);
    QTest::newRow("text after nul padding") << QByteArray("a\0\0\0\0b", 6);
    // With no mark the file is read byte by byte, so the zero half of "a" counts as a NUL with
    // text after it.
    QTest::newRow("utf-16 without a mark") << QByteArray("a\0\r\0\n\0b\0", 8);
    QTest::newRow("utf-16 nul ends") << QByteArray("\xFF\xFE"
                                                   "a\0\0\0b\0",
                                                   8);
    QTest::newRow("utf-8 nul ends") << QByteArray("\xEF\xBB\xBF"
                                                  "a\0b",
                                                  6);
}

void TestListFiles::loadRefusesTextAfterNul()
{
    QFETCH(QByteArray, bytes);
    FileStore::ReadFailure failure;
    // The cause is checked as well as the refusal, since a file that could not be opened would
    // also give no rows.
    QVERIFY(!Rows::LoadRows(write(bytes), &failure).has_value());
    QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::TextAfterNul);
}

void TestListFiles::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    const auto loaded = LoadedRows(write(bytes));
    QVERIFY(loaded.has_value());
    QCOMPARE(*loaded, rows);
}

void TestListFiles::loadAcrossChunks()
{
    // Long enough that line ends fall on the reader's chunk boundaries.
    QByteArray bytes;
    QStringList expected;
    // Row lengths repeat every 97 rows and line ends every 3, so the two fall together in 291
    // different ways over the 9 MiB.
    for (int i = 0; bytes.size() < 9 * 1024 * 1024; ++i) {
        const QByteArray row = "Posto " + QByteArray::number(i) + QByteArray(i % 97, 'x');
        // Each line starts with a space that the load must trim away. It also keeps a lone CR from
        // ever standing before an LF, so the count of rows is exact.
        bytes += " " + row + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        expected.append(QString::fromLatin1(row));
    }
    const auto loaded = LoadedRows(write(bytes));
    QVERIFY(loaded.has_value());
    // Sizes are compared first, so that a row lost or split at a boundary shows up as a wrong
    // count.
    QCOMPARE(loaded->size(), expected.size());
    QCOMPARE(*loaded, expected);
}

void TestListFiles::loadMissingFileFails()
{
    FileStore::ReadFailure failure;
    QVERIFY(!LoadedRows(m_dir->filePath(QStringLiteral("none.lst")), &failure).has_value());
    QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::Missing);
    // The system's own error number comes along with the cause.
    QCOMPARE(failure.code, ENOENT);
}

void TestListFiles::loadFolderFails()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.eve")));
    // The name ends like a data file's, yet a folder must give no rows rather than an empty list.
    QVERIFY(!LoadedRows(m_dir->filePath(QStringLiteral("folder.eve"))).has_value());
}

void TestListFiles::save_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty list, 0 bytes") << QStringList{} << QByteArray();
    QTest::newRow("crlf after every row") << L({"a", "b"}) << QByteArray("a\r\nb\r\n");
    // An empty row still gets its line end, which keeps a list of one empty row apart from a list
    // with none.
    QTest::newRow("empty row") << L({""}) << QByteArray("\r\n");
    // The seat name is padded to 50 characters, 7 and 43 spaces here, and saving does not trim:
    // that happens on loading.
    QTest::newRow("trailing spaces kept") << QStringList{Rows::MakeSeatRow(QStringLiteral("Posto 1"))}
                                          << QByteArray("Posto 1") + QByteArray(43, ' ') + "\r\n";
    QTest::newRow("windows-1252") << QStringList{QStringLiteral("€ è ‰ Ÿ")}
                                  << QByteArray("\x80 \xe8 \x89 \x9f\r\n");
    // U+0080 has no place in Windows-1252, where byte 0x80 is the euro sign, so it becomes a
    // question mark like the Chinese character before it.
    QTest::newRow("unmappable becomes ?, never 0x1a")
        << QStringList{QStringLiteral("a\u4e2db\u0080c")} << QByteArray("a?b?c\r\n");
    // The characters above ASCII stand at positions 20, 35 and 36 among plain runs, so the encoder
    // has to leave its fast path, write the right byte and carry on without losing its place.
    QTest::newRow("long row, high characters past the fast path")
        << QStringList{QString(20, QLatin1Char('a')) + QStringLiteral("è") + QString(14, QLatin1Char('b')) +
                       QStringLiteral("€\u4e2d") + QString(17, QLatin1Char('c'))}
        << QByteArray(20, 'a') + "\xe8" + QByteArray(14, 'b') + "\x80?" + QByteArray(17, 'c') + "\r\n";
    // The emoji is two UTF-16 units, but only one question mark may come out.
    QTest::newRow("surrogate pair is one character")
        << QStringList{QStringLiteral("x\U0001F600y")} << QByteArray("x?y\r\n");
}

void TestListFiles::save()
{
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir->filePath(QStringLiteral("out.lst"));
    FileStore::WriteFailure failure;
    QVERIFY2(Rows::SaveRows(path, rows, &failure), qPrintable(Logged(failure)));
    QCOMPARE(read(path), bytes);
}

void TestListFiles::saveThenLoadKeepsFields()
{
    const QString booking =
        Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), QStringLiteral("06 1"));
    const QString path = m_dir->filePath(QStringLiteral("e.eve"));
    // The empty row in the middle must survive too, or the third row would move up.
    QVERIFY(Rows::SaveRows(path, {booking, QString(), QStringLiteral("B2")}));
    const auto loaded = LoadedRows(path);
    QVERIFY(loaded.has_value());
    QCOMPARE(loaded->size(), 3);
    // The padding after the last field is lost on loading, so the row is compared with its trimmed
    // form; the fields must still split correctly from that shorter row.
    QCOMPARE(loaded->at(0), Rows::Trim(booking));
    const Rows::BookingFields fields = Rows::SplitBookingRow(loaded->at(0));
    QCOMPARE(fields.seat, QStringLiteral("A1"));
    QCOMPARE(fields.person, QStringLiteral("Rossi"));
    QCOMPARE(fields.phone, QStringLiteral("06 1"));
}

void TestListFiles::saveUtf8FileWritesAnsi()
{
    const QString path = write("\xEF\xBB\xBF"
                               "caff\xC3\xA8\r\n");
    const auto loaded = LoadedRows(path);
    QVERIFY(loaded.has_value());
    QVERIFY(Rows::SaveRows(path, *loaded));
    // The UTF-8 mark is gone and "è" takes one byte instead of two: a save does not keep the
    // encoding the file was loaded from.
    QCOMPARE(read(path), QByteArray("caff\xe8\r\n"));
}

void TestListFiles::cp1252RoundTripsEveryByte()
{
    QByteArray all;
    // Starts at 1 because a NUL ends a list's text. The counter is an int, as a char could not
    // reach 256.
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    QCOMPARE(Cp1252::Encode(Cp1252::Decode(all)), all);
}

void TestListFiles::saveFailures_data()
{
    using Cause = FileStore::WriteFailure::Cause;
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("code");  // the system's error number (System)
    QTest::addColumn<int>("limit"); // the longest path (PathTooLong)
    QTest::newRow("folder not found") << QStringLiteral("missing/out.lst") << Cause::System << ENOENT << 0;
    // The name alone is 260 characters, so the path is too long wherever the temporary folder
    // lies.
    QTest::newRow("path over 259 characters")
        << QString(260, QLatin1Char('n')) << Cause::PathTooLong << 0 << Rows::MaxPathLength;
    // The test makes the folder "sub" before it saves.
    QTest::newRow("a folder stands there") << QStringLiteral("sub") << Cause::Special << 0 << 0;
}

void TestListFiles::saveFailures()
{
    QFETCH(QString, relativePath);
    QFETCH(FileStore::WriteFailure::Cause, cause);
    QFETCH(int, code);
    QFETCH(int, limit);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    // The two numbers are checked in every row: the one that does not belong to the cause must
    // stay 0.
    FileStore::WriteFailure failure;
    QVERIFY(!Rows::SaveRows(m_dir->filePath(relativePath), {QStringLiteral("x")}, &failure));
    QCOMPARE(failure.cause, cause);
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.limit, limit);
}

void TestListFiles::saveIntoReadOnlyFolderKeepsOldFile()
{
    // The folder's permissions do not stop a process that may write anywhere, so the save would
    // succeed and the test would prove nothing.
    if (WritesAnywhere())
        return RunThisTestUnprivileged();
    const QString path = write("old\r\n");
    // The folder can still be entered but takes no new files, and a save needs to create one
    // beside the old.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool saved = Rows::SaveRows(path, {QStringLiteral("new")});
    // Write permission comes back before any check: a failed check returns at once, and the folder
    // could then not be deleted.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(read(path), QByteArray("old\r\n"));
}

// No file may grow past 64 KiB while the list is saved: the disk is full for
// this process whoever runs it, the superuser included.
void TestListFiles::saveOnFullDiskKeepsOldFile()
{
    const QString path = m_dir->filePath(QStringLiteral("Elenco_Posti.lst"));
    QVERIFY(Rows::SaveRows(path, {QStringLiteral("old")}));
    QStringList big;
    // The padded rows come to far more than the 64 KiB allowed, so the write breaks off partway.
    for (int i = 0; i < 5000; ++i)
        big.append(Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(i), QStringLiteral("P"), QString()));
    FileStore::WriteFailure failure;
    bool saved = true;
    {
        // The limit covers the save alone; the checks below run outside the block.
        const FileSizeLimit limit(64 * 1024);
        saved = Rows::SaveRows(path, big, &failure);
    }
    QVERIFY(!saved);
    QCOMPARE(failure.cause, FileStore::WriteFailure::Cause::System);
    // EFBIG is what a file size limit gives, ENOSPC what a disk that is really full gives.
    QVERIFY2(failure.code == EFBIG || failure.code == ENOSPC, qPrintable(Logged(failure)));
    QCOMPARE(read(path), QByteArray("old\r\n"));
    // Hidden files are listed too, so a temporary file left behind under a dot name would be seen.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Elenco_Posti.lst")});
}

// A list with no rows is saved as an empty file, over an old one or as a new one.
void TestListFiles::savingNoRowsEmptiesTheFile()
{
    const QString path = write("something\r\n");
    // Passes a RowList where the other tests pass a QStringList.
    QVERIFY(Rows::SaveRows(path, RowList()));
    QCOMPARE(QFileInfo(path).size(), 0);
    const QString fresh = m_dir->filePath(QStringLiteral("new.eve"));
    QVERIFY(Rows::SaveRows(fresh, RowList()));
    QVERIFY(QFileInfo::exists(fresh));
    QCOMPARE(QFileInfo(fresh).size(), 0);
}

void TestListFiles::createNewEmptyFileNeverTruncates()
{
    const QString path = write("keep\r\n");
    // An existing file makes the call fail, and its content must still be there afterwards.
    QVERIFY(!Rows::CreateNewEmptyFile(path));
    QCOMPARE(read(path), QByteArray("keep\r\n"));
    const QString fresh = m_dir->filePath(QStringLiteral("Convegno 2026.eve"));
    QVERIFY(Rows::CreateNewEmptyFile(fresh));
    QCOMPARE(QFileInfo(fresh).size(), 0);
    // A name of 300 characters is over the limit on paths, so creating the file is refused as
    // well.
    QVERIFY(!Rows::CreateNewEmptyFile(m_dir->filePath(QString(300, QLatin1Char('n')))));
}

QTEST_GUILESS_MAIN(TestListFiles)
#include "tst_listfiles.moc"
