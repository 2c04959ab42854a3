/*
 * Implements the prompts interface with Qt message boxes and file dialogs, each parented to the
 * active window. Captions and texts are taken as UTF-8, while paths and folders are converted as
 * local 8-bit in both directions.
 */
#include "app/ui/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

QString FilterText(const std::vector<std::string>& filters) {
    QStringList list;
    for (const auto& f : filters) list << QString::fromStdString(f);
    // Qt separates filters with ";;". For example, {"A (*.a)", "All Files (*)"} becomes "A
    // (*.a);;All Files (*)".
    return list.join(QStringLiteral(";;"));
}

}  // namespace

bool QtPrompts::Question(const std::string& caption, const std::string& text, bool warning, bool defaultNo) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // With defaultNo, Enter declines.
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    // Only Yes returns true; No and closing the box with Escape both give false.
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::Error(const std::string& caption, const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(text));
}

std::string QtPrompts::AskOpenFile(const std::vector<std::string>& filters, const std::string& folder) {
    // A cancelled dialog gives an empty string, which callers treat as no choice.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString::fromLocal8Bit(folder),
                                        FilterText(filters))
        .toLocal8Bit().toStdString();
}

std::string QtPrompts::AskSaveFile(const std::vector<std::string>& filters, const std::string& folder) {
    // The dialog asks before an existing file is replaced.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), QString::fromLocal8Bit(folder),
                                        FilterText(filters))
        .toLocal8Bit().toStdString();
}
