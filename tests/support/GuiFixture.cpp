/*
 * Puts a temporary program folder and the message and dialog seams in place while a fixture lives,
 * and gives tests helpers to drive windows and compare messages. The constructor claims s_current,
 * and the destructor undoes the setup only if its fixture still holds it. Shown and expected
 * messages pass through the same formatter, so equal lists give equal text. A failed child lookup
 * is reported first, then answered with a hidden widget hung under the window or a shared holder.
 */
#include "support/GuiFixture.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

namespace {

// The fixture that installed the seams now in place. A test that fails in
// init() skips cleanup(), so its fixture may outlive the next one's start.
const ScreenFixture* s_current = nullptr;

// Plain leaves the switch for the last return, so a value outside the enumerators also reads
// "Plain".
QString KindName(Messages::Kind kind)
{
    switch (kind) {
    case Messages::Kind::Warning:
        return QStringLiteral("Warning");
    case Messages::Kind::Information:
        return QStringLiteral("Information");
    case Messages::Kind::Confirmation:
        return QStringLiteral("Confirmation");
    case Messages::Kind::Plain:
        break;
    }
    return QStringLiteral("Plain");
}

// No records give an empty string, and the last line carries no newline.
QString Listed(const QList<Messages::Record>& records)
{
    QStringList lines;
    for (const Messages::Record& record : records)
        lines.append(KindName(record.kind) + QStringLiteral(": ") + record.text);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ScreenFixture::ScreenFixture(std::source_location where) : m_where(where)
{
    // Claimed even while an older fixture lives, which turns that one's destructor into a no-op.
    s_current = this;
    Rows::SetProgramFolderForTesting(m_dir.path());
    Messages::Seam::install();
    Modal::Seam::install();
}

ScreenFixture::~ScreenFixture()
{
    if (s_current != this)
        return; // superseded: the seams and the folder are the newer fixture's now
    // A failed test may well stop before its questions and dialogs come.
    QStringList unused;
    if (const int answers = Messages::Seam::pendingAnswers())
        unused.append(QStringLiteral("%1 queued answer(s) that no confirmation asked for").arg(answers));
    if (const int handlers = Modal::Seam::pendingHandlers())
        unused.append(QStringLiteral("%1 queued dialog handler(s) that no dialog took").arg(handlers));
    // Skipped when the test has already failed, so leftovers don't add a second failure. It is
    // reported at m_where, where the fixture was constructed.
    if (!unused.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("left unused: ") + unused.join(QStringLiteral(", "))),
                     m_where.file_name(), int(m_where.line()));
    // Last added, first removed, and all before the kit's seams that were there first.
    for (auto uninstall = m_uninstall.rbegin(); uninstall != m_uninstall.rend(); ++uninstall)
        (*uninstall)();
    Modal::Seam::uninstall();
    Messages::Seam::uninstall();
    Rows::SetProgramFolderForTesting(QString());
    s_current = nullptr;
}

bool ScreenFixture::isCurrent() const
{
    return s_current == this;
}

void ScreenFixture::AddSeam(void (*install)(), void (*uninstall)())
{
    install();
    m_uninstall.push_back(uninstall);
}

QString ScreenFixture::folder() const
{
    // Asked of Rows, not m_dir, so tests get the path the program itself uses.
    return Rows::ProgramFolder();
}

QString ScreenFixture::path(const QString& name) const
{
    return folder() + name;
}

void ScreenFixture::writeFile(const QString& name, const QByteArray& bytes) const
{
    WriteFile(path(name), bytes);
}

QByteArray ScreenFixture::readFile(const QString& name) const
{
    return ReadFile(path(name));
}

QStringList ScreenFixture::visibleWindows()
{
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names.append(widget->objectName());
    }
    // Qt promises no order for top-level widgets; sorting keeps comparisons stable.
    names.sort();
    return names;
}

QString ScreenFixture::lastMessage()
{
    return messages().isEmpty() ? QString() : messages().constLast().text;
}

QWidget* TopLevelWindow(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName)
            return widget;
    }
    return nullptr;
}

void ClickRow(QAbstractItemView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    // Must come before visualRect(), whose viewport coordinates depend on the scroll position.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        // Qt's key codes for Latin-1 letters are their upper-case code points.
        const auto key = Qt::Key(c.toUpper().unicode());
        // For 'à' (U+00E0) the key is 0xC0, the code of 'À', while the text sent stays 'à'.
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

QString ShownMessages()
{
    return Listed(Messages::Seam::shown());
}

QString MessageList(std::initializer_list<Messages::Record> expected)
{
    return Listed(QList<Messages::Record>(expected));
}

QString OnlyMessage(Messages::Kind kind, const QString& text)
{
    return MessageList({{kind, text}});
}

namespace TestSupport {

void ReportMissingChild(const QWidget* window, const char* type, const char* name,
                        const std::source_location& where)
{
    const QString owner = window ? window->objectName() : QStringLiteral("no window");
    const QString message =
        QStringLiteral("no %1 named \"%2\" in %3").arg(QLatin1String(type), QLatin1String(name), owner);
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

// Stand-ins live as long as the window they were asked of; without one they
// wait for the end of the program.
QWidget* StandInParent(QWidget* window)
{
    if (window)
        return window;
    static QWidget* holder = nullptr;
    if (!holder) {
        holder = new QWidget;
        // Runs as the application object is destroyed, since widgets must not outlive it. Clearing
        // the pointer lets a later call build a new holder.
        qAddPostRoutine([] {
            delete holder;
            holder = nullptr;
        });
    }
    return holder;
}

// The unnamed pointer only selects the overload; StandIn passes null.
PictureButton* MakeStandIn(PictureButton*, QWidget* parent)
{
    return new PictureButton(QString(), PictureButton::Face(), parent);
}

RowListView* MakeStandIn(RowListView*, QWidget* parent)
{
    auto* model = new RowListModel;
    auto* view = new RowListView(model, 12, parent);
    // The view's constructor needs the model first, so ownership is handed over afterwards and the
    // model goes with the view.
    model->setParent(view);
    return view;
}

} // namespace TestSupport
