/*
 * Checks how a shared save judges the file it finds on disk. The data-driven test writes one set
 * of bytes, loads its rows, overwrites the file with a second set, then saves the loaded rows plus
 * one new row. The outcome must be Saved when both sets hold the same rows and Merged when they
 * differ. A second test chains two saves, feeding the first one's result into the next.
 */
#include "core/rows/Rows.h"
#include "support/ListFiles.h"
#include "core/sharing/SharedSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A save tells a file that still holds what the screen loaded (Saved) from
// one another workstation changed (Merged), whatever form the file has.
class TestSharedSave : public QObject {
    Q_OBJECT
private slots:
    void unchangedOrChanged_data();
    void unchangedOrChanged();
    void loadedAfterAMergeIsWhatWasWritten();
};

void TestSharedSave::unchangedOrChanged_data()
{
    QTest::addColumn<QByteArray>("loadedFrom");
    QTest::addColumn<QByteArray>("onDiskAtSave");
    QTest::addColumn<bool>("changed");

    QByteArray big;
    // The 0 to 12 padding spaces vary the line length, so line ends fall at shifting offsets: row
    // 14 takes 8 + 1 + 2 = 11 bytes.
    for (int i = 0; i < 30000; ++i) // lines cross every piece the file is read in
        big += "Posto " + QByteArray::number(i) + QByteArray(i % 13, ' ') + "\r\n";
    // Replaces in a copy, so big stays as it was. The new text is as long as the old, so the file
    // size cannot give the change away.
    const QByteArray bigChanged = QByteArray(big).replace("Posto 29999", "Posto 2999X");

    QTest::newRow("same bytes") << QByteArray("A1\r\nA2\r\n") << QByteArray("A1\r\nA2\r\n") << false;
    QTest::newRow("trailing spaces of built rows")
        << QByteArray("A1   \r\nA2\r\n") << QByteArray("A1   \r\nA2\r\n") << false;
    QTest::newRow("lone LF and lone CR") << QByteArray("A1\nA2\rA3") << QByteArray("A1\nA2\rA3") << false;
    QTest::newRow("blank lines") << QByteArray("\r\nA1\r\n\r\n") << QByteArray("\r\nA1\r\n\r\n") << false;
    // The literal is split after the mark because C, a and f are hex digits and would be read as
    // part of the \xBF escape.
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF"
                                                     "Caff\xC3\xA8\r\n")
                                       << QByteArray("\xEF\xBB\xBF"
                                                     "Caff\xC3\xA8\r\n")
                                       << false;
    // The bytes differ only in blanks at the row ends, which do not count as a change.
    QTest::newRow("rewritten alike by another workstation")
        << QByteArray("A1\r\nA2\r\n") << QByteArray("A1 \r\nA2   \r\n") << false;
    QTest::newRow("large file") << big << big << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;

    QTest::newRow("a row changed") << QByteArray("A1\r\nA2\r\n") << QByteArray("A1\r\nA3\r\n") << true;
    QTest::newRow("a row added") << QByteArray("A1\r\nA2\r\n") << QByteArray("A1\r\nA2\r\nA3\r\n") << true;
    QTest::newRow("a blank row added") << QByteArray("A1\r\n") << QByteArray("A1\r\n\r\n") << true;
    QTest::newRow("a row removed") << QByteArray("A1\r\nA2\r\n") << QByteArray("A1\r\n") << true;
    QTest::newRow("emptied") << QByteArray("A1\r\n") << QByteArray() << true;
    QTest::newRow("last row of a large file") << big << bigChanged << true;
    // Neither byte is valid UTF-8 here, so decoding both to one replacement character would hide
    // the change.
    QTest::newRow("an accented letter") << QByteArray("Caff\xE8\r\n") << QByteArray("Caff\xE9\r\n") << true;
}

void TestSharedSave::unchangedOrChanged()
{
    QFETCH(QByteArray, loadedFrom);
    QFETCH(QByteArray, onDiskAtSave);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Evento.eve"));
    // The file closes when the lambda returns, so the bytes are written out before the next load
    // or save.
    const auto put = [&path](const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(loadedFrom);
    const QStringList loaded = *LoadedRows(path);
    put(onDiskAtSave);
    // The added row gives the save something of its own to write in every case; finding it last on
    // disk afterwards shows that a merge kept it.
    QStringList shown = loaded;
    shown.append(QStringLiteral("Nuovo"));
    const SharedSave::Result result = SharedSave::Save({path, loaded, true, shown, false});
    QCOMPARE(int(result.outcome), int(changed ? SharedSave::Outcome::Merged : SharedSave::Outcome::Saved));
    QCOMPARE(LoadedRows(path)->last(), QStringLiteral("Nuovo"));
}

void TestSharedSave::loadedAfterAMergeIsWhatWasWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Evento.eve"));
    QVERIFY(Rows::SaveRows(path, {QStringLiteral("A1"), QStringLiteral("A2")}));
    const QStringList loaded = *LoadedRows(path);
    // The other workstation books A2 while this screen books A1, so the two changes touch
    // different seats and can be merged.
    QVERIFY(
        Rows::SaveRows(path, {QStringLiteral("A1"),
                              Rows::MakeBookingRow(QStringLiteral("A2"), QStringLiteral("Bianchi"), {})}));
    const QStringList shown{Rows::MakeBookingRow(QStringLiteral("A1"), QStringLiteral("Rossi"), {}),
                            QStringLiteral("A2")};
    const SharedSave::Result merged = SharedSave::Save({path, loaded, true, shown, false});
    // The next save must start from merged.loaded: against the older loaded rows, the file just
    // written would count as changed again.
    QCOMPARE(int(merged.outcome), int(SharedSave::Outcome::Merged));
    // A second save from the same screen finds nothing new on disk.
    const SharedSave::Result again = SharedSave::Save({path, merged.loaded, true, merged.rows, false});
    QCOMPARE(int(again.outcome), int(SharedSave::Outcome::Saved));
}

QTEST_GUILESS_MAIN(TestSharedSave)
#include "tst_sharedsave.moc"
