/*
 * Compares widgets that keep their drawing with a reference drawn without that, pixel by pixel
 * through sameLook. The first test takes a field, picture or shape, lets it paint once, changes it
 * and compares it with its counterpart. The second builds the same dialog twice, with and without
 * parts joined to the backdrop, and applies the same change to both. The first paint has to come
 * before the change, or there would be no old drawing that could wrongly be reused.
 */
#include "kit/DialogWindow.h"
#include "kit/FieldStyle.h"
#include "kit/KeptDrawing.h"
#include "kit/Picture.h"
#include "kit/Shape.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Pictures, shapes and text fields that keep what they drew and copy it at
// the next paint look exactly as when drawn afresh, also once their size,
// text or focus has changed since.
class TestDrawnOnce : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void looksAsDrawnAfresh_data();
    void looksAsDrawnAfresh();
    void backdropLooksAsPartsDrawnApart_data();
    void backdropLooksAsPartsDrawnApart();

private:
    // The folder and the drawing in it are removed when the test object goes.
    QTemporaryDir m_dir;
    QString m_svg;
};

namespace {

// Smoothed edges may round one step apart when drawn onto a clear bitmap
// first: nothing else may differ.
bool sameLook(const QImage& a, const QImage& b, QString* where)
{
    // The reason is written to where only when the images differ, so callers read it only after a
    // false result.
    if (a.size() != b.size()) {
        *where = QStringLiteral("sizes differ");
        return false;
    }
    // Both go to the same format without premultiplied alpha, so the channels can be compared
    // directly.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Each channel may be off by up to 2: red 31 against 33 passes, 31 against 34 does
            // not.
            if (qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2 || qAbs(qBlue(p) - qBlue(q)) > 2 ||
                qAbs(qAlpha(p) - qAlpha(q)) > 2) {
                *where = QStringLiteral("pixel %1,%2: %3 against %4").arg(column).arg(row).arg(p, 8, 16).arg(q, 8, 16);
                return false;
            }
        }
    return true;
}

} // namespace

void TestDrawnOnce::initTestCase()
{
    // The caret stays drawn, so a field looks the same at every grab.
    QApplication::setCursorFlashTime(0);
    QVERIFY(m_dir.isValid());
    m_svg = m_dir.filePath(QStringLiteral("disc.svg"));
    QFile file(m_svg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
               R"(<ellipse cx="20" cy="15" rx="18" ry="12" fill="#1f4e79" stroke="#dc143c"/></svg>)");
}

void TestDrawnOnce::looksAsDrawnAfresh_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    for (const char* kind : {"field", "picture", "shape"})
        for (const char* change : {"none", "resized", "text", "focus"}) {
            // Only a field has text and takes part in the focus check, which leaves four rows for
            // it and two each for picture and shape.
            if (QByteArray(kind) != "field" && (QByteArray(change) == "text" || QByteArray(change) == "focus"))
                continue;
            QTest::addRow("%s, %s", kind, change) << QString::fromLatin1(kind) << QString::fromLatin1(change);
        }
}

void TestDrawnOnce::looksAsDrawnAfresh()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QWidget window;
    window.resize(400, 200);
    // Takes the window's first focus, so neither field below starts with it.
    auto* elsewhere = new QWidget(&window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->setGeometry(300, 150, 10, 10);
    QWidget* kept = nullptr;
    QWidget* afresh = nullptr;
    if (kind == u"field") {
        auto* field = new QLineEdit(QStringLiteral("Rossi"), &window);
        // This call is the only difference between the two fields.
        UseCachedFieldPanel(field);
        kept = field;
        afresh = new QLineEdit(QStringLiteral("Rossi"), &window);
    } else if (kind == u"picture") {
        kept = new Picture(m_svg, &window);
        afresh = nullptr; // drawn by the renderer below
    } else {
        auto* shape = new Shape(QColor(0xFFE4E9EEu), QColor(0xFF9FB6CDu), &window);
        shape->setRadius(6);
        shape->setBorder(QColor(0xFF1F4E79u), 1.5);
        // The plain shape below gets the same radius, border and colours but not this setting.
        shape->setKeptDrawn(true);
        kept = shape;
        auto* plain = new Shape(QColor(0xFFE4E9EEu), QColor(0xFF9FB6CDu), &window);
        plain->setRadius(6);
        plain->setBorder(QColor(0xFF1F4E79u), 1.5);
        afresh = plain;
    }
    kept->setGeometry(10, 10, 180, 32);
    if (afresh)
        afresh->setGeometry(10, 100, 180, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    (void)kept->grab(); // the first paint, which is kept

    // From here on, a drawing kept from the first paint and not renewed would show up as a
    // difference.
    if (change == u"resized") {
        kept->resize(150, 48);
        if (afresh)
            afresh->resize(150, 48);
    } else if (change == u"text") {
        // The casts hold because the data pairs this change only with the field, where both
        // widgets are QLineEdit.
        static_cast<QLineEdit*>(kept)->setText(QStringLiteral("Bianchi Verdi"));
        static_cast<QLineEdit*>(afresh)->setText(QStringLiteral("Bianchi Verdi"));
    } else if (change == u"focus") {
        window.activateWindow();
        // Only one widget can have the focus, so each is grabbed while it has it and the two
        // images are compared here instead of below.
        kept->setFocus();
        QTRY_VERIFY(kept->hasFocus());
        const QImage focused = kept->grab().toImage();
        afresh->setFocus();
        QTRY_VERIFY(afresh->hasFocus());
        QString where;
        QVERIFY2(sameLook(focused, afresh->grab().toImage(), &where), qPrintable(where));
        return;
    }
    QImage expected;
    if (afresh) {
        expected = afresh->grab().toImage();
    } else {
        expected = QImage(kept->size(), QImage::Format_ARGB32_Premultiplied);
        // A grab of the picture also shows the window behind it, so the reference starts from that
        // colour.
        expected.fill(window.palette().window().color());
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is stretched to the full widget without keeping its proportions: 40 by 30
        // becomes 180 by 32, or 150 by 48 after resizing.
        QSvgRenderer(m_svg).render(&painter, QRectF(QPointF(), QSizeF(kept->size())));
    }
    QString where;
    QVERIFY2(sameLook(kept->grab().toImage(), expected, &where), qPrintable(where));
}

void TestDrawnOnce::backdropLooksAsPartsDrawnApart_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"none", "reopened", "restyled", "moved", "hidden", "background"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// A dialog whose still parts are drawn into its backdrop looks like the
// same dialog whose parts draw themselves, also after a part or the
// background changes while it is open or closed.
void TestDrawnOnce::backdropLooksAsPartsDrawnApart()
{
    QFETCH(QString, change);
    // The order of the members matters: window is built first as the parent, and panel before
    // badge and picture, which sit on it. The window deletes them all as its children.
    struct Dialog {
        DialogWindow window{nullptr, QStringLiteral("Prova"), QSize(300, 160)};
        Shape* panel = new Shape(QColor(0xFFE4E9EEu), QColor(0xFF9FB6CDu), &window);
        Shape* badge = new Shape(QColor(0xFF1F4E79u), panel);
        QLineEdit* field = new QLineEdit(QStringLiteral("Rossi"), &window);
        Picture* picture;

        Dialog(bool backdrop, const QString& svg) : picture(new Picture(svg, panel))
        {
            picture->setGeometry(220, 70, 40, 30);
            // The picture joins before the panel it sits on has joined or been given its size and
            // look, so joining has to cope with later changes.
            if (backdrop)
                Backdrop::Join(picture);
            panel->setRadius(6);
            panel->setBorder(QColor(0xFF1F4E79u), 1.5);
            panel->setGeometry(10, 10, 280, 120);
            badge->setRadius(3);
            badge->setGeometry(8, 8, 40, 40);
            field->setGeometry(60, 50, 200, 30);
            // Whichever dialog is active would show a focus ring.
            field->setFocusPolicy(Qt::NoFocus);
            for (Shape* shape : {panel, badge}) {
                // Both dialogs keep their shapes drawn, so joining the backdrop is the only thing
                // that sets them apart.
                shape->setKeptDrawn(true);
                if (backdrop)
                    Backdrop::Join(shape);
            }
        }
    };
    Dialog apart(false, m_svg);
    Dialog joined(true, m_svg);
    for (Dialog* dialog : {&apart, &joined}) {
        dialog->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog->window));
    }
    // Lets pending paints finish, so the change below meets dialogs that have already been drawn.
    QCoreApplication::processEvents();
    for (Dialog* dialog : {&apart, &joined}) {
        if (change == u"reopened") {
            dialog->window.hide();
            // The colour changes while the dialog is hidden, so the backdrop has to be right again
            // at the next showing.
            dialog->badge->setFill(QColor(0xFFDC143Cu));
            dialog->window.show();
        } else if (change == u"restyled") {
            dialog->panel->setGradient(QColor(0xFFFFFFFFu), QColor(0xFF4682B4u));
        } else if (change == u"moved") {
            // Inside the panel 200, 60 is 210, 70 in the window. The 40 by 40 badge then reaches
            // under the field, which ends at 80, and under the picture, which starts at 230, 80,
            // so the stacking order counts too.
            dialog->badge->move(200, 60);
        } else if (change == u"hidden") {
            dialog->badge->hide();
        } else if (change == u"background") {
            dialog->window.setBackground(QColor(0xFF2E8B57u), QColor(0xFFFFFFE0u));
        }
    }
    QCoreApplication::processEvents();
    QString where;
    // Whole windows are compared, so a part drawn twice, left behind or missing shows wherever it
    // is.
    QVERIFY2(sameLook(joined.window.grab().toImage(), apart.window.grab().toImage(), &where), qPrintable(where));
}

QTEST_MAIN(TestDrawnOnce)
#include "tst_drawnonce.moc"
