/*
 * Checks that a minimised modal window comes back together with the windows behind it. The tests
 * play the window manager: they set the minimised state themselves and wait for the program to
 * undo it. Dialogs and message boxes are shown directly over a screen, while the print dialog is
 * reached through a handler on Modal::Seam. The last test holds the opposite rule, that a screen
 * whose dialog is closed stays minimised.
 */
#include "kit/DialogWindow.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "print/PrintList.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <memory>

// Window managers may minimise a modal window whatever its flags ask, and
// take the windows behind it along; the program must not vanish.
class TestMinimise : public QObject {
    Q_OBJECT
private slots:
    void modalWindowsComeBack_data();
    void modalWindowsComeBack();
    void printDialogComesBack();
    void ownerStaysMinimisableWithoutAModalWindow();
};

void TestMinimise::modalWindowsComeBack_data()
{
    QTest::addColumn<QString>("modal");
    QTest::addColumn<QString>("minimised"); // which windows the window manager minimises
    // Three kinds of modal window times three choices of what is minimised give nine rows.
    for (const char* modal : {"dialog", "message box", "message box over a dialog"}) {
        for (const char* minimised : {"modal", "modal and owners", "owner"}) {
            QTest::addRow("%s, %s minimised", modal, minimised)
                << QString::fromLatin1(modal) << QString::fromLatin1(minimised);
        }
    }
}

void TestMinimise::modalWindowsComeBack()
{
    QFETCH(QString, modal);
    QFETCH(QString, minimised);
    QWidget screen;
    screen.setWindowTitle(QStringLiteral("Schermata"));
    screen.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));

    QList<QWidget*> windows{&screen};
    std::unique_ptr<DialogWindow> dialog;
    // Declared after the dialog, so the box is destroyed first, before the window it was built
    // over.
    std::unique_ptr<QMessageBox> box;
    if (modal != QLatin1String("message box")) {
        dialog = std::make_unique<DialogWindow>(&screen, QStringLiteral(" Prova"), QSize(300, 200));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        windows.append(dialog.get());
    }
    if (modal.startsWith(QLatin1String("message box"))) {
        box = Messages::BuildMessageBox(Messages::Kind::Warning, QStringLiteral("Attenzione: prova."),
                                        windows.last());
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        windows.append(box.get());
    }

    // The list runs from the screen to the topmost modal window, so last() is the modal and
    // first() the owner.
    QList<QWidget*> hit{windows.last()};
    if (minimised == QLatin1String("owner"))
        hit = {windows.first()};
    else if (minimised == QLatin1String("modal and owners"))
        hit = windows;
    // Adding the flag keeps the others: the screen stays marked as maximised while it is
    // minimised, and the final check relies on that.
    for (QWidget* window : std::as_const(hit))
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();

    for (QWidget* window : std::as_const(windows)) {
        QTRY_VERIFY2(!window->isMinimized(), qPrintable(window->windowTitle()));
        QVERIFY(window->isVisible());
    }
    // The screen comes back as it was: maximised.
    QVERIFY(screen.isMaximized());
}

void TestMinimise::printDialogComesBack()
{
    Modal::Seam::install();
    bool restored = false;
    Modal::Seam::push([&restored](QDialog& dialog) {
        dialog.setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        restored = QTest::qWaitFor([&dialog] { return !dialog.isMinimized(); }) && dialog.isVisible();
        // Ends the dialog so that PrintList can return.
        dialog.reject();
    });
    PrintList(nullptr, QStringLiteral("Elenco posti a sedere"), QStringLiteral("Elenco posti a sedere"),
              QStringList{QStringLiteral("Posto 1")});
    Modal::Seam::uninstall();
    // Checked only after uninstall, because a failing QVERIFY returns at once and would leave the
    // seam installed.
    QVERIFY(restored);
}

void TestMinimise::ownerStaysMinimisableWithoutAModalWindow()
{
    QWidget screen;
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Closed, not destroyed: it no longer guards the screen.
    DialogWindow dialog(&screen, QStringLiteral(" Prova"), QSize(300, 200));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.accept();
    screen.setWindowState(Qt::WindowMinimized);
    // A restore could arrive late, so the state is read only after 50 ms.
    QTest::qWait(50);
    QVERIFY(screen.isMinimized());
}

QTEST_MAIN(TestMinimise)
#include "tst_minimise.moc"
