// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>


// The translation tables for the views. Views call Tr.t(key, params), which reads `revision`
// so that every bound text is evaluated again after a language switch.
class Translations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit Translations(QObject *parent = nullptr);

    QString language() const;
    int revision() const;

    // The text of key with the parameters of a JS object, substituted in its own key order.
    Q_INVOKABLE QString t(const QString &key, const QJSValue &params = QJSValue()) const;

Q_SIGNALS:
    void languageChanged();
    void revisionChanged();
};
