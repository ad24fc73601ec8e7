// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

struct CallSeams;
class SoundPlayerFactory;
class ToastService;
class TrayIcon;
struct UpdaterEnvironment;

// The parts of the desktop that a test replaces; each one left empty is the real one.
struct DesktopSeams
{
    // Null result: no tray on this desktop.
    std::function<std::unique_ptr<TrayIcon>()> tray;
    std::shared_ptr<SoundPlayerFactory> sounds;
    std::function<std::unique_ptr<ToastService>()> toasts;
    // Runs when quitting, after the tray is gone; the real one ends the process with code 0.
    std::function<void()> endProgram;
    // Media, tones and timers of the calls; null: the machine's.
    std::shared_ptr<CallSeams> calls;
    // Where the updater downloads and what it starts; null: the real ones.
    std::shared_ptr<const UpdaterEnvironment> updater;
};
