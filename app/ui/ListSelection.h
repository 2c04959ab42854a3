// The selected row of a single-selection list. The current row is not the
// selection: it stays when the user clears the selection (Ctrl+click).
#pragma once

#include <QListWidget>

// The row of the selected item, or -1 when nothing is selected.
inline int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}
