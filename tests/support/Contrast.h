#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>

/// Relative luminance of an sRGB colour: its channels made linear, then
/// weighted 0.2126, 0.7152 and 0.0722.
inline double RelativeLuminance(const QColor& colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

/// Contrast ratio of two colours, (lighter + 0.05) / (darker + 0.05): from 1
/// (the same) to 21 (black on white).
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

namespace ContrastDetail {

inline bool Alike(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

// One line of pixels across a side of the control, from outside in.
inline QString SideFault(const QImage& before, const QImage& after, QPoint from, QPoint step, int length,
                         const char* side)
{
    QList<QColor> shown;
    QList<bool> changed;
    for (int i = 0; i < length; ++i) {
        const QPoint p = from + step * i;
        if (!before.rect().contains(p))
            break;
        shown.append(after.pixelColor(p));
        changed.append(after.pixel(p) != before.pixel(p));
    }
    const qsizetype first = changed.indexOf(true);
    if (first < 0)
        return QStringLiteral("%1: no mark").arg(QLatin1String(side));
    if (first == 0)
        return QStringLiteral("%1: the mark runs out of the picture").arg(QLatin1String(side));
    qsizetype last = first;
    while (last + 1 < changed.size() && changed[last + 1])
        ++last;
    // What surrounds the mark: the unchanged pixels on either side of it.
    QList<QColor> around{shown[first - 1]};
    if (last + 1 < shown.size())
        around.append(shown[last + 1]);
    double best = 1;
    int bestRun = 0;
    for (qsizetype start = first; start <= last;) {
        qsizetype end = start;
        while (end + 1 <= last && Alike(shown[end + 1], shown[start]))
            ++end;
        const int run = int(end - start + 1);
        for (const QColor& next : around) {
            const double ratio = ContrastRatio(shown[start], next);
            if (run >= 2 && ratio >= 3)
                return {};
            if (ratio > best) {
                best = ratio;
                bestRun = run;
            }
        }
        start = end + 1;
    }
    return QStringLiteral("%1: no band 2 pixels thick at 3:1 (best %2:1 over %3 pixels)")
        .arg(QLatin1String(side), QString::number(best, 'f', 2), QString::number(bestRun));
}

} // namespace ContrastDetail

/// Looks for a focus mark across each side of control, a rectangle of two
/// pictures of the same place, without and with the focus. Across each side,
/// at a quarter, half and three quarters of its length, from reach pixels
/// outside to reach pixels inside, the pixels the focus changed must include
/// a band at least two pixels thick whose colour contrasts at least 3:1 with
/// the pixels just around the mark. A side passes when two of its three
/// lines do (a decoration may lie over the ring in one place). Returns what
/// is missing, side by side; empty when every side shows the mark.
inline QString FocusMarkFault(const QImage& unfocused, const QImage& focused, const QRect& control,
                              int reach = 6)
{
    using ContrastDetail::SideFault;
    const int across = 2 * reach;
    QStringList faults;
    const auto side = [&](const char* name, auto line) {
        QStringList missing;
        for (const double at : {0.25, 0.5, 0.75}) {
            const auto [from, step] = line(at);
            const QString fault = SideFault(unfocused, focused, from, step, across, name);
            if (!fault.isEmpty())
                missing.append(fault);
        }
        if (missing.size() > 1)
            faults.append(missing.first());
    };
    const auto x = [&](double at) { return control.left() + int(at * control.width()); };
    const auto y = [&](double at) { return control.top() + int(at * control.height()); };
    side("top", [&](double at) { return std::pair{QPoint(x(at), control.top() - reach), QPoint(0, 1)}; });
    side("bottom", [&](double at) {
        return std::pair{QPoint(x(at), control.bottom() + reach), QPoint(0, -1)};
    });
    side("left", [&](double at) { return std::pair{QPoint(control.left() - reach, y(at)), QPoint(1, 0)}; });
    side("right", [&](double at) {
        return std::pair{QPoint(control.right() + reach, y(at)), QPoint(-1, 0)};
    });
    return faults.join(QStringLiteral("; "));
}
