/*
 * Exercises the hex cipher in Crypt from both ends: what EncipherToHex produces, what
 * DecipherFromHex accepts and which texts CanCarry admits. A slot with a _data twin runs once for
 * each row the twin adds. Several slots encipher a text, alter the digits and decipher the result,
 * so a change in EncipherToHex can show up in many places at once. The slot feedsTheCipherByteBack
 * instead works out its digits from the settings constants.
 */
#include "VelmoraSettings.h"
#include "core/access/Crypt.h"

#include <QRegularExpression>
#include <QTest>

class TestCrypt : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void feedsTheCipherByteBack();
    void prefixesAgree_data();
    void prefixesAgree();
    void lowerCaseDigitsAccepted();
    void finalUnpairedDigitIgnored_data();
    void finalUnpairedDigitIgnored();
    void nonHexPairFailsWhole_data();
    void nonHexPairFailsWhole();
    void longerInputIsCut();
    void canCarry_data();
    void canCarry();
};

void TestCrypt::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QString latin1;
    // Starting at code 0 puts a NUL inside the text, where a conversion through a zero-terminated
    // string would stop. The loop ends at MaxLength characters, so code 255 gets its own row
    // below.
    for (int code = 0; code < Crypt::MaxLength; ++code)
        latin1.append(QChar(char16_t(code)));
    QTest::newRow("empty") << QString();
    QTest::newRow("word") << QStringLiteral("VELMORA");
    QTest::newRow("control characters") << QStringLiteral("\x01\t\r\n \x1f\x7f");
    QTest::newRow("accented") << QStringLiteral("è");
    QTest::newRow("spaces around") << QStringLiteral("  A B  ");
    QTest::newRow("every code 0-254") << latin1;
    QTest::newRow("255 characters") << QString(Crypt::MaxLength, QChar(u'\xFF'));
}

void TestCrypt::roundTrip()
{
    QFETCH(QString, plain);
    const QString hex = Crypt::EncipherToHex(plain);
    QCOMPARE(hex.size(), 2 * plain.size());
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(hex).hasMatch(), qPrintable(hex));
    // The result is optional: the empty row must give back an empty text, not nullopt, which
    // stands for digits that cannot be deciphered.
    QCOMPARE(Crypt::DecipherFromHex(hex), std::optional<QString>(plain));
}

// A round trip cannot tell whether the state is fed with the plain or the
// cipher byte; two characters worked out by hand can.
void TestCrypt::feedsTheCipherByteBack()
{
    using namespace VelmoraSettings;
    const quint8 first = quint8('A' ^ (CipherStartKey >> 8));
    // The sum takes the cipher byte, not 'A'. Both this step and the next are reduced modulo
    // 65536, so the state stays within 16 bits and its high byte masks the next character.
    const quint32 sum = (first + quint32(CipherStartKey)) % 65536;
    const quint16 state = quint16((sum * CipherMultiplier + CipherAddend) % 65536);
    const quint8 second = quint8('B' ^ (state >> 8));
    // arg() writes lower-case digits, hence the toUpper() below, and the '0' fill keeps a byte
    // under 16 at two digits, 7 becoming 07.
    const QString expected =
        QStringLiteral("%1%2").arg(first, 2, 16, QLatin1Char('0')).arg(second, 2, 16, QLatin1Char('0'));
    QCOMPARE(Crypt::EncipherToHex(u"AB"), expected.toUpper());
}

void TestCrypt::prefixesAgree_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("common");
    QTest::newRow("differ at 4") << QStringLiteral("ABCDEF") << QStringLiteral("ABCXYZ") << 3;
    QTest::newRow("differ at 1") << QStringLiteral("X") << QStringLiteral("Y") << 0;
    QTest::newRow("one is a prefix") << QStringLiteral("PASS") << QStringLiteral("PASSWORD") << 4;
    QTest::newRow("case only") << QStringLiteral("abc") << QStringLiteral("abC") << 2;
}

void TestCrypt::prefixesAgree()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, common);
    const QString hexA = Crypt::EncipherToHex(a);
    const QString hexB = Crypt::EncipherToHex(b);
    // Two digits stand for one character. With common 3, digits 0 to 5 must match and digits 6 and
    // 7 must differ, because both texts reach that point in the same state. A text that is a
    // prefix of the other has no differing pair to compare.
    QCOMPARE(hexA.left(2 * common), hexB.left(2 * common));
    if (common < a.size() && common < b.size())
        QVERIFY(hexA.mid(2 * common, 2) != hexB.mid(2 * common, 2));
}

void TestCrypt::lowerCaseDigitsAccepted()
{
    const QString plain = QStringLiteral("Caffè Zürich 2024");
    const QString hex = Crypt::EncipherToHex(plain);
    // Without a letter among the digits, toLower() would change nothing and the next check would
    // prove nothing.
    QVERIFY(hex.contains(QRegularExpression(QStringLiteral("[A-F]"))));
    QCOMPARE(Crypt::DecipherFromHex(hex.toLower()), std::optional<QString>(plain));
}

void TestCrypt::finalUnpairedDigitIgnored_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("extra");
    QTest::newRow("hex digit") << QStringLiteral("ROSSI") << QStringLiteral("7");
    QTest::newRow("not a digit") << QStringLiteral("ROSSI") << QStringLiteral("Z");
    QTest::newRow("alone") << QString() << QStringLiteral("F");
}

void TestCrypt::finalUnpairedDigitIgnored()
{
    QFETCH(QString, plain);
    QFETCH(QString, extra);
    // ROSSI gives ten digits, so the extra one makes eleven and has no partner. Even Z is dropped
    // there without failing the whole text.
    QCOMPARE(Crypt::DecipherFromHex(Crypt::EncipherToHex(plain) + extra), std::optional<QString>(plain));
}

void TestCrypt::nonHexPairFailsWhole_data()
{
    QTest::addColumn<QString>("hex");
    // The bad pairs go in at even offsets, so the good digits around them stay correctly paired
    // and the bad pair alone must cause the failure. Signs, blanks and digits of other scripts are
    // forms that a general number parser may let through.
    const QString good = Crypt::EncipherToHex(u"PASSWORD");
    QTest::newRow("G first") << QStringLiteral("G0") + good;
    QTest::newRow("G last") << good + QStringLiteral("0G");
    QTest::newRow("space inside") << good.left(6) + QStringLiteral(" 1") + good.mid(6);
    QTest::newRow("minus sign") << good.left(4) + QStringLiteral("-1") + good.mid(4);
    QTest::newRow("plus sign") << QStringLiteral("+1") + good;
    QTest::newRow("0x prefix") << QStringLiteral("0x") + good;
    QTest::newRow("other script digit") << QString(QChar(u'\x0663')) + QStringLiteral("3") + good;
    QTest::newRow("full-width letter") << QStringLiteral("A") + QChar(u'\xFF21') + good;
}

void TestCrypt::nonHexPairFailsWhole()
{
    QFETCH(QString, hex);
    QCOMPARE(Crypt::DecipherFromHex(hex), std::nullopt);
}

void TestCrypt::longerInputIsCut()
{
    const QString plain = QString(Crypt::MaxLength, QChar(u'a')) + QStringLiteral("bc");
    const QString hex = Crypt::EncipherToHex(plain);
    QCOMPARE(hex.size(), 2 * Crypt::MaxLength);
    // The four digits added are valid, so the length alone decides: deciphering must stop at
    // MaxLength characters and still succeed.
    QCOMPARE(Crypt::DecipherFromHex(hex + hex.left(4)), std::optional<QString>(plain.left(Crypt::MaxLength)));
}

void TestCrypt::canCarry_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("carried");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("255 characters") << QString(Crypt::MaxLength, QChar(u'x')) << true;
    QTest::newRow("256 characters") << QString(Crypt::MaxLength + 1, QChar(u'x')) << false;
    // U+00FF is the last code that fits in one byte and U+0100 the first that does not.
    QTest::newRow("y with diaeresis") << QStringLiteral("ÿ") << true;
    QTest::newRow("A with macron") << QStringLiteral("Ā") << false;
    QTest::newRow("euro sign") << QStringLiteral("pass€") << false;
    QTest::newRow("emoji") << QStringLiteral("pass\U0001F600") << false;
}

void TestCrypt::canCarry()
{
    QFETCH(QString, plain);
    QFETCH(bool, carried);
    QCOMPARE(Crypt::CanCarry(plain), carried);
}

QTEST_GUILESS_MAIN(TestCrypt)
#include "tst_crypt.moc"
