// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class DesktopShellService;
class NotificationService;
class SoundService;
class Sounds;

// The desktop services the home screen drives: the sounds (and their options), the system
// notifications of a chat and the tray's unread count. The window installs the program's; a
// test hands its own to the state. Any of them may be null: that part is then left out.
struct HomeServices
{
    SoundService *sounds = nullptr;
    // The options are written here on every settings change; null leaves them alone.
    Sounds *soundOptions = nullptr;
    NotificationService *notifications = nullptr;
    DesktopShellService *shell = nullptr;
};

namespace home_services {

void install(const HomeServices &services);
const HomeServices &installed();

} // namespace home_services
