#include "core/files/LineEnds.h"
#include "core/rows/LineScan.h"
#include "core/rows/Rows.h"

#include <QTest>

#include <vector>

// The line scan looks at 64 bytes a step and may be fed as the file is read:
// wherever a line end, a CR LF or a NUL falls against a step or a piece, it
// finds the rows the one line-end rule and the one trim find.
class TestLineScan : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsTheRule_data();
    void sameRowsAsTheRule();
};

namespace {

struct Found {
    std::vector<RowList::Span> rows;
    bool clean = true;
};

// What the one rule finds, a row at a time.
Found ByTheRule(const QByteArray& text)
{
    Found found;
    const char* data = text.constData();
    const qsizetype end =
        LineEnds::Split<true>(data, text.size(), [&](qsizetype begin, qsizetype textEnd, qsizetype) {
            const QByteArrayView row = Rows::TrimLine(QByteArrayView(data + begin, textEnd - begin));
            found.rows.push_back({quint32(row.data() - data), quint32(row.size())});
        });
    for (qsizetype i = end; i < text.size(); ++i)
        found.clean = found.clean && text[i] == 0;
    return found;
}

// What the scan finds when handed the text piece bytes at a time (0: whole).
Found ByTheScan(const QByteArray& text, qsizetype piece)
{
    Found found;
    LineScan scan(found.rows);
    if (piece > 0) {
        for (qsizetype available = piece; available < text.size(); available += piece)
            scan.feed(text.constData(), available);
    }
    found.clean = scan.finish(text.constData(), text.size());
    return found;
}

// A booking row as a save writes it: seat and person padded to their widths.
QByteArray Padded(const char* seat, const char* person)
{
    return QByteArray(seat).leftJustified(52, ' ') + QByteArray(person).leftJustified(67, ' ');
}

// A line of length bytes, x and a space now and then, ended by end.
QByteArray Line(int length, const char* end)
{
    QByteArray line(length, 'x');
    for (int i = 3; i < length; i += 11)
        line[i] = ' ';
    return line + end;
}

} // namespace

void TestLineScan::sameRowsAsTheRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one row, no end") << QByteArray("  Posto 1  ");
    QTest::newRow("every line end") << QByteArray("a\r\nb\nc\rd\r\r\n\n\re");
    QTest::newRow("CR at the end") << QByteArray("a\r\nb\r");
    QTest::newRow("controls inside rows") << QByteArray("\ta\x0b\x0c\t \r\n \x01\x02 \n");
    QTest::newRow("blank rows") << QByteArray("   \r\n\t\t\n        \r");
    QTest::newRow("high bytes") << QByteArray("caff\xe8 \x80\xff\xa0\r\n\xa0");
    // A CR LF split by the step of 64 bytes, and by the steps around it.
    for (const int length : {61, 62, 63, 64, 65, 127, 128}) {
        QTest::addRow("CR LF across a step, line %d", length)
            << Line(length, "\r\n") + Line(length, "\r\n") + Line(5, "\r");
        QTest::addRow("CR then CR across a step, line %d", length)
            << Line(length, "\r") + QByteArray("\r\n") + Line(length, "\n");
    }
    QTest::newRow("NUL ends the text") << Line(70, "\r\n") + QByteArray("abc\0\0\0", 6);
    QTest::newRow("NUL at a step") << Line(62, "\r\n") + QByteArray("\0\0", 2);
    QTest::newRow("NUL right after a line end") << QByteArray("abc\r\n\0\0", 7);
    QTest::newRow("text after a NUL") << Line(100, "\n") + QByteArray("a\0b", 3);
    QByteArray many;
    for (int i = 0; many.size() < 5000; ++i)
        many += Line(i % 131, i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    QTest::newRow("many lines of every length") << many;
    // Rows as a save writes them: fields padded with spaces, the text marked
    // 4,096 bytes at a time and each row cut by the marks alone.
    QByteArray padded;
    for (int i = 0; padded.size() < 3 * 4096 + 500; ++i)
        padded += Padded(i % 3 ? "Fila 12 posto 3" : "A", i % 4 == 1 ? "Persona numero 7" : "") + "\r\n";
    QTest::newRow("padded rows across runs") << padded;
    QTest::newRow("a row longer than a run, text at its start")
        << QByteArray("Posto") + QByteArray(9000, ' ') + "\r\n" + Line(10, "\r\n");
    QTest::newRow("a row longer than a run, text at its end") << QByteArray(9000, ' ') + "Posto \t\r\nB";
    QTest::newRow("a blank row longer than a run") << QByteArray("A\r\n") + QByteArray(9000, ' ') + "\r\nB";
    QTest::newRow("text on both sides of a run's end")
        << QByteArray(4090, ' ') + "abc" + QByteArray(200, ' ') + "def  \r\n";
    for (const int at : {4094, 4095, 4096}) {
        QTest::addRow("CR LF across a run, CR at %d", at) << QByteArray(at, 'x') + "\r\n" + Line(3, "\n");
        QTest::addRow("NUL in a later run, at %d", at)
            << Line(100, "\r\n") + QByteArray(at, ' ') + QByteArray(2, 0);
    }
}

void TestLineScan::sameRowsAsTheRule()
{
    QFETCH(QByteArray, text);
    const Found expected = ByTheRule(text);
    // Every vector width this processor has marks the same.
    for (const int widest : {16, 32, 64}) {
        if (LineScan::UseVectorWidthForTesting(widest) > widest)
            continue;
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(65),
                                      qsizetype(129), qsizetype(1000), qsizetype(4097)}) {
            const Found found = ByTheScan(text, piece);
            QCOMPARE(found.clean, expected.clean);
            QCOMPARE(found.rows.size(), expected.rows.size());
            for (size_t i = 0; i < expected.rows.size(); ++i) {
                QCOMPARE(found.rows[i].start, expected.rows[i].start);
                QCOMPARE(found.rows[i].length, expected.rows[i].length);
            }
        }
    }
    LineScan::UseVectorWidthForTesting(0);
}

QTEST_APPLESS_MAIN(TestLineScan)
#include "tst_linescan.moc"
