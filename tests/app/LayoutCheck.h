// The layout check of a dialog or page: every visible control of the
// template lies inside its parent, no two sibling controls overlap, and no
// caption is cut (each text control has at least its minimum size). The
// window is rendered to a PNG file under the build folder.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <string>
#include <vector>

#ifndef ZYN_LAYOUT_OUT
#define ZYN_LAYOUT_OUT "layout"
#endif

namespace layoutcheck {

inline bool IsTemplateControl(const QWidget* w) {
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

inline std::string Describe(const QWidget* w) {
    return w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
}

}  // namespace layoutcheck

// Shows top (at size, when given), lets the layouts settle, writes
// <pngName>.png and returns every problem found, one text each.
inline std::vector<std::string> CheckLayout(QWidget* top, const std::string& pngName, QSize size = QSize()) {
    using namespace layoutcheck;
    std::vector<std::string> problems;
    if (size.isValid()) top->resize(size.expandedTo(top->minimumSizeHint()));
    top->show();
    if (top->layout()) top->layout()->activate();
    QApplication::processEvents();

    const auto controls = top->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        if (!IsTemplateControl(w) || !w->isVisibleTo(top)) continue;
        const QWidget* parent = w->parentWidget();
        if (!QRect(QPoint(0, 0), parent->size()).contains(w->geometry())) {
            problems.push_back(Describe(w) + " leaves its parent " + Describe(parent));
        }
        const bool hasCaption = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                                qobject_cast<QGroupBox*>(w);
        const QSize need = w->minimumSizeHint();
        if (hasCaption && (w->width() < need.width() || w->height() < need.height())) {
            problems.push_back(Describe(w) + " is too small for its caption");
        }
        for (QWidget* other : controls) {
            if (other == w || other->parentWidget() != parent || !IsTemplateControl(other) ||
                !other->isVisibleTo(top) || other < w) {
                continue;
            }
            if (w->geometry().intersects(other->geometry())) {
                problems.push_back(Describe(w) + " overlaps " + Describe(other));
            }
        }
    }

    QDir().mkpath(QStringLiteral(ZYN_LAYOUT_OUT));
    const QString file = QStringLiteral(ZYN_LAYOUT_OUT "/") + QString::fromStdString(pngName) + ".png";
    if (!top->grab().save(file)) problems.push_back("cannot write " + file.toStdString());
    return problems;
}
