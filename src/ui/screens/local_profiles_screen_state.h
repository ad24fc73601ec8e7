// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The local profiles screen: the profiles of the open local workspace, to act as one of them,
// create or delete one, or fill an empty workspace with the demo data. It keeps nothing of its
// own and reads the workspace again on every change of the application state.
class LocalProfilesScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Oldest first; each a map of id, displayName, username, initials and avatarPath ("" for none).
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    // False when the workspace's database is stored without encryption.
    Q_PROPERTY(bool encrypted READ encrypted NOTIFY encryptedChanged)

public:
    explicit LocalProfilesScreenState(QObject *parent = nullptr);

    QVariantList profiles() const { return _profiles; }
    bool encrypted() const { return _encrypted; }

    Q_INVOKABLE void createDemo();
    // Asks for a name, creates the profile and enters it.
    Q_INVOKABLE void newProfile();
    // Asks first.
    Q_INVOKABLE void deleteProfile(const QString &profileId);
    Q_INVOKABLE void select(const QString &profileId);
    // Back to the welcome screen.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void profilesChanged();
    void encryptedChanged();

private:
    void _rebuild();
    QCoro::Task<void> _newProfile();
    QCoro::Task<void> _deleteProfile(QString profileId);
    QString _displayNameOf(const QString &profileId) const;

    QVariantList _profiles;
    bool _encrypted = true;
};
