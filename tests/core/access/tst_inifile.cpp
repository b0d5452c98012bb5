#include "core/access/IniFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A value as read(), an unreadable file shown as such rather than as an empty value.
QString readValue(const IniFile& ini, const QString& section)
{
    // A missing key reads as an empty value, while nullopt means the file could not be read. The
    // marker keeps the two apart in one string comparison.
    return ini.read(section, QStringLiteral("Valore")).value_or(QStringLiteral("<unreadable>"));
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void readMissingFile();
    void write_data();
    void write();
    void writeCreatesFile();
    void writtenValueReadsBack();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    QString storePath() const { return m_dir->filePath(QStringLiteral("store.ini")); }
    void writeBytes(const QByteArray& bytes) const { WriteFile(storePath(), bytes); }
    QByteArray readBytes() const { return ReadFile(storePath()); }

    // Owns the folder of the current run; replacing it removes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // Qt Test calls init() before each data row too, so no row sees a store.ini written by an
    // earlier one.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("[Accesso]\r\nValore=AB12\r\n") << QStringLiteral("AB12");
    QTest::newRow("LF only, no final end") << QByteArray("[Accesso]\nValore=AB12") << QStringLiteral("AB12");
    QTest::newRow("other letter case")
        << QByteArray("[ACCESSO]\r\nvalore=AB12\r\n") << QStringLiteral("AB12");
    QTest::newRow("blanks around") << QByteArray(" [Accesso] \r\n  Valore  =  AB12  \r\n")
                                   << QStringLiteral("AB12");
    QTest::newRow("after other sections")
        << QByteArray("[Altro]\r\nValore=XX\r\n\r\n[Accesso]\r\nChiave=1\r\nValore=CD\r\n")
        << QStringLiteral("CD");
    QTest::newRow("only in another section")
        << QByteArray("[Altro]\r\nValore=XX\r\n[Accesso]\r\n") << QString();
    QTest::newRow("commented out") << QByteArray("[Accesso]\r\n;Valore=XX\r\n") << QString();
    QTest::newRow("missing key") << QByteArray("[Accesso]\r\nAltro=1\r\n") << QString();
    // A key above the first header belongs to no section, so neither XX nor YY may be returned.
    QTest::newRow("missing section") << QByteArray("Valore=XX\r\n[Altro]\r\nValore=YY\r\n") << QString();
    QTest::newRow("empty value") << QByteArray("[Accesso]\r\nValore=\r\n") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
    // The first equals sign ends the key and later ones belong to the value.
    QTest::newRow("equals in value") << QByteArray("[Accesso]\r\nValore=a=b\r\n") << QStringLiteral("a=b");
}

void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeBytes(content);
    QCOMPARE(readValue(IniFile(storePath()), QStringLiteral("Accesso")), expected);
}

void TestIniFile::readMissingFile()
{
    // A file that does not exist counts as an empty store, but a path that is a folder is
    // unreadable.
    QCOMPARE(readValue(IniFile(storePath()), QStringLiteral("Accesso")), QString());
    QVERIFY(!IniFile(m_dir->path()).read(QStringLiteral("Accesso"), QStringLiteral("Valore")));
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("replace, others kept")
        << QByteArray(
               "; store\r\n[Altro]\r\nValore=XX\r\n\r\n[Accesso]\r\nPrima=1\r\nValore=OLD\r\nDopo=2\r\n")
        << QByteArray(
               "; store\r\n[Altro]\r\nValore=XX\r\n\r\n[Accesso]\r\nPrima=1\r\nValore=NEW\r\nDopo=2\r\n");
    // What stands up to and including the equals sign is kept, and all after it is replaced, so
    // the blank before OLD goes too.
    QTest::newRow("replace, own spelling kept")
        << QByteArray("[ACCESSO]\nvalore = OLD\n") << QByteArray("[ACCESSO]\nvalore =NEW\n");
    // CR, LF and CRLF each end a line here, and each line keeps its own end.
    QTest::newRow("replace, mixed line ends") << QByteArray("[Accesso]\rValore=OLD\n# note \r\n")
                                              << QByteArray("[Accesso]\rValore=NEW\n# note \r\n");
    QTest::newRow("replace, no final end")
        << QByteArray("[Accesso]\r\nValore=OLD") << QByteArray("[Accesso]\r\nValore=NEW");
    QTest::newRow("key added before the blank lines")
        << QByteArray("[Accesso]\nAltro=1\n\n[Dopo]\nValore=XX\n")
        << QByteArray("[Accesso]\nAltro=1\nValore=NEW\n\n[Dopo]\nValore=XX\n");
    // The last line has no end, so one is supplied first; otherwise the new key would run on as
    // part of Altro's value.
    QTest::newRow("key added to the last section, no final end")
        << QByteArray("[Accesso]\r\nAltro=1") << QByteArray("[Accesso]\r\nAltro=1\r\nValore=NEW\r\n");
    QTest::newRow("key added to an empty section")
        << QByteArray("[Accesso]\r\n[Dopo]\r\n") << QByteArray("[Accesso]\r\nValore=NEW\r\n[Dopo]\r\n");
    QTest::newRow("commented key left alone")
        << QByteArray("[Accesso]\n;Valore=OLD\n") << QByteArray("[Accesso]\n;Valore=OLD\nValore=NEW\n");
    // The missing end and both new lines take LF from the file. With no line end to copy, as in
    // the empty file below, CRLF is used.
    QTest::newRow("section added, file's line end")
        << QByteArray("; only a comment\n[Altro]\nX=1")
        << QByteArray("; only a comment\n[Altro]\nX=1\n[Accesso]\nValore=NEW\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("[Accesso]\r\nValore=NEW\r\n");
    // The file's first end is CR, but a lone CR after NEW would join the LF of the blank line into
    // one CRLF and swallow that line. The new line therefore ends in CRLF.
    QTest::newRow("key added before a blank line ended by a lone LF, file of CR ends")
        << QByteArray("[Accesso]\rAltro=1\n\n[Dopo]\r")
        << QByteArray("[Accesso]\rAltro=1\nValore=NEW\r\n\n[Dopo]\r");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeBytes(before);
    QVERIFY(IniFile(storePath())
                .setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("NEW")));
    QCOMPARE(readBytes(), after);
}

void TestIniFile::writeCreatesFile()
{
    QVERIFY(IniFile(storePath())
                .setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("AB")));
    QCOMPARE(readBytes(), QByteArray("[Accesso]\r\nValore=AB\r\n"));
}

void TestIniFile::writtenValueReadsBack()
{
    writeBytes("[Altro]\r\nValore=XX\r\n");
    const IniFile ini(storePath());
    // The first write adds the section and the second must replace its value, including a
    // character outside ASCII.
    QVERIFY(ini.setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("è 1")));
    QVERIFY(ini.setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("0A0B")));
    QCOMPARE(readValue(ini, QStringLiteral("Accesso")), QStringLiteral("0A0B"));
    QCOMPARE(readValue(ini, QStringLiteral("Altro")), QStringLiteral("XX"));
}

void TestIniFile::failedWriteKeepsOldFile_data()
{
    using ReadCause = FileStore::ReadFailure::Cause;
    using WriteCause = FileStore::WriteFailure::Cause;
    QTest::addColumn<QString>("how");
    QTest::addColumn<ReadCause>("read");   // why the store as it stands was not read
    QTest::addColumn<WriteCause>("write"); // why the new one was not written
    QTest::newRow("disk full") << QStringLiteral("full") << ReadCause::None << WriteCause::System;
    QTest::newRow("read-only folder") << QStringLiteral("readonly") << ReadCause::None << WriteCause::System;
    QTest::newRow("path is a folder") << QStringLiteral("folder") << ReadCause::Special << WriteCause::None;
}

void TestIniFile::failedWriteKeepsOldFile()
{
    QFETCH(QString, how);
    QFETCH(FileStore::ReadFailure::Cause, read);
    QFETCH(FileStore::WriteFailure::Cause, write);
    QString path = storePath();
    const QByteArray old = "[Accesso]\r\nValore=OLD\r\n; " + QByteArray(4000, 'x') + "\r\n";
    writeBytes(old);
    bool written = true;
    IniFile::SetFailure failure;
    const IniFile ini(how == QLatin1String("folder") ? m_dir->path() : path);
    if (how == QLatin1String("full")) {
        const FileSizeLimit limit(1024);
        written = ini.setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("NEW"),
                               &failure);
    } else if (how == QLatin1String("readonly")) {
        if (WritesAnywhere())
            return RunThisTestUnprivileged();
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
        written = ini.setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("NEW"),
                               &failure);
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        written = ini.setValue(QStringLiteral("Accesso"), QStringLiteral("Valore"), QStringLiteral("NEW"),
                               &failure);
    }
    QVERIFY(!written);
    QCOMPARE(failure.read.cause, read);
    QCOMPARE(failure.write.cause, write);
    QCOMPARE(readBytes(), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("store.ini")});
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
