/*
 * Maps the list-view interface onto a QListWidget the object does not own, so the widget must
 * outlive it.
 */
#include "app/ui/ListWidgetView.h"

#include <QListWidget>

int TListWidgetView::Count() const { return list_->count(); }

void TListWidgetView::Add(const char* text) { list_->addItem(QString::fromUtf8(text)); }

void TListWidgetView::DeleteFirst() {
    // Nothing happens on an empty list. takeItem hands over the item, which is why it is deleted
    // here.
    if (list_->count() > 0) delete list_->takeItem(0);
}

void TListWidgetView::ReplaceLast(const char* text) {
    // On an empty list, item(-1) returns null and nothing is replaced.
    if (QListWidgetItem* last = list_->item(list_->count() - 1)) last->setText(QString::fromUtf8(text));
}

void TListWidgetView::SelectLast() {
    // On an empty list, row -1 leaves no current row.
    list_->setCurrentRow(list_->count() - 1);
    list_->scrollToBottom();
}

void TListWidgetView::Repaint() {
    // Paints now, without going through the event queue.
    list_->doItemsLayout();
    list_->viewport()->repaint();
}
