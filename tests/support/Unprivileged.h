#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <unistd.h>

/// Whether this process may write into read-only folders (the superuser,
/// as CI runs the tests).
inline bool WritesAnywhere()
{
    return ::geteuid() == 0;
}

/// Runs the current test function, for the current data row, again in a
/// child process of this test program as an ordinary user (through the
/// run_unprivileged driver) and fails unless it passed there.
inline void RunThisTestUnprivileged()
{
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromLocal8Bit(tag);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(VELMORA_RUN_UNPRIVILEGED),
                {QCoreApplication::applicationFilePath(), function});
    QVERIFY2(child.waitForFinished(120000), "the unprivileged run did not end");
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : ")) && !output.contains(QStringLiteral("SKIP   : ")) &&
                 output.contains(function.section(QLatin1Char(':'), 0, 0)),
             qPrintable(output));
}
