// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/navigation/navigator.h"

#include "ui/navigation/adaptive_metrics.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// An item without this property gives an invalid QVariant, which reads as false, so the walk in
// stackOf passes ordinary items by.
bool isPageStack(const QObject *item)
{
    return item->property("isPageStack").toBool();
}

// The dialog whose inner stack this is, or null.
QObject *dialogOf(const QQuickItem *stack)
{
    return stack ? stack->property("dialog").value<QObject *>() : nullptr;
}

} // namespace

QQuickItem *Navigator::stackOf(QQuickItem *item) const
{
    // The walk begins at item itself, so a page stack passed in is its own answer. A null item
    // skips the loop and gives null.
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (isPageStack(p))
            return p;
    }
    return nullptr;
}

bool Navigator::inDialog(QQuickItem *item) const
{
    const QQuickItem *stack = stackOf(item);
    return stack && stack->property("inDialog").toBool();
}

QObject *Navigator::show(QQuickItem *item, QQmlComponent *page, const QVariantMap &properties, double width,
                         const QJSValue &onClosed)
{
    QQuickItem *stack = stackOf(item);
    if (!stack || !page)
        return nullptr;
    // An item that is in no window has none to measure, so its page is pushed.
    const QQuickWindow *window = item->window();
    // Pages opened from inside a dialog stay inside it.
    const bool insideDialog = stack->property("inDialog").toBool();
    if (!insideDialog && window && AdaptiveMetrics::opensAsDialog(window->width()))
        return _openDialog(stack, page, properties, width, onClosed);
    QVariant pushed;
    // The method is found by name and argument types at run time. If the call fails, pushed stays
    // invalid and the caller gets null.
    QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, pushed),
                              Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, properties),
                              Q_ARG(QVariant, QVariant::fromValue(onClosed)));
    return pushed.value<QObject *>();
}

QObject *Navigator::_openDialog(QQuickItem *stack, QQmlComponent *page, const QVariantMap &properties,
                                double width, const QJSValue &onClosed)
{
    // A dialog opened from inside another belongs to the outermost stack as well.
    QQuickItem *owner = _rootStackOf(stack);
    QQmlEngine *engine = qmlEngine(stack);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Varnel/Ui/AdaptiveDialog.qml")));
    // The values are set before the dialog completes, so its bindings and completion handlers
    // already see them. The parent is the outermost stack, but parentStack keeps the stack the
    // page was opened from: _rootStackOf climbs by it.
    QObject *dialog = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(owner)},
         {QStringLiteral("pageWidth"), width},
         {QStringLiteral("page"), QVariant::fromValue(page)},
         {QStringLiteral("pageProperties"), properties},
         {QStringLiteral("parentStack"), QVariant::fromValue(stack)},
         {QStringLiteral("closedCallback"), QVariant::fromValue(onClosed)}},
        qmlContext(owner));
    if (!dialog) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // The QObject parent ties the dialog's life to the outermost stack, so it is deleted with that
    // stack even if it never closes.
    dialog->setParent(owner);
    // Made here, so owned here: it goes once it has closed.
    connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
    _dialogs.append(dialog);
    // The captured pointer is only compared as an address in _forget; by then the dialog is being
    // destroyed and must not be used.
    connect(dialog, &QObject::destroyed, this, [this, dialog] { _forget(dialog); });
    Q_EMIT openDialogsChanged();
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

void Navigator::close(QQuickItem *item)
{
    QQuickItem *stack = stackOf(item);
    if (!stack)
        return;
    if (QObject *dialog = dialogOf(stack))
        QMetaObject::invokeMethod(dialog, "close");
    else
        QMetaObject::invokeMethod(stack, "popPage");
}

// Climbs from a dialog's inner stack to the stack that opened the dialog, until a stack has no
// dialog or the chain breaks off. A null stack comes back as null.
QQuickItem *Navigator::_rootStackOf(QQuickItem *stack) const
{
    QQuickItem *outermost = stack;
    while (QObject *dialog = dialogOf(outermost)) {
        QQuickItem *outer = stackOf(dialog->property("parentStack").value<QQuickItem *>());
        if (!outer)
            break;
        outermost = outer;
    }
    return outermost;
}

void Navigator::closeToHome(QQuickItem *item)
{
    // The root is looked up first, while the chain of dialogs it climbs is still whole.
    QQuickItem *root = _rootStackOf(stackOf(item));
    // A copy is walked, so the list can change through _forget during the loop without upsetting
    // it; the QPointers skip a dialog deleted meanwhile.
    const auto open = _dialogs;
    for (const QPointer<QObject> &dialog : open) {
        if (dialog)
            QMetaObject::invokeMethod(dialog, "close");
    }
    if (root)
        QMetaObject::invokeMethod(root, "popToFirst");
}

int Navigator::openDialogs() const
{
    int open = 0;
    for (const auto &dialog : _dialogs)
        open += dialog ? 1 : 0;
    return open;
}

void Navigator::_forget(QObject *dialog)
{
    // Qt clears QPointers before it emits destroyed, so the entry of the dying dialog is normally
    // found by the null test rather than by its address.
    _dialogs.removeIf([dialog](const QPointer<QObject> &d) { return !d || d.data() == dialog; });
    Q_EMIT openDialogsChanged();
}
