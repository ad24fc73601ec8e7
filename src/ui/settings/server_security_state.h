// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class OnlineRepository;

// The account's security on its server, for the current online repository: who sees the
// last-seen time and the cloud password. It shows what the repository holds, refreshed from the
// server whenever another account becomes current; every flow stops once the repository it
// started with is no longer the current one.
class ServerSecurityState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lastSeenPrivacy READ lastSeenPrivacy NOTIFY changed)
    Q_PROPERTY(QString lastSeenText READ lastSeenText NOTIFY changed)
    Q_PROPERTY(bool cloudPasswordSet READ cloudPasswordSet NOTIFY changed)

public:
    explicit ServerSecurityState(QObject *parent = nullptr);
    ServerSecurityState(AppState &app, QObject *parent = nullptr);

    // "everybody", "contacts", "nobody".
    static QStringList lastSeenChoices();
    static QString lastSeenLabel(const QString &value);

    QString lastSeenPrivacy() const;
    QString lastSeenText() const { return lastSeenLabel(lastSeenPrivacy()); }
    bool cloudPasswordSet() const;
    QString cloudPasswordHint() const;

    Q_INVOKABLE void chooseLastSeen();
    // Sets a first cloud password, or changes or removes the one set.
    Q_INVOKABLE void cloud();

    QCoro::Task<void> lastSeenFlow();
    QCoro::Task<void> cloudFlow();
    // Asked twice; nothing when cancelled, empty or not repeated exactly ("passwords_mismatch").
    QCoro::Task<std::optional<QString>> newPasswordFlow();

protected:
    void refresh() override;

private:
    OnlineRepository *_online() const;
    // Whether the flow that began on repo may go on.
    bool _stillOn(const QPointer<OnlineRepository> &repo) const;

    QPointer<OnlineRepository> _refreshed;
};
