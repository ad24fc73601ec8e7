// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class MessengerRepository;

// A page's state over the application's current repository, or over the one given (a test's, or
// the home screen's own). Declared in QML it starts once its properties are all set; made in C++
// it starts at each change.
class CurrentRepositoryState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)

public:
    using QObject::QObject;

    QObject *repository() const;
    void setRepository(QObject *repository);

    void classBegin() override { _declared = true; }
    void componentComplete() override;

Q_SIGNALS:
    void repositoryChanged();

protected:
    MessengerRepository *currentRepository() const;
    // Once set up, after every change of what the page shows.
    void restart();
    virtual void start() = 0;

private:
    QPointer<MessengerRepository> _given;
    bool _declared = false;
    bool _complete = false;
};
