// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

// One preloaded sound. Machines without an audio output (CI) cannot load real players, so the
// sounds take their players from a factory that tests replace.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Completes once the sound can play; throws when the source cannot be loaded.
    virtual QCoro::Task<void> load(QString resourcePath, double volume) = 0;
    // From the start, cutting off a play still running.
    virtual void replay() = 0;
};

class SoundPlayerFactory
{
public:
    virtual ~SoundPlayerFactory() = default;
    // The id names the sound and the tone it was made for ("vr_notify_bell").
    virtual std::unique_ptr<SoundPlayer> create(const QString &id) = 0;
};
