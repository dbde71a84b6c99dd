// Timers: WinStartTimer posts WM_TIMER to a window at a period, from Qt's timers on the
// window thread. A window thread kept busy gets one WM_TIMER when it is free again, since Qt
// fires a timer that fell behind once.
//
// Not done: timers of HWND_DESKTOP, system timers, WinQueryMsgTime.
#include "platform/pmi.h"

#include <QTimer>

#include <map>
#include <utility>

namespace {

using TimerKey = std::pair<HWND, ULONG>;

std::map<TimerKey, QTimer*>& timers() {
    static std::map<TimerKey, QTimer*> t;
    return t;
}

void Drop(const TimerKey& key) {
    auto it = timers().find(key);
    if (it == timers().end()) return;
    QTimer* timer = it->second;
    timers().erase(it);
    timer->stop();
    timer->deleteLater();
}

} // namespace

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG msTimeout) {
    if (!idTimer || !pmi::Find(hwnd)) return 0;
    const TimerKey key{hwnd, idTimer};
    QTimer*& timer = timers()[key];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [key] {
            // A window that went without stopping its timers takes them with it.
            if (!pmi::Find(key.first)) {
                Drop(key);
                return;
            }
            WinPostMsg(key.first, WM_TIMER, MPFROMLONG(key.second), MPVOID);
        });
    }
    timer->start(static_cast<int>(msTimeout > 0x7FFFFFFF ? 0x7FFFFFFF : msTimeout));
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
    const TimerKey key{hwnd, idTimer};
    if (!timers().count(key)) return FALSE;
    Drop(key);
    return TRUE;
}

void pmi::StopAllTimers() {
    for (auto& entry : timers()) {
        entry.second->stop();
        delete entry.second;
    }
    timers().clear();
}
