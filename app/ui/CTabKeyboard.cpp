/*
 * Runs the keyboard page. The rate list and the ALT codes box mirror values_ through UpdateData.
 * The key list shows KeyListLines and is refilled after each change to the key table. Add, double
 * click and Delete go through CDlgKeyboardKeys and the key table functions, and rows at or past
 * KeyEntryCount are ignored. TabStopDelegate draws each tab-separated line at stops derived from
 * the list font, and the constructor aligns the header label and the minimum width to those same
 * stops.
 */
#include "app/ui/CTabKeyboard.h"

#include <algorithm>

#include <QApplication>
#include <QScrollBar>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "app/core/ErrorGuard.h"
#include "app/core/KeyTable.h"
#include "app/core/KeyTables.h"
#include "app/core/SetupPages.h"
#include "app/ui/CDlgKeyboardKeys.h"
#include "app/ui/ListSelection.h"
#include "objlib/LogChannel.h"

namespace {

// Draws a list line with its tabs expanded to two tab stops: a small indent
// and the column of the sent keys, both from the list's font.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws the item with its text removed, so background, selection and focus look
    // native; the text is then drawn field by field at the computed stops.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The text colour follows the item state: the disabled, active or inactive group, and
        // highlighted text when the item is selected.
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, role));
        const QFontMetrics metrics(opt.font);
        const QStringList fields = text.split(QLatin1Char('\t'));
        int x = 0;
        for (int i = 0; i < fields.size(); ++i) {
            // Each field after the first starts at the next stop past the end of the previous
            // text.
            if (i > 0) x = NextStop(metrics, x);
            const QRect cell(area.left() + x, area.top(), area.width() - x, area.height());
            // A field that starts past the right edge is skipped, and one that starts inside is
            // clipped to the cell.
            if (cell.width() > 0) painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fields[i]);
            x += metrics.horizontalAdvance(fields[i]);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics metrics(option.font);
        int x = 0;
        const QStringList fields = index.data().toString().split(QLatin1Char('\t'));
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0) x = NextStop(metrics, x);
            x += metrics.horizontalAdvance(fields[i]);
        }
        // The width uses the same stops as paint plus one average character of slack, so the
        // scroll range fits the drawn text.
        size.setWidth(x + metrics.averageCharWidth());
        return size;
    }

    // The first stop is a small indent, the second leaves room for every character name
    // and lines up with the column header; later stops come every eight characters.
    static int FirstStop(const QFontMetrics& metrics) { return metrics.averageCharWidth(); }
    static int SecondStop(const QFontMetrics& metrics) {
        int widest = 0;
        for (const TAsciiRow& row : AsciiTable) widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(row.name)));
        const int header = metrics.horizontalAdvance(QStringLiteral("ASCII      "));
        // The name column is the widest ASCII name plus two characters, or the header width when
        // that is larger, placed after the indent.
        return FirstStop(metrics) + std::max(widest + 2 * metrics.averageCharWidth(), header);
    }

private:
    static int NextStop(const QFontMetrics& metrics, int x) {
        // Stops that are not beyond x are passed over, so a field longer than the name column
        // moves to the next multiple of eight characters; with a step of 56 and x of 130, the next
        // stop is 168.
        for (int stop : {FirstStop(metrics), SecondStop(metrics)}) {
            if (stop > x) return stop;
        }
        const int step = 8 * metrics.averageCharWidth();
        return (x / step + 1) * step;
    }
};

}  // namespace

CTabKeyboard::CTabKeyboard(TPageValues& values, QWidget* parent) : QWidget(parent), values_(values) {
    ui.setupUi(this);
    ui.rateList->addItems({"0", "10", "20", "50", "100", "200", "500", "1000"});
    // The list is the delegate's Qt parent and so owns it.
    ui.keyList->setItemDelegate(new TabStopDelegate(ui.keyList));
    // The column header sits over the columns of the list.
    const QFontMetrics metrics(ui.keyList->font());
    QStyleOptionViewItem item;
    item.initFrom(ui.keyList);
    item.rect = QRect(0, 0, 200, metrics.height());
    item.features = QStyleOptionViewItem::HasDisplay;
    // A probe item measures the left margin the style places before item text in a row.
    const int textLeft = ui.keyList->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, ui.keyList).left();
    // Frame width, text margin and first stop together put the header over the first column.
    ui.keyHeaderLabel->setIndent(ui.keyList->frameWidth() + textLeft + TabStopDelegate::FirstStop(metrics));
    // Room for the default lines beside the scroll bar.
    ui.keyList->setMinimumWidth(ui.keyList->frameWidth() * 2 + textLeft * 2 + TabStopDelegate::SecondStop(metrics) +
                                metrics.horizontalAdvance(QStringLiteral("Shift Left + Keyboard a and A")) +
                                2 * metrics.averageCharWidth() + ui.keyList->verticalScrollBar()->sizeHint().width());

    connect(ui.keyList, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { OnLbnDblclkKeyList(); }); });
    connect(ui.defaultButton, &QPushButton::clicked, this, [this] { Guarded([this] { OnBnClickedDefault(); }); });
    connect(ui.addButton, &QPushButton::clicked, this, [this] { Guarded([this] { OnBnClickedAdd(); }); });
    connect(ui.deleteButton, &QPushButton::clicked, this, [this] { Guarded([this] { OnBnClickedDelete(); }); });

    FillKeyList();
    // Shows values_ as they stand; sendAltEnabled decides whether the box can be used.
    UpdateData(false);
}

void CTabKeyboard::UpdateData(bool save) {
    if (save) {
        // currentIndex is -1 when nothing is selected, and KeyRateOfIndex then stores 1000.
        values_.rateIndex = ui.rateList->currentIndex();
        values_.sendAltCodes = ui.sendAltCodesCheck->isChecked() ? 1 : 0;
        return;
    }
    ui.rateList->setCurrentIndex(values_.rateIndex);
    ui.sendAltCodesCheck->setChecked(values_.sendAltCodes != 0);
    ui.sendAltCodesCheck->setEnabled(values_.sendAltEnabled);
}

void CTabKeyboard::FillKeyList() {
    ui.keyList->clear();
    for (const std::string& line : KeyListLines()) ui.keyList->addItem(QString::fromLatin1(line.c_str()));
}

void CTabKeyboard::SetKeyRate(unsigned ms) {
    // Positions follow the list items, so 150 ms rounds up to position 5 (200).
    values_.rateIndex = RateIndexOf(ms);
    UpdateData(false);
}

void CTabKeyboard::LoadDefaultKeys() {
    ::LoadDefaultKeys();
    FillKeyList();
}

void CTabKeyboard::OnBnClickedDefault() {
    LoadDefaultKeys();
    FillKeyList();
}

void CTabKeyboard::OnLbnDblclkKeyList() {
    const int row = SelectedRow(ui.keyList);
    // Only rows that are table entries are edited, and -1 (no selection) returns here.
    if (row < 0 || row >= KeyEntryCount()) return;
    CDlgKeyboardKeys dialog(this);
    // The dialog opens preset with the row's current entry, and Cancel leaves the table unchanged.
    dialog.choice = KeyChoiceOf(KeyEntry(row));
    if (dialog.Run() != QDialog::Accepted) return;
    EditKeyEntry(row, dialog.choice);
    FillKeyList();
}

void CTabKeyboard::OnBnClickedAdd() {
    // A full table is only logged, and the dialog is not opened.
    if (KeyTableFull()) {
        LogInfo(&ProtocolLog, "Key table is full (%d entries).\n", kMaxKeyEntries);
        return;
    }
    CDlgKeyboardKeys dialog(this);
    // A new entry starts from a default TKeyChoice.
    dialog.choice = TKeyChoice();
    if (dialog.Run() != QDialog::Accepted) return;
    AddKeyEntry(dialog.choice);
    FillKeyList();
}

void CTabKeyboard::OnBnClickedDelete() {
    const int row = SelectedRow(ui.keyList);
    if (row < 0 || row >= KeyEntryCount()) return;
    // Refilling after each change keeps row positions in step with the table entries.
    DeleteKeyEntry(row);
    FillKeyList();
}
