// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/calls/call_seams.h"

#include <QPointer>

#include <memory>

class CallManager;
class Clock;
class Notifications;

// The program's calls: one CallManager for the run over the machine's devices (or a test's
// seams), the tone player and the WebRTC facility it runs on. The window makes it, hands the
// manager to the application state, which attaches each online session, and to the views.
class AppCalls
{
public:
    AppCalls(CallSeams seams, const Clock &clock);
    ~AppCalls();
    AppCalls(const AppCalls &) = delete;
    AppCalls &operator=(const AppCalls &) = delete;

    CallManager &manager() { return *_manager; }
    // The incoming call's toast, its withdrawal, and whether the window is in front.
    void connectNotifications(Notifications &notifications);
    // Starts GStreamer on a worker, so that the first call does not wait for its registry scan.
    void warmUp();

    // The manager the views reach; null while no window has one.
    static CallManager *installed();

private:
    CallSeams _seams;
    std::unique_ptr<CallManager> _manager;
    QPointer<Notifications> _notifications;
    bool _ownMedia = false; // the machine's devices, not a test's
};
