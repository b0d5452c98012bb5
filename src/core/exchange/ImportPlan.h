#pragma once

#include "core/exchange/SheetTable.h"
#include "core/rows/RowList.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

/// Which columns of a sheet hold the seat, the person and the phone (-1 for
/// none), and whether its first row names the columns.
struct ColumnChoice {
    int seat = 0;
    int person = 1;
    int phone = 2;
    bool header = false;
};

/// What an import does to a list, row by row of the sheet, before anything
/// is done: the preview shows it, and apply() makes it, as the screen's own
/// commands would (seats booked in place, new seats appended).
class ImportPlan {
public:
    /// Bookings into an event's list, or seat names into the seat list
    /// (one column; people and phones are not read).
    enum class Kind { Bookings, SeatNames };

    enum class Verdict {
        Header,      // the row that names the columns
        Empty,       // nothing in the row's columns: ignored
        Book,        // a free seat of the list booked
        Add,         // a seat the list lacks, added free
        AddBooked,   // a seat the list lacks, added and booked
        Replace,     // booked to someone else: the booking replaced, as the operator chose
        UpdatePhone, // booked to this person: the phone written anew
        Unchanged,   // booked to this person already
        Present,     // the seat is in the list, and the row books nobody
        Taken,       // booked to someone else: skipped
        Repeated,    // the seat is on an earlier row of the sheet: skipped
        Refused,     // a field is missing, too long or holds a control character
    };
    enum class Refusal { None, NoSeat, SeatTooLong, PersonTooLong, PhoneTooLong, ControlCharacter };

    struct Outcome {
        Verdict verdict = Verdict::Empty;
        Refusal refusal = Refusal::None;
        /// The list's row the sheet's row changes or meets; -1 for none.
        int position = -1;
        /// For Repeated: the earlier row of the sheet; for a refusal, the
        /// length of the field refused.
        qsizetype detail = 0;
    };

    struct Fields {
        QString seat;
        QString person;
        QString phone;
    };

    struct Counts {
        int booked = 0;    // Book, Replace, UpdatePhone
        int added = 0;     // Add, AddBooked
        int unchanged = 0; // Unchanged, Present
        int skipped = 0;   // Taken, Repeated
        int refused = 0;
    };

    ImportPlan(const SheetTable& sheet, const RowList& shown, Kind kind);
    ~ImportPlan();
    ImportPlan(const ImportPlan&) = delete;
    ImportPlan& operator=(const ImportPlan&) = delete;

    /// A guess from the first row's words ("Posto", "Nome", "Telefono" and
    /// the like); without them, the first columns in order, no header.
    static ColumnChoice GuessColumns(const SheetTable& sheet, Kind kind);

    /// Works out every row's outcome; replaceTaken books seats already booked
    /// to someone else to the sheet's person instead of skipping them.
    void plan(const ColumnChoice& columns, bool replaceTaken);

    const std::vector<Outcome>& outcomes() const { return m_outcomes; }
    const Outcome& outcome(int row) const { return m_outcomes[size_t(row)]; }
    /// The row's fields as the import reads them: trimmed, and a spreadsheet
    /// guard ("'0521…", "'=…") taken off.
    Fields fields(int row) const;
    Counts counts() const;
    bool hasChanges() const;
    /// The person the shown list's row at position is booked to (the one a
    /// Replace or a Taken outcome meets); empty for a free seat.
    QString personAt(int position) const;

    /// The shown list with the changes made; nothing selected.
    RowList apply() const;

    /// The longest fields the rows take (the widths of the booking row).
    static constexpr int SeatLength = 50;
    static constexpr int PersonLength = 30;
    static constexpr int PhoneLength = 30;

private:
    struct Index;
    // A row's fields as views into the sheet, with their whole lengths.
    struct Views {
        std::array<QStringView, 3> fields;
        std::array<qsizetype, 3> lengths{};
    };

    QStringView cellView(int row, int column, qsizetype* length) const;
    Views viewsOf(int row) const;
    Outcome judge(int row, const Views& views, bool replaceTaken);
    QString phoneAt(int position) const;

    const SheetTable& m_sheet;
    RowList m_shown;
    Kind m_kind;
    ColumnChoice m_columns;
    std::vector<Outcome> m_outcomes;
    std::unique_ptr<Index> m_index;
};
