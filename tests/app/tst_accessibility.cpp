#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

// Every control a person can reach with the keyboard must tell assistive
// technology what it is.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
};

void TestAccessibility::everyFocusableControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"frmPassword", "frmAvvio", "frmCambiaPassword", "frmConfigura_Posti",
                             "frmCreaEvento", "frmApriEvento", "frmEvento"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAccessibility::everyFocusableControlHasAName()
{
    QFETCH(QString, window);
    ProgramFixture fx;
    QWidget* top = TopLevelWindow(window);
    QVERIFY2(top, qPrintable(window));
    QStringList unnamed;
    for (QWidget* control : top->findChildren<QWidget*>()) {
        if (control->focusPolicy() == Qt::NoFocus || control->isHidden() || control->focusProxy())
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(control->objectName() + QLatin1Char('(') +
                           QLatin1String(control->metaObject()->className()) + QLatin1Char(')'));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
