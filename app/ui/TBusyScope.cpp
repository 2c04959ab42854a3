#include "app/ui/TBusyScope.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <cstdlib>

// The round trip needs the xcb library and a Qt built with X11 support.
#if ZYN_HAVE_XCB && QT_CONFIG(xcb)
#define ZYN_X11_SYNC 1
#include <xcb/xcb.h>
#else
#define ZYN_X11_SYNC 0
#endif

#include "app/ui/CZYNConfigDlg.h"

namespace {

// Waits until the window system has carried out every request sent so far
// (a box closed, pixels drawn, a cursor changed). Events stay queued.
void SyncWithWindowSystem() {
#if ZYN_X11_SYNC
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection) std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
#endif
}

}  // namespace

TBusyScope::TBusyScope() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (MainDialog && MainDialog->isVisible()) {
        MainDialog->repaint();
        // repaint() flushes only what it painted anew; the rest of the
        // window may still show what covered it.
        if (QBackingStore* store = MainDialog->backingStore(); store && MainDialog->windowHandle()) {
            store->flush(QRegion(MainDialog->rect()), MainDialog->windowHandle());
        }
    }
    // The command blocks the event loop: the window is on the screen before it starts.
    SyncWithWindowSystem();
}

TBusyScope::~TBusyScope() { QApplication::restoreOverrideCursor(); }
