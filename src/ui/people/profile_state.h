// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include "ui/people/current_repository_state.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class Clock;

// One user's profile page, my own or another's. The repository is the application's current one
// unless one is given. A changed chat list reloads the profile (names, avatars, statuses); a
// presence of the user reads the status line again. An unknown user stays "not loaded".
class ProfileState : public CurrentRepositoryState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool own READ own NOTIFY userIdChanged)
    Q_PROPERTY(bool online READ online NOTIFY repositoryChanged)
    // "my_profile" or "user_info".
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY userIdChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY profileChanged)
    // A person row (person_values); empty while not loaded.
    Q_PROPERTY(QVariantMap profile READ profileValues NOTIFY profileChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // False only for a local profile without a picture.
    Q_PROPERTY(bool avatarTappable READ avatarTappable NOTIFY profileChanged)
    // The direct chat with another user when there is one, for its shared content; "" otherwise.
    Q_PROPERTY(QString sharedChatId READ sharedChatId NOTIFY profileChanged)

public:
    explicit ProfileState(QObject *parent = nullptr);
    ~ProfileState() override;

    void setClock(const Clock &clock) { _clock = &clock; }

    QString userId() const { return _userId; }
    void setUserId(const QString &userId);
    bool own() const;
    bool online() const;
    QString titleKey() const;
    bool loaded() const { return _profile.has_value(); }
    std::optional<UserProfile> profile() const { return _profile; }
    QVariantMap profileValues() const;
    QString statusText() const;
    bool avatarTappable() const;
    QString sharedChatId() const;

    // "send_message": the direct chat, then chatOpened; a failure goes to the snack bar.
    Q_INVOKABLE void sendMessage();
    // Copies "@" and the user name and says "copied".
    Q_INVOKABLE void copyHandle();
    // For a page with nobody to hand the chat to: the home screen opens it.
    Q_INVOKABLE void openInHome(const QString &chatId);
    // The page goes: nothing more reaches it.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void userIdChanged();
    void profileChanged();
    void statusChanged();
    // The page closes, then hands the chat on.
    void chatOpened(const QString &chatId);

protected:
    void start() override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _sendMessage();

    QPointer<QObject> _subscription;
    QString _userId;
    std::optional<UserProfile> _profile;
    const Clock *_clock;
    quint64 _loads = 0;
    bool _closed = false;
};
