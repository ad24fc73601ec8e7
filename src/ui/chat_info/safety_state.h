// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/bridge/qml_inputs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class OnlineRepository;

// The safety numbers of a peer's devices, one per known device identity in device-number
// order, and their verified marks. Loaded once when the dialog opens and after each change.
class SafetyState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // An online account's repository; anything else shows nothing.
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString peerId READ peerId WRITE setPeerId NOTIFY peerIdChanged)
    // False until the first load came back (a failed load keeps it false).
    Q_PROPERTY(bool loaded READ loaded NOTIFY entriesChanged)
    // [{deviceNumber, label, number (grouped), verified}].
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    // One of the peer's device identities changed since it was last acknowledged.
    Q_PROPERTY(bool identityChanged READ identityChanged NOTIFY entriesChanged)
    // The system's fixed-pitch font, for the numbers.
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)

public:
    explicit SafetyState(QObject *parent = nullptr);

    QObject *repository() const;
    void setRepository(QObject *repository);
    QString peerId() const { return _peerId; }
    void setPeerId(const QString &peerId);
    bool loaded() const { return _entries.has_value(); }
    QVariantList entries() const { return _entries.value_or(QVariantList()); }
    bool identityChanged() const { return _identityChanged; }
    static QString monospaceFamily();

    QCoro::Task<void> load();
    // Marks the device and loads again; the switch follows the reload.
    Q_INVOKABLE void setVerified(int deviceNumber, bool verified);

    void classBegin() override { _inputs.classBegin(); }
    void componentComplete() override { _inputs.componentComplete(); }

Q_SIGNALS:
    void repositoryChanged();
    void peerIdChanged();
    void entriesChanged();

private:
    void start();

    QPointer<OnlineRepository> _repo;
    QString _peerId;
    std::optional<QVariantList> _entries;
    bool _identityChanged = false;
    QmlInputs _inputs { [this] { start(); } };
};
