// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppState;
struct Settings;
class Sounds;

// The notifications and sounds page: seven options, each written at once without waiting, the
// samples of the two sound switches, and the tone dialog's previews and answer. The player's
// persistent switches are set from the settings elsewhere; a sample here never changes them.
class NotificationsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool systemNotifications READ systemNotifications NOTIFY changed)
    Q_PROPERTY(bool hideText READ hideText NOTIFY changed)
    Q_PROPERTY(bool sounds READ sounds NOTIFY changed)
    Q_PROPERTY(QString notifySound READ notifySound NOTIFY changed)
    Q_PROPERTY(bool sendSound READ sendSound NOTIFY changed)
    Q_PROPERTY(bool inAppNotifications READ inAppNotifications NOTIFY changed)
    // The six tones in the dialog's order.
    Q_PROPERTY(QStringList tones READ tones CONSTANT)

public:
    // The application state and the sound player of ui_services and the home services.
    explicit NotificationsPageState(QObject *parent = nullptr);
    NotificationsPageState(AppState &app, Sounds *sounds, QObject *parent = nullptr);

    bool muted() const;
    bool systemNotifications() const;
    bool hideText() const;
    bool sounds() const;
    QString notifySound() const;
    bool sendSound() const;
    bool inAppNotifications() const;
    QStringList tones() const;

    Q_INVOKABLE void setMuted(bool on);
    Q_INVOKABLE void setSystemNotifications(bool on);
    Q_INVOKABLE void setHideText(bool on);
    // On: also a sample of the notification tone.
    Q_INVOKABLE void setSounds(bool on);
    // On: also a sample of the sent sound.
    Q_INVOKABLE void setSendSound(bool on);
    Q_INVOKABLE void setInAppNotifications(bool on);

    // A tone selected in the dialog: played once, also while sounds are off ("none": silence).
    Q_INVOKABLE void previewTone(const QString &tone);
    // The dialog closed: a tone (a string) is stored, anything else is nothing. Either way the
    // player goes back to the stored tone.
    Q_INVOKABLE void finishTone(const QVariant &answer);
    QCoro::Task<void> finishToneFlow(std::optional<QString> tone);

Q_SIGNALS:
    void changed();

private:
    void _write(std::function<void(Settings &)> change);

    QPointer<AppState> _app;
    Sounds *_sounds = nullptr;
};
