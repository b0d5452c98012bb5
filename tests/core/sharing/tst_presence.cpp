/*
 * Checks that Presence::Others uses the host in a visitor's mark to tell this workstation from
 * another. The test writes a visitor's mark for an event list, enters the list with a mark of its
 * own, then asks for the others; its own mark must not be among them.
 */
#include "core/sharing/Presence.h"
#include "support/PresenceMarks.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// A mark left by another process of this workstation is another window here,
// not another workstation.
class TestPresence : public QObject {
    Q_OBJECT
private slots:
    void othersTellThisWorkstationFromOthers_data();
    void othersTellThisWorkstationFromOthers();
};

void TestPresence::othersTellThisWorkstationFromOthers_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("thisWorkstation");
    QTest::newRow("another workstation") << OtherWorkstation() << false;
    QTest::newRow("another window here") << QSysInfo::machineHostName() << true;
}

void TestPresence::othersTellThisWorkstationFromOthers()
{
    QFETCH(QString, host);
    QFETCH(bool, thisWorkstation);
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("Congresso.eve"));
    WriteFile(list, "A1\r\n");
    const QDateTime since = QDateTime::currentDateTime().addSecs(-90);
    WriteVisitorMark(list, "abcdef", host, LiveProcessHere(), since);
    Presence::Mark own;
    QVERIFY(own.enter(list));

    const QList<Presence::Visitor> others = Presence::Others(list);
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.first().host, host);
    // The time comes back in whole seconds: a mark made at 10:20:30.456 reads as 10:20:30.000, so
    // the milliseconds are taken off before comparing.
    QCOMPARE(others.first().since, since.addMSecs(-since.time().msec()));
    QCOMPARE(others.first().thisWorkstation, thisWorkstation);
}

QTEST_MAIN(TestPresence)
#include "tst_presence.moc"
