/*
 * Turns text into hexadecimal digits and back with a byte-wise stream cipher. Both directions
 * start from the same key, take the key byte from the high half of a 16-bit state and feed the
 * cipher byte into the next state, so the state at a character depends on those before it.
 * CanCarry is a separate check: EncipherToHex does not call it and cuts or masks what does not
 * fit.
 */
#include "Crypt.h"

#include "VelmoraSettings.h"

#include <QList>

namespace {

// The state is fed with the cipher byte in both directions, which is what
// lets deciphering walk through the same states as enciphering.
quint16 nextState(quint16 state, quint8 cipherByte)
{
    // Unsigned 32-bit arithmetic: 16-bit values would be promoted to int,
    // whose product can overflow.
    const quint32 sum = (quint32(cipherByte) + state) & 0xFFFF;
    // The cast keeps the low 16 bits, so the state wraps modulo 65536.
    return quint16(sum * VelmoraSettings::CipherMultiplier + VelmoraSettings::CipherAddend);
}

quint8 keyByte(quint16 state)
{
    return quint8(state >> 8);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

namespace Crypt {

bool CanCarry(QStringView plain)
{
    if (plain.size() > MaxLength)
        return false;
    for (QChar c : plain) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QString EncipherToHex(QStringView plain)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const qsizetype n = qMin<qsizetype>(plain.size(), MaxLength);
    QString hex;
    hex.reserve(2 * n);
    quint16 state = VelmoraSettings::CipherStartKey;
    for (qsizetype k = 0; k < n; ++k) {
        // Masking loses the high byte: U+0141 enters as 0x41 and would be read back as 'A'.
        const quint8 c = quint8(plain[k].unicode() & 0xFF) ^ keyByte(state);
        hex.append(QLatin1Char(digits[c >> 4]));
        hex.append(QLatin1Char(digits[c & 0x0F]));
        state = nextState(state, c);
    }
    return hex;
}

std::optional<QString> DecipherFromHex(QStringView hex)
{
    const qsizetype m = qMin<qsizetype>(hex.size() / 2, MaxLength);
    // The digits are parsed in full before deciphering starts, so a bad pair near the end gives
    // nothing rather than a partial text: "41G0" fails at its second pair.
    QList<quint8> cipher;
    cipher.reserve(m);
    for (qsizetype k = 0; k < m; ++k) {
        const int high = hexDigit(hex[2 * k]);
        const int low = hexDigit(hex[2 * k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        cipher.append(quint8(high * 16 + low));
    }
    QString plain;
    plain.reserve(m);
    quint16 state = VelmoraSettings::CipherStartKey;
    for (const quint8 c : std::as_const(cipher)) {
        plain.append(QChar(char16_t(c ^ keyByte(state))));
        state = nextState(state, c);
    }
    return plain;
}

} // namespace Crypt
