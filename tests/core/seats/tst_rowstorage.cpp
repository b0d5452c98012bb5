// The row list keeps rows as the file's bytes plus a side store for rows
// written on screen. Every way of reading a list must give what a plain list
// of strings would: these tests hold it against one, edit for edit.
#include "core/files/Cp1252.h"
#include "core/rows/RowList.h"
#include "core/rows/Rows.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"
#include "support/TestFiles.h"

#include <QRandomGenerator>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A row as a screen may build it: a seat, maybe a person and a phone, with
// accented letters, every byte of the code page's upper half, and now and
// then a character the code page cannot carry.
QString randomRow(QRandomGenerator& random)
{
    static const QString letters = u"ABCabcRossiVerdièéàòù€ŠšŽžŸ‚ƒ„…†‡ˆ‰‹Œ‘’“”•–—˜™›œ ¡¿ÿ"_s;
    // Picks single UTF-16 units. That works because no letter in the list needs a surrogate pair,
    // so a pick cannot be half a character.
    const auto word = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += letters.at(random.bounded(int(letters.size())));
        return text;
    };
    const QString seat = u"Posto "_s + QString::number(random.bounded(1000)) + word(random.bounded(3));
    switch (random.bounded(6)) {
    case 0:
        return Rows::MakeSeatRow(seat);
    case 1:
        return Rows::MakeBookingRow(seat, word(1 + random.bounded(12)),
                                    QString::number(random.bounded(99999)));
    case 2:
        return Rows::MakeBookingRow(seat, QString(), QString());
    case 3:
        return Rows::MakeBookingRow(seat, u"Łukasz "_s + word(3), u"333"_s); // outside Windows-1252
    case 4:
        return Rows::MakeBookingRow(seat, u"Nome \U0001F600"_s, u"1"_s); // a surrogate pair
    // The sixth outcome is an empty row, which must keep its place in the list like the others.
    default:
        return QString();
    }
}

// What a list of strings saved and loaded again holds: each row trimmed,
// every character outside the code page a '?'.
QStringList savedForm(const QStringList& rows)
{
    QStringList saved;
    for (const QString& row : rows)
        saved.append(Rows::Trim(Cp1252::Decode(Cp1252::Encode(row))));
    return saved;
}

// The search as it reads on strings, one row after another.
int referenceStep(const QStringList& rows, int selected, const QString& typed, QString& remembered)
{
    const int count = int(rows.size());
    // Returns before the typed text is remembered, so the same text still counts as new once the
    // list has rows.
    if (count == 0)
        return -1;
    // A selection outside the list counts as the first row, also in the value returned when
    // nothing matches.
    if (selected < 0 || selected >= count)
        selected = 0;
    const QString folded = SeatSearch::FoldAZ(typed);
    // Typing the same text again, compared after folding, means "find the next one" and goes on
    // from the selected row. A new text starts from the first row.
    const bool repeated = folded == remembered;
    remembered = folded;
    const int start = repeated ? selected : 0;
    // Only a new text may match the row it starts from at once. A repeated one passes over it, or
    // the search would never leave the selected row.
    if (!repeated && SeatSearch::Contains(rows.at(start), folded))
        return start;
    // Goes once round the list and looks at the starting row last. With three rows and start 1 the
    // order is 2, 0, 1; with a single row, that row is looked at once.
    for (int position = (start + 1) % count;; position = (position + 1) % count) {
        if (SeatSearch::Contains(rows.at(position), folded))
            return position;
        // Back at the start without a match: the selection stays where it was.
        if (position == start)
            return selected;
    }
}

int referenceBooked(const QStringList& rows)
{
    int booked = 0;
    for (const QString& row : rows)
        booked += Rows::IsBooked(row) ? 1 : 0;
    return booked;
}

// The form a saved list has: CR LF after each row, the last one included.
QByteArray crlfJoined(const QList<QByteArray>& lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

} // namespace

class TestRowStorage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsLikeStrings_data();
    void readsLikeStrings();
    void everyUpperByteRoundTrips();
    void rowOutsideCodePageKeepsTextUntilSaved();
    void editsLeaveTheLoadedBytesAlone();
    void aRowWrittenBackAsLoadedIsTheLoadedRowAgain_data();
    void aRowWrittenBackAsLoadedIsTheLoadedRowAgain();
    void aListKeptAfterASaveIsABaseOfRowsRewritten_data();
    void aListKeptAfterASaveIsABaseOfRowsRewritten();
    void searchFindsOnlyTheVeryCharacter_data();
    void searchFindsOnlyTheVeryCharacter();
    void editsMatchAListOfStrings_data();
    void editsMatchAListOfStrings();
    void largeFileRoundTripsByteForByte();

private:
    QString write(const QString& name, const QByteArray& bytes);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each row of its data, so the files of one run
// never reach the next. Assigning the new directory deletes the one before.
void TestRowStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestRowStorage::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    WriteFile(path, bytes);
    return path;
}

// Line ends, blanks and marks as files bring them; each file is read, and
// saved and read again, as the rows a list of strings would hold.
void TestRowStorage::readsLikeStrings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    // A line of blanks is kept as an empty row, and the CR LF at the end adds no further row.
    QTest::newRow("empty rows") << QByteArray("A1\r\n\r\n  \r\nB2\r\n")
                                << QStringList{u"A1"_s, {}, {}, u"B2"_s};
    QTest::newRow("last line without CR LF") << QByteArray("A1\r\nB2  ") << QStringList{u"A1"_s, u"B2"_s};
    // Two CRs in a row enclose an empty row; they are not taken together as one line end.
    QTest::newRow("CR only") << QByteArray("A1\rB2\r\rC3") << QStringList{u"A1"_s, u"B2"_s, {}, u"C3"_s};
    QTest::newRow("LF only") << QByteArray("A1\nB2\n\nC3\n") << QStringList{u"A1"_s, u"B2"_s, {}, u"C3"_s};
    QTest::newRow("blanks and tabs trimmed") << QByteArray(" \tA1 \t\r\n\x01"
                                                           "B2\x1F\r\n")
                                             << QStringList{u"A1"_s, u"B2"_s};
    QTest::newRow("a long row across the scan's blocks")
        << QByteArray(QByteArray(40, 'x') + "\r" + QByteArray(17, 'y') + "\n")
        << QStringList{QString(40, u'x'), QString(17, u'y')};
    // The length keeps the three NULs in the array: 4 + 2 + 3 = 9 bytes.
    QTest::newRow("nul padding after the rows")
        << QByteArray("A1\r\nB2\0\0\0", 9) << QStringList{u"A1"_s, u"B2"_s};
    // The mark selects UTF-8 and does not become part of the first row. Ł has no place in
    // Windows-1252, so this row needs more than its code page bytes to read back.
    QTest::newRow("utf-8 with a mark") << QByteArray("\xEF\xBB\xBF"
                                                     "Caf\xC3\xA9\r\n\xC5\x81ukasz\r\n")
                                       << QStringList{u"Café"_s, u"Łukasz"_s};
    // Twelve bytes: the mark and five units of two bytes each. The unit 0x0101 is a letter outside
    // the code page.
    QTest::newRow("utf-16 LE with a mark") << QByteArray("\xFF\xFE"
                                                         "A\0\x01\x01\r\0\n\0B\0",
                                                         12)
                                           << QStringList{u"A\u0101"_s, u"B"_s};
    QTest::newRow("nothing at all") << QByteArray() << QStringList{};
    // Two bytes between rows that are not CR LF: a save must not copy them
    // as a block of joined rows.
    QByteArray spaced;
    QStringList spacedRows;
    // Even rows end in "\n\t", where the tab belongs to the next row and is trimmed there; odd
    // rows end in " \n". Either way two bytes lie between the texts, as many as CR LF has.
    for (int i = 0; i < 40; ++i) {
        spaced += "Posto " + QByteArray::number(i) + (i % 2 ? " \n" : "\n\t");
        spacedRows.append(u"Posto "_s + QString::number(i));
    }
    QTest::newRow("a blank and a line end between many rows") << spaced << spacedRows;
}

void TestRowStorage::readsLikeStrings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    const std::optional<RowList> loaded = Rows::LoadRows(write(u"a.eve"_s, bytes));
    QVERIFY(loaded);
    QCOMPARE(loaded->toStrings(), rows);
    QCOMPARE(loaded->count(), int(rows.size()));
    // The bytes of a row are its code page form even if the file was UTF-8 or UTF-16: "Łukasz" is
    // held as "?ukasz".
    for (int i = 0; i < loaded->count(); ++i)
        QCOMPARE(loaded->bytesAt(i), QByteArrayView(Cp1252::Encode(rows.at(i))));

    const QString copy = m_dir->filePath(u"b.eve"_s);
    QVERIFY(Rows::SaveRows(copy, *loaded));
    // The first load still gives the Ł; only the saved copy has lost it to a '?', so the second
    // load is compared with the saved form.
    QCOMPARE(Rows::LoadRows(copy)->toStrings(), savedForm(rows));
    // Whatever line ends and blanks the file came with, the copy holds the trimmed rows with CR LF
    // after each.
    QCOMPARE(ReadFile(copy), crlfJoined([&] {
                 QList<QByteArray> lines;
                 for (const QString& row : rows)
                     lines.append(Cp1252::Encode(row));
                 return lines;
             }()));
}

void TestRowStorage::everyUpperByteRoundTrips()
{
    QList<QByteArray> lines;
    // Eight lines of 16 bytes cover 0x80 to 0xFF. The word in front keeps these bytes away from
    // the start of a row and of the file.
    for (int byte = 0x80; byte <= 0xFF; byte += 16) {
        QByteArray line = "Posto ";
        for (int k = byte; k < byte + 16; ++k)
            line += char(k);
        lines.append(line);
    }
    const QByteArray bytes = crlfJoined(lines);
    const std::optional<RowList> loaded = Rows::LoadRows(write(u"upper.eve"_s, bytes));
    QVERIFY(loaded);
    for (int i = 0; i < loaded->count(); ++i) {
        QCOMPARE(loaded->at(i), Cp1252::Decode(lines.at(i)));
        // A null pointer means that no separate text is kept and the bytes alone give the row.
        // This must hold too for the five bytes to which Windows-1252 assigns no character, such
        // as 0x81.
        QVERIFY(loaded->exactAt(i) == nullptr);
    }
    const QString copy = m_dir->filePath(u"copy.eve"_s);
    QVERIFY(Rows::SaveRows(copy, *loaded));
    QCOMPARE(ReadFile(copy), bytes);
}

void TestRowStorage::rowOutsideCodePageKeepsTextUntilSaved()
{
    std::optional<RowList> rows = Rows::LoadRows(write(u"a.eve"_s, "A1\r\nB2\r\n"));
    QVERIFY(rows);
    const QString typed = Rows::MakeBookingRow(u"A1"_s, u"Łukasz \U0001F600"_s, u"333"_s);
    rows->select(0);
    QVERIFY(rows->replaceSelected(typed));
    rows->append(u"Ω"_s);
    QCOMPARE(rows->at(0), typed);
    // Text the code page cannot carry is kept beside the bytes, so the screen goes on showing what
    // was typed.
    QVERIFY(rows->exactAt(0) && *rows->exactAt(0) == typed);
    QCOMPARE(rows->at(2), u"Ω"_s);
    // Reading the same row as bytes already gives what a save will write.
    QCOMPARE(rows->bytesAt(2), QByteArrayView("?"));

    const QString path = m_dir->filePath(u"a.eve"_s);
    QVERIFY(Rows::SaveRows(path, *rows));
    // A surrogate pair is one character of the code page, one '?'.
    const QByteArray expected = "A1" + QByteArray(50, ' ') + "?ukasz ?" + QByteArray(21, ' ') + "  Tel. 333" +
                                QByteArray(27, ' ') + "\r\nB2\r\n?\r\n";
    // The name is 9 UTF-16 units long, as the emoji takes two, and was padded with 21 blanks to
    // 30. Encoded it has 8 bytes, so the saved row is 118 bytes long and its label stands one
    // column further left. The 50 blanks are 48 of seat padding and the gap of 2.
    QCOMPARE(ReadFile(path), expected);
    QCOMPARE(Rows::LoadRows(path)->toStrings(), savedForm(rows->toStrings()));
}

void TestRowStorage::editsLeaveTheLoadedBytesAlone()
{
    const QByteArray bytes = "A1\r\nB2\r\nC3\r\n";
    const std::optional<RowList> loaded = Rows::LoadRows(write(u"a.eve"_s, bytes));
    QVERIFY(loaded && loaded->isSource());
    // The copy shares the loaded bytes with the original, so an edit of the copy must not write
    // into them.
    RowList shown = *loaded;
    QVERIFY(shown.sharesSourceWith(*loaded));
    // One edit of each kind. The insert at 0 moves C3 from index 2 to 3, so removeAt(3) takes out
    // C3, and D4 is then appended in its place.
    shown.select(1);
    shown.replaceSelected(u"B2  Rossi"_s);
    shown.insert(0, u"Z0"_s);
    shown.removeAt(3);
    shown.append(u"D4"_s);
    QCOMPARE(shown.toStrings(), (QStringList{u"Z0"_s, u"A1"_s, u"B2  Rossi"_s, u"D4"_s}));
    QVERIFY(!shown.isSource());
    // Once edited, the copy no longer counts as having the same source, though it began with it.
    QVERIFY(!shown.sharesSourceWith(*loaded));
    // The copy taken at loading still reads, and compares, as the file.
    QVERIFY(loaded->isSource());
    QCOMPARE(loaded->sourceBytes(), QByteArrayView(bytes));
    QCOMPARE(loaded->toStrings(), (QStringList{u"A1"_s, u"B2"_s, u"C3"_s}));
}

void TestRowStorage::aRowWrittenBackAsLoadedIsTheLoadedRowAgain_data()
{
    QTest::addColumn<QString>("writtenBack");
    QTest::addColumn<bool>("loadedAgain");
    QTest::newRow("the very row") << u"B2"_s << true;
    // The written row is compared as it stands, without folding of letters.
    QTest::newRow("another letter case") << u"b2"_s << false;
    // Loading would trim this to "B2", but on screen the row differs from the loaded one, so it
    // counts as changed.
    QTest::newRow("a blank more") << u"B2 "_s << false;
    QTest::newRow("outside the code page, saved alike") << u"BΩ2"_s << false;
}

// A booking taken back leaves the list as loaded: a save or a working copy
// then passes over that row as unchanged, and the list's bytes are the
// file's again.
void TestRowStorage::aRowWrittenBackAsLoadedIsTheLoadedRowAgain()
{
    QFETCH(QString, writtenBack);
    QFETCH(bool, loadedAgain);
    const QByteArray bytes = "A1\r\nB2\r\nC3\r\n";
    const std::optional<RowList> loaded = Rows::LoadRows(write(u"a.eve"_s, bytes));
    QVERIFY(loaded);
    RowList shown = *loaded;
    shown.select(1);
    shown.replaceSelected(u"B2  Rossi"_s);
    // A replacement clears the selection, so the row must be selected again before it can be
    // written back.
    shown.select(1);
    shown.replaceSelected(writtenBack);
    QCOMPARE(shown.at(1), writtenBack);
    QCOMPARE(shown.isSource(), loadedAgain);
    // The rows reported as rewritten since loading must be none exactly when the loaded text is
    // back.
    QCOMPARE(shown.rewrittenFrom(*loaded)->empty(), loadedAgain);
    if (loadedAgain)
        QCOMPARE(shown.sourceBytes(), QByteArrayView(bytes));
}

namespace {

// Edits "n=row" (row n written over), "+row" (a row added), blank-separated.
RowList edited(RowList rows, const QString& edits)
{
    for (const QString& edit : edits.split(u' ', Qt::SkipEmptyParts)) {
        if (edit.startsWith(u'+')) {
            rows.append(edit.mid(1));
            continue;
        }
        rows.select(edit.section(u'=', 0, 0).toInt());
        rows.replaceSelected(edit.section(u'=', 1));
    }
    return rows;
}

} // namespace

void TestRowStorage::aListKeptAfterASaveIsABaseOfRowsRewritten_data()
{
    QTest::addColumn<QString>("saved");   // the edits of the list kept after a save
    QTest::addColumn<QString>("since");   // the edits on screen since
    QTest::addColumn<QString>("written"); // the positions either wrote, "-" for none found
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("one more booking after a save")
        << u"1=B2_Rossi"_s << u"3=D4_Verdi"_s << u"1 3"_s << QStringList{u"D4_Verdi"_s};
    QTest::newRow("a saved booking taken back")
        << u"1=B2_Rossi"_s << u"1=B2"_s << u"1"_s << QStringList{u"B2"_s};
    QTest::newRow("nothing since") << u"1=B2_Rossi"_s << u""_s << u"1"_s << QStringList{};
    QTest::newRow("a row added since") << u"1=B2_Rossi"_s << u"+F6"_s << u"-"_s << QStringList{u"F6"_s};
}

// The list a session keeps after a save is the loaded rows with the saved
// ones written over them: the next save finds its changes among the rows
// either wrote, without looking at the others, and no changed row is left
// out of them.
void TestRowStorage::aListKeptAfterASaveIsABaseOfRowsRewritten()
{
    QFETCH(QString, saved);
    QFETCH(QString, since);
    QFETCH(QString, written);
    QFETCH(QStringList, changed);
    const std::optional<RowList> loaded = Rows::LoadRows(write(u"a.eve"_s, "A1\r\nB2\r\nC3\r\nD4\r\nE5\r\n"));
    QVERIFY(loaded);
    const RowList kept = edited(*loaded, saved);
    QVERIFY(!kept.isSource());
    const RowList shown = edited(kept, since);
    const std::optional<std::vector<int>> positions = shown.rewrittenFrom(kept);
    QStringList found;
    if (positions)
        for (const int position : *positions)
            found.append(QString::number(position));
    QCOMPARE(positions ? found.join(u' ') : u"-"_s, written);
    // The rows that differ, found by looking at every one.
    QStringList rows;
    for (int i = 0; i < shown.count(); ++i)
        if (i >= kept.count() || shown.at(i) != kept.at(i)) {
            rows.append(shown.at(i));
            if (positions)
                QVERIFY(std::binary_search(positions->begin(), positions->end(), i));
        }
    QCOMPARE(rows, changed);
}

void TestRowStorage::searchFindsOnlyTheVeryCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found");
    QTest::newRow("character outside the code page") << u"ł"_s << 2;
    // The bytes of row 2 hold a '?' where the text has ł. The search must go by the text, or it
    // would stop at that row.
    QTest::newRow("a question mark is not one") << u"?"_s << -1;
    QTest::newRow("code page letter in a row with exact text") << u"kasz"_s << 2;
    // Typed capitals A to Z are folded, so "ROSSI" finds "Rossi" in a row that exists only as
    // bytes.
    QTest::newRow("capital folded in bytes") << u"ROSSI"_s << 0;
    QTest::newRow("accented capital not folded") << u"è"_s << -1;
}

void TestRowStorage::searchFindsOnlyTheVeryCharacter()
{
    QFETCH(QString, typed);
    QFETCH(int, found);
    std::optional<RowList> rows =
        Rows::LoadRows(write(u"a.eve"_s, "Posto 1  Rossi\r\nPosto 2\r\nPosto 3\r\n\xC8\r\n"));
    QVERIFY(rows);
    rows->select(2);
    rows->replaceSelected(u"Posto 3  łukasz"_s);
    // Nothing is remembered yet, so each typed text counts as new and the search starts from row
    // 0, although row 3 is passed as selected.
    QString remembered;
    const int result = SeatSearch::Step(*rows, 3, typed, remembered);
    // A search without a match gives back the selected row it was given, here 3.
    QCOMPARE(result, found < 0 ? 3 : found);
}

// Random edits on a loaded list and on a list of strings side by side: every
// reading (rows, bytes, search, summary, save) must agree after each step.
void TestRowStorage::editsMatchAListOfStrings_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("rows");
    // The starting lists have between 22 and 185 rows; seed 6, for example, gives 222 % 200 = 22.
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        QTest::addRow("seed %u", seed) << seed << int(seed * 37 % 200);
}

void TestRowStorage::editsMatchAListOfStrings()
{
    QFETCH(quint32, seed);
    QFETCH(int, rows);
    // A fixed seed repeats the same edits on each run, so a failure can be run again under its
    // seed's name.
    QRandomGenerator random(seed);
    QStringList strings;
    for (int i = 0; i < rows; ++i)
        strings.append(randomRow(random));
    const QString path = m_dir->filePath(u"a.eve"_s);
    QVERIFY(Rows::SaveRows(path, strings));
    // Both sides start from what the file holds. The strings as built still have their padding and
    // the characters that the save turned into '?'.
    strings = Rows::LoadRows(path)->toStrings();
    std::optional<RowList> list = Rows::LoadRows(path);
    QVERIFY(list);
    QString remembered;
    // Each search updates its remembered text, so the two sides need one each; with a shared one
    // the second call would see every text as repeated.
    QString rememberedToo;
    const QStringList searched{u"rossi"_s, u"posto 1"_s, u"ł"_s, u"€"_s, u"tel"_s, u"?"_s, u"\U0001F600"_s};
    for (int step = 0; step < 300; ++step) {
        const int count = int(strings.size());
        // Two of the five outcomes, 3 and 4, replace a row, so replacing comes up twice as often
        // as each other edit.
        switch (random.bounded(5)) {
        case 0: {
            const QString row = randomRow(random);
            strings.append(row);
            list->append(row);
            break;
        }
        case 1: {
            // One more than the last index, so that a row can also go in at the end or into an
            // empty list.
            const int at = random.bounded(count + 1);
            const QString row = randomRow(random);
            strings.insert(at, row);
            list->insert(at, row);
            break;
        }
        case 2:
            if (count > 0) {
                const int at = random.bounded(count);
                strings.removeAt(at);
                list->removeAt(at);
            }
            break;
        default:
            if (count > 0) {
                const int at = random.bounded(count);
                const QString row = randomRow(random);
                strings[at] = row;
                // The list replaces only its selected row, so the row is selected first; the list
                // of strings is written by index.
                list->select(at);
                QVERIFY(list->replaceSelected(row));
            }
            break;
        }
        QCOMPARE(list->count(), int(strings.size()));
        const int probe = strings.isEmpty() ? -1 : random.bounded(int(strings.size()));
        if (probe >= 0)
            QCOMPARE(list->at(probe), strings.at(probe));
        const QString typed = searched.at(random.bounded(int(searched.size())));
        const int selected = strings.isEmpty() ? -1 : random.bounded(int(strings.size()));
        // Now and then the same text is drawn twice in a row, which tests finding the next match
        // as well. A remembered text that went wrong on one side would show in a later step.
        QCOMPARE(SeatSearch::Step(*list, selected, typed, remembered),
                 referenceStep(strings, selected, typed, rememberedToo));
        QCOMPARE(SeatSummary::Of(*list).booked, referenceBooked(strings));
    }
    QCOMPARE(list->toStrings(), strings);
    QVERIFY(Rows::SaveRows(path, *list));
    // Until here characters outside the code page were compared as typed. The save turns them into
    // '?', so the reloaded rows are compared with the saved form.
    QCOMPARE(Rows::LoadRows(path)->toStrings(), savedForm(strings));
}

void TestRowStorage::largeFileRoundTripsByteForByte()
{
    QRandomGenerator random(42);
    QByteArray bytes;
    constexpr int rows = 200000;
    bytes.reserve(rows * 70);
    for (int i = 0; i < rows; ++i) {
        QByteArray line = "Posto " + QByteArray::number(i);
        if (i % 3 == 0) {
            // Pads the line to 44 characters and adds two: "Posto 0" has 7, so 37 blanks and 2
            // more give 46.
            line += QByteArray(44 - int(line.size() % 44), ' ') + "  ";
            // The bytes run from 0x21 to 0xFF, which leaves out blanks, line ends and NUL. A
            // random name can thus neither split its row nor end the file.
            for (int k = 0; k < 20; ++k)
                line += char(0x21 + random.bounded(0xFF - 0x21 + 1));
            line += "  Tel. " + QByteArray::number(random.bounded(1000000));
        }
        bytes += line + "\r\n";
    }
    const QString path = write(u"big.eve"_s, bytes);
    std::optional<RowList> loaded = Rows::LoadRows(path);
    QVERIFY(loaded);
    QCOMPARE(loaded->count(), rows);
    const QString copy = m_dir->filePath(u"copy.eve"_s);
    QVERIFY(Rows::SaveRows(copy, *loaded));
    QCOMPARE(ReadFile(copy), bytes);

    // Rows written on screen between loaded ones keep their places.
    loaded->select(1000);
    loaded->replaceSelected(u"Posto 1000  Verdi"_s);
    loaded->append(u"Posto nuovo"_s);
    QVERIFY(Rows::SaveRows(copy, *loaded));
    QByteArray expected = bytes;
    // The first match is row 1000 itself, since longer numbers such as 10000 come later in the
    // file. Adding 2 steps over the CR LF to the start of the row.
    const qsizetype at = expected.indexOf("\r\nPosto 1000") + 2;
    // Replaces up to the row's own CR LF, which stays; all other bytes of the file must come out
    // unchanged.
    expected.replace(at, expected.indexOf("\r\n", at) - at, "Posto 1000  Verdi");
    expected += "Posto nuovo\r\n";
    QCOMPARE(ReadFile(copy), expected);
}

QTEST_GUILESS_MAIN(TestRowStorage)
#include "tst_rowstorage.moc"
