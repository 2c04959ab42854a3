// The main dialog: the port list, the commands Connect, Restart, Write
// Config, Import and Export, the tab pages, the protocol list and the
// keep-alive timer. Reader work blocks the window; nothing runs in another
// thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <memory>

#include "app/core/PageValues.h"
#include "app/core/TabMask.h"
#include "app/ui/CTabFirmware.h"
#include "app/ui/CTabKeyboard.h"
#include "app/ui/CTabOpMode.h"
#include "app/ui/CTabPrefs.h"
#include "app/ui/CTabScripting.h"
#include "app/ui/CTabTransparent.h"
#include "app/ui/CTabV24.h"
#include "app/ui/ListWidgetView.h"
#include "ui_CZYNConfigDlg.h"

class CZYNConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit CZYNConfigDlg(QWidget* parent = nullptr);
    ~CZYNConfigDlg() override;

    // Rebuilds the tabs from a tab mask and shows the first page.
    void ShowTabs(unsigned mask);
    // Enables the controls and picks the tabs from the connection and the firmware.
    void UpdateDeviceControls();
    // One keep-alive request to the connected reader.
    void PollDevice();
    // The pages into ConfigImage, and ConfigImage into the pages.
    void CollectSetup();
    void ApplySetup();
    // The controls of every page into pageValues.
    void ReadPages();

    // One tick of the keep-alive timer.
    void OnTimer();
    void OnBnClickedConnect();
    void OnBnClickedRestart();
    void OnBnClickedWriteConfig();
    void OnBnClickedImport();
    void OnBnClickedExport();

    QTimer& Timer() { return timer_; }

    Ui::CZYNConfigDlg ui;
    TPageValues pageValues;
    CTabOpMode* opMode;
    CTabKeyboard* keyboard;
    CTabScripting* scripting;
    CTabV24* v24;
    CTabTransparent* transparent;
    CTabFirmware* firmware;
    CTabPrefs* prefs;

protected:
    // Enter: nothing.
    void accept() override {}
    // Escape, the close box and the window manager's close: the quit question.
    void reject() override;

private:
    void OnInitDialog();
    void CreateTabPages();
    void OnCbnSelchangePort(int index);

    QIcon icon_;
    QWidget* tabPages_[kTabPageCount];
    QTimer timer_;
    std::unique_ptr<TListWidgetView> protocolView_;
};

// The one main dialog, while it exists.
extern CZYNConfigDlg* MainDialog;
