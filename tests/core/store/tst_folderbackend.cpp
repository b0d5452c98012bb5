#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/sharing/WorkingCopy.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"
#include "support/SessionRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using SessionRows::Edited;
using SessionRows::Notation;

// A list of the program folder beneath its session: the working copy kept
// beside the file as the screen changes, and what it holds. What the session
// does with other desks is proven on both stores (tests/session).
class TestFolderBackend : public QObject {
    Q_OBJECT
private slots:
    void init();
    void workingCopyFollowsTheScreen();
    void workingCopyOfALargeListHoldsEveryChange_data();
    void workingCopyOfALargeListHoldsEveryChange();

private:
    QString file() const { return m_dir->filePath(u"Congresso.eve"_s); }
    std::unique_ptr<ListSession> session() const
    {
        return std::make_unique<ListSession>(ListRef::Event(u"Congresso"_s),
                                             std::make_unique<FolderBackend>(file(), u"Congresso"_s, false));
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFolderBackend::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFolderBackend::workingCopyFollowsTheScreen()
{
    QVERIFY(Rows::SaveRows(file(), SessionRows::Rows(u"A1|A2"_s).toStrings()));
    const QString copy = WorkingCopy::OwnPath(file());
    {
        const std::unique_ptr<ListSession> list = session();
        const RowList loaded = list->open().rows;
        QVERIFY(!QFile::exists(copy));
        const RowList booked = Edited(loaded, u"0=Rossi"_s);
        list->changed(booked);
        QVERIFY(QFile::exists(copy));
        list->changed(loaded); // the booking undone: nothing left to keep
        QVERIFY(!QFile::exists(copy));
        list->changed(booked);
        QCOMPARE(int(list->save(booked, {}).outcome), int(ListSession::Outcome::Saved));
        QVERIFY(!QFile::exists(copy));
        list->changed(Edited(booked, u"+A3"_s));
        QVERIFY(QFile::exists(copy));
        list->close(); // the changes given up
        QVERIFY(!QFile::exists(copy));
    }
    QCOMPARE(Notation(*Rows::LoadRows(file())), u"A1=Rossi|A2"_s);
}

void TestFolderBackend::workingCopyOfALargeListHoldsEveryChange_data()
{
    QTest::addColumn<bool>("renamedFirst");
    QTest::newRow("booked seats first") << false;
    QTest::newRow("a seat renamed first") << true;
}

// A large list keeps the change of each booked seat from one booking to the
// next: what the copy holds must still be exactly the screen's changes as
// seats are booked, rebooked, cancelled back, and one of two rows of a name
// or a renamed seat comes in between.
void TestFolderBackend::workingCopyOfALargeListHoldsEveryChange()
{
    QFETCH(bool, renamedFirst);
    QStringList seats;
    for (int i = 1; i <= 10000; ++i)
        seats.append(u"Posto %1"_s.arg(i));
    seats[7000] = u"Posto 1"_s; // a name that stands twice
    QVERIFY(Rows::SaveRows(file(), seats));
    const std::unique_ptr<ListSession> list = session();
    const RowList loaded = list->open().rows;
    const auto copyMatches = [&](const RowList& shown) {
        const std::optional<QByteArray> bytes = FileStore::ReadAll(WorkingCopy::OwnPath(file()), 1 << 26);
        if (!bytes)
            return false;
        const std::optional<WorkingCopy::Copy> copy = WorkingCopy::Parse(*bytes);
        return copy && SharedSave::SameRows(RowMerge::Apply(copy->changes, loaded).rows, shown);
    };
    RowList shown = loaded;
    if (renamedFirst) {
        shown.select(30);
        shown.replaceSelected(Rows::MakeBookingRow(u"Loggia"_s, u"Viola"_s, {}));
        list->changed(shown);
        QVERIFY(copyMatches(shown));
    }
    const QStringList steps{u"10=Rossi"_s, u"5000=Bianchi"_s, u"10=Verdi"_s, u"9999=Neri"_s, u"5000="_s,
                            u"0=Gialli"_s, u"7000=Blu"_s,     u"7000="_s,    u"0="_s};
    for (const QString& step : steps) {
        shown = Edited(shown, step);
        list->changed(shown);
        QVERIFY2(copyMatches(shown), qPrintable(step));
    }
    shown.select(20);
    shown.replaceSelected(Rows::MakeBookingRow(u"Palco"_s, u"Rossi"_s, {})); // renamed
    list->changed(shown);
    QVERIFY(copyMatches(shown));
}

QTEST_GUILESS_MAIN(TestFolderBackend)
#include "tst_folderbackend.moc"
