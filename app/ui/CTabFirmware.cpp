/*
 * Drives the firmware page. RefreshImageList searches the program directory for images that match
 * the reader's product type code and keeps their paths in step with the list rows.
 * OnBnClickedProgram flashes the selected path under a busy scope and a stopwatch, then logs
 * success or failure. On success it disconnects the reader and updates the main dialog's device
 * controls.
 */
#include "app/ui/CTabFirmware.h"

#include <QEvent>

#include "app/core/ErrorGuard.h"
#include "app/core/ImageSearch.h"
#include "app/core/Prompts.h"
#include "app/core/TStopWatch.h"
#include "app/ui/CZYNConfigDlg.h"
#include "app/ui/ListSelection.h"
#include "app/ui/TBusyScope.h"
#include "objlib/ConfigImage.h"
#include "objlib/LogChannel.h"
#include "objlib/ProgramDir.h"
#include "platform/Beep.h"
#include "reader/DeviceOperations.h"
#include "reader/ProgramImage.h"

namespace {

// The product type code of the connected reader.
constexpr int kProductTypeAddress = 0x3F0;

}  // namespace

CTabFirmware::CTabFirmware(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    connect(ui.programButton, &QPushButton::clicked, this, [this] { Guarded([this] { OnBnClickedProgram(); }); });
    connect(ui.suppressFlashCheck, &QCheckBox::clicked, this,
            [this] { Guarded([this] { OnBnClickedSuppressFlashCheck(); }); });
    // A double click anywhere in the list, on an item or not.
    ui.imageList->viewport()->installEventFilter(this);
}

// Filtering the viewport also catches double clicks on empty space, and returning true consumes
// the event.
bool CTabFirmware::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.imageList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Guarded([this] { OnLbnDblclkImageList(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CTabFirmware::RefreshImageList() {
    const int oldCount = ui.imageList->count();
    const int oldSelection = SelectedRow(ui.imageList);
    ui.imageList->clear();
    // The emptied list is shown before the search runs.
    ui.imageList->repaint();
    imagePaths_.clear();

    const std::vector<TImageEntry> entries =
        SearchCompatibleImages(ProgramDir.c_str(), ConfigImage[kProductTypeAddress]);
    for (const TImageEntry& entry : entries) {
        imagePaths_.push_back(entry.path);
        ui.imageList->addItem(QString::fromLocal8Bit(entry.text));
    }
    const int count = ui.imageList->count();
    // The old selection is restored only when the row count is unchanged: 5 rows before and after
    // keeps row 2, while 5 then 4 selects nothing.
    if (count == oldCount && oldSelection >= 0 && oldSelection < count) ui.imageList->setCurrentRow(oldSelection);
}

void CTabFirmware::OnLbnDblclkImageList() { OnBnClickedProgram(); }

void CTabFirmware::OnBnClickedSuppressFlashCheck() {
    LogInfo(&ProtocolLog,
            "\n*** Warning! ***\n\nDeactivating this function may lead to\na permanent damage of the device.\n"
            "Therefore, you know what you are doing.\n");
}

void CTabFirmware::OnBnClickedProgram() {
    const int row = SelectedRow(ui.imageList);
    // The row also indexes imagePaths_, so both bounds are checked.
    if (row < 0 || row >= static_cast<int>(imagePaths_.size())) {
        LogInfo(&ProtocolLog, "No flash image have been selected.\n");
        return;
    }
    if (!ui.suppressConfirmation->isChecked()) {
        Prompts* prompts = CurrentPrompts();
        // With no prompts installed, the question counts as No and programming is cancelled.
        const bool yes =
            prompts &&
            prompts->Question("Warning", "Do you really want to update the firmware of the transponder reader?", true,
                              true);
        if (!yes) {
            LogInfo(&ProtocolLog, "Programming have be canceled.\n");
            return;
        }
    }

    const TBusyScope busy;
    const TStopWatch watch(&ProtocolLog);
    // A checked box means suppress, so the size check runs only while the box is unchecked.
    const bool checkFlashSize = !ui.suppressFlashCheck->isChecked();
    // A copy: the update of the controls may touch the list.
    const std::string path = imagePaths_[static_cast<std::size_t>(row)];
    // A false result sends control to the failure report below.
    const bool done = Guarded([&] {
        ProgramImage(TString(path.c_str()), checkFlashSize);
        LogInfo(&ProtocolLog, "\n");
        LogInfo(&ProtocolLog, "*** Programming successful ***\n");
        platform::MessageBeep(platform::BeepKind::Plain);
        // After a successful programming run the reader is disconnected, and the device controls
        // are then refreshed to show that state.
        Disconnect(true);
        if (MainDialog) MainDialog->UpdateDeviceControls();
    });
    if (!done) {
        Guarded([] {
            LogInfo(&ProtocolLog, "\n");
            LogInfo(&ProtocolLog, "*** Programming failed ***\n");
            platform::MessageBeep(platform::BeepKind::Error);
        });
    }
}
