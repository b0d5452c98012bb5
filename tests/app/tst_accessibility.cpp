/*
 * Asks Qt's accessibility interfaces what a screen reader would be told and compares that with
 * what the windows show. The tests cover the names of focusable controls, figures in labels,
 * counts that change while a dialog is open, and list rows on shown and hidden screens. Most build
 * a ProgramFixture first and then look up its windows, while the count test creates its two
 * dialogs on their own. Spoken reads the name of one control; CollectShowing walks a whole tree.
 */
#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "booking/Evento.h"
#include "booking/Riepilogo_Posti.h"
#include "core/rows/RowListModel.h"
#include "core/seats/SeatSummary.h"
#include "events/ApriEvento.h"
#include "kit/RowListView.h"
#include "seats/Configura_Posti.h"
#include "seats/Conta_Posti.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>

namespace {

// Writes one set of figures into a dialog and returns the label that shows
// the one under test.
using ShowFigures = std::function<QLabel*(QWidget& dialog, int total, int booked)>;

// Gives an empty string for a control without an interface, so callers see a failed comparison and
// not a crash.
QString Spoken(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

// What a screen reader walking the tree from node is told is on screen, as
// "role: name" (role in hex).
void CollectShowing(QAccessibleInterface* node, QStringList& showing, int depth = 0)
{
    // Children may be null, and the depth limit bounds the recursion: the start node is at depth 0
    // and nodes down to depth 12 are read.
    if (!node || depth > 12)
        return;
    // An invisible node is left out but its children are still visited, so a row that claims to be
    // showing inside a hidden window is caught.
    if (!node->state().invisible)
        showing.append(QString::number(int(node->role()), 16) + QStringLiteral(": ") +
                       node->text(QAccessible::Name));
    const int children = node->childCount();
    for (int i = 0; i < children; ++i)
        CollectShowing(node->child(i), showing, depth + 1);
}

QString Showing(QAccessible::Role role, const QString& name)
{
    // Must build its text exactly as CollectShowing does, because the two are compared as whole
    // strings.
    return QString::number(int(role), 16) + QStringLiteral(": ") + name;
}

// Names count from 1 while rows count from 0, so row 2 holds "Posto 3".
QStringList Seats(int count)
{
    QStringList seats;
    for (int i = 1; i <= count; ++i)
        seats.append(QStringLiteral("Posto %1").arg(i));
    return seats;
}

} // namespace

// Lets a test table carry the function as a column. Without it addColumn and QFETCH could not
// handle the type.
Q_DECLARE_METATYPE(ShowFigures)

// Every control a person can reach with the keyboard must tell assistive
// technology what it is.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void shownFiguresAreSpoken_data();
    void shownFiguresAreSpoken();
    void countsReachTheScreenReader_data();
    void countsReachTheScreenReader();
    void hiddenWindowsShowNoRows();
    void aShownListReadsAsBefore();
};

// Also supplies the rows for shownFiguresAreSpoken, so a window added here is covered by both
// tests.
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
        // A control with a focus proxy hands its focus to another widget, so it is not a stop of
        // its own. isHidden reads the control's own setting, so controls in a window that is not
        // on screen are still checked.
        if (control->focusPolicy() == Qt::NoFocus || control->isHidden() || control->focusProxy())
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        // Collects every unnamed control before failing, so one run reports them all. A name made
        // only of blanks counts as none.
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(control->objectName() + QLatin1Char('(') +
                           QLatin1String(control->metaObject()->className()) + QLatin1Char(')'));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestAccessibility::shownFiguresAreSpoken_data()
{
    everyFocusableControlHasAName_data();
}

// Whatever a label shows in digits, a screen reader hears as well.
void TestAccessibility::shownFiguresAreSpoken()
{
    QFETCH(QString, window);
    ProgramFixture fx;
    QWidget* top = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == window)
            top = widget;
    }
    QVERIFY(top);
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList silent;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->isHidden())
            continue;
        const QString spoken = Spoken(label);
        // Follows QLabel's own rule: text in AutoText mode is rich if it looks like markup. Digits
        // inside tags, such as a font size, are not shown, so only the plain text is searched.
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString shown =
            rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        for (const QRegularExpressionMatch& figure : digits.globalMatch(shown)) {
            // Each run of digits must occur in the spoken name: a label showing "3 di 60" needs
            // both 3 and 60 there.
            if (!spoken.contains(figure.captured()))
                silent.append(label->objectName() + QStringLiteral(": ") + spoken);
        }
    }
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
}

void TestAccessibility::countsReachTheScreenReader_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<ShowFigures>("show");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("figure"); // 0 total, 1 booked, 2 free
    // The count dialog has a single figure, so the booked number is ignored. The cast holds only
    // because the row's "conta" makes the test create that class.
    const ShowFigures count = [](QWidget& dialog, int total, int) {
        auto& conta = static_cast<TfrmConta_Posti&>(dialog);
        conta.txtTotale->setText(QString::number(total));
        return conta.txtTotale;
    };
    QTest::newRow("count dialog") << QStringLiteral("conta") << count
                                  << QStringLiteral("Totale posti in elenco") << 0;
    // Makes one function per label. The index which follows the same order as the figure column:
    // total, booked, free.
    const auto summary = [](int which) {
        return ShowFigures([which](QWidget& dialog, int total, int booked) {
            auto& riepilogo = static_cast<TfrmRiepilogo_Posti&>(dialog);
            riepilogo.ShowCounts(SeatSummary{total, booked, total - booked});
            return QList<QLabel*>{riepilogo.txtTotale, riepilogo.txtPrenotati, riepilogo.txtLiberi}.at(which);
        });
    };
    QTest::newRow("summary, total") << QStringLiteral("riepilogo") << summary(0)
                                    << QStringLiteral("Posti totali") << 0;
    QTest::newRow("summary, booked") << QStringLiteral("riepilogo") << summary(1)
                                     << QStringLiteral("Posti prenotati") << 1;
    QTest::newRow("summary, free") << QStringLiteral("riepilogo") << summary(2)
                                   << QStringLiteral("Posti liberi") << 2;
}

void TestAccessibility::countsReachTheScreenReader()
{
    QFETCH(QString, dialog);
    QFETCH(ShowFigures, show);
    QFETCH(QString, caption);
    QFETCH(int, figure);
    std::unique_ptr<QWidget> window;
    // The class created must match the cast inside the row's show function. Any text other than
    // "conta" gives the summary dialog.
    if (dialog == QLatin1String("conta"))
        window = std::make_unique<TfrmConta_Posti>(nullptr);
    else
        window = std::make_unique<TfrmRiepilogo_Posti>(nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Asked once before the figures change, so a name kept from the first
    // answer would show.
    QLabel* label = show(*window, 0, 0);
    QCOMPARE(Spoken(label), caption + QStringLiteral(": 0"));
    // The first pair gives 123 total, 45 booked and 78 free. The second has every seat booked, so
    // the free count returns to 0 after being 78.
    for (const auto& [total, booked] : {std::pair{123, 45}, std::pair{7, 7}}) {
        label = show(*window, total, booked);
        const int shown = QList<int>{total, booked, total - booked}.at(figure);
        QCOMPARE(label->text(), QString::number(shown));
        QCOMPARE(Spoken(label), caption + QStringLiteral(": ") + QString::number(shown));
    }
}

// With only the start window shown, a screen reader finds no row of the
// screens visited before and hidden since, selected row included.
void TestAccessibility::hiddenWindowsShowNoRows()
{
    ProgramFixture fx;
    fx.writeFile(QStringLiteral("Elenco_Posti.lst"), ListFile(Seats(60)));
    fx.writeFile(QStringLiteral("Convegno.eve"), ListFile(Seats(60)));
    fx.writeFile(QStringLiteral("Gala.eve"), ListFile(Seats(2)));
    TfrmAvvio* start = Windows()->avvio();
    start->ShowWindow();
    // Each screen is opened from the start window and left for it again, so its list has been
    // filled and shown before it is hidden.
    for (ScreenWindow* screen : std::initializer_list<ScreenWindow*>{
             Windows()->configuraPosti(), Windows()->apriEvento(), Windows()->evento()}) {
        // The event screen is told which file to show before it is opened.
        if (screen == Windows()->evento())
            Windows()->evento()->SetEvent(fx.path(QStringLiteral("Convegno.eve")),
                                          QStringLiteral("Convegno"));
        Navigate(start, screen);
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        screen->findChild<RowListView*>()->rowModel()->select(2);
        Navigate(screen, start);
    }
    // The walk proves something only if the start window alone is visible at this point.
    QCOMPARE(ProgramFixture::visibleWindows(), QStringList{QStringLiteral("frmAvvio")});

    QStringList showing;
    // Starting at the application object takes in its top-level windows, hidden ones included, and
    // not just the active one.
    CollectShowing(QAccessible::queryAccessibleInterface(qApp), showing);
    // The walk does reach what is on screen.
    QVERIFY(showing.contains(Showing(QAccessible::Button, QStringLiteral("Configura posti"))));
    // Entries begin with the role in hex, so the anchored pattern picks out list rows by role,
    // whatever their names contain.
    const QStringList rows = showing.filter(
        QRegularExpression(QStringLiteral("^%1: ").arg(QString::number(int(QAccessible::ListItem), 16))));
    QVERIFY2(rows.isEmpty(), qPrintable(rows.join(QStringLiteral(", "))));
}

// A shown list tells a screen reader what it always did: a list with a name,
// one row a child with no header before them, the rows in view showing and
// the others not, and which row is selected; shown again after being hidden.
void TestAccessibility::aShownListReadsAsBefore()
{
    ProgramFixture fx;
    fx.writeFile(QStringLiteral("Convegno.eve"), ListFile(Seats(60)));
    TfrmEvento* screen = Windows()->evento();
    screen->SetEvent(fx.path(QStringLiteral("Convegno.eve")), QStringLiteral("Convegno"));
    // The second round opens the screen again after the first has hidden it, and expects the same
    // answers.
    for (int round = 0; round < 2; ++round) {
        Navigate(Windows()->avvio(), screen);
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        // With no screen reader listening, no word of the reloaded rows
        // reaches the rows already looked at: look afresh, as a reader does
        // once told.
        if (QAccessibleInterface* looked = QAccessible::queryAccessibleInterface(screen->lstRecords))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(looked));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen->lstRecords);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Elenco dei posti dell'evento"));
        QVERIFY(!list->state().invisible);
        QVERIFY(list->tableInterface());
        QCOMPARE(list->tableInterface()->rowCount(), 60);
        QCOMPARE(list->tableInterface()->columnCount(), 1);
        // Exactly one child per seat: a header exposed as a child would shift the rows and break
        // the index lookups below.
        QCOMPARE(list->childCount(), 60);

        QAccessibleInterface* first = list->child(0);
        QCOMPARE(first->role(), QAccessible::ListItem);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Posto 1"));
        QVERIFY(first->tableCellInterface()->columnHeaderCells().isEmpty());
        QVERIFY(!first->state().invisible);
        QCOMPARE(list->child(59)->text(QAccessible::Name), QStringLiteral("Posto 60"));
        // The last row is in the tree but scrolled out of view, so the test relies on sixty rows
        // not fitting in the window.
        QVERIFY(list->child(59)->state().invisible);

        // Selecting in the model must reach the interface already held, without asking for a new
        // one: row 2 is selected, its neighbour is not, and the count is one.
        screen->records()->select(2);
        QVERIFY(list->child(2)->state().selected);
        QVERIFY(!list->child(1)->state().selected);
        QCOMPARE(list->tableInterface()->selectedRowCount(), 1);
        QVERIFY(list->tableInterface()->isRowSelected(2));
        Navigate(screen, Windows()->avvio());
        // The first row was showing a moment ago; hiding the screen must change what the same
        // interface reports.
        QVERIFY(list->child(0)->state().invisible);
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
