// The stored password: whatever the store file or its value holds, reading
// it either refuses the value as a whole or deciphers exactly the digit pairs
// it uses, and enciphering those characters again gives the same digits; any
// password the cipher can carry comes back unchanged.
#include "FuzzSupport.h"

#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

void checkStoredValue(const QString& hex)
{
    const qsizetype pairs = qMin<qsizetype>(hex.size() / 2, Crypt::MaxLength);
    const QString used = hex.left(2 * pairs);
    bool allDigits = true;
    for (const QChar c : used)
        allDigits = allDigits && isHexDigit(c);
    const std::optional<QString> plain = Crypt::DecipherFromHex(hex);
    FUZZ_CHECK(plain.has_value() == allDigits, hex);
    if (!plain)
        return;
    FUZZ_CHECK(plain->size() == pairs, hex);
    FUZZ_CHECK(Crypt::CanCarry(*plain), hex);
    FUZZ_CHECK(Crypt::EncipherToHex(*plain) == used.toUpper(), hex);
}

void checkPassword(const QString& typed)
{
    const QString password = PasswordStore::Normalise(typed);
    const QString hex = Crypt::EncipherToHex(password);
    const qsizetype carried = qMin<qsizetype>(password.size(), Crypt::MaxLength);
    FUZZ_CHECK(hex.size() == 2 * carried, typed);
    const std::optional<QString> back = Crypt::DecipherFromHex(hex);
    FUZZ_CHECK(back.has_value() && back->size() == carried, typed);
    for (qsizetype k = 0; k < carried; ++k)
        FUZZ_CHECK(back->at(k).unicode() == (password.at(k).unicode() & 0xFF), typed);
    if (Crypt::CanCarry(password))
        FUZZ_CHECK(*back == password, typed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    // The bytes as the whole store file, as a value edited by hand, and as a
    // typed password.
    const QString store = Fuzz::ScratchPath("unins000.dll");
    Fuzz::WriteFile(store, bytes);
    checkStoredValue(PasswordStore::ReadValue(store));
    const QString text = QString::fromUtf8(bytes);
    checkStoredValue(text);
    checkStoredValue(QString::fromLatin1(bytes));
    checkPassword(text);
    return 0;
}
