/*
 * Opens one dialog four times through Modal::Exec() and counts how often the application reports a
 * single focus move during the last opening. Anything an opening left behind that repeats the
 * report would have piled up by then, so the count must still be 1. Both ways of running are
 * covered: the test seam, which hands the dialog to a pushed function, and a modal loop answered
 * by a timer.
 */
#include "kit/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// A dialog kept by its window and opened again and again, as the booking
// dialog is.
class TestModal : public QObject {
    Q_OBJECT
private slots:
    void keptDialogTellsEachFocusMoveOnce_data();
    void keptDialogTellsEachFocusMoveOnce();
};

void TestModal::keptDialogTellsEachFocusMoveOnce_data()
{
    QTest::addColumn<bool>("throughSeam");
    QTest::newRow("through the test seam") << true;
    QTest::newRow("through a modal loop of its own") << false;
}

void TestModal::keptDialogTellsEachFocusMoveOnce()
{
    QFETCH(bool, throughSeam);
    if (throughSeam)
        Modal::Seam::install();
    else
        Modal::Seam::uninstall();
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    // Declared after its owner, so it is destroyed first and the owner never tries to delete this
    // stack object as its child.
    QDialog dialog(&owner);
    auto* layout = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    layout->addWidget(first);
    layout->addWidget(second);

    // -1 tells a last answer that never got as far as counting from one that counted no move.
    int told = -1;
    const auto answer = [&](bool last) {
        // A focus move reaches the application only in the active window. The spy is made after
        // first has the focus, so it sees just the step from first to second.
        QTRY_VERIFY(dialog.isActiveWindow());
        first->setFocus();
        if (last) {
            QSignalSpy focusMoves(qApp, &QGuiApplication::focusObjectChanged);
            second->setFocus();
            told = int(focusMoves.size());
        }
        dialog.accept();
    };
    for (int opening = 1; opening <= 4; ++opening) {
        const bool last = opening == 4;
        // Exec() returns only once the dialog is closed, so the answer is put in place beforehand.
        // Capturing by reference works because the answer runs within the same pass of the loop.
        if (throughSeam)
            Modal::Seam::push([&](QDialog&) { answer(last); });
        else
            QTimer::singleShot(0, &dialog, [&] { answer(last); });
        QCOMPARE(Modal::Exec(dialog), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(told, 1);
    Modal::Seam::uninstall();
}

QTEST_MAIN(TestModal)
#include "tst_modal.moc"
