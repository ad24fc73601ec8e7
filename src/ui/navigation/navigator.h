// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE(<QQmlComponent>)
Q_MOC_INCLUDE(<QQuickItem>)

class QQmlComponent;
class QQuickItem;

// Secondary pages: in a window at least 760 wide a page opens as a dialog with a page stack of
// its own, otherwise it is pushed onto the nearest page stack. Page stacks are PageStack items;
// the one inside a dialog is marked inDialog. A dialog belongs to the phase screen's stack, so the
// lock or a phase change, which unload that screen, take it with them.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openDialogs READ openDialogs NOTIFY openDialogsChanged)

public:
    using QObject::QObject;

    // The nearest page stack at or above item, or null.
    Q_INVOKABLE QQuickItem *stackOf(QQuickItem *item) const;
    // True when item stands inside an adaptive dialog.
    Q_INVOKABLE bool inDialog(QQuickItem *item) const;
    // Opens page from item: as a dialog of the given width, or pushed. onClosed (a function) runs
    // when the dialog closes or the pushed page is popped. Gives the dialog or the page.
    Q_INVOKABLE QObject *show(QQuickItem *item, QQmlComponent *page, const QVariantMap &properties = {},
                              double width = 440, const QJSValue &onClosed = QJSValue());
    // Closes the page that item belongs to; inside a dialog the whole dialog goes.
    Q_INVOKABLE void close(QQuickItem *item);

    // Back to the first page of the phase screen: every adaptive dialog closes and the stack
    // that item stands in (or, inside a dialog, the phase screen's stack) goes back to its first page.
    Q_INVOKABLE void closeToHome(QQuickItem *item);

    int openDialogs() const;

Q_SIGNALS:
    void openDialogsChanged();

private:
    QObject *_openDialog(QQuickItem *stack, QQmlComponent *page, const QVariantMap &properties, double width,
                         const QJSValue &onClosed);
    void _forget(QObject *dialog);
    // The outermost stack: the phase screen's, also from inside a dialog.
    QQuickItem *_rootStackOf(QQuickItem *stack) const;

    QList<QPointer<QObject>> _dialogs;
};
