// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_sound.h"

using namespace Qt::StringLiterals;

// Maps each interface sound to its name, asset key and volume, and lists the notification tones.
QString soundName(AppSound sound)
{
    switch (sound) {
    case AppSound::sent:
        return u"sent"_s;
    case AppSound::incoming:
        return u"incoming"_s;
    case AppSound::notify:
        break;
    }
    return u"notify"_s;
}

QString soundAsset(AppSound sound, const QString &tone)
{
    // Only the notification sound uses the tone: "bell" gives "sounds/notify_bell.wav", while the
    // sent sound is "sounds/sent.wav" for whatever tone is passed.
    if (sound == AppSound::notify)
        return u"sounds/notify_"_s + tone + u".wav"_s;
    return u"sounds/"_s + soundName(sound) + u".wav"_s;
}

double soundVolume(AppSound sound)
{
    // The sent click stays in the background; a message from elsewhere must be heard.
    switch (sound) {
    case AppSound::sent:
        return 0.5;
    case AppSound::incoming:
        return 0.6;
    case AppSound::notify:
        break;
    }
    return 0.8;
}

const QStringList &notifyTones()
{
    // Built once on first use, so the returned reference stays valid between calls.
    static const QStringList tones{u"chime"_s, u"drop"_s, u"bell"_s, u"pop"_s, u"note"_s, u"none"_s};
    return tones;
}

QString noTone()
{
    return u"none"_s;
}
