// The protocol list widget as the list-box sink's list: the last line is
// repainted at once, so that progress shows while a reader operation blocks
// the window.
#pragma once

#include "objlib/TListView.h"

class QListWidget;

class TListWidgetView : public TListView {
public:
    explicit TListWidgetView(QListWidget* list) : list_(list) {}

    int Count() const override;
    void Add(const char* text) override;
    void DeleteFirst() override;
    void ReplaceLast(const char* text) override;
    void SelectLast() override;
    void Repaint() override;

private:
    QListWidget* list_;
};
