// Mouse clicks on a row of a list widget, sent to its viewport as a user's
// clicks arrive.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

// The event names Qt::LeftButton as the button that changed, while buttons gives the button state
// after the event; its global position is the local point mapped onto the screen, and sendEvent
// delivers it at once, before this returns.
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Scrolling first puts the row's visual rect inside the viewport, so the press at its center lands
// on that row.
inline void ClickRow(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    SendMouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The double click follows a whole click, so the viewport sees press, release, double click,
// release.
inline void DoubleClickRow(QListWidget* list, int row) {
    ClickRow(list, row);
    const QPoint at = list->visualItemRect(list->item(row)).center();
    SendMouse(list->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    SendMouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
}
