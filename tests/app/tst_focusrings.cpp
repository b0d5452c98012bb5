#include "booking/AggiungiPosto.h"
#include "booking/Prenota_Posto.h"
#include "core/RowListModel.h"
#include "kit/PictureButton.h"
#include "kit/RowPresentation.h"
#include "seats/Aggiungi_Posto.h"
#include "seats/Numera_Posti.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The focus frame of a picture button is drawn in orange; no face uses it.
bool ShowsFocusFrame(QWidget* button)
{
    const QImage image = button->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

struct DialogUnderTest {
    std::unique_ptr<QDialog> dialog;
    QList<QLineEdit*> fields; // in the order Enter walks them
    QAbstractButton* confirm = nullptr;
};

using DialogMaker = std::function<DialogUnderTest(RowListModel&)>;

} // namespace

Q_DECLARE_METATYPE(DialogMaker)

// Focus is shown where the keyboard put it, and only there.
class TestFocusRings : public QObject {
    Q_OBJECT
private slots:
    void pictureButtonFrameFollowsTheKeyboard_data();
    void pictureButtonFrameFollowsTheKeyboard();
    void enterWalkEndsOnAVisibleRing_data();
    void enterWalkEndsOnAVisibleRing();
};

void TestFocusRings::pictureButtonFrameFollowsTheKeyboard_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("framed");
    QTest::newRow("click") << QStringLiteral("click") << false;
    QTest::newRow("click, window left and back") << QStringLiteral("click away back") << false;
    QTest::newRow("click, then a key") << QStringLiteral("click key") << true;
    QTest::newRow("Tab") << QStringLiteral("tab") << true;
    QTest::newRow("program step") << QStringLiteral("program") << true;
}

void TestFocusRings::pictureButtonFrameFollowsTheKeyboard()
{
    QFETCH(QString, gesture);
    QFETCH(bool, framed);
    QWidget window;
    auto* before = new QLineEdit(&window);
    before->setGeometry(10, 10, 100, 24);
    auto* button = new PictureButton(QStringLiteral("Apri evento"), PictureButton::Face{}, &window);
    button->setGeometry(10, 50, 160, 40);
    window.resize(200, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    QVERIFY(!ShowsFocusFrame(button));

    if (gesture.startsWith(QLatin1String("click")))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (gesture == QLatin1String("tab"))
        QTest::keyClick(before, Qt::Key_Tab);
    else
        button->setFocus(Qt::OtherFocusReason);
    if (gesture.contains(QLatin1String("away"))) {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    if (gesture.endsWith(QLatin1String("key")))
        QTest::keyClick(button, Qt::Key_Shift);
    // Clicking still focuses the button: rules that run when a field loses
    // the focus to a button depend on it.
    QVERIFY(button->hasFocus());
    QCOMPARE(ShowsFocusFrame(button), framed);
}

void TestFocusRings::enterWalkEndsOnAVisibleRing_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("booking") << DialogMaker([](RowListModel& rows) {
        auto* dialog = new TfrmPrenota_Posto(nullptr, rows);
        return DialogUnderTest{std::unique_ptr<QDialog>(dialog),
                               {dialog->txtNomePosto, dialog->txtPersona, dialog->txtRecapito},
                               dialog->btnApplica};
    });
    QTest::newRow("event seat") << DialogMaker([](RowListModel& rows) {
        auto* dialog = new TfrmAggiungiPosto(nullptr, rows);
        return DialogUnderTest{std::unique_ptr<QDialog>(dialog), {dialog->txtNomePosto}, dialog->btnApplica};
    });
    QTest::newRow("named seat") << DialogMaker([](RowListModel& rows) {
        auto* dialog = new TfrmAggiungi_Posto(nullptr, &rows);
        return DialogUnderTest{std::unique_ptr<QDialog>(dialog), {dialog->txtNomePosto}, dialog->btnApplica};
    });
    QTest::newRow("numbered seats") << DialogMaker([](RowListModel& rows) {
        auto* dialog = new TfrmNumera_Posti(nullptr, &rows);
        return DialogUnderTest{std::unique_ptr<QDialog>(dialog), {dialog->txtNomePosto}, dialog->btnApplica};
    });
}

void TestFocusRings::enterWalkEndsOnAVisibleRing()
{
    QFETCH(DialogMaker, make);
    RowListModel rows;
    rows.setRows({QStringLiteral("A1")});
    rows.select(0);
    DialogUnderTest under = make(rows);
    under.dialog->show();
    under.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(under.dialog.get()));
    const QImage atRest = under.confirm->grab().toImage();
    under.fields.first()->setFocus();
    for (QLineEdit* field : std::as_const(under.fields)) {
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QVERIFY(under.confirm->hasFocus());
    QVERIFY2(under.confirm->grab().toImage() != atRest, "no focus ring on the confirming button");
    under.dialog->reject();
}

QTEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
