/*
 * The main window owns the page values shared by the tab pages, while the connection lives in
 * CurrentProg. Connect reads the reader's configuration and, when it is valid, passes it to the
 * pages through ApplySetup. Write Config goes the other way through CollectSetup, and Import and
 * Export pass a setup file. A one-second timer polls the reader and drops the connection when the
 * request throws. UpdateDeviceControls runs after each connect or disconnect and picks the enabled
 * buttons and the visible tabs.
 */
#include "app/ui/CZYNConfigDlg.h"

#include "app/core/ErrorGuard.h"
#include "app/core/Prompts.h"
#include "app/core/SetupPages.h"
#include "app/core/SetupFile.h"
#include "app/core/Settings.h"
#include "app/ui/TBusyScope.h"
#include "objlib/ConfigImage.h"
#include "objlib/LogChannel.h"
#include "objlib/LogSinks.h"
#include "objlib/ProgramDir.h"
#include "reader/DeviceOperations.h"
#include "reader/ReaderConnect.h"
#include "reader/TProg.h"

// Set by the constructor and cleared by the destructor, but only while it still points to that
// dialog.
CZYNConfigDlg* MainDialog = nullptr;

namespace {

const std::vector<std::string> kSetupFilters = {"ZYN Configuration Files (*.zyn.cfg)", "All Files (*)"};

}  // namespace

// The resources of a static library are registered by hand.
static void InitResources() { Q_INIT_RESOURCE(zynconfig); }

CZYNConfigDlg::CZYNConfigDlg(QWidget* parent) : QDialog(parent) {
    InitResources();
    icon_ = QIcon(QStringLiteral(":/zynconfig.svg"));
    MainDialog = this;
    ui.setupUi(this);
    // A main window with caption, system menu, minimise box and close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    OnInitDialog();
}

CZYNConfigDlg::~CZYNConfigDlg() {
    // The timer and the list-box sink are switched off first, so no tick or log line reaches the
    // protocol view as it is destroyed with the dialog.
    timer_.stop();
    LogSinks.listBox.on = false;
    LogSinks.listBox.listBox = nullptr;
    if (MainDialog == this) MainDialog = nullptr;
}

void CZYNConfigDlg::OnInitDialog() {
    setWindowIcon(icon_);

    // Out-of-range stored settings are reset. The port must be 0..256 to match USB plus
    // COM1..COM256, the log flag 0 or 1, and the boot speed at most 10000.
    if (Port.value > 256) Port.Store(0);
    if (LogToFile.value > 1) LogToFile.Store(0);
    if (HIDBootSpeed.value > 10000) HIDBootSpeed.Store(200);

    GetProgramDirectory();

    ui.portList->addItem(QStringLiteral("USB"));
    // Index 0 is USB and index n is COMn, so the stored Port is the list index itself; COM3 is
    // index 3.
    for (int n = 1; n <= 256; ++n) ui.portList->addItem(QStringLiteral("COM%1").arg(n));
    ui.portList->setCurrentIndex(static_cast<int>(Port.value));
    connect(ui.portList, &QComboBox::activated, this, [this](int index) { OnCbnSelchangePort(index); });

    connect(ui.connectButton, &QPushButton::clicked, this, [this] { OnBnClickedConnect(); });
    connect(ui.restartButton, &QPushButton::clicked, this, [this] { OnBnClickedRestart(); });
    connect(ui.writeConfigButton, &QPushButton::clicked, this, [this] { OnBnClickedWriteConfig(); });
    connect(ui.importButton, &QPushButton::clicked, this, [this] { OnBnClickedImport(); });
    connect(ui.exportButton, &QPushButton::clicked, this, [this] { OnBnClickedExport(); });

    CreateTabPages();

    // setChecked does not emit clicked, so setting the boxes here does not store the settings
    // again.
    prefs->ui.logToFileCheck->setChecked(LogToFile.value != 0);
    prefs->ui.slowBootCheck->setChecked(HIDBootSpeed.value > 200);

    protocolView_ = std::make_unique<TListWidgetView>(ui.protocolList);
    LogSinks.listBox.listBox = protocolView_.get();
    LogSinks.listBox.NewLine();
    LogSinks.listBox.on = true;
    LogSinks.file.path = ProgramPath("ZYNConfig.log").c_str();
    LogSinks.file.stamp = true;
    LogSinks.file.on = LogToFile.value != 0;
    ProtocolLog.sinks = &LogSinks;
    ProtocolLog.level = LogLevelInfo;

    // Starts disconnected, so UpdateDeviceControls enables only the port list and Connect.
    CurrentProg = nullptr;
    UpdateDeviceControls();

    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    // One tick a second. OnTimer returns at once while no reader is connected.
    timer_.start(1000);

    SecretCount = 0;
}

void CZYNConfigDlg::CreateTabPages() {
    // Every page that takes pageValues holds it by reference, so ReadPages and the loads in
    // ApplySetup work on this one instance.
    opMode = new CTabOpMode(pageValues, this);
    keyboard = new CTabKeyboard(pageValues, this);
    scripting = new CTabScripting(this);
    v24 = new CTabV24(pageValues, this);
    transparent = new CTabTransparent(pageValues, this);
    firmware = new CTabFirmware(this);
    prefs = new CTabPrefs(this);
    // The array order is the bit order of the tab mask: bit i shows tabPages_[i]. For example,
    // bits 0 and 6 show opMode and prefs.
    QWidget* const pages[kTabPageCount] = {opMode, keyboard, scripting, v24, transparent, firmware, prefs};
    for (int i = 0; i < kTabPageCount; ++i) {
        tabPages_[i] = pages[i];
        ui.tabs->addTab(pages[i], QString::fromLatin1(TabText(i)));
    }
    // The pages have fixed content: the tab area keeps the height that the
    // tallest page needs, whichever tabs show, and extra height goes to the protocol.
    ui.tabs->setFixedHeight(ui.tabs->sizeHint().height());
    // All pages were added only to measure the height. They are removed and hidden until ShowTabs
    // picks them.
    ui.tabs->clear();
    for (QWidget* page : pages) page->hide();
}

void CZYNConfigDlg::ShowTabs(unsigned mask) {
    ui.tabs->clear();
    // Removed pages keep the tab widget's stack as their parent, so they are moved back to the
    // dialog and hidden before only the masked ones are added.
    for (QWidget* page : tabPages_) {
        if (page->parentWidget() != this) {
            page->setParent(this);
            page->hide();
        }
    }
    for (int i = 0; i < kTabPageCount; ++i) {
        if (mask & (1u << i)) ui.tabs->addTab(tabPages_[i], QString::fromLatin1(TabText(i)));
    }
    // The first page in mask order becomes current.
    ui.tabs->setCurrentIndex(0);
}

void CZYNConfigDlg::UpdateDeviceControls() {
    const bool connected = CurrentProg != nullptr;
    ui.portList->setEnabled(!connected);
    ui.connectButton->setEnabled(!connected);
    ui.restartButton->setEnabled(connected);
    ui.writeConfigButton->setEnabled(connected);
    ui.importButton->setEnabled(connected);
    ui.exportButton->setEnabled(connected);
    ShowTabs(DeviceTabMask(connected, FirmwareVersion(), FirmwareVariant()));
}

void CZYNConfigDlg::ReadPages() {
    // Only the four pages that hold page values are read; scripting, firmware and prefs have none.
    opMode->UpdateData(true);
    v24->UpdateData(true);
    transparent->UpdateData(true);
    keyboard->UpdateData(true);
}

void CZYNConfigDlg::CollectSetup() {
    // The controls are saved first, so ::CollectSetup sees their current state.
    ReadPages();
    ::CollectSetup(pageValues);
}

void CZYNConfigDlg::ApplySetup() {
    // The controls are saved, ::ApplySetup works on pageValues, then each page reloads from them.
    // FillKeyList rebuilds the key list from ConfigImage, because the key table is not a page
    // value.
    ReadPages();
    ::ApplySetup(pageValues);
    opMode->UpdateData(false);
    v24->UpdateData(false);
    transparent->UpdateData(false);
    keyboard->UpdateData(false);
    keyboard->FillKeyList();
}

void CZYNConfigDlg::OnCbnSelchangePort(int index) {
    // Only indices the list can hold, 0..256, are stored.
    if (index >= 0 && index <= 256) Port.Store(static_cast<std::uint32_t>(index));
}

void CZYNConfigDlg::OnBnClickedConnect() {
    const int port = ui.portList->currentIndex();
    // The index is -1 when the list has no current item.
    if (port < 0) {
        LogInfo(&ProtocolLog, "Please select a port.\n");
        return;
    }
    // The delay comes from the boot speed setting: 200 or 600 as the Prefs page stores it.
    const int delay = static_cast<int>(HIDBootSpeed.value);
    const TBusyScope busy;
    Guarded([&] {
        // Any open connection is closed before a new one starts.
        if (CurrentProg) Disconnect(true);
        if (port == 0) {
            ConnectUSB(delay);
        } else {
            ConnectV24(port, delay);
        }
        if (CurrentProg) {
            // The key list shows the table read, valid or not; the other
            // pages take only a valid configuration.
            if (ReadConfiguration()) {
                ApplySetup();
            } else {
                keyboard->FillKeyList();
            }
            firmware->RefreshImageList();
        }
        UpdateDeviceControls();
    });
}

void CZYNConfigDlg::OnBnClickedRestart() {
    const TBusyScope busy;
    Guarded([this] {
        Disconnect(true);
        UpdateDeviceControls();
    });
}

void CZYNConfigDlg::OnBnClickedWriteConfig() {
    const TBusyScope busy;
    Guarded([this] {
        // The pages go into ConfigImage before WriteConfiguration runs.
        CollectSetup();
        WriteConfiguration();
    });
}

void CZYNConfigDlg::OnBnClickedImport() {
    // The busy scope starts only after the file dialog, so the wait cursor does not show while the
    // user picks a file.
    Guarded([this] {
        Prompts* prompts = CurrentPrompts();
        const std::string path = prompts ? prompts->OpenFile(FileKind::Setup, kSetupFilters) : std::string();
        if (path.empty()) return;
        LogInfo(&ProtocolLog, "\nImporting setup from '%s'\n", path.c_str());
        const TBusyScope busy;
        ImportSetupFile(path.c_str());
        ApplySetup();
        LogInfo(&ProtocolLog, "Ready.\n");
    });
}

void CZYNConfigDlg::OnBnClickedExport() {
    Guarded([this] {
        Prompts* prompts = CurrentPrompts();
        const std::string path = prompts ? prompts->SaveFile(FileKind::Setup, kSetupFilters) : std::string();
        if (path.empty()) return;
        // Export reads the controls into pageValues and hands those over, without CollectSetup.
        ReadPages();
        ExportSetup(path.c_str(), pageValues);
    });
}

void CZYNConfigDlg::OnTimer() {
    // No request is sent while disconnected.
    if (!CurrentProg) return;
    // Any failure of the request means the reader is gone.
    bool lost = false;
    try {
        PollDevice();
    } catch (...) {
        lost = true;
    }
    // The disconnect runs outside the try, so its own failures go to Guarded instead of counting
    // as a lost reader.
    if (!lost) return;
    LogInfo(&ProtocolLog, "Lost contact to device.\n");
    Guarded([this] {
        Disconnect(false);
        UpdateDeviceControls();
    });
}

void CZYNConfigDlg::PollDevice() {
    // The reply is not used; only whether Transact throws matters to OnTimer.
    CurrentProg->Transact(TByteList(0x00, TByteList()));
}

void CZYNConfigDlg::reject() {
    Prompts* prompts = CurrentPrompts();
    // With no prompts the window closes without asking. The answer No keeps it open, and Yes is
    // the default button.
    if (prompts && !prompts->Question("Question", "Do you really want to quit the program?", false, false)) return;
    // The timer stops before the disconnect, so no tick polls a reader that is being closed.
    timer_.stop();
    if (CurrentProg) Guarded([] { Disconnect(true); });
    QDialog::reject();
}
