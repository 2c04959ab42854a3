// The "Firmware" page: the firmware images in the program directory that fit
// the connected reader, and programming the chosen one.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui_CTabFirmware.h"

class CTabFirmware : public QWidget {
    Q_OBJECT
public:
    explicit CTabFirmware(QWidget* parent = nullptr);
    // Lists the compatible images anew.
    void RefreshImageList();

    // Programs the selected image into the connected reader.
    void OnBnClickedProgram();
    void OnLbnDblclkImageList();
    // Every click, checking or unchecking, logs the warning.
    void OnBnClickedSuppressFlashCheck();

    // The full path of each listed image, in list order.
    const std::vector<std::string>& ImagePaths() const { return imagePaths_; }

    Ui::CTabFirmware ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::string> imagePaths_;
};
