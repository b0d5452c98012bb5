#include "support/TestSupport.h"

#include "booking/Riepilogo_Posti.h"
#include "core/SeatSummary.h"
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

QString Spoken(QWidget* control)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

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
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString shown =
            rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        for (const QRegularExpressionMatch& figure : digits.globalMatch(shown)) {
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
    const ShowFigures count = [](QWidget& dialog, int total, int) {
        auto& conta = static_cast<TfrmConta_Posti&>(dialog);
        conta.txtTotale->setText(QString::number(total));
        return conta.txtTotale;
    };
    QTest::newRow("count dialog") << QStringLiteral("conta") << count
                                  << QStringLiteral("Totale posti in elenco") << 0;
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
    for (const auto& [total, booked] : {std::pair{123, 45}, std::pair{7, 7}}) {
        label = show(*window, total, booked);
        const int shown = QList<int>{total, booked, total - booked}.at(figure);
        QCOMPARE(label->text(), QString::number(shown));
        QCOMPARE(Spoken(label), caption + QStringLiteral(": ") + QString::number(shown));
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
