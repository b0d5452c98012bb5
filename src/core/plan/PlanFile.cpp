/*
 * Turns a SeatPlan into the bytes of a plan file and back. Write makes one token per cell,
 * measures the widest of each column, then pads and encodes the lines. Parse goes the other way:
 * it decodes the bytes, cuts the text at the first NUL, reads each line into a label and cells,
 * and only then builds a plan as wide as its longest row. Whatever can't be read goes into one
 * Problems object shared by these steps, and reading goes on with what is left.
 */
#include "PlanFile.h"

#include "core/files/Cp1252.h"
#include "core/files/LineEnds.h"
#include "core/files/Text.h"

#include <QStringDecoder>

#include <algorithm>

namespace PlanFile {

namespace {

// Closing brackets in the text are doubled so that bracketed() can tell them from the end of the
// token: the seat "A]1" is written "[A]]1]". Opening brackets need no such care, since bracketed()
// looks for the closing one alone.
QString tokenOf(const SeatPlan::Cell& cell)
{
    switch (cell.kind) {
    case SeatPlan::CellKind::Empty:
        break;
    case SeatPlan::CellKind::Seat: {
        QString name = cell.text;
        name.replace(QLatin1Char(']'), QLatin1String("]]"));
        return QLatin1Char('[') + name + QLatin1Char(']');
    }
    case SeatPlan::CellKind::Mark: {
        QString words = cell.text;
        words.replace(QLatin1Char(')'), QLatin1String("))"));
        return QLatin1Char('(') + words + QLatin1Char(')');
    }
    }
    return QStringLiteral(".");
}

// The byte-order mark is cut off before decoding, so it can't end up in the first line and hide
// the header. Bytes without a mark are taken as the code page Write encodes to.
QString decode(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.sliced(2));
    return Cp1252::Decode(bytes.data(), bytes.size());
}

// The problems of one reading, counted past the ones kept.
class Problems {
public:
    void add(int line, Problem::Kind kind, int figure = 0, const QString& text = QString())
    {
        // One place is held back for the closing More entry. Of 25 problems the first 19 are kept
        // and m_more reaches 6, which take() adds as the 20th.
        if (m_kept.size() < MaxProblems - 1)
            m_kept.append({line, kind, figure, text});
        else
            ++m_more;
    }
    // Moves the list out, so it is called once, after the last add().
    QList<Problem> take()
    {
        if (m_more > 0)
            m_kept.append({0, Problem::Kind::More, m_more, {}});
        return std::move(m_kept);
    }

private:
    QList<Problem> m_kept;
    int m_more = 0;
};

// A bracketed token from i (at its opening bracket): its text with the
// doubled closing brackets made single, and where it ends; nothing when the
// line ends before it is closed.
std::optional<QString> bracketed(QStringView line, qsizetype& i, QChar close)
{
    QString text;
    for (qsizetype j = i + 1; j < line.size(); ++j) {
        if (line[j] != close) {
            text.append(line[j]);
            continue;
        }
        // In "[A]]1]" the bracket at 2 has a twin at 3: one is kept and both are passed. The one
        // at 5 stands alone, so the text is "A]1" and i becomes 6.
        if (j + 1 < line.size() && line[j + 1] == close) {
            text.append(close);
            ++j;
            continue;
        }
        i = j + 1;
        return text;
    }
    i = line.size();
    return std::nullopt;
}

// Tabs and other control characters part cells just as spaces do; a no-break space lies above 0x20
// and stays part of a bare name.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

struct Line {
    QString label;
    std::vector<SeatPlan::Cell> cells;
};

Line parseLine(QStringView text, int number, Problems& problems)
{
    Line line;
    qsizetype start = 0;
    // Only the first bar can end a label, and only with no opening bracket before it. In "[A|B]
    // [C]" the bar belongs to a name, so the row has no label and its cells start at 0.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const QStringView before = text.left(bar);
        if (!before.contains(QLatin1Char('[')) && !before.contains(QLatin1Char('('))) {
            line.label = SeatPlan::CleanLabel(before.toString());
            start = bar + 1;
        }
    }
    bool tooMany = false;
    for (qsizetype i = start; i < text.size();) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        SeatPlan::Cell cell;
        const QChar c = text[i];
        if (c == QLatin1Char('[') || c == QLatin1Char('(')) {
            const bool seat = c == QLatin1Char('[');
            const std::optional<QString> inside =
                bracketed(text, i, seat ? QLatin1Char(']') : QLatin1Char(')'));
            if (!inside) {
                // Where the name should have ended can't be known, so the rest of the line is
                // given up; the cells read before it stay.
                problems.add(number, seat ? Problem::Kind::UnclosedName : Problem::Kind::UnclosedMark);
                break;
            }
            cell = seat ? SeatPlan::Cell::Seat(*inside) : SeatPlan::Cell::Mark(*inside);
        } else {
            const qsizetype from = i;
            while (i < text.size() && !isBlank(text[i]))
                ++i;
            const QString bare = text.sliced(from, i - from).toString();
            if (bare != QLatin1String("."))
                cell = SeatPlan::Cell::Seat(bare);
        }
        // Checked here because SeatPlan::set would cut the name to its limit without a word. The
        // cell is emptied but still pushed, so the cells after it keep their columns.
        if (cell.isSeat() && Text::Trim(cell.text).size() > SeatPlan::MaxSeatLength) {
            problems.add(number, Problem::Kind::LongName, SeatPlan::MaxSeatLength,
                         Text::Trim(cell.text).left(20));
            cell = {};
        }
        // Tested with a further cell in hand, so a row of exactly MaxColumns cells, even with
        // blanks after it, is no problem.
        if (int(line.cells.size()) == SeatPlan::MaxColumns) {
            tooMany = true;
            break;
        }
        line.cells.push_back(std::move(cell));
    }
    if (tooMany)
        problems.add(number, Problem::Kind::TooManyCells, SeatPlan::MaxColumns);
    return line;
}

// A line with the lead but no readable number is still a header, with version 0. Parse then
// reports OtherVersion instead of taking the line for a row of seats.
bool isHeader(QStringView line, int* version)
{
    const QStringView trimmed = line.trimmed();
    const QLatin1StringView lead("Pianta Velmora");
    if (!trimmed.startsWith(lead, Qt::CaseInsensitive))
        return false;
    bool ok = false;
    *version = trimmed.sliced(lead.size()).trimmed().toInt(&ok);
    if (!ok)
        *version = 0;
    return true;
}

} // namespace

QByteArray Write(const SeatPlan& plan)
{
    QStringList tokens;
    // Tokens are gathered row by row, so the one of row r and column c is at r * columnCount() + c
    // when the lines are written below.
    std::vector<qsizetype> widths(size_t(plan.columnCount()), 1);
    qsizetype labelWidth = 0;
    for (int r = 0; r < plan.rowCount(); ++r) {
        labelWidth = std::max(labelWidth, plan.label(r).size());
        for (int c = 0; c < plan.columnCount(); ++c) {
            tokens.append(tokenOf(plan.at(r, c)));
            widths[size_t(c)] = std::max(widths[size_t(c)], tokens.last().size());
        }
    }
    QByteArray bytes(Header);
    bytes.append("\r\n");
    for (int r = 0; r < plan.rowCount(); ++r) {
        QString line = plan.label(r).leftJustified(labelWidth);
        if (labelWidth > 0)
            line.append(QLatin1Char(' '));
        // Written even when no row has a label. CleanLabel takes bars out of labels, so the first
        // bar of a line is this one, and a bar in a seat's name comes after it.
        line.append(QLatin1Char('|'));
        for (int c = 0; c < plan.columnCount(); ++c)
            line.append(QLatin1Char(' ') +
                        tokens[qsizetype(r) * plan.columnCount() + c].leftJustified(widths[size_t(c)]));
        // Blanks at the end only: a row without a label keeps its place in the columns.
        while (!line.isEmpty() && line.back().unicode() <= 0x20)
            line.chop(1);
        Cp1252::EncodeAppend(line, bytes);
        bytes.append("\r\n");
    }
    return bytes;
}

Read Parse(QByteArrayView bytes)
{
    Problems problems;
    QString text = decode(bytes);
    // Finds the line the NUL stands on: each line closed by a break before it adds one, so in "a",
    // CR LF, "b", NUL the line is 2.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) {
        int line = 1;
        LineEnds::Split(
            reinterpret_cast<const char16_t*>(text.constData()), nul,
            [&line](qsizetype, qsizetype textEnd, qsizetype end) { line += end > textEnd ? 1 : 0; });
        // NULs up to the end are mere filling and go unreported; one other character among them
        // makes it a problem.
        if (QStringView(text).sliced(nul).count(QChar(0)) != text.size() - nul)
            problems.add(line, Problem::Kind::TextAfterNul);
        text.truncate(nul);
    }
    std::vector<Line> lines;
    bool headed = false;
    bool tooMany = false;
    int number = 0;
    LineEnds::Split(reinterpret_cast<const char16_t*>(text.constData()), text.size(),
                    [&](qsizetype begin, qsizetype end, qsizetype) {
                        ++number;
                        const QStringView line = QStringView(text).sliced(begin, end - begin);
                        int version = 0;
                        // Only the first line can be the header, and it takes no row. A first line
                        // that is something else is read as a row, and NoHeader is added after the
                        // split.
                        if (number == 1 && isHeader(line, &version)) {
                            headed = true;
                            if (version != 1)
                                problems.add(number, Problem::Kind::OtherVersion, version);
                            return;
                        }
                        if (int(lines.size()) == SeatPlan::MaxRows) {
                            tooMany = true;
                            return;
                        }
                        lines.push_back(parseLine(line, number, problems));
                    });
    if (!headed && number > 0)
        problems.add(1, Problem::Kind::NoHeader);
    if (tooMany)
        problems.add(number, Problem::Kind::TooManyRows, SeatPlan::MaxRows);
    // Blank lines at the end are an editor's, not rows of the hall.
    while (!lines.empty() && lines.back().cells.empty() && lines.back().label.isEmpty())
        lines.pop_back();
    size_t columns = 0;
    for (const Line& line : lines)
        columns = std::max(columns, line.cells.size());
    Read read{SeatPlan(int(lines.size()), int(columns)), {}};
    // Bounded by the plan's rows, not by lines: when no line has a cell, the constructor makes a
    // plan of no rows, and labels alone are dropped. Cells past the end of a shorter row are
    // already empty.
    for (int r = 0; r < read.plan.rowCount(); ++r) {
        read.plan.setLabel(r, lines[size_t(r)].label);
        for (size_t c = 0; c < lines[size_t(r)].cells.size(); ++c)
            read.plan.set({r, int(c)}, std::move(lines[size_t(r)].cells[c]));
    }
    read.problems = problems.take();
    return read;
}

} // namespace PlanFile
