// Whatever is typed or pasted into the seat, person and phone fields, the
// built rows keep their widths and each saves as exactly one line that loads
// back with its fields in place.
//
// Input: two lengths, then the three fields one after the other as UTF-16
// code units, so line ends, NULs and lone surrogates all come up.
#include "FuzzSupport.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

#include <algorithm>
#include <cstring>

namespace {

QString show(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x20 || c.isSurrogate()
                     ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                     : QString(c);
    return QLatin1Char('[') + shown + QLatin1Char(']');
}

QString roundTrip(const QString& text)
{
    return Cp1252::Decode(Cp1252::Encode(text));
}

bool hasSurrogate(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype units = qsizetype(size - 2) / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), data + 2, std::size_t(units) * 2);
    const qsizetype seatLength = data[0] % 64;
    const qsizetype personLength = data[1] % 64;
    const QString seat = text.left(seatLength);
    const QString person = text.mid(seatLength, personLength);
    const QString phone = text.mid(seatLength + personLength);
    const QString detail = show(seat) + show(person) + show(phone);

    const QString seatRow = Rows::MakeSeatRow(seat);
    const QString bookingRow = Rows::MakeBookingRow(seat, person, phone);
    FUZZ_CHECK(seatRow.size() == Rows::SeatWidth, detail);
    FUZZ_CHECK(bookingRow.size() == Rows::BookingRowWidth, detail);
    for (const QChar c : bookingRow + seatRow)
        FUZZ_CHECK(c.category() != QChar::Other_Control, detail);
    // A person is someone when a character is left that is neither blank nor
    // a control character.
    const bool booked = std::any_of(person.begin(), person.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.category() != QChar::Other_Control;
    });
    FUZZ_CHECK(Rows::IsBooked(bookingRow) == booked, detail);
    const Rows::BookingFields fields = Rows::SplitBookingRow(bookingRow);
    FUZZ_CHECK(fields.seat == Rows::Trim(seatRow), detail);
    FUZZ_CHECK(booked || (fields.person.isEmpty() && fields.phone.isEmpty()), detail);

    const QString path = Fuzz::ScratchPath("built.eve");
    FUZZ_CHECK(Rows::SaveRows(path, {bookingRow, seatRow}), detail);
    const auto loaded = Rows::LoadRows(path);
    FUZZ_CHECK(loaded && loaded->count() == 2, detail);
    FUZZ_CHECK(loaded->at(1) == Rows::Trim(roundTrip(seatRow)), detail);
    // A character beyond 16 bits is saved as one '?' for its two units, so
    // the columns after it move; and a row without a seat loses its leading
    // blanks on load (a seat is never empty on screen). The fields are
    // compared only when neither happens.
    if (!hasSurrogate(bookingRow) && !fields.seat.isEmpty()) {
        const Rows::BookingFields back = Rows::SplitBookingRow(loaded->at(0));
        FUZZ_CHECK(back.seat == roundTrip(fields.seat), detail + show(back.seat));
        FUZZ_CHECK(back.person == roundTrip(fields.person), detail + show(back.person));
        FUZZ_CHECK(back.phone == roundTrip(fields.phone), detail + show(back.phone));
    }
    return 0;
}
