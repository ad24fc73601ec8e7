// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppState;

// The login screen: signs in to an account on a server or registers one, with the cloud-password
// step when the server asks for it. The texts go to the state as typed; the address check and the
// server's answer decide, the screen checks nothing itself.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString cloudPassword READ cloudPassword WRITE setCloudPassword NOTIFY cloudPasswordChanged)
    Q_PROPERTY(bool registering READ registering WRITE setRegistering NOTIFY registeringChanged)
    Q_PROPERTY(bool cloudStep READ cloudStep NOTIFY cloudStepChanged)
    Q_PROPERTY(QString cloudHint READ cloudHint NOTIFY cloudHintChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The translation key of the message under the form; empty for none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariantMap errorParams READ errorParams NOTIFY errorChanged)
    // The translation key of the app bar's title.
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY titleKeyChanged)

public:
    // The server field starts with the address signed in to last, else the default server.
    explicit LoginScreenState(QObject *parent = nullptr);

    QString server() const { return _server; }
    void setServer(const QString &value);
    QString username() const { return _username; }
    void setUsername(const QString &value);
    QString password() const { return _password; }
    void setPassword(const QString &value);
    QString displayName() const { return _displayName; }
    void setDisplayName(const QString &value);
    QString cloudPassword() const { return _cloudPassword; }
    void setCloudPassword(const QString &value);
    bool registering() const { return _registering; }
    void setRegistering(bool value);
    bool cloudStep() const { return _cloudStep; }
    QString cloudHint() const { return _cloudHint; }
    bool busy() const { return _busy; }
    QString error() const { return _error; }
    QVariantMap errorParams() const { return _errorParams; }
    QString titleKey() const { return _titleKey; }

    // One attempt; nothing while one runs.
    Q_INVOKABLE void submit();
    // Out of the cloud step back to the form, or out of the screen.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void serverChanged();
    void usernameChanged();
    void passwordChanged();
    void displayNameChanged();
    void cloudPasswordChanged();
    void registeringChanged();
    void cloudStepChanged();
    void cloudHintChanged();
    void busyChanged();
    void errorChanged();
    void titleKeyChanged();

private:
    QCoro::Task<void> _submit(AppState *state);
    void _setCloudStep(bool value);
    void _setError(const QString &key, const QVariantMap &params = {});
    void _updateTitle();

    QString _server;
    QString _username;
    QString _password;
    QString _displayName;
    QString _cloudPassword;
    bool _registering = false;
    bool _cloudStep = false;
    QString _cloudHint;
    bool _busy = false;
    QString _error;
    QVariantMap _errorParams;
    QString _titleKey;
};
