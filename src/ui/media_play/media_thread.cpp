// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/media_thread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <utility>

namespace {

// A pipeline that does not stop must not keep the program from ending.
constexpr unsigned long stopWaitMs = 5000;

struct Hosted {
    QThread *thread = nullptr;
    QObject *host = nullptr;

    void start(const char *name)
    {
        thread = new QThread;
        thread->setObjectName(QString::fromLatin1(name));
        host = new QObject;
        host->moveToThread(thread);
        thread->start();
    }

    // False when the thread did not end in time.
    bool stop()
    {
        QThread *ending = std::exchange(thread, nullptr);
        QObject *last = std::exchange(host, nullptr);
        // Whatever lives there is destroyed where it lives, as Qt Multimedia requires.
        QMetaObject::invokeMethod(last, [last, ending] {
            delete last;
            ending->quit();
        }, Qt::QueuedConnection);
        if (!ending->wait(stopWaitMs))
            return false; // stuck: destroying a running QThread would end the program at once
        delete ending;
        return true;
    }
};

struct Threads {
    Hosted players;
    Hosted sinks;
};

Threads &threads()
{
    static Threads running;
    return running;
}

Threads *started()
{
    Threads &all = threads();
    if (all.players.host)
        return &all;
    if (!QCoreApplication::instance())
        return nullptr;
    static bool stopsWithTheApplication = false;
    if (!std::exchange(stopsWithTheApplication, true))
        qAddPostRoutine(&media_thread::stop);
    all.sinks.start("media sinks");
    all.players.start("media players");
    return &all;
}

} // namespace

QObject *media_thread::players()
{
    Threads *all = started();
    return all ? all->players.host : nullptr;
}

QObject *media_thread::sinks()
{
    Threads *all = started();
    return all ? all->sinks.host : nullptr;
}

bool media_thread::running()
{
    return threads().players.host != nullptr;
}

void media_thread::stop()
{
    Threads &all = threads();
    if (!all.players.host)
        return;
    // The players let go of their sinks as they go; a player still stuck may yet use them.
    if (all.players.stop())
        all.sinks.stop();
}
