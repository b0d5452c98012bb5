/*
 * Checks the mark that shows keyboard focus by grabbing windows as images and examining their
 * pixels. One test compares gestures on three kinds of button, one visits each focusable control
 * of many windows, and one presses Enter through the fields of a dialog until its confirming
 * button has the focus. The last two get their windows from functions stored in the test tables,
 * which run only inside the test, once the row list exists. Each test waits for its window to
 * become active before moving the focus, because an inactive window's widgets do not hold it.
 */
#include "support/Contrast.h"
#include "support/TestSupport.h"

#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "app/Avvio.h"
#include "booking/AggiungiPosto.h"
#include "booking/Evento.h"
#include "booking/Prenota_Posto.h"
#include "booking/Riepilogo_Posti.h"
#include "core/rows/RowListModel.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "info/Guida.h"
#include "info/Info.h"
#include "info/Splash.h"
#include "kit/FocusRing.h"
#include "kit/MessageBox.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "seats/Aggiungi_Posto.h"
#include "seats/Configura_Posti.h"
#include "seats/Conta_Posti.h"
#include "seats/Modifica_Posto.h"
#include "seats/Numera_Posti.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The focus ring's inner band is orange; no face uses it. A picture button
// draws its ring inside, a plain button's ring lies just around it.
bool ShowsFocusFrame(QWidget* button)
{
    // The window is grabbed, not the button, because a ring lying around a plain button is outside
    // the button's own picture. The margin is the ring's width plus two pixels.
    QWidget* window = button->window();
    const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
    const int around = FocusRing::Width + 2;
    const QImage image = window->grab(place.adjusted(-around, -around, around, around)).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Orange means strong red, middling green and little blue: (255, 165, 0) passes, while
            // pure red fails on green 0, yellow on green 255, and white or light grey on blue. One
            // matching pixel is enough.
            if (c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

// The dialog owns the widgets that the other two members point to, so those pointers are good only
// as long as this object keeps the dialog alive.
struct DialogUnderTest {
    std::unique_ptr<QDialog> dialog;
    QList<QLineEdit*> fields; // in the order Enter walks them
    QAbstractButton* confirm = nullptr;
};

using DialogMaker = std::function<DialogUnderTest(RowListModel&)>;

// Shows one window of the program, filled as a user would find it.
using WindowShower = std::function<QWidget*(ProgramFixture&, RowListModel&, std::unique_ptr<QWidget>&)>;

// Maximised on the small screen of the tests, a screen would leave controls
// outside the window; at its designed size it shows them all.
QWidget* ShowScreen(ScreenWindow* screen)
{
    // The order matters: ShowWindow comes first, and showNormal then takes the window out of any
    // maximised state so that the resize can apply.
    screen->ShowWindow();
    screen->showNormal();
    screen->resize(screen->minimumSize());
    return screen;
}

// Returns a function that builds and shows the dialog when called. The constructor is picked at
// compile time: a dialog taking the row list by reference gets it so, one taking a pointer gets
// its address, and any other gets the arguments given here. Thus TfrmPrenota_Posto receives rows
// and TfrmAggiungi_Posto receives &rows, though both rows of the table are written alike. The
// caller's owned pointer keeps the dialog alive; the returned pointer only borrows it.
template <class Dialog, class... Args> WindowShower ShowDialog(Args... args)
{
    return [=](ProgramFixture&, RowListModel& rows, std::unique_ptr<QWidget>& owned) {
        if constexpr (std::is_constructible_v<Dialog, QWidget*, RowListModel&>)
            owned = std::make_unique<Dialog>(nullptr, rows);
        else if constexpr (std::is_constructible_v<Dialog, QWidget*, RowListModel*>)
            owned = std::make_unique<Dialog>(nullptr, &rows);
        else
            owned = std::make_unique<Dialog>(args...);
        owned->show();
        return owned.get();
    };
}

// Lists what the Tab key could reach in this window as it stands now, so it must be called after
// the window is shown: hidden and disabled controls are left out. So are controls with a focus
// proxy, since focus given to them lands on the proxy, and children that are windows of their own.
QList<QWidget*> FocusableControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible() || !control->isEnabled() ||
            control->focusProxy() || control->window() != window)
            continue;
        // A scroll area's viewport is an ordinary child widget, but it is the area around it that
        // takes the focus, and the area is listed by itself.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control->parentWidget());
            area && area->viewport() == control)
            continue;
        controls.append(control);
    }
    return controls;
}

} // namespace

// Lets addColumn and QFETCH carry these functions in a test table. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(DialogMaker)
Q_DECLARE_METATYPE(WindowShower)

// Focus is shown where the keyboard put it, and only there.
class TestFocusRings : public QObject {
    Q_OBJECT
private slots:
    void buttonRingFollowsTheKeyboard_data();
    void buttonRingFollowsTheKeyboard();
    void everyControlShowsItsFocus_data();
    void everyControlShowsItsFocus();
    void enterWalkEndsOnAVisibleRing_data();
    void enterWalkEndsOnAVisibleRing();
};

// Three kinds of button by five gestures make fifteen rows. The gesture text is read piece by
// piece in the test: its beginning chooses how the button gets the focus, "away" adds a trip to
// another window, and "key" at the end adds a key press. So "click away back" clicks and changes
// windows but presses no key.
void TestFocusRings::buttonRingFollowsTheKeyboard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("framed");
    for (const char* kind : {"drawn face", "picture", "plain button"}) {
        const QString button = QString::fromLatin1(kind);
        QTest::addRow("%s, click", kind) << button << QStringLiteral("click") << false;
        QTest::addRow("%s, click, window left and back", kind)
            << button << QStringLiteral("click away back") << false;
        QTest::addRow("%s, click, then a key", kind) << button << QStringLiteral("click key") << true;
        QTest::addRow("%s, Tab", kind) << button << QStringLiteral("tab") << true;
        QTest::addRow("%s, program step", kind) << button << QStringLiteral("program") << true;
    }
}

void TestFocusRings::buttonRingFollowsTheKeyboard()
{
    QFETCH(QString, kind);
    QFETCH(QString, gesture);
    QFETCH(bool, framed);
    QWidget window;
    // Holds the focus at the start. Being created before the button, it also precedes it in the
    // tab order, so a single Tab from here reaches the button.
    auto* before = new QLineEdit(&window);
    before->setGeometry(10, 10, 100, 24);
    QAbstractButton* button = nullptr;
    if (kind == QLatin1String("drawn face"))
        button = new PictureButton(QStringLiteral("Apri evento"), PictureButton::Face{}, &window);
    else if (kind == QLatin1String("picture"))
        button = new PictureButton(QStringLiteral(":/booking/guida.svg"), QStringLiteral("Guida"), &window);
    else
        button = new QPushButton(QStringLiteral("Cerca in elenco"), &window);
    // Leaves free space on every side within the 200 by 120 window, so a ring drawn outside the
    // button is not cut off.
    button->setGeometry(10, 50, 160, 40);
    FocusRing::AttachAll(&window);
    window.resize(200, 120);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // Proves that the button's face alone has no orange in it. Otherwise a later match might come
    // from the face and not from the ring.
    QVERIFY(!ShowsFocusFrame(button));

    if (gesture.startsWith(QLatin1String("click")))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (gesture == QLatin1String("tab"))
        QTest::keyClick(before, Qt::Key_Tab);
    else
        button->setFocus(Qt::OtherFocusReason);
    // Coming back to a window gives the focus back to the button without a new click. That return
    // must not be mistaken for keyboard use, so the row still expects no ring.
    if (gesture.contains(QLatin1String("away"))) {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Shift neither presses the button nor moves the focus, so the ring is the only thing that
    // should change.
    if (gesture.endsWith(QLatin1String("key")))
        QTest::keyClick(button, Qt::Key_Shift);
    // Clicking still focuses the button: rules that run when a field loses
    // the focus to a button depend on it.
    QVERIFY(button->hasFocus());
    QCOMPARE(ShowsFocusFrame(button), framed);
}

void TestFocusRings::everyControlShowsItsFocus_data()
{
    QTest::addColumn<WindowShower>("show");
    // Takes a member function of WindowSet and calls it only when the test runs. The table is
    // filled before the test builds its ProgramFixture, so fetching the window here would be too
    // early.
    const auto screen = [](auto which) {
        return WindowShower([which](ProgramFixture&, RowListModel&, std::unique_ptr<QWidget>&) {
            return ShowScreen((Windows()->*which)());
        });
    };
    QTest::newRow("login") << screen(&WindowSet::password);
    QTest::newRow("start") << screen(&WindowSet::avvio);
    QTest::newRow("change password") << screen(&WindowSet::cambiaPassword);
    QTest::newRow("seat list") << screen(&WindowSet::configuraPosti);
    QTest::newRow("new event") << screen(&WindowSet::creaEvento);
    QTest::newRow("event chooser") << screen(&WindowSet::apriEvento);
    // This screen is told which event to show before it appears. The path comes from the fixture,
    // and the test writes Convegno.eve there before calling this function.
    QTest::newRow("event") << WindowShower([](ProgramFixture& fx, RowListModel&, std::unique_ptr<QWidget>&) {
        TfrmEvento* screen = Windows()->evento();
        screen->SetEvent(fx.path(QStringLiteral("Convegno.eve")), QStringLiteral("Convegno"));
        return ShowScreen(screen);
    });
    QTest::newRow("summary") << ShowDialog<TfrmRiepilogo_Posti>(nullptr);
    QTest::newRow("booking") << ShowDialog<TfrmPrenota_Posto>();
    QTest::newRow("event seat") << ShowDialog<TfrmAggiungiPosto>();
    QTest::newRow("count") << ShowDialog<TfrmConta_Posti>(nullptr);
    QTest::newRow("numbered seats") << ShowDialog<TfrmNumera_Posti>();
    QTest::newRow("named seat") << ShowDialog<TfrmAggiungi_Posto>();
    QTest::newRow("renamed seat") << ShowDialog<TfrmModifica_Posto>();
    QTest::newRow("information") << ShowDialog<TfrmInfo>(nullptr);
    QTest::newRow("credits") << ShowDialog<TfrmSplash>(nullptr);
    QTest::newRow("guide") << ShowDialog<TfrmGuida>(nullptr);
    QTest::newRow("message box") << WindowShower(
        [](ProgramFixture&, RowListModel&, std::unique_ptr<QWidget>& owned) {
            owned = Messages::BuildMessageBox(Messages::Kind::Confirmation,
                                              QStringLiteral("Si conferma l'eliminazione?"));
            owned->show();
            return owned.get();
        });
}

// Whichever control the keyboard reaches shows it: a mark at least two pixels
// thick, at 3:1 at least against what lies around it, on every side. A list
// with no row selected included.
void TestFocusRings::everyControlShowsItsFocus()
{
    QFETCH(WindowShower, show);
    ProgramFixture fx;
    QStringList seats;
    for (int i = 1; i <= 40; ++i)
        seats.append(QStringLiteral("Posto %1").arg(i));
    // Both files must exist before the window is shown, because the screens are opened by the show
    // function below.
    fx.writeFile(QStringLiteral("Elenco_Posti.lst"), ListFile(seats));
    fx.writeFile(QStringLiteral("Convegno.eve"), ListFile(seats));
    RowListModel rows;
    rows.setRows(seats);
    rows.select(0);
    // Declared after the fixture and the rows, so it is destroyed before them and a dialog never
    // outlives the list it was given. For the screens taken from Windows() it stays empty.
    std::unique_ptr<QWidget> owned;
    QWidget* window = show(fx, rows, owned);
    QCoreApplication::processEvents();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    constexpr int reach = 10;
    const QList<QWidget*> controls = FocusableControls(window);
    // With no controls the loop would find no faults and the test would pass having checked
    // nothing.
    QVERIFY(!controls.isEmpty());
    QStringList faults;
    for (QWidget* control : controls) {
        const QString name =
            control->objectName().isEmpty() ? control->accessibleName() : control->objectName();
        // The first picture must show no mark at all, neither on this control nor on a neighbour
        // within reach, so the focus left by the previous round is cleared first.
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
        QCoreApplication::processEvents();
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        // The area is cut at the window's edge, so the control's place in the picture has to be
        // worked out from the cut area. A control at (4, 30) gives an area starting at (0, 20),
        // not (-6, 20), and therefore lies at (4, 10) in the picture.
        const QRect around = place.adjusted(-reach, -reach, reach, reach) & window->rect();
        const QImage unfocused = window->grab(around).toImage();
        // The reason is passed on because the ring depends on how the focus came: this stands for
        // arriving by Tab.
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (!control->hasFocus()) {
            // Faults are gathered and reported together at the end, so one run names every failing
            // control of the window.
            faults.append(name + QStringLiteral(": takes no focus"));
            continue;
        }
        const QImage focused = window->grab(around).toImage();
        const QString fault = FocusMarkFault(unfocused, focused, place.translated(-around.topLeft()));
        if (!fault.isEmpty())
            faults.append(name + QStringLiteral(" (") + QLatin1String(control->metaObject()->className()) +
                          QStringLiteral("): ") + fault);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestFocusRings::enterWalkEndsOnAVisibleRing_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("booking") << DialogMaker([](RowListModel& rows) {
        // Kept under its own type until the fields are read, since a QDialog pointer does not give
        // access to them. From the next statement on the unique_ptr owns it.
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
    // rows is declared first and so is destroyed last, after the dialog that was given it.
    DialogUnderTest under = make(rows);
    under.dialog->show();
    under.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(under.dialog.get()));
    // Taken before the walk begins, as the picture of the confirming button to compare with at the
    // end.
    const QImage atRest = under.confirm->grab().toImage();
    under.fields.first()->setFocus();
    for (QLineEdit* field : std::as_const(under.fields)) {
        // Checks the effect of the previous Enter before pressing the next. In the booking dialog
        // the focus must go from txtNomePosto to txtPersona to txtRecapito, and the third Enter
        // must bring it to btnApplica without pressing it.
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QVERIFY(under.confirm->hasFocus());
    // Compares whole pictures, so it holds whatever colour or shape the ring has.
    QVERIFY2(under.confirm->grab().toImage() != atRest, "no focus ring on the confirming button");
    under.dialog->reject();
}

QTEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
