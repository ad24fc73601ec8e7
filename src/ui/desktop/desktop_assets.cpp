// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_assets.h"

#include "app_sound.h"

using namespace Qt::StringLiterals;

// Turns asset keys into resource paths and collects the keys for tray icons and sounds.
QString desktop_assets::path(const QString &key)
{
    return u":/Varnel/Ui/"_s + key;
}

QString desktop_assets::trayIcon(int unread)
{
    return unread > 0 ? u"tray/tray_unread.ico"_s : u"tray/tray.ico"_s;
}

QStringList desktop_assets::all()
{
    // The counts 0 and 1 stand for the two tray pictures; the tone is ignored for these two
    // sounds.
    QStringList keys{trayIcon(0), trayIcon(1), soundAsset(AppSound::sent, {}), soundAsset(AppSound::incoming, {})};
    for (const QString &tone : notifyTones()) {
        // "none" is a choice without a sound file.
        if (tone != noTone())
            keys << soundAsset(AppSound::notify, tone);
    }
    // The call sounds, played by the call layer.
    keys << u"sounds/ringtone.wav"_s << u"sounds/ringback.wav"_s << u"sounds/call_end.wav"_s;
    return keys;
}
