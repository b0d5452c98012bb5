/*
 * Checks two answers for each typed text: the total that is accepted, and the text the field shows
 * on leaving it.
 */
#include "core/seats/SeatNumbering.h"

#include <QTest>

/// The total of the numbered-seats dialog: what it accepts and what its
/// field shows once left.
class TestNumbering : public QObject {
    Q_OBJECT
private slots:
    void totalRules_data();
    void totalRules();
};

void TestNumbering::totalRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("total"); // 0: refused
    QTest::addColumn<QString>("onExit");
    QTest::newRow("plain") << QStringLiteral("12") << 12 << QStringLiteral("12");
    QTest::newRow("spaces around") << QStringLiteral(" 12") << 12 << QStringLiteral(" 12");
    QTest::newRow("leading zeros") << QStringLiteral("007") << 7 << QStringLiteral("007");
    // Zeros alone or blanks turn into "1" on leaving; other refused texts, such as "1000" or "ab",
    // stay as typed.
    QTest::newRow("zeros only") << QStringLiteral("00") << 0 << QStringLiteral("1");
    QTest::newRow("blank") << QStringLiteral("  ") << 0 << QStringLiteral("1");
    QTest::newRow("too many") << QStringLiteral("1000") << 0 << QStringLiteral("1000");
    QTest::newRow("letters") << QStringLiteral("ab") << 0 << QStringLiteral("ab");
    // U+0663 is the Arabic-Indic digit three. Unicode counts it as a digit, but a total takes only
    // 0 to 9.
    QTest::newRow("other digits") << QStringLiteral("\u0663") << 0 << QStringLiteral("\u0663");
}

void TestNumbering::totalRules()
{
    QFETCH(QString, text);
    QFETCH(int, total);
    QFETCH(QString, onExit);
    // A refusal has no value and is compared as 0.
    QCOMPARE(SeatNumbering::ParseTotal(text).value_or(0), total);
    QCOMPARE(SeatNumbering::TextOnExit(text), onExit);
}

QTEST_APPLESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
