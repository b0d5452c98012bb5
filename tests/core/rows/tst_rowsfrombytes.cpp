/*
 * Loads the same bytes twice, from a temporary file and straight from memory, and compares
 * success, failure cause and rows. A table of byte strings with odd line ends, control bytes and
 * NULs feeds that comparison. A separate test checks that leading bytes that look like a byte
 * order mark stay part of their row.
 */
#include "core/rows/Rows.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

// Rows held in memory load as the same bytes in a file do.
class TestRowsFromBytes : public QObject {
    Q_OBJECT

private slots:
    void sameAsAFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("rows and padding") << QByteArray("A1    \r\n  B1\r\n\r\nC1");
        QTest::newRow("every line end") << QByteArray("A\rB\nC\r\nD\n\rE");
        QTest::newRow("high bytes and controls") << QByteArray("\x80\xFF\x01x\x7F \t\r\n");
        // The length is given because the constructor would otherwise stop at the first NUL: 4
        // bytes of A1 and CR LF, 2 of B1 and 3 NULs make 9.
        QTest::newRow("NULs at the end") << QByteArray("A1\r\nB1\0\0\0", 9);
        QTest::newRow("text after a NUL") << QByteArray("A1\0B1\r\n", 7);
        QTest::newRow("NUL after a line end") << QByteArray("A1\r\n\0\r\n", 7);
    }

    void sameAsAFile()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.lst"));
        WriteFile(path, bytes);
        FileStore::ReadFailure fileFailure;
        const std::optional<RowList> fromFile = Rows::LoadRows(path, &fileFailure);
        FileStore::ReadFailure failure;
        const std::optional<RowList> fromBytes = Rows::LoadRowsFromBytes(bytes, &failure);
        QCOMPARE(bool(fromBytes), bool(fromFile));
        QCOMPARE(failure.cause, fileFailure.cause);
        // Both loaders may refuse a case only for text after a NUL, so an unreadable file cannot
        // pass as agreement.
        if (!fromFile) {
            QCOMPARE(failure.cause, FileStore::ReadFailure::Cause::TextAfterNul);
            return;
        }
        QCOMPARE(fromBytes->toStrings(), fromFile->toStrings());
        QVERIFY(!fromBytes->isSource());
    }

    // Whatever they start with, the bytes are Windows-1252 rows.
    void noByteOrderMark()
    {
        const QByteArray bytes =
            QByteArrayLiteral("\xEF\xBB\xBF") + "A1\r\n" + QByteArrayLiteral("\xFF\xFE") + "B";
        const std::optional<RowList> rows = Rows::LoadRowsFromBytes(bytes);
        QVERIFY(rows);
        QCOMPARE(rows->count(), 2);
        // Three mark bytes and A1 make 5; CR LF takes 5 and 6, so the second row starts at 7.
        QCOMPARE(rows->bytesAt(0), QByteArrayView(bytes).first(5));
        QCOMPARE(rows->bytesAt(1), QByteArrayView(bytes).sliced(7));
    }
};

QTEST_GUILESS_MAIN(TestRowsFromBytes)
#include "tst_rowsfrombytes.moc"
